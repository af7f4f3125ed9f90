#pragma once
// The service account as the player keeps it: in the download settings (Mail, Pass), asked for through
// the main window, which forwards the download block of messages to the download window. When there is
// none, the user is told in a message box and the download settings sheet is opened for it. The
// application makes the one CDownloadAccount and hands it to the tool windows through their host
// (IPlayerHost::GetAccount); a fetch asks it through a CAccountAsking, which says whose box tells the
// user and how the fetch pauses meanwhile.
//
// Thread use: a worker thread (the client's fetches run there). Its calls send messages to the main
// window, whose thread must be free to answer them, and AskForAccount shows a box on the calling thread.

#include "client/Account.h"

#include <windows.h>

#include <functional>
#include <string>

class IPlayerHost;

class CDownloadAccount : public IAccountSource {
public:
    // Puts a question to the user instead of the box: its text and box type.
    using AskUser = std::function<int(const std::wstring& text, UINT type)>;

    // The main window is the player's at the time of each call.
    explicit CDownloadAccount(const IPlayerHost& player) : m_player(player) {}

    std::wstring GetMail() override;
    std::wstring GetPassword() override;
    // The download settings sheet is open.
    bool IsAsking() override;
    // As AskForAccount(owner, ask), the box owned by the main window.
    void AskForAccount() override;
    // "ログイン情報を入力して下さい。" in a box owned by owner (or put by ask), then the settings sheet,
    // opened through the main window.
    void AskForAccount(HWND owner, const AskUser& ask);
    void Wait(DWORD milliseconds) override { Sleep(milliseconds); }

private:
    const IPlayerHost& m_player;
};

// One fetch's questions to the player's account. wait(ms) is the pause between two looks (the account's
// when empty); a fetch that may be stopped passes a wait that throws. ask puts the question; without it,
// it is a message box owned by owner.
class CAccountAsking final : public IAccountSource {
public:
    CAccountAsking(CDownloadAccount& account, HWND owner, std::function<void(DWORD milliseconds)> wait = nullptr,
                   CDownloadAccount::AskUser ask = nullptr);

    std::wstring GetMail() override { return m_account.GetMail(); }
    std::wstring GetPassword() override { return m_account.GetPassword(); }
    bool IsAsking() override { return m_account.IsAsking(); }
    void AskForAccount() override { m_account.AskForAccount(m_owner, m_ask); }
    void Wait(DWORD milliseconds) override;

private:
    CDownloadAccount& m_account;
    HWND m_owner;
    std::function<void(DWORD milliseconds)> m_wait;
    CDownloadAccount::AskUser m_ask;
};
