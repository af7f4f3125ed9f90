// Command lines and messages that another process sends the running player: numbers out of range, a
// requester that never takes its answer, and a window's step message with a made-up parameter must
// neither open a box nor keep the player from answering.

#include "app/resource.h"
#include "foundation/PrivateMessages.h"
#include "tests/app/PlayerFixture.h"
#include "tests/support/HeldWindow.h"

#include <commctrl.h>

using namespace testing_support;
using namespace player_testing;

namespace {

class HostileCommandLineTest : public PlayerTest {};

TEST_F(HostileCommandLineTest, OutOfRangeAndOverflowingPlayerOptionsOpenNoBoxAndTheRestRuns) {
    const std::wstring video = CopySample(L"sample(sm9).mp4", L"sample(sm9).mp4");
    ASSERT_FALSE(CopySample(L"sample(sm9).xml", L"sample(sm9).xml").empty());
    ProgramProcess player;
    HWND main = StartPlayer(player, L"\"" + video + L"\"");
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(PumpMessagesUntil([&] { return LogOf(main).find(L"再生開始\r\n") != std::wstring::npos; }, 20000));
    MessageBoxAnswerer answerer({IDOK}, player.ProcessId());

    // Once these seeks opened a box each, one after another, and the rest of the line was lost; the
    // query at its end shows that it all ran.
    const std::wstring answer = Query(main, L"player -seek percent=150 player -seek pos=-5000 "
                                            L"player -volume percent=2147483647 "
                                            L"player -shift time=80000000 player -shift time=80000000 "
                                            L"player -commentalpha percent=99999999999 player -rate val=nan "
                                            L"sendmsg msg=" +
                                                std::to_wstring(kMsgSeek) +
                                                L" wparam=-5000 "
                                                L"get -version");
    EXPECT_EQ(answer, L"1.28");
    EXPECT_TRUE(answerer.Seen().empty()) << testing::PrintToString(answerer.Seen().front().text);
    EXPECT_EQ(FindMessageBox(player.ProcessId()), nullptr);

    const std::wstring log = LogOf(main);
    for (const wchar_t* line : {L"コマンドライン : player -seek percent=150 は範囲外です (0～100)\r\n",
                                L"コマンドライン : player -seek pos=-5000 は範囲外です (0～2147483647)\r\n",
                                L"コメントの時間軸変更 : 80000000\r\n", L"時間軸の合計 160000000 は範囲外です",
                                L"コマンドライン : player -rate val=nan は範囲外です\r\n",
                                L"コマンドライン : sendmsg wparam=-5000 は範囲外です"}) {
        EXPECT_NE(log.find(line), std::wstring::npos) << testing::PrintToString(std::wstring(line));
    }
    EXPECT_EQ(SendMessageW(GetDlgItem(main, IDC_VOLUME_BAR), TBM_GETPOS, 0, 0), 100);
    EXPECT_EQ(Query(main, L"get -mediastate"), L"Running");

    // A seek sent straight to the window carries an unsigned position: past the end is the end.
    DWORD_PTR result = 0;
    EXPECT_NE(SendMessageTimeoutW(main, kMsgSeek, 0xFFFFFFFFu, 0, SMTO_ABORTIFHUNG, 20000, &result), 0);
    EXPECT_EQ(Query(main, L"get -version"), L"1.28");
    EXPECT_EQ(FindMessageBox(player.ProcessId()), nullptr);
    EXPECT_TRUE(answerer.Seen().empty());
    Close(player, main);
    // The volume the command line chose is the one the next start finds.
    EXPECT_EQ(GetPrivateProfileIntW(L"main", L"Volume", -1, PathOf(L"velaplayer.ini").c_str()), 100u);
}

TEST_F(HostileCommandLineTest, AReplyWindowThatNeverAnswersLeavesThePlayerAnswering) {
    ProgramProcess player;
    HWND main = StartPlayer(player);
    ASSERT_NE(main, nullptr);
    HeldWindow stuck;
    ASSERT_NE(stuck.Handle(), nullptr);

    const std::wstring hwnd = std::to_wstring(reinterpret_cast<uintptr_t>(stuck.Handle()));
    EXPECT_EQ(SendCommandLine(main, L"x get -version hwnd=" + hwnd), TRUE);
    EXPECT_TRUE(PumpMessagesUntil(
        [&] {
            return LogOf(main).find(L"get : 返信先のウィンドウが応答しません : " + hwnd + L"\r\n") !=
                   std::wstring::npos;
        },
        30000));
    EXPECT_EQ(Query(main, L"get -version"), L"1.28");
    Close(player, main);
}

// A window's step message carries only a key into the steps the window handed out: another program's
// made-up parameter (here an address, as of a function) runs nothing.
TEST_F(HostileCommandLineTest, AStepMessageWithAMadeUpParameterRunsNothingAndThePlayerAnswers) {
    ProgramProcess player;
    HWND main = StartPlayer(player);
    ASSERT_NE(main, nullptr);
    struct Target {
        const char* name;
        UINT handleQuery; // answered by the main window, which makes a missing window; 0 for the log window
        const wchar_t* className;
    };
    const Target targets[] = {
        {"playlist", kMsgPlaylistHandle, L"CWndPlayList"},
        {"download window", kMsgDownloadHandle, L"CWndDownload"},
        {"comment list", kMsgCommentListHandle, L"CWndCommentList"},
        {"information window", kMsgVideoInfoHandle, L"CWndVideoInfo"},
        {"log window", 0, L"CBaseDebug"},
    };
    for (const Target& target : targets) {
        SCOPED_TRACE(target.name);
        const HWND window = target.handleQuery != 0
                                ? reinterpret_cast<HWND>(SendMessageW(main, target.handleQuery, 0, 0))
                                : FindProcessWindow(player.ProcessId(), target.className);
        ASSERT_NE(window, nullptr);
        for (const WPARAM madeUp : {WPARAM{0x10}, WPARAM{0x12345678}}) {
            DWORD_PTR result = 1;
            EXPECT_NE(SendMessageTimeoutW(window, kMsgWindowStep, madeUp, 0, SMTO_NORMAL, 20000, &result), 0);
            EXPECT_EQ(result, 0u);
            EXPECT_EQ(Query(main, L"get -version"), L"1.28");
        }
        EXPECT_TRUE(PumpMessagesUntil([&] {
            return LogOf(main).find(std::wstring(L"Error : ") + target.className +
                                    L" : 渡していない処理の要求を無視しました\r\n") != std::wstring::npos;
        }));
    }
    EXPECT_EQ(FindMessageBox(player.ProcessId()), nullptr);
    Close(player, main);
}

} // namespace
