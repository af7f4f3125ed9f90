#pragma once
// What the tool windows need of the player, which app/ implements and hands each of them at Init:
// the tool windows stand below app/ and never include it.
//
// Thread use: UI thread, unless a method says otherwise.

#include <windows.h>

#include <string>

class CDownloadAccount;

// The record that the main window's kMsgFilterEntry carries by address: an NG filter entry to add.
struct FilterEntryRecord {
    HWND owner;
    std::wstring kind;
    std::wstring fileName;
    std::wstring value;
    BYTE reloadNow;
};

class IPlayerHost {
public:
    // The playing media: its video file and comment file (empty without media), and whether it is open.
    virtual std::wstring GetPlayingVideoPath() const = 0;
    virtual std::wstring GetPlayingCommentPath() const = 0;
    virtual bool IsMediaOpen() const = 0;
    // A part of the main window's status bar.
    virtual void SetMainStatusText(int part, const std::wstring& text) = 0;
    // The main window, which takes the player's messages (foundation/PrivateMessages.h) and forwards the
    // tool windows' blocks; null before it is made and after it went. Any thread may ask.
    virtual HWND GetMainWindow() const = 0;
    // The player's service account, which the client asks on a worker (a fetch through a CAccountAsking,
    // windows/DownloadAccount.h). Any thread.
    virtual CDownloadAccount& GetAccount() = 0;

protected:
    ~IPlayerHost() = default;
};
