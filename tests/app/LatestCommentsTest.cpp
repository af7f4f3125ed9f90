// The latest comments of the real player against the fake service: opening a video whose file names
// its ID and whose comment file names its thread fetches the thread's newer comments into the playing
// comments and the comment list, leaving the file as it is; nothing is fetched offline or without an ID;
// a failing server leaves playback going; a fetch that ends after the file was opened again or closed adds
// nothing to it; a fetch asked for again asks with the settings of then; the comment-file chooser's last row
// fetches the thread into a new file and plays it.

#include "app/resource.h"
#include "client/HttpAccess.h"
#include "engine/CommentXml.h"
#include "foundation/PrivateMessages.h"
#include "foundation/StringUtil.h"
#include "tests/app/PlayerFixture.h"
#include "tests/fakeservice/FakeService.h"

#include <commctrl.h>
#include <wininet.h>

#include <algorithm>
#include <functional>

using namespace testing_support;
using namespace player_testing;

namespace {

const wchar_t kVideo[] = L"テスト動画(sm9).mp4";
const wchar_t kAdded[] = L"最新コメントを追加しました : 2件";
const wchar_t kFailed[] = L"◆最新コメントの取得に失敗しました";

class LatestCommentsTest : public PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        ASSERT_TRUE(m_fake.IsRunning());
        SetServiceBaseUrl(m_fake.BaseUrl());
        AddServiceAccount("user@example.com", L"pass word&1");
    }

    // Starts the player on the video with the comments saved beside it and waits until it plays and its
    // (hidden) comment list has listed at least rows rows.
    HWND StartPlaying(ProgramProcess& player, const std::wstring& video, int rows) {
        HWND main = StartPlayer(player, L"\"" + CopySample(L"sample(sm9).mp4", video) + L"\"");
        if (main == nullptr ||
            !PumpMessagesUntil([&] { return SendMessageW(main, kMsgPlayState, 0, 0) == 2; }, 30000) ||
            !PumpMessagesUntil([&] { return Rows(main) >= rows; }, 15000)) {
            ADD_FAILURE() << "the player does not play with its comments\n" << (main ? LogOf(main) : L"");
            return nullptr;
        }
        return main;
    }
    static HWND List(HWND main) { return reinterpret_cast<HWND>(SendMessageW(main, kMsgCommentListListHandle, 0, 0)); }
    static int Rows(HWND main) { return static_cast<int>(SendMessageW(List(main), LVM_GETITEMCOUNT, 0, 0)); }
    // The list's column of comment numbers, sorted.
    static std::vector<std::wstring> Numbers(HWND main) {
        std::vector<std::wstring> numbers;
        for (int row = 0; row < Rows(main); ++row) {
            numbers.push_back(ListItemTextOfProcess(List(main), row, 4));
        }
        std::sort(numbers.begin(), numbers.end());
        return numbers;
    }
    static bool LogHas(HWND main, const std::wstring& line) {
        return PumpMessagesUntil([&] { return LogOf(main).find(line) != std::wstring::npos; }, 15000);
    }
    // The thread requests the message server had.
    size_t ThreadRequests() const {
        const std::vector<FakeRequest> requests = m_fake.Requests();
        return static_cast<size_t>(std::count_if(requests.begin(), requests.end(), [](const FakeRequest& request) {
            return request.method == L"POST" && request.path == L"/api/";
        }));
    }
    void SetFakeMode(const std::wstring& route) {
        std::wstring reply;
        ASSERT_TRUE(GetURLDataUTF8(L"", m_fake.BaseUrl() + route, reply, INTERNET_FLAG_RELOAD));
    }

    // Answers the comment-file chooser, which lists two files, with its third row, the latest comments.
    static void ChooseTheLatestRow(const ProgramProcess& player) {
        HWND chooser = nullptr;
        ASSERT_TRUE(PumpMessagesUntil(
            [&] { return (chooser = FindMessageBox(player.ProcessId(), L"コメントファイルの選択")) != nullptr; },
            15000));
        HWND rows = GetDlgItem(chooser, 1001);
        ASSERT_EQ(SendMessageW(rows, LB_GETCOUNT, 0, 0), 3);
        SendMessageW(rows, LB_SETCURSEL, 2, 0);
        PostMessageW(GetDlgItem(chooser, IDOK), BM_CLICK, 0, 0);
    }

    FakeService m_fake;
};

TEST_F(LatestCommentsTest, OpeningAVideoAddsTheThreadsNewerCommentsAndLeavesTheFileAsItIs) {
    // The first three of the fake's five comments of the thread, as saved earlier.
    const std::wstring comments = PathOf(L"テスト動画(sm9).xml");
    ASSERT_TRUE(WriteCommentXml(comments, FakeThreadComments(3)));
    const std::string saved = ReadBytes(comments);
    ProgramProcess player;
    HWND main = StartPlaying(player, kVideo, 3);
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(LogHas(main, kAdded)) << LogOf(main);
    // The list, which took the store's comments, has each of the five once: the two fetched are those
    // newer than the file's.
    ASSERT_TRUE(PumpMessagesUntil([&] { return Rows(main) == 5; }, 15000)) << LogOf(main);
    EXPECT_EQ(Numbers(main), (std::vector<std::wstring>{L"1", L"2", L"3", L"4", L"5"}));
    std::vector<std::wstring> texts;
    for (int row = 0; row < 5; ++row) {
        texts.push_back(ListItemTextOfProcess(List(main), row, 1));
    }
    EXPECT_NE(std::find(texts.begin(), texts.end(), L"四つ目"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), L"最後のコメント"), texts.end());
    EXPECT_EQ(ThreadRequests(), 1u);
    EXPECT_EQ(SendMessageW(main, kMsgPlayState, 0, 0), 2);
    Close(player, main);
    EXPECT_EQ(ReadBytes(comments), saved);
}

TEST_F(LatestCommentsTest, NothingIsFetchedOfflineOrForAFileWithoutTheVideosId) {
    struct Case {
        const char* name;
        const char* settings;
        const wchar_t* video;
        const wchar_t* comments;
    };
    const Case cases[] = {
        {"the offline mode", "OfflineMode=1\r\n", kVideo, L"テスト動画(sm9).xml"},
        {"a file without an ID", "", L"テスト動画.mp4", L"テスト動画.xml"},
        {"the setting off", "AutoAcquireComment=0\r\n", kVideo, L"テスト動画(sm9).xml"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeleteFileW(PathOf(L"テスト動画(sm9).xml").c_str());
        DeleteFileW(PathOf(L"テスト動画.xml").c_str());
        ASSERT_TRUE(WriteCommentXml(PathOf(c.comments), FakeThreadComments(3)));
        ResetSettings();
        AddSettings(c.settings);
        ProgramProcess player;
        HWND main = StartPlaying(player, c.video, 3);
        ASSERT_NE(main, nullptr);
        // The close waits for a fetch under way; the fake has seen whatever the player asked.
        Close(player, main);
        EXPECT_EQ(ThreadRequests(), 0u);
    }
}

TEST_F(LatestCommentsTest, AFailingServerIsLoggedAndPlaybackGoesOnWithTheFilesComments) {
    struct Case {
        const char* name;
        bool serverDown;
    };
    for (const Case& c : {Case{"a reply cut short", false}, Case{"no server", true}}) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteCommentXml(PathOf(L"テスト動画(sm9).xml"), FakeThreadComments(3)));
        if (c.serverDown) {
            SetServiceBaseUrl(L"http://127.0.0.1:9/");
        } else {
            ASSERT_NO_FATAL_FAILURE(SetFakeMode(L"_fake/api-mode?cut=20"));
        }
        ProgramProcess player;
        HWND main = StartPlaying(player, kVideo, 3);
        ASSERT_NE(main, nullptr);
        ASSERT_TRUE(LogHas(main, kFailed)) << LogOf(main);
        EXPECT_EQ(Numbers(main), (std::vector<std::wstring>{L"1", L"2", L"3"}));
        EXPECT_EQ(SendMessageW(main, kMsgPlayState, 0, 0), 2);
        Close(player, main);
    }
}

// The fetch held at the fake while the same video is opened again, its file loaded anew (offline, so that
// this load fetches nothing itself), or while the video is closed: the fetch that ends then is for
// comments the player no longer shows, and the log reports none added.
TEST_F(LatestCommentsTest, AFetchEndingAfterTheVideoWasOpenedAgainOrClosedAddsNothing) {
    struct Case {
        const char* name;
        std::function<void(HWND)> meanwhile;
    };
    const Case cases[] = {
        {"opened again",
         [&](HWND main) {
             SendMessageW(main, WM_COMMAND, IDM_OFFLINE_MODE, 0);
             SendCommandLine(main, L"x \"" + PathOf(kVideo) + L"\"");
             ASSERT_TRUE(PumpMessagesUntil([&] { return CountOf(LogOf(main), L"再生開始") == 2; }, 15000))
                 << LogOf(main);
         }},
        {"closed", [](HWND main) { SendMessageW(main, WM_COMMAND, IDM_CLOSE_FILE, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The offline mode the first case switches on is saved at its close.
        ResetSettings();
        const size_t before = ThreadRequests();
        ASSERT_TRUE(WriteCommentXml(PathOf(L"テスト動画(sm9).xml"), FakeThreadComments(3)));
        // The video's data is held: the one fetched for the playing video and the one of the refresh.
        ASSERT_NO_FATAL_FAILURE(SetFakeMode(L"_fake/getflv-mode?hold=1&times=2"));
        ProgramProcess player;
        HWND main = StartPlaying(player, kVideo, 3);
        ASSERT_NE(main, nullptr);
        ASSERT_TRUE(LogHas(main, L"最新コメントを取得しています...")) << LogOf(main);
        ASSERT_NO_FATAL_FAILURE(c.meanwhile(main));
        ASSERT_NO_FATAL_FAILURE(SetFakeMode(L"_fake/release"));
        // The first load's fetch got the thread, and the comments the player has took nothing of it.
        ASSERT_TRUE(PumpMessagesUntil([&] { return ThreadRequests() == before + 1; }, 15000)) << LogOf(main);
        ASSERT_TRUE(LogHas(main, L"新しいコメントはありませんでした")) << LogOf(main);
        EXPECT_EQ(LogOf(main).find(L"最新コメントを追加しました"), std::wstring::npos) << LogOf(main);
        ASSERT_TRUE(PumpMessagesUntil([&] { return Rows(main) == 3; }, 15000)) << LogOf(main);
        EXPECT_EQ(Numbers(main), (std::vector<std::wstring>{L"1", L"2", L"3"}));
        Close(player, main);
    }
}

// The video closed while its comment file loads: the load that ends afterwards starts no fetch for it.
TEST_F(LatestCommentsTest, AVideoClosedWhileItsCommentsLoadFetchesNothing) {
    // Big enough that the load is still reading when the close comes.
    ASSERT_TRUE(WriteCommentXml(PathOf(L"テスト動画(sm9).xml"), FakeThreadComments(60000)));
    const std::wstring other = CopySample(L"sample(sm9).mp4", L"別の動画.mp4");
    ProgramProcess player;
    HWND main = StartPlayer(player, L"\"" + CopySample(L"sample(sm9).mp4", kVideo) + L"\"");
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(LogHas(main, L"コメントデータ読み込み中...")) << LogOf(main);
    SendMessageW(main, WM_COMMAND, IDM_CLOSE_FILE, 0);
    // An open waits for the load to end; this video without an ID fetches nothing itself.
    SendCommandLine(main, L"x \"" + other + L"\"");
    ASSERT_TRUE(PumpMessagesUntil([&] { return SendMessageW(main, kMsgPlayState, 0, 0) == 2; }, 30000))
        << LogOf(main);
    // The close waits for a fetch under way; the fake has seen whatever the player asked.
    Close(player, main);
    EXPECT_EQ(ThreadRequests(), 0u);
}

// A fetch asked for while one runs (the video opened anew) is made with the count chosen then, not with
// the one the running fetch started with.
TEST_F(LatestCommentsTest, AFetchAskedForAgainAsksForTheCountChosenThen) {
    ASSERT_TRUE(WriteCommentXml(PathOf(L"テスト動画(sm9).xml"), FakeThreadComments(3)));
    // A short video's count is 1 at first: a fetch with it gets only the thread's newest comment.
    AddSettings("ViewCommentAutoLess5m=1\r\n");
    ASSERT_NO_FATAL_FAILURE(SetFakeMode(L"_fake/getflv-mode?hold=1&times=2"));
    ProgramProcess player;
    const std::wstring video = CopySample(L"sample(sm9).mp4", kVideo);
    HWND main = StartPlayer(player, L"\"" + video + L"\" comment_readnum=10");
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(PumpMessagesUntil([&] { return Rows(main) == 3; }, 30000)) << LogOf(main);
    ASSERT_TRUE(LogHas(main, L"最新コメントを取得しています...")) << LogOf(main);
    SendMessageW(main, WM_COMMAND, IDM_COMMENT_NUM_1000, 0);
    SendCommandLine(main, L"x \"" + video + L"\"");
    ASSERT_TRUE(PumpMessagesUntil([&] { return CountOf(LogOf(main), L"再生開始") == 2; }, 15000)) << LogOf(main);
    ASSERT_NO_FATAL_FAILURE(SetFakeMode(L"_fake/release"));
    ASSERT_TRUE(LogHas(main, kAdded)) << LogOf(main);
    ASSERT_TRUE(PumpMessagesUntil([&] { return Rows(main) == 5; }, 15000)) << LogOf(main);
    EXPECT_EQ(Numbers(main), (std::vector<std::wstring>{L"1", L"2", L"3", L"4", L"5"}));
    Close(player, main);
}

TEST_F(LatestCommentsTest, TheChoosersLastRowFetchesTheThreadIntoANewFileAndPlaysIt) {
    // Two files to choose from, so that the chooser asks.
    const std::wstring first = PathOf(L"テスト動画(sm9).xml");
    const std::wstring second = PathOf(L"テスト動画(sm9)[ログ].xml");
    ASSERT_TRUE(WriteCommentXml(first, FakeThreadComments(2)));
    ASSERT_TRUE(WriteCommentXml(second, FakeThreadComments(1)));
    const std::string firstBytes = ReadBytes(first);
    const std::string secondBytes = ReadBytes(second);
    ProgramProcess player;
    HWND main = StartPlayer(player, L"\"" + CopySample(L"sample(sm9).mp4", kVideo) + L"\"");
    ASSERT_NE(main, nullptr);
    ASSERT_NO_FATAL_FAILURE(ChooseTheLatestRow(player));

    ASSERT_TRUE(PumpMessagesUntil([&] { return SendMessageW(main, kMsgPlayState, 0, 0) == 2; }, 30000)) << LogOf(main);
    ASSERT_TRUE(PumpMessagesUntil([&] { return Rows(main) == 5; }, 15000)) << LogOf(main);
    const std::wstring fetched = Query(main, L"get -commentfile");
    EXPECT_NE(fetched, first);
    EXPECT_NE(fetched, second);
    EXPECT_EQ(fetched.rfind(PathOf(L"テスト動画(sm9)["), 0), 0u) << WideToUtf8(fetched);
    CommentDocument document;
    ASSERT_TRUE(ReadCommentXml(fetched, document));
    EXPECT_EQ(document.thread, 1000000009);
    EXPECT_EQ(document.chats.size(), 5u);
    EXPECT_TRUE(LogHas(main, L"最新コメントを保存しました")) << LogOf(main);
    Close(player, main);
    EXPECT_EQ(ReadBytes(first), firstBytes);
    EXPECT_EQ(ReadBytes(second), secondBytes);
}

// The chooser gives the free name "テスト動画(sm9).xml"; a file the user makes there while the thread is
// fetched stays as it is, and the video plays without the fetched comments.
TEST_F(LatestCommentsTest, TheChoosersNewFileNeverReplacesAFileMadeMeanwhile) {
    ASSERT_TRUE(WriteCommentXml(PathOf(L"テスト動画(sm9)[a].xml"), FakeThreadComments(2)));
    ASSERT_TRUE(WriteCommentXml(PathOf(L"テスト動画(sm9)[b].xml"), FakeThreadComments(1)));
    ASSERT_NO_FATAL_FAILURE(SetFakeMode(L"_fake/getflv-mode?hold=1&times=2"));
    ProgramProcess player;
    HWND main = StartPlayer(player, L"\"" + CopySample(L"sample(sm9).mp4", kVideo) + L"\"");
    ASSERT_NE(main, nullptr);
    ASSERT_NO_FATAL_FAILURE(ChooseTheLatestRow(player));
    ASSERT_TRUE(LogHas(main, L"最新コメントを取得しています...")) << LogOf(main);
    const std::wstring users = PathOf(L"テスト動画(sm9).xml");
    WriteBytes(users, "the user's own file");
    ASSERT_NO_FATAL_FAILURE(SetFakeMode(L"_fake/release"));
    ASSERT_TRUE(LogHas(main, std::wstring(kFailed) + L" : " + users)) << LogOf(main);
    ASSERT_TRUE(PumpMessagesUntil([&] { return SendMessageW(main, kMsgPlayState, 0, 0) == 2; }, 30000)) << LogOf(main);
    Close(player, main);
    EXPECT_EQ(ReadBytes(users), "the user's own file");
}

} // namespace
