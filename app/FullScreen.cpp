/*
 * Switches the main window between its windowed frame and a borderless popup over the nearest
 * monitor, and hides the video cursor after a pause in full screen. Entering saves the style,
 * placement and menu in g_windowed and hides the control bars; leaving restores them from there.
 * So the two must alternate, which the early return on an unchanged state ensures.
 */
#include "app/FullScreen.h"

#include "app/ControlBars.h"
#include "app/MainWindow.h"
#include "app/MediaPlayback.h"
#include "engine/CDirectShow.h"
#include "foundation/MainWindowMessages.h"

namespace {

constexpr UINT kCursorHideMs = 1500;

// The window as it was before full screen.
struct WindowedState {
    LONG_PTR style = 0;
    WINDOWPLACEMENT placement = {};
    HMENU menu = nullptr;
};
WindowedState g_windowed;

} // namespace

void StartCursorHideTimer(HWND mainWindow) {
    SetTimer(mainWindow, kCursorHideTimer, kCursorHideMs, nullptr);
}

void OnCursorHideTimer(HWND mainWindow) {
    // Killed first so the timer fires once; StartCursorHideTimer arms it again under the same ID.
    KillTimer(mainWindow, kCursorHideTimer);
    CDirectShow& graph = GetDirectShow();
    if (GetPlayingMedia().fullScreen && graph.IsGraphReady()) {
        graph.HideVideoCursor(true);
    }
}

void SetFullScreen(bool on) {
    HWND main = GetMainWindow();
    PlayingMedia& media = GetPlayingMedia();
    if (main == nullptr || on == media.fullScreen) {
        return;
    }
    MainControls& controls = GetMainControls();
    const HWND bars[] = {controls.toolBar, controls.seekBar, controls.muteButton, controls.volumeBar,
                         controls.statusBar.m_hWnd};
    if (on) {
        g_windowed.style = GetWindowLongPtrW(main, GWL_STYLE);
        // GetWindowPlacement needs length set before the call.
        g_windowed.placement.length = sizeof(WINDOWPLACEMENT);
        GetWindowPlacement(main, &g_windowed.placement);
        g_windowed.menu = GetMenu(main);
        MONITORINFO monitor = {};
        monitor.cbSize = sizeof(monitor);
        GetMonitorInfoW(MonitorFromWindow(main, MONITOR_DEFAULTTONEAREST), &monitor);
        for (HWND bar : bars) {
            ShowWindow(bar, SW_HIDE);
        }
        SetMenu(main, nullptr);
        // Drops the caption, frame and sizing bits and makes the window a popup, so it can cover
        // the monitor's full rectangle, taskbar area included.
        SetWindowLongPtrW(main, GWL_STYLE, (g_windowed.style & ~WS_OVERLAPPEDWINDOW) | WS_POPUP);
        const RECT& area = monitor.rcMonitor;
        SetWindowPos(main, HWND_TOP, area.left, area.top, area.right - area.left, area.bottom - area.top,
                     SWP_FRAMECHANGED | SWP_SHOWWINDOW);
        StartCursorHideTimer(main);
    } else {
        // Stops a pending hide and shows the cursor again before the frame returns.
        KillTimer(main, kCursorHideTimer);
        if (GetDirectShow().IsGraphReady()) {
            GetDirectShow().HideVideoCursor(false);
        }
        SetWindowLongPtrW(main, GWL_STYLE, g_windowed.style);
        SetMenu(main, g_windowed.menu);
        for (HWND bar : bars) {
            ShowWindow(bar, SW_SHOW);
        }
        SetWindowPlacement(main, &g_windowed.placement);
        // SWP_FRAMECHANGED makes the restored style's frame be measured and drawn again; position,
        // size and Z order stay as placed.
        SetWindowPos(main, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
    }
    media.fullScreen = on;
    // The video follows the client area, which the bars no longer share in full screen.
    LayoutMainWindow(main);
    if (GetDirectShow().IsGraphReady()) {
        GetDirectShow().SetVideoArea(GetVideoArea(main));
        GetDirectShow().FitVideoWindow();
    }
    UpdateMainMenuAndState();
}

void ToggleFullScreen() {
    SetFullScreen(!GetPlayingMedia().fullScreen);
}
