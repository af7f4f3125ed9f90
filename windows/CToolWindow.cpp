/*
 * Does the steps every tool window shares. Init stores the host, title and ini path, then calls
 * OnInit. Show makes a missing window through MakeWindow and ReadSettings, shows it, and calls
 * OnFirstShown once. WndProc turns a close into a notice to the owner and saves settings on
 * destroy, then passes each message to ToolWindowProc.
 */
#include "windows/CToolWindow.h"

void CToolWindow::Init(IPlayerHost& host, const std::wstring& appTitle, const std::wstring& settingsPath) {
    m_pHost = &host;
    m_appTitle = appTitle;
    m_title = appTitle + m_shape.titleSuffix;
    m_settingsPath = settingsPath;
    OnInit();
}

bool CToolWindow::Show(int showCommand) {
    bool made = false;
    if (GetHandle() == nullptr) {
        // Under FirstShowOnce, a hide never makes the window, and after one attempt, failed or
        // not, no further attempt is made.
        if (m_shape.making == ToolWindowMaking::FirstShowOnce && (showCommand == SW_HIDE || m_makingTried)) {
            return false;
        }
        m_makingTried = true;
        if (!MakeWindow()) {
            return false;
        }
        made = true;
        ReadSettings();
        if (GetHandle() == nullptr) {
            return false;
        }
    }
    ShowWindow(GetHandle(), showCommand);
    if (made) {
        OnFirstShown();
    }
    return true;
}

void CToolWindow::Destroy() {
    if (GetHandle() != nullptr) {
        DestroyWindow(GetHandle());
    }
    AfterDestroy();
}

LRESULT CToolWindow::WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CLOSE) {
        // Closing only hides a tool window; it is destroyed at the program's end.
        NotifyClosed();
        return IsDialog() ? DialogResult(window, 0) : 0;
    }
    if (message == WM_DESTROY) {
        WriteSettings();
    }
    return ToolWindowProc(window, message, wParam, lParam);
}

LRESULT CToolWindow::DialogResult(HWND window, LRESULT value) {
    // A dialog procedure's return value only says the message was handled; the actual result has
    // to travel in DWLP_MSGRESULT.
    SetWindowLongPtrW(window, DWLP_MSGRESULT, value);
    return TRUE;
}

bool CToolWindow::TranslateKeys(MSG& message) {
    const HACCEL accelerator = GetAccelerator();
    return accelerator != nullptr && TranslateAcceleratorW(GetHandle(), accelerator, &message) != 0;
}
