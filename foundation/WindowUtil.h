#pragma once
// Placement and text helpers for top-level windows. UI thread.

#include "foundation/Handles.h"

#include <windows.h>

#include <string>

class CIniFile;

// Centres the window on the primary screen, keeping its size and Z order: first horizontally, then
// vertically (two moves).
void CenterWindow(HWND window);
// Moves the window, without resizing it, so that it lies inside its nearest monitor; a window larger
// than the monitor keeps its left (top) edge on the monitor's.
void FitWindowToMonitor(HWND window);
// The place the window returns to from minimised or maximised; false when it cannot be read.
bool GetNormalWindowRect(HWND window, RECT& rect);
// Writes that place as the keys "left", "top", "width" and "height" of the section; false, writing
// nothing, when it cannot be read.
bool WriteNormalWindowRect(CIniFile& ini, const std::wstring& section, HWND window);
// Makes the window the foreground window, also when another thread's window is in front.
void ForceForegroundWindow(HWND window);

// The window's whole text, of any length.
std::wstring GetWindowTextString(HWND window);
std::wstring GetWindowClassName(HWND window);

// Whether the window is the target or one of its children (a null target is none).
bool IsWindowOrChildOf(HWND window, HWND target);
// A drag of rows: over a drop target the window's drag cursor, which makeDragCursor makes into the holder
// the first time; elsewhere the "no" cursor.
void ShowDragCursor(bool overTarget, CCursorHandle& dragCursor, HCURSOR (*makeDragCursor)());
