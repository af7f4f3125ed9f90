// The one road for work to a window's thread: steps of other threads run there while their senders
// wait, a step message that the window did not hand out runs nothing, closing answers a send under
// way without running it, and the window's workers are waited for.

#include "foundation/WindowSteps.h"

#include "foundation/CBaseDebug.h"
#include "foundation/CWndBase.h"
#include "foundation/Handles.h"
#include "foundation/PrivateMessages.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>

namespace {

const wchar_t kClassName[] = L"WindowStepsTestWindow";
const wchar_t kUnknownLine[] = L"Error : WindowStepsTestWindow : 渡していない処理の要求を無視しました";

// A window whose object opens its steps when it is made and closes them as it goes.
class StepWindow : public CWndBase {
public:
    std::shared_ptr<CWindowSteps> steps = std::make_shared<CWindowSteps>();

    bool Create() {
        WNDCLASSEXW wc = MakeWindowClass(kClassName);
        return RegisterWindowClassOnce(wc) &&
               CreateWindowExW(0, kClassName, L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                               GetModuleHandleW(nullptr), this) != nullptr;
    }
    ~StepWindow() override {
        if (m_hWnd != nullptr) {
            DestroyWindow(m_hWnd);
        }
    }
    HWND Window() const { return m_hWnd; }

    LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override {
        LRESULT result = 0;
        if (steps->Handle(window, message, wParam, lParam, result)) {
            return result;
        }
        if (message == WM_CREATE) {
            steps->Open(window);
        } else if (message == WM_DESTROY) {
            steps->Close();
        }
        return DefaultProc(window, message, wParam, lParam);
    }
};

size_t CountLines(const std::wstring& line) {
    const std::vector<std::wstring> lines = CBaseDebug::RecentLines();
    return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
}

// Runs work on a thread of its own while this thread answers what is sent to it.
template <typename Work> void OnAnotherThread(Work work) {
    std::atomic<bool> done{false};
    CWorkerThread worker = StartWorker({L"WindowStepsTest", false}, [&] {
        work();
        done = true;
    });
    ASSERT_TRUE(testing_support::PumpMessagesUntil([&] { return done.load(); }));
    worker.Wait(5000);
}

} // namespace

TEST(WindowStepsTest, AStepOfAnotherThreadRunsOnTheWindowsThreadWhileItsSenderWaits) {
    StepWindow window;
    ASSERT_TRUE(window.Create());
    EXPECT_EQ(CWindowSteps::Of(window.Window()), window.steps);
    const DWORD windowThread = GetCurrentThreadId();

    DWORD ranOn = 0;
    bool ran = false;
    bool seenBySender = false;
    OnAnotherThread([&] {
        ran = window.steps->Run([&] { ranOn = GetCurrentThreadId(); });
        seenBySender = ranOn == windowThread;
    });
    EXPECT_TRUE(ran);
    EXPECT_TRUE(seenBySender);
    // On the window's own thread the step runs at once.
    ranOn = 0;
    EXPECT_TRUE(window.steps->Run([&] { ranOn = GetCurrentThreadId(); }));
    EXPECT_EQ(ranOn, windowThread);
}

TEST(WindowStepsTest, AMessageWithAMadeUpKeyRunsNothingAndIsLoggedOnce) {
    StepWindow window;
    ASSERT_TRUE(window.Create());
    const size_t linesBefore = CountLines(kUnknownLine);
    // What the window would once have called: the address of a function, as another program may send it.
    bool called = false;
    const std::function<void()> bait = [&] { called = true; };
    const WPARAM madeUp[] = {0, 1, 0x12345678, static_cast<WPARAM>(-1), reinterpret_cast<WPARAM>(&bait)};
    std::vector<LRESULT> answers;
    OnAnotherThread([&] {
        for (const WPARAM key : madeUp) {
            answers.push_back(SendMessageW(window.Window(), kMsgWindowStep, key, 0));
        }
    });
    EXPECT_EQ(answers, std::vector<LRESULT>(std::size(madeUp), 0));
    EXPECT_FALSE(called);
    EXPECT_EQ(CountLines(kUnknownLine), linesBefore + 1);
    // The steps it hands out still run.
    bool ran = false;
    OnAnotherThread([&] { window.steps->Run([&] { ran = true; }); });
    EXPECT_TRUE(ran);
}

TEST(WindowStepsTest, ClosingAnswersASendUnderWayWithoutRunningItAndRefusesLaterSteps) {
    auto window = std::make_unique<StepWindow>();
    ASSERT_TRUE(window->Create());
    const HWND handle = window->Window();
    const std::shared_ptr<CWindowSteps> steps = window->steps;
    std::atomic<int> result{-1};
    bool ran = false;
    CWorkerThread sender =
        StartWorker({L"WindowStepsTest", false}, [&] { result = steps->Run([&] { ran = true; }) ? 1 : 0; });
    // The send has arrived, unanswered, when the window goes.
    ASSERT_EQ(MsgWaitForMultipleObjectsEx(0, nullptr, 20000, QS_SENDMESSAGE, MWMO_INPUTAVAILABLE), WAIT_OBJECT_0);
    window.reset();
    EXPECT_FALSE(IsWindow(handle));
    EXPECT_TRUE(sender.Wait(5000));
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(ran);
    EXPECT_FALSE(steps->IsOpen());
    EXPECT_EQ(CWindowSteps::Of(handle), nullptr);
    EXPECT_FALSE(steps->Run([&] { ran = true; }));
    OnAnotherThread([&] { result = steps->Run([&] { ran = true; }) ? 1 : 0; });
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(ran);
}

TEST(WindowStepsTest, TheWindowsWorkersAreCountedUntilTheirEnd) {
    StepWindow window;
    ASSERT_TRUE(window.Create());
    CEventHandle release(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    bool ended = false;
    ASSERT_TRUE(window.steps
                    ->StartWorker({L"WindowStepsTest", false},
                                  [&] { WaitForSingleObject(release.Get(), INFINITE); }, [&] { ended = true; })
                    .IsStarted());
    EXPECT_EQ(window.steps->GetWorkerCount(), 1);
    EXPECT_FALSE(window.steps->WaitForWorkers(0));
    SetEvent(release.Get());
    EXPECT_TRUE(window.steps->WaitForWorkers(20000));
    EXPECT_TRUE(ended);
    EXPECT_EQ(window.steps->GetWorkerCount(), 0);
}
