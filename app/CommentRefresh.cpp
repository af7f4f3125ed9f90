#include "app/CommentRefresh.h"

#include "app/CommentLoader.h"
#include "app/MediaPlayback.h"
#include "app/PlayerHost.h"
#include "CWndCommentList/CWndCommentList.h"
#include "CWndCommentList/CommentListRows.h"
#include "client/Account.h"
#include "client/FlvData.h"
#include "client/MessageServer.h"
#include "engine/CDirectShow.h"
#include "engine/CommentXml.h"
#include "foundation/CCritSec.h"
#include "foundation/CWorkerThread.h"
#include "foundation/MainWindowMessages.h"
#include "foundation/PathUtil.h"
#include "foundation/TextFile.h"
#include "foundation/VideoId.h"
#include "windows/DownloadAccount.h"
#include "windows/PlayerSettings.h"
#include "windows/VideoInfoLinks.h"

#include <wininet.h>

#include <algorithm>
#include <set>

const wchar_t kPostNotShownLine[] = L"◆更新コメントではないので投稿コメントはVelaPlayer上に反映されません";

namespace {

const wchar_t kFailedLine[] = L"◆最新コメントの取得に失敗しました";
// The comment file of the opened video names another thread than the video's data.
const wchar_t kOtherThreadLine[] =
    L"◆コメントファイルのスレッドが動画のスレッドと異なるため最新コメントを取得しませんでした";

// The chats refreshes added, waiting for the UI thread, and whether a refresh runs or is asked for
// again (a post that ended while one ran). Never destroyed: a worker may still use it while the
// process ends.
struct RefreshState {
    CCritSec lock;
    std::vector<ChatData> chats; // guarded by lock
    size_t dropped = 0;          // guarded by lock
    bool running = false;        // guarded by lock
    bool again = false;          // guarded by lock
    // The next fetch is for a post (which may not show) rather than for an opened file.
    bool forPost = false; // guarded by lock
    // What the latest request read of the settings: a fetch asked for again, for another video or after
    // a menu change, asks with the request's count, not with the one the worker started with.
    RefreshSettings settings; // guarded by lock
};
RefreshState& GetState() {
    static RefreshState* state = new RefreshState;
    return *state;
}

// The download settings' account, never asked for: a fetch the user did not start shows no box.
class CStoredAccount final : public IAccountSource {
public:
    explicit CStoredAccount(CDownloadAccount& account) : m_account(account) {}
    std::wstring GetMail() override { return m_account.GetMail(); }
    std::wstring GetPassword() override { return m_account.GetPassword(); }
    bool IsAsking() override { return false; }
    void AskForAccount() override {}
    void Wait(DWORD milliseconds) override { m_account.Wait(milliseconds); }

private:
    CDownloadAccount& m_account;
};

// The video's API data, fetched afresh; empty (logged) when the service gives none.
std::wstring FetchVideoData(const std::wstring& videoId, const std::wstring& country, IAccountSource* account,
                            const std::function<void(const std::wstring&)>& log) {
    const std::wstring data = account != nullptr ? GetFlvDataFromHtml(videoId, country, *account)
                                                 : GetFlvData(videoId, country, INTERNET_FLAG_RELOAD);
    if (data.empty() || IsClosed(data)) {
        log(std::wstring(kFailedLine) + L" : 動画の情報を取得できません (" + videoId + L")");
        return std::wstring();
    }
    return data;
}

// The comment document of the API data's thread as the message server sent it.
// count as MakeThreadRequest takes it.
bool FetchThreadReply(const std::wstring& data, const std::wstring& country, int32_t count, std::string& reply) {
    ThreadRequest request;
    return MakeThreadRequest(data, country, 0, L"", request, count) && SendThreadRequest(request, reply);
}

// The worker: refreshes until no further refresh was asked for meanwhile.
void RunRefreshes() {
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
                state.forPost = false;
            }
        }
    } release{state};
    for (;;) {
        bool forPost = false;
        RefreshSettings settings;
        {
            CAutoLock lock(state.lock);
            forPost = state.forPost;
            state.forPost = false;
            settings = state.settings;
        }
        const CommentFetchArguments arguments = GetCommentControl().GetFetchArguments();
        CStoredAccount account(GetPlayerHost().GetAccount());
        CommentRefreshOutcome outcome = RefreshLatestComments(
            GetCommentControl(), arguments, settings.country, [](const std::wstring& line) { LogViaMainWindow(line); },
            settings.count, settings.leaveOld, forPost ? kPostNotShownLine : kOtherThreadLine, &account);
        if (!outcome.appended.empty() || outcome.dropped != 0) {
            {
                CAutoLock lock(state.lock);
                state.chats.insert(state.chats.end(), outcome.appended.begin(), outcome.appended.end());
                state.dropped += outcome.dropped;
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

// Runs the refresh, or has the running one fetch once more.
bool StartRefreshWorker(const RefreshSettings& settings, bool forPost) {
    RefreshState& state = GetState();
    {
        CAutoLock lock(state.lock);
        state.forPost = state.forPost || forPost;
        state.settings = settings;
        if (state.running) {
            // The running one may have fetched before this request arrived: it fetches once more.
            state.again = true;
            return true;
        }
        state.running = true;
    }
    if (!StartWorker({L"RefreshLatestComments", true}, [] { RunRefreshes(); }).IsStarted()) {
        CAutoLock lock(state.lock);
        state.running = false;
        state.again = false;
        state.forPost = false;
        return false;
    }
    return true;
}

} // namespace

CommentFetchArguments MakeRefreshArguments(const std::wstring& videoPath, int64_t thread, unsigned load) {
    CommentFetchArguments arguments;
    const std::wstring videoId = GetVideoIdFromFilePath(videoPath);
    if (!videoId.empty() && thread > 0) {
        arguments.texts = {videoId, std::to_wstring(thread)};
        arguments.values[0] = static_cast<int32_t>(load);
    }
    return arguments;
}

CommentRefreshOutcome RefreshLatestComments(CommentControl& store, const CommentFetchArguments& arguments,
                                            const std::wstring& country,
                                            const std::function<void(const std::wstring&)>& log, int32_t count,
                                            bool leaveOld, const wchar_t* otherThreadLine, IAccountSource* account) {
    CommentRefreshOutcome outcome;
    if (arguments.texts.size() < 2) {
        return outcome;
    }
    const std::wstring& videoId = arguments.texts[0];
    const std::wstring& thread = arguments.texts[1];
    log(L"最新コメントを取得しています...");
    const std::wstring data = FetchVideoData(videoId, country, account, log);
    if (data.empty()) {
        return outcome;
    }
    // The post went to the video's thread; comments of another one would never show it.
    if (GetThreadId(data) != thread) {
        log(otherThreadLine);
        return outcome;
    }
    std::string reply;
    CommentDocument document;
    if (!FetchThreadReply(data, country, count, reply) ||
        !ParseCommentXml(reply, L"最新コメント (スレッド " + thread + L")", document)) {
        log(kFailedLine);
        return outcome;
    }
    outcome.fetched = true;
    AppendedComments appended = store.AppendComments(arguments, document, leaveOld);
    outcome.appended = std::move(appended.chats);
    outcome.dropped = appended.dropped;
    log(outcome.appended.empty() ? std::wstring(L"新しいコメントはありませんでした")
                                 : L"最新コメントを追加しました : " + std::to_wstring(outcome.appended.size()) + L"件");
    return outcome;
}

bool FetchLatestCommentsInto(const std::wstring& videoPath, const std::wstring& path, const std::wstring& country,
                             IAccountSource& account, const std::function<void(const std::wstring&)>& log) {
    const std::wstring videoId = GetVideoIdFromFilePath(videoPath);
    if (videoId.empty()) {
        log(std::wstring(kFailedLine) + L" : 再生中ファイル名から動画IDが見つかりませんでした");
        return false;
    }
    log(L"最新コメントを取得しています...");
    const std::wstring data = FetchVideoData(videoId, country, &account, log);
    if (data.empty()) {
        return false;
    }
    std::string reply;
    CommentDocument document;
    // Only a document the player can read is kept as a comment file.
    if (!FetchThreadReply(data, country, 0, reply) || !ParseCommentXml(reply, GetFileName(path), document)) {
        log(kFailedLine);
        return false;
    }
    // The name was free when the chooser gave it; a file made there meanwhile is the user's.
    if (!WriteNewFile(path, reply.data(), reply.size())) {
        log(std::wstring(kFailedLine) + L" : " + path);
        return false;
    }
    log(L"最新コメントを保存しました : " + GetFileName(path) + L" (" + std::to_wstring(document.chats.size()) + L"件)");
    return true;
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
    return StartRefreshWorker(CurrentRefreshSettings(), true);
}

RefreshSettings CurrentRefreshSettings() {
    const AppSettings& settings = GetAppSettings();
    return {settings.Country, ChosenCommentCount(settings, GetDirectShow().GetDurationMs()), settings.LeaveOldComment};
}

bool StartOpeningCommentRefresh(const RefreshSettings& settings) {
    return GetCommentControl().IsRefreshable() && StartRefreshWorker(settings, false);
}

CommentRefreshOutcome TakeRefreshedComments() {
    RefreshState& state = GetState();
    CAutoLock lock(state.lock);
    CommentRefreshOutcome refreshed;
    refreshed.appended.swap(state.chats);
    refreshed.dropped = state.dropped;
    state.dropped = 0;
    return refreshed;
}

namespace {

bool ListsPlayingCommentFile(const CWndCommentList& list, const std::wstring& playingCommentPath) {
    const std::vector<std::wstring>& files = list.GetLoadedFiles();
    return list.GetHandle() != nullptr && !playingCommentPath.empty() &&
           std::find(files.begin(), files.end(), playingCommentPath) != files.end();
}

} // namespace

bool ReloadCommentListFromStore(CWndCommentList& list, CommentControl& store, const std::wstring& playingCommentPath) {
    if (!ListsPlayingCommentFile(list, playingCommentPath)) {
        return false;
    }
    if (!list.IsIdle()) {
        // What the list loads now may hold the dropped comments: the store is listed after it.
        list.RunWhenIdle([&list, &store, playingCommentPath] {
            ReloadCommentListFromStore(list, store, playingCommentPath);
        });
        return true;
    }
    return list.LoadAsync(store);
}

bool AppendRefreshedToCommentList(CWndCommentList& list, const std::vector<ChatData>& chats,
                                  const std::wstring& playingCommentPath) {
    if (chats.empty() || !ListsPlayingCommentFile(list, playingCommentPath)) {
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

void DeliverRefreshedComments(const CommentRefreshOutcome& refreshed, CommentControl& store, CWndCommentList& list,
                              const std::wstring& playingCommentPath) {
    if (refreshed.dropped != 0) {
        ReloadCommentListFromStore(list, store, playingCommentPath);
    } else {
        AppendRefreshedToCommentList(list, refreshed.appended, playingCommentPath);
    }
    if (!refreshed.appended.empty()) {
        SendMainWindowStrings(MakeReceiveCommentScript(store), L"JavaScript");
    }
}
