#pragma once
// A window on a thread of its own that takes no message until it is released (or a minute has passed,
// so that a program that never asks cannot keep a test waiting): who sends it something waits inside
// the send meanwhile.

#include "foundation/Handles.h"

#include <windows.h>

#include <atomic>
#include <thread>

namespace testing_support {

class HeldWindow {
public:
    HeldWindow();
    ~HeldWindow();
    HeldWindow(const HeldWindow&) = delete;
    HeldWindow& operator=(const HeldWindow&) = delete;

    // Null when the window could not be made.
    HWND Handle() const { return m_window; }
    // A message sent to the window waits for it.
    bool IsAsked() const { return m_asked; }
    // From here on the window answers what it is sent.
    void Release() { SetEvent(m_release.Get()); }

private:
    void Run();

    std::atomic<HWND> m_window{nullptr};
    std::atomic<DWORD> m_threadId{0};
    std::atomic<bool> m_asked{false};
    CEventHandle m_made{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    CEventHandle m_release{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    std::thread m_thread;
};

} // namespace testing_support
