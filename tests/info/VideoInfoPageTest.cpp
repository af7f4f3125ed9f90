#include "windows/VideoInfoPage.h"

#include "foundation/TextFile.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

using Words = std::vector<std::wstring>;

TEST(VideoInfoOptionsTest, OptionCommentIsFoundAndSplitLikeACommandLine) {
    const struct {
        const wchar_t* text;
        Words words;
    } cases[] = {
        {L"<html>no options</html>", {}},
        {L"<!--VelaPlayer Option=\"-once -tool\"-->", {L"-once", L"-tool"}},
        {L"x<!-- VelaPlayer Option=\"-not_move\" -->\n<!-- VelaPlayer Option=\"-once\" -->", {L"-not_move"}},
        // The value runs to the last closing quote of the same line.
        {L"<!--VelaPlayer Option=\"-a\"--> <!--VelaPlayer Option=\"-b\"-->", {L"-a--> <!--VelaPlayer Option=-b"}},
        // A quoted group holds blanks; backslash + quote and %__quot__% are literal quotes.
        {L"<!-- VelaPlayer Option=\"\"exec=a b.exe\" -x\" -->", {L"exec=a b.exe", L"-x"}},
        {L"<!-- VelaPlayer Option=\"exec=say \\\"hi\\\" %__quot__%\" -->", {L"exec=say", L"\"hi\"", L"\""}},
        // The comment must close on the same line.
        {L"<!-- VelaPlayer Option=\"-once\n\" -->", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseTemplateOptions(c.text), c.words) << c.text;
    }
}

TEST(VideoInfoOptionsTest, ToolStandsForImmediateNotFoundAndOnce) {
    VideoInfoOptions tool = ReadVideoInfoOptions({L"-tool"});
    EXPECT_TRUE(tool.immediate && tool.notFound && tool.once);
    EXPECT_FALSE(tool.disconnect || tool.openInside || tool.notMove);
    VideoInfoOptions none = ReadVideoInfoOptions({L"-Once", L"once", L"-open_inside"});
    EXPECT_FALSE(none.once);
    EXPECT_TRUE(none.openInside);
}

TEST(VideoInfoBuildTest, OutcomeBySourceKindAndOptions) {
    using K = VideoInfoSourceKind;
    EXPECT_EQ(ClassifyVideoInfoSource(L"C:\\a.txt", true), K::InfoFile);
    EXPECT_EQ(ClassifyVideoInfoSource(L"http://x/watch/sm1", false), K::WatchUrl);
    EXPECT_EQ(ClassifyVideoInfoSource(L"https://x/watch/sm1", false), K::Other);
    EXPECT_EQ(ClassifyVideoInfoSource(L"", false), K::Empty);
    EXPECT_EQ(ClassifyVideoInfoSource(L"NOT_FOUND", false), K::NotFound);
    EXPECT_EQ(ClassifyVideoInfoSource(L"not_found", false), K::Other);

    const struct {
        K kind;
        Words options;
        bool fill, fetch, fromName, emptyInfo, wait;
        unsigned int flags;
    } cases[] = {
        {K::InfoFile, {}, true, false, false, false, false, 0},
        {K::InfoFile, {L"-once", L"-not_move"}, true, false, false, false, false, LastBuild | KeepPage},
        {K::WatchUrl, {}, true, true, false, false, false, 0},
        {K::WatchUrl, {L"-disconnect"}, true, false, true, false, false, 0},
        {K::Empty, {}, false, false, false, false, false, KeepPage},
        {K::Empty, {L"-immediate"}, true, false, false, true, false, 0},
        {K::NotFound, {}, false, false, false, false, true, ShowBlank},
        {K::NotFound, {L"-not_found"}, true, false, false, true, false, 0},
        {K::NotFound, {L"-tool"}, true, false, false, true, false, LastBuild},
        {K::Other, {L"-tool"}, false, false, false, false, false, LastBuild | BuildFailed},
    };
    for (const auto& c : cases) {
        VideoInfoPlan plan = PlanVideoInfoBuild(c.kind, ReadVideoInfoOptions(c.options));
        SCOPED_TRACE(static_cast<int>(c.kind));
        EXPECT_EQ(plan.fill, c.fill);
        EXPECT_EQ(plan.fetch, c.fetch);
        EXPECT_EQ(plan.fromNameOnly, c.fromName);
        EXPECT_EQ(plan.emptyInfo, c.emptyInfo);
        EXPECT_EQ(plan.waitBeforeReturn, c.wait);
        EXPECT_EQ(plan.flags, c.flags);
    }
}

VideoInfoValues SampleValues() {
    VideoInfoValues v;
    v.name = L"sm123";
    v.movieId = L"123";
    v.post = L"2007/01/01";
    v.title = L"%__SOFT_DIR__% <b>t</b>";
    v.comment = L"%__COMMENT__%%__TAGS2__%";
    v.tags = {L"a'b", L"c\\", L"音 楽", L"</script>"};
    v.serviceBase = L"http://service.example/";
    v.viewCounter = 5;
    v.mediaCommentCount = 7; // comment_num is missing
    v.mylistCounter = 0;
    v.softDir = L"C:\\vp";
    v.mediaPath = L"C:\\v\\a.flv";
    v.thumbnailPath = L"C:\\v\\a.jpg";
    return v;
}

TEST(VideoInfoFillTest, PlaceholdersGiveTheExactPage) {
    std::wstring text =
        L"%__MOVIE_ID__%|%__MOVIE_NAME__%|%__POST__%|%__TITLE__%|%__COMMENT__%|%__TAGS__%|%__TAGS2__%|"
        L"%__USER_ID__%|%__IS_PREMIUM__%|%__SOFT_DIR__%|%__DOWNLOAD_DIR__%|%__MEDIA_PATH__%|"
        L"%__THUMBNAIL_PATH2__%|%__MEDIA_PATH2__%|%__VIEW_COUNTER__%|%__COMMENT_NUM__%|%__MYLIST_COUNTER__%|"
        L"%%__MOVIE_ID__%|%__UNKNOWN__%";
    FillVideoInfoTemplate(text, SampleValues());
    // The template is filled in one pass: placeholders inside the service's texts stay as they came.
    // The tag links go to the service's tag pages; no tag can end the script its array stands in.
    EXPECT_EQ(text, L"123|sm123|2007/01/01|%__SOFT_DIR__% <B>t</B>|%__COMMENT__%%__TAGS2__%|"
                    L"<a href=\"http://service.example/tag/a%27b\" rel=\"tag\" class=\"velapedia\">a'b</a>\x3000"
                    L"<a href=\"http://service.example/tag/c%5C\" rel=\"tag\" class=\"velapedia\">c\\</a>\x3000"
                    L"<a href=\"http://service.example/tag/%E9%9F%B3+%E6%A5%BD\" rel=\"tag\" "
                    L"class=\"velapedia\">音 楽</a>\x3000"
                    L"<a href=\"http://service.example/tag/%3C%2Fscript%3E\" rel=\"tag\" class=\"velapedia\"></a>|"
                    L"['a\\'b','c\\\\','音 楽','<\\/script>']|0|false|C:\\vp||C:\\v\\a.flv|C:\\\\v\\\\a.jpg|"
                    L"C:\\\\v\\\\a.flv|5|7|0|%123|%__UNKNOWN__%");
}

TEST(VideoInfoFillTest, TheServicesTextCannotCommandThePlayerOrStandInForItsParts) {
    const struct {
        const wchar_t* text;
        const wchar_t* page;
    } cases[] = {
        // Text without a tag stays as it came.
        {L"説明 & %__SOFT_DIR__%", L"説明 & %__SOFT_DIR__%"},
        {L"<a href=\"http://example.com/\" target=\"_blank\">外</a>",
         L"<A href=\"http://example.com/\" target=\"_blank\">外</A>"},
        // A command link shows as its text, however its address is written.
        {L"<a href=\"velaplayer:other%20-writefile%20hwnd%3dVIDEOINFO%20path%3dC:\\x.txt\">書く</a>", L"<A>書く</A>"},
        {L"<A HREF=\" VelaPlayer:x\" class=\"c\">1</A>", L"<A class=\"c\">1</A>"},
        {L"<a href=\"velaplayer&#58;x\">2</a><a href=\"java&#9;script:x\">3</a><a href=vbscript:x>4</a>",
         L"<A>2</A><A>3</A><A>4</A>"},
        {L"<form action=\"velaplayer:x\"><img src=\"http://x/a.png\" onerror=\"x()\" OnClick=\"y()\"></form>",
         L"<FORM><IMG src=\"http://x/a.png\"></FORM>"},
        // Links and pictures lead to the web or into the page only: a file of this machine, taken also
        // from a relative address, or another scheme would be opened, run or read.
        {L"<a href=\"file:///C:/x.bat\">1</a><a href=\"C:\\x.bat\">2</a><a href=\"..\\x.bat\">3</a>"
         L"<a href=\"\\\\host\\s\\x.exe\">4</a><a href=\"ms-settings:x\">5</a><img src=\"\\\\host\\s\\a.gif\">"
         L"<img src=\"reading.gif\">",
         L"<A>1</A><A>2</A><A>3</A><A>4</A><A>5</A><IMG><IMG>"},
        {L"<a href=\" HTTPS://example.com/\">6</a><a href=\"#top\">7</a>",
         L"<A href=\"HTTPS://example.com/\">6</A><A href=\"#top\">7</A>"},
        // The program's exchange element is the page's only one, and the page's script finds its own
        // elements, not the service's.
        {L"<div id=\"exchange\"><PRE>x</PRE></div><p ID=\"Exchange\">y</p>",
         L"<DIV id=\"service-exchange\"><PRE>x</PRE></DIV><P id=\"service-Exchange\">y</P>"},
        {L"<span id=\"state\">s</span><b id=\"VIEW\">1</b><i id=\"res\"></i><u id=\"mylist\"></u><p id=\"cm\"></p>"
         L"<a name=\"exchange\" id=\"title\">t</a>",
         L"<SPAN id=\"service-state\">s</SPAN><B id=\"service-VIEW\">1</B><I id=\"service-res\"></I>"
         L"<U id=\"service-mylist\"></U><P id=\"service-cm\"></P><A name=\"exchange\" id=\"title\">t</A>"},
        // Scripts, and what would change where the page's own links and files are taken from.
        {L"<script>location.href='velaplayer:x'</script><base href=\"http://x/\">"
         L"<meta http-equiv=\"refresh\" content=\"0;url=velaplayer:x\"><style>#commands{display:none}</style>"
         L"<link rel=\"stylesheet\" href=\"x.css\">残る",
         L"残る"},
        // What it leaves open is closed, so the template after it stays the template's.
        {L"<b title=\"", L"<B title=\"\"></B>"},
        // Nor can its text end the title or script element it stands in (an <xmp>'s text is kept raw).
        {L"<xmp></title><b id=\"exchange\">x</b></xmp>",
         L"<PRE>&lt;/title&gt;&lt;b id=\"exchange\"&gt;x&lt;/b&gt;</PRE>"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MakeServiceTextInert(c.text), c.page) << c.text;
    }
}

TEST(VideoInfoFillTest, TheServicesTextInAScriptOfTheTemplateStaysInsideItsStringLiteral) {
    VideoInfoValues v = SampleValues();
    v.name = L"sm9\"; alert(1); \"";
    v.userId = L"1' + x + '\\";
    v.title = L"a\\\"</script><script>alert(2)</script>\n\x2028次";
    std::wstring text = L"<title>%__TITLE__%</title><script>var v = {name: \"%__MOVIE_NAME__%\", "
                        L"user: '%__USER_ID__%', title: \"%__TITLE__%\", tags: %__TAGS2__%};</script >"
                        L"<p>%__MOVIE_NAME__%|%__USER_ID__%</p><SCRIPT type=\"text/javascript\">t = \"%__TITLE__%\""
                        L"</SCRIPT><scripts>%__MOVIE_NAME__%</scripts>";
    FillVideoInfoTemplate(text, v);
    // What the page shows is as before; only inside the scripts is the text escaped.
    EXPECT_EQ(text, L"<title>a\\\"\n\x2028次</title><script>var v = {name: \"sm9\\\"; alert(1); \\\"\", "
                    L"user: '1\\' + x + \\'\\\\', title: \"a\\\\\\\"\\n\\u2028次\", "
                    L"tags: ['a\\'b','c\\\\','音 楽','<\\/script>']};</script >"
                    L"<p>sm9\"; alert(1); \"|1' + x + '\\</p><SCRIPT type=\"text/javascript\">t = "
                    L"\"a\\\\\\\"\\n\\u2028次\"</SCRIPT><scripts>sm9\"; alert(1); \"</scripts>");
}

TEST(VideoInfoFillTest, NoTagsGiveEmptyLinksAndEmptyArray) {
    EXPECT_EQ(MakeTagLinks({}, L"http://service.example/"), L"");
    EXPECT_EQ(MakeTagArray({}), L"[]");
}

TEST(VideoInfoFillTest, ExecCommandComesFromTheTemplateNotFromServiceText) {
    VideoInfoValues v = SampleValues();
    EXPECT_EQ(GetTemplateExecCommand(L"<!-- VelaPlayer Option=\"exec=%__SOFT_DIR__%\\tool.exe -once\" -->", v),
              L"C:\\vp\\tool.exe");
    // A title or description that carries an option comment names no command.
    v.title = L"<!-- VelaPlayer Option=\"exec=calc.exe\" -->";
    v.comment = v.title;
    EXPECT_EQ(GetTemplateExecCommand(L"<!-- VelaPlayer Option=\"-once\" --><h1>%__TITLE__%</h1>%__COMMENT__%", v), L"");
    EXPECT_EQ(GetTemplateExecCommand(L"<!-- VelaPlayer Option=\"exec=x.exe %__TITLE__%\" -->", v), L"x.exe");
    // The user ID is the service's text as well: only a plain number reaches the command.
    const struct {
        std::wstring userId, command;
    } users[] = {{L"12345", L"x.exe 12345"}, {L"1 & calc.exe", L"x.exe 0"}, {L"-1", L"x.exe 0"},
                 {L"12345\"", L"x.exe 0"}, {L"", L"x.exe 0"}};
    for (const auto& user : users) {
        v.userId = user.userId;
        EXPECT_EQ(GetTemplateExecCommand(L"<!-- VelaPlayer Option=\"\"exec=x.exe %__USER_ID__%\"\" -->", v),
                  user.command)
            << user.userId;
    }
}

class VideoInfoFileTest : public testing_support::TempFolderTest {};

TEST_F(VideoInfoFileTest, SectionsAreReadByTheirLinesAndCountersByTheirNumbers) {
    const std::wstring path = PathOf(L"info.txt");
    ASSERT_TRUE(WriteTextFile(path, L"[name]\nsm123\nsecond\n\n[post]\n2008/01/02\n\n[title]\nline 1\nline 2\n\n"
                                    L"[comment]\n<b>説明</b>\n\n[tags]\nゲーム\n\nテスト\n\n[view_counter]\n1234\n\n"
                                    L"[comment_num]\nmany\n\n[mylist_counter]\n-3\n\n"));
    VideoInfoValues values;
    ReadVideoInfoFile(path, values);
    EXPECT_EQ(values.name, L"sm123");
    EXPECT_EQ(values.movieId, L"123");
    EXPECT_EQ(values.post, L"2008/01/02");
    EXPECT_EQ(values.title, L"line 1\nline 2");
    EXPECT_EQ(values.comment, L"<b>説明</b>");
    EXPECT_EQ(values.tags, (Words{L"ゲーム", L"テスト"}));
    EXPECT_EQ(values.viewCounter, 1234);
    EXPECT_EQ(values.commentNum, -1) << "not a number";
    EXPECT_EQ(values.mylistCounter, -3);

    // A missing file and an empty path read as nothing.
    for (const std::wstring& nothing : {PathOf(L"missing.txt"), std::wstring()}) {
        ReadVideoInfoFile(nothing, values);
        EXPECT_TRUE(values.name.empty() && values.title.empty() && values.tags.empty() && values.movieId.empty());
        EXPECT_EQ(values.viewCounter, -1);
        EXPECT_EQ(values.mylistCounter, -1);
    }
}

TEST(VideoInfoNameTest, TitleComesFromTheMediaFileName) {
    const struct {
        const wchar_t* path;
        const wchar_t* id;
        const wchar_t* title;
    } cases[] = {
        {L"C:\\v\\Some title(sm123).flv", L"sm123", L"Some title"},
        {L"C:\\v\\(sm123) only.mp4", L"sm123", L"(sm123) only"},
        {L"C:\\v\\a(b)(sm1)[x](sm1).mp4", L"sm1", L"a(b)(sm1)[x]"},
        {L"C:\\v\\名前のない動画.mp4", L"", L"名前のない動画"},
        {L"C:\\v\\title(sm9.mp4", L"sm9", L"title(sm9"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TitleFromMediaName(c.path, c.id), c.title) << c.path;
    }
}

} // namespace
