/*
 * Answers a fetch's account questions through messages sent to the main window, and asks the user
 * with a box before opening the download settings sheet. CAccountAsking sends the same calls on to
 * one CDownloadAccount, with its own box owner, question and pause.
 */
#include "windows/DownloadAccount.h"

#include "foundation/MainWindowMessages.h"
#include "foundation/PrivateMessages.h"
#include "windows/IPlayerHost.h"
#include "windows/PlayerSettings.h"

#include <utility>

std::wstring CDownloadAccount::GetMail() {
    // The send blocks until the main window's thread has answered.
    return AskDownloadText(m_player.GetMainWindow(), kMsgDownloadGetMail);
}

std::wstring CDownloadAccount::GetPassword() {
    return AskDownloadText(m_player.GetMainWindow(), kMsgDownloadGetPass);
}

bool CDownloadAccount::IsAsking() {
    return SendMessageW(m_player.GetMainWindow(), kMsgDownloadIsSettingsOpen, 0, 0) != 0;
}

void CDownloadAccount::AskForAccount() {
    AskForAccount(m_player.GetMainWindow(), nullptr);
}

void CDownloadAccount::AskForAccount(HWND owner, const AskUser& ask) {
    const wchar_t text[] = L"ログイン情報を入力して下さい。";
    const UINT type = MB_OK | MB_ICONINFORMATION | MB_SETFOREGROUND | MB_TOPMOST;
    // A given ask replaces the message box; its result is not used.
    if (ask) {
        ask(text, type);
    } else {
        MessageBoxW(owner, text, GetAppSettings().appName.c_str(), type);
    }
    // Modal: the send returns once the sheet has been closed.
    SendMessageW(m_player.GetMainWindow(), kMsgDownloadOpenSettings, 0, 0);
}

CAccountAsking::CAccountAsking(CDownloadAccount& account, HWND owner, std::function<void(DWORD milliseconds)> wait,
                               CDownloadAccount::AskUser ask)
    : m_account(account), m_owner(owner), m_wait(std::move(wait)), m_ask(std::move(ask)) {}

void CAccountAsking::Wait(DWORD milliseconds) {
    // Without a wait of its own, the pause is the account's Sleep.
    if (m_wait) {
        m_wait(milliseconds);
    } else {
        m_account.Wait(milliseconds);
    }
}
