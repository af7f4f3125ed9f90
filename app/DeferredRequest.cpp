#include "app/DeferredRequest.h"

#include "foundation/CWorkerThread.h"

#include <utility>

namespace {

constexpr DWORD kBusyPollMs = 500;

} // namespace

CDeferredRequest::CDeferredRequest(std::wstring workerName, std::function<bool()> busy)
    : m_workerName(std::move(workerName)), m_busy(std::move(busy)) {}

void CDeferredRequest::Keep(std::function<void()> request) {
    CAutoLock lock(m_lock);
    m_request = std::move(request);
    if (m_polling) {
        return;
    }
    m_polling = true;
    // The end step also covers a poller that threw or never started; a second poller meanwhile only
    // finds the request taken.
    GetProgramWorkers().Start(
        {m_workerName, false}, [this] { Poll(); },
        [this] {
            CAutoLock end(m_lock);
            m_polling = false;
        });
}

void CDeferredRequest::Poll() {
    do {
        Sleep(kBusyPollMs);
    } while (m_busy());
    std::function<void()> request;
    {
        CAutoLock lock(m_lock);
        request.swap(m_request);
        m_polling = false;
    }
    if (request) {
        request();
    }
}
