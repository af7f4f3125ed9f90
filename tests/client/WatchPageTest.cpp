/*
 * Checks the free functions that read a watch page's HTML: the title and its replacement, tags,
 * player variables, the BGM list, members of the page's Video object, the contributor comment,
 * service notices and the login check. Most tests read the shared page kPage, and each case names
 * the exact result it expects. Tests on the WatchPageTest fixture also check the debug log. They
 * empty the log's edit control before a call, then compare LogText() with the lines that call
 * should have written, each ending in CRLF.
 */
#include "client/WatchPage.h"

#include "client/ServiceUrls.h"
#include "foundation/Exception.h"
#include "tests/client/ClientTestSupport.h"

#include <gtest/gtest.h>

namespace {

using client_testing::SettingsTest;
using WatchPageTest = SettingsTest;

// The title separates name and site suffix with a non-ASCII dash. Of the three tag links, only the
// two followed by &nbsp; are expected back as tags. The bgms value is percent-encoded with %2C
// between IDs. The Video object holds a lone-quote member q and a last member, length, with no
// comma after it.
const wchar_t kPage[] = L"<html>\r\n<head>\r\n<title>動画 ‐ 題 ‐ ベラベラ動画</title>\r\n</head>\r\n<body>\r\n"
                        L"<a href=\"tag/%E3%81%82\" rel=\"tag\">音楽</a>&nbsp;\r\n"
                        L"<a href=\"tag/x\">作業用BGM</a>&nbsp;<a href=\"tag/y\">リンクだけ</a>\r\n"
                        L"<embed src=\"http://h/swf/velaplayer.swf\">\r\n"
                        L"<script>\r\n"
                        L"so.addVariable(\"category\", \"ゲーム\");\r\n"
                        L"so.addVariable(\"movie_type\", \"mp4\");\r\n"
                        L"so.addVariable(\"bgms\", \"sm100%2Cnm200%2Cxx3\");\r\n"
                        L"so.addVariable(\"has_owner_thread\", \"1\");\r\n"
                        L"var Video = {\r\n"
                        L"\tthread_id:\t'1000000009',\r\n"
                        L"\tv:\t'sm9',\r\n"
                        L"\tid:\t\t'so9',\r\n"
                        L"\tisMymemory: false,\r\n"
                        L"\ttags:\t['a','b'],\r\n"
                        L"\tq:\t',\r\n"
                        L"\tlength:\t320\r\n"
                        L"};\r\n"
                        L"</script>\r\n</body>\r\n</html>\r\n";

} // namespace

// The title is the text before the dash-and-suffix. A title using an ASCII hyphen, or a page with
// no title at all, is expected to fail the search and log "GetTitle() : RegexSearch". A title that
// is empty before the suffix logs "GetTitle() : empty". Embedded newlines are kept.
TEST_F(WatchPageTest, TitleIsTheTextBeforeTheSiteSuffix) {
    struct Case {
        const wchar_t* page;
        const wchar_t* title;
        const wchar_t* logged;
    };
    const Case cases[] = {
        {kPage, L"動画", nullptr},
        {L"<title>続き‐ベラベラ動画</title>", L"続き", nullptr},
        {L"<title>1行目\n2行目 ‐ ベラベラ動画</title>", L"1行目\n2行目", nullptr},
        {L"<title>ASCII - hyphen</title>", L"", L"GetTitle() : RegexSearch"},
        {L"<html></html>", L"", L"GetTitle() : RegexSearch"},
        {L"<title> ‐ ベラベラ動画</title>", L"", L"GetTitle() : empty"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        // The log is cleared for each case, so LogText() holds only what this one call wrote.
        SetWindowTextW(DebugLog().GetEditControl(), L"");
        EXPECT_EQ(GetTitle(c.page), c.title);
        EXPECT_EQ(LogText(), c.logged == nullptr ? std::wstring() : std::wstring(c.logged) + L"\r\n");
    }
}

// Each replacement holds characters that mean something in a regex replacement or pattern ($1, $&,
// $$, backslashes, brackets). Each must come out as typed, with only the old title text swapped
// and the suffix and the rest of the page untouched.
TEST(WatchPageTitleTest, ReplacedTitleIsInsertedLiterally) {
    struct Case {
        const wchar_t* title;
    };
    const Case cases[] = {{L"新しい題"}, {L"100$ $1 $& $$"}, {L"C:\\temp\\n \\1"}, {L"(括弧) [x] {y}"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        std::wstring page = L"<html>\n<title>古い題 ‐ ベラベラ動画</title>\n<p>本文</p>";
        EXPECT_TRUE(ReplacePageTitle(page, c.title));
        EXPECT_EQ(page, L"<html>\n<title>" + std::wstring(c.title) + L" ‐ ベラベラ動画</title>\n<p>本文</p>");
    }
}

TEST(WatchPageVariablesTest, PlayerVariablesTagsAndFlags) {
    EXPECT_EQ(GetTags(kPage), (std::vector<std::wstring>{L"音楽", L"作業用BGM"}));
    EXPECT_EQ(GetCategory(kPage), L"ゲーム");
    EXPECT_EQ(GetMovieType(kPage), L"mp4");
    EXPECT_TRUE(HasOwnerThread(kPage));
    EXPECT_TRUE(HasPlayerSwf(kPage));

    // This page has no tag links, no category or movie_type variables and no embed. Its
    // has_owner_thread is "0", so every reader should give an empty value or false here.
    const wchar_t kBare[] = L"<html><body>so.addVariable(\"has_owner_thread\", \"0\");</body></html>";
    EXPECT_TRUE(GetTags(kBare).empty());
    EXPECT_EQ(GetCategory(kBare), L"");
    EXPECT_EQ(GetMovieType(kBare), L"");
    EXPECT_FALSE(HasOwnerThread(kBare));
    EXPECT_FALSE(HasPlayerSwf(kBare));
}

// Each ID in the decoded bgms list is appended to the watch URL of the given country. The third
// ID, xx3, is expected to be dropped, leaving sm100 and nm200.
TEST_F(WatchPageTest, BgmListBecomesWatchUrlsOfTheCountry) {
    std::vector<std::wstring> urls;
    EXPECT_TRUE(GetBgmList(kPage, urls, L"tw"));
    EXPECT_EQ(urls, (std::vector<std::wstring>{GetWatchUrl(L"tw") + L"sm100", GetWatchUrl(L"tw") + L"nm200"}));

    // An empty bgms value gives false. It also clears urls, which still held two entries from the
    // call above.
    EXPECT_FALSE(GetBgmList(L"so.addVariable(\"bgms\", \"\");", urls, L"jp"));
    EXPECT_TRUE(urls.empty());
    EXPECT_FALSE(GetBgmList(L"<html></html>", urls, L"jp"));
}

TEST(WatchPageVideoTest, MembersOfTheVideoObject) {
    struct Case {
        const wchar_t* name;
        const wchar_t* value;
    };
    // The name must match a whole member name, so "id" does not hit the end of "thread_id". Quotes
    // around a value are stripped, and an unquoted value such as false is returned as it stands. A
    // lone quote, a last member with no trailing comma, and a missing name all give an empty
    // string.
    const Case cases[] = {
        {L"v", L"sm9"},
        {L"id", L"so9"}, // not the tail of thread_id
        {L"thread_id", L"1000000009"},
        {L"isMymemory", L"false"},
        {L"tags", L"'a','b'"},
        {L"q", L""},      // a lone quote
        {L"length", L""}, // the last member has no comma after it
        {L"missing", L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GetVideoMember(kPage, c.name), c.value);
    }
    // A quoted value with spaces, slashes and colons is returned whole.
    EXPECT_EQ(GetVideoMember(L"var Video = {\n\tpostedAt:\t'2008/01/02 03:04:05',\n};", L"postedAt"),
              L"2008/01/02 03:04:05");
}

TEST(WatchPageDescriptionTest, FirstMatchingLayoutWins) {
    struct Case {
        const wchar_t* page;
        const wchar_t* description;
    };
    // First case: the text between the description marker comments and the inner ad-section
    // markers, markup kept. It wins over the video_title paragraph later in the page. Second case:
    // that layout with nothing inside gives "" rather than falling through. Third: the video_title
    // paragraph on its own. Fourth: the inner HTML of the first paragraph inside the first pair of
    // html marker comments.
    const Case cases[] = {
        {L"<!--↓動画説明文↓-->\r\n<div>\r\n<!-- google_ad_section_start -->\r\n説明<b>太字</b>\r\n"
         L"<!-- google_ad_section_end -->\r\n</div>\r\n<!--↑動画説明文↑-->\r\n"
         L"<p class=\"video_title\"><!-- google_ad_section_start -->二番目<!-- google_ad_section_end -->",
         L"説明<b>太字</b>"},
        {L"<!--↓動画説明文↓-->\n<!-- google_ad_section_start -->\n<!-- google_ad_section_end "
         L"-->\n<!--↑動画説明文↑-->\n",
         L""},
        {L"<h1><p class=\"video_title\"><!-- google_ad_section_start -->題の説明<!-- google_ad_section_end --></p>",
         L"題の説明"},
        {L"<!--html--><p class=\"d\">一<br>二</p><!--html--><!--html--><p>三</p><!--html-->", L"一<br>二"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        EXPECT_EQ(GetContributorComment(c.page), c.description);
    }
    // A page matching none of the layouts must throw CException with this message rather than
    // return an empty text.
    try {
        GetContributorComment(L"<html><p>説明なし</p></html>");
        ADD_FAILURE() << "no exception";
    } catch (const utl::exception::CException& e) {
        EXPECT_EQ(e.message, L"!GetContributorComment");
    }
}

TEST_F(WatchPageTest, ServiceMessageStripsTagsAndIsLoggedUnlessQuiet) {
    // The result is the heading text, " : ", then the font12 paragraph body. Each <br> in the body
    // becomes "\n" and every other tag is removed, keeping its text.
    const wchar_t kNotice[] = L"<h1>お知らせ</h1>\n<p class=\"font12\">メンテナンス中です。<br>しばらく<b>お待ち</b>"
                              L"<a href=\"x\">ください</a>。</p>";
    // The call with the second argument true must not log. The one-argument call just below writes
    // the same message to the log after a fixed prefix.
    EXPECT_EQ(GetServiceMessage(kNotice, true), L"お知らせ : メンテナンス中です。\nしばらくお待ちください。");
    EXPECT_EQ(LogText(), L"");
    EXPECT_EQ(GetServiceMessage(kNotice), L"お知らせ : メンテナンス中です。\nしばらくお待ちください。");
    EXPECT_EQ(LogText(), L"◆ベラベラ動画：お知らせ : メンテナンス中です。\nしばらくお待ちください。\r\n");

    SetWindowTextW(DebugLog().GetEditControl(), L"");
    // Passing false explicitly is expected not to log. Here the heading does not come back,
    // leaving just " : " and the body, or " : " alone when there is no body paragraph.
    EXPECT_EQ(GetServiceMessage(L"<h1>見出し</h1><p class=\"font12\">x</p>", false), L" : x");
    EXPECT_EQ(GetServiceMessage(L"<h1>見出し</h1>", false), L" : ");
    EXPECT_EQ(LogText(), L"");

    // Throttling is recognised only when the consecutive-access notice sits in the font12 message
    // body. None of these checks writes to the log.
    EXPECT_TRUE(IsAccessThrottled(L"<h1>制限</h1><p class=\"font12\">短時間での連続アクセスはご遠慮ください<br></p>"));
    EXPECT_FALSE(IsAccessThrottled(kNotice));
    // The notice must be in the message body, not anywhere in the page.
    EXPECT_FALSE(IsAccessThrottled(L"<p>短時間での連続アクセスはご遠慮ください</p>"));
    EXPECT_EQ(LogText(), L"");
}

TEST_F(WatchPageTest, LoginPageIsTheOneThatLinksTheLoginForm) {
    // The base URL is replaced so the login link that marks a logged-out page can be built from
    // it.
    client_testing::ChangeServiceSettings(
        [](ServiceSettings& settings) { settings.ServiceBaseUrl = L"http://127.0.0.1:9/"; });
    EXPECT_TRUE(CheckLoginPage(kPage));
    EXPECT_EQ(LogText(), L"");
    // A page linking base URL + "secure/login" is taken as not logged in. The check returns false
    // and logs that the login state could not be confirmed. kPage has no such link, so it passes
    // with nothing logged.
    EXPECT_FALSE(CheckLoginPage(L"<a href=\"http://127.0.0.1:9/secure/login\">ログイン</a>"));
    EXPECT_EQ(LogText(), L"ログイン状態を確認できませんでした\r\n");
}

TEST(WatchPageVideoTest, MovieNameMymemoryAndRawTitle) {
    // The movie name is the Video object's v member. A page without the object gives "".
    EXPECT_EQ(GetMovieName(kPage), L"sm9");
    EXPECT_EQ(GetMovieName(L"<html></html>"), L"");
    struct Case {
        const wchar_t* member;
        bool mymemory;
    };
    // Both "true" and "1" count as mymemory. kPage's isMymemory is false.
    const Case cases[] = {{L"true", true}, {L"1", true}, {L"false", false}, {L"0", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.member);
        EXPECT_EQ(IsMymemory(std::wstring(L"var Video = {\n\tisMymemory:\t") + c.member + L",\n};"), c.mymemory);
    }
    EXPECT_FALSE(IsMymemory(kPage));

    std::wstring page = kPage;
    // GetRawTitle rewrites the title inside a page that has the site suffix, keeping "$1"
    // literally. For a title without the suffix it must return false and leave the page byte for
    // byte as it was.
    ASSERT_TRUE(GetRawTitle(page, L"古い $1 題"));
    EXPECT_EQ(GetTitle(page), L"古い $1 題");
    std::wstring plain = L"<html><title>題だけ</title></html>";
    EXPECT_FALSE(GetRawTitle(plain, L"別"));
    EXPECT_EQ(plain, L"<html><title>題だけ</title></html>");
}
