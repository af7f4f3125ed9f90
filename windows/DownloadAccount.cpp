#include "windows/DownloadAccount.h"

#include "foundation/MainWindowMessages.h"
#include "windows/PlayerSettings.h"

#include <utility>

CDownloadAccount::CDownloadAccount(HWND owner, std::function<void(DWORD milliseconds)> wait,
                                   std::function<int(const std::wstring& text, UINT type)> ask)
    : m_owner(owner), m_wait(std::move(wait)), m_ask(std::move(ask)) {}

std::wstring CDownloadAccount::GetMail() {
    return AskDownloadText(kMsgDownloadGetMail);
}

std::wstring CDownloadAccount::GetPassword() {
    return AskDownloadText(kMsgDownloadGetPass);
}

bool CDownloadAccount::IsAsking() {
    return SendMessageW(GetMainWindow(), kMsgDownloadIsSettingsOpen, 0, 0) != 0;
}

void CDownloadAccount::AskForAccount() {
    const wchar_t text[] = L"ログイン情報を入力して下さい。";
    const UINT type = MB_OK | MB_ICONINFORMATION | MB_SETFOREGROUND | MB_TOPMOST;
    if (m_ask) {
        m_ask(text, type);
    } else {
        MessageBoxW(m_owner, text, GetAppSettings().appName.c_str(), type);
    }
    // Modal: the send returns once the sheet has been closed.
    SendMessageW(GetMainWindow(), kMsgDownloadOpenSettings, 0, 0);
}

void CDownloadAccount::Wait(DWORD milliseconds) {
    if (m_wait) {
        m_wait(milliseconds);
    } else {
        Sleep(milliseconds);
    }
}
