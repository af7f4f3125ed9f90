/*
 * Runs the playlist tool window: a report-style list view with check boxes, a status bar, a menu,
 * a popup menu and accelerators, kept over a row model (m_model) whose rows ListViewPlayListRows
 * writes into the list view. OnCreate builds the controls and posts kMsgPlaylistShowList so the
 * list is shown and sized after creation; the list file is loaded on a worker once the window is
 * first shown, and AfterDestroy waits for it to end. Commands and notifications end in
 * UpdateMenus, which enables items, switches the header's sort style and refreshes the status bar.
 * The list is saved as the window's settings are written.
 */
#include "windows/CWndPlayList.h"

#include "CWndDownload/DownloadClipboard.h"
#include "client/VideoUrls.h"
#include "foundation/CBaseDebug.h"
#include "foundation/CIniFile.h"
#include "foundation/CToolTip.h"
#include "foundation/Dialogs.h"
#include "foundation/ListView.h"
#include "foundation/MainWindowMessages.h"
#include "foundation/PathUtil.h"
#include "foundation/Shell.h"
#include "foundation/StringUtil.h"
#include "foundation/TextFile.h"
#include "foundation/VideoId.h"
#include "foundation/WindowUtil.h"
#include "windows/FileKindDialog.h"
#include "windows/PlayListFiles.h"
#include "windows/PlayListResource.h"
#include "windows/PlayerSettings.h"
#include "windows/ToolWindowCommands.h"
#include "windows/ToolWindowSections.h"

#include <commctrl.h>
#include <dlgs.h>
#include <shellapi.h>
#include <shlobj.h>

#include <ctime>
#include <functional>

namespace {

// The list file used in the program folder when no other path is stored or the stored one is
// missing.
const wchar_t kDefaultListName[] = L"default.m3u";
constexpr int kDefaultWidth = 400;
constexpr int kDefaultHeight = 280;
// Default for the Left and Top reads, so a missing key is told apart from a stored 0.
constexpr int32_t kUnset = static_cast<int32_t>(0x80000000);
// The start-up load stops at its next batch once the window is gone; this bounds the wait for that.
constexpr DWORD kLoadEndWaitMs = 10000;

// Two small row images drawn here: 0 a plain file, 1 the playing mark; grey (0xC0C0C0) is the mask.
CImageListHandle CreateRowImages() {
    // One 32×16 bitmap is added to a 16×16 list, which cuts it into two images; 2 is the initial
    // count and 4 the growth step.
    CImageListHandle images(ImageList_Create(16, 16, ILC_COLOR24 | ILC_MASK, 2, 4));
    const CWindowDc screen(nullptr);
    const CMemoryDc dc(CreateCompatibleDC(screen.Get()));
    const CGdiObject<HBITMAP> bitmap(CreateCompatibleBitmap(screen.Get(), 32, 16));
    HGDIOBJ old = SelectObject(dc.Get(), bitmap.Get());
    RECT all = {0, 0, 32, 16};
    // The whole bitmap starts in the mask colour; the temporary brush is deleted only after
    // FillRect has used it.
    FillRect(dc.Get(), &all, CGdiObject<HBRUSH>(CreateSolidBrush(RGB(0xC0, 0xC0, 0xC0))).Get());
    // Left image: a white page framed in grey.
    RECT page = {3, 1, 13, 15};
    FillRect(dc.Get(), &page, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    FrameRect(dc.Get(), &page, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
    // Right image: a green triangle between x 20 and 30.
    const POINT play[] = {{20, 2}, {30, 8}, {20, 14}};
    {
        const CGdiObject<HBRUSH> green(CreateSolidBrush(RGB(0, 160, 0)));
        HGDIOBJ oldBrush = SelectObject(dc.Get(), green.Get());
        Polygon(dc.Get(), play, 3);
        SelectObject(dc.Get(), oldBrush);
    }
    // The bitmap is selected out before the list copies it and before its holder deletes it.
    SelectObject(dc.Get(), old);
    ImageList_AddMasked(images.Get(), bitmap.Get(), RGB(0xC0, 0xC0, 0xC0));
    return images;
}

// The drag cursor: an arrow with a small box.
HCURSOR CreateDragCursor() {
    // A monochrome 32×32 cursor: AND 1 with XOR 0 is transparent, AND 0 with XOR 0 is black, AND 0
    // with XOR 1 is white; rows are 4 bytes with the leftmost pixel in the high bit.
    const int size = 32;
    BYTE andMask[32 * 32 / 8];
    BYTE xorMask[32 * 32 / 8] = {};
    memset(andMask, 0xFF, sizeof(andMask));
    const auto set = [&](int x, int y, bool black) {
        // For x 10, y 18: index 18 × 4 + 1 = 73 and bit 0x80 >> 2 = 0x20.
        const int index = y * (size / 8) + x / 8;
        const BYTE bit = static_cast<BYTE>(0x80 >> (x % 8));
        andMask[index] &= static_cast<BYTE>(~bit);
        if (!black) {
            xorMask[index] |= bit;
        }
    };
    // The arrow: row y is y / 2 + 2 pixels wide (at most 10), black on its edges and bottom row,
    // white inside.
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x <= y / 2 + 1 && x < 10; ++x) {
            set(x, y, x == 0 || x == y / 2 + 1 || y == 15);
        }
    }
    // The box spans x 10 to 23 and y 18 to 27, outlined in black and filled in white.
    for (int y = 18; y < 28; ++y) {
        for (int x = 10; x < 24; ++x) {
            set(x, y, y == 18 || y == 27 || x == 10 || x == 23);
        }
    }
    // The hot spot is at 0,0, the arrow's tip.
    return CreateCursor(GetModuleHandleW(nullptr), 0, 0, size, size, andMask, xorMask);
}

} // namespace

// ---- Rows in the list view -----------------------------------------------------------------------------

int ListViewPlayListRows::Count() const {
    // 0 once the list view is gone, since OnDestroy sets the list to null.
    return m_list != nullptr ? ListView_GetItemCount(m_list) : 0;
}

std::wstring ListViewPlayListRows::Name(int row) const {
    return GetListItemText(m_list, row, 0);
}

std::wstring ListViewPlayListRows::Path(int row) const {
    return GetListItemText(m_list, row, 1);
}

int ListViewPlayListRows::Insert(int row, const std::wstring& name, const std::wstring& path) {
    LVITEMW item = {};
    item.mask = LVIF_TEXT | LVIF_IMAGE;
    // A negative row appends after the last row.
    item.iItem = row < 0 ? Count() : row;
    item.pszText = const_cast<wchar_t*>(name.c_str());
    item.iImage = 0;
    const int index = static_cast<int>(SendMessageW(m_list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
    // The path goes into column 1 only when the insert succeeded; the result is the new index or
    // -1.
    if (index >= 0) {
        SetListItemText(path, 1, m_list, index);
    }
    return index;
}

void ListViewPlayListRows::Remove(int row) {
    ListView_DeleteItem(m_list, row);
}

void ListViewPlayListRows::RemoveAll() {
    ListView_DeleteAllItems(m_list);
}

void ListViewPlayListRows::SetTexts(int row, const std::wstring& name, const std::wstring& path) {
    SetListItemText(name, 0, m_list, row);
    SetListItemText(path, 1, m_list, row);
}

bool ListViewPlayListRows::IsChecked(int row) const {
    return ListView_GetCheckState(m_list, row) != FALSE;
}

void ListViewPlayListRows::SetChecked(int row, bool checked) {
    ListView_SetCheckState(m_list, row, checked ? TRUE : FALSE);
}

// ---- The list view's keys ------------------------------------------------------------------------------

LRESULT CPlayListViewSub::WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Subclass procedure of the list view; its commands go to the playlist window as WM_COMMAND
    // with the id in wParam and lParam 0.
    HWND parent = GetParent(window);
    switch (message) {
    case WM_KEYDOWN: {
        const bool control = GetKeyState(VK_CONTROL) < 0;
        if (wParam == VK_DELETE) {
            // Delete removes the selected rows; Shift+Delete takes the command that deletes their
            // files as well.
            SendMessageW(parent, WM_COMMAND, GetKeyState(VK_SHIFT) < 0 ? IDM_PL_DELETE_FILES : IDM_PL_REMOVE, 0);
        } else if (control && wParam == 'A') {
            // Row -1 applies the state to every row.
            ListView_SetItemState(window, -1, LVIS_SELECTED, LVIS_SELECTED);
        } else if (control && wParam == 'C') {
            SendMessageW(parent, WM_COMMAND, IDM_PL_COPY_URL, 0);
        }
        // The key still reaches DefaultProc after these, so the list view's own key handling goes
        // on.
        break;
    }
    case WM_KILLFOCUS:
        // The selection keeps its focused look while another window is used.
        return 0;
    case WM_MBUTTONUP:
        // A middle click closes the window: IDM_PL_CLOSE posts WM_CLOSE.
        SendMessageW(parent, WM_COMMAND, IDM_PL_CLOSE, 0);
        return 0;
    default:
        break;
    }
    return DefaultProc(window, message, wParam, lParam);
}

// ---- Saving --------------------------------------------------------------------------------------------

// ---- The object ----------------------------------------------------------------------------------------

const ToolWindowShape kPlayListShape = {L"CWndPlayList",
                                        kPlayListSection,
                                        L" - プレイリスト",
                                        kPlaylistBlock,
                                        kMsgPlaylistHandle,
                                        IDM_VIEW_PLAYLIST,
                                        &AppSettings::ViewPlayList,
                                        ToolWindowMaking::EachShow,
                                        ToolWindowMissing::MakeHidden,
                                        true};

// The file writer is held through a shared pointer.
CWndPlayList::CWndPlayList() : CToolWindow(kPlayListShape), m_saver(std::make_shared<PlayListFileWriter>()) {}

CWndPlayList::~CWndPlayList() = default;

bool CWndPlayList::RegisterWindowClass() {
    WNDCLASSEXW wc = MakeWindowClass(GetShape().className);
    wc.hIcon = LoadIconW(wc.hInstance, MAKEINTRESOURCEW(1000));
    // The main menu is named in the class, so each window of the class gets it.
    wc.lpszMenuName = L"WNDPLAYLIST_MAIN";
    return RegisterWindowClassOnce(wc);
}

bool CWndPlayList::MakeWindow() {
    if (!RegisterWindowClass()) {
        return false;
    }
    return CreateWindowExW(WS_EX_CONTROLPARENT | WS_EX_TOOLWINDOW, GetShape().className, GetTitle().c_str(),
                           WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, 0, kDefaultWidth, kDefaultHeight, nullptr, nullptr,
                           GetModuleHandleW(nullptr), this) != nullptr;
}

void CWndPlayList::ReadSettings() {
    LoadSettings();
    // Reset replaces any popup menu loaded before.
    m_popupMenu.Reset(LoadMenuW(GetModuleHandleW(nullptr), L"WNDPLAYLIST_LISTPOPUP"));
}

// The list file loads once the window is shown.
void CWndPlayList::OnFirstShown() {
    // Only an existing file that is not a folder is loaded; the menus are updated either way.
    if (!m_listPath.empty() && FileExists(m_listPath) && !IsFolder(m_listPath)) {
        StartLoadThread();
    }
    UpdateMenus();
}

void CWndPlayList::AfterDestroy() {
    // Waits at most kLoadEndWaitMs for the workers.
    m_steps->WaitForWorkers(kLoadEndWaitMs);
}

LRESULT CWndPlayList::OnCreate(HWND window) {
    // m_hWnd is set before any step here uses it.
    m_hWnd = window;
    m_steps->Open(window);
    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
    DragAcceptFiles(window, TRUE);
    // The seed comes from the clock, so the random order differs between runs.
    m_model.SeedRandom(static_cast<uint32_t>(time(nullptr)));
    HINSTANCE instance = GetModuleHandleW(nullptr);
    m_list = CreateWindowExW(WS_EX_CLIENTEDGE, WC_LISTVIEWW, L"",
                             WS_CHILD | WS_CLIPSIBLINGS | WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_SHOWSELALWAYS |
                                 LVS_EDITLABELS,
                             0, 0, 0, 0, window, reinterpret_cast<HMENU>(IDC_PLAYLIST_LIST), instance, nullptr);
    if (m_list == nullptr) {
        // -1 ends the window's creation when the list view cannot be made.
        return -1;
    }
    m_rows.SetList(m_list);
    m_model.Clear();
    InsertListColumn(L"ファイル名", m_list, 0, m_columnWidthName);
    InsertListColumn(L"パス", m_list, 1, m_columnWidthPath);
    // A third column with an empty title, 50 pixels wide.
    InsertListColumn(L"", m_list, 2, 50);
    ListView_SetColumnWidth(m_list, 2, 50);
    // The check boxes come before any row: switching them on later would untick every row, and the
    // start-up load can put its rows and their ticks in before the posted 0x8001 arrives.
    ListView_SetExtendedListViewStyle(m_list,
                                      LVS_EX_GRIDLINES | LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT | LVS_EX_LABELTIP);
    // Keys, focus loss and middle clicks of the list view go through m_listSub.
    CWndBase::Attach(m_list, &m_listSub);
    // The list has no LVS_SHAREIMAGELISTS, so it destroys the images with itself.
    ListView_SetImageList(m_list, CreateRowImages().Release(), LVSIL_SMALL);
    // Two status parts: the first ends at 110 pixels, the second (-1) reaches the right edge.
    m_statusBar.CreateStatusBar(window, {110, -1}, IDC_PLAYLIST_STATUS);
    m_accelerator.Reset(LoadAcceleratorsW(instance, L"WNDPLAYLIST_ACCEL"));
    // Posted, so ShowList runs after WM_CREATE has returned.
    PostMessageW(window, kMsgPlaylistShowList, 0, 0);
    return 0;
}

void CWndPlayList::ShowList() {
    SetupListToolTips(m_list);
    ListView_SetBkColor(m_list, RGB(255, 255, 255));
    ListView_SetTextBkColor(m_list, RGB(255, 255, 255));
    ShowWindow(m_list, SW_SHOW);
    OnSize();
}

void CWndPlayList::OnSize() {
    RECT client = {};
    GetClientRect(m_hWnd, &client);
    RECT status = {};
    // The status bar sizes itself on WM_SIZE; the list fills what is left above it, so a 400×250
    // client with a 22-pixel bar gives a 400×228 list.
    SendMessageW(m_statusBar.m_hWnd, WM_SIZE, 0, 0);
    GetWindowRect(m_statusBar.m_hWnd, &status);
    MoveWindow(m_list, 0, 0, client.right, client.bottom - (status.bottom - status.top), TRUE);
}

std::wstring CWndPlayList::ListPathOrDefault() const {
    // Always the default list in the program folder, whatever m_listPath holds.
    return GetAppSettings().programFolder + L"\\" + kDefaultListName;
}

void CWndPlayList::OnDestroy() {
    // The steps are closed first; then the menus, cursor, find dialog and accelerators are
    // released.
    m_steps->Close();
    m_popupMenu.Reset();
    m_dragCursor.Reset();
    if (m_findDialog != nullptr) {
        DestroyWindow(m_findDialog);
        m_findDialog = nullptr;
    }
    m_accelerator.Reset();
    // The load generation is advanced and the model emptied before the list handle is dropped.
    ++m_loadGeneration;
    m_model.SetLoading(false);
    m_model.Clear();
    m_rows.SetList(nullptr);
    m_list = nullptr;
    // The status bar object is replaced with an empty one, so UpdateStatusBar returns early
    // afterwards.
    m_statusBar = CStatusBar();
}

// ---- Settings ------------------------------------------------------------------------------------------

void CWndPlayList::LoadSettings() {
    const CIniFile ini(GetSettingsPath(), GetSection());
    const int width = ini.ReadInt(GetSection(), L"Width", kDefaultWidth);
    const int height = ini.ReadInt(GetSection(), L"Height", kDefaultHeight);
    // The size is applied before the place, so centring and fitting use the stored size.
    SetWindowPos(m_hWnd, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    const int32_t left = ini.ReadInt(GetSection(), L"Left", kUnset);
    const int32_t top = ini.ReadInt(GetSection(), L"Top", kUnset);
    // Both keys missing centres the window; one missing key puts that coordinate at 0, and the
    // window is then fitted to a monitor.
    if (left == kUnset && top == kUnset) {
        CenterWindow(m_hWnd);
    } else {
        SetWindowPos(m_hWnd, nullptr, left == kUnset ? 0 : left, top == kUnset ? 0 : top, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        FitWindowToMonitor(m_hWnd);
    }
    const std::wstring folder = GetAppSettings().programFolder;
    const std::wstring stored = ini.ReadString(GetSection(), L"ListPath", ListPathOrDefault());
    // The stored path may be relative to the program folder; a missing file falls back to the
    // default list.
    m_listPath = GetAbsolutePath(folder, stored, true);
    if (m_listPath.empty() || !FileExists(m_listPath)) {
        m_listPath = ListPathOrDefault();
    }
    m_matchCase = ini.ReadBool(GetSection(), L"MatchCase", false);
    m_columnWidthName = ini.ReadInt(GetSection(), L"ColumnWidthFileName", 200);
    m_columnWidthPath = ini.ReadInt(GetSection(), L"ColumnWidthFilePath", 300);
    ListView_SetColumnWidth(m_list, 0, m_columnWidthName);
    ListView_SetColumnWidth(m_list, 1, m_columnWidthPath);
    m_autoSave = ini.ReadBool(GetSection(), L"ListAutoSave", false);
    // Removing duplicates is on unless the ini says otherwise.
    m_model.SetDupDelete(ini.ReadBool(GetSection(), L"ListDupDelete", true));
    m_noSortHeader = ini.ReadBool(GetSection(), L"ListNoSortHeader", false);
}

void CWndPlayList::WriteSettings() {
    // The window is hidden first.
    ShowWindow(m_hWnd, SW_HIDE);
    if (m_listPath.empty()) {
        m_listPath = ListPathOrDefault();
    }
    // Auto-save is stopped before the final save.
    StopAutoSave();
    // Nobody is asked while the program ends: a failure is logged only.
    SaveM3u(m_listPath, false);
    CIniFile ini(GetSettingsPath(), GetSection());
    WriteNormalWindowRect(ini, GetSection(), m_hWnd);
    ini.Write(GetSection(), L"ListPath", MakeRelativePath(m_listPath, GetAppSettings().programFolder));
    ini.Write(GetSection(), L"MatchCase", m_matchCase);
    ini.Write(GetSection(), L"ColumnWidthFileName", static_cast<int32_t>(ListView_GetColumnWidth(m_list, 0)));
    ini.Write(GetSection(), L"ColumnWidthFilePath", static_cast<int32_t>(ListView_GetColumnWidth(m_list, 1)));
    ini.Write(GetSection(), L"ListAutoSave", m_autoSave);
    ini.Write(GetSection(), L"ListDupDelete", m_model.GetDupDelete());
    ini.Write(GetSection(), L"ListNoSortHeader", m_noSortHeader);
    // The check states are not written while a load runs, so the ini keeps the text it had.
    if (!IsLoading()) {
        ini.Write(GetSection(), L"ListCheckState", m_model.CheckStateText());
    }
}

// ---- Play order ----------------------------------------------------------------------------------------

std::wstring CWndPlayList::GetNextFile(const std::wstring& current) {
    // The model picks the file; m_playing is passed along with the current file.
    return m_model.GetNextFile(current, m_playing);
}

std::wstring CWndPlayList::GetPrevFile(const std::wstring& current) {
    return m_model.GetPrevFile(current, m_playing);
}

std::wstring CWndPlayList::GetRandomFile(const std::wstring& current) {
    return m_model.GetRandomFile(current, m_playing);
}

LRESULT CWndPlayList::SetPlayingFile(const std::wstring& path) {
    if (m_list == nullptr) {
        return -1;
    }
    // The mark is taken off the first row found with a non-zero image.
    if (!m_playing.empty()) {
        for (int row = 0; row < m_model.Count(); ++row) {
            LVITEMW item = {};
            item.mask = LVIF_IMAGE;
            item.iItem = row;
            if (ListView_GetItem(m_list, &item) && item.iImage != 0) {
                SetListItemImage(0, m_list, row);
                break;
            }
        }
    }
    m_playing = path;
    // Row -1 clears selection and focus on every row before the playing row is selected.
    ListView_SetItemState(m_list, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    const int row = m_model.FindPlayingRow(path);
    // -1 when the path is in no row; m_playing has changed all the same.
    if (row < 0) {
        return -1;
    }
    ListView_SetItemState(m_list, row, LVIS_SELECTED, LVIS_SELECTED);
    SetListItemImage(1, m_list, row);
    ListView_EnsureVisible(m_list, row, FALSE);
    return 0;
}

void CWndPlayList::PlayFile(const std::wstring& path) {
    // The main window gets a command line of the program path and the file, each in double quotes,
    // as copy data.
    SendCopyData(GetMainWindow(), m_hWnd, L"\"" + GetProgramPath() + L"\" \"" + path + L"\"");
}

void CWndPlayList::PlaySelected() {
    // Only the first selected row is played.
    const int row = ListView_GetNextItem(m_list, -1, LVNI_SELECTED);
    if (row >= 0) {
        PlayFile(m_rows.Path(row));
    }
}

void CWndPlayList::PlayRowAtCursor() {
    // Plays the row under the cursor, whatever the selection.
    LVHITTESTINFO hit = {};
    GetCursorPos(&hit.pt);
    ScreenToClient(m_list, &hit.pt);
    const int row = ListView_HitTest(m_list, &hit);
    if (row >= 0) {
        PlayFile(m_rows.Path(row));
    }
}

// ---- Dragging rows -------------------------------------------------------------------------------------

HWND CWndPlayList::DownloadWindow() const {
    // Asked of the main window at each call; null when there is no download window.
    return reinterpret_cast<HWND>(SendMessageW(GetMainWindow(), kMsgDownloadHandle, 0, 0));
}

HWND CWndPlayList::DownloadList() const {
    return reinterpret_cast<HWND>(SendMessageW(GetMainWindow(), kMsgDownloadListHandle, 0, 0));
}

void CWndPlayList::SetDragCursor() {
    POINT point = {};
    GetCursorPos(&point);
    HWND under = WindowFromPoint(point);
    // The drag cursor shows over the list, the main window, the download window or the download
    // list.
    const bool target = under == m_list || IsWindowOrChildOf(under, GetMainWindow()) ||
                        IsWindowOrChildOf(under, DownloadWindow()) || IsWindowOrChildOf(under, DownloadList());
    ShowDragCursor(target, m_dragCursor, &CreateDragCursor);
}

void CWndPlayList::OnDragEnd() {
    // Only a drag started by LVN_BEGINDRAG, which takes the capture, ends here.
    if (GetCapture() != m_hWnd) {
        return;
    }
    POINT point = {};
    GetCursorPos(&point);
    HWND under = WindowFromPoint(point);
    if (IsWindowOrChildOf(under, GetMainWindow())) {
        PlaySelected();
    } else if (IsWindowOrChildOf(under, DownloadWindow()) || IsWindowOrChildOf(under, DownloadList())) {
        const int row = ListView_GetNextItem(m_list, -1, LVNI_SELECTED);
        // The first selected row's name is sent to the main window as the source of a download
        // address.
        const std::wstring name = row >= 0 ? m_rows.Name(row) : std::wstring();
        if (!name.empty()) {
            SendMessageW(GetMainWindow(), kMsgDownloadSetUrlFromFile, reinterpret_cast<WPARAM>(name.c_str()), 0);
        }
    } else if (under == m_list) {
        LVHITTESTINFO hit = {};
        hit.pt = point;
        ScreenToClient(m_list, &hit.pt);
        const int row = ListView_HitTest(m_list, &hit);
        // The selected rows move to the row under the cursor; a drop outside any row moves
        // nothing.
        if (row >= 0 && MoveSelectedListItemsTo(m_list, row)) {
            NotifyChanged(true);
        }
    }
    UpdateMenus();
    // The capture is released in every branch.
    ReleaseCapture();
}

// ---- Menus and status ----------------------------------------------------------------------------------

void CWndPlayList::UpdateMenus() {
    // Returns early before creation and after OnDestroy.
    if (m_hWnd == nullptr || m_list == nullptr) {
        return;
    }
    const int count = m_model.Count();
    // A disabled list view greys every row-dependent item.
    const bool enabled = IsWindowEnabled(m_list) != FALSE;
    const bool rows = count > 0 && enabled;
    const bool selected = ListView_GetSelectedCount(m_list) > 0 && enabled;
    // Moving and renaming need a selection and at least two rows.
    const bool two = selected && count >= 2;
    const UINT rowItems[] = {IDM_PL_SAVE,       IDM_PL_SAVE_AS,         IDM_PL_CLEAR,
                             IDM_PL_SELECT_ALL, IDM_PL_SELECT_COMMENTS, IDM_PL_INVERT_SELECTION};
    const UINT selectedItems[] = {IDM_PL_PLAY,          IDM_PL_OPEN_FOLDER, IDM_PL_OPEN_PAGE, IDM_PL_DOWNLOAD_COMMENTS,
                                  IDM_PL_DOWNLOAD_INFO, IDM_PL_COPY_ID,     IDM_PL_COPY_URL,  IDM_PL_COPY_TITLE,
                                  IDM_PL_COPY_NAME,     IDM_PL_COPY_PATH,   IDM_PL_REMOVE,    IDM_PL_DELETE_FILES};
    const UINT twoItems[] = {IDM_PL_MOVE_UP, IDM_PL_MOVE_DOWN, IDM_PL_EDIT_NAME};
    HMENU popup = m_popupMenu ? GetSubMenu(m_popupMenu.Get(), 0) : nullptr;
    // The same rules apply to the main menu and to the popup's first submenu.
    for (HMENU menu : {GetMenu(m_hWnd), popup}) {
        if (menu == nullptr) {
            continue;
        }
        const auto enable = [menu](UINT id, bool on) {
            EnableMenuItem(menu, id, MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED));
        };
        for (UINT id : rowItems) {
            enable(id, rows);
        }
        for (UINT id : selectedItems) {
            // The context menu's delete-with-files stays enabled.
            enable(id, selected || (menu == popup && id == IDM_PL_DELETE_FILES));
        }
        for (UINT id : twoItems) {
            enable(id, two);
        }
        CheckMenuItem(menu, IDM_PL_AUTO_SAVE, MF_BYCOMMAND | (m_autoSave ? MF_CHECKED : MF_UNCHECKED));
        CheckMenuItem(menu, IDM_PL_DUP_DELETE, MF_BYCOMMAND | (m_model.GetDupDelete() ? MF_CHECKED : MF_UNCHECKED));
        CheckMenuItem(menu, IDM_PL_NO_SORT_HEADER, MF_BYCOMMAND | (m_noSortHeader ? MF_CHECKED : MF_UNCHECKED));
    }
    // The header's style is changed only when the option differs from the list view's style;
    // SWP_FRAMECHANGED makes the new style apply.
    const LONG_PTR style = GetWindowLongPtrW(m_list, GWL_STYLE);
    const LONG_PTR wanted =
        m_noSortHeader ? (style | LVS_NOSORTHEADER) : (style & ~static_cast<LONG_PTR>(LVS_NOSORTHEADER));
    HWND header = ListView_GetHeader(m_list);
    if (wanted != style) {
        SetWindowLongPtrW(m_list, GWL_STYLE, wanted);
        const LONG_PTR headerStyle = GetWindowLongPtrW(header, GWL_STYLE);
        SetWindowLongPtrW(header, GWL_STYLE,
                          m_noSortHeader ? (headerStyle & ~static_cast<LONG_PTR>(HDS_BUTTONS))
                                         : (headerStyle | HDS_BUTTONS));
        SetWindowPos(header, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
    }
    UpdateStatusBar();
}

void CWndPlayList::ShowListPopup() {
    if (!m_popupMenu) {
        return;
    }
    POINT point = {};
    GetCursorPos(&point);
    // The menus are brought up to date before the popup opens.
    UpdateMenus();
    TrackPopupMenu(GetSubMenu(m_popupMenu.Get(), 0), TPM_LEFTBUTTON, point.x, point.y, 0, m_hWnd, nullptr);
}

void CWndPlayList::UpdateStatusBar() {
    if (m_statusBar.m_hWnd == nullptr) {
        return;
    }
    const int count = m_model.Count();
    int last = -1;
    if (ListView_GetSelectedCount(m_list) > 0) {
        // last ends as the last selected row; rows 2 and 5 (0-based) of 10 show " 6 / 10", and no
        // selection shows " - / 10".
        for (int row = ListView_GetNextItem(m_list, -1, LVNI_SELECTED); row >= 0;
             row = ListView_GetNextItem(m_list, row, LVNI_SELECTED)) {
            last = row;
        }
    }
    const std::wstring position = last >= 0 ? std::to_wstring(last + 1) + L" / " : std::wstring(L" - / ");
    m_statusBar.SetStatusPartText(0, L" " + position + std::to_wstring(count));
    m_statusBar.SetStatusPartText(1, L" " + GetFileName(m_listPath));
}

void CWndPlayList::ToggleDupDelete() {
    // The batch is held while the model may change rows; OnNotify skips UpdateMenus while
    // m_rowBatches is not 0.
    RowBatch batch(*this);
    m_model.ToggleDupDelete();
}

// ---- The window procedure ------------------------------------------------------------------------------

LRESULT CWndPlayList::OnNotify(const NMHDR* header) {
    if (header->hwndFrom == m_list) {
        switch (header->code) {
        case LVN_BEGINLABELEDITW:
            OnBeginLabelEdit(reinterpret_cast<const NMLVDISPINFOW*>(header));
            break;
        case LVN_ENDLABELEDITW:
            OnEndLabelEdit(reinterpret_cast<const NMLVDISPINFOW*>(header));
            UpdateMenus();
            // FALSE is returned for the end of a label edit.
            return FALSE;
        case LVN_BEGINDRAG:
            // The capture starts a drag, which WM_MOUSEMOVE and WM_LBUTTONUP carry on.
            SetCapture(m_hWnd);
            break;
        case LVN_COLUMNCLICK:
            SortByColumn(reinterpret_cast<const NMLISTVIEW*>(header)->iSubItem);
            break;
        case LVN_ITEMCHANGED:
            // The status bar follows through UpdateMenus below, which ends with it.
            break;
        case NM_RCLICK:
            ShowListPopup();
            break;
        case NM_RETURN:
            PlaySelected();
            break;
        case NM_DBLCLK:
            PlayRowAtCursor();
            break;
        default:
            break;
        }
    }
    // Every notification, from the list view or another child, updates the menus unless a batch is
    // open.
    if (m_rowBatches == 0) {
        UpdateMenus();
    }
    return 0;
}

void CWndPlayList::OnCommand(UINT id) {
    switch (id) {
    case IDM_PL_NEW:
        NewList();
        break;
    case IDM_PL_OPEN:
        OpenListFile(m_hWnd, L"");
        break;
    case IDM_PL_ADD_FILES:
        AddFilesByDialog();
        break;
    case IDM_PL_ADD_FOLDER:
        AddFolderByDialog();
        break;
    case IDM_PL_SAVE:
        SaveList();
        break;
    case IDM_PL_SAVE_AS:
        SaveListAs();
        break;
    case IDM_PL_CLEAR:
        Clear(true);
        break;
    case IDM_PL_CLOSE:
        PostMessageW(m_hWnd, WM_CLOSE, 0, 0);
        break;
    case IDM_PL_PLAY:
        PlaySelected();
        break;
    case IDM_PL_SELECT_ALL:
        SelectAll();
        break;
    case IDM_PL_SELECT_COMMENTS:
        SelectCommentFiles();
        break;
    case IDM_PL_UNCHECK_ALL:
        UncheckAll();
        break;
    case IDM_PL_INVERT_SELECTION:
        InvertSelection();
        break;
    case IDM_PL_EDIT_NAME:
        EditSelectedName();
        break;
    case IDM_PL_OPEN_FOLDER:
        OpenContainingFolder();
        break;
    case IDM_PL_OPEN_PAGE:
        OpenVideoPages();
        break;
    case IDM_PL_DOWNLOAD_COMMENTS:
    case IDM_PL_DOWNLOAD_INFO:
        DownloadLatest(id);
        break;
    case IDM_PL_COPY_ID:
    case IDM_PL_COPY_URL:
    case IDM_PL_COPY_TITLE:
    case IDM_PL_COPY_NAME:
    case IDM_PL_COPY_PATH:
        CopySelected(id);
        break;
    case IDM_PL_MOVE_UP:
        MoveSelectedUp();
        break;
    case IDM_PL_MOVE_DOWN:
        MoveSelectedDown();
        break;
    case IDM_PL_REMOVE:
        RemoveSelected();
        break;
    case IDM_PL_DELETE_FILES:
        DeleteSelectedFiles();
        break;
    case IDM_PL_FIND:
        ShowFindDialog();
        break;
    case IDM_PL_FIND_DOWN:
        FindDown();
        break;
    case IDM_PL_FIND_UP:
        FindUp();
        break;
    case IDM_PL_AUTO_SAVE:
        // The toggles only flip flags; UpdateMenus after the switch applies the checks and the
        // header style.
        m_autoSave = !m_autoSave;
        break;
    case IDM_PL_DUP_DELETE:
        ToggleDupDelete();
        break;
    case IDM_PL_NO_SORT_HEADER:
        m_noSortHeader = !m_noSortHeader;
        break;
    default:
        break;
    }
    UpdateMenus();
}

LRESULT CWndPlayList::ToolWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        return OnCreate(window);
    case kMsgPlaylistShowList:
        ShowList();
        return 0;
    case WM_SIZE:
        OnSize();
        return 0;
    case WM_DESTROY:
        OnDestroy();
        // Break, so DefaultProc sees WM_DESTROY as well.
        break;
    case WM_NOTIFY:
        return OnNotify(reinterpret_cast<const NMHDR*>(lParam));
    case WM_COMMAND:
        OnCommand(LOWORD(wParam));
        return 0;
    case WM_TIMER:
        if (wParam == kAutoSaveTimer) {
            AutoSaveTimerProc();
            return 0;
        }
        // Other timers go on to DefaultProc.
        break;
    case kMsgPlaylistSaveFailed:
        OnDelayedSaveFailed(static_cast<unsigned>(wParam));
        return 0;
    case WM_MOUSEMOVE:
        if (GetCapture() == window) {
            SetDragCursor();
        }
        return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
        // Button presses on the frame are swallowed.
        return 0;
    case WM_LBUTTONUP:
        OnDragEnd();
        return 0;
    case WM_DROPFILES:
        OnDropFiles(reinterpret_cast<HDROP>(wParam));
        return 0;
    case kMsgPlaylistAddFile:
        // wParam is the path and lParam a flag; a null path is answered with -1.
        return wParam != 0 ? AddPath(reinterpret_cast<const wchar_t*>(wParam), lParam != 0) : -1;
    case kMsgPlaylistPlayingFile:
        return wParam != 0 ? SetPlayingFile(reinterpret_cast<const wchar_t*>(wParam)) : -1;
    case kMsgPlaylistHandle:
        return reinterpret_cast<LRESULT>(window);
    case kMsgPlaylistListHandle:
        return reinterpret_cast<LRESULT>(m_list);
    case kMsgPlaylistListPath:
        // A pointer into m_listPath, which holds only while the path is unchanged.
        return reinterpret_cast<LRESULT>(m_listPath.c_str());
    case kMsgPlaylistRenamePath:
        if (wParam != 0 && lParam != 0) {
            ReplacePath(reinterpret_cast<const wchar_t*>(wParam), reinterpret_cast<const wchar_t*>(lParam));
        }
        return 0;
    case kMsgWindowStep: {
        LRESULT result = 0;
        m_steps->Handle(window, message, wParam, lParam, result);
        return result;
    }
    default:
        // Messages of the find dialog are handled by OnFindMessage; anything else goes to
        // DefaultProc.
        if (OnFindMessage(message, lParam)) {
            return 0;
        }
        break;
    }
    return DefaultProc(window, message, wParam, lParam);
}

CWndPlayList& GetPlayListWindow() {
    // A function-local static, made on first call and destroyed as the process ends.
    static CWndPlayList window;
    return window;
}
