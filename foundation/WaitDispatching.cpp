/*
 * Both waits loop: each pass sleeps until a message is sent to the thread or the wait ends, then
 * delivers the sent messages before waiting again.
 */
#include "foundation/WaitDispatching.h"

namespace {

// Peeking with this filter only delivers the pending sent messages; nothing is removed.
void DeliverSentMessages() {
    MSG message;
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
}

} // namespace

bool WaitDispatchingSentMessages(HANDLE handle, DWORD timeoutMs) {
    const ULONGLONG start = GetTickCount64();
    for (;;) {
        DWORD left = INFINITE;
        if (timeoutMs != INFINITE) {
            const ULONGLONG elapsed = GetTickCount64() - start;
            // The time left is counted from the start, so delivering messages uses it up: with 100
            // ms and 30 ms gone, the wait is 70 ms.
            left = elapsed >= timeoutMs ? 0 : static_cast<DWORD>(timeoutMs - elapsed);
        }
        const DWORD result = MsgWaitForMultipleObjects(1, &handle, FALSE, left, QS_SENDMESSAGE);
        // WAIT_OBJECT_0 + 1 means a sent message is pending; a signal, a timeout or a failure ends
        // the loop.
        if (result != WAIT_OBJECT_0 + 1) {
            return result == WAIT_OBJECT_0;
        }
        DeliverSentMessages();
    }
}

bool WaitDispatchingSentMessagesUntil(const std::function<bool()>& done, DWORD timeoutMs) {
    const ULONGLONG start = GetTickCount64();
    for (;;) {
        if (done()) {
            return true;
        }
        if (GetTickCount64() - start >= timeoutMs) {
            return false;
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_SENDMESSAGE);
        DeliverSentMessages();
    }
}
