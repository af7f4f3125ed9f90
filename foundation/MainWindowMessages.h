#pragma once
// Requests to the player's main window from any thread. The main window registers itself at creation.

#include "foundation/PrivateMessages.h"

#include <windows.h>

#include <string>

void SetMainWindow(HWND window);
HWND GetMainWindow();

// Sends (waits) the text as a log line to the main window; returns what SendMessageW returns.
LRESULT LogViaMainWindow(const std::wstring& text);

// Sends the program's quoted path, a blank and arguments by WM_COPYDATA (dwData 0, with the terminator).
LRESULT SendCommandLineToMainWindow(const std::wstring& arguments);
// A link of the video-information page: sent as SendCommandLineToMainWindow sends it, marked so that
// the main window runs it before the send returns (its answer must reach the page first). UI thread.
LRESULT SendPageLinkCommandLine(const std::wstring& arguments);
// True in the main window's handling of the WM_COPYDATA that SendPageLinkCommandLine sent, for the
// first call there only: a command line arriving while the link's command runs is not taken for it.
bool TakePageLinkMark();
// As a second start would: the program's path and the given path, each in double quotes.
LRESULT SendOptionToMainWindow(const std::wstring& path);
// Appends "%__SILENT__%" to the script and sends kMsgRunScript; returns the answer.
LRESULT SendMainWindowStrings(const std::wstring& script, const std::wstring& language);

// Sends a command line (UTF-16 with its terminator) to a window by WM_COPYDATA with dwData 0.
LRESULT SendCopyData(HWND target, HWND sender, const std::wstring& text);

// The text answers of the download block (37886, 37896-37899). The asker passes its own string as
// wParam and the window's thread copies the text into it, so that the answer lives as long as the
// asker needs it and no later request or settings change reaches it; the result points to the text
// (into the asker's string). With wParam 0 the result points into the download settings, valid on the
// window's thread until the setting changes.
// Any thread: asks through the main window; empty when nothing answers.
std::wstring AskDownloadText(UINT message);
// The same through the given main window.
std::wstring AskDownloadText(HWND mainWindow, UINT message);
// The window's thread: the answer of such a request (wParam as it came).
LRESULT AnswerDownloadText(WPARAM askersText, const std::wstring& text);
