#pragma once
// A stand-in for the download window in tests: a hidden popup of the test's own class and procedure
// owning a real download list (control 2010, check boxes, the 11 columns), so that row steps, adds
// and notices sent to the list's parent reach the test. Also a stand-in for a download item worker.

#include "foundation/CWorkerThread.h"
#include "foundation/Handles.h"

#include <windows.h>

#include <atomic>

namespace testing_support {

struct StandInDownloadWindow {
    HWND window = nullptr;
    HWND list = nullptr;
};

// Registers the class (once per process) and makes the window and its list; both null on failure.
StandInDownloadWindow CreateStandInDownloadWindow(const wchar_t* className, WNDPROC procedure,
                                                  const wchar_t* caption = L"", DWORD listStyles = 0);

// For a stand-in's procedure, which hands it every message: the window's steps, opened at its first
// message and closed at WM_DESTROY, as the download window has them, so that the list's row steps run.
// True when the message was a step (then result is set).
bool HandleStandInRowStep(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

// A procedure for a stand-in that answers the list's row steps, a worker's question (32769) with a
// message box as the download window does, and counts the list-save requests (37895) in
// StandInSaveRequests.
LRESULT CALLBACK StandInDownloadProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// A worker's question (32769: wParam the text, lParam the box type) put to the user in a box owned by
// the stand-in, on its thread; true with the answer for that message.
bool AnswerStandInQuestion(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& answer);
std::atomic<int>& StandInSaveRequests();

// A download item worker as the list knows it: a record on a row, with a thread that only waits.
class StandInWorker {
public:
    explicit StandInWorker(int row) : m_release(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
        HANDLE release = m_release.Get();
        WorkerThreadRecord record;
        record.thread =
            StartWorker(WorkerOptions{L"stand-in item worker"}, [release] { WaitForSingleObject(release, INFINITE); });
        record.rowIndex = row;
        record.state = WorkerThreadRecord::kRunning;
        m_record = &AddWorkerThread(record);
    }
    ~StandInWorker() {
        m_record->state = WorkerThreadRecord::kAbandoned;
        m_record->rowIndex = -1;
        SetEvent(m_release.Get());
        m_record->thread.Wait(5000);
    }
    StandInWorker(const StandInWorker&) = delete;
    StandInWorker& operator=(const StandInWorker&) = delete;

    WorkerThreadRecord& Record() { return *m_record; }
    bool Paused() const { return m_record->signals->paused; }
    bool Cancelled() const { return m_record->signals->cancelled; }
    // The thread's suspend count: a worker is never suspended.
    DWORD SuspendCount() {
        CKernelHandle thread(OpenThread(THREAD_SUSPEND_RESUME, FALSE, m_record->thread.GetThreadId()));
        const DWORD count = thread ? SuspendThread(thread.Get()) : static_cast<DWORD>(-1);
        if (thread) {
            ResumeThread(thread.Get());
        }
        return count;
    }

private:
    CKernelHandle m_release;
    WorkerThreadRecord* m_record = nullptr;
};

} // namespace testing_support
