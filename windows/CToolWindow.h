#pragma once
// The base of the player's tool windows (download, playlist, information, comment list, comment
// post): what they share once. A tool window says its shape (class name, ini section, block of
// forwarded messages, View command); the base makes it on first use, shows and hides it, tells its
// owner when the user closes it, and offers the message loop its accelerators and dialog keys. The
// process's tool windows are listed in ToolWindows.h, which the main window, the message loop and the
// close go through.
//
// Thread use: UI thread.

#include "windows/AppSettings.h"
#include "foundation/CWndBase.h"
#include "windows/IPlayerHost.h"

#include <windows.h>

#include <string>
#include <vector>

// What a tool window posts to its owner when the user closes it.
struct NotifyTarget {
    HWND owner = nullptr;
    HMENU menu = nullptr;
    UINT message = WM_COMMAND;
    WPARAM commandId = 0;
    LPARAM lParam = 0;

    void Post() const {
        if (owner != nullptr) {
            PostMessageW(owner, message, commandId, lParam);
        }
    }
};

// The lParam of the View command that a tool window (or the log window) posts when the user closed
// it; a menu's command has 0 and a control's its handle, which is never 1.
constexpr LPARAM kToolWindowClosedNotice = 1;

// When a call of Show makes a missing window.
enum class ToolWindowMaking {
    // Whenever it is missing.
    EachShow,
    // Only by a call that shows it, and only once: a failed creation is not tried again.
    FirstShowOnce,
};

// What a message of the window's block does while the window is missing.
enum class ToolWindowMissing {
    // It is made and shown, and its View setting set.
    MakeShown,
    // It is made hidden, so that what the message asks is there when it is opened later.
    MakeHidden,
    // Nothing is made; of the block only the handle query is answered (0 without the window).
    AnswerHandleOnly,
};

struct ToolWindowShape {
    const wchar_t* className;
    // Its section of velaplayer.ini.
    const wchar_t* section;
    // The caption is the program's title followed by this.
    const wchar_t* titleSuffix;
    // The first message of the block (kBlockSize messages) the main window forwards to it, and the one
    // of them that returns its handle.
    UINT block;
    UINT handleMessage;
    // The View menu's command that shows and hides it, which it also posts when the user closes it, and
    // the main setting that says it is shown.
    UINT viewCommand;
    bool AppSettings::*shown;
    ToolWindowMaking making;
    ToolWindowMissing missing;
    // Made hidden when the main window is made (the playlist loads its list, the download window its rows).
    bool madeAtStart;
};

class CToolWindow : public CWndBase {
public:
    explicit CToolWindow(const ToolWindowShape& shape) : m_shape(shape), m_title(shape.titleSuffix) {}

    const ToolWindowShape& GetShape() const { return m_shape; }
    // The player the window serves, the program's title (the caption is made from it) and the path of
    // velaplayer.ini.
    void Init(IPlayerHost& host, const std::wstring& appTitle, const std::wstring& settingsPath);
    void SetNotify(const NotifyTarget& target) { m_notify = target; }
    const NotifyTarget& GetNotify() const { return m_notify; }

    // Makes the window when it is missing (as the shape's making says), reading its settings, then
    // ShowWindow. False while there is no window.
    bool Show(int showCommand);
    // At the program's end: the window goes (saving its settings as it does), then what it must wait for.
    void Destroy();
    HWND GetHandle() const { return GetWindowHandle(); }
    // The player the window serves (null before Init); its workers may ask it too.
    IPlayerHost* GetHost() const { return m_pHost; }
    // The host's main window, where the window sends the player's messages; null without a host. Any
    // thread (the host is given before the window is made).
    HWND GetMainWindow() const { return m_pHost != nullptr ? m_pHost->GetMainWindow() : nullptr; }
    const std::wstring& GetTitle() const { return m_title; }
    const std::wstring& GetSettingsPath() const { return m_settingsPath; }

    // The window's accelerator table (null without one) and its modeless dialog (the Find dialog),
    // whose activity counts as the window's own for the accelerators.
    virtual HACCEL GetAccelerator() const { return nullptr; }
    virtual HWND GetDialogWindow() const { return nullptr; }
    // The message loop's keys while the window (or its dialog) is active: true when taken.
    virtual bool TranslateKeys(MSG& message);
    // The windows whose dialog navigation (IsDialogMessage) the message loop runs.
    virtual std::vector<HWND> GetDialogKeyWindows() const { return {}; }

    // What every tool window does alike, then the window's own procedure.
    LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) final;

protected:
    ~CToolWindow() override = default;

    // The window's own messages; the rules of CWndBase::WndProc hold (a dialog's result through
    // DialogResult).
    virtual LRESULT ToolWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) = 0;
    // A dialog procedure hands its message result over through DWLP_MSGRESULT.
    static LRESULT DialogResult(HWND window, LRESULT value);
    // The user closed the window (its close box or a menu item): the owner hides it and clears its setting.
    void NotifyClosed() const { m_notify.Post(); }

    const std::wstring& GetAppTitle() const { return m_appTitle; }
    const wchar_t* GetSection() const { return m_shape.section; }

    // Registers the class and makes the window; false when it could not.
    virtual bool MakeWindow() = 0;
    // Right after MakeWindow succeeded.
    virtual void ReadSettings() {}
    // On WM_DESTROY, before the window's own procedure sees it: its section of velaplayer.ini, and the
    // lists it keeps, while its controls still hold what they show.
    virtual void WriteSettings() {}
    // After the first ShowWindow of a window just made.
    virtual void OnFirstShown() {}
    // After Destroy: what must end before the program does (the window's workers).
    virtual void AfterDestroy() {}
    // After Init: what the window derives from the paths.
    virtual void OnInit() {}

private:
    const ToolWindowShape m_shape;
    NotifyTarget m_notify;
    IPlayerHost* m_pHost = nullptr;
    std::wstring m_appTitle;
    std::wstring m_title;
    std::wstring m_settingsPath;
    bool m_makingTried = false;
};
