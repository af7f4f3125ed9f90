#pragma once
// What the main window's files (MainWindow.cpp, MainWindowStart.cpp, MainWindowCommands.cpp,
// MainWindowCommandLines.cpp) share; nothing else includes it.

#include <windows.h>

#include <string>

// The tray tip and the mouse point follow the window once a second.
constexpr UINT_PTR kSecondTimer = 1;

// A box of the main window, with the program's name as its caption, in front of every window.
int MainWindowBox(HWND owner, const std::wstring& text, UINT flags);
