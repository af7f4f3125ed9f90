/*
 * Keeps one log window per process, which every log object joins, and turns each thread's streamed
 * text into lines shown on it. A log object opens the shared CLogWindow through Open and gets an
 * edit control; the standalone kind also makes that control a tab page. Close undoes this, and the
 * last Close releases the font and posts a quit message. Append gathers text per thread in
 * m_pending, and Flush hands the line to OutputLine. OutputLine records it in the recent list and
 * then writes it directly, through the main window, or through the window's steps, depending on
 * the calling thread.
 */
#include "foundation/CBaseDebug.h"

#include "foundation/CCritSec.h"
#include "foundation/CWndBase.h"
#include "foundation/Handles.h"
#include "foundation/MainWindowMessages.h"
#include "foundation/PrivateMessages.h"
#include "foundation/StringUtil.h"
#include "foundation/WindowSteps.h"

#include <commctrl.h>

#include <algorithm>
#include <climits>
#include <deque>

namespace {

// The property of the same name marks a created window as the log's; WndProc treats a window
// without it as plain.
const wchar_t kClassName[] = L"CBaseDebug";
const wchar_t kPropName[] = L"CBaseDebug";
const wchar_t kToolWindowTitle[] = L"VelaPlayer - 情報ウィンドウ";
const wchar_t kPageTitle[] = L"メッセージ";
const wchar_t kDefaultClearMessage[] = L"ウィンドウのバッファをクリアしました";
// A limit in characters, equal to what SetBufferLimitKilobytes(32) gives: 32 × 1024 = 32768.
constexpr int kDefaultLimit = 32768;
// Pages sit below the tab strip, so OnSize gives them the client height minus 26.
constexpr int kTabHeight = 26;
constexpr int kTabId = 16;
constexpr int kEditId = 1;
constexpr int kProgramIconId = 1000;

// Posted when the tool window's close box is clicked; with window left null, nothing is posted.
struct CloseNotification {
    HWND window = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

// Shared by every log object; ClearBufferIfFull compares an edit control's text length against it.
int g_limit = kDefaultLimit;

// With 40 lines kept, a 41st push drops the oldest, so the count stays at 40.
constexpr size_t kRecentLineCount = 40;

// RememberLine waits for lock, while RecentLines only tries it and gives up when it is held.
struct RecentLineList {
    CCritSec lock;
    std::deque<std::wstring> lines;
};

// Never destroyed: a worker may still log while static destruction runs.
RecentLineList& RecentList() {
    static RecentLineList* list = new RecentLineList;
    return *list;
}

void RememberLine(const std::wstring& line) {
    RecentLineList& list = RecentList();
    CAutoLock lock(list.lock);
    list.lines.push_back(line);
    if (list.lines.size() > kRecentLineCount) {
        list.lines.pop_front();
    }
}

} // namespace

// Counts open log objects in m_refCount; the first object to open becomes the global one.
class CBaseDebug::CLogWindow : public CWndBase {
public:
    // Made by the first log object's Open and never destroyed: it outlives the program's log object at
    // static destruction, and a worker that is not joined may still log while the program ends.
    static CLogWindow& Get() {
        // The reference is bound on the first call only; every later call returns the same object.
        static CLogWindow& window = *new CLogWindow;
        return window;
    }

    // A log object joins; the first one makes the window with its tab strip and font.
    void Open(CBaseDebug* log, Kind kind) {
        ++m_refCount;
        // A later Open takes the global role only while no object holds it, for example after the
        // first one closed.
        if (m_global == nullptr) {
            m_global = log;
        }
        // On failure m_created stays false, so the next Open retries; a window already made is
        // reused, because CreateMainWindow returns true while m_window is set.
        if (!m_created) {
            bool ok = CreateMainWindow(kind);
            if (ok && m_tab == nullptr) {
                ok = CreateTabControl();
            }
            if (ok) {
                if (!m_pages.empty()) {
                    ShowSelectedPage();
                }
                CreateLogFont();
            }
            m_created = ok;
        }
    }

    // A log object leaves with its page, or with its edit control when that is no page.
    void Close(CBaseDebug* log, HWND page, HWND edit) {
        // The post-decrement compares the old count, so only the Close that brings it from 1 to 0
        // tears down the shared font, property and steps.
        if (m_refCount-- == 1) {
            if (m_font) {
                // The controls keep a font handle: give them the stock font before deleting ours.
                for (HWND shown : m_pages) {
                    SendMessageW(shown, WM_SETFONT, 0, FALSE);
                }
                if (m_tab != nullptr) {
                    SendMessageW(m_tab, WM_SETFONT, 0, FALSE);
                }
                m_font.Close();
            }
            if (m_window != nullptr) {
                RemovePropW(m_window, kPropName);
            }
            m_steps->Close();
            PostQuitMessage(0);
        }
        // Only the object that holds the global role clears it.
        if (m_global == log) {
            m_global = nullptr;
        }

        // The tool window's edit control is never a page, so it is found nowhere and is destroyed
        // in the else branch.
        auto found = std::find(m_pages.begin(), m_pages.end(), page);
        if (page != nullptr && found != m_pages.end()) {
            // Taken before the erase: tab items and m_pages share their order, so the same index
            // deletes the matching tab.
            const int index = static_cast<int>(found - m_pages.begin());
            const bool wasShown = m_shownPage == page;
            // Read before the tab item is deleted, since the deletion shifts the selection.
            const bool wasSelected = m_tab != nullptr && TabCtrl_GetCurSel(m_tab) == index;
            DestroyWindow(page);
            m_pages.erase(found);
            if (wasShown) {
                m_shownPage = nullptr;
            }
            if (m_tab != nullptr) {
                TabCtrl_DeleteItem(m_tab, index);
                if (wasSelected && !m_pages.empty()) {
                    // With 3 pages and index 2 selected, 2 remain and next = min(2, 1) = 1, the
                    // new last page; closing index 0 gives next = 0, the page that moved into its
                    // place.
                    const int next = std::min(index, static_cast<int>(m_pages.size()) - 1);
                    TabCtrl_SetCurSel(m_tab, next);
                    ShowSelectedPage();
                }
            }
        } else if (edit != nullptr && IsWindow(edit)) {
            DestroyWindow(edit);
        }
    }

    // Null without a window.
    HWND CreateEditControl() {
        if (m_window == nullptr) {
            return nullptr;
        }
        RECT rect = {};
        // With the 240×400 window this makes a 232×346 control at y = 26. It has no WS_VISIBLE and
        // appears only when ShowSelectedPage shows it as a page.
        GetWindowRect(m_window, &rect);
        const DWORD style =
            WS_CHILD | WS_VSCROLL | WS_HSCROLL | ES_READONLY | ES_AUTOHSCROLL | ES_AUTOVSCROLL | ES_MULTILINE;
        HWND edit = CreateWindowExW(
            0, L"EDIT", L"", style, 0, kTabHeight, (rect.right - rect.left) - 8, (rect.bottom - rect.top) - 54,
            m_window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kEditId)), GetModuleHandleW(nullptr), nullptr);
        if (edit == nullptr) {
            return nullptr;
        }
        // When the window's setup stopped before the font was made, the font handle is null and
        // the control gets the system font.
        SendMessageW(edit, WM_SETFONT, reinterpret_cast<WPARAM>(m_font.Get()), FALSE);
        // Without this the control stops taking text at its default limit, below the clear limit.
        SendMessageW(edit, EM_LIMITTEXT, 0, 0);
        return edit;
    }

    int AddPage(HWND page) {
        // The new page goes at the end, so its index is also the position of its tab item; without
        // a tab strip, the page is still tracked.
        const int index = static_cast<int>(m_pages.size());
        m_pages.push_back(page);
        if (m_tab != nullptr) {
            TCITEMW item = {};
            item.mask = TCIF_TEXT;
            item.pszText = const_cast<wchar_t*>(kPageTitle);
            TabCtrl_InsertItem(m_tab, index, &item);
        }
        // The first page would otherwise stay hidden until the user picks a tab.
        if (m_shownPage == nullptr) {
            ShowSelectedPage();
        }
        return index;
    }

    HWND Window() const { return m_window; }
    HWND TabControl() const { return m_tab; }
    CBaseDebug* Global() const { return m_global; }
    const std::vector<HWND>& Pages() const { return m_pages; }
    void SetCloseNotification(const CloseNotification& close) { m_close = close; }
    // Both steps run on the window's thread from WndProc, and an empty function is skipped.
    void SetSessionEndSteps(std::function<void()> beforeEnd, std::function<void()> endCalledOff) {
        m_beforeSessionEnd = std::move(beforeEnd);
        m_sessionEndCalledOff = std::move(endCalledOff);
    }

    // Lines flushed on other threads reach the window as its steps.
    const std::shared_ptr<CWindowSteps>& Steps() const { return m_steps; }

    bool OnWindowThread() const {
        // Read once into a local; true only on the thread that created the window.
        HWND window = m_window;
        return window != nullptr && GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId();
    }

    LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override {
        // Before the window carries the log's property, and once the last log object has gone, it is a
        // plain window.
        if (GetPropW(window, kPropName) == nullptr) {
            return DefaultProc(window, message, wParam, lParam);
        }
        switch (message) {
        case WM_DESTROY:
            // Lines logged after this are dropped instead of going to a dead window.
            m_steps->Close();
            RemovePropW(window, kPropName);
            m_window = nullptr;
            m_tab = nullptr;
            m_pages.clear();
            m_shownPage = nullptr;
            m_created = false;
            PostQuitMessage(0);
            return 0;
        case WM_SIZE:
            OnSize(LOWORD(lParam), HIWORD(lParam));
            break;
        // The standalone window falls through to the default handling, which destroys it; the tool
        // window swallows the click and at most posts the notification.
        case WM_CLOSE:
            if (m_standalone) {
                break;
            }
            if (m_close.window != nullptr) {
                PostMessageW(m_close.window, m_close.message, m_close.wParam, m_close.lParam);
            }
            return 0;
        // Breaking out lets the default procedure answer the query, after beforeEnd has run.
        case WM_QUERYENDSESSION:
            if (m_beforeSessionEnd) {
                m_beforeSessionEnd();
            }
            break;
        case WM_ENDSESSION:
            // A zero wParam means the session is not ending after all.
            if (!wParam && m_sessionEndCalledOff) {
                m_sessionEndCalledOff();
            }
            break;
        case WM_NOTIFY:
            if (reinterpret_cast<NMHDR*>(lParam)->code == TCN_SELCHANGE && !m_pages.empty()) {
                ShowSelectedPage();
            }
            break;
        // The steps' own handler fills in result, which goes back to whoever sent the step.
        case kMsgWindowStep: {
            LRESULT result = 0;
            m_steps->Handle(window, message, wParam, lParam, result);
            return result;
        }
        default:
            break;
        }
        return DefaultProc(window, message, wParam, lParam);
    }

private:
    bool CreateMainWindow(Kind kind) {
        if (m_window != nullptr) {
            return true;
        }
        // Passing this as the creation parameter lets StaticWndProc attach the object at
        // WM_NCCREATE.
        HINSTANCE instance = GetModuleHandleW(nullptr);
        const bool standalone = kind == Kind::Standalone;
        WNDCLASSEXW wc = MakeWindowClass(kClassName);
        wc.hIcon =
            standalone ? LoadIconW(nullptr, IDI_APPLICATION) : LoadIconW(instance, MAKEINTRESOURCEW(kProgramIconId));
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        if (!RegisterWindowClassOnce(wc)) {
            return false;
        }
        // Both kinds start hidden at 240×400; the standalone window takes the default position and
        // an empty title, and the tool window is placed at 0,0 with its title.
        HWND window = standalone ? CreateWindowExW(0, kClassName, L"", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                                   CW_USEDEFAULT, 240, 400, nullptr, nullptr, instance, this)
                                 : CreateWindowExW(WS_EX_TOOLWINDOW, kClassName, kToolWindowTitle, WS_OVERLAPPEDWINDOW,
                                                   0, 0, 240, 400, nullptr, nullptr, instance, this);
        if (window == nullptr) {
            return false;
        }
        m_window = window;
        m_standalone = standalone;
        // Messages sent during creation arrived before this line, so the property check handed
        // them to DefaultProc.
        SetPropW(window, kPropName, reinterpret_cast<HANDLE>(m_global));
        m_steps->Open(window);
        return true;
    }

    bool CreateTabControl() {
        INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_TAB_CLASSES};
        // The tab class must be registered this way before the tab strip can be created.
        InitCommonControlsEx(&icc);
        m_tab = CreateWindowExW(0, WC_TABCONTROLW, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, 240, kTabHeight,
                                m_window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kTabId)),
                                GetModuleHandleW(nullptr), nullptr);
        return m_tab != nullptr;
    }

    void CreateLogFont() {
        // The font is made once and kept until the last Close; a later call only sets it on the
        // tab strip again.
        if (!m_font) {
            m_font.Reset(CreateFontW(14, 0, 0, 0, 100, FALSE, FALSE, FALSE, SHIFTJIS_CHARSET, 0, 0, 0, 18, L"Tahoma"));
        }
        SendMessageW(m_tab, WM_SETFONT, reinterpret_cast<WPARAM>(m_font.Get()), FALSE);
    }

    void ShowSelectedPage() {
        if (m_pages.empty()) {
            return;
        }
        // Clamped, for example, from -1 (no selection) to 0, or from 3 to 1 when two pages remain.
        int selected = m_tab != nullptr ? TabCtrl_GetCurSel(m_tab) : 0;
        const int count = static_cast<int>(m_pages.size());
        if (selected >= count) {
            selected = count - 1;
        }
        if (selected < 0) {
            selected = 0;
        }
        // The previous page is hidden only when a different page replaces it.
        if (m_shownPage != nullptr && m_shownPage != m_pages[selected]) {
            ShowWindow(m_shownPage, SW_HIDE);
        }
        m_shownPage = m_pages[selected];
        ShowWindow(m_shownPage, SW_SHOW);
    }

    void OnSize(int width, int height) {
        MoveWindow(m_tab, 0, 0, width, kTabHeight, TRUE);
        for (HWND page : m_pages) {
            MoveWindow(page, 0, kTabHeight, width, height - kTabHeight, TRUE);
        }
    }

    // Not the base's handle, which is set at WM_NCCREATE and cleared at WM_NCDESTROY: the log's window
    // is known once it carries the log's property, until the log's own handling of WM_DESTROY.
    HWND m_window = nullptr;
    HWND m_tab = nullptr;
    CGdiObject<HFONT> m_font;
    // Counts log objects between Open and Close.
    int m_refCount = 0;
    bool m_created = false;
    std::vector<HWND> m_pages;
    HWND m_shownPage = nullptr;
    CloseNotification m_close;
    std::function<void()> m_beforeSessionEnd;
    std::function<void()> m_sessionEndCalledOff;
    CBaseDebug* m_global = nullptr;
    bool m_standalone = false;
    std::shared_ptr<CWindowSteps> m_steps = std::make_shared<CWindowSteps>();
};

CBaseDebug::CBaseDebug() : m_kind(Kind::ToolWindow), m_clearMessage(kDefaultClearMessage) {
    // Makes an edit control but adds no page for it, so no tab shows it.
    Open();
    CreateEditControl();
}

CBaseDebug::CBaseDebug(const wchar_t* clearMessage)
    : m_kind(Kind::Standalone), m_clearMessage(clearMessage != nullptr ? clearMessage : kDefaultClearMessage) {
    OutputDebugStringW(L"CBaseDebug\n");
    Open();
    if (CreateEditControl()) {
        AddPage(m_edit);
    }
}

CBaseDebug::~CBaseDebug() {
    // Leaves the window, dropping the page or edit control and ending the teardown when this was
    // the last object.
    Close();
}

CBaseDebug* CBaseDebug::Global() {
    return CLogWindow::Get().Global();
}
HWND CBaseDebug::GetWindow() {
    return CLogWindow::Get().Window();
}
HWND CBaseDebug::GetTabControl() {
    return CLogWindow::Get().TabControl();
}
int CBaseDebug::GetPageCount() {
    return static_cast<int>(CLogWindow::Get().Pages().size());
}

HWND CBaseDebug::GetPage(int index) {
    const auto& pages = CLogWindow::Get().Pages();
    // Out-of-range indexes, including negative ones, give null.
    return index >= 0 && index < static_cast<int>(pages.size()) ? pages[index] : nullptr;
}

void CBaseDebug::SetCloseNotification(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    CLogWindow::Get().SetCloseNotification(CloseNotification{window, message, wParam, lParam});
}

void CBaseDebug::SetSessionEndSteps(std::function<void()> beforeEnd, std::function<void()> endCalledOff) {
    CLogWindow::Get().SetSessionEndSteps(std::move(beforeEnd), std::move(endCalledOff));
}

void CBaseDebug::SetBufferLimitKilobytes(int kilobytes) {
    // A limit of 0 or below would wipe every line at once.
    g_limit = kilobytes > 0 && kilobytes <= INT_MAX / 1024 ? kilobytes * 1024 : kDefaultLimit;
}

int CBaseDebug::GetBufferLimit() {
    return g_limit;
}

void CBaseDebug::Open() {
    CLogWindow::Get().Open(this, m_kind);
}

void CBaseDebug::Close() {
    CLogWindow::Get().Close(this, m_page, m_edit);
    // Both handles are cleared once the window has released them.
    m_page = nullptr;
    m_edit = nullptr;
}

bool CBaseDebug::CreateEditControl() {
    m_edit = CLogWindow::Get().CreateEditControl();
    return m_edit != nullptr;
}

int CBaseDebug::AddPage(HWND page) {
    m_page = page;
    return CLogWindow::Get().AddPage(page);
}

CBaseDebug& CBaseDebug::operator<<(const wchar_t* text) {
    if (text == nullptr) {
        return *this;
    }
    // Only a text that is exactly a line break ends the line; "a\n" is appended as it stands.
    if (wcscmp(text, L"\n") == 0 || wcscmp(text, L"\r\n") == 0) {
        Flush();
        return *this;
    }
    return Append(text);
}

CBaseDebug& CBaseDebug::operator<<(const std::wstring& text) {
    return Append(text);
}
CBaseDebug& CBaseDebug::operator<<(const char* text) {
    // The converted text goes through the wchar_t overload, so a narrow "\n" also ends the line.
    return text != nullptr ? *this << AnsiToWide(text).c_str() : *this;
}
CBaseDebug& CBaseDebug::operator<<(const std::string& text) {
    // This goes straight to Append, so a std::string line break, like a std::wstring one, is
    // appended rather than flushed.
    return Append(AnsiToWide(text));
}

CBaseDebug& CBaseDebug::Append(const std::wstring& text) {
    CAutoLock guard(m_pendingLock);
    // Keyed by thread ID, so pieces streamed by different threads never mix within a line.
    m_pending[GetCurrentThreadId()] += text;
    return *this;
}

void CBaseDebug::Flush() {
    std::wstring line;
    {
        CAutoLock guard(m_pendingLock);
        auto found = m_pending.find(GetCurrentThreadId());
        if (found != m_pending.end()) {
            // The text is swapped out under the lock and written after it is released, so output
            // to the window never holds m_pendingLock. With nothing pending, the line is empty.
            line.swap(found->second);
            m_pending.erase(found);
        }
    }
    OutputLine(line);
}

std::vector<std::wstring> CBaseDebug::RecentLines() {
    RecentLineList& list = RecentList();
    CTryLock lock(list.lock);
    if (!lock) {
        return {};
    }
    return std::vector<std::wstring>(list.lines.begin(), list.lines.end());
}

void CBaseDebug::OutputLine(const std::wstring& line) {
    // Recorded before the window check, so lines are kept even when no window exists.
    RememberLine(line);
    const CLogWindow& logWindow = CLogWindow::Get();
    HWND window = logWindow.Window();
    if (window == nullptr) {
        return;
    }
    // On the window's thread, the line is written at once. Off it, the global log object uses the
    // main window while one exists, and any other case runs the write as one of the window's
    // steps.
    if (logWindow.OnWindowThread()) {
        OutputOnUiThread(line);
    } else if (HWND main = GetMainWindow(); main != nullptr && this == logWindow.Global()) {
        LogViaMainWindow(line);
    } else {
        logWindow.Steps()->Run([this, &line] { OutputOnUiThread(line); });
    }
}

void CBaseDebug::OutputOnUiThread(const std::wstring& line) {
    if (m_kind == Kind::Standalone) {
        AppendLineIfVisible(line);
    } else {
        AppendLine(line);
    }
}

bool CBaseDebug::AppendLine(const std::wstring& text) {
    // Without an edit control the line is dropped, yet true is still returned.
    if (m_edit == nullptr) {
        return true;
    }
    const std::wstring withBreak = text + L"\r\n";
    const int length = GetWindowTextLengthW(m_edit);
    // Putting the caret at the end makes EM_REPLACESEL append, whatever the user had selected.
    SendMessageW(m_edit, EM_SETSEL, length, length);
    SendMessageW(m_edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(withBreak.c_str()));
    SendMessageW(m_edit, WM_VSCROLL, SB_BOTTOM, 0);
    return ClearBufferIfFull();
}

bool CBaseDebug::AppendLineIfVisible(const std::wstring& text) {
    // Visibility of the shared window decides this, not visibility of the edit control.
    if (m_edit == nullptr || !IsWindowVisible(CLogWindow::Get().Window())) {
        return false;
    }
    const std::wstring withBreak = text + L"\r\n";
    const int length = GetWindowTextLengthW(m_edit);
    SendMessageW(m_edit, EM_SETSEL, length, length);
    SendMessageW(m_edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(withBreak.c_str()));
    ClearBufferIfFull();
    return true;
}

bool CBaseDebug::ClearBufferIfFull() {
    // With limit 32768 and a text length of 32770, the whole text, including the line just added,
    // is replaced by the clear message.
    if (m_edit != nullptr && GetWindowTextLengthW(m_edit) > g_limit) {
        SetWindowTextW(m_edit, m_clearMessage.c_str());
    }
    return true;
}

CBaseDebug& EndLine(CBaseDebug& log) {
    // Lets EndLine sit in a << chain through the manipulator overload.
    log.Flush();
    return log;
}
