/*
 * Tests the info window's helpers: DecideNavigation's table of modifier keys and flags,
 * ParseAppLink's partial unescaping of velaplayer: links, the quiet-script wrapper, the
 * generated-page path check, the caption, and the script strings sent to the page. Two fixture
 * tests write files into a temporary folder. One picks the information file or the watch page as
 * the source while the settings are saved and restored; the other reads the counters at the head
 * of a comment file in UTF-8 or UTF-16.
 */
#include "windows/VideoInfoLinks.h"
#include "windows/PlayerSettings.h"
#include "windows/VideoInfoSource.h"

#include "tests/support/SavedSettings.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

TEST(VideoInfoNavigationTest, DecisionByModifierKeysAndFlags) {
    const struct {
        // In every row cancel and openOutside agree. A link that cannot be shown inside is
        // cancelled and sent outside, while setOpenInside and clearProgramNavigation still change
        // just as they would for a showable link.
        bool ctrl, shift, program, inside, showable;
        bool cancel, outside, setInside, clearProgram;
    } cases[] = {
        // Ctrl and Shift: outside, whatever the flags.
        {true, true, false, false, true, true, true, false, false},
        {true, true, true, true, true, true, true, false, false},
        // Ctrl alone: inside from now on.
        {true, false, false, false, true, false, false, true, true},
        {true, false, true, true, true, false, false, true, true},
        // Shift alone: outside.
        {false, true, true, false, true, true, true, false, false},
        {false, true, false, true, true, true, true, false, false},
        // No key: outside unless the program started it or links open inside.
        {false, false, false, false, true, true, true, false, false},
        {false, false, true, false, true, false, false, false, true},
        {false, false, false, true, true, false, false, false, true},
        {false, false, true, true, true, false, false, false, true},
        // What would go inside but cannot be shown there goes outside, and the page stays; the flags
        // change as they would have.
        {true, false, false, false, false, true, true, true, true},
        {false, false, true, false, false, true, true, false, true},
        {false, false, false, true, false, true, true, false, true},
        {false, false, false, false, false, true, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ctrl << c.shift << c.program << c.inside << c.showable);
        const NavigationDecision d = DecideNavigation(c.ctrl, c.shift, c.program, c.inside, c.showable);
        EXPECT_EQ(d.cancel, c.cancel);
        EXPECT_EQ(d.openOutside, c.outside);
        EXPECT_EQ(d.setOpenInside, c.setInside);
        EXPECT_EQ(d.clearProgramNavigation, c.clearProgram);
    }
}

TEST(VideoInfoNavigationTest, AppLinksDecodeThreeEscapesOnly) {
    const struct {
        // Only %20, %26 and lower-case %3d are decoded; the second case keeps %3D, %2F, %25 and
        // %32%30 as written. The scheme must be a lower-case velaplayer: at the very start of the
        // URL.
        const wchar_t* url;
        bool link;
        const wchar_t* command;
    } cases[] = {
        {L"velaplayer:get%20-version%20hwnd%3dVIDEOINFO", true, L"get -version hwnd=VIDEOINFO"},
        {L"velaplayer:a%26b%3Dc%2Fd%25%32%30", true, L"a&b%3Dc%2Fd%25%32%30"},
        // Each pass runs once over the text: "%2620" becomes "&20", not a blank.
        {L"velaplayer:%2620", true, L"&20"},
        {L"velaplayer:", true, L""},
        {L"VelaPlayer:info", false, L""},
        {L"http://example.com/velaplayer:x", false, L""},
    };
    for (const auto& c : cases) {
        std::wstring command;
        // command starts empty and stays empty when the URL is not an app link.
        EXPECT_EQ(ParseAppLink(c.url, command), c.link) << c.url;
        EXPECT_EQ(command, c.command) << c.url;
    }
}

TEST(VideoInfoNavigationTest, QuietScriptsAndTheGeneratedPage) {
    bool quiet = true;
    // Without the %__SILENT__% marker the script comes back unchanged and quiet turns false. With
    // it, both markers are removed, the rest is wrapped in try/catch, and quiet turns true.
    EXPECT_EQ(PrepareQuietScript(L"vp.onChangePlayList();", quiet), L"vp.onChangePlayList();");
    EXPECT_FALSE(quiet);
    EXPECT_EQ(PrepareQuietScript(L"a%__SILENT__%();%__SILENT__%", quiet), L"try{a();}catch(e){}");
    EXPECT_TRUE(quiet);

    // Only a backslash path whose file name is temp, then one character, then html matches; a file
    // URL with slashes or a longer name such as mytemp.html does not.
    EXPECT_TRUE(IsGeneratedPageUrl(L"C:\\vp\\videoinfo\\temp.html"));
    EXPECT_TRUE(IsGeneratedPageUrl(L"C:\\x\\temp_html")); // the dot is any character
    EXPECT_FALSE(IsGeneratedPageUrl(L"C:\\vp\\videoinfo\\mytemp.html"));
    EXPECT_FALSE(IsGeneratedPageUrl(L"file:///C:/vp/videoinfo/temp.html"));
    EXPECT_FALSE(IsGeneratedPageUrl(L""));

    EXPECT_EQ(MakeInfoWindowCaption(L"VelaPlayer - 動画情報ウィンドウ", false), L"VelaPlayer - 動画情報ウィンドウ");
    // The flag appends " : ▽" to the caption.
    EXPECT_EQ(MakeInfoWindowCaption(L"VelaPlayer - 動画情報ウィンドウ", true), L"VelaPlayer - 動画情報ウィンドウ : ▽");
}

TEST(VideoInfoNavigationTest, ScriptTextsOfThePage) {
    EXPECT_EQ(MakeMediaStateScript(L"Paused"), L"vp.onChangeMediaState(\"Paused\");");
    // Backslashes in the path are doubled so they survive inside the script's string literal.
    EXPECT_EQ(MakePlayCMScript(L"C:\\cm\\ad 1.swf"), L"vp.onPlayCM(\"C:\\\\cm\\\\ad 1.swf\");");
    // This script ends without a semicolon, unlike the others.
    EXPECT_EQ(MakeReceiveCommentScript(1234, 56, -1), L"vp.onReceiveComment(1234,56,-1)");
    // The script appends a hidden div with id exchange after the body.
    EXPECT_STREQ(kExchangeElementScript, L"document.body.insertAdjacentHTML('AfterEnd', '<div id=\\'exchange\\' "
                                         L"style=\\'display:none;\\'></div>');");
}

class VideoInfoSourceTest : public testing_support::TempFolderTest {};

TEST_F(VideoInfoSourceTest, SourceIsTheInformationFileOrTheWatchPage) {
    // saved holds the current settings so the changed base URL does not outlive the test; Restore
    // at the end puts them back.
    const testing_support::SavedSettings saved;
    // Watch page URLs are this base plus watch/ and the id taken from the file name.
    GetAppSettings().ServiceBaseUrl = L"http://127.0.0.1:9/";
    testing_support::PublishTestSettings();
    const std::wstring info = PathOf(L"動画(sm9).txt");
    WriteBytes(info, "x");
    const std::wstring watch = L"http://127.0.0.1:9/watch/sm9";
    const struct {
        const wchar_t* video;
        bool infoExists, latestFirst, online;
        std::wstring source;
    } cases[] = {
        {L"動画(sm9).mp4", true, false, true, info}, {L"動画(sm9).mp4", true, true, false, info},
        {L"動画(sm9).mp4", true, true, true, watch}, {L"動画(sm9).mp4", false, false, false, watch},
        {L"動画.mp4", true, true, true, info},       {L"動画.mp4", false, true, true, L"NOT_FOUND"},
    };
    // With an id in the name, latestFirst and online choose the watch page; otherwise an existing
    // info file wins, and without one the watch page is used even offline. A name without an id
    // uses the info file whenever it exists and otherwise gives NOT_FOUND.
    for (const auto& c : cases) {
        // Cases without an info file pass the path of a file that is never written.
        const std::wstring infoPath = c.infoExists ? info : PathOf(L"missing.txt");
        EXPECT_EQ(ChooseVideoInfoSource(PathOf(c.video), infoPath, c.latestFirst, c.online, L"jp"), c.source)
            << c.video << c.infoExists << c.latestFirst << c.online;
    }
    saved.Restore();
}

TEST_F(VideoInfoSourceTest, CountersAreReadFromTheHeadOfTheCommentFile) {
    // last_res comes from the thread element; video and mylist come from view_counter.
    const std::string head =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<packet><thread resultcode=\"0\" thread=\"1\" last_res=\"321\" "
        "ticket=\"0x1\"/><view_counter video=\"4567\" id=\"sm9\" mylist=\"89\"/>\n";
    WriteBytes(PathOf(L"a.xml"), head + "<chat no=\"1\" last_res=\"5\">\xE3\x81\x82</chat></packet>");
    CommentFileCounters counters = ReadCommentFileCounters(PathOf(L"a.xml"));
    EXPECT_EQ(counters.lastRes, 321);
    EXPECT_EQ(counters.viewCount, 4567);
    EXPECT_EQ(counters.mylistCount, 89);

    // UTF-16 files, and files without the elements or without a file at all.
    const std::wstring wide = L"<packet><thread last_res='7'/><view_counter mylist=\"3\" video=\"2\"/></packet>";
    // The UTF-16 file also puts single quotes around one value, which must still be read.
    WriteBytes(PathOf(L"b.xml"), testing_support::Utf16FileBytes(wide));
    counters = ReadCommentFileCounters(PathOf(L"b.xml"));
    EXPECT_EQ(counters.lastRes, 7);
    EXPECT_EQ(counters.viewCount, 2);
    EXPECT_EQ(counters.mylistCount, 3);
    WriteBytes(PathOf(L"c.xml"), "<packet><chat>x</chat><view_counter video=\"9\"/></packet>");
    counters = ReadCommentFileCounters(PathOf(L"c.xml"));
    EXPECT_EQ(counters.viewCount, 0) << "only what comes before the comments counts";
    counters = ReadCommentFileCounters(PathOf(L"missing.xml"));
    EXPECT_EQ(counters.lastRes, 0);
    WriteBytes(PathOf(L"d.xml"),
               "<packet><thread last_res=\"2147483648\"/><view_counter video=\"-2147483648\"/></packet>");
    counters = ReadCommentFileCounters(PathOf(L"d.xml"));
    // 2147483648 is one past the largest int and reads as 0, while -2147483648, the smallest int,
    // is kept.
    EXPECT_EQ(counters.lastRes, 0) << "out of range";
    EXPECT_EQ(counters.viewCount, INT32_MIN);
}

} // namespace
