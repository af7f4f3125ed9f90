/*
 * Checks how CDownloadQueue picks download rows to start on each tick, caps how many workers run,
 * spaces starts by waits on an injected millisecond clock, handles offline mode and lost
 * connections, and fetches titles for waiting rows. The fixture replaces the queue's hooks with
 * lambdas. The clock returns m_now. The connection check and the probe count their calls and
 * answer from atomics. The item worker records its row's id and then blocks on m_releaseWorkers. A
 * test sets settings and rows, calls TickAt for each tick, and pumps messages until the workers'
 * effects show; EndWorkers releases the workers and waits until none runs. DownloadTitleFetchTest
 * adds a FakeService and a fifteen-second title wait, and allows no item worker.
 */
#include "CWndDownload/DownloadQueue.h"

#include "CWndDownload/DownloadListRow.h"
#include "CWndDownload/DownloadSettings.h"
#include "foundation/CCritSec.h"
#include "foundation/Handles.h"
#include "foundation/ListView.h"
#include "foundation/Network.h"
#include "foundation/PrivateMessages.h"
#include "tests/fakeservice/FakeService.h"
#include "tests/download/DownloadStandIn.h"
#include "tests/support/SavedSettings.h"
#include "tests/support/TestSupport.h"
#include "windows/PlayerSettings.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <atomic>
#include <memory>
#include <set>
#include <string>
#include <vector>

using testing_support::ClearLog;
using testing_support::StandInDownloadProc;
using testing_support::StandInSaveRequests;
using testing_support::FakeRequest;
using testing_support::FakeService;
using testing_support::LogText;
using testing_support::MessageBoxAnswerer;
using testing_support::PumpMessagesUntil;

namespace {

// A row to insert into the list: its id text, whether it is ticked, its status (packed with the
// video kind into the item data), and the add-data column text, empty unless given.
struct Row {
    const wchar_t* id;
    bool ticked;
    WORD status;
    const wchar_t* addData = L"";
};

// Counts non-overlapping matches, because each search resumes at the end of the last match: "aaaa"
// holds "aa" twice, not three times.
size_t CountOccurrences(const std::wstring& text, const std::wstring& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::wstring::npos; at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

class DownloadQueueTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The download settings are saved here and put back in TearDown; the app settings are put
        // back through m_savedApp.
        m_savedDownload = GetDownloadSettings();
        GetAppSettings().OfflineMode = false;
        GetAppSettings().DebugMode = false;
        // A local address on port 9, where the probe test expects nothing to open; the title-fetch
        // fixture points it at its fake service instead.
        GetAppSettings().ServiceBaseUrl = L"http://127.0.0.1:9/";
        testing_support::PublishTestSettings();
        // Every download setting goes back to its default, then title fetches get no wait unless a
        // test sets one.
        GetDownloadSettings() = DownloadSettings{};
        GetDownloadSettings().GetTitleWaitSec = 0;
        // The shared online flag starts off, so IsInternetOnline turns true only through the
        // queue's own check or SetInternetOnline.
        SetInternetOnline(false);
        ClearLog();

        const testing_support::StandInDownloadWindow standIn =
            testing_support::CreateStandInDownloadWindow(L"DownloadQueueTestWindow", StandInDownloadProc, L"queue");
        m_window = standIn.window;
        m_list = standIn.list;
        ASSERT_NE(m_list, nullptr);

        // Manual reset and initially unset: every item worker blocks on it, one SetEvent lets all
        // of them end, and it stays set until EndWorkers resets it.
        m_releaseWorkers.Reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        DownloadQueueHooks& hooks = m_queue.Hooks();
        // The queue reads time only through this hook, so TickAt sets each tick's time exactly,
        // including times past the DWORD wrap.
        hooks.now = [this] { return m_now; };
        // Counted so a test can tell on which tick the queue first checks the connection.
        hooks.isConnected = [this] {
            ++m_connectionChecks;
            return m_connected.load();
        };
        // The probe runs on another thread than the test, so the URL it was given is recorded
        // under m_lock and the count is atomic.
        hooks.probe = [this](const ConnectionProbeSettings& settings) {
            {
                CAutoLock guard(m_lock);
                m_probedUrls.push_back(settings.pingUrl);
            }
            ++m_probes;
            return m_probeOpens.load();
        };
        // An item worker that waits until the test lets it end, then ends its row as done.
        hooks.itemWorker = [this](const DownloadItemStart& start) {
            // The id is read while start.row still names the started row, before the worker blocks
            // and the rows may move.
            const std::wstring id = GetListItemText(start.list, start.row, kDownloadColumnId);
            {
                CAutoLock guard(m_lock);
                m_started.push_back(id);
            }
            WaitForSingleObject(m_releaseWorkers.Get(), INFINITE);
            // RunRecordRowStep is given the record index and passes the row to change into the
            // lambda; the row is unticked and marked done so that no later tick picks it up.
            RunRecordRowStep(start.list, start.recordIndex, [&](int row) {
                SetDownloadRowTicked(start.list, row, false);
                SetDownloadItemStatus(start.list, kDownloadStatusDone, row);
            });
            // Freeing the record under the worker-thread lock ends the worker as the queue sees
            // it; EndWorkers and TearDown wait for CountRunningDownloads to reach zero after this.
            CAutoLock guard = LockWorkerThreads();
            WorkerThreadRecord& record = GetWorkerThread(start.recordIndex);
            record.rowIndex = -1;
            record.state = WorkerThreadRecord::kFree;
            return 1u;
        };
    }

    void TearDown() override {
        // Any worker still blocked is released before the window goes, and gets up to ten seconds
        // to end, because the workers write to its list.
        SetEvent(m_releaseWorkers.Get());
        PumpMessagesUntil([] { return CountRunningDownloads() == 0; }, 10000);
        m_releaseWorkers.Close();
        DestroyWindow(m_window);
        m_savedApp.Restore();
        GetDownloadSettings() = m_savedDownload;
        SetInternetOnline(false);
    }

    void AddRows(const std::vector<Row>& rows) {
        for (const Row& r : rows) {
            // Index -1 appends, so the rows keep the vector's order and indices.
            const int row = InsertListItem(-1, L"", m_list);
            SetListItemText(r.id, kDownloadColumnId, m_list, row);
            SetListItemText(r.addData, kDownloadColumnAddData, m_list, row);
            // The item data packs the row's status with the video kind, as the queue reads it.
            SetListItemParam(m_list, row, MakeItemData(r.status, kDownloadKindVideo));
            SetDownloadRowTicked(m_list, row, r.ticked);
        }
    }

    std::vector<std::wstring> Started() {
        CAutoLock guard(m_lock);
        return m_started;
    }

    // The clock is set before the tick so the queue sees exactly this time.
    void TickAt(DWORD now) {
        m_now = now;
        m_queue.Tick(m_list);
    }

    // Lets the running workers end and waits until their rows and records say so.
    void EndWorkers() {
        SetEvent(m_releaseWorkers.Get());
        EXPECT_TRUE(PumpMessagesUntil([] { return CountRunningDownloads() == 0; }, 10000));
        // Reset so that workers started after this block again until the next release.
        ResetEvent(m_releaseWorkers.Get());
    }

    testing_support::SavedSettings m_savedApp;
    DownloadSettings m_savedDownload;
    HWND m_window = nullptr;
    HWND m_list = nullptr;
    CDownloadQueue m_queue;
    DWORD m_now = 100000;
    // Connected and probe-opens are true by default; the offline tests switch them off.
    std::atomic<bool> m_connected{true};
    std::atomic<bool> m_probeOpens{true};
    std::atomic<int> m_connectionChecks{0};
    std::atomic<int> m_probes{0};
    std::vector<std::wstring> m_probedUrls; // under m_lock
    CEventHandle m_releaseWorkers;
    CCritSec m_lock;
    // Ids in the order their workers started, guarded by m_lock.
    std::vector<std::wstring> m_started;
};

TEST_F(DownloadQueueTest, TicksStartTickedWaitingAndFailedRowsOnly) {
    GetDownloadSettings().ThreadDownProcessMax = 10;
    GetDownloadSettings().AccessWaitSec = 0;
    // Only sm102 and sm103 are ticked with a waiting or error status and no -deleted mark; the
    // unticked, deleted, done, cancelled and paused rows must stay put.
    AddRows({
        {L"sm101", false, kDownloadStatusWaiting},
        {L"sm102", true, kDownloadStatusWaiting},
        {L"sm103", true, kDownloadStatusError},
        {L"sm104", true, kDownloadStatusError, L"-deleted"},
        {L"sm105", true, kDownloadStatusDone},
        {L"sm106", true, kDownloadStatusCancelled},
        {L"sm107", true, kDownloadStatusPaused},
        {L"sm108", false, kDownloadStatusError},
    });
    // The first tick starts work before any connection check; the check comes with the second.
    TickAt(100000);
    EXPECT_EQ(m_connectionChecks, 0);
    // Workers start on their own threads, so the test pumps until both ids are recorded; their
    // order is not fixed, so a set is compared.
    EXPECT_TRUE(PumpMessagesUntil([&] { return Started().size() == 2; }));
    const std::vector<std::wstring> started = Started();
    EXPECT_EQ(std::set<std::wstring>(started.begin(), started.end()),
              (std::set<std::wstring>{L"sm102", L"sm103"}));
    EXPECT_EQ(CountRunningDownloads(), 2);
    // The rows still say waiting while their workers run: they are not started twice.
    TickAt(101000);
    // Pumps 100 ms with a condition that is never met, which gives a wrongly started worker time
    // to show up.
    PumpMessagesUntil([] { return false; }, 100);
    EXPECT_EQ(Started().size(), 2u);
    EXPECT_EQ(m_connectionChecks, 1);
    // The connected hook answered true, so the second tick sets the online state to 1 and the
    // shared flag to online.
    EXPECT_EQ(m_queue.GetOnlineState(), 1);
    EXPECT_TRUE(IsInternetOnline());

    // Workers end and their rows are done: nothing is left to start, however long the queue runs.
    EndWorkers();
    // Twenty-eight ticks one second apart, far past any wait, to show that done rows are not
    // picked up again.
    for (DWORD t = 102000; t < 130000; t += 1000) {
        TickAt(t);
    }
    PumpMessagesUntil([] { return false; }, 200);
    EXPECT_EQ(Started().size(), 2u) << testing::PrintToString(Started());
}

TEST_F(DownloadQueueTest, OneWorkerAtATimeAndTheNextStartWaitsAfterTheEnd) {
    // AccessWaitSec 10 and one worker, with the clock about to wrap: the waits are unsigned spans.
    GetDownloadSettings().AccessWaitSec = 10;
    GetDownloadSettings().ThreadDownProcessMax = 1;
    AddRows({{L"sm101", true, kDownloadStatusWaiting}, {L"sm102", true, kDownloadStatusWaiting}});
    // 0xFFFFF000 is 4096 ms before the DWORD wraps, so start + 20000 is 15904 and start + 30000 is
    // 25904, both smaller than start; only unsigned differences give the right spans.
    const DWORD start = 0xFFFFF000u;
    TickAt(start);
    ASSERT_TRUE(PumpMessagesUntil([&] { return Started().size() == 1; }));
    EXPECT_EQ(Started()[0], L"sm101");
    // Twenty seconds after the start, the ten-second wait is over, but ThreadDownProcessMax 1
    // still holds sm102 back.
    TickAt(start + 20000); // past the wait, but the one worker still runs
    EXPECT_EQ(Started().size(), 1u);

    EndWorkers();
    const DWORD ended = start + 30000; // wrapped
    TickAt(ended);
    // The first tick after the end logs the ten-second wait once; the wait counts from the
    // worker's end, not from sm101's start.
    EXPECT_EQ(CountOccurrences(LogText(), L"ダウンロード待機中...(10秒)"), 1u);
    // 9999 ms after the end is one short of AccessWaitSec in milliseconds, so nothing may start.
    TickAt(ended + 9999);
    PumpMessagesUntil([] { return false; }, 100);
    EXPECT_EQ(Started().size(), 1u) << "started before the wait after the end";
    // Exactly 10000 ms after the end the wait is over, and sm102 starts.
    TickAt(ended + 10000);
    ASSERT_TRUE(PumpMessagesUntil([&] { return Started().size() == 2; }));
    EXPECT_EQ(Started()[1], L"sm102");
}

TEST_F(DownloadQueueTest, OfflineModeStartsNothingAndIsLoggedOnceWhenItEndsAnOnlineState) {
    GetDownloadSettings().AccessWaitSec = 0;
    GetDownloadSettings().GetTitleWaitSec = 1;
    AddRows({{L"sm101", true, kDownloadStatusWaiting}});
    // Offline mode is set after the rows are added and is published so the queue reads it on its
    // next tick.
    GetAppSettings().OfflineMode = true;
    testing_support::PublishTestSettings();
    // Ten ticks while offline mode is on and the shared flag says offline.
    for (DWORD t = 100000; t < 110000; t += 1000) {
        TickAt(t);
    }
    EXPECT_EQ(CountOccurrences(LogText(), L"オフラインモードに設定されました"), 0u) << "never found online";

    // Now the flag says online: the following ticks must log offline mode once, set the flag off
    // and log nothing more.
    SetInternetOnline(true);
    for (DWORD t = 110000; t < 120000; t += 1000) {
        TickAt(t);
    }
    EXPECT_EQ(CountOccurrences(LogText(), L"オフラインモードに設定されました"), 1u);
    EXPECT_FALSE(IsInternetOnline());
    EXPECT_EQ(m_queue.GetOnlineState(), 0);
    // No tick in offline mode called the connection hook.
    EXPECT_EQ(m_connectionChecks, 0);
    PumpMessagesUntil([] { return false; }, 200);
    EXPECT_TRUE(Started().empty());
    // GetTitleWaitSec is 1 and the ticks span ten seconds, yet no title fetch ran either.
    EXPECT_EQ(GetListItemText(m_list, 0, kDownloadColumnTitle), L"") << "no title fetch either";
}

TEST_F(DownloadQueueTest, OfflineFindingStopsStartsUntilTheProbeOpensThePage) {
    GetDownloadSettings().AccessWaitSec = 0;
    m_connected = false;
    m_probeOpens = false;
    TickAt(100000); // no rows: nothing to start, no check yet
    TickAt(101000); // the first check: offline
    EXPECT_EQ(m_queue.GetOnlineState(), 0);
    // The offline finding is logged once, on the first check.
    EXPECT_EQ(CountOccurrences(LogText(), L"インターネットの接続を確認できません"), 1u);
    AddRows({{L"sm101", true, kDownloadStatusWaiting}});
    // Ticks with a row waiting while the system stays disconnected; nothing starts and no probe is
    // asked for.
    for (DWORD t = 102000; t < 106000; t += 1000) {
        TickAt(t);
    }
    // The system says connected again: a probe is asked (on a worker) and fails, so still offline.
    m_connected = true;
    TickAt(106000);
    // The probe runs off the tick's thread, so the test pumps until it is counted, then 100 ms
    // more so that its failed result reaches the queue before the next ticks.
    ASSERT_TRUE(PumpMessagesUntil([&] { return m_probes == 1; }));
    PumpMessagesUntil([] { return false; }, 100);
    for (DWORD t = 107000; t < 111000; t += 1000) {
        TickAt(t);
    }
    // Still offline after the failed probe, and the row has not started.
    EXPECT_EQ(m_queue.GetOnlineState(), 0);
    EXPECT_TRUE(Started().empty());

    // The next probe opens the page: online again, and the row starts. It opens the page the settings
    // name when it starts.
    const std::wstring firstUrl = GetAppSettings().PingUrl;
    // The ping URL changes between the two probes; the second must get the new one, so the
    // settings are read when each probe starts.
    GetAppSettings().PingUrl = L"http://127.0.0.1:9/changed";
    m_probeOpens = true;
    TickAt(111000);
    ASSERT_TRUE(PumpMessagesUntil([&] { return m_probes == 2; }));
    {
        CAutoLock guard(m_lock);
        EXPECT_EQ(m_probedUrls, (std::vector<std::wstring>{firstUrl, L"http://127.0.0.1:9/changed"}));
    }
    // Each pump step ticks one second further, as a timer would, until a tick takes the successful
    // probe's result and starts sm101.
    EXPECT_TRUE(PumpMessagesUntil([&] {
        TickAt(m_now + 1000);
        return m_queue.GetOnlineState() == 1 && Started().size() == 1;
    }));
    // The return to online is logged once.
    EXPECT_EQ(CountOccurrences(LogText(), L"[インターネットの接続を確認しました]"), 1u);
    EXPECT_TRUE(IsInternetOnline());
}

// The probe logs and reads the settings: the window's end, and so the program's, waits for one under way.
TEST_F(DownloadQueueTest, TheEndWaitsForAProbeUnderWay) {
    // Shared with the probe thread through a shared_ptr, so the event outlives the test body if
    // the probe is still waiting when the test ends.
    struct Held {
        CEventHandle release = CreateEventOrThrow(true, false);
        std::atomic<bool> entered{false};
    };
    const auto held = std::make_shared<Held>();
    // Its destructor sets the event on every way out of the test, including a failed ASSERT, so
    // the probe thread is never left blocked.
    struct Release {
        Held& held;
        ~Release() { SetEvent(held.release.Get()); }
    } release{*held};
    // This probe marks that it has been entered, blocks until released, and then reports failure.
    m_queue.Hooks().probe = [held](const ConnectionProbeSettings&) {
        held->entered = true;
        WaitForSingleObject(held->release.Get(), INFINITE);
        return false;
    };
    // Disconnected for two ticks, so the second tick finds the system offline.
    m_connected = false;
    TickAt(100000);
    TickAt(101000);
    ASSERT_EQ(m_queue.GetOnlineState(), 0);
    AddRows({{L"sm101", true, kDownloadStatusWaiting}});
    m_connected = true;
    // Reconnected: ticks go on, at most five, until one of them has started the probe.
    for (DWORD t = 102000; t < 107000 && !held->entered; t += 1000) {
        TickAt(t);
    }
    ASSERT_TRUE(PumpMessagesUntil([&] { return held->entered.load(); }));

    // With a zero wait, the queue reports that its workers have not all ended while the probe
    // blocks.
    EXPECT_FALSE(m_queue.WaitForWorkers(0)) << "the probe still runs";
    SetEvent(held->release.Get());
    // Once released, the probe returns and the wait succeeds within ten seconds.
    EXPECT_TRUE(m_queue.WaitForWorkers(10000));
}

TEST_F(DownloadQueueTest, TheProbeOpensThePingPageQuicklyOrFails) {
    FakeService fake;
    ASSERT_TRUE(fake.IsRunning());
    // The real probe, not the hook: the fake service's ping page opens, while port 9 on the local
    // host has nothing to open.
    ConnectionProbeSettings settings{GetAppSettings().UserAgent, fake.BaseUrl() + L"ping", false};
    EXPECT_TRUE(ProbeInternetConnection(settings));
    settings.pingUrl = L"http://127.0.0.1:9/";
    EXPECT_FALSE(ProbeInternetConnection(settings));
}

class DownloadTitleFetchTest : public DownloadQueueTest {
protected:
    void SetUp() override {
        DownloadQueueTest::SetUp();
        // The fake service must be up before its address replaces the base URL; the settings are
        // published again so that the title fetches use it.
        ASSERT_TRUE(m_fake.IsRunning());
        GetAppSettings().ServiceBaseUrl = m_fake.BaseUrl();
        testing_support::PublishTestSettings();
        // Fifteen seconds between title fetches, which the injected clock counts as 15000.
        GetDownloadSettings().GetTitleWaitSec = 15;
        // No worker is started: the rows wait while their titles come.
        GetDownloadSettings().ThreadDownProcessMax = 0;
        StandInSaveRequests() = 0;
    }
    FakeService m_fake;
};

TEST_F(DownloadTitleFetchTest, WaitingRowsGetTheirTitlesOneFetchAtATime) {
    // As the checks below expect, the fake service answers sm19 with a title and sm404 with a
    // failure; sm101 is unticked and sm102 has failed.
    AddRows({
        {L"sm19", true, kDownloadStatusWaiting},
        {L"sm404", true, kDownloadStatusWaiting},
        {L"sm101", false, kDownloadStatusWaiting},
        {L"sm102", true, kDownloadStatusError},
    });
    // The first tick fetches one title only, the first waiting row's.
    TickAt(100000);
    ASSERT_TRUE(PumpMessagesUntil([&] { return !GetListItemText(m_list, 0, kDownloadColumnTitle).empty(); }, 10000));
    EXPECT_EQ(GetListItemText(m_list, 0, kDownloadColumnTitle), L"テスト動画 その1");
    // A title that arrives asks once for the list to be saved.
    EXPECT_TRUE(PumpMessagesUntil([] { return StandInSaveRequests() == 1; }));

    // 14999 ms after the first fetch is one short of the wait.
    TickAt(114999);
    PumpMessagesUntil([] { return false; }, 300);
    EXPECT_EQ(GetListItemText(m_list, 1, kDownloadColumnTitle), L"") << "fetched before GetTitleWaitSec";
    TickAt(115000);
    ASSERT_TRUE(PumpMessagesUntil([&] { return !GetListItemText(m_list, 1, kDownloadColumnTitle).empty(); }, 10000));
    // A failed fetch leaves the placeholder title and logs the id.
    EXPECT_EQ(GetListItemText(m_list, 1, kDownloadColumnTitle), DownloadTitlePlaceholder());
    EXPECT_NE(LogText().find(L"sm404 : 動画タイトルの取得に失敗しました"), std::wstring::npos);

    // An unticked row and a failed row get no title fetch; the placeholder stops a second one.
    for (DWORD t = 130000; t < 200000; t += 15000) {
        // Five more ticks, fifteen seconds apart.
        TickAt(t);
        PumpMessagesUntil([] { return false; }, 100);
    }
    EXPECT_EQ(GetListItemText(m_list, 2, kDownloadColumnTitle), L"");
    EXPECT_EQ(GetListItemText(m_list, 3, kDownloadColumnTitle), L"");
    // Only two watch pages are asked for, sm19's and sm404's, because the placeholder marks sm404
    // as tried.
    size_t watchRequests = 0;
    for (const FakeRequest& request : m_fake.Requests()) {
        watchRequests += request.path.find(L"/watch/") == 0 ? 1 : 0;
    }
    EXPECT_EQ(watchRequests, 2u);
}

TEST_F(DownloadTitleFetchTest, ARunningFetchIsNotJoinedByASecond) {
    const CEventHandle release(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    std::atomic<int> fetches{0};
    // Blocks every fetch until released, so the first fetch stays under way through the next two
    // ticks.
    m_queue.Hooks().titleWorker = [&](HWND, const std::wstring&) {
        ++fetches;
        WaitForSingleObject(release.Get(), INFINITE);
        return 0u;
    };
    AddRows({{L"sm101", true, kDownloadStatusWaiting}, {L"sm102", true, kDownloadStatusWaiting}});
    TickAt(100000);
    ASSERT_TRUE(PumpMessagesUntil([&] { return fetches == 1; }));
    // Both ticks are due by the wait but find the fetch still running.
    TickAt(115000);
    TickAt(130000);
    PumpMessagesUntil([] { return false; }, 200);
    EXPECT_EQ(fetches, 1);
    SetEvent(release.Get());
    // The busy ticks counted as starts: the next fetch waits GetTitleWaitSec from the last of them.
    PumpMessagesUntil([] { return false; }, 200);
    // 130000 was the last busy tick, so 144999 is 1 ms short of its fifteen seconds and 145000 is
    // the first time the second fetch may start.
    TickAt(144999);
    PumpMessagesUntil([] { return false; }, 200);
    EXPECT_EQ(fetches, 1);
    TickAt(145000);
    EXPECT_TRUE(PumpMessagesUntil([&] { return fetches == 2; }));
}

TEST_F(DownloadTitleFetchTest, TheAccessRestrictionPageUnticksWaitingRowsAndSaysSoOnce) {
    // sm14 is the id that the fake service answers with the access restriction page, as the checks
    // below show.
    AddRows({
        {L"sm14", true, kDownloadStatusWaiting},
        {L"sm101", true, kDownloadStatusWaiting},
        {L"sm102", true, kDownloadStatusDone},
    });
    MessageBoxAnswerer answerer({IDOK});
    TickAt(100000);
    ASSERT_TRUE(answerer.WaitForCount(1, 10000));
    // Three more ticks at the title-wait spacing must not bring the box a second time.
    for (DWORD t = 115000; t < 160000; t += 15000) {
        TickAt(t);
    }
    PumpMessagesUntil([] { return false; }, 300);
    const auto seen = answerer.Seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].caption, GetAppSettings().appName);
    EXPECT_EQ(seen[0].text, L"アクセス制限を確認しました。\n\n全ての待機項目のチェックを外します。\n"
                            L"時間を置いてから再度ダウンロードして下さい。");
    // The restricted row gets the placeholder title.
    EXPECT_EQ(GetListItemText(m_list, 0, kDownloadColumnTitle), DownloadTitlePlaceholder());
    EXPECT_FALSE(IsDownloadRowTicked(m_list, 0));
    EXPECT_FALSE(IsDownloadRowTicked(m_list, 1));
    EXPECT_TRUE(IsDownloadRowTicked(m_list, 2)) << "only waiting rows are unticked";
}

TEST_F(DownloadTitleFetchTest, ATitleGoesToTheRowOfItsIdAfterTheRowsMoved) {
    const CEventHandle release(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    // Each fetch waits for the release and then runs the real title fetch for its id.
    m_queue.Hooks().titleWorker = [&](HWND list, const std::wstring& id) {
        WaitForSingleObject(release.Get(), INFINITE);
        return GetTitleThread(list, id);
    };
    AddRows({{L"sm19", true, kDownloadStatusWaiting}, {L"sm101", true, kDownloadStatusWaiting}});
    TickAt(100000);
    // While the fetch runs, the rows change: the title finds sm19 at its new place.
    ListView_DeleteItem(m_list, 1);
    const int row = InsertListItem(0, L"", m_list);
    SetListItemText(L"sm102", kDownloadColumnId, m_list, row);
    SetEvent(release.Get());
    ASSERT_TRUE(PumpMessagesUntil([&] { return !GetListItemText(m_list, 1, kDownloadColumnTitle).empty(); }, 10000));
    EXPECT_EQ(GetListItemText(m_list, 1, kDownloadColumnId), L"sm19");
    EXPECT_EQ(GetListItemText(m_list, 1, kDownloadColumnTitle), L"テスト動画 その1");
    // Row 0 now holds sm102, which gets nothing.
    EXPECT_EQ(GetListItemText(m_list, 0, kDownloadColumnTitle), L"");
}

} // namespace
