/*
 * Works on all the tool windows as one list, visited in its fixed order, and acts on each window
 * through its shape. The shape gives the window's View command, its block of forwarded messages,
 * whether it is made at start, its shown setting, and what a block message does when the window is
 * not made yet. Toggle, OnClosed and GetBlockTarget write the shown settings into the
 * application's record, so those settings match the screen. After DestroyAll, no block message
 * makes a window again.
 */
#include "windows/ToolWindows.h"

#include "CWndCommentList/CWndCommentList.h"
#include "CWndDownload/CWndDownload.h"
#include "foundation/PrivateMessages.h"
#include "windows/CWndCommentPost.h"
#include "windows/CWndInfo.h"
#include "windows/CWndPlayList.h"
#include "windows/PlayerSettings.h"

CToolWindow* CToolWindows::FindByViewCommand(UINT command) const {
    for (CToolWindow* window : m_windows) {
        if (window->GetShape().viewCommand == command) {
            return window;
        }
    }
    return nullptr;
}

CToolWindow* CToolWindows::FindByBlock(UINT message) const {
    for (CToolWindow* window : m_windows) {
        const UINT block = window->GetShape().block;
        // A block covers kBlockSize messages from its start: with start B, B matches and B +
        // kBlockSize does not. The first window in list order whose range holds the message is
        // chosen.
        if (message >= block && message < block + kBlockSize) {
            return window;
        }
    }
    return nullptr;
}

void CToolWindows::InitAll(IPlayerHost& host, const std::wstring& appTitle, const std::wstring& settingsPath) {
    for (CToolWindow* window : m_windows) {
        window->Init(host, appTitle, settingsPath);
    }
}

void CToolWindows::SetOwner(HWND owner, HMENU menu) {
    for (CToolWindow* window : m_windows) {
        NotifyTarget target;
        target.owner = owner;
        target.menu = menu;
        target.commandId = window->GetShape().viewCommand;
        target.lParam = kToolWindowClosedNotice;
        window->SetNotify(target);
    }
}

void CToolWindows::MakeAtStart() {
    for (CToolWindow* window : m_windows) {
        if (window->GetShape().madeAtStart) {
            window->Show(SW_HIDE);
        }
    }
}

void CToolWindows::ShowThoseLeftOpen() {
    const AppSettings& settings = GetAppSettings();
    for (CToolWindow* window : m_windows) {
        // shown is a pointer to a bool member of AppSettings, so each window reads its own field
        // of the record.
        if (settings.*window->GetShape().shown) {
            window->Show(SW_SHOWNOACTIVATE);
        }
    }
}

HWND CToolWindows::GetBlockTarget(UINT message) {
    CToolWindow* window = FindByBlock(message);
    if (window == nullptr) {
        return nullptr;
    }
    const ToolWindowShape& shape = window->GetShape();
    // These windows are never made here, and they give their handle even after the close.
    if (shape.missing == ToolWindowMissing::AnswerHandleOnly) {
        return window->GetHandle();
    }
    if (m_destroyed) {
        return nullptr;
    }
    if (window->GetHandle() == nullptr) {
        // The window is made visible and its setting set, so the View check agrees; a window of
        // any other kind is made hidden.
        if (shape.missing == ToolWindowMissing::MakeShown) {
            window->Show(SW_SHOW);
            GetAppSettings().*shape.shown = true;
        } else {
            window->Show(SW_HIDE);
        }
    }
    return window->GetHandle();
}

LRESULT CToolWindows::Forward(UINT message, WPARAM wParam, LPARAM lParam) {
    CToolWindow* window = FindByBlock(message);
    if (window != nullptr && window->GetShape().missing == ToolWindowMissing::AnswerHandleOnly) {
        // Only the handle message gets an answer, the handle itself (null while unmade); any other
        // message of that block returns 0 and reaches no window.
        return message == window->GetShape().handleMessage ? reinterpret_cast<LRESULT>(window->GetHandle()) : 0;
    }
    HWND target = GetBlockTarget(message);
    return target != nullptr ? SendMessageW(target, message, wParam, lParam) : 0;
}

void CToolWindows::Toggle(CToolWindow& window) {
    bool& shown = GetAppSettings().*window.GetShape().shown;
    const HWND handle = window.GetHandle();
    // The new setting is the opposite of what is seen: a window not yet made, or made but hidden,
    // becomes shown.
    shown = !(handle != nullptr && IsWindowVisible(handle));
    window.Show(shown ? SW_SHOW : SW_HIDE);
}

void CToolWindows::OnClosed(CToolWindow& window) {
    GetAppSettings().*window.GetShape().shown = false;
    if (window.GetHandle() != nullptr) {
        ShowWindow(window.GetHandle(), SW_HIDE);
    }
}

std::vector<HWND> CToolWindows::GetShown() const {
    std::vector<HWND> shown;
    for (const CToolWindow* window : m_windows) {
        if (window->GetHandle() != nullptr && IsWindowVisible(window->GetHandle())) {
            shown.push_back(window->GetHandle());
        }
    }
    return shown;
}

bool CToolWindows::TranslateKeys(HWND active, MSG& message) {
    for (CToolWindow* window : m_windows) {
        if (active == window->GetHandle() ||
            (window->GetDialogWindow() != nullptr && active == window->GetDialogWindow())) {
            return window->TranslateKeys(message);
        }
    }
    return false;
}

bool CToolWindows::RouteDialogMessage(MSG& message) {
    for (CToolWindow* window : m_windows) {
        for (HWND dialog : window->GetDialogKeyWindows()) {
            // The first dialog that takes the message ends the search, so the message is handled
            // only once.
            if (dialog != nullptr && IsDialogMessageW(dialog, &message)) {
                return true;
            }
        }
    }
    return false;
}

void CToolWindows::HideAll() {
    for (CToolWindow* window : m_windows) {
        if (window->GetHandle() != nullptr) {
            ShowWindow(window->GetHandle(), SW_HIDE);
        }
    }
}

void CToolWindows::DestroyAll() {
    // The flag is set before any window is destroyed, so a block message sent during destruction
    // already sees it.
    m_destroyed = true;
    for (CToolWindow* window : m_windows) {
        window->Destroy();
    }
}

CToolWindows& GetToolWindows() {
    static CToolWindows windows({&GetPlayListWindow(), &GetDownloadWindow(), &GetInfoWindow(), &GetCommentListWindow(),
                                 &GetCommentPostWindow()});
    return windows;
}
