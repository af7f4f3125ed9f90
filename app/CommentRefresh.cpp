#include "app/CommentRefresh.h"

#include "app/CommentLoader.h"
#include "app/MediaPlayback.h"
#include "CWndCommentList/CWndCommentList.h"
#include "CWndCommentList/CommentListRows.h"
#include "client/FlvData.h"
#include "client/MessageServer.h"
#include "engine/CDirectShow.h"
#include "engine/CommentXml.h"
#include "foundation/CCritSec.h"
#include "foundation/CWorkerThread.h"
#include "foundation/MainWindowMessages.h"
#include "foundation/VideoId.h"
#include "windows/PlayerSettings.h"
#include "windows/VideoInfoLinks.h"

#include <wininet.h>

#include <algorithm>
#include <set>

const wchar_t kPostNotShownLine[] = L"◆更新コメントではないので投稿コメントはVelaPlayer上に反映されません";

namespace {

const wchar_t kFailedLine[] = L"◆最新コメントの取得に失敗しました";

// The chats refreshes added, waiting for the UI thread, and whether a refresh runs or is asked for
// again (a post that ended while one ran). Never destroyed: a worker may still use it while the
// process ends.
struct RefreshState {
    CCritSec lock;
    std::vector<ChatData> chats; // guarded by lock
    bool running = false;        // guarded by lock
    bool again = false;          // guarded by lock
};
RefreshState& GetState() {
    static RefreshState* state = new RefreshState;
    return *state;
}

// What a refresh reads of the settings, copied on the UI thread as it starts.
struct RefreshSettings {
    std::wstring country;
    int32_t count;
    bool leaveOld;
};

// The worker: refreshes until no further refresh was asked for meanwhile.
void RunRefreshes(const RefreshSettings& settings) {
    RefreshState& state = GetState();
    struct Release {
        RefreshState& state;
        bool done = false;
        // Also after a refresh threw: no refresh would start again otherwise.
        ~Release() {
            if (!done) {
                CAutoLock lock(state.lock);
                state.running = false;
                state.again = false;
            }
        }
    } release{state};
    for (;;) {
        const CommentFetchArguments arguments = GetCommentControl().GetFetchArguments();
        CommentRefreshOutcome outcome = RefreshLatestComments(
            GetCommentControl(), arguments, settings.country, [](const std::wstring& line) { LogViaMainWindow(line); },
            settings.count, settings.leaveOld);
        if (!outcome.appended.empty()) {
            {
                CAutoLock lock(state.lock);
                state.chats.insert(state.chats.end(), outcome.appended.begin(), outcome.appended.end());
            }
            if (HWND main = GetMainWindow()) {
                SendMessageW(main, kMsgCommentsRefreshed, 0, 0);
            }
        }
        // Decided under the lock, so that a post that ends now either finds this refresh running or
        // starts the next one.
        CAutoLock lock(state.lock);
        if (!state.again) {
            state.running = false;
            release.done = true;
            return;
        }
        state.again = false;
    }
}

} // namespace

CommentFetchArguments MakeRefreshArguments(const std::wstring& videoPath, int64_t thread) {
    CommentFetchArguments arguments;
    const std::wstring videoId = GetVideoIdFromFilePath(videoPath);
    if (!videoId.empty() && thread > 0) {
        arguments.texts = {videoId, std::to_wstring(thread)};
    }
    return arguments;
}

CommentRefreshOutcome RefreshLatestComments(CommentControl& store, const CommentFetchArguments& arguments,
                                            const std::wstring& country,
                                            const std::function<void(const std::wstring&)>& log, int32_t count,
                                            bool leaveOld) {
    CommentRefreshOutcome outcome;
    if (arguments.texts.size() < 2) {
        return outcome;
    }
    const std::wstring& videoId = arguments.texts[0];
    const std::wstring& thread = arguments.texts[1];
    log(L"最新コメントを取得しています...");
    const std::wstring data = GetFlvData(videoId, country, INTERNET_FLAG_RELOAD);
    if (data.empty() || IsClosed(data)) {
        log(std::wstring(kFailedLine) + L" : 動画の情報を取得できません (" + videoId + L")");
        return outcome;
    }
    // The post went to the video's thread; comments of another one would never show it.
    if (GetThreadId(data) != thread) {
        log(kPostNotShownLine);
        return outcome;
    }
    ThreadRequest request;
    std::string reply;
    CommentDocument document;
    if (!MakeThreadRequest(data, country, 0, L"", request, count) || !SendThreadRequest(request, reply) ||
        !ParseCommentXml(reply, L"最新コメント (スレッド " + thread + L")", document)) {
        log(kFailedLine);
        return outcome;
    }
    outcome.fetched = true;
    outcome.appended = store.AppendComments(arguments, document, leaveOld);
    log(outcome.appended.empty() ? std::wstring(L"新しいコメントはありませんでした")
                                 : L"最新コメントを追加しました : " + std::to_wstring(outcome.appended.size()) + L"件");
    return outcome;
}

bool IsRefreshingComments() {
    RefreshState& state = GetState();
    CAutoLock lock(state.lock);
    return state.running;
}

bool StartCommentRefresh() {
    CommentControl& store = GetCommentControl();
    // Comments being loaded replace the store's; what a refresh would add to these would go with them.
    // The offline mode keeps the player off the network (a command line's post is the user's own call).
    if (GetAppSettings().OfflineMode || IsLoadingComments() || store.IsLoading() || !store.IsRefreshable()) {
        return false;
    }
    RefreshState& state = GetState();
    {
        CAutoLock lock(state.lock);
        if (state.running) {
            // The running one may have fetched before this post arrived: it fetches once more.
            state.again = true;
            return true;
        }
        state.running = true;
    }
    const AppSettings& appSettings = GetAppSettings();
    const RefreshSettings settings{appSettings.Country,
                                   ChosenCommentCount(appSettings, GetDirectShow().GetDurationMs()),
                                   appSettings.LeaveOldComment};
    if (!StartWorker({L"RefreshLatestComments", true}, [settings] { RunRefreshes(settings); }).IsStarted()) {
        CAutoLock lock(state.lock);
        state.running = false;
        state.again = false;
        return false;
    }
    return true;
}

std::vector<ChatData> TakeRefreshedComments() {
    RefreshState& state = GetState();
    CAutoLock lock(state.lock);
    std::vector<ChatData> chats;
    chats.swap(state.chats);
    return chats;
}

bool AppendRefreshedToCommentList(CWndCommentList& list, const std::vector<ChatData>& chats,
                                  const std::wstring& playingCommentPath) {
    const std::vector<std::wstring>& files = list.GetLoadedFiles();
    if (chats.empty() || list.GetHandle() == nullptr || playingCommentPath.empty() ||
        std::find(files.begin(), files.end(), playingCommentPath) == files.end()) {
        return false;
    }
    if (!list.IsIdle()) {
        // A load under way puts in the rows of what it read before: these come after it.
        list.RunWhenIdle([&list, chats, playingCommentPath] {
            AppendRefreshedToCommentList(list, chats, playingCommentPath);
        });
        return true;
    }
    // A load of the store made after the refresh listed them already.
    const std::vector<std::wstring> numbers = list.ColumnTexts(comment_column::kNo);
    const std::set<std::wstring> listed(numbers.begin(), numbers.end());
    // The listed rows show their times moved by the list's shift; the new ones are given the same.
    const int64_t shift = list.GetListTimeShift();
    std::wstring xml;
    for (ChatData chat : chats) {
        if (listed.count(std::to_wstring(chat.no)) != 0) {
            continue;
        }
        chat.vpos = static_cast<int32_t>((static_cast<int64_t>(chat.vpos) * 10 + shift) / 10);
        xml += FormatChatElement(chat);
    }
    return !xml.empty() && list.LoadCommentXml(xml, -1, -1) && list.RefreshAfterAppend();
}

std::wstring MakeReceiveCommentScript(const CommentControl& store) {
    return MakeReceiveCommentScript(store.GetVideoCount(), store.GetLastRes(), store.GetMylistCount());
}

void DeliverRefreshedComments(const std::vector<ChatData>& chats, const CommentControl& store, CWndCommentList& list,
                              const std::wstring& playingCommentPath) {
    if (chats.empty()) {
        return;
    }
    AppendRefreshedToCommentList(list, chats, playingCommentPath);
    SendMainWindowStrings(MakeReceiveCommentScript(store), L"JavaScript");
}
