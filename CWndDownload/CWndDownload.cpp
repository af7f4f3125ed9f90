/*
 * Runs the download tool window: a dialog made from a resource, whose list view holds the download
 * items with check boxes, beside a URL box and option boxes. LoadSettings restores the window's
 * size and place, the boxes, and the column widths and order, then reads the except lists and
 * starts loading the saved list. WriteSettings stores the same values, waits for pending list
 * loads and saves the list. Adding items goes through MakeAddContext, which hands the shared add
 * code this window's controls and settings and a callback for removing rows. Ticking or unticking
 * a row either queues a finished row again, or pauses or resumes its running worker through the
 * worker's shared record, under the worker-thread lock.
 */
#include "CWndDownload/CWndDownload.h"

#include "CWndDownload/DownloadAdd.h"
#include "CWndDownload/DownloadClipboard.h"
#include "CWndDownload/DownloadCommands.h"
#include "CWndDownload/DownloadListFile.h"
#include "CWndDownload/DownloadListRow.h"
#include "CWndDownload/DownloadQueue.h"
#include "CWndDownload/DownloadResource.h"
#include "CWndDownload/DownloadSettingsSheet.h"
#include "client/DownloadFileNameFormats.h"
#include "client/SaveNames.h"
#include "client/ServiceUrls.h"
#include "foundation/CBaseDebug.h"
#include "foundation/CIniFile.h"
#include "foundation/CToolTip.h"
#include "foundation/Dialogs.h"
#include "foundation/ListView.h"
#include "foundation/MainWindowMessages.h"
#include "foundation/PathUtil.h"
#include "foundation/StringUtil.h"
#include "foundation/WindowUtil.h"
#include "windows/PlayerSettings.h"
#include "windows/ToolWindowCommands.h"
#include "windows/ToolWindowSections.h"

#include <commctrl.h>

#include <algorithm>

namespace {

// Width of the last column, which shows nothing and is not stored.
const int kLastColumnWidth = 70;
// The item workers end at their next row step once the list is gone; this bounds the wait for that.
constexpr DWORD kWorkerEndWaitMs = 10000;
// The stored widths in their keys' order, by column.
const int kStoredWidthColumns[kDownloadStoredColumnCount] = {0, 2, 3, 4, 1, 5, 6, 7, 8, 9};

// Only BST_CHECKED counts, so an indeterminate box reads as unchecked.
bool IsChecked(HWND button) {
    return SendMessageW(button, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void SetChecked(HWND button, bool checked) {
    SendMessageW(button, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

} // namespace

// CToolWindow builds this window from these values, and RegisterWndClass takes the class name from
// here through GetShape.
const ToolWindowShape kDownloadShape = {L"CWndDownload",
                                        kDownloadSection,
                                        L" - ダウンロードウィンドウ",
                                        kDownloadBlock,
                                        kMsgDownloadHandle,
                                        IDM_VIEW_DOWNLOAD,
                                        &AppSettings::ViewDownloadWindow,
                                        ToolWindowMaking::EachShow,
                                        ToolWindowMissing::MakeShown,
                                        true};

CWndDownload::CWndDownload() : CToolWindow(kDownloadShape) {}

// This is the owner for boxes shown by the add code. The download window itself stands in when
// there is no main window.
HWND CWndDownload::MainWindowOrSelf() const {
    HWND main = GetMainWindow();
    return main != nullptr ? main : GetHandle();
}

void CWndDownload::OnInit() {
    m_listFilePath = GetDirectoryPath(GetSettingsPath()) + L"DownList.dat";
    // The queue gets the account before any list load or add can use it.
    GetDownloadQueue().SetAccount(&GetHost()->GetAccount());
}

void CWndDownload::SetMainStatusText(int part, const std::wstring& text) {
    if (GetHost() != nullptr) {
        GetHost()->SetMainStatusText(part, text);
    }
}

bool CWndDownload::RegisterWndClass() {
    WNDCLASSEXW wc = MakeWindowClass(GetShape().className);
    // A dialog made from a template with a class of its own needs DLGWINDOWEXTRA bytes for the
    // dialog manager.
    wc.cbWndExtra = DLGWINDOWEXTRA;
    wc.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    wc.hIconSm = LoadIconW(nullptr, IDI_APPLICATION);
    return RegisterWindowClassOnce(wc);
}

bool CWndDownload::CreateDlg() {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    // The list view class must be registered before the template creates the list.
    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_LISTVIEW_CLASSES | ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
    HWND window =
        CreateDialogParamW(instance, MAKEINTRESOURCEW(IDD_DOWNLOAD), nullptr,
                           reinterpret_cast<DLGPROC>(&CWndBase::StaticWndProc), reinterpret_cast<LPARAM>(this));
    if (window == nullptr) {
        return false;
    }
    RECT rect = {};
    GetWindowRect(window, &rect);
    // These sizes are taken right after creation, before LoadSettings resizes the window.
    m_initialWindowSize = {rect.right - rect.left, rect.bottom - rect.top};
    GetClientRect(window, &rect);
    m_initialClientSize = {rect.right, rect.bottom};
    m_accelerator.Reset(LoadAcceleratorsW(instance, MAKEINTRESOURCEW(IDR_DOWNLOAD_ACCEL)));
    return true;
}

bool CWndDownload::MakeWindow() {
    // No dialog is made if the class cannot be registered.
    return RegisterWndClass() && CreateDlg();
}

void CWndDownload::ReadSettings() {
    m_created = true;
    LoadSettings();
}

void CWndDownload::AfterDestroy() {
    // They use the process's settings and log, which go after the program's end.
    GetDownloadQueue().WaitForWorkers(kWorkerEndWaitMs);
}

HWND CWndDownload::GetSettingsSheetWindow() const {
    return GetDownloadSettingsSheetWindow();
}

void CWndDownload::LoadSettings() {
    const AppSettings& app = GetAppSettings();
    DownloadWindowKeys& keys = m_windowKeys;
    // The keys are reset first, so a key missing from the file takes its default instead of an
    // earlier value.
    keys = DownloadWindowKeys{};
    DownloadFileNameFormats formats;
    ReadDownloadSettings(GetSettingsPath(), app.programFolder, keys, GetDownloadSettings(), formats);
    SetDownloadFileNameFormats(formats);

    HWND window = GetHandle();
    const UINT flags = SWP_NOMOVE | SWP_NOZORDER;
    RECT rect = {};
    GetWindowRect(window, &rect);
    // The width is set first, keeping the present height. Then the height is set, keeping the
    // width the window actually got.
    SetWindowPos(window, nullptr, 0, 0, keys.width, rect.bottom - rect.top, flags);
    GetWindowRect(window, &rect);
    SetWindowPos(window, nullptr, 0, 0, rect.right - rect.left, keys.height, flags);
    // Only when both coordinates hold the not-set value is the window centred.
    if (keys.left == kDownloadPositionNotSet && keys.top == kDownloadPositionNotSet) {
        CenterWindow(window);
    } else {
        // The place is also set one coordinate at a time, each step reading back where the window
        // now is.
        GetWindowRect(window, &rect);
        SetWindowPos(window, nullptr, keys.left, rect.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        GetWindowRect(window, &rect);
        SetWindowPos(window, nullptr, rect.left, keys.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        // A stored place that lies on no monitor is moved onto one.
        if (MonitorFromWindow(window, MONITOR_DEFAULTTONULL) == nullptr) {
            FitWindowToMonitor(window);
        }
    }
    SetWindowTextW(m_urlBox, keys.Url.c_str());
    SetChecked(m_checkMovie, keys.CheckMovie);
    SetChecked(m_checkComment, keys.CheckComment);
    m_commentLogWarned = keys.CheckedCommentOnce;
    SetChecked(m_checkVideoInfo, keys.CheckVideoInfo);
    SetChecked(m_checkPlayAfter, keys.CheckPlayAfterDown);
    SetChecked(m_checkAddPlaylist, keys.CheckAddPlayList);
    // Stored key i sets column kStoredWidthColumns[i]. For example, the fifth key (i = 4) sets
    // column 1.
    for (int i = 0; i < kDownloadStoredColumnCount; ++i) {
        ListView_SetColumnWidth(m_list, kStoredWidthColumns[i], keys.columnWidths[i]);
    }
    // The last column always gets its fixed width.
    ListView_SetColumnWidth(m_list, kDownloadColumnCount - 1, kLastColumnWidth);
    if (!keys.columnOrder.empty()) {
        // The list macro takes a non-const pointer, so the stored order is copied.
        std::vector<int> order = keys.columnOrder;
        ListView_SetColumnOrderArray(m_list, static_cast<int>(order.size()), order.data());
    }
    // On its own, before the saved list: without a saved list the except list must still be known, or
    // the close would write an empty one over the user's.
    ReadDownloadExceptLists(GetAppSettings().settingsDatPath);
    StartListLoad(m_listFilePath, DownloadListSource::SavedList);
}

void CWndDownload::WriteSettings() {
    // Starting from the keys read at load writes back, as they were read, the values this method
    // does not set.
    DownloadWindowKeys keys = m_windowKeys;
    RECT normal = {};
    // When no normal rect is got, the place keeps the values read at load.
    keys.hasPlacement = GetNormalWindowRect(GetHandle(), normal);
    if (keys.hasPlacement) {
        keys.left = normal.left;
        keys.top = normal.top;
        keys.width = normal.right - normal.left;
        keys.height = normal.bottom - normal.top;
    }
    keys.Url = GetWindowTextString(m_urlBox);
    keys.CheckMovie = IsChecked(m_checkMovie);
    keys.CheckComment = IsChecked(m_checkComment);
    keys.CheckedCommentOnce = m_commentLogWarned;
    keys.CheckVideoInfo = IsChecked(m_checkVideoInfo);
    keys.CheckPlayAfterDown = IsChecked(m_checkPlayAfter);
    keys.CheckAddPlayList = IsChecked(m_checkAddPlaylist);
    for (int i = 0; i < kDownloadStoredColumnCount; ++i) {
        keys.columnWidths[i] = ListView_GetColumnWidth(m_list, kStoredWidthColumns[i]);
    }
    std::vector<int> order(kDownloadColumnCount);
    // The stored order is replaced only when the list gives its order back.
    if (ListView_GetColumnOrderArray(m_list, kDownloadColumnCount, order.data())) {
        keys.columnOrder = order;
    }
    const AppSettings& app = GetAppSettings();
    WriteDownloadSettings(GetSettingsPath(), app.programFolder, keys, GetDownloadSettings());

    // A load cut short would leave the list part old, part new: every load asked for ends first (its
    // rows come in through this thread meanwhile), then the list is saved.
    WaitForDownloadListLoads();
    StopAutoSave();
    SaveList(m_listFilePath);
}

bool CWndDownload::IsDownloadRunning() const {
    HWND list = m_list;
    const int count = list != nullptr ? ListView_GetItemCount(list) : 0;
    // Without a list, or with an empty one, nothing is running.
    if (count == 0) {
        return false;
    }
    // When every row is unchecked, no download is counted as running, and the worker records are
    // not looked at.
    if (static_cast<int>(GetUncheckedListItems(list).size()) == count) {
        return false;
    }
    // The records are read under the lock, and a worker counts only when both its record and its
    // thread say running.
    CAutoLock guard = LockWorkerThreads();
    for (size_t i = 0; i < GetWorkerThreadCount(); ++i) {
        WorkerThreadRecord& record = GetWorkerThread(i);
        if (record.state == WorkerThreadRecord::kRunning && record.thread.IsRunning()) {
            return true;
        }
    }
    return false;
}

bool CWndDownload::IsSettingsSheetOpen() const {
    return IsDownloadSettingsSheetOpen();
}

DWORD CWndDownload::GetDownloadKindFlags() const {
    const DownloadSettings& settings = GetDownloadSettings();
    // The base bit is always set, and the movie box adds the video bit.
    DWORD flags = IsChecked(m_checkMovie) ? (kDownloadKindBase | kDownloadKindVideo) : kDownloadKindBase;
    if (IsChecked(m_checkComment)) {
        flags |= kDownloadKindComments;
    }
    if (IsChecked(m_checkVideoInfo)) {
        flags |= kDownloadKindInfo;
    }
    if (settings.VideoInfoSaveThumbnail) {
        flags |= kDownloadKindThumbnail;
    }
    if (IsChecked(m_checkPlayAfter)) {
        flags |= kDownloadKindPlay;
    }
    if (IsChecked(m_checkAddPlaylist)) {
        flags |= kDownloadKindPlaylist;
    }
    if (settings.CreateFolderEveryVideo) {
        flags |= kDownloadKindFolder;
    }
    // The low word carries the kind bits and the high word the starting status, waiting. A status
    // s sits at s << 16.
    return flags | (static_cast<DWORD>(kDownloadStatusWaiting) << 16);
}

DownloadAddContext CWndDownload::MakeAddContext() {
    DownloadAddContext context;
    context.window = GetHandle();
    context.list = m_list;
    context.urlBox = m_urlBox;
    context.videoCheck = m_checkMovie;
    context.mainWindow = MainWindowOrSelf();
    context.appTitle = BoxCaption();
    context.caption = GetTitle();
    context.kindFlags = GetDownloadKindFlags();
    context.settings = &GetDownloadSettings();
    context.exceptList = &GetDownloadExceptList();
    context.rowKeys = &m_rowKeys;
    context.pending = &m_pending;
    // Rows are removed through RemoveItemAt of this window. The window is the static object of
    // GetDownloadWindow, so the captured pointer lasts as long as the program.
    context.removeRow = [this](int row) { return RemoveItemAt(row); };
    return context;
}

bool CWndDownload::AddDownloadItem(const std::wstring& folder, const std::wstring& text, DWORD flags, bool quiet,
                                   bool askReplace) {
    // Before the dialog exists there is no list to add to.
    if (m_list == nullptr) {
        return false;
    }
    return ::AddDownloadItem(folder, MakeAddContext(), text, flags, quiet, askReplace);
}

int CWndDownload::BringWindowToFront(const wchar_t* text, UINT type) {
    Show(SW_SHOW);
    HWND window = GetHandle();
    // This is the window to hand the foreground back to after the box.
    HWND previous = GetForegroundWindow();
    ForceForegroundWindow(window);
    // The caption falls back to the program's name when no title is set.
    const std::wstring& caption = GetAppTitle().empty() ? GetAppSettings().appName : GetAppTitle();
    const int answer = MessageBoxW(window, text != nullptr ? text : L"", caption.c_str(), type);
    // The box's loop may have let the window go (the program's close).
    if (GetHandle() != window) {
        return answer;
    }
    // On No, or on Cancel while another window had been in front, the window drops to the bottom
    // and the earlier window is brought back. Any other answer puts the focus on the list.
    if (answer == IDNO || (answer == IDCANCEL && previous != nullptr && previous != window)) {
        SetWindowPos(window, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        if (previous != nullptr) {
            ForceForegroundWindow(previous);
        }
    } else {
        SetFocus(m_list);
    }
    return answer;
}

CWndDownload& GetDownloadWindow() {
    // One window, made on the first call.
    static CWndDownload window;
    return window;
}

// ---- Check boxes and colours ------------------------------------------------------------------------

void CWndDownload::OnItemChanged(const NMLISTVIEW& change) {
    if (DownloadSkipNextCheckChange() || DownloadRowsRewriting()) {
        // The skip flag holds for one notice only: it is cleared here whichever of the two flags
        // caused the return.
        DownloadSkipNextCheckChange() = false;
        return;
    }
    // Only changes of the state image, the check box, go on. Selection and focus changes end here.
    if ((change.uChanged & LVIF_STATE) == 0 || ((change.uOldState ^ change.uNewState) & LVIS_STATEIMAGEMASK) == 0) {
        return;
    }
    // Windows tells a change made to every row at once (LVM_SETITEMSTATE of row -1, as "全て一時停止"
    // makes) by one notice of row -1; Wine sends one per row.
    if (change.iItem < 0) {
        const int count = ListView_GetItemCount(m_list);
        for (int row = 0; row < count; ++row) {
            OnCheckChanged(row);
        }
        return;
    }
    OnCheckChanged(change.iItem);
}

void CWndDownload::OnCheckChanged(int row) {
    HWND list = m_list;
    const bool ticked = IsDownloadRowTicked(list, row);
    const LPARAM data = GetListItemParam(list, row);
    const WORD status = GetItemStatusOf(data);
    const WORD flags = GetItemFlagsOf(data);
    // A row ticked while it shows the placeholder title gets an empty title.
    if (ticked && GetListItemText(list, row, kDownloadColumnTitle) == DownloadTitlePlaceholder()) {
        SetListItemText(L"", kDownloadColumnTitle, list, row);
    }
    const bool economy = (flags & kDownloadKindEconomy) != 0;
    // Rows that failed or were cancelled, and economy rows that are done, are queued again when
    // ticked. Unticking such a row changes nothing.
    if (status == kDownloadStatusError || status == kDownloadStatusCancelled ||
        (status == kDownloadStatusDone && economy)) {
        // A row that has option text is left as it is.
        if (ticked && !HasItemOptionText(list, row)) {
            if (economy) {
                // An economy row gets the video bit, plus the playlist and play bits when those
                // boxes are checked.
                WORD bits = kDownloadKindVideo;
                if (IsChecked(m_checkAddPlaylist)) {
                    bits |= kDownloadKindPlaylist;
                }
                if (IsChecked(m_checkPlayAfter)) {
                    bits |= kDownloadKindPlay;
                }
                AddDownloadItemFlags(list, row, bits);
            }
            // Queued again, the row is no longer done: kept, the mark would bring it back as done
            // (over its partial file) from the saved list.
            if (flags & kDownloadKindCompleted) {
                RemoveDownloadItemFlags(list, row, kDownloadKindCompleted);
            }
            SetDownloadItemStatus(list, kDownloadStatusWaiting, row);
        }
        return;
    }
    // Every other status acts only on a row that has a running worker.
    const int slot = FindRunningThreadSlot(row);
    if (slot < 0) {
        return;
    }
    CAutoLock guard = LockWorkerThreads();
    WorkerThreadRecord& record = GetWorkerThread(static_cast<size_t>(slot));
    if (!ticked) {
        // Only an active status is paused. It is stored in the record, so that ticking the row
        // again restores it instead of a fixed status.
        if (status != kDownloadStatusNone && status != kDownloadStatusPaused && status != kDownloadStatusError &&
            status != kDownloadStatusCancelled && status != kDownloadStatusDone) {
            record.pausedFromStatus = status;
            SetDownloadItemStatus(list, kDownloadStatusPaused, row);
            // The worker reads the shared signals, which tell it to pause.
            record.signals->paused = true;
        }
    } else if (status == kDownloadStatusPaused) {
        SetDownloadItemStatus(list, record.pausedFromStatus, row);
        record.signals->paused = false;
    }
}

LRESULT CWndDownload::OnListCustomDraw(NMLVCUSTOMDRAW& draw) {
    if (draw.nmcd.dwDrawStage == CDDS_PREPAINT) {
        // Item notices are asked for here. Without them, the ITEMPREPAINT stage below would never
        // come.
        return CDRF_NOTIFYITEMDRAW;
    }
    if (draw.nmcd.dwDrawStage != CDDS_ITEMPREPAINT) {
        return CDRF_DODEFAULT;
    }
    const int row = static_cast<int>(draw.nmcd.dwItemSpec);
    const LPARAM data = GetListItemParam(m_list, row);
    const DownloadRowColour colour =
        GetDownloadRowColour(GetItemStatusOf(data), GetItemFlagsOf(data), HasItemOptionText(m_list, row));
    if (!colour.custom) {
        return CDRF_DODEFAULT;
    }
    // A selected row gets its own selected colour. Clearing CDIS_SELECTED keeps the list from
    // painting the system highlight over it.
    if ((draw.nmcd.uItemState & CDIS_SELECTED) != 0) {
        draw.clrTextBk = colour.selectedBackground;
        draw.nmcd.uItemState &= ~CDIS_SELECTED;
    } else {
        draw.clrTextBk = colour.background;
    }
    // CDRF_NEWFONT makes the list draw the item with the changed colours.
    return CDRF_NEWFONT;
}

void CWndDownload::ToggleSelectedChecks() {
    CRowsChanging changing(*this);
    for (int row : GetSelectedListItems(m_list)) {
        SetDownloadRowTicked(m_list, row, !IsDownloadRowTicked(m_list, row));
    }
}

void CWndDownload::UncheckAllItems() {
    CRowsChanging changing(*this);
    UncheckAllListItems(m_list);
}

void CWndDownload::TickAllStartableItems() {
    CRowsChanging changing(*this);
    const int count = ListView_GetItemCount(m_list);
    for (int row = 0; row < count; ++row) {
        const WORD status = GetItemStatusOf(GetListItemParam(m_list, row));
        // Rows that are done, and failed rows with option text, are not ticked.
        if (status == kDownloadStatusDone || (status == kDownloadStatusError && HasItemOptionText(m_list, row))) {
            continue;
        }
        SetDownloadRowTicked(m_list, row, true);
    }
}

void CWndDownload::RedoEconomyItems() {
    CRowsChanging changing(*this);
    for (int row : GetSelectedListItems(m_list)) {
        // Only economy rows that are not already ticked are ticked, so a row that is ticked
        // already causes no change.
        if ((GetItemFlagsOf(GetListItemParam(m_list, row)) & kDownloadKindEconomy) != 0 &&
            !IsDownloadRowTicked(m_list, row)) {
            SetDownloadRowTicked(m_list, row, true);
        }
    }
}
