#pragma once
// The main window's menu items of the comment settings: the uploader's comments and the comments'
// boxes on the frame (View menu), how many comments a load keeps and whether a refresh leaves the old
// ones (Settings menu).
//
// Thread use: UI thread.

#include "windows/PlayerSettings.h"

#include <windows.h>

// Changes the setting that command chooses; false when command is none of these items.
bool ApplyCommentSettingCommand(AppSettings& settings, UINT command);
// Their check marks as the settings are.
void CheckCommentSettingItems(HMENU menu, const AppSettings& settings);
