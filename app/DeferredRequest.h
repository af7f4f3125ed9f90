#pragma once
// A request held back while something is busy: the latest one asked for is kept, and a worker polls
// every 500 ms until the busy test is false, then runs the request kept at that moment, once.
//
// Thread use: Keep on any thread; the busy test and the request run on the poller. An instance is
// never destroyed (make it with new), since its poller may still run while the process ends.

#include "foundation/CCritSec.h"

#include <functional>
#include <string>

class CDeferredRequest {
public:
    // workerName names the poller; busy is read by it between its waits.
    CDeferredRequest(std::wstring workerName, std::function<bool()> busy);

    // Keeps the request in place of one kept before, and starts the poller unless one waits already.
    void Keep(std::function<void()> request);

private:
    void Poll();

    const std::wstring m_workerName;
    const std::function<bool()> m_busy;
    CCritSec m_lock;
    std::function<void()> m_request; // guarded by m_lock
    bool m_polling = false;          // guarded by m_lock
};
