/*
 * Builds and runs the comment list tool window: it registers the window class, creates an
 * owner-data report list view and a status bar, routes the window's messages to handlers, and
 * reads and writes the window's place, column widths and order, sort mark and options in the
 * settings file. The list view holds no items of its own and asks AnswerListRequest for each cell,
 * which reads m_rows, so the table and the view's item count must change together. Commands and
 * most list notifications are dropped while IsBusy holds. Workers reach the window only through
 * m_link->steps, which OnCreate opens and which OnDestroy and the destructor close before waiting
 * a bounded time for the workers.
 */
#include "CWndCommentList/CWndCommentList.h"

#include "CWndCommentList/CommentListResource.h"
#include "foundation/CIniFile.h"
#include "foundation/CToolTip.h"
#include "foundation/CWorkerThread.h"
#include "foundation/PathUtil.h"
#include "foundation/StringUtil.h"
#include "foundation/WindowUtil.h"
#include "windows/ToolWindowCommands.h"
#include "windows/ToolWindowSections.h"

#include <commctrl.h>
#include <shellapi.h>

namespace {

// The smallest int32_t, used as the default for the left and top keys so that LoadSettings can
// tell a missing position from any ordinary stored coordinate.
constexpr int32_t kNotSet = static_cast<int32_t>(0x80000000);
// Workers stop at their next step once the window goes; this only bounds a wait that should not end.
constexpr DWORD kWorkerEndWaitMs = 10000;

// One list column: its header text, the settings key its width is saved under, and the width used
// when nothing is saved.
struct ColumnInfo {
    const wchar_t* header;
    const wchar_t* widthKey; // null: the width is not saved
    int width;
};

// Indexed by comment_column values in OnCreate, LoadSettings and WriteSettings, so the order of
// entries must match those indexes. The width loops stop before comment_column::kSpare, so the
// null key of the last entry is never passed to the settings file.
const ColumnInfo kColumns[comment_column::kCount] = {
    {L"表示", L"ColumnWidthVideoPos", 60},    {L"コメント", L"ColumnWidthComment", 260},
    {L"ID", L"ColumnWidthID", 100},           {L"書き込み時間", L"ColumnWidthPostTime", 90},
    {L"No.", L"ColumnWidthNo", 75},           {L"コマンド", L"ColumnWidthCommand", 75},
    {L"ﾌﾟﾚﾐｱﾑ", L"ColumnWidthPremium", 55},   {L"削除", L"ColumnWidthDelete", 40},
    {L"", nullptr, 50},
};

// UpdateMenu enables these commands only while the list has at least one row; the kNeedSelection
// commands need at least one selected row.
const UINT kNeedRows[] = {IDM_CL_CLEAR, IDM_CL_GROUP_BY_ID, IDM_CL_SELECT_ALL};
const UINT kNeedSelection[] = {IDM_CL_SEEK,  IDM_CL_COPY_COMMENT, IDM_CL_COPY_ID,        IDM_CL_COPY_COMMAND,
                               IDM_CL_NG_ID, IDM_CL_NG_WORD,      IDM_CL_NG_COMMAND,     IDM_CL_SELECT_SAME_ID,
                               IDM_CL_SORT_SELECTED};

} // namespace

// Swallowing WM_KILLFOCUS keeps the list view from learning that it lost the focus, so its
// selection keeps the focused look; every other message goes to the default handling.
LRESULT CWndCommentListSub::WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_KILLFOCUS) {
        return 0;
    }
    return DefaultProc(window, message, wParam, lParam);
}

// The shape the CToolWindow base is built from; RegisterWindowClass and CreateMainWindow take the
// class name from it through GetShape.
const ToolWindowShape kCommentListShape = {L"CWndCommentList",
                                           kCommentListSection,
                                           L" - コメントリスト",
                                           kCommentListBlock,
                                           kMsgCommentListHandle,
                                           IDM_VIEW_COMMENT_LIST,
                                           &AppSettings::ViewCommentList,
                                           ToolWindowMaking::EachShow,
                                           ToolWindowMissing::MakeHidden,
                                           false};

CWndCommentList::CWndCommentList() : CToolWindow(kCommentListShape) {
    // Paired with the CoUninitialize in the destructor, on the thread that constructs the object.
    CoInitialize(nullptr);
}

// The order matters: closing the link first makes every load stale and stops new steps, the wait
// then lets running workers finish their current step, and only after that is COM released.
CWndCommentList::~CWndCommentList() {
    // A window that outlives the object (the base detaches from it) must not run steps any more.
    CloseWorkerLink();
    WaitForWorkers(kWorkerEndWaitMs);
    CoUninitialize();
}

// Empty when there is no host, so ShiftRowTimes then finds the playing path only if an empty path
// was listed.
std::wstring CWndCommentList::PlayingCommentPath() const {
    return GetHost() != nullptr ? GetHost()->GetPlayingCommentPath() : std::wstring();
}

bool CWndCommentList::MakeWindow() {
    return RegisterWindowClass() && CreateMainWindow();
}

void CWndCommentList::ReadSettings() {
    LoadSettings();
}

// OnDestroy has already closed the link, so the workers found here can only be ending; the wait is
// bounded by kWorkerEndWaitMs.
void CWndCommentList::AfterDestroy() {
    WaitForWorkers(kWorkerEndWaitMs);
}

// The name and COM flag go to the steps object with the body; true only when the worker actually
// started, and StartLoad resets m_openLoad when it did not.
bool CWndCommentList::StartListWorker(const wchar_t* name, bool com, std::function<void()> body) {
    return m_link->steps->StartWorker({name, com}, std::move(body)).IsStarted();
}

void CWndCommentList::CloseWorkerLink() {
    // Every load in progress is stale from here on.
    ++m_link->generation;
    m_link->steps->Close();
}

void CWndCommentList::WaitForWorkers(DWORD timeoutMs) {
    // Stale workers end at their next step; meanwhile they may send log lines to this thread's windows.
    m_link->steps->WaitForWorkers(timeoutMs);
}

// False while no window exists; while a load runs, BeginLoad and AddComments set progress titles,
// so the comparison with GetTitle marks the window busy until EndLoad restores it.
bool CWndCommentList::IsBusy() const {
    return m_hWnd != nullptr && GetWindowTextString(m_hWnd) != GetTitle();
}

bool CWndCommentList::RegisterWindowClass() {
    WNDCLASSEXW wc = MakeWindowClass(GetShape().className);
    wc.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    wc.hIconSm = LoadIconW(nullptr, IDI_APPLICATION);
    wc.lpszMenuName = MAKEINTRESOURCEW(IDR_COMMENTLIST_MENU);
    return RegisterWindowClassOnce(wc);
}

bool CWndCommentList::CreateMainWindow() {
    HWND window = CreateWindowExW(WS_EX_CONTROLPARENT | WS_EX_TOOLWINDOW, GetShape().className, GetTitle().c_str(),
                                  WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, 0, 400, 440, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), this);
    // The size 400 by 440 matches the defaults LoadSettings uses when no width or height is
    // stored.
    return window != nullptr;
}

// Returning -1 makes window creation fail; the steps object is opened only once the list view
// exists, so a failed creation leaves the workers' link unopened.
LRESULT CWndCommentList::OnCreate(HWND window) {
    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
    DragAcceptFiles(window, TRUE);
    // Owner data: the list view asks the table for what it shows. Items of its own cost Wine's list
    // view over a kilobyte a row before any text, some 400 MB for 100,000 comments.
    m_list = CreateWindowExW(WS_EX_CLIENTEDGE, WC_LISTVIEWW, L"",
                             WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_BORDER | WS_TABSTOP | LVS_REPORT |
                                 LVS_SHOWSELALWAYS | LVS_OWNERDATA,
                             0, 0, 0, 0, window, reinterpret_cast<HMENU>(IDC_COMMENTLIST_LIST),
                             GetModuleHandleW(nullptr), nullptr);
    if (m_list == nullptr) {
        return -1;
    }
    m_link->steps->Open(window);
    CWndBase::Attach(m_list, &m_listSub);
    for (int column = 0; column < comment_column::kCount; ++column) {
        LVCOLUMNW lvc = {};
        lvc.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
        lvc.pszText = const_cast<wchar_t*>(kColumns[column].header);
        lvc.cx = kColumns[column].width;
        lvc.iSubItem = column;
        SendMessageW(m_list, LVM_INSERTCOLUMNW, column, reinterpret_cast<LPARAM>(&lvc));
    }
    // The spare last column gets 50 pixels here, and LoadSettings never restores a width for it.
    SendMessageW(m_list, LVM_SETCOLUMNWIDTH, comment_column::kSpare, 50);
    SendMessageW(m_list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0,
                 LVS_EX_GRIDLINES | LVS_EX_HEADERDRAGDROP | LVS_EX_FULLROWSELECT | LVS_EX_LABELTIP);
    SetupListToolTips(m_list);
    m_statusBar.CreateStatusBar(window, {110, -1}, IDC_COMMENTLIST_STATUS);
    m_accelerator.Reset(LoadAcceleratorsW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_COMMENTLIST_ACCEL)));
    UpdateMenu(nullptr);
    return 0;
}

// Dropping m_openLoad and the idle steps means RunWhenIdle steps that were waiting for a load
// never run once the window is being destroyed.
void CWndCommentList::OnDestroy() {
    CloseWorkerLink();
    m_openLoad = 0;
    m_idleSteps.clear();
    m_listSub.Detach();
    m_accelerator.Reset();
}

// The status bar sizes itself on WM_SIZE; the list fills the rest, for example a client 400 high
// with a 22-pixel bar gives a list 378 high. Without a status bar the rectangle stays zero and the
// list takes the whole height.
void CWndCommentList::OnSize() {
    RECT client = {};
    GetClientRect(m_hWnd, &client);
    RECT status = {};
    if (m_statusBar.m_hWnd != nullptr) {
        SendMessageW(m_statusBar.m_hWnd, WM_SIZE, 0, 0);
        GetWindowRect(m_statusBar.m_hWnd, &status);
    }
    MoveWindow(m_list, 0, 0, client.right, client.bottom - (status.bottom - status.top), TRUE);
}

LRESULT CWndCommentList::ToolWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // The find dialog's registered message has no fixed value, so it is checked before the switch;
    // FR_DOWN maps to direction 1 (down), its absence to 2 (up).
    if (m_findMessage != 0 && message == m_findMessage) {
        FindNext((m_find.Flags & FR_DOWN) != 0 ? 1 : 2);
        return 0;
    }
    switch (message) {
    case WM_CREATE:
        return OnCreate(window);
    case WM_DESTROY:
        OnDestroy();
        return 0;
    // The default handling runs first; the members are reset afterwards so a window made again
    // starts with an empty table, a new status bar and no find dialog.
    case WM_NCDESTROY: {
        const LRESULT result = DefaultProc(window, message, wParam, lParam);
        m_list = nullptr;
        // The rows were the gone list's: a window made again starts empty, as its list view does.
        m_rows.Clear();
        m_statusBar = CStatusBar();
        m_findDialog = nullptr;
        return result;
    }
    case WM_SIZE:
        OnSize();
        return 0;
    case WM_NOTIFY:
        return OnNotify(reinterpret_cast<NMHDR*>(lParam));
    case WM_COMMAND:
        OnCommand(LOWORD(wParam));
        return 0;
    case WM_DROPFILES:
        OnDropFiles(reinterpret_cast<HDROP>(wParam));
        return 0;
    // Left clicks on the frame itself are consumed without the default handling.
    case WM_LBUTTONDOWN:
        return 0;
    case kMsgCommentListListHandle:
        return reinterpret_cast<LRESULT>(m_list);
    case kMsgCommentListHandle:
        return reinterpret_cast<LRESULT>(window);
    // wParam carries a pointer to a wide string, read during this call; a zero wParam is ignored.
    case kMsgCommentListSelectId:
        if (wParam != 0) {
            SelectSameIdAsync(reinterpret_cast<const wchar_t*>(wParam));
        }
        return 0;
    // Steps sent by workers are run by the steps object, which also sets the reply returned to the
    // sender.
    case kMsgWindowStep: {
        LRESULT result = 0;
        m_link->steps->Handle(window, message, wParam, lParam, result);
        return result;
    }
    case kMsgCommentListRefreshMenu:
        // Cleared first so the next row change can post another refresh; while busy the refresh is
        // skipped and left to a later UpdateMenu, such as EndLoad's.
        m_menuRefreshPosted = false;
        if (!IsBusy()) {
            UpdateMenu(nullptr);
        }
        return 0;
    default:
        return DefaultProc(window, message, wParam, lParam);
    }
}

// The currency check runs inside the step, on the window's thread, so a load overtaken after the
// step was sent still does nothing. The result is true only when the step ran, which tells the
// loading worker to stop on false.
bool CWndCommentList::RunLoadStep(WorkerLink& link, unsigned load, const std::function<void()>& step) {
    bool ran = false;
    link.steps->Run([&] {
        if (link.IsCurrent(load)) {
            step();
            ran = true;
        }
    });
    return ran;
}

// Answered before the busy check in OnNotify, because an owner-data list still needs its texts
// while a load or sort runs.
bool CWndCommentList::AnswerListRequest(NMHDR* header, LRESULT& result) {
    result = 0;
    switch (header->code) {
    case LVN_GETDISPINFOW: {
        LVITEMW& item = reinterpret_cast<NMLVDISPINFOW*>(header)->item;
        if ((item.mask & LVIF_TEXT) != 0) {
            // The table writes at most cchTextMax characters into the list view's own buffer.
            m_rows.CopyCellText(item.iItem, item.iSubItem, item.pszText, item.cchTextMax);
        }
        return true;
    }
    case LVN_ODFINDITEMW: {
        // Typing in the list finds a row by its label, the time column.
        const NMLVFINDITEMW* find = reinterpret_cast<const NMLVFINDITEMW*>(header);
        // Only string and partial searches with a text are served; any other search answers -1,
        // which the list view takes as no match. The partial and wrap flags go to FindLabel, which
        // starts from iStart.
        const bool byText = (find->lvfi.flags & (LVFI_STRING | LVFI_PARTIAL)) != 0 && find->lvfi.psz != nullptr;
        result = byText ? m_rows.FindLabel(find->lvfi.psz, (find->lvfi.flags & LVFI_PARTIAL) != 0, find->iStart,
                                           (find->lvfi.flags & LVFI_WRAP) != 0)
                        : -1;
        return true;
    }
    // The rows are already in memory, so there is nothing to prepare.
    case LVN_ODCACHEHINT:
        return true;
    case LVN_DELETEALLITEMS:
        // Whoever empties the list, the table goes with it.
        m_rows.Clear();
        return true;
    default:
        return false;
    }
}

LRESULT CWndCommentList::OnNotify(NMHDR* header) {
    LRESULT answer = 0;
    // List view requests are served first and return their own answer; everything else falls
    // through to the busy check.
    if (header != nullptr && header->hwndFrom == m_list && AnswerListRequest(header, answer)) {
        return answer;
    }
    if (IsBusy()) {
        return 0;
    }
    if (header != nullptr && header->hwndFrom == m_list) {
        switch (header->code) {
        case LVN_COLUMNCLICK: {
            const int column = reinterpret_cast<const NMLISTVIEW*>(header)->iSubItem;
            // Clicks on the spare column, or any index at or past it, are ignored.
            if (column >= 0 && column < comment_column::kSpare) {
                OnColumnClick(column);
            }
            break;
        }
        case LVN_ITEMCHANGED:
        case LVN_ODSTATECHANGED:
            // Only LVN_ITEMCHANGED names a single row for the check mark; LVN_ODSTATECHANGED
            // covers a range and only triggers the menu refresh.
            if (header->code == LVN_ITEMCHANGED) {
                OnCheckStateChanged(reinterpret_cast<const NMLISTVIEW*>(header)->iItem);
            }
            // Selecting every row changes every row: the menu follows once the changes are done.
            if (!m_menuRefreshPosted) {
                // The flag is set only when the post succeeded, so a failed post does not block
                // later refreshes. This branch returns without calling UpdateMenu.
                m_menuRefreshPosted = PostMessageW(m_hWnd, kMsgCommentListRefreshMenu, 0, 0) != FALSE;
            }
            return 0;
        case NM_RCLICK:
            ShowContextMenu();
            break;
        case NM_DBLCLK:
        case NM_RETURN:
            SeekToSelected();
            break;
        default:
            break;
        }
    }
    // Every other notification from a non-busy window refreshes the menu and status text at once.
    UpdateMenu(nullptr);
    return 0;
}

// Dropped entirely while busy; an unknown command returns without refreshing the menu.
void CWndCommentList::OnCommand(UINT id) {
    if (IsBusy()) {
        return;
    }
    switch (id) {
    case IDM_CL_OPEN:
        OpenCommentFile();
        break;
    case IDM_CL_CLEAR:
        ClearRows();
        // With no last target, the next play position makes auto-scroll look for a row again.
        m_lastScrollTarget.clear();
        break;
    case IDM_CL_CLOSE:
        NotifyClosed();
        break;
    case IDM_CL_SEEK:
        SeekToSelected();
        break;
    case IDM_CL_COPY_COMMENT:
        CopySelection(comment_column::kText, m_hWnd);
        break;
    case IDM_CL_COPY_ID:
        CopySelection(comment_column::kId, m_hWnd);
        break;
    case IDM_CL_COPY_COMMAND:
        CopySelection(comment_column::kCommand, m_hWnd);
        break;
    case IDM_CL_NG_ID:
        AddExcludeId();
        break;
    case IDM_CL_NG_WORD:
        AddExcludeWord();
        break;
    case IDM_CL_NG_COMMAND:
        AddExcludeCommand();
        break;
    case IDM_CL_SELECT_SAME_ID:
        SelectSameId(m_hWnd, L"");
        break;
    case IDM_CL_GROUP_BY_ID:
        SortByPostCount();
        break;
    case IDM_CL_SELECT_ALL:
        SelectAll();
        break;
    case IDM_CL_SORT_SELECTED:
        SortBySelection();
        break;
    case IDM_CL_FIND:
        ShowFindDialog();
        break;
    case IDM_CL_FIND_DOWN:
        FindDown();
        break;
    case IDM_CL_FIND_UP:
        FindUp();
        break;
    case IDM_CL_AUTO_SCROLL:
        ConfirmSortForAutoScroll();
        break;
    case IDM_CL_VIEW_LAST_LINE:
        m_autoViewLastLine = !m_autoViewLastLine;
        break;
    default:
        return;
    }
    UpdateMenu(nullptr);
}

// Only the first dropped file is considered, and only when its extension, compared in lower case,
// is .xml; for example C:\a.b\file has its last dot before the last slash and is skipped, while
// C:\x\c.XML is loaded. DragFinish runs either way.
void CWndCommentList::OnDropFiles(HDROP drop) {
    if (DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0) > 0) {
        const UINT length = DragQueryFileW(drop, 0, nullptr, 0);
        // One extra character for the terminator DragQueryFileW writes; the resize then drops it.
        std::wstring path(length + 1, L'\0');
        DragQueryFileW(drop, 0, &path[0], length + 1);
        path.resize(length);
        const size_t dot = path.find_last_of(L'.');
        const size_t slash = path.find_last_of(L"\\/");
        if (dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash) &&
            ToLower(path.substr(dot)) == L".xml") {
            LoadFileAsync(path);
        }
    }
    DragFinish(drop);
}

// A null menu means the window's own menu bar; ShowContextMenu passes its popup instead. The
// status text is refreshed even when there is no menu.
void CWndCommentList::UpdateMenu(HMENU menu) {
    if (m_hWnd == nullptr) {
        return;
    }
    if (menu == nullptr) {
        menu = GetMenu(m_hWnd);
    }
    if (menu != nullptr) {
        const bool hasRows = SendMessageW(m_list, LVM_GETITEMCOUNT, 0, 0) > 0;
        const bool hasSelection = SendMessageW(m_list, LVM_GETSELECTEDCOUNT, 0, 0) > 0;
        for (UINT id : kNeedRows) {
            EnableMenuItem(menu, id, MF_BYCOMMAND | (hasRows ? MF_ENABLED : MF_GRAYED));
        }
        for (UINT id : kNeedSelection) {
            EnableMenuItem(menu, id, MF_BYCOMMAND | (hasSelection ? MF_ENABLED : MF_GRAYED));
        }
        CheckMenuItem(menu, IDM_CL_AUTO_SCROLL, MF_BYCOMMAND | (m_autoScroll ? MF_CHECKED : MF_UNCHECKED));
        CheckMenuItem(menu, IDM_CL_VIEW_LAST_LINE, MF_BYCOMMAND | (m_autoViewLastLine ? MF_CHECKED : MF_UNCHECKED));
    }
    UpdateStatusText();
}

// Part 0 shows the last selected row (counted from 1) over the row count, for example " 4 / 10"
// when row index 3 is the lowest selected of 10, or " - / 10" with nothing selected; part 1 shows
// the file name of the last entry in m_loadedFiles.
void CWndCommentList::UpdateStatusText() {
    if (m_statusBar.m_hWnd == nullptr) {
        return;
    }
    const int count = static_cast<int>(SendMessageW(m_list, LVM_GETITEMCOUNT, 0, 0));
    int last = -1;
    if (SendMessageW(m_list, LVM_GETSELECTEDCOUNT, 0, 0) > 0) {
        // Searched from the bottom so the first selected row met is the lowest one; skipped
        // entirely when nothing is selected.
        for (last = count - 1; last >= 0 && SendMessageW(m_list, LVM_GETITEMSTATE, last, LVIS_SELECTED) == 0;) {
            --last;
        }
    }
    const std::wstring position = last >= 0 ? std::to_wstring(last + 1) + L" / " : L" - / ";
    m_statusBar.SetStatusPartText(0, L" " + position + std::to_wstring(count));
    m_statusBar.SetStatusPartText(1, m_loadedFiles.empty() ? L"" : L" " + GetFileName(m_loadedFiles.back()));
}

void CWndCommentList::ShowContextMenu() {
    // The loaded menu owns the popup taken from it and is released when this function returns,
    // after TrackPopupMenu has ended; the chosen command arrives at m_hWnd as WM_COMMAND and goes
    // through OnCommand.
    const CMenuHandle loaded(LoadMenuW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_COMMENTLIST_POPUP)));
    if (!loaded) {
        return;
    }
    HMENU popup = GetSubMenu(loaded.Get(), 0);
    UpdateMenu(popup);
    POINT cursor = {};
    GetCursorPos(&cursor);
    TrackPopupMenu(popup, TPM_LEFTBUTTON, cursor.x, cursor.y, 0, m_hWnd, nullptr);
}

void CWndCommentList::LoadSettings() {
    CIniFile ini(GetSettingsPath(), GetSection());
    const int32_t left = ini.ReadInt(GetSection(), L"left", kNotSet);
    const int32_t top = ini.ReadInt(GetSection(), L"top", kNotSet);
    const int32_t width = ini.ReadInt(GetSection(), L"width", 400);
    const int32_t height = ini.ReadInt(GetSection(), L"height", 440);
    RECT rect = {};
    GetWindowRect(m_hWnd, &rect);
    SetWindowPos(m_hWnd, nullptr, 0, 0, width, rect.bottom - rect.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    SetWindowPos(m_hWnd, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // With neither coordinate stored the window is centred; a stored place that lies on no monitor
    // is moved onto one by FitWindowToMonitor.
    if (left == kNotSet && top == kNotSet) {
        CenterWindow(m_hWnd);
    } else {
        GetWindowRect(m_hWnd, &rect);
        SetWindowPos(m_hWnd, nullptr, left, rect.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        SetWindowPos(m_hWnd, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        if (MonitorFromWindow(m_hWnd, MONITOR_DEFAULTTONULL) == nullptr) {
            FitWindowToMonitor(m_hWnd);
        }
    }
    for (int column = 0; column < comment_column::kSpare; ++column) {
        SendMessageW(m_list, LVM_SETCOLUMNWIDTH, column,
                     ini.ReadInt(GetSection(), kColumns[column].widthKey, kColumns[column].width));
    }
    // An empty result, from a missing or unparsable value, keeps the list view's current column
    // order.
    const std::vector<int> order = ParseCommentColumnOrder(ini.ReadString(GetSection(), L"ColumnOrderArray", L""));
    if (!order.empty()) {
        SendMessageW(m_list, LVM_SETCOLUMNORDERARRAY, order.size(), reinterpret_cast<LPARAM>(order.data()));
    }
    // -1 is the default key; a key and direction that CSortKeyTable rejects leave the sort mark
    // untouched.
    const int32_t sortKey = ini.ReadInt(GetSection(), L"SortSubItem", -1);
    const int32_t sortDirection = ini.ReadInt(GetSection(), L"SortDirection", 0);
    // A key or direction the table does not have (an edited or damaged file) restores nothing.
    if (CSortKeyTable::IsRestorable(sortKey, sortDirection)) {
        SetSortMark(sortKey, sortDirection);
    }
    m_matchCase = ini.ReadBool(GetSection(), L"MatchCase", true);
    m_autoScroll = ini.ReadBool(GetSection(), L"AutoScroll", false);
    m_autoViewLastLine = ini.ReadBool(GetSection(), L"AutoViewLastLine", true);
    UpdateMenu(nullptr);
}

// Nothing is saved while no window exists, since every value is read from the window and its list
// view.
void CWndCommentList::WriteSettings() {
    if (m_hWnd == nullptr) {
        return;
    }
    CIniFile ini(GetSettingsPath(), GetSection());
    WriteNormalWindowRect(ini, GetSection(), m_hWnd);
    for (int column = 0; column < comment_column::kSpare; ++column) {
        ini.Write(GetSection(), kColumns[column].widthKey,
                  static_cast<int32_t>(SendMessageW(m_list, LVM_GETCOLUMNWIDTH, column, 0)));
    }
    std::vector<int> order(comment_column::kCount);
    // The order is written only when the list view returned it, so a stored order is kept
    // otherwise.
    if (SendMessageW(m_list, LVM_GETCOLUMNORDERARRAY, order.size(), reinterpret_cast<LPARAM>(order.data()))) {
        ini.Write(GetSection(), L"ColumnOrderArray", FormatCommentColumnOrder(order));
    }
    const int key = m_sortKeys.CurrentKey();
    ini.Write(GetSection(), L"SortSubItem", static_cast<int32_t>(key));
    // With no sort key only -1 is written; the stored direction is left as it was.
    if (key != -1) {
        ini.Write(GetSection(), L"SortDirection", static_cast<int32_t>(m_sortKeys.Direction(key)));
    }
    ini.Write(GetSection(), L"MatchCase", m_matchCase);
    ini.Write(GetSection(), L"AutoScroll", m_autoScroll);
    ini.Write(GetSection(), L"AutoViewLastLine", m_autoViewLastLine);
}

// A function-local static: constructed on the first call and destroyed at program exit, when its
// destructor waits for the remaining workers.
CWndCommentList& GetCommentListWindow() {
    static CWndCommentList window;
    return window;
}
