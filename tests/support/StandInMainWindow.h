#pragma once
// The player's main window as the tool windows meet it in tests.

#include <windows.h>

#include <string>
#include <vector>

class CWndBase;

namespace testing_support {

// A top-level window of the test's own class that is the main window (GetMainWindow) while it lives;
// the main window named before it comes back when it goes. Its messages go to Answer once it is made.
class StandInMainWindow {
public:
    StandInMainWindow(const wchar_t* className, const wchar_t* title, DWORD style, int x, int y, int width, int height);
    virtual ~StandInMainWindow();
    StandInMainWindow(const StandInMainWindow&) = delete;
    StandInMainWindow& operator=(const StandInMainWindow&) = delete;

    HWND Handle() const { return m_window; }

protected:
    // DefWindowProcW's answer unless the test's window gives its own.
    virtual LRESULT Answer(UINT message, WPARAM wParam, LPARAM lParam);

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    HWND m_window = nullptr;
    HWND m_savedMain = nullptr;
};

// A main window that forwards the download and the playlist block to those windows as the player's
// does (a window without a handle yet, or none given, leaves its block to DefWindowProcW), appends the
// log lines of other threads to the log and records the command lines sent to it to play.
class ForwardingMainWindow : public StandInMainWindow {
public:
    ForwardingMainWindow(const wchar_t* className, const wchar_t* title, DWORD style, int x, int y, int width,
                         int height, const CWndBase* download, const CWndBase* playlist = nullptr);

    std::vector<std::wstring> commandLines; // WM_COPYDATA

protected:
    LRESULT Answer(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    const CWndBase* m_download;
    const CWndBase* m_playlist;
};

} // namespace testing_support
