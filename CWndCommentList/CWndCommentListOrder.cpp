// The comment list's sorting, grouping, selecting, finding and row actions.
#include "CWndCommentList/CWndCommentList.h"

#include "CWndCommentList/CommentListResource.h"
#include "foundation/CBaseDebug.h"
#include "foundation/Clipboard.h"
#include "foundation/CWorkerThread.h"
#include "foundation/ListView.h"
#include "foundation/MainWindowMessages.h"
#include "foundation/WindowUtil.h"
#include "windows/ExcludeLists.h"

#include <commctrl.h>
#include <dlgs.h>

#include <algorithm>

namespace {

// The title shown while ApplyRanks reorders the rows; the previous title is put back afterwards.
const wchar_t kSortingTitle[] = L"ソート中...";

// The process's one search text, kept between openings of the Find dialog.
wchar_t g_findText[256] = L"";

} // namespace

std::vector<std::wstring> CWndCommentList::ColumnTexts(int column) const {
    // Reads the column from the row table m_rows, not from the list view's item texts.
    return m_rows.ColumnTexts(column);
}

std::vector<bool> CWndCommentList::SelectedFlags() const {
    // One flag per list-view item. The loop walks LVM_GETNEXTITEM from -1 with LVNI_SELECTED until
    // it returns -1. A negative count gives an empty vector.
    const int count = static_cast<int>(SendMessageW(m_list, LVM_GETITEMCOUNT, 0, 0));
    std::vector<bool> selected(static_cast<size_t>(std::max(count, 0)), false);
    for (int row = -1; (row = static_cast<int>(SendMessageW(m_list, LVM_GETNEXTITEM, row, LVNI_SELECTED))) != -1;) {
        selected[static_cast<size_t>(row)] = true;
    }
    return selected;
}

// ranks[i] is the new index of the row now at index i, as ComputeSortRanks returns it. A vector of
// any other length changes nothing. For example, ranks {2,0,1} moves row 0 to index 2, and a
// selection on row 0 then sits on row 2.
void CWndCommentList::MoveRowsAndTheirStates(const std::vector<int>& ranks) {
    if (ranks.size() != static_cast<size_t>(m_rows.Count())) {
        return;
    }
    // An owner-data list keeps the selection, the focus and the selection mark by index: they follow
    // their rows here, as a sort of the list view's own items moves them.
    std::vector<bool> selected = SelectedFlags();
    // The list view's count is the table's unless another program inserted items into it.
    selected.resize(ranks.size(), false);
    // The focus and the mark are read before the reorder because they are indices into the old
    // order.
    const int focused = static_cast<int>(SendMessageW(m_list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
    const int mark = static_cast<int>(SendMessageW(m_list, LVM_GETSELECTIONMARK, 0, 0));
    // From here on the table is in the new order, while the states read above still name old
    // indices, so each one is mapped through ranks.
    m_rows.Reorder(ranks);
    const size_t selectedCount = static_cast<size_t>(std::count(selected.begin(), selected.end(), true));
    // With none or every row selected, the selection stays as it is.
    if (selectedCount > 0 && selectedCount < selected.size()) {
        LVITEMW clear = {};
        clear.stateMask = LVIS_SELECTED;
        // A state of 0 under the LVIS_SELECTED mask, sent to item -1, deselects every item at
        // once.
        SendMessageW(m_list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&clear));
        for (size_t row = 0; row < selected.size(); ++row) {
            if (selected[row]) {
                // The focus is not set here; the focused row is moved separately below.
                SelectRow(ranks[row], false);
            }
        }
    }
    // A focused index beyond the table, from items the table does not hold, is not moved.
    if (focused >= 0 && static_cast<size_t>(focused) < ranks.size()) {
        LVITEMW focus = {};
        focus.state = LVIS_FOCUSED;
        focus.stateMask = LVIS_FOCUSED;
        SendMessageW(m_list, LVM_SETITEMSTATE, ranks[static_cast<size_t>(focused)], reinterpret_cast<LPARAM>(&focus));
    }
    if (mark >= 0 && static_cast<size_t>(mark) < ranks.size()) {
        // LVM_SETSELECTIONMARK takes the new index in lParam.
        SendMessageW(m_list, LVM_SETSELECTIONMARK, 0, ranks[static_cast<size_t>(mark)]);
    }
}

// Moves the rows with redraw off and the list disabled. afterSort runs after the move, so the
// indices it uses refer to the new positions. Afterwards redraw, the title and the enabled state
// are restored.
void CWndCommentList::ApplyRanks(const std::vector<int>& ranks, const std::function<void()>& afterSort) {
    const bool enabled = IsWindowEnabled(m_list) != FALSE;
    const std::wstring title = GetWindowTextString(m_hWnd);
    // Busy first: moving the selection raises a change notification for every row it touches, which
    // the gate then drops; and without redraw a visible list does not repaint for each of them.
    SetWindowTextW(m_hWnd, kSortingTitle);
    // When redraw is already off through m_redrawOff, it is neither switched off nor turned back
    // on here.
    const bool redraw = !m_redrawOff;
    if (redraw) {
        SendMessageW(m_list, WM_SETREDRAW, FALSE, 0);
    }
    EnableWindow(m_list, FALSE);
    MoveRowsAndTheirStates(ranks);
    if (afterSort) {
        afterSort();
    }
    if (redraw) {
        SendMessageW(m_list, WM_SETREDRAW, TRUE, 0);
        // The whole list is repainted once, because its items moved without a repaint each.
        InvalidateRect(m_list, nullptr, TRUE);
    }
    SetWindowTextW(m_hWnd, title.c_str());
    // A list that was disabled before the sort stays disabled.
    if (enabled) {
        EnableWindow(m_list, TRUE);
    }
    m_lastScrollTarget.clear();
}

// Strips the marks from every header and marks only the key column, writing a header only where
// its text changes. For example, key 2 with direction 1 gives column 2's header a trailing " ↑".
// SetKey then clears the other columns' directions.
void CWndCommentList::SetSortMark(int key, int direction) {
    for (int column = 0; column < comment_column::kCount; ++column) {
        const std::wstring title = GetListColumnText(m_list, column);
        const std::wstring plain = RemoveSortMarks(title);
        const std::wstring shown = column == key ? WithSortMark(plain, direction) : plain;
        if (shown != title) {
            SetListColumnText(shown, m_list, column);
        }
    }
    m_sortKeys.SetKey(key, direction);
}

bool CWndCommentList::Sort() {
    const int key = m_sortKeys.CurrentKey();
    // False when no key has a positive direction or there is no list; nothing moves then.
    if (key == -1 || m_list == nullptr) {
        return false;
    }
    SortSnapshot snapshot;
    // The selection key orders the rows by their selection state instead of by a column's texts,
    // so only the flags are taken.
    if (key == CSortKeyTable::kSelectionKey) {
        snapshot.selected = SelectedFlags();
    } else {
        snapshot.texts = ColumnTexts(key);
    }
    ApplyRanks(ComputeSortRanks(snapshot, key, m_sortKeys.Direction(key)));
    return true;
}

void CWndCommentList::OnColumnClick(int column) {
    // A click cycles the column through ascending, descending and unsorted. After a direction of
    // 0, Sort uses whatever key CurrentKey still finds, or does nothing.
    SetSortMark(column, m_sortKeys.NextDirection(column));
    Sort();
}

// Removes the marks from all headers and moves the selected rows to the top, keeping their order
// among themselves. SetDirection leaves the column entries in m_sortKeys as they were.
void CWndCommentList::SortBySelection() {
    for (int column = 0; column < comment_column::kCount; ++column) {
        const std::wstring title = GetListColumnText(m_list, column);
        const std::wstring plain = RemoveSortMarks(title);
        if (plain != title) {
            SetListColumnText(plain, m_list, column);
        }
    }
    m_sortKeys.SetDirection(CSortKeyTable::kSelectionKey, 1);
    SortSnapshot snapshot;
    snapshot.selected = SelectedFlags();
    const bool enabled = IsWindowEnabled(m_list) != FALSE;
    ApplyRanks(ComputeSortRanks(snapshot, CSortKeyTable::kSelectionKey, 1));
    // The title is rebuilt by GetTitle rather than left as ApplyRanks restored it.
    SetWindowTextW(m_hWnd, GetTitle().c_str());
    // Unlike Sort, this leaves the list enabled afterwards, even when it was disabled before.
    if (!enabled) {
        EnableWindow(m_list, TRUE);
    }
}

void CWndCommentList::SortByPostCount() {
    const std::vector<std::wstring> ids = ColumnTexts(comment_column::kId);
    // With fewer than three rows, no reorder is made.
    if (ids.size() < 3) {
        return;
    }
    const IdGrouping grouping = GroupRowsById(ids);
    std::vector<int> ranks(ids.size());
    for (size_t place = 0; place < grouping.order.size(); ++place) {
        // Turns the new order into ranks. For example, order {0,2,1} makes row 2 the second row.
        ranks[static_cast<size_t>(grouping.order[place])] = static_cast<int>(place);
    }
    // The rows are numbered by their present index before the sort, so the flags still fit them.
    ApplyRanks(ranks, [&] {
        // Rows put into a group are new rows: they lose their selection.
        LVITEMW clear = {};
        clear.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        // place is both the position in grouping.order and the row's index after the reorder, so
        // the row's grouped flag is found through order[place].
        for (size_t place = 0; place < grouping.order.size(); ++place) {
            if (grouping.grouped[static_cast<size_t>(grouping.order[place])]) {
                SendMessageW(m_list, LVM_SETITEMSTATE, place, reinterpret_cast<LPARAM>(&clear));
            }
        }
    });
    // The title is rebuilt after the reorder, as SortBySelection does.
    SetWindowTextW(m_hWnd, GetTitle().c_str());
}

void CWndCommentList::ClearSelection() {
    LVITEMW clear = {};
    clear.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    // Item -1 applies the cleared selection and focus to every row.
    SendMessageW(m_list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&clear));
}

void CWndCommentList::SelectRow(int row, bool focus) {
    LVITEMW item = {};
    // Other rows keep their state; with focus true, the row also takes the keyboard focus.
    item.state = LVIS_SELECTED | (focus ? LVIS_FOCUSED : 0);
    item.stateMask = item.state;
    SendMessageW(m_list, LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&item));
}

// An empty id takes the ID of the first selected row; with none selected, nothing changes. The
// matching rows are then selected, and the owner is asked to sort the selection to the top. When
// no row matches, the selection is only cleared.
void CWndCommentList::SelectSameId(HWND owner, std::wstring id) {
    if (id.empty()) {
        const int first = static_cast<int>(SendMessageW(m_list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
        if (first < 0) {
            return;
        }
        id = GetListItemText(m_list, first, comment_column::kId);
    }
    ClearSelection();
    const std::vector<int> rows = RowsWithId(ColumnTexts(comment_column::kId), id);
    for (int row : rows) {
        SelectRow(row, false);
    }
    if (!rows.empty()) {
        // SendMessageW returns only after the owner has handled the sort. Row 0 is then the first
        // matching row, and it is scrolled to and focused.
        SendMessageW(owner, WM_COMMAND, IDM_CL_SORT_SELECTED, 0);
        SendMessageW(m_list, LVM_ENSUREVISIBLE, 0, FALSE);
        LVITEMW focus = {};
        focus.state = LVIS_FOCUSED;
        focus.stateMask = LVIS_FOCUSED;
        SendMessageW(m_list, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&focus));
        SetFocus(m_list);
    }
}

void CWndCommentList::SelectSameIdAsync(const std::wstring& id) {
    // The lambda holds its own shared_ptr, so the link outlives the window's m_link for as long as
    // the worker runs.
    std::shared_ptr<WorkerLink> link = m_link;
    StartListWorker(L"CWndCommentList::SelectSameIdThread", false, [this, link, id] { SelectSameIdThread(*link, id); });
}

void CWndCommentList::SelectSameIdThread(WorkerLink& link, const std::wstring& id) {
    // A selection asked for during a load or a sort waits until the list is complete; it ends when
    // the window goes.
    for (;;) {
        bool done = false;
        // Each attempt runs through link.steps->Run; when Run reports that nothing ran, the loop
        // ends. A busy list is tried again every 500 ms.
        const bool ran = link.steps->Run([&] {
            if (!IsBusy()) {
                SelectSameId(m_hWnd, id);
                done = true;
            }
        });
        if (!ran || done) {
            return;
        }
        Sleep(500);
    }
}

// Only one Find dialog is open at a time. The dialog's registered message is looked up once and
// kept in m_findMessage. The dialog writes the search text straight into g_findText and starts
// downward, with the case setting of the last search.
void CWndCommentList::ShowFindDialog() {
    if (m_findDialog != nullptr) {
        return;
    }
    if (m_findMessage == 0) {
        m_findMessage = RegisterWindowMessageW(FINDMSGSTRINGW);
        if (m_findMessage == 0) {
            return;
        }
    }
    m_find = {};
    m_find.lStructSize = sizeof(m_find);
    m_find.hwndOwner = m_hWnd;
    m_find.lpstrFindWhat = g_findText;
    // The length counts characters, including the room for the terminating NUL.
    m_find.wFindWhatLen = static_cast<WORD>(std::size(g_findText));
    m_find.Flags = FR_DOWN | (m_matchCase ? FR_MATCHCASE : 0);
    m_findDialog = FindTextW(&m_find);
    if (m_findDialog == nullptr) {
        return;
    }
    const LONG_PTR exStyle = GetWindowLongPtrW(m_findDialog, GWL_EXSTYLE);
    SetWindowLongPtrW(m_findDialog, GWL_EXSTYLE, exStyle & ~static_cast<LONG_PTR>(WS_EX_CONTEXTHELP));
    // SWP_FRAMECHANGED makes the frame take the changed extended style, so the help button
    // disappears.
    SetWindowPos(m_findDialog, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
    // The whole-word box means here: select every matching row.
    SetDlgItemTextW(m_findDialog, chx1, L"一致項目を選択状態にする(&S)");
}

void CWndCommentList::FindUp() {
    if (m_findDialog != nullptr) {
        // Any direction other than 1 searches upward in FindNext.
        FindNext(2);
    } else {
        ShowFindDialog();
    }
}

void CWndCommentList::FindDown() {
    if (m_findDialog != nullptr) {
        FindNext(1);
    } else {
        ShowFindDialog();
    }
}

int CWndCommentList::FindMessageBox(const std::wstring& text) {
    // The box belongs to the dialog while it is open, so it shows above the dialog.
    return MessageBoxW(m_findDialog != nullptr ? m_findDialog : m_hWnd, text.c_str(), GetAppTitle().c_str(),
                       MB_OK | MB_TOPMOST | MB_SETFOREGROUND);
}

void CWndCommentList::FindNext(int direction) {
    // FR_DIALOGTERM means the dialog is closing. The search position and the dialog handle are
    // reset, and no search runs.
    if ((m_find.Flags & FR_DIALOGTERM) != 0) {
        m_lastFound = -1;
        m_findDialog = nullptr;
        m_find.Flags &= ~static_cast<DWORD>(FR_DIALOGTERM);
        return;
    }
    if (SendMessageW(m_list, LVM_GETITEMCOUNT, 0, 0) <= 0) {
        return;
    }
    const std::wstring text = g_findText;
    if (text.empty()) {
        FindMessageBox(L"検索する文字列を入力して下さい。");
        return;
    }
    m_matchCase = (m_find.Flags & FR_MATCHCASE) != 0;
    // Each search takes a fresh copy of the three columns, so a match may lie in the text, the ID
    // or the command.
    const CCommentFinder finder(ColumnTexts(comment_column::kText), ColumnTexts(comment_column::kId),
                                ColumnTexts(comment_column::kCommand));
    // Every match is selected, and each SelectRow also moves the focus, which ends on the last
    // match. With m_lastFound then 0, a later downward step begins at row 1, and an upward one
    // finds nothing.
    if ((m_find.Flags & FR_WHOLEWORD) != 0) {
        ClearSelection();
        const std::vector<int> rows = finder.FindAll(text, m_matchCase);
        for (int row : rows) {
            SelectRow(row, true);
        }
        FindMessageBox(rows.empty() ? std::wstring(L"一致する項目は見つかりませんでした。")
                                    : L"一致した" + std::to_wstring(rows.size()) + L"項目を選択状態にしました。");
        m_lastFound = 0;
        return;
    }
    const bool down = direction == 1;
    // Continues from m_lastFound in the asked direction.
    const int row = finder.FindStep(text, m_matchCase, m_lastFound, down);
    if (row >= 0) {
        ClearSelection();
        SelectRow(row, true);
        SendMessageW(m_list, LVM_ENSUREVISIBLE, row, FALSE);
        m_lastFound = row;
        return;
    }
    // Having no further match, the search reports reaching the end or the start. m_lastFound goes
    // back to -1, so the next step begins again at the first or last row.
    FindMessageBox(std::wstring(down ? L"最後" : L"先頭") + L"まで検索しました。");
    m_lastFound = -1;
}

void CWndCommentList::SeekToSelected() {
    // Only the first selected row is used.
    const int row = static_cast<int>(SendMessageW(m_list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
    if (row < 0) {
        return;
    }
    const std::wstring time = GetListItemText(m_list, row, comment_column::kTime);
    if (time.empty()) {
        return;
    }
    // Negative times become 0, and the value is then capped at UINT32_MAX before it is sent to the
    // main window.
    const int64_t ms = std::max<int64_t>(ParseVposTime(time), 0);
    SendMessageW(GetMainWindow(), kMsgSeek, static_cast<WPARAM>(std::min<int64_t>(ms, UINT32_MAX)), 0);
}

std::wstring CWndCommentList::GetSelectedText(int column) const {
    // Joins the column's non-empty cells of the selected rows with "\n": the cells "a", "" and "b"
    // give "a\nb".
    std::wstring text;
    for (int row : GetSelectedListItems(m_list)) {
        // An empty cell adds no line of its own.
        const std::wstring cell = GetListItemText(m_list, row, column);
        if (cell.empty()) {
            continue;
        }
        if (!text.empty()) {
            text += L"\n";
        }
        text += cell;
    }
    return text;
}

void CWndCommentList::CopySelection(int column, HWND owner) {
    const std::wstring text = GetSelectedText(column);
    // The clipboard is not opened when there is no text to copy.
    if (text.empty() || !OpenClipboard(owner)) {
        return;
    }
    SetClipboardText(text);
}

void CWndCommentList::AddExcludeId() {
    AddFilterFromSelection(kExcludeIdList, m_list, m_hWnd, comment_column::kId);
}

void CWndCommentList::AddExcludeWord() {
    AddFilterFromSelection(kExcludeWordList, m_list, m_hWnd, comment_column::kText);
}

void CWndCommentList::AddExcludeCommand() {
    AddFilterFromSelection(kExcludeCommandList, m_list, m_hWnd, comment_column::kCommand);
}

// Each non-empty value goes to the main window as a pointer to a record on this stack. This works
// because SendMessageW returns only after the message is handled. Once at least one record has
// gone, a last message with a WPARAM of 0 follows.
void CWndCommentList::AddFilterFromSelection(const ExcludeList& target, HWND list, HWND owner, int column) {
    // Every value is read first: the main window may ask a question about an entry, and while its box
    // is open a refresh or a load can reorder the rows under the selected indices.
    std::vector<std::wstring> values;
    for (int row : GetSelectedListItems(list)) {
        values.push_back(GetListItemText(list, row, column));
    }
    bool sent = false;
    for (const std::wstring& value : values) {
        FilterEntryRecord record{owner, target.kind, target.fileName, value, 0};
        if (record.value.empty()) {
            DebugLog() << L"フィルタ文字列が指定されていません" << EndLine;
            continue;
        }
        SendMessageW(GetMainWindow(), kMsgFilterEntry, reinterpret_cast<WPARAM>(&record), 0);
        sent = true;
    }
    if (sent) {
        SendMessageW(GetMainWindow(), kMsgFilterEntry, 0, 0);
    }
}

void CWndCommentList::SelectAll() {
    LVITEMW item = {};
    item.state = LVIS_SELECTED;
    item.stateMask = LVIS_SELECTED;
    // Item -1 selects every row; the focus is left as it is.
    SendMessageW(m_list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&item));
}
