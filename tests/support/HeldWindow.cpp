#include "tests/support/HeldWindow.h"

namespace testing_support {

HeldWindow::HeldWindow() {
    m_thread = std::thread([this] { Run(); });
    WaitForSingleObject(m_made.Get(), 10000);
}

HeldWindow::~HeldWindow() {
    Release();
    // The thread's queue exists once it has made its window (or failed to).
    WaitForSingleObject(m_made.Get(), INFINITE);
    PostThreadMessageW(m_threadId, WM_QUIT, 0, 0);
    m_thread.join();
}

void HeldWindow::Run() {
    m_threadId = GetCurrentThreadId();
    HWND window = CreateWindowW(L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    m_window = window;
    SetEvent(m_made.Get());
    const DWORD start = GetTickCount();
    while (WaitForSingleObject(m_release.Get(), 10) == WAIT_TIMEOUT && GetTickCount() - start < 60000) {
        if (HIWORD(GetQueueStatus(QS_SENDMESSAGE)) & QS_SENDMESSAGE) {
            m_asked = true;
        }
    }
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        DispatchMessageW(&message);
    }
    if (window != nullptr) {
        DestroyWindow(window);
    }
}

} // namespace testing_support
