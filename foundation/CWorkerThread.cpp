/*
 * Starts worker threads and keeps the process-wide lists around them. StartWorkerTask packs the
 * options and task into a heap StartBlock that the new thread takes over in WorkerEntry. RunTask
 * then lists the thread as running, enters a COM apartment when asked, and runs the body, the end
 * step and the task's destruction, each under its own RunGuarded, before leaving COM.
 * CWorkerThread records share the thread handle and use it for status, suspension, termination and
 * waits. The worker records, the running list and the program group are heap objects that are
 * never freed, and WaitMilliseconds sleeps against a clock that can be swapped out.
 */
#include "foundation/CWorkerThread.h"

#include "foundation/CBaseDebug.h"
#include "foundation/Guarded.h"
#include "foundation/WaitDispatching.h"

#include <objbase.h>
#include <process.h>

#include <algorithm>
#include <deque>
#include <list>

namespace {

// Bounds the wait for a termination to complete; a terminated thread runs none of its own code.
constexpr DWORD kTerminateWaitMs = 5000;

// The download manager's records; the lock is taken per call here and by callers through
// LockWorkerThreads.
struct WorkerList {
    CCritSec lock;
    // A deque keeps its elements in place while it grows at the end.
    std::deque<WorkerThreadRecord> records;
};

// Never destroyed: worker threads are not joined at exit and may still touch their records while
// static destruction runs.
WorkerList& GetWorkerList() {
    static WorkerList* list = new WorkerList;
    return *list;
}

struct RunningList {
    CCritSec lock;
    std::list<RunningWorker> workers;
};

// Never destroyed, for the same reason.
RunningList& GetRunningList() {
    static RunningList* list = new RunningList;
    return *list;
}

// Lists the worker for as long as the object lives.
class RunningEntry {
public:
    // A std::list iterator stays valid while other entries are added or erased, so the destructor
    // can erase exactly this thread's entry.
    explicit RunningEntry(const std::wstring& name) {
        RunningList& list = GetRunningList();
        CAutoLock lock(list.lock);
        m_entry = list.workers.insert(list.workers.end(), RunningWorker{name, GetCurrentThreadId(), GetTickCount64()});
    }
    ~RunningEntry() {
        RunningList& list = GetRunningList();
        CAutoLock lock(list.lock);
        list.workers.erase(m_entry);
    }
    RunningEntry(const RunningEntry&) = delete;
    RunningEntry& operator=(const RunningEntry&) = delete;

private:
    std::list<RunningWorker>::iterator m_entry;
};

// Owned by the starting thread until _beginthreadex succeeds, then by the worker thread, which
// frees it when RunTask returns.
struct StartBlock {
    WorkerOptions options;
    std::unique_ptr<CWorkerTask> task;
};

void LogFailure(const std::wstring& name, const std::wstring& what) {
    DebugLog() << L"Error : " << name << L" : " << what << EndLine;
}

unsigned RunTask(StartBlock& block) {
    const std::wstring& name = block.options.name;
    const RunningEntry listed(name);
    // CoUninitialize is paired only with a successful initialisation.
    const bool com = block.options.initializeCom && SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    // Stays 1 when Run throws, because the assignment inside the lambda never happens.
    unsigned exitCode = 1;
    RunGuarded(name, [&] { exitCode = block.task->Run(); });
    // Each step has its own guard, so End runs even when Run threw, and the reset runs even when
    // End threw.
    RunGuarded(name, [&] { block.task->End(); });
    // What the task holds goes away on this thread, before COM does.
    RunGuarded(name, [&] { block.task.reset(); });
    if (com) {
        CoUninitialize();
    }
    return exitCode;
}

unsigned __stdcall WorkerEntry(void* argument) {
    std::unique_ptr<StartBlock> block(static_cast<StartBlock*>(argument));
    return RunTask(*block);
}

// A record's raw procedure, run as a task.
class ProcedureTask final : public CWorkerTask {
public:
    ProcedureTask(ThreadProcedure procedure, void* argument) : m_procedure(procedure), m_argument(argument) {}
    unsigned Run() override { return m_procedure(m_argument); }
    void End() override {}

private:
    ThreadProcedure m_procedure;
    void* m_argument;
};

} // namespace

class CWorkerStarter {
public:
    static CWorkerThread Start(const WorkerOptions& options, std::unique_ptr<CWorkerTask> task) {
        auto block = std::make_unique<StartBlock>(StartBlock{options, std::move(task)});
        unsigned id = 0;
        // The block goes out as a raw pointer; ownership passes to the thread only once the call
        // has succeeded.
        const uintptr_t handle = _beginthreadex(nullptr, 0, WorkerEntry, block.get(), 0, &id);
        CWorkerThread record;
        if (handle == 0) {
            const std::wstring name = block->options.name;
            LogFailure(name, L"_beginthreadex");
            // With no thread, the end step and the task's destruction happen here on the calling
            // thread, each guarded, and the record stays empty.
            RunGuarded(name, [&] { block->task->End(); });
            RunGuarded(name, [&] { block.reset(); });
            return record;
        }
        // The new thread now frees the block; keeping it here as well would free it twice.
        block.release();
        record.m_threadId = id;
        record.m_exitCode = STILL_ACTIVE;
        // Copies of the record share this handle; it is closed when the last copy goes.
        record.m_handle = std::make_shared<CThreadHandle>(reinterpret_cast<HANDLE>(handle));
        return record;
    }
};

CWorkerThread StartWorkerTask(const WorkerOptions& options, std::unique_ptr<CWorkerTask> task) {
    return CWorkerStarter::Start(options, std::move(task));
}

std::vector<RunningWorker> GetRunningWorkers() {
    RunningList& list = GetRunningList();
    // When another thread holds the lock, the caller gets an empty list instead of blocking.
    CTryLock lock(list.lock);
    if (!lock) {
        return {};
    }
    return std::vector<RunningWorker>(list.workers.begin(), list.workers.end());
}

bool CWorkerThread::Start(void* argument) {
    if (m_procedure == nullptr) {
        return false;
    }
    // Kept aside because assigning the started record below overwrites m_procedure with that
    // record's null.
    const ThreadProcedure procedure = m_procedure;
    CWorkerThread started =
        StartWorkerTask({L"worker thread", false}, std::make_unique<ProcedureTask>(procedure, argument));
    if (!started.IsStarted()) {
        return false;
    }
    *this = started;
    m_procedure = procedure;
    return true;
}

bool CWorkerThread::Start(ThreadProcedure procedure, void* argument) {
    m_procedure = procedure;
    return Start(argument);
}

bool CWorkerThread::IsRunning() {
    if (!m_handle) {
        return false;
    }
    DWORD exitCode = 0;
    // On failure, m_exitCode keeps its old value and the thread counts as not running.
    if (!GetExitCodeThread(m_handle->Get(), &exitCode)) {
        return false;
    }
    m_exitCode = exitCode;
    return exitCode == STILL_ACTIVE;
}

bool CWorkerThread::Suspend() {
    // SuspendThread and ResumeThread return (DWORD)-1 on failure; an empty record gives false.
    return m_handle && SuspendThread(m_handle->Get()) != static_cast<DWORD>(-1);
}

bool CWorkerThread::Resume() {
    return m_handle && ResumeThread(m_handle->Get()) != static_cast<DWORD>(-1);
}

bool CWorkerThread::Terminate() {
    // A record that was never started, or whose thread has ended, gives false and nothing is
    // terminated.
    if (!IsRunning()) {
        return false;
    }
    if (TerminateThread(m_handle->Get(), 0)) {
        // Termination completes asynchronously; without the wait IsRunning could still answer true.
        WaitForSingleObject(m_handle->Get(), kTerminateWaitMs);
    }
    // Refreshes the exit code; after a timed-out wait it can still read STILL_ACTIVE.
    IsRunning();
    return true;
}

bool CWorkerThread::Wait(DWORD timeoutMs) {
    if (!m_handle) {
        return true;
    }
    const bool ended = WaitDispatchingSentMessages(m_handle->Get(), timeoutMs);
    IsRunning();
    return ended;
}

bool CWorkerGroup::Wait(DWORD timeoutMs) const {
    // The predicate holds its own copy of the shared counter for as long as it runs.
    const std::shared_ptr<std::atomic<int>> running = m_running;
    return WaitDispatchingSentMessagesUntil([running] { return running->load() == 0; }, timeoutMs);
}

CWorkerGroup& GetProgramWorkers() {
    // Never destroyed: a worker past the bound still lowers its count as the program ends.
    static CWorkerGroup* group = new CWorkerGroup;
    return *group;
}

CAutoLock LockWorkerThreads() {
    return CAutoLock(GetWorkerList().lock);
}

WorkerThreadRecord& AddWorkerThread(const WorkerThreadRecord& record) {
    WorkerList& list = GetWorkerList();
    CAutoLock guard(list.lock);
    list.records.push_back(record);
    // The reference outlives the lock because records are never removed and the deque keeps them
    // in place.
    return list.records.back();
}

WorkerThreadRecord& GetWorkerThread(size_t index) {
    WorkerList& list = GetWorkerList();
    CAutoLock guard(list.lock);
    // at throws std::out_of_range when index is not below the count.
    return list.records.at(index);
}

size_t GetWorkerThreadCount() {
    WorkerList& list = GetWorkerList();
    CAutoLock guard(list.lock);
    return list.records.size();
}

namespace {

class SystemClock final : public CWaitClock {
public:
    DWORD Now() override { return GetTickCount(); }
    void Sleep(DWORD milliseconds) override { ::Sleep(milliseconds); }
};

} // namespace

CWaitClock& SystemWaitClock() {
    static SystemClock clock;
    return clock;
}

void WaitMilliseconds(DWORD milliseconds, CWaitClock& clock) {
    const DWORD start = clock.Now();
    for (;;) {
        // Unsigned difference: correct across the tick count's wrap-around.
        const DWORD elapsed = clock.Now() - start;
        if (elapsed >= milliseconds) {
            return;
        }
        // With 2500 ms and exact sleeps, the loop sleeps 1000, 1000 and then 500; with 0 it
        // returns at the first check.
        clock.Sleep(std::min<DWORD>(milliseconds - elapsed, 1000));
    }
}
