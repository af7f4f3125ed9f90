// Posting from the real player to the fake service: from the window at the playback time and at a
// typed time, a repeated comment refused with the service's reason, "-postcomment" requests, a premium
// colour refused for an ordinary account, a post refused while the player is offline, and a posted
// comment fetched again into the playing comments. The fake records every chat element posted to it.

#include "app/resource.h"
#include "CWndCommentList/CommentListResource.h"
#include "engine/CommentXml.h"
#include "client/HttpAccess.h"
#include "foundation/CSectionFile.h"
#include "foundation/PrivateMessages.h"
#include "foundation/Regex.h"
#include "foundation/StringUtil.h"
#include "tests/app/PlayerFixture.h"
#include "tests/fakeservice/FakeService.h"
#include "tests/post/ColorBitmaps.h"
#include "windows/CommentPostResource.h"

#include <commctrl.h>
#include <wininet.h>

#include <algorithm>
#include <map>

using namespace testing_support;
using namespace player_testing;

namespace {

const wchar_t kErrorNote[] = L"\n\n(エラー内容によって情報ウィンドウに詳細が表示されます。)";
const wchar_t kNotShownLine[] = L"◆更新コメントではないので投稿コメントはVelaPlayer上に反映されません";

class CommentPostPlayerTest : public PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        ASSERT_TRUE(m_fake.IsRunning());
        SetServiceBaseUrl(m_fake.BaseUrl());
        CreateDirectoryW(PathOf(L"archive").c_str(), nullptr);
        WriteColorBitmaps(PathOf(L"archive\\color"));
    }

    // The account the player logs in with, and no rows from what other test runs put on the clipboard.
    void UseAccount(const std::string& mail, const std::wstring& password) {
        AddServiceAccount(mail, password);
        m_accountSet = true;
    }
    // Starts the player, with the fake's premium account unless the test chose another.
    HWND Start(ProgramProcess& player, const std::wstring& arguments = L"") {
        if (!m_accountSet) {
            UseAccount("user@example.com", L"pass word&1");
        }
        return StartPlayer(player, arguments);
    }

    // Starts the player on a copy of the sample named with the fake's video sm9 and waits until it plays.
    HWND StartPlaying(ProgramProcess& player, const std::wstring& name = L"テスト動画(sm9).mp4") {
        const std::wstring video = CopySample(L"sample(sm9).mp4", name);
        HWND main = Start(player, L"\"" + video + L"\"");
        if (main == nullptr) {
            ADD_FAILURE() << "the player has no main window";
            return nullptr;
        }
        if (!PumpMessagesUntil([&] { return SendMessageW(main, kMsgPlayState, 0, 0) == 2; }, 30000)) {
            ADD_FAILURE() << "the player does not play: state " << SendMessageW(main, kMsgPlayState, 0, 0)
                          << "\nits log:\n"
                          << LogOf(main);
            return nullptr;
        }
        return main;
    }
    HWND ShowPostWindow(ProgramProcess& player, HWND main) {
        PostMessageW(main, WM_COMMAND, IDM_VIEW_COMMENT_POST, 0);
        HWND window = nullptr;
        PumpMessagesUntil([&] {
            window = FindProcessWindow(player.ProcessId(), L"CWndCommentPost");
            return window != nullptr && IsWindowVisible(window);
        });
        return window;
    }
    // Types the comment as the user would (the combo box tells the window of the change) and presses the button.
    static void WriteAndPost(HWND window, const std::wstring& comment) {
        HWND combo = GetDlgItem(window, IDC_POST_COMMENT);
        SetWindowTextW(combo, comment.c_str());
        SendMessageW(window, WM_COMMAND, MAKEWPARAM(IDC_POST_COMMENT, CBN_EDITCHANGE), reinterpret_cast<LPARAM>(combo));
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(window, IDC_POST_SUBMIT)));
        PostMessageW(GetDlgItem(window, IDC_POST_SUBMIT), BM_CLICK, 0, 0);
    }
    // The chat elements posted to the fake, oldest first.
    std::vector<std::wstring> Posted() {
        std::wstring text;
        GetURLDataUTF8(L"", m_fake.BaseUrl() + L"_fake/posted", text, INTERNET_FLAG_RELOAD);
        // One element per line, but a comment's line breaks are sent as they are.
        std::vector<std::wstring> chats;
        RegexGrep(0, text, L"<chat\\b.*?</chat>", chats);
        return chats;
    }
    bool WaitForPosts(size_t count) {
        return PumpMessagesUntil([&] { return Posted().size() >= count; }, 15000);
    }
    static std::wstring Attribute(const std::wstring& chat, const std::wstring& name) {
        return GetRegexGroup(L"\\b" + name + L"=\"([^\"]*)\"", chat, 1);
    }
    static std::wstring ChatText(const std::wstring& chat) { return GetRegexGroup(L">(.*)</chat>", chat, 1); }

    FakeService m_fake;
    bool m_accountSet = false;
};

TEST_F(CommentPostPlayerTest, WindowPostsAtThePlaybackAndATypedTimeAndTellsARefusal) {
    ProgramProcess player;
    HWND main = StartPlaying(player);
    ASSERT_NE(main, nullptr);
    HWND window = ShowPostWindow(player, main);
    ASSERT_NE(window, nullptr);
    SetWindowTextW(GetDlgItem(window, IDC_POST_COMMAND), L"red");
    // Far enough into the video for its time to show in the post.
    ASSERT_TRUE(PumpMessagesUntil([&] { return ToIntOrZero(Query(main, L"get -time")) >= 1000; }, 15000));

    WriteAndPost(window, L"再生中の<コメント> & 記号");
    ASSERT_TRUE(WaitForPosts(1)) << LogOf(main);
    std::wstring chat = Posted()[0];
    EXPECT_EQ(Attribute(chat, L"thread"), L"1000000009");
    // "Always add 184" is on by default.
    EXPECT_EQ(Attribute(chat, L"mail"), L"red 184");
    EXPECT_EQ(ChatText(chat), L"再生中の&lt;コメント&gt; &amp; 記号");
    const int vpos = ToIntOrZero(Attribute(chat, L"vpos"));
    EXPECT_GE(vpos, 100) << chat;
    EXPECT_LE(vpos, 3000) << chat;
    // The window is ready for the next comment with the same command; the main window had the result.
    ASSERT_TRUE(PumpMessagesUntil([&] { return WindowText(GetDlgItem(window, IDC_POST_COMMENT)).empty(); }));
    EXPECT_EQ(WindowText(GetDlgItem(window, IDC_POST_COMMAND)), L"red");
    EXPECT_EQ(WindowText(window), L"VelaPlayer - コメント投稿ウィンドウ");
    ASSERT_TRUE(PumpMessagesUntil([&] { return LogOf(main).find(kNotShownLine) != std::wstring::npos; }));
    HWND status = GetDlgItem(main, 1);
    EXPECT_EQ(StatusTextOfProcess(status, 4), L"コメント投稿完了");

    // The same comment again: the service refuses it, and the box says why.
    {
        MessageBoxAnswerer answerer({IDOK}, player.ProcessId());
        WriteAndPost(window, L"再生中の<コメント> & 記号");
        ASSERT_TRUE(answerer.WaitForCount(1, 15000)) << LogOf(main);
        EXPECT_EQ(answerer.Seen()[0].text,
                  std::wstring(L"コメントの投稿に失敗しました。\n> 同じコメントは連続で投稿できません") + kErrorNote);
        EXPECT_EQ(answerer.Seen()[0].caption, L"VelaPlayer");
    }
    EXPECT_EQ(Posted().size(), 2u);
    ASSERT_TRUE(PumpMessagesUntil([&] { return StatusTextOfProcess(status, 4) == L"コメント投稿失敗"; }));
    // The comment stays for another try.
    ASSERT_TRUE(PumpMessagesUntil([&] { return IsWindowEnabled(GetDlgItem(window, IDC_POST_SUBMIT)) != FALSE; }));
    EXPECT_EQ(WindowText(GetDlgItem(window, IDC_POST_COMMENT)), L"再生中の<コメント> & 記号");

    // A comment over 60 characters asks first; No keeps it unsent.
    {
        MessageBoxAnswerer answerer({IDNO}, player.ProcessId());
        WriteAndPost(window, RepeatText(L"長", 61));
        ASSERT_TRUE(answerer.WaitForCount(1));
        EXPECT_EQ(answerer.Seen()[0].text, L"コメントの長さが制限値(60文字)を超えています。\nそのまま投稿しますか？");
    }
    EXPECT_EQ(WindowText(GetDlgItem(window, IDC_POST_COMMENT)), RepeatText(L"長", 61));

    // A post at a typed time, and a command line's post while it runs: each goes with its own values.
    SendMessageW(GetDlgItem(window, IDC_POST_AT_TIME), BM_CLICK, 0, 0);
    SetWindowTextW(GetDlgItem(window, IDC_POST_MINUTES), L"0");
    SetWindowTextW(GetDlgItem(window, IDC_POST_SECONDS), L"12");
    SetWindowTextW(GetDlgItem(window, IDC_POST_HUNDREDTHS), L"34");
    WriteAndPost(window, L"指定した時間のコメント");
    SendCommandLine(main, L"x player -postcomment comment=同時の依頼 command=shita id=sm9 vpos=700");
    ASSERT_TRUE(WaitForPosts(4)) << LogOf(main);
    std::map<std::wstring, std::wstring> byText;
    for (const std::wstring& posted : Posted()) {
        byText[ChatText(posted)] = Attribute(posted, L"mail") + L"|" + Attribute(posted, L"vpos");
    }
    EXPECT_EQ(byText[L"指定した時間のコメント"], L"red 184|1234");
    EXPECT_EQ(byText[L"同時の依頼"], L"shita|700");
    ASSERT_TRUE(PumpMessagesUntil([&] { return WindowText(GetDlgItem(window, IDC_POST_COMMENT)).empty(); }));

    Close(player, main);
    // The histories, newest first, behind the texts left in the boxes (the emptied comment box's too).
    const CSectionFile dat(PathOf(L"archive\\settings.dat"));
    EXPECT_EQ(dat.ReadSection(L"Command", L"?"), L"red\nred");
    EXPECT_EQ(dat.ReadSection(L"Comment", L"?"), L"\n指定した時間のコメント\n再生中の<コメント> & 記号");
}

TEST_F(CommentPostPlayerTest, CommandLineRequestsPostAsTheyAre) {
    ProgramProcess player;
    HWND main = Start(player);
    ASSERT_NE(main, nullptr);

    SendCommandLine(main, L"x player -postcomment \"comment=外からの<br>コメント\" command=shita&red id=sm9 vpos=500");
    ASSERT_TRUE(WaitForPosts(1)) << LogOf(main);
    const std::wstring chat = Posted()[0];
    EXPECT_EQ(Attribute(chat, L"vpos"), L"500");
    // Neither "184" nor "sage" is added to a command line's command, which goes escaped.
    EXPECT_EQ(Attribute(chat, L"mail"), L"shita&amp;red");
    EXPECT_NE(chat.find(L">外からの\nコメント</chat>"), std::wstring::npos) << chat;
    ASSERT_TRUE(PumpMessagesUntil([&] { return LogOf(main).find(kNotShownLine) != std::wstring::npos; }));
    // The window is not needed for it.
    EXPECT_EQ(FindProcessWindow(player.ProcessId(), L"CWndCommentPost"), nullptr);

    // Without an ID and with nothing playing there is no video to post to.
    {
        MessageBoxAnswerer answerer({IDOK}, player.ProcessId());
        SendCommandLine(main, L"x player -postcomment comment=どこへ vpos=x");
        ASSERT_TRUE(answerer.WaitForCount(1, 15000)) << LogOf(main);
        EXPECT_EQ(answerer.Seen()[0].text, std::wstring(L"動画IDが指定されていません。") + kErrorNote);
    }
    EXPECT_EQ(Posted().size(), 1u);
    Close(player, main);
}

TEST_F(CommentPostPlayerTest, PremiumColourOfAnOrdinaryAccountIsRefusedBeforeAnythingIsSent) {
    UseAccount("plain@example.com", L"plain pass");
    ProgramProcess player;
    HWND main = StartPlaying(player);
    ASSERT_NE(main, nullptr);
    HWND window = ShowPostWindow(player, main);
    ASSERT_NE(window, nullptr);
    // The premium colour as its button puts it in.
    SendMessageW(GetDlgItem(window, IDC_POST_COLOR_RED2), BM_CLICK, 0, 0);
    const std::wstring command = WindowText(GetDlgItem(window, IDC_POST_COMMAND));
    ASSERT_FALSE(command.empty());
    {
        MessageBoxAnswerer answerer({IDOK}, player.ProcessId());
        WriteAndPost(window, L"プレミアムの色で");
        ASSERT_TRUE(answerer.WaitForCount(1, 15000)) << LogOf(main);
        EXPECT_EQ(answerer.Seen()[0].text, std::wstring(L"プレミアム専用コマンドが使用されています。") + kErrorNote);
    }
    EXPECT_NE(LogOf(main).find(L"プレミアム専用コマンドが使用されています : " + command), std::wstring::npos)
        << LogOf(main);
    // Refused before the message server was asked anything; the comment stays for another try.
    const std::vector<FakeRequest> requests = m_fake.Requests();
    EXPECT_TRUE(std::any_of(requests.begin(), requests.end(),
                            [](const FakeRequest& request) { return request.path.find(L"/api/getflv/sm9") == 0; }));
    for (const FakeRequest& request : requests) {
        EXPECT_FALSE(request.method == L"POST" && request.path == L"/api/") << WideToUtf8(request.path);
        EXPECT_EQ(request.path.find(L"/api/getpostkey"), std::wstring::npos) << WideToUtf8(request.path);
    }
    EXPECT_TRUE(Posted().empty());
    ASSERT_TRUE(PumpMessagesUntil([&] { return WindowText(window) == L"VelaPlayer - コメント投稿ウィンドウ"; }));
    EXPECT_EQ(WindowText(GetDlgItem(window, IDC_POST_COMMENT)), L"プレミアムの色で");
    // The same account posts an ordinary colour.
    SendMessageW(GetDlgItem(window, IDC_POST_COLOR_RED), BM_CLICK, 0, 0);
    WriteAndPost(window, L"普通の色で");
    ASSERT_TRUE(WaitForPosts(1)) << LogOf(main);
    EXPECT_EQ(Attribute(Posted()[0], L"mail"), L"red 184");
    EXPECT_EQ(Attribute(Posted()[0], L"premium"), L"0");
    Close(player, main);
}

TEST_F(CommentPostPlayerTest, PostedCommentIsFetchedAgainIntoThePlayingCommentsAndTheList) {
    // The comments of the video's thread as the service gave them, saved beside the video.
    const CommentDocument thread = FakeThreadComments(5);
    const std::wstring comments = PathOf(L"テスト動画(sm9).xml");
    ASSERT_TRUE(WriteCommentXml(comments, thread));
    ProgramProcess player;
    HWND main = StartPlaying(player);
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(PumpMessagesUntil([&] { return Query(main, L"get -commentfile") == comments; }));

    // The comment list shows the playing file, chosen in its open dialog.
    PostMessageW(main, WM_COMMAND, IDM_VIEW_COMMENT_LIST, 0);
    HWND listWindow = nullptr;
    ASSERT_TRUE(PumpMessagesUntil([&] {
        listWindow = FindProcessWindow(player.ProcessId(), L"CWndCommentList");
        return listWindow != nullptr && IsWindowVisible(listWindow);
    }));
    const auto list = reinterpret_cast<HWND>(SendMessageW(main, kMsgCommentListListHandle, 0, 0));
    ASSERT_NE(list, nullptr);
    const auto rows = [&] { return static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0)); };
    {
        MessageBoxAnswerer answerer({IDOK}, TypingFileNames({comments}, player.ProcessId()));
        PostMessageW(listWindow, WM_COMMAND, IDM_CL_OPEN, 0);
        ASSERT_TRUE(answerer.WaitForCount(1, 30000));
    }
    ASSERT_TRUE(PumpMessagesUntil(
        [&] { return rows() == 5 && WindowText(listWindow) == L"VelaPlayer - コメントリスト"; }, 15000));

    HWND window = ShowPostWindow(player, main);
    ASSERT_NE(window, nullptr);
    SetWindowTextW(GetDlgItem(window, IDC_POST_COMMAND), L"ue");
    WriteAndPost(window, L"みんなのコメントと一緒に");
    ASSERT_TRUE(WaitForPosts(1)) << LogOf(main);
    // The thread's newest comments were fetched, and the posted one went into the store beside the
    // others: the list, which takes the comments the store added, shows it last.
    ASSERT_TRUE(PumpMessagesUntil(
        [&] { return LogOf(main).find(L"最新コメントを追加しました : 1件") != std::wstring::npos; }, 15000))
        << LogOf(main);
    ASSERT_TRUE(PumpMessagesUntil([&] { return rows() == 6; }));
    EXPECT_EQ(ListItemTextOfProcess(list, 5, 1), L"みんなのコメントと一緒に");
    EXPECT_EQ(ListItemTextOfProcess(list, 5, 4), L"6");
    EXPECT_EQ(ListItemTextOfProcess(list, 5, 5), L"ue 184");

    // A command line's post without ID and time goes to the playing video at the playback time, and
    // comes in the same way.
    const int before = ToIntOrZero(Query(main, L"get -time"));
    SendCommandLine(main, L"x player -postcomment comment=外からも一緒に");
    ASSERT_TRUE(WaitForPosts(2)) << LogOf(main);
    const std::wstring chat = Posted()[1];
    EXPECT_EQ(Attribute(chat, L"thread"), L"1000000009");
    EXPECT_EQ(Attribute(chat, L"mail"), L"");
    const int vpos = ToIntOrZero(Attribute(chat, L"vpos"));
    EXPECT_GE(vpos * 10 + 10, before) << chat;
    EXPECT_LE(vpos * 10, before + 15000) << chat;
    ASSERT_TRUE(PumpMessagesUntil([&] { return rows() == 7; }, 15000)) << LogOf(main);
    EXPECT_EQ(ListItemTextOfProcess(list, 6, 1), L"外からも一緒に");
    EXPECT_EQ(CountOf(LogOf(main), L"最新コメントを追加しました : 1件"), 2u);
    EXPECT_EQ(LogOf(main).find(kNotShownLine), std::wstring::npos);
    Close(player, main);
}

TEST_F(CommentPostPlayerTest, PostsThatCannotGoAreRefusedBeforeAnythingIsSent) {
    struct Case {
        const char* settings; // added to those of the cases before
        const wchar_t* video;
        const wchar_t* text;
    };
    const Case cases[] = {
        {"", L"テスト動画.mp4",
         L"再生中ファイル名からの動画IDの取得に失敗しました。\nファイル名に動画IDが含まれていることを確認して下さい。"},
        {"OfflineMode=1\r\n", L"テスト動画(sm9).mp4",
         L"インターネットへ接続していません。\nまたは、オフラインモードに設定されています。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.video);
        AddSettings(c.settings);
        ProgramProcess player;
        HWND main = StartPlaying(player, c.video);
        ASSERT_NE(main, nullptr);
        HWND window = ShowPostWindow(player, main);
        ASSERT_NE(window, nullptr) << LogOf(main);
        {
            MessageBoxAnswerer answerer({IDOK}, player.ProcessId());
            WriteAndPost(window, L"届かないコメント");
            ASSERT_TRUE(answerer.WaitForCount(1)) << "boxes seen: " << answerer.Seen().size() << "\n" << LogOf(main);
            EXPECT_EQ(answerer.Seen()[0].text, c.text) << answerer.Seen()[0].caption;
        }
        EXPECT_EQ(WindowText(GetDlgItem(window, IDC_POST_COMMENT)), L"届かないコメント");
        Close(player, main);
    }
    for (const FakeRequest& request : m_fake.Requests()) {
        EXPECT_NE(request.method, L"POST") << WideToUtf8(request.path);
    }
}

} // namespace
