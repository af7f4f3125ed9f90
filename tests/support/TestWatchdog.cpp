/*
 * Arms a deadline for each test from a gtest listener and runs a detached thread that checks it
 * every half second. When a test runs past its deadline, that thread prints a report and
 * terminates the programs the test started and then the test program itself. The report lists the
 * running workers, the stacks of each thread of the test program and of each watched process still
 * running, the text of each added report, and the last log lines. All shared state lives in one
 * WatchState that is never destroyed, guarded by its lock, which the watchdog thread takes only
 * with a try-lock so that a stuck thread holding it cannot block the report. InstallTestWatchdog
 * records the calling thread as the test thread, so it belongs on that thread before the tests
 * run.
 */
#include "tests/support/TestWatchdog.h"

#include "foundation/CBaseDebug.h"
#include "foundation/CCritSec.h"
#include "foundation/CWorkerThread.h"
#include "foundation/Handles.h"
#include "foundation/StringUtil.h"

#include <gtest/gtest.h>

#include <dbghelp.h>
#include <tlhelp32.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <thread>
#include <vector>

namespace testing_support {
namespace {

// The stack walk stops after this many frames, so a corrupt or looping stack still gives a report
// of bounded length.
constexpr int kMaxFrames = 48;

// A titled callback whose text is added to every report; it runs on the watchdog thread, and an
// exception it throws becomes a note instead of ending the report.
struct AddedReport {
    std::string title;
    std::function<std::string()> report;
};

// A process started by a test: its stacks are reported while it still runs, and it is terminated
// before the test program ends; UnwatchProcess finds it by this handle.
struct WatchedProcess {
    HANDLE process;
    std::wstring name;
};

// deadline and armed are atomics because the watchdog thread reads them without the lock;
// boundSeconds and testThreadId are set by InstallTestWatchdog before the watchdog thread starts.
struct WatchState {
    CCritSec lock;
    std::vector<AddedReport> reports;
    std::vector<WatchedProcess> processes;
    std::string testName;
    // GetTickCount64 value in milliseconds at which the current test is over its bound; it only
    // counts while armed is set.
    std::atomic<ULONGLONG> deadline{0};
    std::atomic<bool> armed{false};
    unsigned boundSeconds = 0;
    DWORD testThreadId = 0;
};

// Never destroyed: the watchdog's thread reads it until the program ends.
WatchState& State() {
    static WatchState* state = new WatchState;
    return *state;
}

// For example 4096 gives "0x1000".
std::string Hex(unsigned long long value) {
    char text[32];
    snprintf(text, sizeof(text), "0x%llx", value);
    return text;
}

// One frame: module!symbol file:line, or module+offset when the module has no symbols.
std::string DescribeAddress(HANDLE process, DWORD64 address) {
    std::string module = "?";
    DWORD64 moduleBase = 0;
    IMAGEHLP_MODULE64 moduleInfo = {};
    moduleInfo.SizeOfStruct = sizeof(moduleInfo);
    if (SymGetModuleInfo64(process, address, &moduleInfo)) {
        module = moduleInfo.ModuleName;
        moduleBase = moduleInfo.BaseOfImage;
    }
    alignas(SYMBOL_INFO) char buffer[sizeof(SYMBOL_INFO) + 256] = {};
    auto* symbol = reinterpret_cast<SYMBOL_INFO*>(buffer);
    symbol->SizeOfStruct = sizeof(SYMBOL_INFO);
    symbol->MaxNameLen = 255;
    DWORD64 displacement = 0;
    std::string text = module;
    if (SymFromAddr(process, address, &displacement, symbol)) {
        text += "!" + std::string(symbol->Name);
    } else if (moduleBase != 0) {
        text += "+" + Hex(address - moduleBase);
    } else {
        text += " " + Hex(address);
    }
    IMAGEHLP_LINE64 line = {};
    line.SizeOfStruct = sizeof(line);
    DWORD lineDisplacement = 0;
    if (SymGetLineFromAddr64(process, address, &lineDisplacement, &line) && line.FileName != nullptr) {
        std::string file = line.FileName;
        // Only the file name is kept, so "C:\src\a.cpp" becomes "a.cpp".
        const auto slash = file.find_last_of("\\/");
        text +=
            " " + (slash == std::string::npos ? file : file.substr(slash + 1)) + ":" + std::to_string(line.LineNumber);
    }
    return text;
}

// The thread's stack. The thread is suspended only to read its registers: anything that allocates
// (the symbol lookups do) runs after it is resumed, so a thread stopped inside the heap cannot stop
// the watchdog too. A thread that is stuck does not change its stack meanwhile.
std::string ThreadStack(HANDLE process, HANDLE thread) {
    CONTEXT context = {};
    context.ContextFlags = CONTEXT_FULL;
    // SuspendThread returns (DWORD)-1 when it fails.
    if (SuspendThread(thread) == static_cast<DWORD>(-1)) {
        return "    (cannot be suspended)\n";
    }
    const bool haveContext = GetThreadContext(thread, &context) != FALSE;
    ResumeThread(thread);
    if (!haveContext) {
        return "    (no registers)\n";
    }
    // The walk starts from the registers just read (program counter, frame pointer and stack
    // pointer) for the machine this is built for.
    STACKFRAME64 frame = {};
#if defined(_M_X64) || defined(__x86_64__)
    const DWORD machine = IMAGE_FILE_MACHINE_AMD64;
    frame.AddrPC.Offset = context.Rip;
    frame.AddrFrame.Offset = context.Rbp;
    frame.AddrStack.Offset = context.Rsp;
#else
    const DWORD machine = IMAGE_FILE_MACHINE_I386;
    frame.AddrPC.Offset = context.Eip;
    frame.AddrFrame.Offset = context.Ebp;
    frame.AddrStack.Offset = context.Esp;
#endif
    frame.AddrPC.Mode = AddrModeFlat;
    frame.AddrFrame.Mode = AddrModeFlat;
    frame.AddrStack.Mode = AddrModeFlat;
    std::string text;
    for (int i = 0; i < kMaxFrames; ++i) {
        // StackWalk64 advances frame and context on each call; a failure or a zero return address
        // ends the walk.
        if (!StackWalk64(machine, process, thread, &frame, &context, nullptr, SymFunctionTableAccess64,
                         SymGetModuleBase64, nullptr) ||
            frame.AddrPC.Offset == 0) {
            break;
        }
        text += "    #" + std::to_string(i) + " " + DescribeAddress(process, frame.AddrPC.Offset) + "\n";
    }
    return text.empty() ? "    (no frames)\n" : text;
}

// Labels threads of the test program only: the recorded test thread, a worker that is running, or
// any other thread.
std::string ThreadName(DWORD threadId, const std::vector<RunningWorker>& workers) {
    if (threadId == State().testThreadId) {
        return "the test thread";
    }
    for (const RunningWorker& worker : workers) {
        if (worker.threadId == threadId) {
            return "worker " + WideToUtf8(worker.name);
        }
    }
    return "not started by us";
}

std::vector<DWORD> ThreadsOf(DWORD processId) {
    std::vector<DWORD> threads;
    // The snapshot lists the threads of every process, so the loop below keeps only those whose
    // owner is processId; when the snapshot fails the list is empty.
    CKernelHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
    if (!snapshot || snapshot.Get() == INVALID_HANDLE_VALUE) {
        snapshot.Release();
        return threads;
    }
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Thread32First(snapshot.Get(), &entry); more; more = Thread32Next(snapshot.Get(), &entry)) {
        if (entry.th32OwnerProcessID == processId) {
            threads.push_back(entry.th32ThreadID);
        }
    }
    return threads;
}

std::string ProcessStacks(HANDLE process, DWORD processId, const std::vector<RunningWorker>& workers) {
    std::string text;
    // When this fails the stacks are still walked and printed, with fewer names.
    if (!SymInitialize(process, nullptr, TRUE)) {
        text += "    (no symbols: SymInitialize failed)\n";
    }
    for (DWORD threadId : ThreadsOf(processId)) {
        // The watchdog's own thread is skipped: suspending itself would stop the report it is
        // writing.
        if (threadId == GetCurrentThreadId()) {
            continue;
        }
        text += "  Thread " + Hex(threadId) + " (" +
                (processId == GetCurrentProcessId() ? ThreadName(threadId, workers) : std::string("")) + "):\n";
        CKernelHandle thread(
            OpenThread(THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT | THREAD_QUERY_INFORMATION, FALSE, threadId));
        text += thread ? ThreadStack(process, thread.Get()) : "    (cannot be opened)\n";
    }
    // Pairs with SymInitialize above, so the next call can initialize the same process again.
    SymCleanup(process);
    return text;
}

// Polls every 500 ms, so a test is stopped up to half a second after its deadline; it never
// returns normally, since on expiry it ends the whole process.
void Watch() {
    WatchState& state = State();
    for (;;) {
        Sleep(500);
        // armed is cleared between tests, so time spent outside a test never fires the watchdog.
        if (!state.armed || GetTickCount64() < state.deadline) {
            continue;
        }
        std::string name;
        {
            // A try-lock: when a stuck thread holds the lock, the report goes on with a general
            // name instead of waiting.
            CTryLock lock(state.lock);
            name = lock ? state.testName : std::string("(a test)");
        }
        const std::string report = WriteWatchdogReport(name);
        fputs(report.c_str(), stdout);
        // Shaped like gtest's own failure line, so the output marks the test as failed.
        printf("[  FAILED  ] %s (stopped by the watchdog after %u s)\n", name.c_str(), state.boundSeconds);
        fflush(stdout);
        fflush(stderr);
        {
            // The programs the test started would outlive it, and hold the output ctest reads from it open
            // until ctest's own timeout.
            CTryLock lock(state.lock);
            if (lock) {
                for (const WatchedProcess& watched : state.processes) {
                    TerminateProcess(watched.process, 3);
                }
            }
        }
        // ExitProcess would wait for the stuck threads' locks (the loader's among them).
        TerminateProcess(GetCurrentProcess(), 3);
    }
}

class WatchdogListener : public ::testing::EmptyTestEventListener {
public:
    // A bound of 60 s gives a deadline of now plus 60000 ms; deadline is stored before armed is
    // set, so the watchdog never sees armed together with the previous test's deadline.
    void OnTestStart(const ::testing::TestInfo& info) override {
        WatchState& state = State();
        {
            CAutoLock lock(state.lock);
            state.testName = std::string(info.test_suite_name()) + "." + info.name();
        }
        state.deadline = GetTickCount64() + state.boundSeconds * 1000ULL;
        state.armed = true;
    }
    // A test that ends in time is disarmed, so however long the pause before the next test lasts,
    // it is never reported.
    void OnTestEnd(const ::testing::TestInfo&) override { State().armed = false; }
};

} // namespace

void InstallTestWatchdog(unsigned defaultBoundSeconds) {
    WatchState& state = State();
    state.boundSeconds = defaultBoundSeconds;
    // A positive number in VELA_TEST_BOUND_SECONDS replaces the default; "0", a negative number or
    // text without leading digits (for which strtol gives 0) keeps it, and "90s" reads as 90.
    if (const char* bound = std::getenv("VELA_TEST_BOUND_SECONDS")) {
        const long seconds = std::strtol(bound, nullptr, 10);
        if (seconds > 0) {
            state.boundSeconds = static_cast<unsigned>(seconds);
        }
    }
    state.testThreadId = GetCurrentThreadId();
    // Undecorated names, symbols loaded when first needed, and file and line lookups for
    // DescribeAddress.
    SymSetOptions(SYMOPT_UNDNAME | SYMOPT_DEFERRED_LOADS | SYMOPT_LOAD_LINES);
    ::testing::UnitTest::GetInstance()->listeners().Append(new WatchdogListener);
    // Its own thread, not a worker of the program's: it must not show among the workers it reports.
    std::thread(Watch).detach();
}

void AddWatchdogReport(const std::string& title, std::function<std::string()> report) {
    WatchState& state = State();
    CAutoLock lock(state.lock);
    state.reports.push_back({title, std::move(report)});
}

void WatchProcess(HANDLE process, const std::wstring& name) {
    WatchState& state = State();
    CAutoLock lock(state.lock);
    state.processes.push_back({process, name});
}

// Only the first entry with that handle is removed; a handle that is not listed is ignored.
void UnwatchProcess(HANDLE process) {
    WatchState& state = State();
    CAutoLock lock(state.lock);
    for (auto it = state.processes.begin(); it != state.processes.end(); ++it) {
        if (it->process == process) {
            state.processes.erase(it);
            return;
        }
    }
}

// Only builds the text; Watch prints it and then ends the processes. A worker's running time is
// the current tick count minus its startTick.
std::string WriteWatchdogReport(const std::string& testName) {
    WatchState& state = State();
    std::ostringstream out;
    out << "\n==== Watchdog: " << testName << " has run past its bound of " << state.boundSeconds << " s ====\n";
    // Read once and passed to ProcessStacks, so the threads are labeled from the same list that is
    // printed.
    const std::vector<RunningWorker> workers = GetRunningWorkers();
    out << "-- Running workers (" << workers.size() << ")\n";
    for (const RunningWorker& worker : workers) {
        out << "  " << WideToUtf8(worker.name) << ", thread " << Hex(worker.threadId) << ", running for "
            << (GetTickCount64() - worker.startTick) << " ms\n";
    }
    out << "-- Threads of the test program\n" << ProcessStacks(GetCurrentProcess(), GetCurrentProcessId(), workers);
    std::vector<AddedReport> reports;
    std::vector<WatchedProcess> processes;
    {
        // The lists are copied under a try-lock and the callbacks run after it is released, so a
        // slow callback never holds the lock.
        CTryLock lock(state.lock);
        if (lock) {
            reports = state.reports;
            processes = state.processes;
        } else {
            out << "-- (the reports' list is held by a stuck thread)\n";
        }
    }
    for (const AddedReport& added : reports) {
        out << "-- " << added.title << "\n";
        try {
            out << added.report();
        } catch (...) {
            out << "  (the report failed)\n";
        }
        out << "\n";
    }
    for (const WatchedProcess& watched : processes) {
        DWORD exitCode = 0;
        // A process that has already ended is skipped; one whose exit code cannot be read is still
        // reported.
        if (GetExitCodeProcess(watched.process, &exitCode) && exitCode != STILL_ACTIVE) {
            continue;
        }
        out << "-- Threads of " << WideToUtf8(watched.name) << " (process " << GetProcessId(watched.process) << ")\n"
            << ProcessStacks(watched.process, GetProcessId(watched.process), {});
    }
    out << "-- Last log lines\n";
    for (const std::wstring& line : CBaseDebug::RecentLines()) {
        out << "  " << WideToUtf8(line) << "\n";
    }
    out << "====\n";
    return out.str();
}

} // namespace testing_support
