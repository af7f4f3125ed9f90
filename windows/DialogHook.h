#pragma once
// Ends the embedded browser's prompts before they can be answered: a hook on the thread that installs
// it answers every dialog whose caption matches one pattern and one of whose child windows' texts
// matches the other (each as a whole) with IDYES when the dialog is first activated, and logs
// "ダイアログ抑制 : " + the caption pattern + ", " + the text pattern.
//
// Thread use: the UI thread installs it; the hook runs there, inside its message dispatch.

#include <windows.h>

#include <string>

// Once per process; later calls do nothing and return whether the hook is in place. The hook is
// removed when the process ends.
bool InstallDialogHook(const std::wstring& captionPattern, const std::wstring& textPattern);

// Whether the dialog would be ended: its caption and one of its children's texts match.
bool IsSuppressedDialog(HWND dialog, const std::wstring& captionPattern, const std::wstring& textPattern);
