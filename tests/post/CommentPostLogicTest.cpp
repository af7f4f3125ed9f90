// The comment post window's logic without its window: command-text editing by the buttons, the
// buttons a text stands for, Enter, the request and the posting steps, the settings and histories.

#include "foundation/CSectionFile.h"
#include "foundation/Exception.h"
#include "tests/support/TestSupport.h"
#include "windows/CommentPostCommand.h"
#include "windows/CommentPostRequest.h"
#include "windows/CommentPostResource.h"
#include "windows/CommentPostSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <stdexcept>
#include <string>
#include <vector>

using namespace testing_support;

namespace {

// A colour, size or position button replaces any word of its group. The chosen word goes last, and
// a second click on the present colour removes it. The medium size and naka position remove their
// group's word, as they are the defaults. 184 and sage are added or removed by checked, and the
// always-184 button leaves the text untouched.
TEST(CommentPostCommandTest, ButtonsEditTheCommandText) {
    struct Case {
        const wchar_t* text;
        int id;
        bool checked;
        const wchar_t* expected;
    };
    const Case cases[] = {
        {L"ue", IDC_POST_COLOR_RED, false, L"ue red"},
        // A second click takes the colour off and leaves the blank before it.
        {L"ue red", IDC_POST_COLOR_RED, false, L"ue "},
        {L"blue big", IDC_POST_COLOR_RED, false, L"big red"},
        {L"red2 shita", IDC_POST_COLOR_WHITE2, false, L"shita white2"},
        {L"", IDC_POST_COLOR_PURPLE2, false, L"purple2"},
        {L"small red", IDC_POST_SIZE_BIG, false, L"red big"},
        {L"big", IDC_POST_SIZE_MEDIUM, false, L""},
        {L"ue 184", IDC_POST_POS_SHITA, false, L"184 shita"},
        {L"shita", IDC_POST_POS_NAKA, false, L""},
        {L"red", IDC_POST_184, true, L"red 184"},
        {L"184 red", IDC_POST_184, false, L"red"},
        {L"red ", IDC_POST_SAGE, true, L"red sage"},
        // Words that only hold a colour name are not colour words.
        {L"blue2", IDC_POST_COLOR_BLUE, false, L"blue"},
        {L"xblue", IDC_POST_COLOR_RED, false, L"xblue red"},
        {L"ue", IDC_POST_ALWAYS_184, true, L"ue"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ApplyCommandButton(c.text, c.id, c.checked), c.expected) << c.text << L" / " << c.id;
    }
}

// A colour code with a button (#FF0000) or a synonym (cream, violet) selects that button. Medium
// and naka are ticked when no size or position word is present, and ticked lists size, position,
// 184, sage in that order.
TEST(CommentPostCommandTest, TextGivesTheButtonsToTick) {
    struct Case {
        const wchar_t* text;
        int colorButton;
        std::vector<int> ticked;
    };
    const Case cases[] = {
        // Without a colour word the default colour, white, is ticked.
        {L"", IDC_POST_COLOR_WHITE, {IDC_POST_SIZE_MEDIUM, IDC_POST_POS_NAKA}},
        {L"big ue 184 sage #FF0000",
         IDC_POST_COLOR_RED,
         {IDC_POST_SIZE_BIG, IDC_POST_POS_UE, IDC_POST_184, IDC_POST_SAGE}},
        {L"small shita cream", IDC_POST_COLOR_WHITE2, {IDC_POST_SIZE_SMALL, IDC_POST_POS_SHITA}},
        {L"violet", IDC_POST_COLOR_PURPLE2, {IDC_POST_SIZE_MEDIUM, IDC_POST_POS_NAKA}},
        {L"orange", IDC_POST_COLOR_ORANGE, {IDC_POST_SIZE_MEDIUM, IDC_POST_POS_NAKA}},
        // A colour code without a button leaves the colour buttons alone.
        {L"#123456", 0, {IDC_POST_SIZE_MEDIUM, IDC_POST_POS_NAKA}},
    };
    for (const Case& c : cases) {
        const CommandButtonState state = GetCommandButtonState(c.text);
        EXPECT_EQ(state.colorButton, c.colorButton) << c.text;
        EXPECT_EQ(state.ticked, c.ticked) << c.text;
    }
    // Seventeen colour buttons, each of which WriteColorBitmaps gives a bitmap.
    EXPECT_EQ(GetCommentPostColorButtons().size(), 17u);
}

TEST(CommentPostCommandTest, EnterPostsInsertsABreakOrDoesNothing) {
    struct Case {
        bool shift, control, needControl;
        EnterAction action;
    };
    // Without needControl, plain Enter posts, Shift inserts a break and any Control press does
    // nothing. With needControl, Control alone posts, and plain Enter and Control with Shift do
    // nothing.
    const Case cases[] = {
        {false, false, false, EnterAction::Post},           {false, true, false, EnterAction::Nothing},
        {true, false, false, EnterAction::InsertLineBreak}, {true, true, false, EnterAction::Nothing},
        {false, false, true, EnterAction::Nothing},         {false, true, true, EnterAction::Post},
        {true, false, true, EnterAction::InsertLineBreak},  {true, true, true, EnterAction::Nothing},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DecideEnterAction(c.shift, c.control, c.needControl), c.action)
            << c.shift << c.control << c.needControl;
    }
}

// Arguments after -postcomment are key=value pairs; <br> stays literal in the request and is only
// turned into a line break when posting.
TEST(CommentPostRequestTest, RequestValues) {
    const CommentPostRequest request =
        MakeCommandLinePostRequest({L"-postcomment", L"comment=a<br>b", L"command=ue", L"id=sm9", L"vpos=120"});
    EXPECT_EQ(request.comment, L"a<br>b");
    EXPECT_EQ(request.command, L"ue");
    EXPECT_EQ(request.videoId, L"sm9");
    EXPECT_EQ(request.vpos, 120);
    EXPECT_FALSE(request.byButton);
    // A vpos that is not wholly numeric, or is absent, reads as -1; an absent comment reads as
    // empty.
    EXPECT_EQ(MakeCommandLinePostRequest({L"-postcomment", L"vpos=12x"}).vpos, -1);
    EXPECT_EQ(MakeCommandLinePostRequest({L"-postcomment"}).vpos, -1);
    EXPECT_EQ(MakeCommandLinePostRequest({L"-postcomment"}).comment, L"");

    // 6203 matches 1 times 6000 plus 2 times 100 plus 3, and an unreadable field such as "x"
    // counts as zero, giving 7.
    EXPECT_EQ(VposOfTypedTime(L"1", L"2", L"3"), 6203);
    EXPECT_EQ(VposOfTypedTime(L"x", L"", L"7"), 7);
    // Times beyond the int range clamp to INT_MAX or INT_MIN instead of wrapping.
    EXPECT_EQ(VposOfTypedTime(L"999999", L"0", L"0"), INT_MAX);
    EXPECT_EQ(VposOfTypedTime(L"-999999", L"0", L"0"), INT_MIN);
    EXPECT_EQ(TooLongQuestion(), L"コメントの長さが制限値(60文字)を超えています。\nそのまま投稿しますか？");

    // CompleteCommand adds 184 and sage from its two flags without repeating a word already
    // present. An empty command gives " 184" with its leading blank.
    EXPECT_EQ(CompleteCommand(L"", true, false), L" 184");
    EXPECT_EQ(CompleteCommand(L"red 184", true, true), L"red 184 sage");
    EXPECT_EQ(CompleteCommand(L"sage", false, true), L"sage");
    // Only a whole premium word is found, so xcrimson gives nothing, while is_button counts as
    // premium.
    EXPECT_EQ(FindPremiumCommand(L"ue crimson big"), L"crimson");
    EXPECT_EQ(FindPremiumCommand(L"is_button"), L"is_button");
    EXPECT_EQ(FindPremiumCommand(L"red xcrimson"), L"");
}

// The program as a post meets it, recording what the steps send.
class RecordingPostHost : public CommentPostHost {
public:
    // Defaults describe a playing, online, ordinary account whose video data is complete and whose
    // post is accepted; each test changes only what it exercises.
    std::wstring playingVideoId = L"sm9";
    bool online = true;
    std::wstring flvData = L"thread_id=1&is_premium=0&done=true";
    bool accept = true;

    std::vector<std::wstring> log;
    std::vector<std::wstring> fetchedIds;
    // Each post is recorded as comment|command|vpos so a single string comparison checks all
    // three.
    std::vector<std::wstring> posts; // comment | command | vpos
    std::vector<bool> results;

    std::wstring GetPlayingVideoId() override { return playingVideoId; }
    bool IsOnline() override { return online; }
    void Log(const std::wstring& line) override { log.push_back(line); }
    std::wstring GetFlvData(const std::wstring& videoId) override {
        fetchedIds.push_back(videoId);
        return flvData;
    }
    bool PostComment(std::wstring& detail, const std::wstring& comment, const std::wstring& command, int vpos,
                     const std::wstring&) override {
        posts.push_back(comment + L"|" + command + L"|" + std::to_wstring(vpos));
        // A refused post fills detail, which RunCommentPost quotes in its error text.
        detail = accept ? L"" : L"同じコメントは連続で投稿できません";
        return accept;
    }
    void ReportResult(bool success) override { results.push_back(success); }
};

// Three runs: a button post, a command-line post, and a refused post with an explicit vpos.
TEST(CommentPostRequestTest, StepsCompleteTheRequestAndPostIt) {
    CommentPostRequest byButton;
    byButton.comment = L"一行目<br>& <b>";
    byButton.command = L"red";
    byButton.videoId = L"sm9";
    byButton.byButton = true;
    byButton.always184 = true;
    byButton.alwaysSage = true;
    // This position supplies the posted vpos of 1200, as the request's vpos is left unset.
    byButton.position = {true, 12345, 345, L""};
    {
        RecordingPostHost host;
        const CommentPostOutcome outcome = RunCommentPost(byButton, host);
        EXPECT_TRUE(outcome.success);
        // The comment's <br> becomes a line break and &, < and > are escaped. The button request's
        // command gains 184 and sage from its always flags.
        EXPECT_EQ(host.posts, std::vector<std::wstring>{L"一行目\n&amp; &lt;b&gt;|red 184 sage|1200"});
        EXPECT_EQ(host.results, std::vector<bool>{true});
        EXPECT_TRUE(host.log.empty());
    }
    {
        // A command line's request: its command as it is, the playing video, and vpos 0 without a graph.
        CommentPostRequest request = byButton;
        request.byButton = false;
        request.videoId.clear();
        // An empty video ID makes the steps fetch the playing video's data, and an empty position
        // gives vpos 0. Being offline is only logged and does not stop the post.
        request.position = {};
        RecordingPostHost host;
        host.playingVideoId = L"nm10";
        host.online = false;
        EXPECT_TRUE(RunCommentPost(request, host).success);
        EXPECT_EQ(host.fetchedIds, std::vector<std::wstring>{L"nm10"});
        EXPECT_EQ(host.posts, std::vector<std::wstring>{L"一行目\n&amp; &lt;b&gt;|red|0"});
        EXPECT_EQ(host.log, std::vector<std::wstring>{L"◆インターネットへの接続を確認できません"});
    }
    {
        CommentPostRequest request = byButton;
        // An explicit vpos takes precedence over the graph position.
        request.vpos = 6203;
        RecordingPostHost host;
        host.accept = false;
        const CommentPostOutcome outcome = RunCommentPost(request, host);
        EXPECT_FALSE(outcome.success);
        EXPECT_EQ(host.posts, std::vector<std::wstring>{L"一行目\n&amp; &lt;b&gt;|red 184 sage|6203"});
        EXPECT_EQ(host.results, std::vector<bool>{false});
        EXPECT_EQ(outcome.errorText, L"コメントの投稿に失敗しました。\n> 同じコメントは連続で投稿できません\n\n"
                                     L"(エラー内容によって情報ウィンドウに詳細が表示されます。)");
    }
}

TEST(CommentPostRequestTest, FailuresBeforeTheServiceSendNothing) {
    struct Case {
        const char* name;
        std::wstring command;
        std::wstring playingVideoId;
        std::wstring flvData;
        std::wstring positionError;
        std::wstring error;
        std::vector<std::wstring> log;
    };
    // Each case fails before PostComment: a missing video ID, empty video data, a premium colour
    // with is_premium=0 (also logged with the word), and a position error.
    const Case cases[] = {
        {"no video ID", L"", L"", L"is_premium=1&done=true", L"", L"動画IDが指定されていません。", {}},
        {"no video data", L"", L"sm9", L"", L"", L"FLVデータの取得に失敗しました。", {}},
        {"premium colour of an ordinary account",
         L"ue tangerine",
         L"sm9",
         L"is_premium=0",
         L"",
         L"プレミアム専用コマンドが使用されています。",
         {L"プレミアム専用コマンドが使用されています : tangerine"}},
        // The graph refused the play position when the post was made.
        {"no play position", L"", L"sm9", L"is_premium=1&done=true", L"GetPos",
         L"コメントの投稿に失敗しました。\n> GetPos", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CommentPostRequest request;
        request.comment = L"c";
        request.command = c.command;
        // Every case carries a usable position unless positionError is set, so only the named
        // fault can end the run.
        request.position = {true, 5000, 0, c.positionError};
        RecordingPostHost host;
        host.playingVideoId = c.playingVideoId;
        host.flvData = c.flvData;
        const CommentPostOutcome outcome = RunCommentPost(request, host);
        EXPECT_FALSE(outcome.success);
        // Every failure text ends with the same note pointing to the information window.
        EXPECT_EQ(outcome.errorText, c.error + L"\n\n(エラー内容によって情報ウィンドウに詳細が表示されます。)");
        EXPECT_TRUE(host.posts.empty());
        EXPECT_TRUE(host.results.empty());
        EXPECT_EQ(host.log, c.log);
    }
    // A premium account may use them.
    CommentPostRequest request;
    request.comment = L"c";
    request.command = L"ue tangerine";
    RecordingPostHost host;
    host.flvData = L"is_premium=1&done=true";
    EXPECT_TRUE(RunCommentPost(request, host).success);
}

// A step that throws ends as a failed post too; the page and the main window hear of it only when the
// service was asked to take the comment.
TEST(CommentPostRequestTest, AStepThatThrowsEndsAsAFailedPost) {
    // Without throwAtPost, GetFlvData throws before any post. With it, the data is fetched and
    // PostComment throws instead.
    class ThrowingHost : public RecordingPostHost {
    public:
        bool throwAtPost = false;
        std::wstring GetFlvData(const std::wstring& videoId) override {
            if (!throwAtPost) {
                throw utl::exception::CException(L"GetFlvData", 0, L".\\tests", 1);
            }
            return RecordingPostHost::GetFlvData(videoId);
        }
        bool PostComment(std::wstring&, const std::wstring&, const std::wstring&, int, const std::wstring&) override {
            throw std::runtime_error("connection lost");
        }
    };
    CommentPostRequest request;
    request.comment = L"c";
    request.vpos = 100;
    for (const bool atPost : {false, true}) {
        SCOPED_TRACE(atPost);
        ThrowingHost host;
        host.throwAtPost = atPost;
        const CommentPostOutcome outcome = RunCommentPost(request, host);
        EXPECT_FALSE(outcome.success);
        EXPECT_EQ(outcome.errorText, std::wstring(L"コメントの投稿に失敗しました。\n> ") +
                                         (atPost ? L"connection lost" : L"GetFlvData") +
                                         L"\n\n(エラー内容によって情報ウィンドウに詳細が表示されます。)");
        // ReportResult is called only when the service was asked to take the comment, so a throw
        // in GetFlvData reports nothing.
        EXPECT_EQ(host.results, atPost ? std::vector<bool>{false} : std::vector<bool>{});
    }
}

class CommentPostSettingsTest : public TempFolderTest {};

// A missing file yields the defaults: an unset position, viewExtend and always184 on, alwaysSage
// and needCtrl off.
TEST_F(CommentPostSettingsTest, SettingsReadTheirDefaultsAndWhatWasSaved) {
    const std::wstring ini = PathOf(L"velaplayer.ini");
    CommentPostSettings settings;
    settings.Load(ini);
    EXPECT_EQ(settings.left, kPostWindowUnset);
    EXPECT_EQ(settings.top, kPostWindowUnset);
    EXPECT_TRUE(settings.viewExtend);
    EXPECT_TRUE(settings.always184);
    EXPECT_FALSE(settings.alwaysSage);
    EXPECT_FALSE(settings.needCtrl);

    // The aggregate order is left, top, viewExtend, always184, alwaysSage, needCtrl, matching the
    // checks below.
    settings = {-20, 300, false, false, true, true};
    settings.Save(ini, true);
    const std::string text = ReadBytes(ini);
    CommentPostSettings read;
    read.Load(ini);
    EXPECT_EQ(read.left, -20);
    EXPECT_EQ(read.top, 300);
    EXPECT_FALSE(read.viewExtend);
    EXPECT_FALSE(read.always184);
    EXPECT_TRUE(read.alwaysSage);
    EXPECT_TRUE(read.needCtrl);
    // Without a placement the position stays as it was stored.
    settings.left = 5;
    // Saving with false leaves the stored position, so left reads back as -20, not 5.
    settings.Save(ini, false);
    read.Load(ini);
    EXPECT_EQ(read.left, -20);
}

TEST_F(CommentPostSettingsTest, HistoriesKeepTheirEmptyFirstLine) {
    const std::wstring dat = PathOf(L"settings.dat");
    // A missing file gives an empty history.
    EXPECT_EQ(ReadPostHistory(dat, kCommentHistorySection).entries.size(), 0u);
    ASSERT_TRUE(WritePostHistory(dat, kCommentHistorySection, {L"", {L"一つ目", L"[括弧]で始まる"}}));
    ASSERT_TRUE(WritePostHistory(dat, kCommandHistorySection, {L"red", {}}));
    const CommentPostHistory comments = ReadPostHistory(dat, kCommentHistorySection);
    EXPECT_EQ(comments.editText, L"");
    EXPECT_EQ(comments.entries, (std::vector<std::wstring>{L"一つ目", L"[括弧]で始まる"}));
    const CommentPostHistory commands = ReadPostHistory(dat, kCommandHistorySection);
    EXPECT_EQ(commands.editText, L"red");
    EXPECT_TRUE(commands.entries.empty());
    // The section's first line is the edit text, empty here, followed by one entry per line; a
    // line starting with a bracket survives as an entry.
    EXPECT_EQ(CSectionFile(dat).ReadSection(L"Comment", L""), L"\n一つ目\n[括弧]で始まる");
}

// Adding 51 entries keeps the newest 50, newest first, so c1 is dropped and c2 is last.
TEST(CommentPostHistoryTest, NewestFirstWithoutRepeatsAndAtMostFifty) {
    std::vector<std::wstring> entries;
    for (int i = 1; i <= 51; ++i) {
        AddToPostHistory(entries, L"c" + std::to_wstring(i));
    }
    ASSERT_EQ(entries.size(), 50u);
    EXPECT_EQ(entries.front(), L"c51");
    EXPECT_EQ(entries.back(), L"c2");
    // An entry posted again moves to the top; the combo box finds it without regard to case.
    AddToPostHistory(entries, L"C10");
    EXPECT_EQ(entries.size(), 50u);
    EXPECT_EQ(entries[0], L"C10");
    EXPECT_EQ(entries[1], L"c51");
    EXPECT_EQ(std::count(entries.begin(), entries.end(), L"c10"), 0);
    // An empty entry does not take the top.
    AddToPostHistory(entries, L"");
    EXPECT_EQ(entries[0], L"C10");
}

} // namespace
