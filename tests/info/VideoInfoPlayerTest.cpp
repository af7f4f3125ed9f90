// The video-information window in the real player: the page built when a video opens, page links run
// as command lines whose answers come back through the exchange element, "other -writefile" writing
// that element in the Japanese code page, "videoinfo -move", and the wait page before a page from the
// service (the fake).

#include "app/resource.h"
#include "client/HttpAccess.h"
#include "engine/CommentXml.h"
#include "foundation/Credential.h"
#include "foundation/Network.h"
#include "foundation/PathUtil.h"
#include "foundation/PrivateMessages.h"
#include "foundation/StringUtil.h"
#include "foundation/TextFile.h"
#include "tests/app/PlayerFixture.h"
#include "tests/fakeservice/FakeService.h"
#include "tests/support/HeldWindow.h"

#include <gtest/gtest.h>

using namespace testing_support;
using namespace player_testing;

namespace {

class VideoInfoPlayerTest : public PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        CreateDirectoryW(PathOf(L"archive").c_str(), nullptr);
        CreateDirectoryW(PathOf(L"archive\\videoinfo").c_str(), nullptr);
        AddSettings("ViewVideoInfoWindow=1\r\nPriorityLatestVideoInfo=0\r\n");
    }

    void WritePageFiles(const std::wstring& body) {
        for (const wchar_t* name : {L"template.html", L"template_off.html"}) {
            ASSERT_TRUE(WriteTextFile(PathOf(L"archive\\videoinfo\\") + name, body));
        }
        for (const wchar_t* name : {L"reading.html", L"error.html", L"reading.gif", L"style.css", L"prototype.js",
                                    L"velaplayer.js", L"swfobject.js"}) {
            WriteBytes(PathOf(L"archive\\videoinfo\\") + name, "<p>page</p>");
        }
    }

    // The player takes the service from the fake and logs in with the fake's account.
    void UseFakeService(const FakeService& fake) {
        SetServiceBaseUrl(fake.BaseUrl());
        AddSection("download", "Mail=user@example.com\r\nPass=" + WideToUtf8(ScrambleCredential(L"pass word&1")) +
                                   "\r\nWatchClipBoard=0\r\n");
    }

    // The page files the program ships, as the build's output folder holds them, over those written:
    // the named ones, or all of them.
    void UseShippedPageFiles(std::vector<const wchar_t*> names = {}) {
        if (names.empty()) {
            names = {L"template.html", L"template_off.html", L"reading.html",  L"reading.gif", L"error.html",
                     L"style.css",     L"prototype.js",      L"velaplayer.js", L"swfobject.js"};
        }
        const std::wstring shipped = GetProgramFolder() + L"\\archive\\videoinfo";
        for (const wchar_t* name : names) {
            ASSERT_TRUE(CopyFileW((shipped + L"\\" + name).c_str(),
                                  PathOf(std::wstring(L"archive\\videoinfo\\") + name).c_str(), FALSE))
                << name;
        }
    }

    std::wstring Generated() {
        std::wstring text;
        ReadTextFile(PathOf(L"videoinfo\\temp.html"), text);
        return text;
    }

    // Clicks the player's page at the points (client coordinates), in order; the clicks are posted, as
    // the mouse's are.
    static void ClickPage(const ProgramProcess& player, std::initializer_list<POINT> points) {
        HWND page = FindWindowExW(FindProcessWindow(player.ProcessId(), L"CWndVideoInfo"), nullptr,
                                  L"Internet Explorer_Server", nullptr);
        ASSERT_NE(page, nullptr);
        for (const POINT& point : points) {
            PostMessageW(page, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(point.x, point.y));
            PostMessageW(page, WM_LBUTTONUP, 0, MAKELPARAM(point.x, point.y));
        }
    }

    // Starts the player on a copy of the sample video under the name and waits until its page is written.
    HWND StartOnVideo(ProgramProcess& player, const std::wstring& name) {
        const std::wstring video = CopySample(L"short.mp4", name);
        HWND main = StartPlayer(player, L"\"" + video + L"\"");
        if (main != nullptr &&
            !PumpMessagesUntil([&] { return Generated().find(L"</html>") != std::wstring::npos; }, 20000)) {
            ADD_FAILURE() << "no page was written\n" << testing::PrintToString(LogOf(main));
        }
        return main;
    }

    // Runs "other -writefile" into the file and returns what it wrote ("?" when it wrote nothing).
    std::string WriteExchange(HWND main, const std::wstring& name) {
        const std::wstring path = PathOf(name);
        DeleteFileW(path.c_str());
        SendCommandLine(main, L"x other -writefile hwnd=VIDEOINFO \"path=" + path + L"\"");
        // The command runs after the ones sent before it; a query after it has its answer when it ran.
        Query(main, L"get -version");
        return GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES ? "?" : ReadBytes(path);
    }
    // The inner HTML of an element of the player's page, as the player writes it ("?" when it writes
    // nothing): a script the command line runs in the page copies it into the exchange element.
    std::string PageElement(HWND main, const std::wstring& id) {
        SendCommandLine(main, L"x videoinfo -move -inactive \"href=javascript:document.getElementById('exchange')"
                              L".innerHTML = '<PRE>' + document.getElementById('" +
                                  id + L"').innerHTML + '</PRE>'\"");
        return WriteExchange(main, L"element.txt");
    }
    // Asks the query for the page (hwnd=VIDEOINFO) and writes what the page received.
    std::string AnswerInPage(HWND main, const std::wstring& query) {
        SendCommandLine(main, L"x " + query + L" hwnd=VIDEOINFO");
        return WriteExchange(main, L"answer.txt");
    }
};

TEST_F(VideoInfoPlayerTest, OpenedVideoGetsItsPageWhoseLinksRunCommandLines) {
    WritePageFiles(L"<html><body><a href=\"velaplayer:get%20-playfile%20hwnd%3dVIDEOINFO\">GET</a>"
                   L"<p>%__TITLE__%|%__VIEW_COUNTER__%|%__COMMENT_NUM__%|%__MYLIST_COUNTER__%</p></body></html>");
    AddSection("video_info", "ReadingWaitSec=0\r\n");
    const std::wstring video = CopySample(L"short.mp4", L"テスト動画(sm9).mp4");
    ASSERT_FALSE(video.empty());
    ASSERT_TRUE(WriteTextFile(PathOf(L"テスト動画(sm9).txt"), L"[name]\nsm9\n\n[title]\n情報ファイルの題\n"));
    // The counters the information file lacks come from the head of the comment file.
    WriteBytes(
        PathOf(L"テスト動画(sm9).xml"),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<packet><thread thread=\"1\" last_res=\"77\"/>"
        "<view_counter video=\"555\" mylist=\"44\"/>\n<chat thread=\"1\" no=\"1\" vpos=\"10\">a</chat></packet>\n");
    ProgramProcess player;
    HWND main = StartPlayer(player, L"\"" + video + L"\"");
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(PumpMessagesUntil([&] { return !Generated().empty(); }, 15000)) << LogOf(main);
    EXPECT_EQ(Generated(), L"<html><body><a href=\"velaplayer:get%20-playfile%20hwnd%3dVIDEOINFO\">GET</a>"
                           L"<p>情報ファイルの題|555|77|44</p></body></html>");
    HWND window = FindProcessWindow(player.ProcessId(), L"CWndVideoInfo");
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(IsWindowVisible(window));

    // The page has loaded once the program's answers reach its exchange element.
    ASSERT_TRUE(PumpMessagesUntil([&] { return AnswerInPage(main, L"get -version") == "1.28"; }, 15000)) << LogOf(main);

    // A click on the page's link asks for the playing file; its answer waits in the element.
    HWND page = FindWindowExW(window, nullptr, L"Internet Explorer_Server", nullptr);
    ASSERT_NE(page, nullptr);
    PostMessageW(page, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(12, 12));
    PostMessageW(page, WM_LBUTTONUP, 0, MAKELPARAM(12, 12));
    ASSERT_TRUE(PumpMessagesUntil([&] {
        return WriteExchange(main, L"playfile.txt") == CodePageBytes(L"テスト動画(sm9).mp4", 932);
    })) << LogOf(main);

    // A link clicked while another command line waits its turn runs first: the line after it finds the
    // link's answer in the page. The player is held inside a command whose answer goes to a window
    // that does not take it yet; the click and the next line pile up behind that command.
    ASSERT_TRUE(PumpMessagesUntil([&] { return AnswerInPage(main, L"get -version") == "1.28"; })) << LogOf(main);
    {
        HeldWindow held;
        SendCommandLine(main, L"x get -version hwnd=" + std::to_wstring(reinterpret_cast<uintptr_t>(held.Handle())));
        ASSERT_TRUE(PumpMessagesUntil([&] { return held.IsAsked(); }, 15000)) << LogOf(main);
        PostMessageW(page, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(12, 12));
        PostMessageW(page, WM_LBUTTONUP, 0, MAKELPARAM(12, 12));
        const std::wstring path = PathOf(L"queued.txt");
        SendCommandLine(main, L"x other -writefile hwnd=VIDEOINFO \"path=" + path + L"\"");
        held.Release();
        Query(main, L"get -version");
        EXPECT_EQ(ReadBytes(path), CodePageBytes(L"テスト動画(sm9).mp4", 932)) << LogOf(main);
    }

    // A script target runs in the page; a failing one is logged.
    SendCommandLine(main, L"x videoinfo -move \"href=javascript:vp.broken(\"");
    ASSERT_TRUE(PumpMessagesUntil(
        [&] { return LogOf(main).find(L"スクリプトの実行に失敗しました : vp.broken(") != std::wstring::npos; }));

    // Another page in the window: its texts are not written anywhere.
    WriteBytes(PathOf(L"other.html"), "<div id=\"exchange\"><PRE>other</PRE></div>");
    SendCommandLine(main, L"x videoinfo -move \"href=" + PathOf(L"other.html") + L"\"");
    EXPECT_EQ(WriteExchange(main, L"other.txt"), "?");
    EXPECT_NE(LogOf(main).find(L"other -writefile : 動画情報ページが表示されていません"), std::wstring::npos);

    Close(player, main);
    EXPECT_EQ(GetFileAttributesW(PathOf(L"videoinfo\\temp.html").c_str()), INVALID_FILE_ATTRIBUTES)
        << "the generated page goes with the window";
}

TEST_F(VideoInfoPlayerTest, ThePageOfTheServiceComesAfterTheWaitPage) {
    FakeService fake;
    ASSERT_TRUE(fake.IsRunning());
    UseFakeService(fake);
    AddSettings("DebugMode=1\r\n");
    AddSection("video_info", "ReadingWaitSec=1\r\n");
    UseShippedPageFiles();
    ProgramProcess player;
    HWND main = StartOnVideo(player, L"テスト動画(sm9).mp4");
    ASSERT_NE(main, nullptr);
    EXPECT_NE(LogOf(main).find(L"動画情報ウィンドウ表示待機(1秒)..."), std::wstring::npos);
    // Online the service's page gives the information; offline the template takes it from the file name.
    const std::wstring generated = Generated();
    if (IsInternetConnected()) {
        EXPECT_NE(generated.find(L"<h1 id=\"title\">テスト動画 その1</h1>"), std::wstring::npos) << generated;
        // A tag's link goes to the service's tag page.
        EXPECT_NE(generated.find(L"<a href=\"" + fake.BaseUrl() +
                                 L"tag/%E3%82%B2%E3%83%BC%E3%83%A0\" rel=\"tag\" class=\"velapedia\">ゲーム</a>"),
                  std::wstring::npos)
            << generated;
        EXPECT_NE(generated.find(L"再生 <span id=\"view\">1234</span>"), std::wstring::npos) << generated;
    } else {
        EXPECT_NE(generated.find(L"<h1 id=\"title\">テスト動画</h1>"), std::wstring::npos) << generated;
    }
    EXPECT_NE(generated.find(L"name: \"sm9\""), std::wstring::npos) << generated;
    EXPECT_EQ(generated.find(L"%__"), std::wstring::npos) << "every placeholder is filled";
    ASSERT_TRUE(PumpMessagesUntil([&] { return AnswerInPage(main, L"get -version") == "1.28"; }, 15000)) << LogOf(main);
    Close(player, main);
}

TEST_F(VideoInfoPlayerTest, TheServicesTextNeitherCommandsThePlayerNorStandsInForItsParts) {
    FakeService fake;
    ASSERT_TRUE(fake.IsRunning());
    UseFakeService(fake);
    AddSection("video_info", "ReadingWaitSec=0\r\n");
    // What an uploader could write: a link that would write the page's answer into a file of its
    // choosing, an exchange element of its own, and texts of the template's placeholders.
    const std::wstring written = PathOf(L"written.txt");
    const std::wstring description = L"<a href=\"velaplayer:other%20-writefile%20hwnd%3dVIDEOINFO%20path%3d" + written +
                                     L"\">説明のリンク</a><div id=\"exchange\"><PRE>説明文の答え</PRE></div>"
                                     L"%__SOFT_DIR__%|%__COMMENT__%";
    std::string reply;
    ASSERT_TRUE(PostURLData(fake.BaseUrl() + L"_fake/description/sm9", L"text/plain", WideToUtf8(description), reply));
    // The program's own link first, the description on the line below it.
    WritePageFiles(L"<html><body><a href=\"velaplayer:get%20-version%20hwnd%3dVIDEOINFO\">OWN</a><br>"
                   L"<div>%__COMMENT__%</div></body></html>");
    ProgramProcess player;
    HWND main = StartOnVideo(player, L"テスト動画(sm9).mp4");
    ASSERT_NE(main, nullptr);
    const std::wstring generated = Generated();
    EXPECT_NE(generated.find(L">説明のリンク</A>"), std::wstring::npos) << generated;
    EXPECT_NE(generated.find(L"%__SOFT_DIR__%|%__COMMENT__%"), std::wstring::npos) << "placeholders stay text";

    // Once the page has its exchange element, that is the program's: empty until an answer comes.
    std::string exchange;
    ASSERT_TRUE(PumpMessagesUntil([&] { return (exchange = WriteExchange(main, L"first.txt")) != "?"; }, 15000))
        << LogOf(main);
    EXPECT_EQ(exchange, "");

    // A click on the description's link runs nothing; one on the program's own link still answers.
    ClickPage(player, {{12, 32}, {12, 12}});
    ASSERT_TRUE(PumpMessagesUntil([&] { return WriteExchange(main, L"answer.txt") == "1.28"; })) << LogOf(main);
    EXPECT_EQ(GetFileAttributesW(written.c_str()), INVALID_FILE_ATTRIBUTES) << "nothing was written";
    Close(player, main);
}

TEST_F(VideoInfoPlayerTest, WebAddressesOpenOutsideFromTheCommandLineAndAfterThePagesSwitchToInside) {
    // Links opened outside go to a batch file that writes what it was given.
    WriteBytes(PathOf(L"open.bat"), "@echo off\r\n>>\"%~dp0opened.txt\" echo [%*]\r\n");
    AddSettings("BrowserPath=" + WideToUtf8(PathOf(L"open.bat")) + "\r\nBrowserCommand=%path% %url%\r\n");
    AddSection("video_info", "ReadingWaitSec=0\r\n");
    WritePageFiles(L"<html><body><a href=\"velaplayer:videoinfo%20-navigatemode%20mode%3dInside\">INSIDE</a><br>"
                   L"<a href=\"http://example.com/link\">WEB</a></body></html>");
    const std::wstring video = CopySample(L"short.mp4", L"テスト動画(sm9).mp4");
    ASSERT_TRUE(WriteTextFile(PathOf(L"テスト動画(sm9).txt"), L"[name]\nsm9\n\n[title]\n題\n"));
    ProgramProcess player;
    HWND main = StartPlayer(player, L"\"" + video + L"\"");
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(PumpMessagesUntil([&] { return AnswerInPage(main, L"get -version") == "1.28"; }, 15000)) << LogOf(main);
    const auto opened = [&](const std::string& url) {
        return PumpMessagesUntil(
            [&] { return ReadBytes(PathOf(L"opened.txt")).find("[" + url + "]\r\n") != std::string::npos; });
    };

    SendCommandLine(main, L"x videoinfo -move href=http://example.com/moved");
    EXPECT_TRUE(opened("http://example.com/moved")) << LogOf(main);
    EXPECT_EQ(WriteExchange(main, L"moved.txt"), "1.28") << "the page is still the program's";

    // The page's own switch to opening links inside, then a web link.
    ClickPage(player, {{12, 12}, {12, 32}});
    EXPECT_TRUE(opened("http://example.com/link")) << LogOf(main);
    EXPECT_EQ(WriteExchange(main, L"link.txt"), "1.28");
    Close(player, main);
}

TEST_F(VideoInfoPlayerTest, TheShippedPageShowsThePlayersStateThePostsAndTheCountersOfARefresh) {
    FakeService fake;
    ASSERT_TRUE(fake.IsRunning());
    UseFakeService(fake);
    AddSection("video_info", "ReadingWaitSec=0\r\n");
    UseShippedPageFiles();
    // The saved comments name the video's thread, so that a post is fetched again with the counters of
    // the service's reply; the information file has counters of its own.
    ASSERT_TRUE(WriteCommentXml(PathOf(L"テスト動画(sm9).xml"), FakeThreadComments(5)));
    ASSERT_TRUE(WriteTextFile(PathOf(L"テスト動画(sm9).txt"), L"[name]\nsm9\n\n[title]\n題\n\n[view_counter]\n10\n\n"
                                                              L"[comment_num]\n5\n\n[mylist_counter]\n2\n\n"));
    const std::wstring video = CopySample(L"sample(sm9).mp4", L"テスト動画(sm9).mp4");
    ProgramProcess player;
    HWND main = StartPlayer(player, L"\"" + video + L"\"");
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(PumpMessagesUntil([&] { return AnswerInPage(main, L"get -version") == "1.28"; }, 15000)) << LogOf(main);
    const auto shows = [&](const wchar_t* id, const std::wstring& text) {
        return PumpMessagesUntil([&] { return PageElement(main, id) == CodePageBytes(text, 932); }, 15000);
    };
    EXPECT_TRUE(shows(L"view", L"10"));

    SendCommandLine(main, L"x player -pause");
    EXPECT_TRUE(shows(L"state", L"一時停止中")) << LogOf(main);
    SendCommandLine(main, L"x player -play");
    EXPECT_TRUE(shows(L"state", L"再生中")) << LogOf(main);
    // The play/pause button, and the message other programs send to play.
    PostMessageW(main, WM_COMMAND, IDC_PLAY_PAUSE, 0);
    EXPECT_TRUE(shows(L"state", L"一時停止中")) << LogOf(main);
    PostMessageW(main, kMsgPlay, 0, 0);
    EXPECT_TRUE(shows(L"state", L"再生中")) << LogOf(main);

    SendCommandLine(main, L"x player -postcomment comment=ページにも知らせる");
    EXPECT_TRUE(shows(L"state", L"コメントを投稿しました")) << LogOf(main);
    EXPECT_TRUE(shows(L"view", L"1234")) << LogOf(main);
    EXPECT_EQ(PageElement(main, L"res"), "6");
    EXPECT_EQ(PageElement(main, L"mylist"), "56");

    // The same comment again: the service refuses it.
    {
        MessageBoxAnswerer answerer({IDOK}, player.ProcessId());
        SendCommandLine(main, L"x player -postcomment comment=ページにも知らせる");
        ASSERT_TRUE(answerer.WaitForCount(1, 15000)) << LogOf(main);
    }
    EXPECT_TRUE(shows(L"state", L"コメントの投稿に失敗しました")) << LogOf(main);
    Close(player, main);
}

TEST_F(VideoInfoPlayerTest, APageScriptReadsThePlayersAnswerInTheSameCall) {
    AddSection("video_info", "ReadingWaitSec=0\r\n");
    WritePageFiles(L"<html><head><script src=\"prototype.js\"></script><script src=\"velaplayer.js\"></script></head>"
                   L"<body><a href=\"#\" onclick=\"var version = vp.get('-version'); var file = vp.get('-playfile');"
                   L" $('exchange').innerHTML = '<PRE>' + version + '|' + file + '</PRE>'; return false\">GET</a>"
                   L"</body></html>");
    UseShippedPageFiles({L"prototype.js", L"velaplayer.js"});
    ASSERT_TRUE(WriteTextFile(PathOf(L"テスト動画(sm9).txt"), L"[name]\nsm9\n"));
    ProgramProcess player;
    HWND main = StartOnVideo(player, L"テスト動画(sm9).mp4");
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(PumpMessagesUntil([&] { return AnswerInPage(main, L"get -version") == "1.28"; }, 15000)) << LogOf(main);
    ClickPage(player, {{12, 12}});
    EXPECT_TRUE(PumpMessagesUntil([&] {
        return WriteExchange(main, L"answers.txt") == CodePageBytes(L"1.28|テスト動画(sm9).mp4", 932);
    })) << LogOf(main);
    Close(player, main);
}

TEST_F(VideoInfoPlayerTest, APageWhoseScriptNeverEndsLeavesThePlayerAnswering) {
    AddSection("video_info", "ReadingWaitSec=0\r\n");
    WritePageFiles(L"<html><head><script>setInterval(function () { for (;;) {} }, 10); while (true) {}</script>"
                   L"</head><body><p>page</p></body></html>");
    ASSERT_TRUE(WriteTextFile(PathOf(L"テスト動画(sm9).txt"), L"[name]\nsm9\n"));
    ProgramProcess player;
    HWND main = StartOnVideo(player, L"テスト動画(sm9).mp4");
    ASSERT_NE(main, nullptr);
    const std::wstring stop = L"スクリプトを停止しました : 実行時間が上限を超えました";
    ASSERT_TRUE(PumpMessagesUntil([&] { return LogOf(main).find(stop) != std::wstring::npos; }, 15000)) << LogOf(main);
    // The page goes on without its scripts; the program's own still run in it.
    ASSERT_TRUE(PumpMessagesUntil([&] { return AnswerInPage(main, L"get -version") == "1.28"; }, 15000)) << LogOf(main);
    EXPECT_EQ(CountOf(LogOf(main), stop), 1u);

    // A script run from a command line that never ends, or recurses without end, is cut off: the line
    // after it has its answer within a second (a deadline the kit stretches on slow machines; the
    // stop's log line shows the script's bound of half a second was what ended it).
    for (const wchar_t* script : {L"while (true) {}", L"function f() { return f() + 1; } f()",
                                  L"var o = { get x() { return this.x; } }; o.x"}) {
        SendCommandLine(main, L"x videoinfo -move -inactive \"href=javascript:" + std::wstring(script) + L"\"");
        EXPECT_EQ(Query(main, L"get -version", 1000), L"1.28") << script;
        EXPECT_TRUE(PumpMessagesUntil([&] {
            return LogOf(main).find(L"スクリプトの実行に失敗しました : " + std::wstring(script)) != std::wstring::npos;
        })) << script;
    }
    EXPECT_EQ(CountOf(LogOf(main), stop), 2u);
    Close(player, main);
}

} // namespace
