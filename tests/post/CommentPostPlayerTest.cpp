// Posting from the real player to the fake service: from the window at the playback time and at a
// typed time, a repeated comment refused with the service's reason, "-postcomment" requests, and a
// post refused while the player is offline. The fake records every chat element posted to it.

#include "app/resource.h"
#include "client/HttpAccess.h"
#include "foundation/Credential.h"
#include "foundation/CSectionFile.h"
#include "foundation/PrivateMessages.h"
#include "foundation/Regex.h"
#include "foundation/StringUtil.h"
#include "tests/app/PlayerFixture.h"
#include "tests/fakeservice/FakeService.h"
#include "tests/post/ColorBitmaps.h"
#include "windows/CommentPostResource.h"

#include <wininet.h>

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
        // The account the fake knows, and no rows from what other test runs put on the clipboard.
        AddSection("download", "Mail=user@example.com\r\nPass=" + WideToUtf8(ScrambleCredential(L"pass word&1")) +
                                   "\r\nWatchClipBoard=0\r\n");
        CreateDirectoryW(PathOf(L"archive").c_str(), nullptr);
        WriteColorBitmaps(PathOf(L"archive\\color"));
    }

    // Starts the player on a copy of the sample named with the fake's video sm9 and waits until it plays.
    HWND StartPlaying(ProgramProcess& player) {
        const std::wstring video = CopySample(L"sample(sm9).mp4", L"テスト動画(sm9).mp4");
        HWND main = StartPlayer(player, L"\"" + video + L"\"");
        if (main == nullptr ||
            !PumpMessagesUntil([&] { return SendMessageW(main, kMsgPlayState, 0, 0) == 2; }, 15000)) {
            ADD_FAILURE() << "the player does not play";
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
    HWND main = StartPlayer(player);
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

TEST_F(CommentPostPlayerTest, OfflinePostIsRefused) {
    AddSettings("OfflineMode=1\r\n");
    ProgramProcess player;
    HWND main = StartPlaying(player);
    ASSERT_NE(main, nullptr);
    HWND window = ShowPostWindow(player, main);
    ASSERT_NE(window, nullptr);
    {
        MessageBoxAnswerer answerer({IDOK}, player.ProcessId());
        WriteAndPost(window, L"届かないコメント");
        ASSERT_TRUE(answerer.WaitForCount(1));
        EXPECT_EQ(answerer.Seen()[0].text,
                  L"インターネットへ接続していません。\nまたは、オフラインモードに設定されています。");
    }
    EXPECT_EQ(WindowText(GetDlgItem(window, IDC_POST_COMMENT)), L"届かないコメント");
    Close(player, main);
    for (const FakeRequest& request : m_fake.Requests()) {
        EXPECT_NE(request.method, L"POST") << WideToUtf8(request.path);
    }
}

} // namespace
