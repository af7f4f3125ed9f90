/*
 * Routes requests from any thread to the registered main window through SendMessageW, which waits
 * until the window's thread has handled them. Command lines travel as WM_COPYDATA text led by the
 * quoted program path. A page link's send marks the sending thread for its duration, and the
 * handler clears the mark once. Download texts are copied into the asker's own string.
 */
#include "foundation/MainWindowMessages.h"

#include "foundation/PathUtil.h"

#include <atomic>

namespace {
std::atomic<HWND> g_mainWindow{nullptr};
// The thread whose page link's send is under way (0: none). A thread ID rather than a flag, so that a
// WM_COPYDATA handled on another thread meanwhile never reads it as its own.
std::atomic<DWORD> g_pageLinkThread{0};
}

void SetMainWindow(HWND window) { g_mainWindow = window; }
HWND GetMainWindow() { return g_mainWindow; }

LRESULT LogViaMainWindow(const std::wstring& text) {
    return SendMessageW(GetMainWindow(), kMsgLogLine, reinterpret_cast<WPARAM>(text.c_str()), 0);
}

LRESULT SendCopyData(HWND target, HWND sender, const std::wstring& text) {
    COPYDATASTRUCT data = {};
    data.dwData = 0;
    // The byte count includes the terminator: "ab" gives 3 characters, 6 bytes.
    data.cbData = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
    data.lpData = const_cast<wchar_t*>(text.c_str());
    return SendMessageW(target, WM_COPYDATA, reinterpret_cast<WPARAM>(sender), reinterpret_cast<LPARAM>(&data));
}

LRESULT SendCommandLineToMainWindow(const std::wstring& arguments) {
    return SendCopyData(GetMainWindow(), nullptr, L"\"" + GetProgramPath() + L"\" " + arguments);
}

LRESULT SendPageLinkCommandLine(const std::wstring& arguments) {
    struct Mark {
        Mark() { g_pageLinkThread = GetCurrentThreadId(); }
        // Cleared when the send returns, so a later WM_COPYDATA on this thread is not taken for
        // the link.
        ~Mark() { g_pageLinkThread = 0; }
    } mark;
    return SendCommandLineToMainWindow(arguments);
}

bool TakePageLinkMark() {
    DWORD thread = GetCurrentThreadId();
    // Clears the mark only when it holds this thread's ID, so a second call during the same send
    // returns false and another thread never takes it.
    return g_pageLinkThread.compare_exchange_strong(thread, 0);
}

LRESULT SendOptionToMainWindow(const std::wstring& path) {
    return SendCommandLineToMainWindow(L"\"" + path + L"\"");
}

LRESULT SendMainWindowStrings(const std::wstring& script, const std::wstring& language) {
    const std::wstring silent = script + L"%__SILENT__%";
    return SendMessageW(GetMainWindow(), kMsgRunScript, reinterpret_cast<WPARAM>(silent.c_str()),
                        reinterpret_cast<LPARAM>(language.c_str()));
}

std::wstring AskDownloadText(UINT message) {
    return AskDownloadText(GetMainWindow(), message);
}

std::wstring AskDownloadText(HWND mainWindow, UINT message) {
    std::wstring text;
    const auto* answer = reinterpret_cast<const wchar_t*>(
        SendMessageW(mainWindow, message, reinterpret_cast<WPARAM>(&text), 0));
    // The answer may point into text, so it is copied out before text is freed.
    return answer != nullptr ? std::wstring(answer) : std::wstring();
}

LRESULT AnswerDownloadText(WPARAM askersText, const std::wstring& text) {
    if (askersText == 0) {
        // Points into the caller's string, valid only while that string is unchanged.
        return reinterpret_cast<LRESULT>(text.c_str());
    }
    std::wstring& copy = *reinterpret_cast<std::wstring*>(askersText);
    copy = text;
    return reinterpret_cast<LRESULT>(copy.c_str());
}
