/*
 * Turns the main window's inputs into actions: menu items, tool bar buttons, the mute button, the
 * notices of closed tool windows and dropped files. OnButtonOrMenu sorts a WM_COMMAND by its
 * control handle or its notice and hands the rest to OnCommand. OnCommand first lets the tool
 * windows claim their view commands, then toggles settings, drives the DirectShow graph or opens
 * files. The settings toggles end with UpdateMainMenuAndState so the menu checks follow the
 * settings. Every path that opens a file (playlist neighbours, recent list, dialog, drop) goes
 * through OpenMediaFile.
 */
#include "app/MainWindow.h"

#include "app/ControlBars.h"
#include "app/FilterMenu.h"
#include "app/FullScreen.h"
#include "app/MainWindowParts.h"
#include "app/MediaPlayback.h"
#include "app/RecentFiles.h"
#include "app/SettingsFile.h"
#include "app/Snapshot.h"
#include "app/VideoInfoDisplay.h"
#include "app/VideoServiceFetches.h"
#include "app/resource.h"
#include "engine/CDirectShow.h"
#include "foundation/CBaseDebug.h"
#include "foundation/Dialogs.h"
#include "foundation/Shell.h"
#include "windows/CWndPlayList.h"
#include "windows/PlayerSettings.h"
#include "windows/ToolWindows.h"

#include <shellapi.h>

#include <algorithm>

// The main window's commands: its menus, tool bar buttons, the closed tool windows' notices, drops.

namespace {

// Flips InfoView and shows or hides the information window in the same step, so the setting and
// the window never disagree; the menu's check follows through UpdateMainMenuAndState.
void ToggleInformationWindow() {
    AppSettings& settings = GetAppSettings();
    settings.InfoView = !settings.InfoView;
    ShowWindow(CBaseDebug::GetWindow(), settings.InfoView ? SW_SHOW : SW_HIDE);
    UpdateMainMenuAndState();
}

} // namespace

void CMainWindow::OnCommand(WORD command) {
    // A view command that a tool window is registered for is toggled here and returns, so it never
    // reaches the switch below.
    if (CToolWindow* tool = GetToolWindows().FindByViewCommand(command)) {
        GetToolWindows().Toggle(*tool);
        UpdateMainMenuAndState();
        return;
    }
    HWND window = m_hWnd;
    AppSettings& settings = GetAppSettings();
    CDirectShow& graph = GetDirectShow();
    switch (command) {
    case IDM_VIEW_INFORMATION:
        ToggleInformationWindow();
        break;
    // Each tool bar button calls OnCommand again with its view menu item's number, so button and
    // menu share one path.
    case IDC_TOOL_PLAYLIST:
        OnCommand(IDM_VIEW_PLAYLIST);
        break;
    case IDC_TOOL_COMMENT_LIST:
        OnCommand(IDM_VIEW_COMMENT_LIST);
        break;
    case IDC_TOOL_VIDEO_INFO:
        OnCommand(IDM_VIEW_VIDEO_INFO);
        break;
    case IDC_TOOL_COMMENT_POST:
        OnCommand(IDM_VIEW_COMMENT_POST);
        break;
    case IDC_PLAY_PAUSE:
        // Without a ready graph nothing happens. A running graph pauses; a paused or stopped one
        // plays.
        if (graph.IsGraphReady()) {
            graph.GetPlayState() == PlayState::Running ? graph.Pause() : graph.Play();
            UpdateMainMenuAndState();
        }
        break;
    case IDC_STOP:
        if (graph.IsGraphReady()) {
            graph.Stop();
            UpdateMainMenuAndState();
        }
        break;
    case IDC_PREV_FILE:
    case IDM_PREV_FILE: {
        // The playlist answers relative to the playing video; an empty path (no neighbour) opens
        // nothing.
        const std::wstring path = GetPlayListWindow().GetPrevFile(GetPlayingMedia().videoPath);
        if (!path.empty()) {
            OpenMediaFile(path);
        }
        break;
    }
    case IDC_NEXT_FILE:
    case IDM_NEXT_FILE:
    case IDC_RANDOM_FILE: {
        const std::wstring current = GetPlayingMedia().videoPath;
        const std::wstring path = command == IDC_RANDOM_FILE ? GetPlayListWindow().GetRandomFile(current)
                                                             : GetPlayListWindow().GetNextFile(current);
        if (!path.empty()) {
            OpenMediaFile(path);
        }
        break;
    }
    case IDM_SEEK_BACK:
    case IDM_SEEK_FORWARD:
        if (graph.IsGraphReady()) {
            // The position is divided by 10000 to get milliseconds, and the sum is worked in long
            // long before the cast. With SeekSecond 5 and a position of 30,000,000, the position
            // is 3000 ms; a seek back gives -2000, clamped to 0. A seek forward near the end stops
            // at the duration, and a negative duration counts as 0.
            const long long step = settings.SeekSecond * 1000LL * (command == IDM_SEEK_BACK ? -1 : 1);
            const long long target = graph.GetPos() / 10000 + step;
            graph.SeekMs(static_cast<int32_t>(std::clamp<long long>(target, 0, std::max(graph.GetDurationMs(), 0))));
        }
        break;
    case IDM_OPEN_FILE:
        OpenFileFromDialog();
        break;
    case IDM_CLOSE_FILE:
        CloseMediaFile();
        UpdateMainMenuAndState();
        break;
    case IDM_RECENT_CLEAR:
        GetRecentFiles().Clear();
        break;
    case IDM_EXIT:
        // Exit is posted as WM_CLOSE so it goes through OnClose. There it can be refused, or wait
        // while an open or a command line runs.
        PostMessageW(window, WM_CLOSE, 0, 0);
        break;
    case IDM_VIEW_COMMENT:
        settings.ViewComment = !settings.ViewComment;
        // Unlike the plain toggles further down, this setting is also published after its change,
        // as are EnableFilter and OfflineMode.
        PublishSettings(settings);
        UpdateMainMenuAndState();
        break;
    case IDM_WINDOW_TOPMOST:
        settings.WindowTopmost = !settings.WindowTopmost;
        UpdateMainMenuAndState();
        break;
    case IDM_TOPMOST_ONLY_PLAYING:
        settings.TopmostOnlyPlaying = !settings.TopmostOnlyPlaying;
        UpdateMainMenuAndState();
        break;
    case IDM_UPDATE_SEEKING:
        settings.UpdateSeeking = !settings.UpdateSeeking;
        UpdateMainMenuAndState();
        break;
    case IDM_PRIORITY_HIGH:
        settings.PriorityHigh = !settings.PriorityHigh;
        // The new priority class is applied to the process at once, not only stored.
        ApplyProcessPriority(settings.PriorityHigh);
        UpdateMainMenuAndState();
        break;
    case IDM_SNAPSHOT:
        SaveSnapshot();
        break;
    case IDM_ENABLE_FILTER:
        settings.EnableFilter = !settings.EnableFilter;
        PublishSettings(settings);
        UpdateMainMenuAndState();
        break;
    case IDM_CHECK_MULTI_BOOT:
        settings.CheckMultiBoot = !settings.CheckMultiBoot;
        UpdateMainMenuAndState();
        break;
    case IDM_OFFLINE_MODE:
        settings.OfflineMode = !settings.OfflineMode;
        PublishSettings(settings);
        UpdateMainMenuAndState();
        break;
    case IDM_ABOUT:
        MainWindowBox(window, settings.appName + L" Ver." + settings.version, MB_OK | MB_ICONINFORMATION);
        break;
    case IDM_FULL_SCREEN:
        ToggleFullScreen();
        break;
    case IDM_RELOAD_FILTER:
        ReloadFilters();
        // The filter menu is rebuilt after the reload, so its items match the reloaded filters.
        BuildFilterMenu(GetMainMenuBar());
        break;
    case IDM_GET_VIDEO_FILTER:
        GetVideoFilterThread();
        break;
    // The playlist's load-ended notice, which OnCreate registers, needs no action here; having its
    // own case keeps it out of the ranges checked under default.
    case IDM_PLAYLIST_LOADED:
        break;
    case IDM_BUILD_VIDEO_INFO:
        ShowCurrentVideoInfo();
        break;
    default:
        // Filter and recent-file commands are number ranges. A number in neither range does
        // nothing, and a recent number with no file behind it opens nothing.
        if (command >= IDM_FILTER_FIRST && command <= IDM_FILTER_LAST) {
            ToggleFilterFile(GetMainMenuBar(), command);
        }
        if (command >= IDM_RECENT_FIRST && command <= IDM_RECENT_LAST) {
            const std::wstring path = GetRecentFiles().FileOfCommand(command);
            if (!path.empty()) {
                OpenMediaFile(path);
            }
        }
        break;
    }
}

// The mute button tells by its handle, a closed tool window by its notice; every other command by its number.
void CMainWindow::OnButtonOrMenu(WPARAM wParam, LPARAM lParam) {
    // Menu commands carry an lParam of 0, so the lParam != 0 test keeps them from matching a mute
    // button handle that is null.
    if (reinterpret_cast<HWND>(lParam) == GetMainControls().muteButton && lParam != 0) {
        ToggleMute();
        return;
    }
    // Closed tool windows send WM_COMMAND with their view command in the low word and this notice
    // as lParam. The information window's notice is registered that way in OnCreate.
    if (lParam == kToolWindowClosedNotice) {
        OnToolWindowClosed(LOWORD(wParam));
        return;
    }
    OnCommand(LOWORD(wParam));
}

void CMainWindow::ToggleMute() {
    // Without a ready graph, only the setting and the button change. ApplyVolume reads the flag
    // when a graph is ready.
    GetAppSettings().Mute = !GetAppSettings().Mute;
    UpdateMuteButton(GetAppSettings().Mute);
    if (GetDirectShow().IsGraphReady()) {
        ApplyVolume();
    }
}

// The window is hidden already: a toggle would show again one that was shown without its setting.
void CMainWindow::OnToolWindowClosed(WORD command) {
    AppSettings& settings = GetAppSettings();
    // The information window is handled on its own: its setting is cleared and it is hidden
    // directly.
    if (command == IDM_VIEW_INFORMATION) {
        settings.InfoView = false;
        ShowWindow(CBaseDebug::GetWindow(), SW_HIDE);
    }
    if (CToolWindow* tool = GetToolWindows().FindByViewCommand(command)) {
        GetToolWindows().OnClosed(*tool);
    }
    UpdateMainMenuAndState();
}

void CMainWindow::OnDropFiles(HDROP drop) {
    // The index 0xFFFFFFFF asks DragQueryFileW for the file count. The name is read before
    // DragFinish, which releases the drop handle. Two or more files bring a warning, and zero
    // files open nothing.
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    std::wstring path = count == 1 ? GetDroppedFileName(drop, 0) : std::wstring();
    DragFinish(drop);
    if (count > 1) {
        MainWindowBox(m_hWnd, L"複数ファイルはドラッグ＆ドロップできません。", MB_OK | MB_ICONWARNING);
        return;
    }
    if (!path.empty()) {
        OpenMediaFile(path);
    }
}

void CMainWindow::OpenFileFromDialog() {
    std::wstring path;
    // The first filter shows the movie mask from the settings in its own label; the second lets
    // any file be chosen. A cancelled dialog opens nothing.
    const FileDialogFilter filter = {
        {L"動画ファイル (" + GetAppSettings().movieFileMask + L")", GetAppSettings().movieFileMask},
        {L"すべてのファイル(*.*)", L"*.*"}};
    if (ShowOpenFileDialog(m_hWnd, path, filter)) {
        OpenMediaFile(path);
    }
}
