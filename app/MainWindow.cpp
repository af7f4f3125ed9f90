#include "app/MainWindow.h"

#include "app/MainWindowParts.h"
#include "app/Accelerators.h"
#include "app/CloseRules.h"
#include "app/CommandLine.h"
#include "app/CommentPick.h"
#include "app/CommentRefresh.h"
#include "app/CommentSettingsMenu.h"
#include "app/FilterMenu.h"
#include "app/FullScreen.h"
#include "app/CommentLoader.h"
#include "app/ControlBars.h"
#include "app/MediaPlayback.h"
#include "app/PlayerCommandHost.h"
#include "app/PlayerHost.h"
#include "app/RecentFiles.h"
#include "app/SettingsFile.h"
#include "app/TrayIcon.h"
#include "app/UpdateCheck.h"
#include "app/VideoInfoDisplay.h"
#include "app/resource.h"
#include "CWndCommentList/CWndCommentList.h"
#include "engine/CDirectShow.h"
#include "engine/CommentControl.h"
#include "engine/FrameCommentDrawing.h"
#include "CWndDownload/CWndDownload.h"
#include "foundation/CBaseDebug.h"
#include "foundation/CIniFile.h"
#include "foundation/CSectionFile.h"
#include "foundation/Dialogs.h"
#include "foundation/Exception.h"
#include "foundation/MainWindowMessages.h"
#include "foundation/PathUtil.h"
#include "foundation/Shell.h"
#include "foundation/StringUtil.h"
#include "foundation/WindowUtil.h"
#include "windows/CWndCommentPost.h"
#include "windows/CWndInfo.h"
#include "windows/CWndPlayList.h"
#include "windows/PlayerSettings.h"
#include "windows/ToolWindows.h"

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdlib>

const wchar_t kMainWindowClass[] = L"CVelaPlayer";

namespace {

HMENU g_menuBar = nullptr;
CPlayingVideoData g_videoData;

// The tool bar buttons' tips.
void OnNotify(NMHDR* header) {
    if (header->code == TTN_GETDISPINFOW) {
        auto* info = reinterpret_cast<NMTTDISPINFOW*>(header);
        switch (header->idFrom) {
        case IDC_PLAY_PAUSE:
            info->lpszText = const_cast<wchar_t*>(L"再生/一時停止");
            break;
        case IDC_STOP:
            info->lpszText = const_cast<wchar_t*>(L"停止");
            break;
        case IDC_PREV_FILE:
            info->lpszText = const_cast<wchar_t*>(L"前のファイル");
            break;
        case IDC_NEXT_FILE:
            info->lpszText = const_cast<wchar_t*>(L"次のファイル");
            break;
        case IDC_TOOL_PLAYLIST:
            info->lpszText = const_cast<wchar_t*>(L"プレイリスト");
            break;
        case IDC_TOOL_COMMENT_LIST:
            info->lpszText = const_cast<wchar_t*>(L"コメントリスト");
            break;
        case IDC_TOOL_VIDEO_INFO:
            info->lpszText = const_cast<wchar_t*>(L"動画情報");
            break;
        case IDC_TOOL_COMMENT_POST:
            info->lpszText = const_cast<wchar_t*>(L"コメント投稿");
            break;
        default:
            break;
        }
    }
}

// The position display: the time text in the status bar's first part and the seek bar, unless the
// user drags it.
void UpdatePlayPosition(int32_t positionMs) {
    MainControls& controls = GetMainControls();
    const int32_t duration = GetDirectShow().GetDurationMs();
    controls.statusBar.SetStatusPartText(0, CDirectShow::FormatPlayTime(positionMs) + L"/" +
                                                CDirectShow::FormatPlayTime(duration));
    if (!controls.seekBarObject.IsDragging() && duration > 0) {
        SendMessageW(controls.seekBar, TBM_SETPOS, TRUE,
                     static_cast<LPARAM>(static_cast<int64_t>(positionMs) * 100 / duration));
    }
    GetCommentListWindow().ScrollToPlayPosition(positionMs);
}

void RedrawPausedFrame(int32_t positionMs) {
    CDirectShow& graph = GetDirectShow();
    if (graph.IsGraphReady() && graph.GetVelaFilter() != nullptr && graph.GetPlayState() != PlayState::Running) {
        graph.GetVelaFilter()->FlushAndRedraw(positionMs);
    }
}

// 1.0 without media.
double CurrentPlayRate() {
    CDirectShow& graph = GetDirectShow();
    if (!graph.IsGraphReady()) {
        return 1.0;
    }
    try {
        return graph.GetRate();
    } catch (const utl::exception::CException&) {
        return 1.0;
    }
}

// The tool windows (and the log window) shown with the main window, which come forward with it.
std::vector<HWND> ShownToolWindows() {
    std::vector<HWND> shown = GetToolWindows().GetShown();
    if (IsWindowVisible(CBaseDebug::GetWindow())) {
        shown.push_back(CBaseDebug::GetWindow());
    }
    return shown;
}

} // namespace

// "Topmost only while playing" decides alone while it is set, whatever "always" says.
void ApplyTopmost(HWND window, const AppSettings& settings) {
    const bool playing = GetDirectShow().GetPlayState() == PlayState::Running;
    const bool wanted = settings.TopmostOnlyPlaying ? playing : settings.WindowTopmost;
    const bool now = (GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
    if (wanted != now) {
        SetWindowPos(window, wanted ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
}

namespace {

void LimitTrackSize(HWND window, MINMAXINFO* info) {
    info->ptMinTrackSize.x = 200;
    info->ptMinTrackSize.y = 150;
    MONITORINFO monitor = {};
    monitor.cbSize = sizeof(monitor);
    if (GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor)) {
        info->ptMaxTrackSize.y = monitor.rcMonitor.bottom - monitor.rcMonitor.top;
    }
}

} // namespace

int MainWindowBox(HWND owner, const std::wstring& text, UINT flags) {
    return MessageBoxW(owner, text.c_str(), GetAppSettings().appName.c_str(), flags | MB_TOPMOST | MB_SETFOREGROUND);
}

void UpdateMainMenuAndState() {
    HWND window = GetMainWindow();
    // Full screen takes the menu bar off the window; its state is kept all the same.
    HMENU menu = g_menuBar;
    if (window == nullptr || menu == nullptr) {
        return;
    }
    const AppSettings& settings = GetAppSettings();
    const auto check = [&](UINT command, bool on) {
        CheckMenuItem(menu, command, MF_BYCOMMAND | (on ? MF_CHECKED : MF_UNCHECKED));
    };
    for (const CToolWindow* tool : GetToolWindows().All()) {
        check(tool->GetShape().viewCommand, settings.*tool->GetShape().shown);
    }
    check(IDM_VIEW_INFORMATION, IsWindowVisible(CBaseDebug::GetWindow()) != FALSE);
    check(IDM_VIEW_COMMENT, settings.ViewComment);
    check(IDM_WINDOW_TOPMOST, settings.WindowTopmost);
    check(IDM_TOPMOST_ONLY_PLAYING, settings.TopmostOnlyPlaying);
    check(IDM_UPDATE_SEEKING, settings.UpdateSeeking);
    check(IDM_PRIORITY_HIGH, settings.PriorityHigh);
    check(IDM_ENABLE_FILTER, settings.EnableFilter);
    check(IDM_CHECK_MULTI_BOOT, settings.CheckMultiBoot);
    check(IDM_OFFLINE_MODE, settings.OfflineMode);
    check(IDM_FULL_SCREEN, GetPlayingMedia().fullScreen);
    CheckCommentSettingItems(menu, settings);
    const bool ready = GetDirectShow().IsGraphReady();
    EnableMenuItem(menu, IDM_CLOSE_FILE, MF_BYCOMMAND | (ready ? MF_ENABLED : MF_GRAYED));
    EnableMenuItem(menu, IDM_SNAPSHOT, MF_BYCOMMAND | (ready ? MF_ENABLED : MF_GRAYED));
    // Every change of the play state ends here.
    ApplyTopmost(window, settings);
    CStatusBar& status = GetMainControls().statusBar;
    status.SetStatusPartText(kStatusPartComment, settings.ViewComment ? L"表示" : L"非表示");
    status.SetStatusPartText(kStatusPartPlayWay, PlayWayText(settings.PlayWay));
    status.SetStatusPartText(kStatusPartRate, PlayRateText(CurrentPlayRate()));
    status.SetStatusPartText(4, L"透明度 " + std::to_wstring(settings.CommentAlpha) + L"%");
    GetCommentPostWindow().UpdateControlState();
    SendMediaStateToPage();
}

void SetMainMenuBar(HMENU menu) {
    g_menuBar = menu;
}

HMENU GetMainMenuBar() {
    return g_menuBar;
}

CPlayingVideoData& GetPlayingVideoData() {
    return g_videoData;
}

// The drawing reads only this point: asking the window system from its own thread could wait for this one.
void RecordMousePoint(HWND mainWindow) {
    CDirectShow& graph = GetDirectShow();
    const HWND video = graph.GetVideoChildWindow();
    POINT cursor = {};
    const bool overVideo = GetAppSettings().CommentMouseSelect && !graph.IsVideoCursorHidden() && video != nullptr &&
                           GetCursorPos(&cursor) && WindowFromPoint(cursor) == video &&
                           ScreenToClient(mainWindow, &cursor);
    graph.SetMousePoint(overVideo ? &cursor : nullptr);
}

void CMainWindow::OnHScroll(HWND bar, WORD code) {
    const MainControls& controls = GetMainControls();
    CDirectShow& graph = GetDirectShow();
    if (bar == controls.seekBar) {
        graph.FramePump().SetSeekBarDragging(controls.seekBarObject.IsDragging());
        // Unless the picture is to follow the thumb, the seek waits for the thumb's release.
        if (code == TB_THUMBTRACK && !GetAppSettings().UpdateSeeking) {
            return;
        }
        if (graph.IsGraphReady()) {
            const long long position = SendMessageW(bar, TBM_GETPOS, 0, 0);
            graph.SeekMs(static_cast<int32_t>(position * graph.GetDurationMs() / 100));
        }
    } else if (bar == controls.volumeBar) {
        GetAppSettings().Volume = static_cast<int32_t>(SendMessageW(bar, TBM_GETPOS, 0, 0));
        if (graph.IsGraphReady()) {
            ApplyVolume();
        }
    }
}

void CMainWindow::OnGraphEvent() {
    CDirectShow& graph = GetDirectShow();
    long code = 0;
    while (graph.IsGraphReady() && graph.GetGraphEvent(code)) {
        // The pump may have seen the end first; each pass through the file ends once.
        if (code == EC_COMPLETE && graph.ClaimEndOfMedia()) {
            PlayNextByPlayWay();
        }
    }
}

void CMainWindow::OnFilterEntry(WPARAM wParam) {
    if (wParam != 0) {
        AddFilterEntry(g_menuBar, *reinterpret_cast<const FilterEntryRecord*>(wParam));
    } else {
        ReloadFilters();
        BuildFilterMenu(g_menuBar);
    }
}

// Requests queued meanwhile are answered by this one redraw.
void CMainWindow::OnRedrawPaused(WPARAM wParam, LPARAM lParam) {
    MSG queued;
    while (PeekMessageW(&queued, m_hWnd, kMsgRedrawPaused, kMsgRedrawPaused, PM_REMOVE)) {
    }
    RedrawPausedFrame(lParam == 0 ? static_cast<int32_t>(GetDirectShow().GetPos() / 10000)
                                  : static_cast<int32_t>(wParam));
}

bool CMainWindow::PickCommentUnderMouse(ChatData& chat) {
    RecordMousePoint(m_hWnd);
    CDirectShow& graph = GetDirectShow();
    POINT point = {};
    return GetAppSettings().CommentMouseSelect && graph.IsGraphReady() && graph.GetMousePoint(point) &&
           graph.GetCommentUnderMouse() >= 0 && CopyChatUnderMouse(chat);
}

void CMainWindow::OnContextMenu(LPARAM lParam) {
    ChatData picked;
    if (m_selectCommentPopup && PickCommentUnderMouse(picked)) {
        // The command comes back here rather than as WM_COMMAND, with the comment copied before the menu's
        // loop let the store change.
        const UINT command = static_cast<UINT>(
            TrackPopupMenu(GetSubMenu(m_selectCommentPopup.Get(), 0), TPM_RIGHTBUTTON | TPM_RETURNCMD | TPM_NONOTIFY,
                           static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)), 0, m_hWnd, nullptr));
        RunPickedCommentCommand(m_hWnd, command, picked);
        return;
    }
    if (m_popupMenu) {
        TrackPopupMenu(GetSubMenu(m_popupMenu.Get(), 0), TPM_RIGHTBUTTON, static_cast<short>(LOWORD(lParam)),
                       static_cast<short>(HIWORD(lParam)), 0, m_hWnd, nullptr);
    }
}

void CMainWindow::OnSize() {
    FollowDockedWindows();
    LayoutMainWindow(m_hWnd);
    CDirectShow& graph = GetDirectShow();
    if (graph.IsGraphReady()) {
        graph.SetVideoArea(GetVideoArea(m_hWnd));
        graph.FitVideoWindow();
    }
}

void CMainWindow::OnTimer(WPARAM timer) {
    if (timer == kSecondTimer) {
        UpdateTrayTip();
        // A cursor that left the video without a move message is noticed here.
        RecordMousePoint(m_hWnd);
        RedrawMarkWhilePaused();
    } else if (timer == kCursorHideTimer) {
        OnCursorHideTimer(m_hWnd);
    }
}

// The video window's mouse messages reach this window too, through the graph's message drain.
void CMainWindow::OnMouse(UINT message) {
    RecordMousePoint(m_hWnd);
    RedrawMarkWhilePaused();
    if (message == WM_MOUSEMOVE) {
        TRACKMOUSEEVENT leave = {sizeof(leave), TME_LEAVE, m_hWnd, 0};
        TrackMouseEvent(&leave);
        OnMouseMove();
    }
}

// A paused video draws no frames of its own: the mark of the comment under the mouse follows the mouse
// through a redraw of the paused picture.
void CMainWindow::RedrawMarkWhilePaused() {
    CDirectShow& graph = GetDirectShow();
    POINT point = {LONG_MIN, LONG_MIN};
    graph.GetMousePoint(point);
    const bool moved = point.x != m_lastMarkPoint.x || point.y != m_lastMarkPoint.y;
    m_lastMarkPoint = point;
    if (moved && GetAppSettings().CommentMouseSelect && graph.IsGraphReady() &&
        graph.GetPlayState() != PlayState::Running) {
        PostMessageW(m_hWnd, kMsgRedrawPaused, 0, 0);
    }
}

// In full screen a move brings the hidden cursor back until the mouse rests again.
void CMainWindow::OnMouseMove() {
    POINT cursor = {};
    if (!GetCursorPos(&cursor) || !CursorMoved(m_lastCursor, cursor) || !GetPlayingMedia().fullScreen) {
        return;
    }
    CDirectShow& graph = GetDirectShow();
    if (graph.IsGraphReady() && graph.IsVideoCursorHidden()) {
        graph.HideVideoCursor(false);
    }
    StartCursorHideTimer(m_hWnd);
}

// The volume, as the volume bar's tip promises.
void CMainWindow::OnMouseWheel(int delta) {
    HWND bar = GetMainControls().volumeBar;
    const int volume = static_cast<int>(SendMessageW(bar, TBM_GETPOS, 0, 0));
    SendMessageW(bar, TBM_SETPOS, TRUE, VolumeAfterWheel(volume, delta, m_pendingWheel));
    OnHScroll(bar, TB_THUMBPOSITION);
}

void CMainWindow::OnStatusPartClick(int part, bool right) {
    AppSettings& settings = GetAppSettings();
    switch (part) {
    case kStatusPartComment:
        OnCommand(IDM_VIEW_COMMENT);
        return;
    case kStatusPartPlayWay:
        settings.PlayWay = NextPlayWay(settings.PlayWay, right);
        break;
    case kStatusPartRate: {
        CDirectShow& graph = GetDirectShow();
        if (!graph.IsGraphReady()) {
            return;
        }
        const double rate = NextPlayRate(CurrentPlayRate(), right);
        bool applied = false;
        try {
            applied = graph.SetRate(rate);
        } catch (const utl::exception::CException&) {
        }
        if (!applied) {
            DebugLog() << L"レートの設定限界です" << EndLine;
        }
        break;
    }
    default:
        return;
    }
    UpdateMainMenuAndState();
}

void CMainWindow::OnActivate(WPARAM wParam) {
    if (LOWORD(wParam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        m_focusChild = focus != nullptr && IsChild(m_hWnd, focus) ? focus : nullptr;
        return;
    }
    if (HIWORD(wParam) != 0) {
        return; // activated while minimised
    }
    for (HWND tool : ShownToolWindows()) {
        SetWindowPos(tool, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
}

// True when the focus went on to the child that had it.
bool CMainWindow::OnSetFocus() {
    if (!m_fullyCreated || m_focusChild == nullptr) {
        return false;
    }
    HWND child = m_focusChild;
    m_focusChild = nullptr;
    if (!IsWindow(child) || !IsChild(m_hWnd, child) || !IsWindowVisible(child)) {
        return false;
    }
    SetFocus(child);
    return true;
}

// The video area is black where the video does not cover it (the video window is a child, clipped
// out), the rest of the client area the colour of the bars.
void CMainWindow::OnPaint() {
    PAINTSTRUCT paint = {};
    HDC dc = BeginPaint(m_hWnd, &paint);
    if (dc == nullptr) {
        return;
    }
    const RECT video = GetVideoArea(m_hWnd);
    FillRect(dc, &video, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    RECT client = {};
    GetClientRect(m_hWnd, &client);
    RECT below = client;
    below.top = video.bottom;
    if (below.top < below.bottom) {
        FillRect(dc, &below, GetSysColorBrush(COLOR_BTNFACE));
    }
    EndPaint(m_hWnd, &paint);
}

// A video stretched over the area keeps its shape while the user sizes the window.
void CMainWindow::OnSizing(int edge, RECT* dragged) {
    CDirectShow& graph = GetDirectShow();
    if (dragged == nullptr || !GetAppSettings().MovieSizeFitWindow || GetPlayingMedia().fullScreen ||
        !graph.IsGraphReady() || !graph.HasVideo()) {
        return;
    }
    RECT window = {};
    GetWindowRect(m_hWnd, &window);
    const RECT area = GetVideoArea(m_hWnd);
    const SIZE frame = {(window.right - window.left) - (area.right - area.left),
                        (window.bottom - window.top) - (area.bottom - area.top)};
    // A top-down picture has a negative height.
    const SIZE video = {graph.GetSourceVideoWidth(), std::abs(graph.GetSourceVideoHeight())};
    *dragged = KeepVideoShape(*dragged, edge, frame, video);
}

bool CMainWindow::OnSysCommand(WPARAM command) {
    const AppSettings& settings = GetAppSettings();
    const SysCommandAction action = DecideSysCommand(command, settings.MinimizeTaskTray, settings.XButtonMinimize);
    switch (action) {
    case SysCommandAction::Default:
        return false;
    case SysCommandAction::Minimize:
        ShowWindow(m_hWnd, SW_MINIMIZE);
        return true;
    case SysCommandAction::MinimizeToTray:
        ShowWindow(m_hWnd, SW_MINIMIZE);
        // Without an icon the hidden window could not be brought back: it stays on the task bar.
        if (AddTrayIcon(m_hWnd)) {
            ShowWindow(m_hWnd, SW_HIDE);
        }
        return true;
    }
    return false;
}

void CMainWindow::OnPostResult(bool success) {
    const PostResultAnswer answer = AnswerPostResult(success, GetCommentControl().IsRefreshable());
    GetMainControls().statusBar.SetStatusPartText(4, answer.statusText);
    if (answer.startRefresh) {
        StartCommentRefresh();
    }
    if (answer.logNotShown) {
        DebugLog() << kPostNotShownLine << EndLine;
    }
}

void CMainWindow::OnCommentsRefreshed() {
    DeliverRefreshedComments(TakeRefreshedComments(), GetCommentControl(), GetCommentListWindow(),
                             GetPlayingMedia().commentPath);
}

// Tool windows docked to the window follow its moves and the edges it is sized by. Minimised,
// maximised and full-screen placements take nothing along.
void CMainWindow::FollowDockedWindows() {
    if (!m_fullyCreated) {
        return;
    }
    RECT now = {};
    if (IsIconic(m_hWnd) || IsZoomed(m_hWnd) || GetPlayingMedia().fullScreen || !IsWindowVisible(m_hWnd) ||
        !GetWindowRect(m_hWnd, &now)) {
        return;
    }
    if (m_haveLastRect && !EqualRect(&now, &m_lastRect)) {
        for (HWND tool : ShownToolWindows()) {
            RECT rect = {};
            if (IsIconic(tool) || !GetWindowRect(tool, &rect)) {
                continue;
            }
            const POINT shift = DockedWindowShift(m_lastRect, now, rect);
            if (shift.x != 0 || shift.y != 0) {
                SetWindowPos(tool, nullptr, rect.left + shift.x, rect.top + shift.y, 0, 0,
                             SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            }
        }
    }
    m_lastRect = now;
    m_haveLastRect = true;
}

LRESULT CMainWindow::WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    CDirectShow& graph = GetDirectShow();
    if (graph.IsGraphReady()) {
        graph.NotifyOwnerMessage(window, message, wParam, lParam);
    }
    if (IsToolWindowBlockMessage(message)) {
        return GetToolWindows().Forward(message, wParam, lParam);
    }
    switch (message) {
    case WM_CREATE:
        return OnCreate();
    case WM_DESTROY:
        // The menu goes with the window.
        GetRecentFiles().ShowIn(nullptr);
        SetMainWindow(nullptr);
        PostQuitMessage(0);
        return 0;
    case WM_KEYDOWN:
    case WM_RBUTTONDOWN:
        return 0;
    case WM_MOVE:
        FollowDockedWindows();
        return 0;
    case WM_SIZE:
        OnSize();
        return 0;
    case WM_ACTIVATE:
        OnActivate(wParam);
        break;
    case WM_SETFOCUS:
        if (OnSetFocus()) {
            return 0;
        }
        break;
    case WM_PAINT:
        OnPaint();
        return 0;
    case WM_SYSCOMMAND:
        if (OnSysCommand(wParam)) {
            return 0;
        }
        break;
    case WM_CLOSE:
        if (OnClose()) {
            return 0;
        }
        break;
    case WM_GETMINMAXINFO:
        LimitTrackSize(window, reinterpret_cast<MINMAXINFO*>(lParam));
        return 0;
    case WM_TIMER:
        OnTimer(wParam);
        break;
    case WM_MOUSEMOVE:
        OnMouse(message);
        return 0;
    case WM_MOUSELEAVE:
        OnMouse(message);
        break;
    case WM_LBUTTONDOWN: {
        // Keys go to the player again, not to a bar that had the focus.
        SetFocus(window);
        ChatData picked;
        if (PickCommentUnderMouse(picked)) {
            SelectPickedUserInList(window, picked);
        }
        return 0;
    }
    case WM_LBUTTONDBLCLK:
        ToggleFullScreen();
        return 0;
    case WM_MBUTTONDOWN:
        ToggleMute();
        return 0;
    case WM_MOUSEWHEEL:
        OnMouseWheel(GET_WHEEL_DELTA_WPARAM(wParam));
        return 0;
    case WM_SIZING:
        OnSizing(static_cast<int>(wParam), reinterpret_cast<RECT*>(lParam));
        return TRUE;
    case WM_COPYDATA:
        return OnCopyData(reinterpret_cast<const COPYDATASTRUCT*>(lParam));
    case kMsgRunPendingCommandLine:
        RunPendingCommandLine();
        return 0;
    case kMsgCommentsLoaded: {
        // Made hidden when missing, so that the list shows the comments when it is opened later.
        const bool listed = GetToolWindows().GetBlockTarget(kMsgCommentListHandle) != nullptr;
        OnCommentLoadDelivered(static_cast<unsigned>(wParam), static_cast<int32_t>(lParam),
                               listed ? &GetCommentListWindow() : nullptr);
        return 0;
    }
    case WM_NOTIFY: {
        const NMHDR* header = reinterpret_cast<NMHDR*>(lParam);
        // Non-zero keeps the control from asking for the context menu a second time; the status bar's
        // own right clicks are its parts'.
        if (header->code == static_cast<UINT>(NM_RCLICK)) {
            if (header->hwndFrom != GetMainControls().statusBar.m_hWnd) {
                POINT cursor = {};
                GetCursorPos(&cursor);
                OnContextMenu(MAKELPARAM(cursor.x, cursor.y));
            }
            return TRUE;
        }
        OnNotify(reinterpret_cast<NMHDR*>(lParam));
        return 0;
    }
    case WM_CONTEXTMENU:
        if (reinterpret_cast<HWND>(wParam) != GetMainControls().statusBar.m_hWnd) {
            OnContextMenu(lParam);
        }
        return 0;
    case WM_COMMAND:
        OnButtonOrMenu(wParam, lParam);
        return 0;
    case WM_HSCROLL:
        OnHScroll(reinterpret_cast<HWND>(lParam), LOWORD(wParam));
        return 0;
    case WM_DROPFILES:
        OnDropFiles(reinterpret_cast<HDROP>(wParam));
        return 0;
    case kMsgGraphEvent:
        OnGraphEvent();
        return 0;
    case kMsgPlayPosition:
        UpdatePlayPosition(static_cast<int32_t>(wParam));
        return 0;
    case kMsgEndOfMedia:
        if (graph.IsGraphReady()) {
            PlayNextByPlayWay();
        }
        return 0;
    case kMsgPause:
        if (graph.IsGraphReady()) {
            graph.Pause();
            UpdateMainMenuAndState();
        }
        return 0;
    case kMsgPlay:
        if (graph.IsGraphReady()) {
            graph.Play();
            UpdateMainMenuAndState();
        }
        return 0;
    case kMsgPlayState:
        return PlayStateNumber(graph.GetPlayState());
    case kMsgTrayIcon:
        if (lParam == WM_LBUTTONUP || lParam == WM_LBUTTONDBLCLK) {
            ShowWindow(window, SW_RESTORE);
            ForceForegroundWindow(window);
            // An icon put there only to bring the window back from the tray goes with it.
            if (!GetAppSettings().AlwaysTaskTray) {
                RemoveTrayIcon();
            }
        }
        return 0;
    case kMsgUpdateMenu:
        if (GetAppSettings().ViewDownloadWindow) {
            GetDownloadWindow().Show(SW_SHOW);
        }
        UpdateMainMenuAndState();
        return 0;
    case kMsgLogLine:
        if (wParam != 0) {
            DebugLog().AppendLine(reinterpret_cast<const wchar_t*>(wParam));
        }
        return 0;
    case kMsgSeek:
        // The position is an unsigned number of milliseconds from any sender; past the end is the end.
        if (graph.IsGraphReady()) {
            const auto target = static_cast<int32_t>(std::min<ULONGLONG>(wParam, std::max(graph.GetDurationMs(), 0)));
            graph.SeekMs(target);
            UpdatePlayPosition(target);
        }
        return 0;
    case kMsgFilterEntry:
        OnFilterEntry(wParam);
        return 0;
    case kMsgCommandLine:
        if (wParam != 0) {
            // Sent on as a command line, with the program in front as a start would have it.
            const std::wstring text = L"\"" + GetProgramPath() + L"\" " + reinterpret_cast<const wchar_t*>(wParam);
            SendCopyData(window, window, text);
        }
        break;
    case kMsgRedrawPaused:
        OnRedrawPaused(wParam, lParam);
        return 0;
    case kMsgVideoData: {
        const PlayingMedia& media = GetPlayingMedia();
        return reinterpret_cast<LRESULT>(g_videoData.Answer(media.videoPath, media.open).c_str());
    }
    case kMsgPostResult:
        OnPostResult(wParam != 0);
        return 0;
    case kMsgCommentsRefreshed:
        OnCommentsRefreshed();
        return 0;
    default:
        break;
    }
    return DefaultProc(window, message, wParam, lParam);
}
