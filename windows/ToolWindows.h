#pragma once
// The process's tool windows in one list, in the order they are made and closed: playlist, download,
// information, comment list, comment post. The main window reaches them only through it: their View
// commands, the blocks of messages it forwards, their owner and close notices, the start and the
// close; the message loop offers them keys.
//
// Thread use: UI thread.

#include "windows/CToolWindow.h"

#include <windows.h>

#include <string>
#include <vector>

class CToolWindows {
public:
    explicit CToolWindows(std::vector<CToolWindow*> windows) : m_windows(std::move(windows)) {}

    const std::vector<CToolWindow*>& All() const { return m_windows; }
    // The window of that View command, or null.
    CToolWindow* FindByViewCommand(UINT command) const;

    void InitAll(IPlayerHost& host, const std::wstring& appTitle, const std::wstring& settingsPath);
    // Each window posts its View command with kToolWindowClosedNotice to owner when the user closes it.
    void SetOwner(HWND owner, HMENU menu);
    // At the main window's creation: the windows made hidden at start, then those left open at the last
    // close shown again, so that each View check tells the truth.
    void MakeAtStart();
    void ShowThoseLeftOpen();

    // A message of a tool window's block, sent on to its window (made first as its shape says); 0
    // without a window.
    LRESULT Forward(UINT message, WPARAM wParam, LPARAM lParam);
    // The window of the block's message (made first as its shape says); null without one.
    HWND GetBlockTarget(UINT message);

    // The View command: shown or hidden by what the user sees (a window shown without its setting, by a
    // request, is hidden by the click); the setting follows.
    void Toggle(CToolWindow& window);
    // The user closed the window: hidden, its setting cleared.
    void OnClosed(CToolWindow& window);
    // The windows shown, top-level windows the main window brings forward and takes along.
    std::vector<HWND> GetShown() const;

    // The message loop: the accelerators of the tool window that owns the active window; its dialog keys.
    bool TranslateKeys(HWND active, MSG& message);
    bool RouteDialogMessage(MSG& message);

    // The close: each window hidden, then each destroyed; no message of a block makes one again after.
    void HideAll();
    void DestroyAll();

private:
    CToolWindow* FindByBlock(UINT message) const;

    std::vector<CToolWindow*> m_windows;
    // A message of a block that comes after the close (a worker's) must not make a window again, which
    // would load its list and never save it.
    bool m_destroyed = false;
};

// The process's tool windows.
CToolWindows& GetToolWindows();
