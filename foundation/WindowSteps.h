#pragma once
// The one road for work to a window's thread. A window holds a CWindowSteps, opens it when it is made
// and closes it as it is destroyed; any thread hands it a step, which then runs on the window's thread
// while the caller waits. The message that carries a step (kMsgWindowStep) holds only a key into the
// window's table of the steps it handed out and that are not answered yet: a message that another
// thread or program makes up finds no step under its key and runs nothing (the first such message is
// logged). Closing hands out no more steps and answers those already sent, without running them,
// before the window goes. The workers that reach the window this way start through it, and the
// window's end can wait for them (bounded).
//
// Thread use: Open, Close and Handle on the window's thread; the rest on any thread. Made with
// std::make_shared: workers and senders hold it, so one that outlives the window (or its object)
// finds it still.

#include "foundation/CCritSec.h"
#include "foundation/CWorkerThread.h"

#include <windows.h>

#include <functional>
#include <map>
#include <memory>

class CWindowSteps : public std::enable_shared_from_this<CWindowSteps> {
public:
    // Bounds the wait for a send already under way as the window closes; it is answered at once.
    static constexpr DWORD kCloseWaitMs = 10000;

    CWindowSteps() = default;
    ~CWindowSteps();
    CWindowSteps(const CWindowSteps&) = delete;
    CWindowSteps& operator=(const CWindowSteps&) = delete;

    // From the window's creation: steps may be handed to it from now.
    void Open(HWND window);
    // As the window is destroyed: no step is handed out any more, and the sends already under way are
    // answered (their steps not run) before this returns.
    void Close();
    bool IsOpen() const;
    // The open window; null while closed.
    HWND GetWindow() const;

    // Runs the step on the window's thread (at once when called there) and waits for its end. False,
    // having run nothing, when the window is not open or closes before the step's turn.
    bool Run(const std::function<void()>& step);
    // For the window's procedure: true when the message is kMsgWindowStep (then result is 1 when the
    // step ran, else 0).
    bool Handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

    // Starts a worker of the window, counted until its end step has run.
    template <typename Body, typename EndStep = worker_detail::NoEnd>
    CWorkerThread StartWorker(const WorkerOptions& options, Body body, EndStep end = EndStep()) {
        // The steps stay while the worker runs: its end may come after the window and the object.
        return m_workers.Start(options, std::move(body),
                               [self = shared_from_this(), end = std::move(end)]() mutable { end(); });
    }
    int GetWorkerCount() const { return m_workers.Count(); }
    // False when some worker still runs at the bound.
    bool WaitForWorkers(DWORD timeoutMs) const { return m_workers.Wait(timeoutMs); }

    // The open steps of the window, for code that knows only its handle; null when it has none.
    static std::shared_ptr<CWindowSteps> Of(HWND window);

private:
    WPARAM NextKey();

    mutable CCritSec m_lock;
    HWND m_window = nullptr; // guarded by m_lock; null while not open
    DWORD m_threadId = 0;    // guarded by m_lock
    // The steps sent and not answered yet, by their keys. Guarded by m_lock.
    std::map<WPARAM, const std::function<void()>*> m_sent;
    WPARAM m_lastKey = 0;        // guarded by m_lock
    bool m_loggedUnknown = false; // guarded by m_lock
    CWorkerGroup m_workers;
};
