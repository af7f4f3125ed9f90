// The playlist window's row commands: selecting, moving, removing, renaming and deleting files, copying,
// opening pages and folders, downloads of the latest data, sorting and finding.
#include "windows/CWndPlayList.h"

#include "CWndDownload/DownloadClipboard.h"
#include "client/VideoUrls.h"
#include "foundation/CBaseDebug.h"
#include "foundation/ListView.h"
#include "foundation/PathUtil.h"
#include "foundation/Shell.h"
#include "foundation/StringUtil.h"
#include "foundation/VideoId.h"
#include "foundation/WindowUtil.h"
#include "windows/PlayListFiles.h"
#include "windows/PlayListResource.h"
#include "windows/PlayerSettings.h"

#include <commctrl.h>
#include <dlgs.h>
#include <shellapi.h>

namespace {

// Shown once for each selected row whose file name has no video id, by OpenVideoPages and
// DownloadLatest.
const wchar_t kNoVideoId[] = L"ファイル名内に動画名(sm*****等)が見つかりませんでした。";

// Strips the sort arrows, e.g. "Title ↑" becomes "Title".
std::wstring WithoutArrows(std::wstring title) {
    ReplaceAll(title, L" ↓", L"");
    ReplaceAll(title, L" ↑", L"");
    return title;
}

} // namespace

// The texts of the sorted column by each row's number (its lParam), taken before the sort: while the
// list sorts, its rows must not be asked for anything but their items.
struct CWndPlayList::SortContext {
    // texts[i] is the text of the row whose item lParam is i.
    std::vector<std::wstring> texts;
    // 1 sorts rising and 2 falling, as SortByColumn alternates them.
    int direction = 1;
};

// Called by the list view with the two rows' lParams, which RenumberRows set to row numbers. An
// index outside the texts counts as equal; direction 2 turns the lstrcmpW result around, so "b"
// before "a" when falling.
int CALLBACK CWndPlayList::CompareRows(LPARAM first, LPARAM second, LPARAM context) {
    const auto* sort = reinterpret_cast<const SortContext*>(context);
    const size_t a = static_cast<size_t>(first);
    const size_t b = static_cast<size_t>(second);
    if (a >= sort->texts.size() || b >= sort->texts.size()) {
        return 0;
    }
    const int result = lstrcmpW(sort->texts[a].c_str(), sort->texts[b].c_str());
    return sort->direction == 2 ? -result : result;
}

// Sets each row's lParam to its present index and stores that row's column text under the same
// index. Texts are cut to 260 characters, so longer texts compare on their first 260 only.
void CWndPlayList::RenumberRows(int column, SortContext& context) {
    const int count = m_model.Count();
    context.texts.clear();
    context.texts.reserve(static_cast<size_t>(count));
    for (int row = 0; row < count; ++row) {
        SetListItemParam(m_list, row, row);
        std::wstring text = GetListItemText(m_list, row, column);
        if (text.size() > 260) {
            text.resize(260);
        }
        context.texts.push_back(std::move(text));
    }
}

void CWndPlayList::DeselectAll() {
    // Index -1 applies the state change to every row.
    ListView_SetItemState(m_list, -1, 0, LVIS_SELECTED);
}

// Used after removals, so the row that now has the focus is also selected.
void CWndPlayList::SelectFocusedRow() {
    const int focused = ListView_GetNextItem(m_list, -1, LVNI_FOCUSED);
    if (focused >= 0) {
        ListView_SetItemState(m_list, focused, LVIS_SELECTED, LVIS_SELECTED);
    }
}

void CWndPlayList::SelectAll() {
    ListView_SetItemState(m_list, -1, LVIS_SELECTED, LVIS_SELECTED);
}

void CWndPlayList::SelectCommentFiles() {
    DeselectAll();
    for (int row = 0; row < m_model.Count(); ++row) {
        // The extension is compared in lower case, so ".XML" also matches.
        if (ToLower(GetFileExtension(m_rows.Name(row))) == L".xml") {
            ListView_SetItemState(m_list, row, LVIS_SELECTED, LVIS_SELECTED);
        }
    }
}

void CWndPlayList::UncheckAll() {
    UncheckAllListItems(m_list);
}

void CWndPlayList::InvertSelection() {
    for (int row = 0; row < m_model.Count(); ++row) {
        const bool selected = ListView_GetItemState(m_list, row, LVIS_SELECTED) != 0;
        ListView_SetItemState(m_list, row, selected ? 0 : LVIS_SELECTED, LVIS_SELECTED);
    }
}

void CWndPlayList::EditSelectedName() {
    const int row = ListView_GetNextItem(m_list, -1, LVNI_SELECTED);
    if (row >= 0) {
        SetFocus(m_list);
        ListView_EditLabel(m_list, row);
    }
}

void CWndPlayList::MoveSelectedUp() {
    // The list is marked changed only when a row actually moved.
    if (MoveSelectedListItemsUp(m_list)) {
        NotifyChanged(true);
    }
}

void CWndPlayList::MoveSelectedDown() {
    if (MoveSelectedListItemsDown(m_list)) {
        NotifyChanged(true);
    }
}

void CWndPlayList::RemoveSelected() {
    // Marked changed even when nothing is selected.
    NotifyChanged(true);
    const std::vector<int> selected = GetSelectedListItems(m_list);
    RowBatch batch(*this);
    // Removing from the last selected row back keeps the indices still to come valid: with rows 2
    // and 5 selected, 5 goes first, then 2.
    for (auto row = selected.rbegin(); row != selected.rend(); ++row) {
        m_model.RemoveRow(*row);
    }
    SelectFocusedRow();
}

void CWndPlayList::DeleteSelectedFiles() {
    if (Message(L"選択している項目の削除と関連するファイルをゴミ箱に移動します。\nよろしいですか？\n\n※「関連するファイ"
                L"ル」とは同じIDが名前に含まれるファイルです",
                MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES) {
        return;
    }
    // Rows whose files could not be deleted stay in the list and are named in one message
    // afterwards.
    NotifyChanged(true);
    std::wstring failures;
    {
        RowBatch batch(*this);
        int removed = 0;
        for (int selected : GetSelectedListItems(m_list)) {
            // With the selection in rising order, each removal moves later rows up by one: with
            // rows 3 and 7 selected and 3 deleted, the old row 7 is now row 6.
            const int row = selected - removed;
            const std::wstring path = m_rows.Path(row);
            if (DeleteWithRelatedFiles(path)) {
                m_model.RemoveRow(row);
                ++removed;
            } else {
                failures += path + L"\n";
            }
        }
    }
    if (!failures.empty()) {
        Message(L"以下のファイルの削除に失敗しました\n\n" + failures, MB_OK | MB_ICONWARNING);
    }
    SelectFocusedRow();
}

void CWndPlayList::OnBeginLabelEdit(const NMLVDISPINFOW* info) {
    HWND edit = ListView_GetEditControl(m_list);
    if (edit == nullptr) {
        return;
    }
    // Only the title part of the name is preselected; an empty title, or one not found in the edit
    // text, leaves the control's own selection.
    const std::wstring title = GetTitleFromFileName(m_rows.Name(info->item.iItem));
    const std::wstring text = GetWindowTextString(edit);
    const size_t found = title.empty() ? std::wstring::npos : text.find(title);
    if (found != std::wstring::npos) {
        // Posted: Wine's list view selects the whole text after this notice, which would undo a send.
        PostMessageW(edit, EM_SETSEL, found, found + title.size());
    }
}

void CWndPlayList::OnEndLabelEdit(const NMLVDISPINFOW* info) {
    // Nothing happens when the edit was cancelled (no text), Escape is held, or the edit is not on
    // the name column.
    if (info->item.pszText == nullptr || GetKeyState(VK_ESCAPE) < 0 || info->item.iSubItem != 0) {
        return;
    }
    const int row = info->item.iItem;
    const std::wstring oldName = m_rows.Name(row);
    const std::wstring newName = info->item.pszText;
    if (newName == oldName) {
        return;
    }
    // The new name is taken as typed and stays in the old file's folder.
    const std::wstring folder = GetDirectoryPath(m_rows.Path(row));
    RenameByVideoName(folder + oldName, folder + newName);
}

// RenameTitleGroup calls the callback for each pair it renamed; each row is updated, the list is
// marked changed, and the main window is told. SendMessageW, not a post, is needed because the two
// pointers refer to strings that live only during the call.
void CWndPlayList::RenameByVideoName(const std::wstring& oldPath, const std::wstring& newPath) {
    std::wstring failed;
    const TitleRenameResult result = RenameTitleGroup(
        oldPath, newPath,
        [this](const std::wstring& from, const std::wstring& to) {
            m_model.ReplacePath(from, to);
            NotifyChanged(true);
            SendMessageW(GetMainWindow(), kMsgDownloadRenamePath, reinterpret_cast<WPARAM>(from.c_str()),
                         reinterpret_cast<LPARAM>(to.c_str()));
        },
        failed);
    if (result == TitleRenameResult::SameTitle) {
        DebugLog() << L"◆ファイル名内のタイトル部分に変更が見つかりません" << EndLine;
        MessageBeep(0);
    } else if (result == TitleRenameResult::Failed) {
        DebugLog() << L"◆リネームに失敗しました : " << failed << EndLine;
        MessageBeep(0);
    }
}

void CWndPlayList::OpenContainingFolder() {
    // Only a row that is both selected and focused is opened; explorer's /select shows its folder
    // with the file highlighted, and /n asks for a new window.
    const int row = ListView_GetNextItem(m_list, -1, LVNI_SELECTED | LVNI_FOCUSED);
    if (row < 0) {
        return;
    }
    const std::wstring parameters = L"/n,/select,\"" + m_rows.Path(row) + L"\"";
    ShellExecuteW(m_hWnd, nullptr, L"explorer.exe", parameters.c_str(), nullptr, SW_SHOWNORMAL);
}

void CWndPlayList::OpenVideoPages() {
    for (int row : GetSelectedListItems(m_list)) {
        const std::wstring url = GetWatchUrlFromFileName(m_rows.Name(row));
        if (url.empty()) {
            Message(kNoVideoId, MB_OK | MB_ICONINFORMATION);
        } else {
            // Each selected row with an id is opened through the user's command from the settings.
            RunUserCommandOfSettings(url);
        }
    }
}

// The command chooses between asking the download window for comments or for video info. Rows with
// no path are skipped without a word.
void CWndPlayList::DownloadLatest(UINT command) {
    const UINT message = command == IDM_PL_DOWNLOAD_COMMENTS ? kMsgDownloadAddUrlComment : kMsgDownloadAddUrlInfo;
    for (int row : GetSelectedListItems(m_list)) {
        const std::wstring path = m_rows.Path(row);
        if (path.empty()) {
            continue;
        }
        const std::wstring url = GetWatchUrlFromFileName(GetFileName(path));
        if (url.empty()) {
            Message(kNoVideoId, MB_OK | MB_ICONINFORMATION);
            continue;
        }
        // The download window is switched on and the main window updated before the URL is sent,
        // so the request has a window to go to.
        GetAppSettings().ViewDownloadWindow = true;
        SendMessageW(GetMainWindow(), kMsgUpdateMenu, 0, 0);
        const std::wstring folder = GetDirectoryPath(path);
        // Sent, not posted: url and folder are locals that must outlive the handling.
        SendMessageW(GetMainWindow(), message, reinterpret_cast<WPARAM>(url.c_str()),
                     reinterpret_cast<LPARAM>(folder.c_str()));
    }
}

// Joins one piece per selected row with newlines and no trailing one; an unknown command copies
// the full path. E.g. two rows with the name command give "a.mp4\nb.mp4".
void CWndPlayList::CopySelected(UINT command) {
    std::wstring text;
    for (int row : GetSelectedListItems(m_list)) {
        const std::wstring path = m_rows.Path(row);
        std::wstring piece;
        switch (command) {
        case IDM_PL_COPY_ID:
            piece = GetVideoIdFromFilePath(path);
            break;
        case IDM_PL_COPY_URL:
            piece = GetWatchUrlFromFilePath(path);
            break;
        case IDM_PL_COPY_TITLE:
            piece = GetTitleFromFilePath(path);
            break;
        case IDM_PL_COPY_NAME:
            piece = m_rows.Name(row);
            break;
        default:
            piece = path;
            break;
        }
        if (!text.empty()) {
            text += L"\n";
        }
        text += piece;
    }
    // The download window's watch skips this copy once; the mark is set only once the clipboard opened.
    PutOwnTextOnClipboard(m_hWnd, text);
}

// ---- Sorting -------------------------------------------------------------------------------------------

void CWndPlayList::SortByColumn(int column) {
    // Only the first two columns sort. Arrows are stripped from all three column titles, so only
    // the sorted column keeps one.
    if (column < 0 || column > 1) {
        return;
    }
    for (int i = 0; i < 3; ++i) {
        const std::wstring title = GetListColumnText(m_list, i);
        const std::wstring plain = WithoutArrows(title);
        if (plain != title) {
            SetListColumnText(plain, m_list, i);
        }
    }
    int& direction = m_sortDirection[column];
    // A direction of 1 becomes 2 and any other value 1, so repeated clicks on a column alternate.
    direction = direction == 1 ? 2 : 1;
    SetListColumnText(GetListColumnText(m_list, column) + (direction == 2 ? L" ↓" : L" ↑"), m_list, column);

    // Numbering the rows sends a change notice for each.
    RowBatch batch(*this);
    // The context lives on the stack; ListView_SortItems finishes before this returns, so the
    // pointer given as lParam stays valid.
    SortContext context;
    context.direction = direction;
    RenumberRows(column, context);
    ListView_SortItems(m_list, &CWndPlayList::CompareRows, reinterpret_cast<LPARAM>(&context));
}

// ---- Finding -------------------------------------------------------------------------------------------

void CWndPlayList::ShowFindDialog() {
    // Only one find dialog exists at a time; it is modeless and reports through m_findMessage.
    if (m_findDialog != nullptr) {
        return;
    }
    if (m_findMessage == 0) {
        m_findMessage = RegisterWindowMessageW(FINDMSGSTRINGW);
    }
    m_find = {};
    m_find.lStructSize = sizeof(m_find);
    m_find.hwndOwner = m_hWnd;
    // The dialog writes the search text straight into m_findText; the length is in characters.
    m_find.lpstrFindWhat = m_findText;
    m_find.wFindWhatLen = static_cast<WORD>(sizeof(m_findText) / sizeof(m_findText[0]));
    m_find.Flags = FR_DOWN | (m_matchCase ? FR_MATCHCASE : 0);
    m_findDialog = FindTextW(&m_find);
    if (m_findDialog == nullptr) {
        return;
    }
    // Removes the help button; SWP_FRAMECHANGED is needed so the frame is redrawn with the new
    // extended style.
    const LONG_PTR exStyle = GetWindowLongPtrW(m_findDialog, GWL_EXSTYLE);
    SetWindowLongPtrW(m_findDialog, GWL_EXSTYLE, exStyle & ~static_cast<LONG_PTR>(WS_EX_CONTEXTHELP));
    SetWindowPos(m_findDialog, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
    // This check box arrives as FR_WHOLEWORD, which Find treats as "select every match", so it
    // gets a matching label.
    SetDlgItemTextW(m_findDialog, chx1, L"一致項目を選択状態にする(&S)");
}

// Returns true when the message came from the find dialog. On FR_DIALOGTERM, the handle and the
// search position are forgotten so the next search starts again.
bool CWndPlayList::OnFindMessage(UINT message, LPARAM lParam) {
    if (m_findMessage == 0 || message != m_findMessage) {
        return false;
    }
    const auto* find = reinterpret_cast<const FINDREPLACEW*>(lParam);
    if (find->Flags & FR_DIALOGTERM) {
        m_findRow = -1;
        m_findDialog = nullptr;
        return true;
    }
    Find((find->Flags & FR_DOWN) == 0);
    return true;
}

// The first call only opens the dialog; later calls search without it.
void CWndPlayList::FindDown() {
    if (m_findDialog != nullptr) {
        Find(false);
    } else {
        ShowFindDialog();
    }
}

void CWndPlayList::FindUp() {
    if (m_findDialog != nullptr) {
        Find(true);
    } else {
        ShowFindDialog();
    }
}

// With FR_WHOLEWORD set, every matching row is selected and counted. Otherwise the search moves
// one match at a time from m_findRow.
void CWndPlayList::Find(bool up) {
    const int count = m_model.Count();
    if (count == 0) {
        return;
    }
    const std::wstring text = m_findText;
    if (text.empty()) {
        Message(L"検索する文字列を入力して下さい。", MB_OK | MB_ICONINFORMATION, m_findDialog);
        return;
    }
    m_matchCase = (m_find.Flags & FR_MATCHCASE) != 0;
    if (m_find.Flags & FR_WHOLEWORD) {
        DeselectAll();
        int found = 0;
        for (int row = FindListItemText(text, 0, m_list, 0, true, m_matchCase); row >= 0;
             row = row + 1 < count ? FindListItemText(text, row + 1, m_list, 0, true, m_matchCase) : -1) {
            ListView_SetItemState(m_list, row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
            ++found;
        }
        Message(found > 0 ? L"一致した" + std::to_wstring(found) + L"項目を選択状態にしました。"
                          : std::wstring(L"一致する項目は見つかりませんでした。"),
                MB_OK | MB_ICONINFORMATION, m_findDialog);
        // After selecting all matches, a step search goes on from row 0, not from the ends.
        m_findRow = 0;
        return;
    }
    int start;
    // -1 means no position yet: down starts at row 0 and up at the last row.
    if (m_findRow == -1) {
        start = up ? count - 1 : 0;
    } else {
        start = up ? m_findRow - 1 : m_findRow + 1;
    }
    // Passing the end gives no hit. E.g. with 10 rows and m_findRow 9, down starts at 10; the
    // message is shown and the position reset, so the next search starts at row 0.
    const int hit = (start >= count || start < 0) ? -1 : FindListItemText(text, start, m_list, 0, !up, m_matchCase);
    if (hit < 0) {
        Message(std::wstring(up ? L"先頭" : L"最後") + L"まで検索しました。", MB_OK | MB_ICONINFORMATION, m_findDialog);
        m_findRow = -1;
        return;
    }
    m_findRow = hit;
    DeselectAll();
    ListView_SetItemState(m_list, hit, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    ListView_EnsureVisible(m_list, hit, FALSE);
}
