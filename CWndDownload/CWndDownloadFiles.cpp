/*
 * Implements the commands that act on the list's selected rows and on the URL box, and keeps the
 * item menus' enabled states up to date. Each command reads the rows through the list helpers
 * (text columns, save and file paths, options). It then hands the result to one of four places:
 * the main window (an option, a playlist file), the download shell door (open, select, URL), the
 * clipboard, or the URL box. Dropped list files and list files picked in the dialog keep their
 * path in a member and go to StartListLoad, which loads them on a worker. UpdateItemMenu
 * remembers, for each menu, the states it last set.
 */
#include "CWndDownload/CWndDownload.h"

#include "CWndDownload/DownloadClipboard.h"
#include "CWndDownload/DownloadCommands.h"
#include "CWndDownload/DownloadListRow.h"
#include "CWndDownload/DownloadResource.h"
#include "client/SaveNames.h"
#include "client/ServiceUrls.h"
#include "client/VideoUrls.h"
#include "foundation/CBaseDebug.h"
#include "foundation/CIniFile.h"
#include "foundation/Dialogs.h"
#include "foundation/ListView.h"
#include "foundation/MainWindowMessages.h"
#include "foundation/PathUtil.h"
#include "foundation/Shell.h"
#include "foundation/StringUtil.h"
#include "foundation/VideoId.h"
#include "foundation/WindowUtil.h"
#include "windows/PlayerSettings.h"

#include <commctrl.h>
#include <shellapi.h>

// The download window's commands on files, folders, the playlist and the clipboard, and its item menus.

namespace {

// Prefix of the debug log line written when a selected row has no usable file; the row's ID column
// follows it.
const wchar_t kNotCompleted[] = L"この項目のダウンロードはまだ完了していません : ";

} // namespace

// Acts on the first selected row only. The row's recorded file path is used while it exists;
// otherwise a related movie file is searched for by the row's ID and save folder.
void CWndDownload::OpenItemFile() {
    const int row = ListView_GetNextItem(m_list, -1, LVNI_SELECTED);
    if (row < 0) {
        return;
    }
    std::wstring path = GetItemFilePath(m_list, row);
    if (path.empty() || !FileExists(path)) {
        path = FindRelatedMovieFile(GetListItemText(m_list, row, kDownloadColumnId),
                                    GetListItemText(m_list, row, kDownloadColumnSaveFolder));
    }
    // Neither lookup found a file, so the row is only logged and nothing goes to the main window.
    if (path.empty()) {
        DebugLog() << kNotCompleted << GetListItemText(m_list, row, kDownloadColumnId) << EndLine;
        return;
    }
    SendOptionToMainWindow(path);
}

void CWndDownload::AddSelectedToPlaylist() {
    // Every path is read before the first goes: the playlist may ask about one (the file kinds of a
    // folder), and while its box is open workers remove rows and the selection's indices move.
    std::vector<std::wstring> paths;
    for (int row : GetSelectedListItems(m_list)) {
        std::wstring path = GetItemSavePath(m_list, row);
        if (path.empty()) {
            DebugLog() << kNotCompleted << GetListItemText(m_list, row, kDownloadColumnId) << EndLine;
            continue;
        }
        paths.push_back(std::move(path));
    }
    // The main window is read once. Without one, the gathered paths are dropped without a message;
    // rows without a save path were already logged and skipped above.
    HWND main = GetMainWindow();
    for (const std::wstring& path : paths) {
        if (main != nullptr) {
            SendMessageW(main, kMsgPlaylistAddFile, reinterpret_cast<WPARAM>(path.c_str()), 0);
        }
    }
}

// The first selected row's comment path is preferred over its video path. An existing file is
// shown selected in a new Explorer window; otherwise the row's save folder is opened; with
// neither, a box is shown.
void CWndDownload::OpenItemFolder() {
    const int row = ListView_GetNextItem(m_list, -1, LVNI_SELECTED);
    if (row < 0) {
        return;
    }
    std::wstring target = GetListItemText(m_list, row, kDownloadColumnCommentPath);
    if (target.empty()) {
        target = GetListItemText(m_list, row, kDownloadColumnVideoPath);
    }
    const std::wstring folder = GetListItemText(m_list, row, kDownloadColumnSaveFolder);
    DownloadShellDoor& shell = GetDownloadShellDoor();
    if (!target.empty() && FileExists(target) && !IsFolder(target)) {
        shell.execute(L"explorer.exe /n,/select,\"" + target + L"\"");
    } else if (!folder.empty() && IsFolder(folder)) {
        shell.execute(L"\"" + folder + L"\"");
    } else {
        MessageBoxW(GetHandle(), L"ファイル・フォルダが見つかりませんでした。", BoxCaption().c_str(),
                    MB_TOPMOST | MB_SETFOREGROUND);
    }
}

// The save folder from the settings is created when it is missing. An empty setting or a failed
// creation does nothing and shows no message.
void CWndDownload::OpenSaveFolder() {
    const std::wstring folder = GetDownloadSettings().SavePath;
    if (!folder.empty() && (IsFolder(folder) || CreateFolderPath(folder))) {
        GetDownloadShellDoor().execute(L"\"" + folder + L"\"");
    }
}

// The except list lives in the settings file. When that file is missing, the box shows its path
// and the file is not opened; otherwise an explanation box comes first and the file opens after it
// is closed.
void CWndDownload::OpenExceptList() {
    const std::wstring path = GetAppSettings().settingsDatPath;
    const UINT type = MB_TOPMOST | MB_SETFOREGROUND;
    if (path.empty() || !FileExists(path)) {
        MessageBoxW(GetHandle(), (path + L"除外リストファイルが見つかりません。").c_str(), BoxCaption().c_str(), type);
        return;
    }
    MessageBoxW(GetHandle(),
                L"ダウンロード除外リストは[ExceptDownload]セクションに記述されているIDです。\nこのリストにある動画IDは"
                L"ダウンロードを行わなくなります。\n形式は \"動画ID\t# コメント(動画タイトル)\" となっています。\nID"
                L"のみの記入も可能です。\n\n(※手動で編集する場合はVelaPlayerを終了させた状態で行って下さい。)",
                BoxCaption().c_str(), type);
    GetDownloadShellDoor().execute(L"\"" + path + L"\"");
}

void CWndDownload::OpenItemUrl() {
    const int row = ListView_GetNextItem(m_list, -1, LVNI_SELECTED);
    if (row < 0) {
        return;
    }
    std::wstring url = GetListItemText(m_list, row, kDownloadColumnId);
    if (url.find(L"http://") == std::wstring::npos) {
        url = GetWatchUrl(GetItemOption(m_list, row, L"country=")) + url;
    }
    GetDownloadShellDoor().openUrl(url);
}

// Works only while the list has the focus; otherwise the command does nothing. Each selected row
// gives one line in list order, in the format that kind picks, and the lines are joined with "\n".
void CWndDownload::CopyItemToClipboard(UINT kind) {
    if (GetFocus() != m_list) {
        return;
    }
    std::vector<std::wstring> lines;
    for (int row : GetSelectedListItems(m_list)) {
        DownloadCopyRow copy;
        copy.title = GetListItemText(m_list, row, kDownloadColumnTitle);
        copy.key = GetListItemText(m_list, row, kDownloadColumnId);
        copy.country = GetItemOption(m_list, row, L"country=");
        copy.savePath = GetItemSavePath(m_list, row);
        lines.push_back(MakeDownloadCopyLine(kind, copy));
    }
    // No row is selected, so the clipboard is left unchanged.
    if (lines.empty()) {
        return;
    }
    PutOwnTextOnClipboard(GetHandle(), JoinStrings(lines, L"\n"));
}

// CheckUrlBoxText decides both whether the add button is enabled and whether the box's text is
// replaced by its replacement.
void CWndDownload::CheckUrlBox() {
    const UrlBoxCheck check = CheckUrlBoxText(GetWindowTextString(m_urlBox));
    EnableWindow(m_addButton, check.addEnabled ? TRUE : FALSE);
    if (check.replaceText) {
        SetWindowTextW(m_urlBox, check.replacement.c_str());
    }
}

// An empty box is refused with a box. Otherwise the past-log option made from the local time is
// applied to the text, and the range that the edit reports is selected so the user can type over
// it.
void CWndDownload::AddPastLogOption() {
    const std::wstring text = GetWindowTextString(m_urlBox);
    if (text.empty()) {
        MessageBoxW(GetHandle(), L"URLを先に入力して下さい。", BoxCaption().c_str(), MB_TOPMOST | MB_SETFOREGROUND);
        return;
    }
    SYSTEMTIME now = {};
    GetLocalTime(&now);
    const PastLogEdit edit = ApplyPastLogOption(text, MakePastLogOption(now));
    SetWindowTextW(m_urlBox, edit.text.c_str());
    SetFocus(m_urlBox);
    SendMessageW(m_urlBox, EM_SETSEL, edit.selectionStart, edit.selectionEnd);
}

void CWndDownload::OnDropFiles(HDROP drop) {
    // With 0xFFFFFFFF as the index, DragQueryFileW returns the number of dropped files, so only a
    // drop of exactly one file is taken. DragFinish releases the drop in every case.
    if (DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0) == 1) {
        std::wstring path = GetDroppedFileName(drop, 0);
        if (ToLower(GetFileExtension(path)) == L".lnk") {
            // A shortcut stands for its target; one that cannot be read is taken by its own name.
            const std::wstring target = GetShortcutTarget(path);
            if (!target.empty()) {
                path = target;
            }
        }
        TakeDroppedFile(path);
    }
    DragFinish(drop);
}

// Empty paths and folders are ignored. A .url file gives the URL key of its InternetShortcut
// section, .txt and .dat files are loaded as list files, and any other file is turned into a watch
// URL from its name.
void CWndDownload::TakeDroppedFile(const std::wstring& path) {
    if (path.empty() || IsFolder(path)) {
        return;
    }
    const std::wstring extension = ToLower(GetFileExtension(path));
    if (extension == L".url") {
        CIniFile shortcut(path, L"InternetShortcut");
        SetWindowTextW(m_urlBox, shortcut.ReadString(L"InternetShortcut", L"URL", L"").c_str());
    } else if (extension == L".txt" || extension == L".dat") {
        m_droppedList = path;
        StartListLoad(m_droppedList);
    } else {
        SetWindowTextW(m_urlBox, GetWatchUrlFromFileName(GetFileName(path)).c_str());
    }
}

// The dialog is owned by the main window, or by this window when there is none. A cancelled dialog
// leaves m_dialogList and the list as they were.
void CWndDownload::OpenListFileDialog() {
    std::wstring path;
    HWND owner = MainWindowOrSelf();
    if (!ShowOpenFileDialog(owner, path, {{L"リストファイル(*.txt,*.dat)", L"*.txt;*.dat"}})) {
        return;
    }
    m_dialogList = path;
    StartListLoad(m_dialogList);
}

// Does nothing before the list exists. Each state is computed from the current selection, and the
// running test covers only the selected rows.
void CWndDownload::UpdateItemMenu(HMENU menu) {
    if (menu == nullptr || m_list == nullptr) {
        return;
    }
    HWND list = m_list;
    const std::vector<int> selected = GetSelectedListItems(list);
    const bool anySelected = !selected.empty();
    const bool notEmpty = ListView_GetItemCount(list) > 0;
    const bool anyRunning = IsAnySelectedRunning();
    bool anySavePath = false;
    bool anyEconomy = false;
    for (int row : selected) {
        anySavePath = anySavePath || !GetItemSavePath(list, row).empty();
        anyEconomy = anyEconomy || (GetItemFlagsOf(GetListItemParam(list, row)) & kDownloadKindEconomy) != 0;
    }
    const struct {
        UINT id;
        bool enabled;
    } items[] = {
        {IDM_DL_PLAY, anySelected && !GetItemFilePath(list, selected.front()).empty()},
        {IDM_DL_REEDIT, selected.size() == 1 && !anyRunning},
        {IDM_DL_ADD_TO_PLAYLIST, anySavePath},
        {IDM_DL_OPEN_ITEM_FOLDER, anySelected},
        {IDM_DL_TOGGLE_PAUSE, anySelected},
        {IDM_DL_CANCEL, anyRunning},
        {IDM_DL_PAUSE_ALL, notEmpty},
        {IDM_DL_START_ALL, notEmpty},
        {IDM_DL_REDO_ECONOMY, anyEconomy},
        {IDM_DL_COPY_ID, anySelected},
        {IDM_DL_COPY_URL, anySelected},
        {IDM_DL_COPY_TITLE, anySelected},
        {IDM_DL_COPY_FILE_NAME, anySelected},
        {IDM_DL_COPY_FILE_PATH, anySelected},
        {IDM_DL_OPEN_URL, anySelected},
        {IDM_DL_MOVE_UP, anySelected},
        {IDM_DL_MOVE_DOWN, anySelected},
        {IDM_DL_REMOVE, anySelected},
        {IDM_DL_REMOVE_WITH_FILES, anySelected},
        {IDM_DL_REMOVE_COMPLETED, notEmpty},
        {IDM_DL_EXCEPT_REMOVE, anySelected},
        {IDM_DL_EXCEPT_REMOVE_WITH_FILES, anySelected},
        {IDM_DL_EXCEPT_REMOVE_COMPLETED, notEmpty},
    };
    // States are kept one bit per item in a 32-bit word, so the table may hold at most 32 items.
    static_assert(sizeof(items) / sizeof(items[0]) <= 32, "one bit per item");
    uint32_t states = 0;
    for (size_t i = 0; i < sizeof(items) / sizeof(items[0]); ++i) {
        states |= items[i].enabled ? 1u << i : 0u;
    }
    // The list calls this after each of its notifications (several for every row added): the menu is
    // touched only when a state changed.
    const auto known = m_menuStates.find(menu);
    // A menu seen for the first time gets every bit marked as changed, so all of its items are set
    // once. Afterwards only the bits that differ are touched: old 0b101 and new 0b100 give 0b001,
    // so only the first item is updated.
    const uint32_t changed = known == m_menuStates.end() ? ~0u : known->second ^ states;
    for (size_t i = 0; i < sizeof(items) / sizeof(items[0]); ++i) {
        if ((changed & (1u << i)) != 0) {
            EnableMenuItem(menu, items[i].id, MF_BYCOMMAND | (items[i].enabled ? MF_ENABLED : MF_GRAYED));
        }
    }
    m_menuStates[menu] = states;
}
