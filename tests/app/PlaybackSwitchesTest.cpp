// The main settings that change how the real player behaves while it plays the sample: the window in
// front only while playing, the process's priority, and the picture following the seek bar's thumb.

#include "app/resource.h"
#include "foundation/PrivateMessages.h"
#include "foundation/StringUtil.h"
#include "tests/app/PlayerFixture.h"

#include <commctrl.h>

#include <cstdlib>
#include <vector>

using namespace testing_support;
using namespace player_testing;

namespace {

class PlaybackSwitchesTest : public PlayerTest {
protected:
    // Starts the player on the sample video and waits until it plays.
    HWND StartPlaying(ProgramProcess& player, const wchar_t* name) {
        const std::wstring video = CopySample(L"sample(sm9).mp4", name);
        EXPECT_FALSE(video.empty());
        HWND main = StartPlayer(player, L"\"" + video + L"\"");
        EXPECT_NE(main, nullptr);
        EXPECT_TRUE(main != nullptr && PumpMessagesUntil([&] { return StateOf(main) == 2; }, 15000)) << LogOf(main);
        return main;
    }
    static LRESULT StateOf(HWND main) { return SendMessageW(main, kMsgPlayState, 0, 0); }
    static bool IsTopmost(HWND main) { return (GetWindowLongPtrW(main, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; }
    int SavedInt(const wchar_t* key) {
        return static_cast<int>(GetPrivateProfileIntW(L"main", key, -1, PathOf(L"velaplayer.ini").c_str()));
    }
};

TEST_F(PlaybackSwitchesTest, TopmostOnlyWhilePlayingFollowsPlayAndPause) {
    AddSettings("TopmostOnlyPlaying=1\r\n");
    ProgramProcess player;
    HWND main = StartPlaying(player, L"top(sm9).mp4");
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(PumpMessagesUntil([&] { return IsTopmost(main); }));
    PostMessageW(main, kMsgPause, 0, 0);
    EXPECT_TRUE(PumpMessagesUntil([&] { return StateOf(main) == 1 && !IsTopmost(main); }));
    PostMessageW(main, WM_COMMAND, IDC_PLAY_PAUSE, 0);
    EXPECT_TRUE(PumpMessagesUntil([&] { return StateOf(main) == 2 && IsTopmost(main); }));

    // Switched off, the window goes back among the others although it plays; "always" keeps it in
    // front also while paused.
    PostMessageW(main, WM_COMMAND, IDM_TOPMOST_ONLY_PLAYING, 0);
    EXPECT_TRUE(PumpMessagesUntil([&] { return !IsTopmost(main); }));
    EXPECT_EQ(StateOf(main), 2);
    PostMessageW(main, WM_COMMAND, IDM_WINDOW_TOPMOST, 0);
    PostMessageW(main, kMsgPause, 0, 0);
    EXPECT_TRUE(PumpMessagesUntil([&] { return StateOf(main) == 1; }));
    EXPECT_TRUE(PumpMessagesUntil([&] { return IsTopmost(main); }));
    Close(player, main);
    EXPECT_EQ(SavedInt(L"TopmostOnlyPlaying"), 0);
    EXPECT_EQ(SavedInt(L"WindowTopmost"), 1);
}

TEST_F(PlaybackSwitchesTest, HighPriorityRaisesTheProcessesPriorityClass) {
    AddSettings("PriorityHigh=1\r\n");
    ProgramProcess player;
    HWND main = StartPlaying(player, L"priority(sm9).mp4");
    ASSERT_NE(main, nullptr);
    CKernelHandle process(OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, player.ProcessId()));
    ASSERT_TRUE(process);
    EXPECT_EQ(GetPriorityClass(process.Get()), static_cast<DWORD>(HIGH_PRIORITY_CLASS));
    PostMessageW(main, WM_COMMAND, IDM_PRIORITY_HIGH, 0);
    EXPECT_TRUE(PumpMessagesUntil(
        [&] { return GetPriorityClass(process.Get()) == static_cast<DWORD>(NORMAL_PRIORITY_CLASS); }));
    Close(player, main);
    EXPECT_EQ(SavedInt(L"PriorityHigh"), 0);
}

// The picture is the frame the player hands the renderer, read through its snapshots: under Xvfb the
// renderer's own window shows black to a reader of the screen.
TEST_F(PlaybackSwitchesTest, ThePictureFollowsTheDraggedThumbOnlyWhenUpdatingWhileSeeking) {
    AddSettings("UpdateSeeking=1\r\n");
    ProgramProcess player;
    HWND main = StartPlaying(player, L"seek.mp4");
    ASSERT_NE(main, nullptr);
    PostMessageW(main, kMsgPause, 0, 0);
    ASSERT_TRUE(PumpMessagesUntil([&] { return StateOf(main) == 1; }));
    const auto timeNow = [&] { return _wtoi(Query(main, L"get -time").c_str()); };
    // The paused picture, once two snapshots agree.
    DecodedImage held;
    const auto settled = [&] {
        DecodedImage first;
        return TakeSnapshot(main, first) && TakeSnapshot(main, held) && first == held;
    };
    ASSERT_TRUE(PumpMessagesUntil(settled));
    ASSERT_LT(timeNow(), 10000);

    // The thumb held down and dragged (sent, so that each is handled before what follows it).
    HWND seek = GetDlgItem(main, IDC_SEEK_BAR);
    RECT bar = {};
    GetClientRect(seek, &bar);
    const auto at = [&](int percent) { return MAKELPARAM(bar.right * percent / 100, bar.bottom / 2); };
    // The bar's position is in percent of the video's 30 s.
    const auto thumbMs = [&] { return static_cast<int>(SendMessageW(seek, TBM_GETPOS, 0, 0)) * 300; };
    DecodedImage picture;
    SendMessageW(seek, WM_LBUTTONDOWN, MK_LBUTTON, at(10));
    SendMessageW(seek, WM_MOUSEMOVE, MK_LBUTTON, at(70));
    ASSERT_GT(thumbMs(), 15000);
    EXPECT_NEAR(timeNow(), thumbMs(), 1000);
    EXPECT_TRUE(PumpMessagesUntil([&] { return TakeSnapshot(main, picture) && !(picture == held); }));
    SendMessageW(seek, WM_LBUTTONUP, 0, at(70));
    const int dropped = timeNow();
    EXPECT_NEAR(dropped, thumbMs(), 1000);

    // Switched off, the video stays where it was until the thumb is let go.
    SendMessageW(main, WM_COMMAND, IDM_UPDATE_SEEKING, 0);
    ASSERT_TRUE(PumpMessagesUntil(settled));
    SendMessageW(seek, WM_LBUTTONDOWN, MK_LBUTTON, at(20));
    SendMessageW(seek, WM_MOUSEMOVE, MK_LBUTTON, at(90));
    EXPECT_GT(thumbMs(), 24000);
    EXPECT_EQ(timeNow(), dropped);
    ASSERT_TRUE(TakeSnapshot(main, picture));
    EXPECT_TRUE(picture == held);
    SendMessageW(seek, WM_LBUTTONUP, 0, at(90));
    EXPECT_NEAR(timeNow(), thumbMs(), 1000);
    EXPECT_TRUE(PumpMessagesUntil([&] { return TakeSnapshot(main, picture) && !(picture == held); }));
    Close(player, main);
    EXPECT_EQ(SavedInt(L"UpdateSeeking"), 0);
}

} // namespace
