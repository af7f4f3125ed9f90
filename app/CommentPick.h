#pragma once
// A comment picked with the mouse on the video: the popup's commands over it (copy its text, add its
// user ID, text or command to the NG lists as the comment list's NG commands do) and the user ID that
// a left click hands to the comment list. The chat is a copy taken when the click came: the popup's
// loop lets a load or a refresh replace the store's records meanwhile.
//
// Thread use: UI thread.

#include "engine/CommentRecord.h"

#include <windows.h>

// Runs the popup's command on the chat: the text to the clipboard, or the entry through the main
// window's kMsgFilterEntry followed by the reload of the filters.
void RunPickedCommentCommand(HWND mainWindow, UINT command, const ChatData& chat);

// The main window's comment list selects the rows of the chat's user (kMsgCommentListSelectId, which the
// main window forwards to the list); nothing for a chat without a user ID.
void SelectPickedUserInList(HWND mainWindow, const ChatData& chat);
