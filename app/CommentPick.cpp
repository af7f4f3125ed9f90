#include "app/CommentPick.h"

#include "app/resource.h"
#include "foundation/CBaseDebug.h"
#include "foundation/Clipboard.h"
#include "foundation/PrivateMessages.h"
#include "windows/ExcludeLists.h"
#include "windows/IPlayerHost.h"

// The record and the ID go to the main window by address.
static_assert(sizeof(WPARAM) >= sizeof(void*), "kMsgFilterEntry and kMsgCommentListSelectId carry addresses");

namespace {

// The NG entry the popup's command adds for the chat, as the comment list's NG commands make theirs;
// false for a command of no NG list.
bool MakePickedFilterEntry(UINT command, const ChatData& chat, HWND owner, FilterEntryRecord& record) {
    switch (command) {
    case IDM_SELECTED_NG_ID:
        record = {owner, kExcludeIdList.kind, kExcludeIdList.fileName, chat.user_id, 0};
        return true;
    case IDM_SELECTED_NG_WORD:
        record = {owner, kExcludeWordList.kind, kExcludeWordList.fileName, chat.text, 0};
        return true;
    case IDM_SELECTED_NG_COMMAND:
        record = {owner, kExcludeCommandList.kind, kExcludeCommandList.fileName, chat.mail, 0};
        return true;
    default:
        return false;
    }
}

} // namespace

void RunPickedCommentCommand(HWND mainWindow, UINT command, const ChatData& chat) {
    if (command == IDM_SELECTED_COPY) {
        if (!chat.text.empty() && OpenClipboard(mainWindow)) {
            SetClipboardText(chat.text);
        }
        return;
    }
    FilterEntryRecord record;
    if (!MakePickedFilterEntry(command, chat, mainWindow, record)) {
        return;
    }
    if (record.value.empty()) {
        DebugLog() << L"フィルタ文字列が指定されていません" << EndLine;
        return;
    }
    SendMessageW(mainWindow, kMsgFilterEntry, reinterpret_cast<WPARAM>(&record), 0);
    SendMessageW(mainWindow, kMsgFilterEntry, 0, 0);
}

void SelectPickedUserInList(HWND mainWindow, const ChatData& chat) {
    if (!chat.user_id.empty()) {
        SendMessageW(mainWindow, kMsgCommentListSelectId, reinterpret_cast<WPARAM>(chat.user_id.c_str()), 0);
    }
}
