#include "app/CommentLoader.h"

#include "app/CommentRefresh.h"
#include "app/MediaPlayback.h"
#include "app/PlayerHost.h"
#include "engine/CCommentFilter.h"
#include "engine/CommentControl.h"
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
    int32_t readCount;
    int32_t readStart;
    int32_t shift;
    bool play;
    // The file is to be fetched first; or the newer comments are to be fetched after the load.
    bool fetchFirst;
    bool acquire;
    // The service's country, read on the UI thread, which owns the settings.
    std::wstring country;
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
            const bool wait = GetAppSettings().ViewCommentLoadWait;
            if (wait && SendMessageW(main, kMsgPlayState, 0, 0) == 2) {
                SendMessageW(main, kMsgPause, 0, 0);
            }
            bool fetched = true;
            if (load.fetchFirst) {
                CAccountAsking account(GetPlayerHost().GetAccount(), main);
                fetched = FetchLatestCommentsInto(load.videoPath, load.path, load.country, account,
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
            } else if (!store.LoadCommentFile(load.path, load.readCount, load.readStart)) {
                LogViaMainWindow(L"コメントファイルの読み込みに失敗しました : " + load.path);
            } else {
                store.SetFetchArguments(MakeRefreshArguments(load.videoPath, store.GetThread(), load.generation));
                if (load.shift != kNotGiven && load.shift != 0 && store.ShiftCommentTimes(load.shift)) {
                    // Applied after the load's own records are in, so that it is not lost to the clear.
                    GetAppSettings().CommentTimeShift = load.shift;
                    LogViaMainWindow(L"コメントの時間軸変更 : " + std::to_wstring(load.shift / 1000));
                }
                // The comment list belongs to the window's thread: the main window fills it there.
                PostMessageW(main, kMsgCommentsLoaded, load.generation, 0);
                // Playback need not wait for the server: the refresh's comments join those loaded.
                if (load.acquire && IsInternetConnected()) {
                    StartOpeningCommentRefresh(load.country);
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

void StartCommentReload(const std::wstring& path, const std::vector<std::wstring>& group, bool play, bool fetchFirst) {
    const AppSettings& settings = GetAppSettings();
    CommentLoad load{++g_loadGeneration,
                     GetPlayingMedia().videoPath,
                     path,
                     OptionValue(group, L"comment_readnum="),
                     OptionValue(group, L"comment_readstart="),
                     OptionValue(group, L"comment_shift="),
                     play,
                     fetchFirst,
                     !fetchFirst && settings.AutoAcquireComment && !settings.OfflineMode,
                     settings.Country};
    if (load.readCount == kNotGiven) {
        load.readCount = -1;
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

void WaitForCommentLoads(DWORD timeoutMs) {
    WaitDispatchingSentMessagesUntil([] { return !IsLoadingComments() && !IsRefreshingComments(); }, timeoutMs);
}
