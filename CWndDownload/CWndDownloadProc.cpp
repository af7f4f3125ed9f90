// The download window's procedure: the standard messages, the download block, the list's
// notifications and the commands.
#include "CWndDownload/CWndDownload.h"

#include "CWndDownload/DownloadQueue.h"

#include "CWndDownload/DownloadSettingsSheet.h"
#include "CWndDownload/DownloadListRow.h"
#include "CWndDownload/DownloadResource.h"
#include "client/ServiceUrls.h"
#include "client/VideoUrls.h"
#include "foundation/CToolTip.h"
#include "foundation/ListView.h"
#include "foundation/MainWindowMessages.h"
#include "foundation/WindowUtil.h"
#include "windows/PlayerSettings.h"

#include <commctrl.h>
#include <shellapi.h>

namespace {

// Timer ID for the queue timer on the list window. SetTimer with a window returns this ID on
// success, so m_queueTimer holds it, and KillTimer is always paired with m_list.
const UINT_PTR kQueueTimerId = 0x4451;
const COLORREF kTipBackground = 0xAC7859;
const COLORREF kTipText = 0xFFFFFF;
// Minimum height for WM_GETMINMAXINFO. The minimum width there comes from the first recorded
// window size instead.
const int kMinTrackHeight = 200;

// Only BST_CHECKED counts, so an indeterminate state reads as unchecked.
bool IsChecked(HWND button) {
    return SendMessageW(button, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

// Copies a wide string passed as a message parameter. A null pointer yields an empty string, so
// the renaming and file-name handlers never dereference null.
std::wstring TextOf(LPARAM text) {
    const auto* chars = reinterpret_cast<const wchar_t*>(text);
    return chars != nullptr ? std::wstring(chars) : std::wstring();
}

// A mouse message's point (client coordinates of the window, which may lie outside it while the mouse
// is captured) on the screen.
POINT ClientPointToScreen(HWND window, LPARAM lParam) {
    // The cast to short keeps negative coordinates. For example, a LOWORD of 0xFFF6 becomes -10
    // rather than 65526, which happens when a captured drag leaves the window to the left or
    // above.
    POINT point = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    ClientToScreen(window, &point);
    return point;
}

// Recognises the in-place label editor the list view creates: an Edit whose parent is a
// SysListView32. OnCommand uses this on EN_SETFOCUS to attach the label-edit subclass.
bool IsListLabelEditor(HWND control) {
    return control != nullptr && GetWindowClassName(control) == L"Edit" &&
           GetWindowClassName(GetParent(control)) == L"SysListView32";
}

} // namespace

LRESULT CWndDownload::CListSubclass::WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Returning here keeps the default list procedure from ever processing the loss of focus.
    if (message == WM_KILLFOCUS) {
        // The selection's highlight and an in-place edit keep their state.
        return 0;
    }
    if (message == WM_KEYDOWN) {
        // The high bit means the key is down. Control is read as of this message, while Shift uses
        // the asynchronous, current physical state.
        const bool control = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
        HWND parent = GetParent(window);
        if (wParam == VK_DELETE) {
            const bool shift = (GetAsyncKeyState(VK_SHIFT) & 0x8000) != 0;
            // Delete goes to the parent as a WM_COMMAND so it takes the menu's path. That path
            // includes the confirmation for removing files and the auto-save that OnCommand
            // schedules when the row count changes.
            SendMessageW(parent, WM_COMMAND, shift ? IDM_DL_REMOVE_WITH_FILES : IDM_DL_REMOVE, 0);
        } else if (control && wParam == 'A') {
            // Index -1 applies the state to every row, selecting the whole list.
            ListView_SetItemState(window, -1, LVIS_SELECTED, LVIS_SELECTED);
        } else if (control && wParam == 'C') {
            SendMessageW(parent, WM_COMMAND, IDM_DL_COPY_URL_KEY, 0);
        }
    }
    // Every key, handled above or not, still reaches the default procedure, so normal list
    // navigation keeps working.
    return DefaultProc(window, message, wParam, lParam);
}

LRESULT CWndDownload::ToolWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // The step handler sees each message first. When it claims one, its result is returned and
    // nothing below runs.
    LRESULT stepResult = 0;
    if (m_steps->Handle(window, message, wParam, lParam, stepResult)) {
        return DialogResult(window, stepResult);
    }
    // Posted by Added. The flag is cleared before starting waiting items, so an addition made from
    // here on posts a fresh step.
    if (message == kMsgDownloadQueueStep) {
        m_queueStepPosted = false;
        if (m_list != nullptr) {
            GetDownloadQueue().StartWaitingItems(m_list);
        }
        return DialogResult(window, 0);
    }
    // Private messages in this range go to OnBlockMessage. The ones it does not know fall back to
    // the default procedure.
    if (message >= kDownloadBlock && message < kDownloadBlock + kBlockSize) {
        bool handled = false;
        const LRESULT result = OnBlockMessage(message, wParam, lParam, handled);
        return handled ? DialogResult(window, result) : DefaultProc(window, message, wParam, lParam);
    }
    switch (message) {
    case WM_INITDIALOG:
        // OnCreate's result is returned as is rather than through DialogResult.
        return OnCreate(window);
    case WM_DESTROY:
        OnDestroy();
        return TRUE;
    case WM_SIZE:
        OnSize(LOWORD(lParam), HIWORD(lParam));
        return DialogResult(window, 0);
    case WM_GETMINMAXINFO:
        // The window cannot be narrowed below its first recorded width. Until that width is known
        // (cx is 0), the system minimum stays.
        if (m_initialWindowSize.cx > 0) {
            reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = {m_initialWindowSize.cx, kMinTrackHeight};
        }
        return DialogResult(window, 0);
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        // Only notifications from the download list itself are handled. Those from the header,
        // tooltips or other controls are answered 0.
        if (header == nullptr || m_list == nullptr || header->hwndFrom != m_list) {
            return DialogResult(window, 0);
        }
        return DialogResult(window, OnListNotify(*header));
    }
    case WM_COMMAND:
        OnCommand(LOWORD(wParam), reinterpret_cast<HWND>(lParam), HIWORD(wParam));
        return DialogResult(window, 0);
    case WM_MOUSEMOVE:
        // Mouse moves and button-up matter only while this window holds the capture, which
        // LVN_BEGINDRAG takes in OnListNotify.
        if (GetCapture() == window) {
            UpdateDragCursor(ClientPointToScreen(window, lParam));
        }
        return DialogResult(window, 0);
    case WM_LBUTTONDOWN:
        return DialogResult(window, 0);
    case WM_LBUTTONUP:
        if (GetCapture() == window) {
            OnListDragEnd(ClientPointToScreen(window, lParam));
        }
        return DialogResult(window, 0);
    case WM_DROPFILES:
        OnDropFiles(reinterpret_cast<HDROP>(wParam));
        return DialogResult(window, 0);
    case WM_DRAWCLIPBOARD:
        WatchClipboard();
        return DialogResult(window, 0);
    case WM_CHANGECBCHAIN:
        // Keeps the clipboard viewer chain intact. If our successor leaves, lParam names the
        // window that takes its place; otherwise the notice is passed along the chain.
        if (reinterpret_cast<HWND>(wParam) == m_nextClipboardViewer) {
            m_nextClipboardViewer = reinterpret_cast<HWND>(lParam);
        } else if (m_nextClipboardViewer != nullptr) {
            SendMessageW(m_nextClipboardViewer, message, wParam, lParam);
        }
        return DialogResult(window, 0);
    case kMsgDownloadAskUser:
        // wParam carries the text and lParam the box type; the user's answer becomes the message
        // result.
        return DialogResult(window,
                            BringWindowToFront(reinterpret_cast<const wchar_t*>(wParam), static_cast<UINT>(lParam)));
    case kMsgDownloadListLoaded:
        OnListLoaded();
        return DialogResult(window, 0);
    default:
        return DefaultProc(window, message, wParam, lParam);
    }
}

BOOL CWndDownload::OnCreate(HWND window) {
    m_steps->Open(window);
    m_frame = GetDlgItem(window, IDC_DOWNLOAD_FRAME);
    m_urlBox = GetDlgItem(window, IDC_DOWNLOAD_URL);
    m_checkMovie = GetDlgItem(window, IDC_DOWNLOAD_CHECK_MOVIE);
    m_checkComment = GetDlgItem(window, IDC_DOWNLOAD_CHECK_COMMENT);
    m_pastLogButton = GetDlgItem(window, IDC_DOWNLOAD_PAST_LOG);
    m_checkVideoInfo = GetDlgItem(window, IDC_DOWNLOAD_CHECK_VIDEO_INFO);
    m_checkPlayAfter = GetDlgItem(window, IDC_DOWNLOAD_CHECK_PLAY_AFTER);
    m_checkAddPlaylist = GetDlgItem(window, IDC_DOWNLOAD_CHECK_ADD_PLAYLIST);
    m_addButton = GetDlgItem(window, IDC_DOWNLOAD_ADD);
    m_list = GetDlgItem(window, IDC_DOWNLOAD_LIST);

    // A style added after creation only takes effect once SWP_FRAMECHANGED recalculates the frame.
    // The other flags keep size, position, z-order and activation unchanged.
    SetWindowLongPtrW(m_urlBox, GWL_STYLE, GetWindowLongPtrW(m_urlBox, GWL_STYLE) | WS_BORDER);
    SetWindowPos(m_urlBox, nullptr, 0, 0, 0, 0,
                 SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED | SWP_NOOWNERZORDER);

    // The check boxes are the per-row tick state that the row helpers read and write. Header
    // drag-and-drop lets the user reorder the columns.
    ListView_SetExtendedListViewStyle(m_list, LVS_EX_GRIDLINES | LVS_EX_CHECKBOXES | LVS_EX_HEADERDRAGDROP |
                                                  LVS_EX_FULLROWSELECT | LVS_EX_LABELTIP);
    SetupListToolTips(m_list);
    InsertDownloadListColumns(m_list);

    // The popup's first submenu is the one shown on right-click in OnListNotify.
    m_itemPopup.Reset(LoadMenuW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_DOWNLOAD_ITEM_POPUP)));
    // From here on, the list's messages pass through CListSubclass::WndProc first.
    CWndBase::Attach(m_list, &m_listSubclass);

    m_toolTip = std::make_unique<CToolTip>();
    // If the tooltip cannot be created, the controls simply get no tips and the window still
    // opens.
    if (m_toolTip->Create(window)) {
        HWND tip = m_toolTip->GetWindowHandle();
        SendMessageW(tip, TTM_SETTIPBKCOLOR, kTipBackground, 0);
        SendMessageW(tip, TTM_SETTIPTEXTCOLOR, kTipText, 0);
        // The watch URL prefix depends on the country setting, so this tip is built at run time
        // rather than being a fixed string.
        const std::wstring urlTip =
            std::wstring(L"動画のURLを入力して下さい\n(\"") + GetWatchUrl(GetAppSettings().Country) +
            L"\"は省略できます)\n"
            L"また、マイリストや検索結果などの動画URLを含んだページのURLを指定することで、リストに複数動画を一括して登"
            L"録できます。\n"
            L"その他に、このウィンドウにURLや動画IDを含んだファイルをドラッグ＆ドロップすることでURLを指定できます";
        const struct {
            HWND control;
            std::wstring text;
        } tools[] = {
            {m_urlBox, urlTip},
            {m_checkMovie, L"動画ファイルをダウンロードする"},
            {m_checkComment, L"コメントファイルをダウンロードする"},
            {m_pastLogButton, L"過去ログを取得する\r\n(※プレミアムユーザーのみ)\n\nlog=\"年/月/日 "
                              L"時:分:秒\"の形式で指定できます\n(※時,分,秒の指定は省略すると0になります)"},
            {m_checkVideoInfo,
             L"動画情報をダウンロードする\n(ダウンロードする内容の設定は設定ダイアログの[動画情報]タブより行えます)"},
            {m_checkAddPlaylist, L"ファイルをダウンロードした後、リストに追加します"},
            {m_checkPlayAfter, L"ファイルをダウンロードした後、自動的に動画を再生します"},
            {m_addButton, L"ダウンロードを開始します"},
        };
        for (const auto& tool : tools) {
            m_toolTip->AddWindowTool(tool.control, tool.text);
        }
    }

    // SetClipboardViewer returns the next viewer in the chain. It is kept for WM_CHANGECBCHAIN and
    // for leaving the chain in OnDestroy.
    m_nextClipboardViewer = SetClipboardViewer(window);
    return TRUE;
}

void CWndDownload::OnDestroy() {
    HWND window = GetHandle();
    m_steps->Close();
    // Leaves the viewer chain, linking our successor to our predecessor.
    ChangeClipboardChain(window, m_nextClipboardViewer);
    m_nextClipboardViewer = nullptr;
    m_dragCursor.Reset();
    // The timer was set on m_list, so it must be killed with that handle before m_list is cleared
    // below.
    if (m_queueTimer != 0) {
        KillTimer(m_list, m_queueTimer);
        m_queueTimer = 0;
    }
    m_toolTip.reset();
    m_itemPopup.Close();
    // A window made again (only tests do so) starts as a first one.
    m_created = false;
    m_pending = DownloadPendingAdd{};
    m_rowKeys = CDownloadRowKeys{};
    // A new menu may get an old one's handle: its items are set from scratch.
    m_menuStates.clear();
    m_listSizeRecorded = false;
    m_list = m_urlBox = m_frame = m_checkMovie = m_checkComment = m_pastLogButton = nullptr;
    m_checkVideoInfo = m_checkPlayAfter = m_checkAddPlaylist = m_addButton = nullptr;
}

void CWndDownload::OnSize(int width, int height) {
    // Nothing happens until the initial client size is known. On the first real resize, the list's
    // size at that moment is recorded once as its base.
    if (m_list == nullptr || m_initialClientSize.cx == 0) {
        return;
    }
    if (!m_listSizeRecorded) {
        RECT rect = {};
        GetWindowRect(m_list, &rect);
        m_initialListSize = {rect.right - rect.left, rect.bottom - rect.top};
        m_listSizeRecorded = true;
    }
    // The list grows by the client-size difference. For example, a 600x400 client with a 580x300
    // list resized to 700x450 gives a 680x350 list at the same position.
    SetWindowPos(m_list, nullptr, 0, 0, m_initialListSize.cx + (width - m_initialClientSize.cx),
                 m_initialListSize.cy + (height - m_initialClientSize.cy), SWP_NOZORDER | SWP_NOMOVE);
}

LRESULT CWndDownload::OnBlockMessage(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) {
    handled = true;
    const DownloadSettings& settings = GetDownloadSettings();
    // wParam and lParam are viewed in every possible way up front, and each case reads only the
    // views its message defines.
    const auto* texts = reinterpret_cast<const std::vector<std::wstring>*>(wParam);
    const auto* text = reinterpret_cast<const wchar_t*>(wParam);
    const auto* folder = reinterpret_cast<const wchar_t*>(lParam);
    const DWORD flags = static_cast<DWORD>(lParam);
    switch (message) {
    case kMsgDownloadHandle:
        return reinterpret_cast<LRESULT>(GetHandle());
    case kMsgDownloadListHandle:
        return reinterpret_cast<LRESULT>(m_list);
    case kMsgDownloadAddItem:
        // Added turns the result into 1 or 0 and, on success, makes sure a queue step is posted.
        return Added(texts != nullptr && m_list != nullptr && ::AddItemFromArgs(MakeAddContext(), *texts, flags));
    case kMsgDownloadQueueAddItem:
        return Added(texts != nullptr && m_list != nullptr && ::QueueAddItem(MakeAddContext(), *texts, flags));
    case kMsgDownloadAddUrl:
        return Added(m_list != nullptr && ::AddUrlWithCheckedKinds(MakeAddContext(), text, folder));
    case kMsgDownloadAddUrlComment:
        return Added(m_list != nullptr && ::AddUrlCommentOnly(MakeAddContext(), text, folder));
    case kMsgDownloadAddUrlVideo:
        return Added(m_list != nullptr && ::AddUrlVideoOnly(MakeAddContext(), text, folder));
    case kMsgDownloadAddUrlInfo:
        return Added(m_list != nullptr && ::AddUrlVideoInfoOnly(MakeAddContext(), text, folder));
    case kMsgDownloadSetUrlFromFile:
        SetWindowTextW(m_urlBox, GetWatchUrlFromFileName(TextOf(wParam)).c_str());
        return 1;
    case kMsgDownloadOpenSettings:
        // Sent as WM_COMMAND so it runs the same path as the menu item.
        SendMessageW(GetHandle(), WM_COMMAND, IDM_DL_SETTINGS, 0);
        return 0;
    case kMsgDownloadGetSavePath:
        return AnswerDownloadText(wParam, settings.SavePath);
    case kMsgDownloadRenamePath:
        RenamePathInList(TextOf(wParam), TextOf(lParam));
        return 0;
    case kMsgDownloadScheduleSave:
        // Also reached from MoveSelectedItems and from a save thread refused by a load.
        ScheduleListAutoSave();
        return 0;
    case kMsgDownloadGetCommentFormat:
        return AnswerDownloadText(wParam, settings.FileNameFormatXML);
    case kMsgDownloadGetOwnerCommentFormat:
        return AnswerDownloadText(wParam, settings.FileNameFormatOwnerXML);
    case kMsgDownloadGetPass:
        return AnswerDownloadText(wParam, settings.Pass);
    case kMsgDownloadGetMail:
        return AnswerDownloadText(wParam, settings.Mail);
    case kMsgDownloadIsSettingsOpen:
        return IsSettingsSheetOpen() ? 1 : 0;
    case kMsgDownloadGetCommentOwner:
        return settings.CommentGetOwner ? 1 : 0;
    default:
        handled = false;
        return 0;
    }
}

void CWndDownload::OnListLoaded() {
    // A save asked for during a load was deferred into m_saveAfterLoad. It is scheduled only once
    // no load is running, since loads can overlap.
    if (m_saveAfterLoad && !IsDownloadListLoading()) {
        m_saveAfterLoad = false;
        ScheduleListAutoSave();
    }
    // Set before the early return, so every loaded message marks the load as finished, whether or
    // not additions were waiting.
    m_pending.listLoaded = true;
    if (m_pending.texts.empty()) {
        return;
    }
    // Pending state is emptied before sending, so an OnListLoaded re-entered during the send finds
    // nothing to add twice.
    const std::vector<std::wstring> texts = std::move(m_pending.texts);
    const DWORD flags = m_pending.flags;
    m_pending.texts.clear();
    m_pending.flags = 0;
    HWND target = MainWindowOrSelf();
    // Passing the address of a local vector works because SendMessageW returns only after the
    // message is processed.
    SendMessageW(target, kMsgDownloadAddItem, reinterpret_cast<WPARAM>(&texts), static_cast<LPARAM>(flags));
    ScrollToLastRow();
}

void CWndDownload::ShowCommentLogWarning() {
    // Runs after the click has toggled the box, so it fires only on checking. m_commentLogWarned
    // limits it to once per window.
    if (!IsChecked(m_checkComment) || m_commentLogWarned || !GetAppSettings().AutoAcquireComment) {
        return;
    }
    m_commentLogWarned = true;
    MessageBoxW(GetHandle(),
                L"現在コメントを自動更新する設定となっています。\n動画再生時に自動的にコメントがダウンロードされるので"
                L"、現在のコメントをログとして保存したい方以外はチェックする必要はありません。\n\n("
                L"このチェックによってダウンロードしたファイルは通常 \"動画タイトル(動画ID)[日時].xml\" "
                L"というファイル名で保存されます。\nこのように日時の付いたコメントファイルはコメントの自動更新が行われ"
                L"ないので、コメントをログとして保存した場合にお使い下さい。)",
                (GetAppTitle().empty() ? GetAppSettings().appName : GetAppTitle()).c_str(),
                MB_TOPMOST | MB_SETFOREGROUND);
}

void CWndDownload::ShowDownloadSettings() {
    ::ShowDownloadSettings(GetHandle());
}

void CWndDownload::ScrollToLastRow() {
    const int count = ListView_GetItemCount(m_list);
    if (count > 0) {
        // TRUE accepts a partly visible row, so the list does not scroll further than needed.
        ListView_EnsureVisible(m_list, count - 1, TRUE);
    }
}

void CWndDownload::OnCommand(UINT id, HWND control, UINT code) {
    // Attaches the subclass to the list's label editor when it takes focus, so its destruction
    // later reports the end of the edit.
    if (code == EN_SETFOCUS && IsListLabelEditor(control)) {
        ListEditLabelNotifyMessageSender(control);
    }
    // The row count before the command, compared afterwards to decide whether the list needs
    // saving.
    const int rowsBefore = m_list != nullptr ? ListView_GetItemCount(m_list) : 0;
    switch (id) {
    case IDC_DOWNLOAD_URL:
        CheckUrlBox();
        break;
    case IDC_DOWNLOAD_CHECK_COMMENT:
        if (code == BN_CLICKED) {
            ShowCommentLogWarning();
        }
        break;
    case IDC_DOWNLOAD_PAST_LOG:
        AddPastLogOption();
        break;
    case IDC_DOWNLOAD_ADD:
        ::AddFromUrlBox(MakeAddContext());
        break;
    case IDC_DOWNLOAD_ENTER:
        ::OnEnterCommand(MakeAddContext());
        break;
    case IDM_DL_ADD_FROM_FILE:
        OpenListFileDialog();
        break;
    case IDM_DL_CLOSE:
        SendMessageW(GetHandle(), WM_CLOSE, 0, 0);
        break;
    case IDM_DL_SETTINGS:
        ShowDownloadSettings();
        break;
    case IDM_DL_OPEN_EXCEPT_LIST:
        OpenExceptList();
        break;
    case IDM_DL_OPEN_SAVE_FOLDER:
        OpenSaveFolder();
        break;
    case IDM_DL_PLAY:
        OpenItemFile();
        break;
    case IDM_DL_REEDIT:
        ReEditSelectedRow();
        break;
    case IDM_DL_ADD_TO_PLAYLIST:
        AddSelectedToPlaylist();
        break;
    case IDM_DL_OPEN_ITEM_FOLDER:
        OpenItemFolder();
        break;
    case IDM_DL_TOGGLE_PAUSE:
        ToggleSelectedChecks();
        break;
    case IDM_DL_CANCEL:
        CancelItemDownload();
        break;
    case IDM_DL_PAUSE_ALL:
        UncheckAllItems();
        break;
    case IDM_DL_START_ALL:
        TickAllStartableItems();
        break;
    case IDM_DL_REDO_ECONOMY:
        RedoEconomyItems();
        break;
    case IDM_DL_COPY_ID:
    case IDM_DL_COPY_URL:
    case IDM_DL_COPY_TITLE:
    case IDM_DL_COPY_FILE_NAME:
    case IDM_DL_COPY_FILE_PATH:
    case IDM_DL_COPY_URL_KEY:
        CopyItemToClipboard(id);
        break;
    case IDM_DL_OPEN_URL:
        OpenItemUrl();
        break;
    case IDM_DL_MOVE_UP:
        MoveSelectedItemsUp();
        break;
    case IDM_DL_MOVE_DOWN:
        MoveSelectedItemsDown();
        break;
    case IDM_DL_REMOVE:
        RemoveDownloadItem(false, false);
        break;
    case IDM_DL_REMOVE_WITH_FILES:
        // Shift+Delete in the list comes here also while no row is selected: nothing to ask about then.
        if (ListView_GetSelectedCount(m_list) > 0 &&
            Ask(L"選択している項目の削除と関連するファイルをゴミ箱に移動します。\nよろしいですか？\n\n※「関連するファイ"
                L"ル」"
                L"とは同じIDが名前に含まれるファイルです",
                MB_YESNO | MB_DEFBUTTON2 | MB_ICONEXCLAMATION | MB_SETFOREGROUND | MB_TOPMOST) == IDYES) {
            RemoveDownloadItem(false, true);
        }
        break;
    case IDM_DL_REMOVE_COMPLETED:
        RemoveCompletedItems(false);
        break;
    case IDM_DL_EXCEPT_REMOVE:
        RemoveDownloadItem(true, false);
        break;
    case IDM_DL_EXCEPT_REMOVE_WITH_FILES:
        if (ListView_GetSelectedCount(m_list) > 0 &&
            Ask(L"選択している項目と関連するファイルをコンピュータから削除します。\nよろしいですか？\n\n※「関連するファ"
                L"イ"
                L"ル」とは同じIDが名前に含まれるファイルです",
                MB_YESNO | MB_SETFOREGROUND | MB_TOPMOST) == IDYES) {
            RemoveDownloadItem(true, true);
        }
        break;
    case IDM_DL_EXCEPT_REMOVE_COMPLETED:
        RemoveCompletedItems(true);
        break;
    default:
        break;
    }
    // After IDM_DL_CLOSE the window may already be destroyed and m_list cleared, so nothing more
    // is touched.
    if (id == 0 || m_list == nullptr) {
        return;
    }
    // Commands that add or remove rows schedule an auto-save here. Reordering keeps the count, so
    // MoveSelectedItems requests its own save.
    if (ListView_GetItemCount(m_list) != rowsBefore) {
        ScheduleListAutoSave();
    }
    // Menus and the queue timer are refreshed after every command, since selection and row count
    // may have changed.
    UpdateQueueTimer();
}

LRESULT CWndDownload::OnListNotify(const NMHDR& header) {
    switch (header.code) {
    case NM_CUSTOMDRAW:
        // The list hands over its own record, which the answer's colours are written into.
        return OnListCustomDraw(const_cast<NMLVCUSTOMDRAW&>(reinterpret_cast<const NMLVCUSTOMDRAW&>(header)));
    case LVN_ENDLABELEDITW:
        OnEndLabelEdit(reinterpret_cast<const NMLVDISPINFOW&>(header));
        break;
    case LVN_ITEMCHANGED:
        OnItemChanged(reinterpret_cast<const NMLISTVIEW&>(header));
        break;
    case LVN_BEGINDRAG:
        // Taking the capture starts the row drag. WM_MOUSEMOVE and WM_LBUTTONUP in ToolWindowProc
        // continue it, and OnListDragEnd releases the capture.
        SetCapture(GetHandle());
        break;
    case NM_RCLICK:
        if (m_itemPopup) {
            POINT cursor = {};
            GetCursorPos(&cursor);
            // No TPM_RETURNCMD flag is used, so the chosen item arrives at this window as an
            // ordinary WM_COMMAND.
            TrackPopupMenu(GetSubMenu(m_itemPopup.Get(), 0), TPM_LEFTBUTTON, cursor.x, cursor.y, 0, GetHandle(),
                           nullptr);
        }
        break;
    case NM_RETURN:
    case NM_DBLCLK:
        // Enter and double-click play the row through the command path, including its row-count
        // check and timer update.
        OnCommand(IDM_DL_PLAY, nullptr, 0);
        break;
    default:
        break;
    }
    // Runs after every list notification. UpdateQueueTimer's own guards keep this from recursing
    // when the menu updates send messages.
    UpdateQueueTimer();
    return 0;
}

LRESULT CWndDownload::Added(bool added) {
    // At most one queue step is in flight. For example, fifty rows added in one load batch post a
    // single kMsgDownloadQueueStep. If posting fails, the flag stays false and the next addition
    // tries again.
    if (added && !m_queueStepPosted && PostMessageW(GetHandle(), kMsgDownloadQueueStep, 0, 0)) {
        m_queueStepPosted = true;
    }
    return added ? 1 : 0;
}

void CWndDownload::UpdateQueueTimer() {
    // Skipped while a CRowsChanging is open, because its destructor calls this at the end. Also
    // skipped while already running, since the menu updates may send messages that lead back here.
    if (m_updatingQueueTimer || m_rowsChanging > 0 || m_list == nullptr) {
        return;
    }
    m_updatingQueueTimer = true;
    const int count = ListView_GetItemCount(m_list);
    UpdateItemMenu(GetMenu(GetHandle()));
    UpdateItemMenu(m_itemPopup.Get());
    // The timer runs only while the list has rows: an empty list kills it and the next non-empty
    // check starts it. A failed SetTimer leaves 0, so a later call retries.
    if (count == 0) {
        if (m_queueTimer != 0) {
            KillTimer(m_list, m_queueTimer);
            m_queueTimer = 0;
        }
    } else if (m_queueTimer == 0) {
        // With a window given, SetTimer returns kQueueTimerId on success, the same ID later passed
        // to KillTimer with m_list.
        m_queueTimer = SetTimer(m_list, kQueueTimerId, kDownloadQueueTimerMs, &DownloadQueueTimerProc);
    }
    m_updatingQueueTimer = false;
}
