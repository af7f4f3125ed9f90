#include "app/VideoInfoDisplay.h"

#include "app/DeferredRequest.h"
#include "app/MediaPlayback.h"
#include "app/resource.h"
#include "engine/CDirectShow.h"
#include "foundation/CBaseDebug.h"
#include "foundation/CWorkerThread.h"
#include "foundation/MainWindowMessages.h"
#include "foundation/Network.h"
#include "foundation/PathUtil.h"
#include "foundation/Regex.h"
#include "windows/CWndInfo.h"
#include "windows/PlayerSettings.h"
#include "windows/VideoInfoLinks.h"
#include "windows/VideoInfoSource.h"

#include <algorithm>

namespace {

// A wait longer than a day is taken as a day, so the seconds cannot overflow the milliseconds.
constexpr int kMaxWaitSeconds = 86400;

// The script kept while a build runs: the latest pair only.
CDeferredRequest& GetDeferredScript() {
    static CDeferredRequest* deferred =
        new CDeferredRequest(L"DeferredCommandThread", [] { return GetInfoWindow().IsBusy(); });
    return *deferred;
}

std::wstring PlayingVideoInfoSource() {
    const AppSettings& settings = GetAppSettings();
    const PlayingMedia& media = GetPlayingMedia();
    return ChooseVideoInfoSource(media.videoPath, media.infoPath, settings.PriorityLatestVideoInfo,
                                 IsInternetConnected(), settings.Country);
}

// A comment file named with a tag in square brackets (the uploader's comments, a past log) is one the
// user chose on purpose; its page is built at once.
bool HasBracketTag(const std::wstring& fileName) {
    return !GetRegexGroup(L"\\[[^\\]]+\\]", fileName, 0).empty();
}

void VideoInfoWaitThread(const std::wstring& source, const std::wstring& commentPath, int seconds,
                         const std::wstring& readingPage) {
    CWndInfo& window = GetInfoWindow();
    // A source that builds nothing (the previous one, or any after the last build) would leave the
    // wait page standing.
    if (source.compare(0, 4, L"http") != 0 || HasBracketTag(GetFileName(commentPath)) || !window.IsNewSource(source) ||
        window.IsLastBuild()) {
        return;
    }
    if (GetAppSettings().DebugMode) {
        DebugLog() << L"動画情報ウィンドウ表示待機(" << seconds << L"秒)..." << EndLine;
    }
    window.SetBusy(true);
    window.Move(readingPage);
    WaitMilliseconds(static_cast<DWORD>(std::min(seconds, kMaxWaitSeconds)) * 1000);
}

} // namespace

void ShowCurrentVideoInfo() {
    const PlayingMedia& media = GetPlayingMedia();
    VideoInfoMediaData data;
    std::wstring source;
    if (media.open) {
        const CommentFileCounters counters = ReadCommentFileCounters(media.commentPath);
        data.viewCount = counters.viewCount;
        data.commentCount = counters.lastRes;
        data.mylistCount = counters.mylistCount;
        data.mediaPath = media.videoPath;
        data.commentPath = media.commentPath;
        source = PlayingVideoInfoSource();
    }
    CWndInfo& window = GetInfoWindow();
    if (window.GetHandle() == nullptr) {
        window.Show(SW_HIDE);
    }
    window.LoadVideoInfoAsync(source, data);
}

void StartVideoInfoDisplay() {
    CWndInfo& window = GetInfoWindow();
    const int seconds = window.GetReadingWaitSec();
    HWND main = GetMainWindow();
    if (seconds < 1) {
        PostMessageW(main, WM_COMMAND, IDM_BUILD_VIDEO_INFO, 0);
        return;
    }
    const std::wstring source = PlayingVideoInfoSource();
    const std::wstring commentPath = GetPlayingMedia().commentPath;
    const std::wstring readingPage = window.GetPagePath(CWndInfo::PageFile::ReadingHtml);
    // The end step posts also when the wait failed or never started: the build always comes.
    GetProgramWorkers().Start(
        {L"VideoInfoWaitThread", false},
        [source, commentPath, seconds, readingPage] { VideoInfoWaitThread(source, commentPath, seconds, readingPage); },
        [main] { PostMessageW(main, WM_COMMAND, IDM_BUILD_VIDEO_INFO, 0); });
}

void RunCommandLineDeferred(const std::wstring& language, const std::wstring& script) {
    if (!GetInfoWindow().IsBusy()) {
        SendMainWindowStrings(script, language);
        return;
    }
    GetDeferredScript().Keep([language, script] { SendMainWindowStrings(script, language); });
}

void SendMediaStateToPage() {
    const PlayState state = GetDirectShow().GetPlayState();
    const wchar_t* text = state == PlayState::Running  ? L"Running"
                          : state == PlayState::Paused ? L"Paused"
                                                       : L"Stopped";
    SendMainWindowStrings(MakeMediaStateScript(text), L"JavaScript");
}
