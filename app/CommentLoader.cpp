#include "app/CommentLoader.h"

#include "app/CWndSelectFile.h"
#include "app/CommentRefresh.h"
#include "app/MediaPlayback.h"
#include "app/PlayerHost.h"
#include "engine/CDirectShow.h"
#include "engine/CCommentFilter.h"
#include "engine/CommentControl.h"
#include "CWndCommentList/CWndCommentList.h"
#include "foundation/CBaseDebug.h"
#include "foundation/CCritSec.h"
#include "foundation/CWorkerThread.h"
#include "foundation/MainWindowMessages.h"
#include "foundation/Network.h"
#include "foundation/PrivateMessages.h"
#include "foundation/StringUtil.h"
#include "foundation/WaitDispatching.h"
#include "windows/DownloadAccount.h"
#include "windows/PlayerSettings.h"

#include <atomic>

namespace {

// Comment options of a command line that are not given.
constexpr int kNotGiven = -4096;

// Each comment load gets a number; a load that a newer one superseded does not play.
std::atomic<unsigned> g_loadGeneration{0};
std::atomic<int> g_loadsRunning{0};
CCritSec g_loadLock;

struct CommentLoad {
    unsigned generation;
    std::wstring videoPath;
    std::wstring path;
    std::wstring ownerPath;
    int32_t readCount;
    int32_t readStart;
    int32_t shift;
    bool play;
    // ViewCommentLoadWait, read on the UI thread, which owns the settings.
    bool pauseWhileLoading;
    // The file is to be fetched first; or the newer comments are to be fetched after the load.
    bool fetchFirst;
    bool acquire;
    // The refresh's settings (and the service's country), read on the UI thread, which owns them.
    RefreshSettings refresh;
};

int OptionValue(const std::vector<std::wstring>& group, const wchar_t* key) {
    const std::wstring value = GetArgValueFirst(group, key, L"");
    return value.empty() ? kNotGiven : ToIntOrZero(value);
}

void LoadCommentsAndPlay(const CommentLoad& load) {
    HWND main = GetMainWindow();
    {
        CAutoLock serial(g_loadLock);
        if (load.generation == g_loadGeneration) {
            if (load.pauseWhileLoading && SendMessageW(main, kMsgPlayState, 0, 0) == 2) {
                SendMessageW(main, kMsgPause, 0, 0);
            }
            bool fetched = true;
            if (load.fetchFirst) {
                CAccountAsking account(GetPlayerHost().GetAccount(), main);
                fetched = FetchLatestCommentsInto(load.videoPath, load.path, load.refresh.country, account,
                                                  [](const std::wstring& line) { LogViaMainWindow(line); });
            }
            if (fetched) {
                LogViaMainWindow(L"コメントデータ読み込み中...");
                // The video's own NG list lies beside its comment file.
                GetCommentFilter().LoadLocalFilter(load.path);
            }
            CommentControl& store = GetCommentControl();
            if (!fetched) {
                // The player plays without comments; the failure is logged already.
            } else if (!store.LoadCommentFile(load.path, load.readCount, load.readStart, load.ownerPath)) {
                LogViaMainWindow(L"コメントファイルの読み込みに失敗しました : " + load.path);
            } else {
                // The settings, the playing media and the comment list are the UI thread's: the main window
                // applies the load there, before playback starts, and only while it is the latest.
                static_assert(sizeof(LPARAM) >= sizeof(int32_t), "kMsgCommentsLoaded carries the shift");
                SendMessageW(main, kMsgCommentsLoaded, load.generation,
                             static_cast<LPARAM>(load.shift != kNotGiven ? load.shift : 0));
                // Playback need not wait for the server: the refresh's comments join those loaded.
                if (load.acquire && IsInternetConnected()) {
                    StartOpeningCommentRefresh(load.refresh);
                }
            }
        }
    }
    if (load.generation == g_loadGeneration && load.play) {
        LogViaMainWindow(L"再生開始");
        SendMessageW(main, kMsgPlay, 0, 0);
    }
}

} // namespace

int32_t ChosenCommentCount(const AppSettings& settings, int64_t lengthMs) {
    constexpr int64_t kMinute = 60 * 1000;
    int32_t count = settings.ViewCommentNum;
    if (count <= 0) {
        count = lengthMs < 5 * kMinute    ? settings.ViewCommentAutoLess5m
                : lengthMs < 10 * kMinute ? settings.ViewCommentAutoLess10m
                                          : settings.ViewCommentAutoMore;
    }
    return count > 0 ? count : -1;
}

void StartCommentReload(const std::wstring& path, const std::vector<std::wstring>& group, bool play, bool fetchFirst) {
    const AppSettings& settings = GetAppSettings();
    const std::wstring videoPath = GetPlayingMedia().videoPath;
    std::wstring ownerPath = CWndSelectFile::FindOwnerCommentFile(videoPath);
    if (ownerPath == path) {
        ownerPath.clear();
    }
    CommentLoad load{++g_loadGeneration,
                     videoPath,
                     path,
                     ownerPath,
                     OptionValue(group, L"comment_readnum="),
                     OptionValue(group, L"comment_readstart="),
                     OptionValue(group, L"comment_shift="),
                     play,
                     settings.ViewCommentLoadWait,
                     fetchFirst,
                     !fetchFirst && settings.AutoAcquireComment && !settings.OfflineMode,
                     CurrentRefreshSettings()};
    if (load.readCount == kNotGiven) {
        load.readCount = ChosenCommentCount(settings, GetDirectShow().GetDurationMs());
    }
    if (load.readStart == kNotGiven) {
        load.readStart = -1;
    }
    ++g_loadsRunning;
    // The end step lowers the count also when the load throws, or every later open would be refused.
    StartWorker(
        {L"LoadCommentsAndPlay", true}, [load] { LoadCommentsAndPlay(load); }, [] { --g_loadsRunning; });
}

void SupersedeCommentLoads() {
    ++g_loadGeneration;
}

bool IsLoadingComments() {
    return g_loadsRunning > 0;
}

bool IsLatestCommentLoad(unsigned load) {
    return load == g_loadGeneration;
}

void OnCommentLoadDelivered(unsigned load, int32_t shift, CWndCommentList* list) {
    if (!IsLatestCommentLoad(load)) {
        return;
    }
    CommentControl& store = GetCommentControl();
    // Set only here: a load that the media's close superseded leaves no fetch that could add to it.
    store.SetFetchArguments(MakeRefreshArguments(GetPlayingMedia().videoPath, store.GetThread(), load));
    // Applied after the load's own records are in, so that it is not lost to the clear.
    if (shift != 0 && store.ShiftCommentTimes(shift)) {
        GetAppSettings().CommentTimeShift = shift;
        DebugLog() << L"コメントの時間軸変更 : " << shift / 1000 << EndLine;
    }
    if (list != nullptr) {
        list->LoadAsync(store);
    }
}

void WaitForCommentLoads(DWORD timeoutMs) {
    WaitDispatchingSentMessagesUntil([] { return !IsLoadingComments() && !IsRefreshingComments(); }, timeoutMs);
}
