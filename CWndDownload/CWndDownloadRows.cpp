#include "CWndDownload/CWndDownload.h"

#include "CWndDownload/DownloadCommands.h"
#include "CWndDownload/DownloadItemWorker.h"
#include "CWndDownload/DownloadListRow.h"
#include "CWndDownload/DownloadQueue.h"
#include "CWndDownload/DownloadResource.h"
#include "foundation/CBaseDebug.h"
#include "foundation/ListView.h"
#include "foundation/MainWindowMessages.h"
#include "foundation/PathUtil.h"
#include "foundation/Shell.h"
#include "foundation/StringUtil.h"
#include "foundation/VideoId.h"
#include "foundation/WindowUtil.h"
#include "windows/PlayerSettings.h"

#include <commctrl.h>

#include <algorithm>

// The download window's rows: removing, moving (and the drag), renaming, re-editing and cancelling them.

namespace {

bool IsRowSelected(HWND list, int row) {
    return (ListView_GetItemState(list, row, LVIS_SELECTED) & LVIS_SELECTED) != 0;
}

// A row's running worker as it was when the user was asked about it. A question is modal: while it
// is open the worker may end (its row done, perhaps removed) and the queue may give its record to
// another row, so the answer is applied only to the same worker's row, found again afterwards.
struct AskedWorker {
    int slot = -1;
    std::shared_ptr<WorkerSignals> signals;
    std::wstring key;
};

AskedWorker GetAskedWorker(HWND list, int row) {
    AskedWorker asked;
    asked.slot = FindRunningThreadSlot(row);
    asked.key = GetListItemText(list, row, kDownloadColumnId);
    if (asked.slot >= 0) {
        CAutoLock guard = LockWorkerThreads();
        asked.signals = GetWorkerThread(static_cast<size_t>(asked.slot)).signals;
    }
    return asked;
}

// Whether the worker asked about still works on a row of the list; its row then.
bool FindAskedWorkerRow(HWND list, const AskedWorker& asked, int& row) {
    CAutoLock guard = LockWorkerThreads();
    const WorkerThreadRecord& record = GetWorkerThread(static_cast<size_t>(asked.slot));
    if (record.state != WorkerThreadRecord::kRunning || record.signals != asked.signals || record.rowIndex < 0 ||
        record.rowIndex >= ListView_GetItemCount(list)) {
        return false;
    }
    row = record.rowIndex;
    return true;
}

// The row a question was asked about, found again after it: while the box is open workers end rows
// (a completed row may remove itself) and add rows at the end, so rows before it may have gone and it
// is the nearest row with its key at or before its old place. -1 when it is gone.
int FindAskedRow(HWND list, int oldRow, const std::wstring& key) {
    for (int row = std::min(oldRow, ListView_GetItemCount(list) - 1); row >= 0; --row) {
        if (GetListItemText(list, row, kDownloadColumnId) == key) {
            return row;
        }
    }
    return -1;
}

// A row as it is rewritten by a move.
struct RowRecord {
    bool ticked = false;
    std::vector<std::wstring> texts;
    LPARAM data = 0;
    int slot = -1;
};

} // namespace

const std::wstring& CWndDownload::BoxCaption() const {
    return GetAppTitle().empty() ? GetAppSettings().appName : GetAppTitle();
}

int CWndDownload::Ask(const std::wstring& text, UINT type) {
    // Asked in the middle of a change of many rows, the list behind the question shows the rows as
    // they are, and keeps drawing what the workers write meanwhile.
    const auto setRedraw = [this](bool on) {
        if (m_listRedrawOff && m_list != nullptr && !IsDownloadListLoading()) {
            SendMessageW(m_list, WM_SETREDRAW, on ? TRUE : FALSE, 0);
            if (on) {
                InvalidateRect(m_list, nullptr, TRUE);
            }
        }
    };
    setRedraw(true);
    const int answer = MessageBoxW(GetHandle(), text.c_str(), BoxCaption().c_str(), type);
    setRedraw(false);
    return answer;
}

CWndDownload::CRowsChanging::CRowsChanging(CWndDownload& window) : m_window(window) {
    // A load keeps the list undrawn by itself and draws it again at its end.
    if (m_window.m_rowsChanging++ == 0 && m_window.m_list != nullptr && !IsDownloadListLoading()) {
        SendMessageW(m_window.m_list, WM_SETREDRAW, FALSE, 0);
        m_window.m_listRedrawOff = true;
    }
}

CWndDownload::CRowsChanging::~CRowsChanging() {
    if (--m_window.m_rowsChanging > 0) {
        return;
    }
    HWND list = m_window.m_list;
    if (m_window.m_listRedrawOff) {
        m_window.m_listRedrawOff = false;
        if (list != nullptr && !IsDownloadListLoading()) {
            SendMessageW(list, WM_SETREDRAW, TRUE, 0);
            InvalidateRect(list, nullptr, TRUE);
        }
    }
    m_window.UpdateQueueTimer();
}

bool CWndDownload::ConfirmDeleteEconomyItem(int row) {
    const std::wstring text = GetListItemText(m_list, row, kDownloadColumnTitle) + L"\n\n" +
                              L"エコノミーモードでダウンロードした動画です。\n項目を削除しますか？\n\n" +
                              L"(※後から通常モードでダウンロードする場合は項目を削除せず、チェックボックスをチェック"
                              L"し再ダウンロードする必要があります)";
    return Ask(text, MB_YESNO | MB_SETFOREGROUND | MB_TOPMOST) == IDYES;
}

void CWndDownload::RemoveDownloadItem(bool addExcept, bool deleteFiles) {
    CRowsChanging changing(*this);
    HWND list = m_list;
    int row = ListView_GetNextItem(list, -1, LVNI_SELECTED);
    while (row != -1) {
        const std::wstring key = GetListItemText(list, row, kDownloadColumnId);
        const std::wstring title = GetListItemText(list, row, kDownloadColumnTitle);
        const AskedWorker asked = GetAskedWorker(list, row);
        const int slot = asked.slot;
        if (slot >= 0) {
            const std::wstring question = L"動画名 : " + key + L"\n" + L"タイトル : " + title + L"\n\n" +
                                          L"この項目をは現在ダウンロード処理途中です。" + L"\n" +
                                          L"項目を削除しますか？" + L"\n" +
                                          L"(※処理途中のファイルの削除は行われません)";
            if (Ask(question, MB_YESNO | MB_SETFOREGROUND | MB_TOPMOST) != IDYES) {
                break;
            }
            if (FindAskedWorkerRow(list, asked, row)) {
                AbandonWorkerThread(slot, key);
            } else {
                // The worker ended while the question was open; its row may have moved or gone.
                row = FindRowById(list, key);
                if (row < 0) {
                    row = ListView_GetNextItem(list, -1, LVNI_SELECTED);
                    continue;
                }
            }
        }
        const LPARAM data = GetListItemParam(list, row);
        if ((GetItemFlagsOf(data) & kDownloadKindEconomy) != 0 && GetItemStatusOf(data) == kDownloadStatusDone) {
            if (!ConfirmDeleteEconomyItem(row)) {
                break;
            }
            row = FindAskedRow(list, row, key);
            if (row < 0) {
                row = ListView_GetNextItem(list, -1, LVNI_SELECTED);
                continue;
            }
        }
        if (deleteFiles && slot < 0) {
            std::wstring path = GetListItemText(list, row, kDownloadColumnVideoPath);
            if (path.empty()) {
                path = GetListItemText(list, row, kDownloadColumnCommentPath);
            }
            bool removed;
            if (!path.empty()) {
                removed = DeleteRelatedFiles(path);
            } else {
                // A row without a save folder has nothing on disk yet.
                const std::wstring folder = GetListItemText(list, row, kDownloadColumnSaveFolder);
                removed = folder.empty() || DeleteRelatedFilesInFolder(key, folder);
                path = folder + L"\\" + key;
            }
            if (!removed) {
                Ask(path + L"\n" + L"ファイルまたは関連するファイルの削除に失敗しました。", MB_OK);
                break;
            }
        }
        ShiftThreadSlotItems(row);
        if (addExcept) {
            // The title as it is now: a running row's worker may have written it while a question was open.
            GetDownloadExceptList().Append(key + L"\t# " + GetListItemText(list, row, kDownloadColumnTitle));
        }
        ListView_DeleteItem(list, row);
        row = ListView_GetNextItem(list, row - 1, LVNI_SELECTED);
    }
    const int focused = ListView_GetNextItem(list, -1, LVNI_FOCUSED);
    if (focused >= 0) {
        ListView_SetItemState(list, focused, LVIS_SELECTED, LVIS_SELECTED);
    }
}

bool CWndDownload::RemoveItemAt(int row) {
    HWND list = m_list;
    const std::wstring key = GetListItemText(list, row, kDownloadColumnId);
    SetFocus(list);
    ListView_SetItemState(list, -1, 0, LVIS_SELECTED);
    ListView_SetItemState(list, row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    ListView_EnsureVisible(list, row, FALSE);
    RemoveDownloadItem(false, false);
    // Not the number of rows: while the removal's question is open workers remove and add other rows.
    return FindRowById(list, key) < 0;
}

void CWndDownload::RemoveCompletedItems(bool addExcept) {
    CRowsChanging changing(*this);
    HWND list = m_list;
    int row = 0;
    while (row < ListView_GetItemCount(list)) {
        const LPARAM data = GetListItemParam(list, row);
        if (GetItemStatusOf(data) != kDownloadStatusDone) {
            ++row;
            continue;
        }
        if ((GetItemFlagsOf(data) & kDownloadKindEconomy) != 0) {
            const std::wstring key = GetListItemText(list, row, kDownloadColumnId);
            const bool remove = ConfirmDeleteEconomyItem(row);
            const int asked = FindAskedRow(list, row, key);
            if (asked < 0) {
                continue;
            }
            row = asked;
            if (!remove) {
                ++row;
                continue;
            }
        }
        ShiftThreadSlotItems(row);
        if (addExcept) {
            GetDownloadExceptList().Append(GetListItemText(list, row, kDownloadColumnId) + L"\t# " +
                                           GetListItemText(list, row, kDownloadColumnTitle));
        }
        ListView_DeleteItem(list, row);
    }
}

void CWndDownload::MoveSelectedItems(int target) {
    CRowsChanging changing(*this);
    HWND list = m_list;
    // The rows are rewritten in one go on this thread; the workers reach rows only by messages that
    // this thread answers afterwards, through their re-pointed records.
    const int count = ListView_GetItemCount(list);
    const int columns = Header_GetItemCount(ListView_GetHeader(list));
    std::vector<RowRecord> records(count);
    std::vector<bool> selected(count);
    for (int row = 0; row < count; ++row) {
        RowRecord& record = records[row];
        selected[row] = IsRowSelected(list, row);
        record.ticked = IsDownloadRowTicked(list, row);
        for (int column = 0; column < columns; ++column) {
            record.texts.push_back(GetListItemText(list, row, column));
        }
        record.data = GetListItemParam(list, row);
        record.slot = FindRunningThreadSlot(row);
    }
    ListView_SetItemState(list, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);

    const DownloadRowMove move = PlanDownloadRowMove(selected, target);
    if (move.movedCount > 0) {
        DownloadRowsRewriting() = true;
        for (int row = 0; row < count; ++row) {
            const RowRecord& record = records[move.order[row]];
            for (int column = 0; column < columns; ++column) {
                SetListItemText(record.texts[column], column, list, row);
            }
            SetListItemParam(list, row, record.data);
            SetDownloadRowTicked(list, row, record.ticked);
            if (record.slot >= 0) {
                CAutoLock guard = LockWorkerThreads();
                GetWorkerThread(static_cast<size_t>(record.slot)).rowIndex = row;
            }
        }
        DownloadRowsRewriting() = false;
        for (int i = 0; i < move.movedCount; ++i) {
            ListView_SetItemState(list, move.firstPlaced + i, LVIS_SELECTED, LVIS_SELECTED);
        }
    }
    SendMessageW(MainWindowOrSelf(), kMsgDownloadScheduleSave, 0, 0);
}

void CWndDownload::MoveSelectedItemsUp() {
    const std::vector<int> selected = GetSelectedListItems(m_list);
    if (selected.empty() || selected.front() == 0) {
        return;
    }
    const int target = selected.front() - 1;
    MoveSelectedItems(target);
    ListView_SetItemState(m_list, target, LVIS_FOCUSED, LVIS_FOCUSED);
    ListView_EnsureVisible(m_list, target, FALSE);
}

void CWndDownload::MoveSelectedItemsDown() {
    const std::vector<int> selected = GetSelectedListItems(m_list);
    const int count = ListView_GetItemCount(m_list);
    if (selected.empty() || selected.back() == count - 1) {
        return;
    }
    const int first = selected.front();
    const int last = selected.back();
    MoveSelectedItems(first + 1);
    const std::vector<int> moved = GetSelectedListItems(m_list);
    if (!moved.empty() && moved.back() == last) {
        MoveSelectedItems(count - 1);
    }
    ListView_SetItemState(m_list, first + 1, LVIS_FOCUSED, LVIS_FOCUSED);
    ListView_EnsureVisible(m_list, last + 1, FALSE);
}

bool CWndDownload::IsAnySelectedRunning() const {
    for (int row : GetSelectedListItems(m_list)) {
        if (FindRunningThreadSlot(row) >= 0) {
            return true;
        }
    }
    return false;
}

void CWndDownload::ReEditSelectedRow() {
    const std::vector<int> selected = GetSelectedListItems(m_list);
    if (selected.size() != 1 || IsAnySelectedRunning()) {
        return;
    }
    const int row = selected.front();
    const std::wstring key = GetListItemText(m_list, row, kDownloadColumnId);
    const std::wstring addData =
        RemoveItemAddDataWord(GetListItemText(m_list, row, kDownloadColumnAddData), DownloadDeletedMark());
    RemoveDownloadItem(false, false);
    SetWindowTextW(m_urlBox, (key + L" " + addData).c_str());
}

void CWndDownload::RenameItemFiles(int row, const std::wstring& title) {
    HWND list = m_list;
    const std::wstring oldTitle = GetListItemText(list, row, kDownloadColumnTitle);
    if (title == oldTitle) {
        return;
    }
    if (GetItemStatusOf(GetListItemParam(list, row)) != kDownloadStatusDone) {
        MessageBeep(0);
        DebugLog() << L"◆項目のダウンロードが完了していません" << EndLine;
        return;
    }
    // An empty old title names no file (as a mask it would take every file of the folder): the edit is
    // refused, as a failed rename is.
    if (oldTitle.empty()) {
        MessageBeep(0);
        return;
    }
    const std::wstring file = FindItemFile(list, row);
    if (!file.empty()) {
        const std::wstring videoId = GetVideoIdFromFilePath(file);
        const std::wstring folder = GetDirectoryPath(file);
        std::vector<std::wstring> names;
        EnumerateFiles(folder, L"*" + oldTitle + L"*", names, false, false, false);
        for (const std::wstring& name : names) {
            // The mask also matches short names and wildcards of the title; the long name must hold it.
            if (name.find(oldTitle) == std::wstring::npos ||
                (!videoId.empty() && GetVideoIdFromFileName(name) != videoId)) {
                continue;
            }
            std::wstring newName = name;
            ReplaceAll(newName, oldTitle, title);
            const std::wstring oldPath = folder + name;
            const std::wstring newPath = folder + newName;
            if (!IsTitleUsableInFileName(title) || !RenameFile(oldPath, newPath)) {
                DebugLog() << L"◆リネームに失敗しました : " << oldPath << L" -> " << newPath << EndLine;
                MessageBeep(0);
                return;
            }
            for (int column = 0; column < kDownloadColumnCount; ++column) {
                if (GetListItemText(list, row, column) == oldPath) {
                    SetListItemText(newPath, column, list, row);
                }
            }
            if (HWND main = GetMainWindow()) {
                SendMessageW(main, kMsgPlaylistRenamePath, reinterpret_cast<WPARAM>(oldPath.c_str()),
                             reinterpret_cast<LPARAM>(newPath.c_str()));
            }
        }
    }
    SetListItemText(title, kDownloadColumnTitle, list, row);
}

void CWndDownload::ListEditLabelNotifyMessageSender(HWND edit) {
    if (m_labelEditor.GetWindowHandle() == edit) {
        return;
    }
    if (m_labelEditor.GetWindowHandle() != nullptr) {
        m_labelEditor.Detach();
    }
    if (CWndBase::Attach(edit, &m_labelEditor)) {
        m_labelEdit = edit;
        m_labelEditKey = GetListItemText(m_list, ListView_GetNextItem(m_list, -1, LVNI_FOCUSED), kDownloadColumnId);
    }
}

LRESULT CWndDownload::CWndListEditLabel::WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY) {
        SendListNotify(window, LVN_ENDLABELEDITW);
    }
    return DefaultProc(window, message, wParam, lParam);
}

void CWndDownload::OnEndLabelEdit(const NMLVDISPINFOW& info) {
    HWND edit = reinterpret_cast<HWND>(info.item.lParam);
    if (edit == nullptr || edit != m_labelEdit) {
        return;
    }
    m_labelEdit = nullptr;
    if ((GetAsyncKeyState(VK_ESCAPE) & 0x8000) != 0 || info.item.iItem < 0) {
        return;
    }
    // While the title is edited workers end and remove rows; the edited row itself may have gone, and
    // then the focus (and Wine's editor) rests on the next row, whose files must keep their names.
    const int row = FindRowById(m_list, m_labelEditKey);
    if (row >= 0) {
        RenameItemFiles(row, GetWindowTextString(edit));
    }
}

void CWndDownload::RenamePathInList(const std::wstring& from, const std::wstring& to) {
    const int count = ListView_GetItemCount(m_list);
    const std::wstring title = GetTitleFromFileName(GetFileName(to));
    for (int row = 0; row < count; ++row) {
        for (int column = 0; column < kDownloadColumnCount; ++column) {
            if (GetListItemText(m_list, row, column) == from) {
                SetListItemText(to, column, m_list, row);
                if (column == kDownloadColumnId) {
                    m_rowKeys.Forget();
                }
                if (!title.empty()) {
                    SetListItemText(title, kDownloadColumnTitle, m_list, row);
                }
            }
        }
    }
}

void CWndDownload::CancelItemDownload() {
    // Every selected running row as it is now: rows move while the questions are open.
    std::vector<AskedWorker> running;
    for (int row : GetSelectedListItems(m_list)) {
        AskedWorker asked = GetAskedWorker(m_list, row);
        if (asked.slot >= 0) {
            running.push_back(std::move(asked));
        }
    }
    for (const AskedWorker& asked : running) {
        int row = -1;
        if (!FindAskedWorkerRow(m_list, asked, row)) {
            continue;
        }
        const std::wstring question = L"動画名：" + asked.key + L"\n\n" +
                                      L"この項目のダウンロード処理を中断しますか？" + L"\n" +
                                      L"(※リスト項目左のチェックボックスをチェックすれば、後から処理を再開できます。)";
        // A worker that ended while the question was open has left its row as it ended.
        if (Ask(question, MB_YESNO | MB_SETFOREGROUND | MB_TOPMOST) != IDYES ||
            !FindAskedWorkerRow(m_list, asked, row)) {
            continue;
        }
        AbandonWorkerThread(asked.slot, asked.key);
        SetDownloadItemStatus(m_list, kDownloadStatusNone, row);
        SetListItemText(L"", kDownloadColumnSize, m_list, row);
        SetListItemText(L"", kDownloadColumnPercent, m_list, row);
        SetDownloadRowTicked(m_list, row, false);
        SetDownloadItemStatus(m_list, kDownloadStatusCancelled, row);
    }
}

// ---- The row drag -----------------------------------------------------------------------------------

namespace {

// The drag cursor, drawn here: the arrow with a small sheet below its tip. Rows of 32 characters:
// 'X' black, '.' white, anything else transparent.
const char* const kDragCursorRows[] = {
    "X                               ", "XX                              ", "X.X                             ",
    "X..X                            ", "X...X                           ", "X....X                          ",
    "X.....X                         ", "X......X                        ", "X.......X                       ",
    "X........X                      ", "X.....XXXXX                     ", "X..X..X                         ",
    "X.X X..X                        ", "XX  X..X                        ", "X    X..X                       ",
    "     X..X                       ", "      XX  XXXXXXXXXX            ", "          X........X            ",
    "          X.XXXXXX.X            ", "          X........X            ", "          X.XXXXXX.X            ",
    "          X........X            ", "          X.XXXX...X            ", "          X........X            ",
    "          XXXXXXXXXX            ",
};

HCURSOR CreateDragCursor() {
    const int size = 32;
    BYTE andMask[size * size / 8];
    BYTE xorMask[size * size / 8];
    memset(andMask, 0xFF, sizeof(andMask));
    memset(xorMask, 0x00, sizeof(xorMask));
    const int rows = static_cast<int>(sizeof(kDragCursorRows) / sizeof(kDragCursorRows[0]));
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < size; ++x) {
            const char c = kDragCursorRows[y][x];
            const int byte = y * size / 8 + x / 8;
            const BYTE bit = static_cast<BYTE>(0x80 >> (x % 8));
            if (c == 'X' || c == '.') {
                andMask[byte] &= static_cast<BYTE>(~bit);
                if (c == '.') {
                    xorMask[byte] |= bit;
                }
            }
        }
    }
    return CreateCursor(GetModuleHandleW(nullptr), 0, 0, size, size, andMask, xorMask);
}

} // namespace

HWND CWndDownload::GetPlaylistListView() const {
    HWND main = GetMainWindow();
    if (main == nullptr) {
        return nullptr;
    }
    return reinterpret_cast<HWND>(SendMessageW(main, kMsgPlaylistListHandle, 0, 0));
}

void CWndDownload::UpdateDragCursor(POINT screen) {
    HWND under = WindowFromPoint(screen);
    const bool oneSelected = ListView_GetSelectedCount(m_list) == 1;
    const bool target = under == m_list || (under == m_urlBox && oneSelected) ||
                        IsWindowOrChildOf(under, GetMainWindow()) || IsWindowOrChildOf(under, GetPlaylistListView());
    ShowDragCursor(target, m_dragCursor, &CreateDragCursor);
}

void CWndDownload::OnListDragEnd(POINT screen) {
    HWND under = WindowFromPoint(screen);
    HWND parent = under != nullptr ? GetParent(under) : nullptr;
    auto is = [&](HWND target) { return target != nullptr && (under == target || parent == target); };
    HWND playlist = GetPlaylistListView();
    if (is(GetMainWindow())) {
        OnCommand(IDM_DL_PLAY, nullptr, 0);
    } else if (is(playlist)) {
        OnCommand(IDM_DL_ADD_TO_PLAYLIST, nullptr, 0);
    } else if (is(m_urlBox) && ListView_GetSelectedCount(m_list) == 1) {
        const int before = ListView_GetItemCount(m_list);
        ReEditSelectedRow();
        if (ListView_GetItemCount(m_list) != before) {
            ScheduleListAutoSave();
        }
        UpdateQueueTimer();
    } else if (is(m_list)) {
        LVHITTESTINFO hit = {};
        hit.pt = screen;
        ScreenToClient(m_list, &hit.pt);
        const int row = ListView_HitTest(m_list, &hit);
        if (row >= 0 && !IsRowSelected(m_list, row)) {
            MoveSelectedItems(row);
        }
    }
    ReleaseCapture();
}
