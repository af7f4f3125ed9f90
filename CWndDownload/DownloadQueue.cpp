/*
 * Drives the download list from a timer. Each tick takes any finished connection probe's result,
 * asks the system about the connection every fifth tick, and then walks the ticked rows to start
 * item workers and title fetches within the wait settings. Worker records sit in a shared table
 * under LockWorkerThreads; a start fills its record before the new thread can take that lock. The
 * probe reports through a shared ProbeState, which Reset replaces so that an old probe's answer is
 * dropped. WaitForWorkers gathers every thread and waits for all of them within one overall bound.
 */
#include "CWndDownload/DownloadQueue.h"

#include "CWndDownload/DownloadCommands.h"
#include "CWndDownload/DownloadListRow.h"
#include "CWndDownload/DownloadSettings.h"
#include "client/HttpAccess.h"
#include "client/ServiceUrls.h"
#include "client/VideoUrls.h"
#include "client/WatchPage.h"
#include "foundation/CBaseDebug.h"
#include "foundation/Guarded.h"
#include "foundation/Handles.h"
#include "foundation/ListView.h"
#include "foundation/MainWindowMessages.h"
#include "foundation/Network.h"
#include "foundation/PrivateMessages.h"
#include "windows/PlayerSettings.h"

#include <commctrl.h>
#include <wininet.h>

namespace {

// The probe gives up soon: a machine that cannot reach the page within this counts as offline until
// a later check.
constexpr DWORD kProbeTimeoutMs = 10000;

// Zero or negative seconds give 0, so WaitedSince passes at once; 5 gives 5000.
DWORD MillisecondsOf(int32_t seconds) {
    return seconds > 0 ? static_cast<DWORD>(seconds) * 1000u : 0u;
}

} // namespace

// Each hook calls the real function; Hooks() lets single members be swapped afterwards.
DownloadQueueHooks MakeDefaultDownloadQueueHooks() {
    DownloadQueueHooks hooks;
    hooks.now = [] { return GetTickCount(); };
    hooks.isConnected = [] { return IsInternetConnected(); };
    hooks.probe = [](const ConnectionProbeSettings& settings) { return ProbeInternetConnection(settings); };
    hooks.itemWorker = [](const DownloadItemStart& start) { return DownloadItemThread(start); };
    hooks.titleWorker = [](HWND list, const std::wstring& id) { return GetTitleThread(list, id); };
    return hooks;
}

CDownloadQueue::CDownloadQueue() : m_hooks(MakeDefaultDownloadQueueHooks()) {}

void CDownloadQueue::Reset() {
    // Starting at 3 lets the second tick (3 to 4, then 5, which is over 4) already check the
    // connection, after which every fifth tick checks.
    m_tickCounter = 3;
    m_onlineState = -1;
    m_loggedChecking = m_loggedTrue = m_loggedFalse = false;
    m_lastRunningCount = 0;
    m_lastDownloadStart.reset();
    m_lastTitleStart.reset();
    m_titleThread = CWorkerThread();
    // A probe still running reports to its own state, which no tick reads any more.
    m_probe = std::make_shared<ProbeState>();
    SetInternetOnline(false);
}

bool CDownloadQueue::WaitForWorkers(DWORD timeoutMs) {
    // The handles are copied under the lock and waited on after it is released, so the waits never
    // hold the record table's lock.
    std::vector<CWorkerThread> threads = {m_titleThread, m_probeThread};
    {
        CAutoLock guard = LockWorkerThreads();
        for (size_t i = 0; i < GetWorkerThreadCount(); ++i) {
            threads.push_back(GetWorkerThread(i).thread);
        }
    }
    // One bound shared by all: each wait gets what is left of timeoutMs, e.g. 3000 with 1200 spent
    // gives 1800, and 0 once it is used up. Wait comes before && so every thread is still asked,
    // and ended is false if any one did not end.
    const ULONGLONG start = GetTickCount64();
    bool ended = true;
    for (CWorkerThread& thread : threads) {
        const ULONGLONG spent = GetTickCount64() - start;
        ended = thread.Wait(spent < timeoutMs ? static_cast<DWORD>(timeoutMs - spent) : 0) && ended;
    }
    return ended;
}

// An empty since means nothing has started yet and passes. Otherwise the unsigned difference
// counts across the clock's wrap, e.g. since 4294967000 and now 704 gives 1000.
bool CDownloadQueue::WaitedSince(const std::optional<DWORD>& since, int32_t seconds) {
    return !since || m_hooks.now() - *since >= MillisecondsOf(seconds);
}

void CDownloadQueue::ApplyConnectionResult(int result) {
    // Only a change is applied and logged. A return from offline (0) is always logged in brackets,
    // a first online result only in debug mode, and every change to offline is logged.
    if (result == m_onlineState) {
        return;
    }
    if (result == 1) {
        SetInternetOnline(true);
        if (m_onlineState == 0) {
            DebugLog() << L"[インターネットの接続を確認しました]" << EndLine;
        } else if (GetAppSettings().DebugMode) {
            DebugLog() << L"インターネットの接続を確認しました" << EndLine;
        }
    } else {
        SetInternetOnline(false);
        DebugLog() << L"インターネットの接続を確認できません" << EndLine;
    }
    m_onlineState = result;
}

void CDownloadQueue::CheckConnection() {
    const bool debug = GetAppSettings().DebugMode;
    // Each debug line is logged once until the next Reset; m_loggedTrue and m_loggedFalse track
    // the two answers separately.
    if (debug && !m_loggedChecking) {
        m_loggedChecking = true;
        DebugLog() << L"CheckInternetConnection()..." << EndLine;
    }
    const int result = m_hooks.isConnected() ? 1 : 0;
    if (debug) {
        bool& logged = result == 1 ? m_loggedTrue : m_loggedFalse;
        if (!logged) {
            logged = true;
            DebugLog() << (result == 1 ? L"CheckInternetConnection() : True" : L"CheckInternetConnection() : False")
                       << EndLine;
        }
    }
    if (result == 1 && m_onlineState == 0) {
        // Back from offline only when a real page opens. The probe may take WinInet's time to fail,
        // so it runs on a worker and a later tick takes its result; meanwhile the machine stays
        // offline.
        if (!m_probe->running.exchange(true)) {
            // The lambdas copy the state pointer, the hook and the settings, so the worker touches
            // nothing that the UI thread may replace or that Reset may drop.
            std::shared_ptr<ProbeState> probe = m_probe;
            std::function<bool(const ConnectionProbeSettings&)> open = m_hooks.probe;
            const AppSettings& app = GetAppSettings();
            const ConnectionProbeSettings settings{app.UserAgent, app.PingUrl, app.DebugMode};
            m_probeThread = StartWorker(
                {L"ConnectionProbe", false}, [probe, open, settings] { probe->result = open(settings) ? 1 : 0; },
                [probe] { probe->running = false; });
        }
        // Returns without applying anything: m_onlineState stays 0 until a later tick takes the
        // probe's 1.
        return;
    }
    if (result == 0) {
        // The system's newer answer wins over a probe of the last check still to be taken.
        m_probe->result = -1;
    }
    // From -1 or online, the system's yes is taken at once; only the way back from offline goes
    // through the probe.
    ApplyConnectionResult(result);
}

void CDownloadQueue::Tick(HWND list) {
    const AppSettings& app = GetAppSettings();
    if (app.OfflineMode) {
        // A probe that ends meanwhile speaks of a time before the switch.
        m_probe->result = -1;
        if (IsInternetOnline()) {
            DebugLog() << L"オフラインモードに設定されました" << EndLine;
            SetInternetOnline(false);
            m_onlineState = 0;
        }
        return;
    }
    // The exchange empties the slot, so each probe result is applied at most once, and only while
    // still offline.
    const int probed = m_probe->result.exchange(-1);
    if (probed != -1 && m_onlineState == 0) {
        ApplyConnectionResult(probed);
    }
    if (++m_tickCounter > 4) {
        m_tickCounter = 0;
        CheckConnection();
    }
    StartWaitingItems(list);
}

void CDownloadQueue::StartWaitingItems(HWND list) {
    // The -1 of a program just started does not block starts; only a known offline state does.
    if (GetAppSettings().OfflineMode || m_onlineState == 0) {
        return;
    }
    const int rowCount = ListView_GetItemCount(list);
    const DownloadSettings& settings = GetDownloadSettings();
    const int running = CountRunningDownloads();
    // A drop in the running count means a worker ended. Both clocks restart, so the next start
    // waits AccessWaitSec from that end rather than from the last start.
    if (running < m_lastRunningCount) {
        m_lastDownloadStart = m_lastTitleStart = m_hooks.now();
        if (HasWaitingItems(list)) {
            DebugLog() << L"ダウンロード待機中...(" << std::to_wstring(settings.AccessWaitSec) << L"秒)" << EndLine;
        }
    }
    m_lastRunningCount = running;

    for (int row = 0; row < rowCount; ++row) {
        if (!IsDownloadRowTicked(list, row)) {
            continue;
        }
        const WORD status = GetItemStatusOf(GetListItemParam(list, row));
        // A worker that has not yet written its first status still shows the row waiting: the row is
        // its, not the next worker's. A row given up a moment ago waits for its old worker to let go of
        // the partial file, also while another place is free.
        if ((status == kDownloadStatusWaiting || (status == kDownloadStatusError && !HasItemOptionText(list, row))) &&
            FindRunningThreadSlot(row) < 0 && WaitedSince(m_lastDownloadStart, settings.AccessWaitSec) &&
            !IsRowKeyHeldByEndingWorker(list, row) && StartDownloadItemThread(list, row)) {
            // An item start also restarts the title clock, so a title fetch never follows it
            // within GetTitleWaitSec.
            m_lastDownloadStart = m_lastTitleStart = m_hooks.now();
        }
        // GetTitleWaitSec 0 turns title fetches off. A true from StartGetTitleThread while the
        // previous fetch still runs also restarts the title clock.
        if (settings.GetTitleWaitSec > 0 && status == kDownloadStatusWaiting &&
            WaitedSince(m_lastTitleStart, settings.GetTitleWaitSec) && StartGetTitleThread(row, list)) {
            m_lastTitleStart = m_hooks.now();
        }
    }
}

bool CDownloadQueue::StartDownloadItemThread(HWND list, int row) {
    // The count is taken before the lock; a free record is reused, otherwise one is appended and
    // its index becomes the slot.
    if (CountRunningDownloads() >= GetDownloadSettings().ThreadDownProcessMax) {
        return false;
    }
    CAutoLock guard = LockWorkerThreads();
    int slot = FindFreeThreadSlot();
    if (slot < 0) {
        AddWorkerThread(WorkerThreadRecord{});
        slot = static_cast<int>(GetWorkerThreadCount()) - 1;
    }
    WorkerThreadRecord& record = GetWorkerThread(static_cast<size_t>(slot));
    record.state = WorkerThreadRecord::kRunning;
    record.rowIndex = row;
    record.pausedFromStatus = 0;
    // A record taken again must not carry its last worker's pause or cancel.
    record.signals = std::make_shared<WorkerSignals>();
    DownloadItemStart start{list, row, static_cast<size_t>(slot), m_pAccount};
    std::function<unsigned(const DownloadItemStart&)> body = m_hooks.itemWorker;
    // The worker takes the list's lock to write its record, so the record is filled in before it can.
    record.thread = StartWorker({L"DownloadItemThread", true}, [body, start] { return body(start); });
    // If the thread did not start, the record is freed again, so the row stays waiting for a later
    // tick.
    if (!record.thread.IsStarted()) {
        record.state = WorkerThreadRecord::kFree;
        record.rowIndex = -1;
        return false;
    }
    return true;
}

bool CDownloadQueue::StartGetTitleThread(int row, HWND list) {
    // A row that already has a title needs no fetch; false leaves the title clock as it is.
    if (!GetListItemText(list, row, kDownloadColumnTitle).empty()) {
        return false;
    }
    if (m_titleThread.IsRunning()) {
        return true;
    }
    const std::wstring id = GetListItemText(list, row, kDownloadColumnId);
    std::function<unsigned(HWND, const std::wstring&)> body = m_hooks.titleWorker;
    m_titleThread = StartWorker({L"GetTitleThread", true}, [body, list, id] { return body(list, id); });
    return true;
}

CDownloadQueue& GetDownloadQueue() {
    static CDownloadQueue queue;
    return queue;
}

void CALLBACK DownloadQueueTimerProc(HWND list, UINT, UINT_PTR, DWORD) {
    // The system calls this straight from the message loop: nothing may unwind into it.
    RunGuarded(L"DownloadQueueTimerProc", [list] { GetDownloadQueue().Tick(list); });
}

// StartDownloadItemThread calls this while it already holds the lock, so the lock must let the
// same thread take it again.
int FindFreeThreadSlot() {
    CAutoLock guard = LockWorkerThreads();
    for (size_t i = 0; i < GetWorkerThreadCount(); ++i) {
        if (GetWorkerThread(i).state == WorkerThreadRecord::kFree) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int CountRunningDownloads() {
    CAutoLock guard = LockWorkerThreads();
    int count = 0;
    for (size_t i = 0; i < GetWorkerThreadCount(); ++i) {
        WorkerThreadRecord& record = GetWorkerThread(i);
        // A cancelled or removed row's worker unwinds at its next look at its signals, which may be
        // after a long wait for data; until it has ended it holds its place and its partial file.
        if (record.state == WorkerThreadRecord::kRunning ||
            (record.state == WorkerThreadRecord::kAbandoned && record.thread.IsRunning())) {
            ++count;
        }
    }
    return count;
}

// Failed rows count as waiting too, so the wait message after a worker ends also shows when only
// failed rows remain.
bool HasWaitingItems(HWND list) {
    const int count = ListView_GetItemCount(list);
    for (int row = 0; row < count; ++row) {
        const WORD status = GetItemStatusOf(GetListItemParam(list, row));
        if (IsDownloadRowTicked(list, row) && (status == kDownloadStatusWaiting || status == kDownloadStatusError)) {
            return true;
        }
    }
    return false;
}

// Every list access is its own row step that finds the row again by ID, because the row may move
// or be removed while the page loads. A row that is gone gets nothing written.
unsigned GetTitleThread(HWND list, const std::wstring& id) {
    std::wstring country;
    RunDownloadRowStep(list, [&] {
        const int row = FindRowById(list, id);
        if (row >= 0) {
            country = GetItemOption(list, row, L"country=");
        }
    });
    const std::wstring url = MakeAbsoluteUrl(id, country);
    std::wstring page;
    std::wstring title;
    // The page is opened only when IsVideoIdText accepts the URL; otherwise the title stays empty
    // and the failure path runs.
    if (IsVideoIdText(url) && OpenUrlChecked(page, url)) {
        title = GetTitle(page);
    }
    if (!title.empty()) {
        bool written = false;
        RunDownloadRowStep(list, [&] {
            const int row = FindRowById(list, id);
            if (row >= 0) {
                written = SetListItemText(title, kDownloadColumnTitle, list, row);
            }
        });
        // The list is told of a change only when the title was actually written.
        if (written) {
            NotifyDownloadListChanged(list);
        }
        return 1;
    }
    DebugLog() << id << L" : 動画タイトルの取得に失敗しました" << EndLine;
    const bool throttled = IsAccessThrottled(page);
    RunDownloadRowStep(list, [&] {
        const int row = FindRowById(list, id);
        if (row >= 0 && GetListItemText(list, row, kDownloadColumnTitle).empty()) {
            SetListItemText(DownloadTitlePlaceholder(), kDownloadColumnTitle, list, row);
        }
        // Unticking happens inside the row step; the user is told afterwards, outside it.
        if (throttled) {
            UncheckWaitingItems(list);
        }
    });
    if (throttled) {
        TellAccessThrottled(list);
    }
    return 0;
}

bool ProbeInternetConnection(const ConnectionProbeSettings& settings) {
    const bool debug = settings.debugMode;
    if (debug) {
        DebugLog() << L"インターネットへの接続を確認しています..." << EndLine;
    }
    // INTERNET_OPEN_TYPE_DIRECT skips any proxy, so the probe tests the direct route.
    CInternetHandle session(InternetOpenW(settings.userAgent.c_str(), INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0));
    if (!session) {
        if (debug) {
            DebugLog() << L"!InternetOpen" << EndLine;
        }
        return false;
    }
    DWORD timeout = kProbeTimeoutMs;
    // The same 10-second bound applies to connecting, sending and receiving.
    for (DWORD option : {INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_SEND_TIMEOUT, INTERNET_OPTION_RECEIVE_TIMEOUT}) {
        InternetSetOptionW(session.Get(), option, &timeout, sizeof(timeout));
    }
    CInternetHandle page(
        InternetOpenUrlW(session.Get(), settings.pingUrl.c_str(), nullptr, 0, INTERNET_FLAG_RELOAD, 0));
    // Opening the URL is enough to count as online; no data is read.
    if (!page) {
        if (debug) {
            DebugLog() << L"!InternetOpenUrl" << EndLine;
        }
        return false;
    }
    if (debug) {
        DebugLog() << L"Pingに成功しました" << EndLine;
    }
    return true;
}
