#pragma once
// The service account as the player keeps it: in the download settings (Mail, Pass), asked for through
// the main window, which forwards the download block of messages to the download window. When there is
// none, the user is told in a message box and the download settings sheet is opened for it.
//
// Thread use: a worker thread (the client's fetches run there). Its calls send messages to the main
// window, whose thread must be free to answer them, and AskForAccount shows a box on the calling thread.

#include "client/Account.h"

#include <windows.h>

#include <functional>
#include <string>

class CDownloadAccount : public IAccountSource {
public:
    // wait(ms) is the pause between two looks (Sleep when empty); a fetch that may be stopped passes a
    // wait that throws. ask(text, box type) puts the question; without it, it is a message box owned by
    // owner.
    explicit CDownloadAccount(HWND owner, std::function<void(DWORD milliseconds)> wait = nullptr,
                              std::function<int(const std::wstring& text, UINT type)> ask = nullptr);

    std::wstring GetMail() override;
    std::wstring GetPassword() override;
    // The download settings sheet is open.
    bool IsAsking() override;
    // "ログイン情報を入力して下さい。", then the settings sheet, opened through the main window.
    void AskForAccount() override;
    void Wait(DWORD milliseconds) override;

private:
    HWND m_owner;
    std::function<void(DWORD milliseconds)> m_wait;
    std::function<int(const std::wstring& text, UINT type)> m_ask;
};
