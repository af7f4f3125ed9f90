/*
 * Turns the main window's comment-setting menu commands into changes of AppSettings and shows the
 * settings back as check marks. Both functions walk the same two tables: a switch item flips one
 * bool member through its member pointer, and a count item writes its count to ViewCommentNum.
 */
#include "app/CommentSettingsMenu.h"

#include "app/resource.h"

namespace {

// Binds a command to the bool member of AppSettings it flips, read and written through the member
// pointer.
struct Switch {
    UINT command;
    bool AppSettings::*field;
};
const Switch kSwitches[] = {
    {IDM_VIEW_COMMENT_OWNER, &AppSettings::ViewCommentOwner},
    {IDM_VIEW_COMMENT_RECT, &AppSettings::ViewCommentRect},
    {IDM_LEAVE_OLD_COMMENT, &AppSettings::LeaveOldComment},
};

// The counts the menu offers; 0 chooses by the video's length.
struct Count {
    UINT command;
    int32_t count;
};
const Count kCounts[] = {
    {IDM_COMMENT_NUM_AUTO, 0},
    {IDM_COMMENT_NUM_250, 250},
    {IDM_COMMENT_NUM_500, 500},
    {IDM_COMMENT_NUM_1000, 1000},
};

} // namespace

bool ApplyCommentSettingCommand(AppSettings& settings, UINT command) {
    for (const Switch& item : kSwitches) {
        if (item.command == command) {
            settings.*item.field = !(settings.*item.field);
            return true;
        }
    }
    for (const Count& item : kCounts) {
        if (item.command == command) {
            settings.ViewCommentNum = item.count;
            return true;
        }
    }
    return false;
}

void CheckCommentSettingItems(HMENU menu, const AppSettings& settings) {
    const auto check = [menu](UINT command, bool on) {
        CheckMenuItem(menu, command, MF_BYCOMMAND | (on ? MF_CHECKED : MF_UNCHECKED));
    };
    for (const Switch& item : kSwitches) {
        check(item.command, settings.*item.field);
    }
    // Any count of 0 or less chooses by the length, as the loader reads it.
    for (const Count& item : kCounts) {
        // With ViewCommentNum at -1, only the 0 (auto) item is checked; with 500, only the 500
        // item.
        check(item.command, item.count == 0 ? settings.ViewCommentNum <= 0 : settings.ViewCommentNum == item.count);
    }
}
