// The comment settings of the main window's menus: how many comments a load keeps, the uploader's
// comments, the comments' boxes and the old comments of a refresh.

#include "app/CommentLoader.h"
#include "app/CommentSettingsMenu.h"
#include "app/resource.h"
#include "engine/EngineSettings.h"
#include "foundation/Handles.h"
#include "foundation/MainWindowMessages.h"
#include "foundation/PrivateMessages.h"
#include "foundation/StringUtil.h"
#include "tests/app/PlayerFixture.h"
#include "tests/support/SavedSettings.h"
#include "windows/PlayerSettings.h"

#include <commctrl.h>

using namespace testing_support;
using namespace player_testing;

namespace {

// Each case sets the chosen count and the three length counts and expects ChosenCommentCount to
// give count, where -1 means all comments. With chosen 0 the length decides: 30000 ms and the
// unknown length 0 both give the under-five-minutes 250, 5 * kMinute is the first length to give
// 500, and 10 * kMinute the first to give 1000. A chosen 40 wins over any length, a negative
// chosen -5 falls back to the length's 250, and a length count of 0 or -3 gives -1.
TEST(CommentSettingsTest, TheCountIsTheChosenOneOrTheOneOfTheVideosLength) {
    struct Case {
        int32_t chosen, less5m, less10m, more;
        int64_t lengthMs;
        int32_t count;
    };
    constexpr int64_t kMinute = 60000;
    const Case cases[] = {
        {0, 250, 500, 1000, 30000, 250},
        {0, 250, 500, 1000, 0, 250}, // a length not known
        {0, 250, 500, 1000, 5 * kMinute - 1, 250},
        {0, 250, 500, 1000, 5 * kMinute, 500},
        {0, 250, 500, 1000, 10 * kMinute - 1, 500},
        {0, 250, 500, 1000, 10 * kMinute, 1000},
        {0, 250, 500, 1000, 120 * kMinute, 1000},
        {40, 250, 500, 1000, 120 * kMinute, 40},
        {-5, 250, 500, 1000, 30000, 250},
        {0, 0, 500, 1000, 30000, -1}, // no count: all of them
        {0, 250, 500, -3, 60 * kMinute, -1},
    };
    for (const Case& c : cases) {
        AppSettings settings;
        settings.ViewCommentNum = c.chosen;
        settings.ViewCommentAutoLess5m = c.less5m;
        settings.ViewCommentAutoLess10m = c.less10m;
        settings.ViewCommentAutoMore = c.more;
        EXPECT_EQ(ChosenCommentCount(settings, c.lengthMs), c.count) << c.chosen << " " << c.lengthMs;
    }
}

TEST(CommentSettingsTest, TheMenuItemsSwitchTheSettingsAndCarryTheirCheckMarks) {
    const SavedSettings saved;
    // The popup holds only the seven items appended below, so GetMenuState finds each of them by
    // its command; holder destroys the menu when the test ends.
    const CMenuHandle holder(CreatePopupMenu());
    HMENU menu = holder.Get();
    for (const UINT command : {IDM_VIEW_COMMENT_OWNER, IDM_VIEW_COMMENT_RECT, IDM_LEAVE_OLD_COMMENT,
                               IDM_COMMENT_NUM_AUTO, IDM_COMMENT_NUM_250, IDM_COMMENT_NUM_500, IDM_COMMENT_NUM_1000}) {
        AppendMenuW(menu, MF_STRING, command, L"item");
    }
    const auto checked = [menu](UINT command) { return (GetMenuState(menu, command, MF_BYCOMMAND) & MF_CHECKED) != 0; };
    AppSettings& settings = GetAppSettings();
    // The shared settings go back to their defaults. These check the uploader's comments and the
    // automatic count, and leave the boxes and the old comments unchecked.
    settings = AppSettings();
    CheckCommentSettingItems(menu, settings);
    EXPECT_TRUE(checked(IDM_VIEW_COMMENT_OWNER));
    EXPECT_FALSE(checked(IDM_VIEW_COMMENT_RECT));
    EXPECT_FALSE(checked(IDM_LEAVE_OLD_COMMENT));
    EXPECT_TRUE(checked(IDM_COMMENT_NUM_AUTO));

    for (const UINT command :
         {IDM_VIEW_COMMENT_OWNER, IDM_VIEW_COMMENT_RECT, IDM_LEAVE_OLD_COMMENT, IDM_COMMENT_NUM_500}) {
        // The three switches each flip their flag, and IDM_COMMENT_NUM_500 sets the count to 500.
        // IDM_VIEW_COMMENT is not one of the commands ApplyCommentSettingCommand knows, so it
        // gives false and leaves the flags checked below as they are.
        EXPECT_TRUE(ApplyCommentSettingCommand(settings, command));
    }
    EXPECT_FALSE(ApplyCommentSettingCommand(settings, IDM_VIEW_COMMENT));
    EXPECT_FALSE(settings.ViewCommentOwner);
    EXPECT_TRUE(settings.ViewCommentRect);
    EXPECT_TRUE(settings.LeaveOldComment);
    EXPECT_EQ(settings.ViewCommentNum, 500);
    CheckCommentSettingItems(menu, settings);
    EXPECT_FALSE(checked(IDM_VIEW_COMMENT_OWNER));
    EXPECT_TRUE(checked(IDM_VIEW_COMMENT_RECT));
    EXPECT_TRUE(checked(IDM_LEAVE_OLD_COMMENT));
    EXPECT_FALSE(checked(IDM_COMMENT_NUM_AUTO));
    EXPECT_TRUE(checked(IDM_COMMENT_NUM_500));
    // The drawing reads them from the copy the player publishes.
    PublishTestSettings();
    EXPECT_FALSE(GetEngineSettings()->ViewCommentOwner);
    EXPECT_TRUE(GetEngineSettings()->ViewCommentRect);

    // A count the menu does not offer, written in the settings file, checks none of its counts.
    settings.ViewCommentNum = 300;
    CheckCommentSettingItems(menu, settings);
    for (const UINT command : {IDM_COMMENT_NUM_AUTO, IDM_COMMENT_NUM_250, IDM_COMMENT_NUM_500, IDM_COMMENT_NUM_1000}) {
        EXPECT_FALSE(checked(command)) << command;
    }
}

class CommentSettingsPlayerTest : public PlayerTest {};

// The real player: a 30 s video keeps the newest of its comments by the count for a video under five
// minutes, with the uploader's comments beside them; a count chosen from the menu counts at the next
// load, and the menu's choices are saved.
TEST_F(CommentSettingsPlayerTest, TheCommentsALoadKeepsFollowTheLengthAndTheMenusChoice) {
    // The under-five-minutes count is lowered to 60, so the 30 s sample keeps 60 of the 300
    // comments written below.
    AddSettings("ViewCommentAutoLess5m=60\r\n");
    const std::wstring video = CopySample(L"sample(sm9).mp4", L"count(sm9).mp4");
    ASSERT_FALSE(video.empty());
    WriteBytes(PathOf(L"count(sm9).xml"), CommentFileOf(300));
    WriteBytes(PathOf(L"count(sm9)[Owner].xml"), CommentFileOf(2));
    ProgramProcess player;
    HWND main = StartPlayer(player);
    ASSERT_NE(main, nullptr);
    const HWND list = reinterpret_cast<HWND>(SendMessageW(main, kMsgCommentListListHandle, 0, 0));
    ASSERT_NE(list, nullptr);
    const auto rows = [list] { return SendMessageW(list, LVM_GETITEMCOUNT, 0, 0); };

    SendCommandLine(main, L"x \"" + video + L"\"");
    // 62 rows are the 60 kept comments plus the 2 of the [Owner] file. On a timeout the message
    // shows the row count and the player's log.
    EXPECT_TRUE(PumpMessagesUntil([&] { return rows() == 62; }, 20000)) << rows() << "\n" << WideToUtf8(LogOf(main));

    // The menu commands reach the running player as WM_COMMAND. The count 250 replaces the
    // automatic one, and each switch flips from its default.
    for (const UINT command :
         {IDM_COMMENT_NUM_250, IDM_VIEW_COMMENT_OWNER, IDM_VIEW_COMMENT_RECT, IDM_LEAVE_OLD_COMMENT}) {
        SendMessageW(main, WM_COMMAND, command, 0);
    }
    ASSERT_TRUE(PumpMessagesUntil([&] { return SendMessageW(main, kMsgPlayState, 0, 0) == 2; }, 15000));
    SendCommandLine(main, L"x \"" + video + L"\"");
    // The same file now gives 250 rows plus the same 2, so the chosen count, not the length's 60,
    // held at this second load.
    EXPECT_TRUE(PumpMessagesUntil([&] { return rows() == 252; }, 20000)) << rows() << "\n" << WideToUtf8(LogOf(main));
    Close(player, main);

    // The values are read back from velaplayer.ini after Close. The default -1 makes a missing key
    // fail each comparison.
    const std::wstring ini = PathOf(L"velaplayer.ini");
    EXPECT_EQ(GetPrivateProfileIntW(L"main", L"ViewCommentNum", -1, ini.c_str()), 250);
    EXPECT_EQ(GetPrivateProfileIntW(L"main", L"ViewCommentOwner", -1, ini.c_str()), 0);
    EXPECT_EQ(GetPrivateProfileIntW(L"main", L"ViewCommentRect", -1, ini.c_str()), 1);
    EXPECT_EQ(GetPrivateProfileIntW(L"main", L"LeaveOldComment", -1, ini.c_str()), 1);
}

} // namespace
