/*
 * Tests AppSettings against the folder TempFolderTest supplies. The cases cover the paths
 * InitSettings derives, loading with no ini, save and reload round trips, the maySave switch and
 * case-blind ini keys. They also cover the upgrade steps chosen by the stored version, debug and
 * offline logging, and the copies handed to lower layers. MessageBoxAnswerer is given the buttons
 * to press in order and records each box's caption, text and pressed button. The order and number
 * of boxes are therefore part of what the upgrade tests check.
 */
#include "app/SettingsFile.h"

#include "foundation/CIniFile.h"
#include "foundation/CSectionFile.h"
#include "foundation/PathUtil.h"
#include "foundation/StringUtil.h"
#include "tests/support/TestSupport.h"
#include "windows/AppSettings.h"

#include <regex>
#include <tuple>

using namespace testing_support;

namespace {

class AppSettingsTest : public TempFolderTest {
protected:
    // Runs only InitSettings, without loading, so the result holds the built-in values that loads
    // are compared against.
    AppSettings Fresh(const std::wstring& folder) const {
        AppSettings settings;
        settings.InitSettings(folder);
        return settings;
    }
    AppSettings Fresh() const { return Fresh(Folder()); }
};

TEST_F(AppSettingsTest, DerivedPathsAndVersion) {
    const AppSettings settings = Fresh();
    EXPECT_EQ(settings.iniPath, Folder() + L"\\velaplayer.ini");
    EXPECT_EQ(settings.archiveFolder, Folder() + L"\\archive");
    EXPECT_EQ(settings.defaultArchiveFolder, Folder() + L"\\archive\\default");
    EXPECT_EQ(settings.settingsDatPath, Folder() + L"\\archive\\settings.dat");
    EXPECT_EQ(settings.filterFolder, Folder() + L"\\filter");
    EXPECT_EQ(settings.videoInfoFolder, Folder() + L"\\videoinfo");
    EXPECT_EQ(settings.versionNumber, 128);
    // The default window is a 400 by 360 box centered on the primary screen, rounded down by
    // integer division: a 1920-wide screen gives Left 760.
    EXPECT_EQ(settings.Left, (GetSystemMetrics(SM_CXSCREEN) - 400) / 2);
    EXPECT_EQ(settings.Top, (GetSystemMetrics(SM_CYSCREEN) - 360) / 2);
}

TEST_F(AppSettingsTest, MissingIniGivesTheDefaultsAndNoBoxes) {
    // IDYES is queued even though no box is expected; the empty Seen() below proves that none
    // appeared.
    MessageBoxAnswerer answerer({IDYES});
    AppSettings settings = Fresh();
    LoadSettings(settings);
    // Loading without an ini changes no stored value. By the check at the end of this test, it
    // also creates no file.
    EXPECT_TRUE(SameStoredValues(settings, Fresh()));
    EXPECT_TRUE(settings.FirstBoot);
    EXPECT_EQ(settings.CommentFont, L"ＭＳ Ｐゴシック");
    EXPECT_EQ(settings.ViewCommentLimitNum, 30);
    EXPECT_EQ(settings.UserAgent, L"Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1)");
    EXPECT_TRUE(answerer.Seen().empty());
    EXPECT_FALSE(FileExists(settings.iniPath));
}

TEST_F(AppSettingsTest, SaveWritesVersionAndFirstBootAndAReloadIsEqual) {
    AppSettings settings = Fresh();
    LoadSettings(settings);
    // Each value reaches an edge of storage: a negative position, zero, a non-ASCII path, spaces
    // around a command, quotes, a 10000-character line, and a number above 2^31-1.
    settings.Left = -1200;
    settings.Volume = 0;
    settings.Mute = true;
    settings.ViewComment = false;
    settings.CommentFont = L"ＭＳ ゴシック";
    settings.CommonDir = L"D:\\動画\\共通フォルダ";
    settings.BrowserCommand = L" %path% %url% ";
    settings.OwnerCommentFilename = L"\"[Owner]\"";
    settings.NextBootCommandLine = L"other -deletetemp " + std::wstring(10000, L'x');
    settings.LastNotifyUpdate = 4102444800LL;
    SaveSettings(settings);

    CIniFile ini(settings.iniPath, L"main");
    // A save records the current version 128 and clears FirstBoot in the file.
    EXPECT_EQ(ini.ReadInt(L"main", L"LastBootVer", 0), 128);
    EXPECT_EQ(ini.ReadInt(L"main", L"FirstBoot", 1), 0);

    AppSettings reloaded = Fresh();
    LoadSettings(reloaded);
    EXPECT_FALSE(reloaded.FirstBoot);
    // The reload reads FirstBoot as false, so the saved record is matched to it before every other
    // field is compared.
    settings.FirstBoot = false;
    EXPECT_TRUE(SameStoredValues(reloaded, settings));
    EXPECT_EQ(reloaded.CommonDir, L"D:\\動画\\共通フォルダ");
    EXPECT_EQ(reloaded.NextBootCommandLine.size(), settings.NextBootCommandLine.size());
}

TEST_F(AppSettingsTest, SaveTakesTheGeometryOfTheLiveWindows) {
    // With window handles passed, SaveSettings stores these windows' positions and sizes instead
    // of the fields' values.
    HWND main =
        CreateWindowW(L"STATIC", L"", WS_OVERLAPPEDWINDOW, 30, 40, 500, 300, nullptr, nullptr, nullptr, nullptr);
    HWND info = CreateWindowW(L"STATIC", L"", WS_OVERLAPPEDWINDOW, 5, 6, 250, 410, nullptr, nullptr, nullptr, nullptr);
    AppSettings settings = Fresh();
    SaveSettings(settings, main, info);
    DestroyWindow(main);
    DestroyWindow(info);
    AppSettings reloaded = Fresh();
    LoadSettings(reloaded);
    EXPECT_EQ(reloaded.Left, 30);
    EXPECT_EQ(reloaded.Top, 40);
    EXPECT_EQ(reloaded.Width, 500);
    EXPECT_EQ(reloaded.Height, 300);
    EXPECT_EQ(reloaded.InfoLeft, 5);
    EXPECT_EQ(reloaded.InfoWidth, 250);
    EXPECT_EQ(reloaded.InfoHeight, 410);
    // Neither window is minimized, so Minimize is stored as false.
    EXPECT_FALSE(reloaded.Minimize);
}

TEST_F(AppSettingsTest, NotToBeSavedLeavesTheFileByteForByte) {
    AppSettings settings = Fresh();
    // A stored version of 75 would normally trigger upgrade boxes. With maySave false, no box
    // appears and the file stays byte for byte as written.
    CIniFile(settings.iniPath, L"main").Write(L"main", L"LastBootVer", 75);
    CIniFile(settings.iniPath, L"main").Write(L"main", L"Volume", 10);
    const std::string before = ReadBytes(settings.iniPath);

    MessageBoxAnswerer answerer({IDYES});
    settings.maySave = false;
    LoadSettings(settings);
    settings.Volume = 90;
    SaveSettings(settings);
    EXPECT_EQ(ReadBytes(settings.iniPath), before);
    EXPECT_TRUE(answerer.Seen().empty());
    // The change in memory is kept; only the file is left alone.
    EXPECT_EQ(settings.Volume, 90);
}

TEST_F(AppSettingsTest, KeysAndSectionsAreMatchedWithoutRegardToCase) {
    // Section and key names differ in case from the ones read, and Info's "buffer" key fills
    // InfoBuffer.
    WriteBytes(PathOf(L"velaplayer.ini"), "[MAIN]\r\nviewcomment=0\r\nVOLUME=7\r\n[Info]\r\nbuffer=8\r\n");
    AppSettings settings = Fresh();
    LoadSettings(settings);
    EXPECT_FALSE(settings.ViewComment);
    EXPECT_EQ(settings.Volume, 7);
    EXPECT_EQ(settings.InfoBuffer, 8);
}

// The upgrade steps by stored version: which boxes come, in order, and which effects follow.
TEST_F(AppSettingsTest, UpgradeStepsRunByStoredVersionOnceEach) {
    // textStart is matched as a prefix of the box's text; button is the answer given to that box.
    struct Box {
        const wchar_t* textStart;
        int button;
    };
    const Box kQuality = {L"Ver.0.76(test)～Ver.0.79で再生に関わる処理を大幅に変更しました。\n", IDOK};
    const Box kAccel = {L"Ver.0.90でショットカットキーに関する変更を行いました。\n変更を有効にするためにaccel."
                        L"iniを一度削除します。\nよろしいですか？",
                        IDYES};
    const Box kCheckComment = {L"Ver.0.94で", IDOK};
    const Box kScript = {L"Ver.1.06で", IDYES};
    const Box kTemplates = {L"Ver.1.17で", IDYES};
    const Box kResize = {L"Ver.1.18から", IDOK};
    const Box kTemplate = {L"Ver.1.19で", IDYES};
    struct Case {
        int stored;
        std::vector<Box> boxes;
        bool quality, recent, movieId, filterBlack, accel, checkComment, titleRegex, script, templates;
    };
    // A version old enough to need every step sees all seven boxes, in this order.
    const std::vector<Box> fromOld = {kQuality, kAccel, kCheckComment, kScript, kTemplates, kResize, kTemplate};
    // Each row gives a stored version, the boxes it should see, and which effects should follow.
    // Row 85 loses the quality and recent-file steps, 99 starts at the script box, and 105 also
    // skips the title pattern. Versions from 127 up see nothing.
    const Case cases[] = {
        {75, fromOld, true, true, true, true, true, true, true, true, true},
        {85,
         {kAccel, kCheckComment, kScript, kTemplates, kResize, kTemplate},
         false,
         false,
         true,
         true,
         true,
         true,
         true,
         true,
         true},
        {99, {kScript, kTemplates, kResize, kTemplate}, false, false, false, false, false, false, true, true, true},
        {105, {kScript, kTemplates, kResize, kTemplate}, false, false, false, false, false, false, false, true, true},
        {127, {}, false, false, false, false, false, false, false, false, false},
        {128, {}, false, false, false, false, false, false, false, false, false},
        {200, {}, false, false, false, false, false, false, false, false, false},
    };
    // The title step replaces exactly this pattern; finding it unchanged shows that the step did
    // not run.
    const wchar_t kOldTitle[] = L"(.+)\\([:id:]\\)\\.+?";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        const std::wstring folder = PathOf(std::to_wstring(c.stored));
        // Builds the folders and placeholder files that upgrade steps delete or copy, one folder
        // per version.
        for (const wchar_t* sub :
             {L"", L"\\videoinfo", L"\\archive", L"\\archive\\default", L"\\archive\\default\\filter"}) {
            CreateDirectoryW((folder + sub).c_str(), nullptr);
        }
        for (const wchar_t* file : {L"\\accel.ini", L"\\videoinfo\\velaplayer.js", L"\\videoinfo\\template.html",
                                    L"\\videoinfo\\template_off.html", L"\\videoinfo\\style.css",
                                    L"\\archive\\default\\filter\\通常コメントを黒色表示.txt",
                                    L"\\archive\\default\\filter\\世界の新着動画のコメントを表示しない.txt"}) {
            WriteBytes(folder + file, "x");
        }
        AppSettings settings = Fresh(folder);
        {
            CIniFile ini(settings.iniPath, L"main");
            ini.Write(L"main", L"LastBootVer", c.stored);
            ini.Write(L"main", L"VideoPlayQuality", 5);
            ini.Write(L"main", L"VideoHalfTone", false);
            ini.Write(L"main", L"RecentOpen0", L"C:\\動画\\a.flv");
            ini.Write(L"main", L"RecentOpen1", L"C:\\b.mp4");
            ini.Write(L"main", L"MovieIdInitialRegex", L"(old)");
            ini.Write(L"main", L"FilenameTitleRegex", kOldTitle);
        }
        // Kept so the row whose stored version is already 128 can check that the file was not
        // touched.
        const std::string before = ReadBytes(settings.iniPath);

        std::vector<int> buttons;
        for (const Box& box : c.boxes) {
            buttons.push_back(box.button);
        }
        // With no box expected, one IDCANCEL is still queued, so an unexpected box appears in
        // Seen() and fails the size check.
        MessageBoxAnswerer answerer(buttons.empty() ? std::vector<int>{IDCANCEL} : buttons);
        LoadSettings(settings);
        const auto seen = answerer.Seen();
        ASSERT_EQ(seen.size(), c.boxes.size());
        for (size_t i = 0; i < seen.size(); ++i) {
            EXPECT_EQ(seen[i].caption, L"VelaPlayer");
            // Only the start of each text is compared, and the full text is printed on a failure.
            EXPECT_EQ(seen[i].text.compare(0, wcslen(c.boxes[i].textStart), c.boxes[i].textStart), 0) << seen[i].text;
            EXPECT_EQ(seen[i].pressed, c.boxes[i].button);
        }

        // The quality step sets VideoPlayQuality to 2 and turns VideoHalfTone on; otherwise the
        // stored 5 and false remain.
        EXPECT_EQ(settings.VideoPlayQuality, c.quality ? 2 : 5);
        EXPECT_EQ(settings.VideoHalfTone, c.quality);
        // The recent step moves the RecentOpen keys from the ini into the RecentOpenFile section
        // of settings.dat and removes them from the ini.
        const auto recent = CSectionFile(settings.settingsDatPath).ReadSectionLines(L"RecentOpenFile", true);
        const std::vector<std::wstring> moved = {L"C:\\動画\\a.flv", L"C:\\b.mp4"};
        EXPECT_EQ(recent, c.recent ? moved : std::vector<std::wstring>());
        CIniFile ini(settings.iniPath, L"main");
        EXPECT_EQ(ini.ReadString(L"main", L"RecentOpen0", L"").empty(), c.recent);
        EXPECT_EQ(settings.MovieIdInitialRegex,
                  c.movieId ? L"(s[mko]|f[zx]|c[aw]|ax|y[ok]|ig|om|n[aml]|z[a-e])" : L"(old)");
        // This filter is copied from archive\default\filter into the program's filter folder.
        EXPECT_EQ(FileExists(folder + L"\\filter\\通常コメントを黒色表示.txt"), c.filterBlack);
        EXPECT_EQ(FileExists(folder + L"\\accel.ini"), !c.accel);
        EXPECT_EQ(ini.ReadInt(L"download", L"CheckComment", 0), c.checkComment ? 1 : 0);
        EXPECT_EQ(settings.FilenameTitleRegex, c.titleRegex ? L"(.+)\\([:id:]\\).+?" : kOldTitle);
        // The script and template steps, answered yes, delete their files from videoinfo, and the
        // template step copies the shipped filter.
        EXPECT_EQ(FileExists(folder + L"\\videoinfo\\velaplayer.js"), !c.script);
        EXPECT_EQ(FileExists(folder + L"\\videoinfo\\template.html"), !c.templates);
        EXPECT_EQ(FileExists(folder + L"\\videoinfo\\style.css"), !c.templates);
        EXPECT_EQ(FileExists(folder + L"\\filter\\世界の新着動画のコメントを表示しない.txt"), c.templates);

        // The new version is recorded at once, so a second start (or one after a crash) asks nothing.
        EXPECT_EQ(ini.ReadInt(L"main", L"LastBootVer", 0), 128);
        if (c.stored == 128) {
            EXPECT_EQ(ReadBytes(settings.iniPath), before);
        }
        // A second load of the same folder must show no box at all, whatever the first load did.
        MessageBoxAnswerer again({IDCANCEL});
        AppSettings second = Fresh(folder);
        LoadSettings(second);
        EXPECT_TRUE(again.Seen().empty());
    }
}

// The 1.18 notice points at what exists: done as it says, the player sizes its window to the video again.
TEST_F(AppSettingsTest, TheResizeNoticeNamesTheSettingThatBringsTheOldSizeBack) {
    AppSettings settings = Fresh();
    CIniFile(settings.iniPath, L"main").Write(L"main", L"LastBootVer", 117);
    // The stored version 117 gets exactly two boxes.
    MessageBoxAnswerer answerer({IDOK, IDNO}); // the notice, then the 1.19 question
    LoadSettings(settings);
    ASSERT_EQ(answerer.Seen().size(), 2u);
    const std::wstring notice = answerer.Seen()[0].text;
    std::wsmatch named;
    // The pattern takes a section name and a key name out of the notice. Writing that key as 1
    // must then turn MovieSizeAuto on at the next load.
    ASSERT_TRUE(std::regex_search(notice, named, std::wregex(L"velaplayer\\.iniの\\[(\\w+)\\]に(\\w+)=1")))
        << WideToUtf8(notice);
    EXPECT_FALSE(settings.MovieSizeAuto);
    WritePrivateProfileStringW(named[1].str().c_str(), named[2].str().c_str(), L"1", settings.iniPath.c_str());
    AppSettings next = Fresh();
    LoadSettings(next);
    EXPECT_TRUE(next.MovieSizeAuto);
}

TEST_F(AppSettingsTest, RecentFilesStayInTheIniWhenSettingsDatCannotBeWritten) {
    AppSettings settings = Fresh();
    CreateDirectoryW(settings.archiveFolder.c_str(), nullptr);
    // A folder stands where settings.dat should be, so writing it fails. RecentOpen0 must then
    // survive in the ini instead of being lost.
    CreateDirectoryW(settings.settingsDatPath.c_str(), nullptr); // a folder in its place
    {
        CIniFile ini(settings.iniPath, L"main");
        ini.Write(L"main", L"LastBootVer", 80);
        ini.Write(L"main", L"RecentOpen0", L"C:\\動画\\a.flv");
    }
    MessageBoxAnswerer answerer({IDNO, IDOK, IDNO, IDNO, IDOK, IDNO});
    LoadSettings(settings);
    EXPECT_EQ(answerer.Seen().size(), 6u);
    EXPECT_EQ(CIniFile(settings.iniPath, L"main").ReadString(L"main", L"RecentOpen0", L""), L"C:\\動画\\a.flv");
}

TEST_F(AppSettingsTest, QuestionsAnsweredNoAndFiltersOfTheUserKeepTheFiles) {
    for (const wchar_t* sub : {L"videoinfo", L"filter", L"archive", L"archive\\default", L"archive\\default\\filter"}) {
        CreateDirectoryW(PathOf(sub).c_str(), nullptr);
    }
    WriteBytes(PathOf(L"accel.ini"), "x");
    WriteBytes(PathOf(L"videoinfo\\velaplayer.js"), "x");
    WriteBytes(PathOf(L"videoinfo\\template.html"), "x");
    const std::wstring filter = L"\\filter\\世界の新着動画のコメントを表示しない.txt";
    WriteBytes(PathOf(L"archive\\default") + filter, "shipped");
    // The user's own copy sits where the shipped one would be copied, and it must not be
    // overwritten.
    WriteBytes(Folder() + filter, "the user's own");
    AppSettings settings = Fresh();
    CIniFile(settings.iniPath, L"main").Write(L"main", L"LastBootVer", 89);
    // accel.ini, comment check notice, script, templates, resize notice, template
    MessageBoxAnswerer answerer({IDNO, IDOK, IDNO, IDNO, IDOK, IDNO});
    LoadSettings(settings);
    ASSERT_EQ(answerer.Seen().size(), 6u);
    EXPECT_TRUE(FileExists(PathOf(L"accel.ini")));
    EXPECT_TRUE(FileExists(PathOf(L"videoinfo\\velaplayer.js")));
    EXPECT_TRUE(FileExists(PathOf(L"videoinfo\\template.html")));
    EXPECT_EQ(ReadBytes(Folder() + filter), "the user's own");
}

TEST_F(AppSettingsTest, DebugAndOfflineModesAreReadAndMarkedInTheLog) {
    struct Case {
        const wchar_t* debug;
        const wchar_t* offline;
        bool debugOn;
        bool offlineOn;
    };
    const Case cases[] = {
        {L"1", L"0", true, false},
        {L"0", L"1", false, true},
        {L"0", L"0", false, false},
    };
    for (const Case& c : cases) {
        AppSettings settings = Fresh();
        WritePrivateProfileStringW(L"main", L"debugmode", c.debug, settings.iniPath.c_str());
        WritePrivateProfileStringW(L"main", L"OfflineMode", c.offline, settings.iniPath.c_str());
        // The log is cleared so that only the markers written by this load are searched.
        ClearLog();
        LoadSettings(settings);
        EXPECT_EQ(settings.DebugMode, c.debugOn) << c.debug << c.offline;
        EXPECT_EQ(settings.OfflineMode, c.offlineOn) << c.debug << c.offline;
        const std::wstring log = LogText();
        EXPECT_EQ(log.find(L"[デバッグモード]") != std::wstring::npos, c.debugOn) << c.debug << c.offline;
        EXPECT_EQ(log.find(L"[オフラインモード]") != std::wstring::npos, c.offlineOn) << c.debug << c.offline;
    }
}

// Until the player publishes its copies, the lower layers read their own defaults: those must be the
// record's, and each copy must take the fields it is named after.
TEST(SettingsCopiesTest, DefaultsAreTheRecordsAndEachCopyTakesItsFields) {
    // Each lambda packs a copy's fields into a tuple, so that one comparison checks them all.
    const auto engineFields = [](const EngineSettings& s) {
        return std::make_tuple(s.DebugMode, s.MovieSizeFixComment, s.MovieSizeFitWindow, s.ViewComment,
                               s.ViewCommentOwner, s.ViewCommentRect, s.VideoHalfTone, s.CommentMouseSelect, s.ViewCommentLimit, s.ViewCommentLimitNum, s.CommentAlpha,
                               s.CommentFont, s.EnableFilter, s.EnableLocalFilter);
    };
    const auto serviceFields = [](const ServiceSettings& s) {
        return std::make_tuple(s.UserAgent, s.Country, s.ServiceBaseUrl);
    };
    const auto patternFields = [](const VideoIdPatterns& p) {
        return std::make_tuple(p.MovieIdInitialRegex, p.FilenameTitleRegex);
    };
    const auto frameFields = [](const FrameTimeSettings& s) {
        return std::make_tuple(s.DefaultAvgTimePerFrame, s.MinAvgTimePerFrame, s.MaxAvgTimePerFrame,
                               s.VideoPlayQuality);
    };
    // Built without InitSettings, these are the record's own initializers. They are compared
    // against the copy types' default values.
    const AppSettings defaults;
    EXPECT_EQ(engineFields(EngineSettingsOf(defaults)), engineFields(EngineSettings()));
    EXPECT_EQ(serviceFields(ServiceSettingsOf(defaults)), serviceFields(ServiceSettings()));
    EXPECT_EQ(patternFields(VideoIdPatternsOf(defaults)), patternFields(VideoIdPatterns()));
    EXPECT_EQ(frameFields(FrameTimeSettingsOf(defaults)), frameFields(FrameTimeSettings()));

    // Every field changed from its default, so that a field copied from the wrong one shows.
    AppSettings changed;
    changed.DebugMode = true;
    changed.MovieSizeFixComment = false;
    changed.MovieSizeFitWindow = true;
    changed.ViewComment = false;
    changed.ViewCommentOwner = false;
    changed.ViewCommentRect = true;
    changed.VideoHalfTone = false;
    changed.CommentMouseSelect = false;
    changed.ViewCommentLimit = false;
    changed.ViewCommentLimitNum = 7;
    changed.CommentAlpha = 8;
    changed.CommentFont = L"IPAGothic";
    changed.EnableFilter = false;
    changed.EnableLocalFilter = false;
    changed.UserAgent = L"agent";
    changed.Country = L"tw";
    changed.ServiceBaseUrl = L"http://127.0.0.1:1/";
    changed.MovieIdInitialRegex = L"(ab)";
    changed.FilenameTitleRegex = L"(.+)";
    changed.DefaultAvgTimePerFrame = 11;
    changed.MinAvgTimePerFrame = 12;
    changed.MaxAvgTimePerFrame = 13;
    changed.VideoPlayQuality = 3;
    // The expected tuple follows engineFields' order.
    EXPECT_EQ(engineFields(EngineSettingsOf(changed)),
              std::make_tuple(true, false, true, false, false, true, false, false, false, 7, 8,
                              std::wstring(L"IPAGothic"), false, false));
    EXPECT_EQ(serviceFields(ServiceSettingsOf(changed)),
              std::make_tuple(std::wstring(L"agent"), std::wstring(L"tw"), std::wstring(L"http://127.0.0.1:1/")));
    EXPECT_EQ(patternFields(VideoIdPatternsOf(changed)), std::make_tuple(std::wstring(L"(ab)"), std::wstring(L"(.+)")));
    EXPECT_EQ(frameFields(FrameTimeSettingsOf(changed)), std::make_tuple(11, 12, 13, 3));
}

} // namespace
