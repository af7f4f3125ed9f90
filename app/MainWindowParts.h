#pragma once
// What the main window's files (MainWindow.cpp, MainWindowStart.cpp, MainWindowCommands.cpp,
// MainWindowCommandLines.cpp) share; nothing else includes it.

#include <windows.h>

#include <string>

// The tray tip and the mouse point follow the window once a second.
constexpr UINT_PTR kSecondTimer = 1;

// Puts the window in front of other windows or back among them, as the topmost settings and the play
// state want it.
struct AppSettings;
void ApplyTopmost(HWND window, const AppSettings& settings);
// The process's priority class: high or normal.
void ApplyProcessPriority(bool high);

// A box of the main window, with the program's name as its caption, in front of every window.
int MainWindowBox(HWND owner, const std::wstring& text, UINT flags);
