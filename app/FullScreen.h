#pragma once
// Full screen: the main window takes its monitor without frame, menu and bars, and the video cursor
// hides after 1500 ms without mouse moves; off brings back the style, menu, bars and placement of
// before. One timer of the main window hides the cursor, whether full screen began or the mouse moved.
//
// Thread use: UI thread.

#include <windows.h>

// The main window's timer that hides the video cursor in full screen.
constexpr UINT_PTR kCursorHideTimer = 2;

void SetFullScreen(bool on);
void ToggleFullScreen();
// (Re)arms the cursor timer: the cursor hides once it has run out.
void StartCursorHideTimer(HWND mainWindow);
// The timer ran out: the cursor hides while the window is in full screen.
void OnCursorHideTimer(HWND mainWindow);
