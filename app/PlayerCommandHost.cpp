/*
 * Each group or query of a parsed command line arrives through one of these overrides and is
 * handed on to the graph, a tool window or the main window. The playback commands refresh the
 * menus and state after acting. Replies go either to the video information window or, as
 * WM_COPYDATA, to the window whose handle the target text names. One host, a function-static built
 * on first use, serves every caller.
 */
#include "app/PlayerCommandHost.h"

#include "app/ControlBars.h"
#include "app/MainWindow.h"
#include "app/MediaPlayback.h"
#include "CWndCommentList/CWndCommentList.h"
#include "CWndDownload/CWndDownload.h"
#include "app/SettingsFile.h"
#include "engine/CDirectShow.h"
#include "engine/CommentControl.h"
#include "foundation/CBaseDebug.h"
#include "foundation/MainWindowMessages.h"
#include "foundation/Shell.h"
#include "windows/CWndCommentPost.h"
#include "windows/CWndInfo.h"
#include "windows/CWndPlayList.h"
#include "windows/PlayerSettings.h"

#include <commctrl.h>

namespace {

// Long enough for a requester that pumps its messages on a loaded machine.
constexpr UINT kReplyTimeoutMs = 5000;

class PlayerCommandHost : public CommandLineHost {
public:
    void ExecuteDownloadCommand(const CommandArgs& group) override {
        DebugLog() << L"ダウンロード : " << group[0] << EndLine;
        CWndDownload& download = GetDownloadWindow();
        // The window is marked visible in the settings before Show runs. A Show that fails drops
        // the request.
        GetAppSettings().ViewDownloadWindow = true;
        if (!download.Show(SW_SHOW)) {
            return;
        }
        // Queued: a request of the start's own command line comes before the saved list is read.
        DownloadRequest request = MakeDownloadRequest(group, download.GetDownloadKindFlags());
        // SendMessageW is synchronous, so the request's texts on this stack stay valid while the
        // window queues them.
        SendMessageW(download.GetHandle(), kMsgDownloadQueueAddItem, reinterpret_cast<WPARAM>(&request.texts),
                     static_cast<LPARAM>(request.flags));
    }
    void ExecutePlaylistCommand(const CommandArgs& group) override {
        GetAppSettings().ViewPlayList = true;
        GetPlayListWindow().Show(SW_SHOW);
        DebugLog() << L"プレイリスト : " << group[0] << EndLine;
        GetPlayListWindow().OpenListFile(GetMainWindow(), group[0]);
    }
    void OpenDownloadList(const std::wstring& path) override {
        GetDownloadWindow().Show(SW_SHOW);
        GetDownloadWindow().AddListFromCommandLine(path);
    }
    void AddToPlaylist(const std::wstring& path) override {
        // SW_HIDE: the file is added without bringing the list into view.
        GetPlayListWindow().Show(SW_HIDE);
        // The path's buffer lives until the synchronous send returns, which is all the receiver
        // may rely on.
        SendMessageW(GetPlayListWindow().GetHandle(), kMsgPlaylistAddFile, reinterpret_cast<WPARAM>(path.c_str()), 0);
    }
    // The global qualifier calls the free OpenMediaFile of MediaPlayback.h, not this override.
    void OpenMediaFile(const std::wstring& path, const CommandArgs& group) override { ::OpenMediaFile(path, group); }

    bool IsGraphReady() override { return GetDirectShow().IsGraphReady(); }
    long long GetDurationMs() override { return GetDirectShow().GetDurationMs(); }
    // The state goes to the menus and the information page as it changes.
    void Play() override {
        GetDirectShow().Play();
        UpdateMainMenuAndState();
    }
    void Pause() override {
        GetDirectShow().Pause();
        UpdateMainMenuAndState();
    }
    void Stop() override {
        GetDirectShow().Stop();
        UpdateMainMenuAndState();
    }
    void SendMainCommand(WORD command) override { SendMessageW(GetMainWindow(), WM_COMMAND, command, 0); }
    void SeekPercent(int percent) override { GetDirectShow().SeekPercent(percent); }
    void SeekMs(int milliseconds) override { GetDirectShow().SeekMs(milliseconds); }
    bool ShiftCommentTimes(int totalMs) override { return GetCommentControl().ShiftCommentTimes(totalMs); }
    void ApplyTimeShiftToCommentList(int totalMs) override { GetCommentListWindow().ApplyTimeShift(totalMs); }
    void SetVolumeBarPosition(int position) override {
        // TRUE redraws the bar. The position read back below is the one the bar clamped to its
        // range, so a request of 150 on a 0–100 bar is stored as 100.
        SendMessageW(GetMainControls().volumeBar, TBM_SETPOS, TRUE, position);
        // TBM_SETPOS tells the main window nothing, and the close saves this setting.
        GetAppSettings().Volume = static_cast<int32_t>(SendMessageW(GetMainControls().volumeBar, TBM_GETPOS, 0, 0));
        // Without a ready graph only the bar and the setting change.
        if (GetDirectShow().IsGraphReady()) {
            ApplyVolume();
        }
    }
    bool SetRate(double rate) override { return GetDirectShow().SetRate(rate); }
    void PostCommentFromCommandLine(const CommandArgs& group) override {
        GetCommentPostWindow().PostFromCommandLine(group);
    }
    void CommentAlphaChanged() override {
        // The new alpha reaches the engine through PublishSettings. A running graph draws new
        // frames anyway and a closed one has nothing to draw, so only the other states get the
        // posted redraw.
        PublishSettings(GetAppSettings());
        UpdateMainMenuAndState();
        const PlayState state = GetDirectShow().GetPlayState();
        if (state != PlayState::Closed && state != PlayState::Running) {
            PostMessageW(GetMainWindow(), kMsgRedrawPaused, 0, 0);
        }
    }

    void ShowPlaylist() override { GetPlayListWindow().Show(SW_SHOW); }
    void ClearPlaylist(bool confirm) override { GetPlayListWindow().Clear(confirm); }
    void ShowVideoInfo(const std::wstring& href) override {
        GetInfoWindow().Show(SW_SHOW);
        GetInfoWindow().Move(href);
    }
    void SetVideoInfoOpenInside(bool inside) override { GetInfoWindow().SetOpenInside(inside); }
    void RepaintVideoInfo() override {
        if (GetInfoWindow().GetHandle() != nullptr) {
            InvalidateRect(GetInfoWindow().GetHandle(), nullptr, TRUE);
        }
    }
    void ShowInformationWindow() override {
        ShowWindow(CBaseDebug::GetWindow(), SW_SHOW);
        UpdateMainMenuAndState();
    }

    MediaQueryState GetMediaState() override {
        const PlayingMedia& media = GetPlayingMedia();
        MediaQueryState state;
        state.videoPath = media.videoPath;
        state.commentPath = media.commentPath;
        state.infoPath = media.infoPath;
        state.playlistPath = GetPlayListWindow().GetListPath();
        state.playlistFiles = GetPlayListWindow().GetFiles();
        CDirectShow& graph = GetDirectShow();
        const PlayState playState = graph.GetPlayState();
        // A closed graph reports -1, other states their PlayStateNumber. Position and duration are
        // filled only while open; otherwise they keep MediaQueryState's defaults.
        state.state = playState == PlayState::Closed ? -1 : PlayStateNumber(playState);
        if (playState != PlayState::Closed) {
            // GetPos is in 100-nanosecond units; dividing by 10000 gives milliseconds, so
            // 50,000,000 becomes 5000.
            state.positionMs = graph.GetPos() / 10000;
            state.durationMs = graph.GetDurationMs();
        }
        return state;
    }
    void SendReply(const std::wstring& target, const std::wstring& text) override {
        // The target "VIDEOINFO" names the information window, which takes the text by a direct
        // message instead of WM_COPYDATA.
        if (target == L"VIDEOINFO") {
            SendMessageW(GetInfoWindow().GetHandle(), kMsgVideoInfoReply, reinterpret_cast<WPARAM>(text.c_str()), 0);
            return;
        }
        // Any other target must parse to a live window handle. Otherwise the reply is dropped with
        // a log line.
        HWND window = ParseWindowHandle(target);
        if (window == nullptr || !IsWindow(window)) {
            DebugLog() << L"get : 返信先のウィンドウが見つかりません : " << target << EndLine;
            return;
        }
        // The requester may never answer (a thread that does not pump, a hung program): the player waits
        // a bounded time and goes on.
        COPYDATASTRUCT data = {};
        data.dwData = 0;
        // The size counts the terminating null, so a 5-character reply sends 12 bytes.
        data.cbData = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
        data.lpData = const_cast<wchar_t*>(text.c_str());
        DWORD_PTR answer = 0;
        // wParam carries the sending window, as WM_COPYDATA expects. SMTO_ABORTIFHUNG returns at
        // once for a receiver the system sees as hung, and the receiver's answer is not used.
        if (!SendMessageTimeoutW(window, WM_COPYDATA, reinterpret_cast<WPARAM>(GetMainWindow()),
                                 reinterpret_cast<LPARAM>(&data), SMTO_NORMAL | SMTO_ABORTIFHUNG, kReplyTimeoutMs,
                                 &answer)) {
            DebugLog() << L"get : 返信先のウィンドウが応答しません : " << target << EndLine;
        }
    }

    LRESULT SendToMainWindow(UINT message, WPARAM wParam, LPARAM lParam) override {
        return SendMessageW(GetMainWindow(), message, wParam, lParam);
    }

    bool DeleteFolderSilently(const std::wstring& folder) override {
        // True only when DeletePath returns 0. The flags suppress progress, confirmation and error
        // dialogs.
        return DeletePath(folder, FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOCONFIRMMKDIR | FOF_NOERRORUI,
                          GetMainWindow()) == 0;
    }
    bool GetExchangeHtml(std::wstring& html) override {
        // Only the program's own page may name what gets written: a page opened inside the window could
        // otherwise bring an "exchange" element of its own.
        CWndInfo& window = GetInfoWindow();
        if (!window.IsGeneratedPageShown()) {
            DebugLog() << L"other -writefile : 動画情報ページが表示されていません" << EndLine;
            return false;
        }
        return window.GetInnerHTML(L"exchange", html);
    }
};

} // namespace

CommandLineHost& GetPlayerCommandHost() {
    // Built on the first call and shared by every caller after it.
    static PlayerCommandHost host;
    return host;
}
