#pragma once
// The benchmarks of the comment list run without the test kit: they answer the window's messages
// themselves while they wait for a load.
#include <windows.h>

#include <functional>

// Answers the thread's messages until the condition holds or the time has passed.
inline bool PumpMessagesUntil(const std::function<bool()>& condition, DWORD timeoutMs) {
    const ULONGLONG end = GetTickCount64() + timeoutMs;
    while (!condition()) {
        if (GetTickCount64() > end) {
            return false;
        }
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
    }
    return true;
}
