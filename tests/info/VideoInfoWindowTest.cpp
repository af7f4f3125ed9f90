// The video-information window in this process: its page builds from information files, the
// service (the fake) and media names, the navigation decisions on real clicks, scripts and the
// exchange element, its settings and keys, and the dialog hook. A stand-in main window answers what
// a build asks of the main window and passes page scripts on as the main window forwards its block.

#include "app/PlayerHost.h"
#include "windows/CWndInfo.h"

#include "app/VideoInfoDisplay.h"
#include "client/HttpAccess.h"
#include "foundation/CBaseDebug.h"
#include "foundation/CIniFile.h"
#include "foundation/CWorkerThread.h"
#include "foundation/MainWindowMessages.h"
#include "foundation/Network.h"
#include "foundation/PathUtil.h"
#include "foundation/StringUtil.h"
#include "foundation/TextFile.h"
#include "foundation/WindowUtil.h"
#include "tests/fakeservice/FakeService.h"
#include "tests/support/SavedSettings.h"
#include "tests/support/StandInMainWindow.h"
#include "tests/support/TestSupport.h"
#include "windows/PlayerSettings.h"
#include "windows/VideoInfoLinks.h"

#include <gtest/gtest.h>

#include <wininet.h>

#include <algorithm>
#include <atomic>
#include <initializer_list>
#include <set>
#include <thread>

using namespace testing_support;

namespace {

// What the player's main window does for the information window and its builds.
class MainWindowStandIn : public StandInMainWindow {
public:
    MainWindowStandIn() : StandInMainWindow(L"VideoInfoTestMain", L"main", WS_OVERLAPPED, 0, 0, 100, 100) {}

    CWndInfo* info = nullptr;
    std::wstring flvData = L"user_id=12345&is_premium=1&done=true";
    std::wstring savePath = L"C:\\save";
    std::wstring playlistPath = L"C:\\list.m3u";
    std::wstring mail, password;
    int settingsOpened = 0;
    std::vector<std::wstring> commandLines;
    std::vector<std::wstring> scripts;
    std::vector<WPARAM> commands;

private:
    LRESULT Answer(UINT message, WPARAM wParam, LPARAM lParam) override {
        const auto text = [](const std::wstring& value) { return reinterpret_cast<LRESULT>(value.c_str()); };
        switch (message) {
        case kMsgLogLine:
            DebugLog().AppendLine(reinterpret_cast<const wchar_t*>(wParam));
            return 0;
        case kMsgRunScript:
            scripts.push_back(reinterpret_cast<const wchar_t*>(wParam));
            return info != nullptr ? SendMessageW(info->GetHandle(), message, wParam, lParam) : 0;
        case kMsgVideoInfoHandle:
            return reinterpret_cast<LRESULT>(info != nullptr ? info->GetHandle() : nullptr);
        case kMsgVideoData:
            return text(flvData);
        case kMsgDownloadGetSavePath:
            return AnswerDownloadText(wParam, savePath);
        case kMsgPlaylistListPath:
            return text(playlistPath);
        case kMsgDownloadGetMail:
            return AnswerDownloadText(wParam, mail);
        case kMsgDownloadGetPass:
            return AnswerDownloadText(wParam, password);
        case kMsgDownloadHandle:
            return reinterpret_cast<LRESULT>(Handle());
        case kMsgDownloadOpenSettings:
            ++settingsOpened;
            return 0;
        case kMsgDownloadIsSettingsOpen:
            return 0;
        case WM_COPYDATA: {
            const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
            commandLines.push_back(reinterpret_cast<const wchar_t*>(data->lpData));
            return TRUE;
        }
        case WM_COMMAND:
            commands.push_back(wParam);
            return 0;
        default:
            return StandInMainWindow::Answer(message, wParam, lParam);
        }
    }
};

const wchar_t kBody[] =
    L"<html><body><p id=\"v\">%__MOVIE_NAME__%|%__MOVIE_ID__%|%__TITLE__%|%__TAGS2__%|%__VIEW_COUNTER__%|"
    L"%__COMMENT_NUM__%|%__MYLIST_COUNTER__%|%__USER_ID__%|%__IS_PREMIUM__%|%__DOWNLOAD_DIR__%|%__PLAYLIST_PATH__%|"
    L"%__MEDIA_PATH__%|%__THUMBNAIL_PATH__%</p></body></html>";

std::wstring OptionComment(const std::wstring& options) {
    return L"<!-- VelaPlayer Option=\"" + options + L"\" -->";
}

class VideoInfoWindowTest : public TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        AppSettings& settings = GetAppSettings();
        settings.programFolder = Folder();
        settings.archiveFolder = Folder() + L"\\archive";
        settings.videoInfoFolder = Folder() + L"\\videoinfo";
        settings.iniPath = Folder() + L"\\velaplayer.ini";
        settings.OfflineMode = true;
        settings.ServiceBaseUrl = L"http://127.0.0.1:9/";
        testing_support::PublishTestSettings();
        // Links opened outside go to a batch file that writes what it was given.
        CreateDirectoryW(PathOf(L"browser").c_str(), nullptr);
        WriteBytes(PathOf(L"browser\\open.bat"), "@echo off\r\n>>\"%~dp0opened.txt\" echo [%*]\r\n");
        settings.BrowserPath = PathOf(L"browser\\open.bat");
        settings.BrowserCommand = L"%path% %url%";
        CreateDirectoryW(settings.archiveFolder.c_str(), nullptr);
        CreateDirectoryW(ArchivePath(L"").c_str(), nullptr);
        for (const wchar_t* name : {L"reading.html", L"error.html"}) {
            WriteBytes(ArchivePath(name), "<p>" + std::string(name, name + wcslen(name)) + "</p>");
        }
        for (const wchar_t* name : {L"reading.gif", L"style.css", L"prototype.js", L"velaplayer.js", L"swfobject.js"}) {
            WriteBytes(ArchivePath(name), "x");
        }
        SetTemplate(L"");
        m_media.viewCount = 11;
        m_media.commentCount = 22;
        m_media.mylistCount = 33;
        m_media.mediaPath = PathOf(L"テスト(sm9).mp4");
        m_media.commentPath = PathOf(L"テスト(sm9).xml");
        m_main.info = &m_window;
        ClearLog();
    }
    void TearDown() override {
        m_window.Destroy();
        m_saved.Restore();
        TempFolderTest::TearDown();
    }

    std::wstring ArchivePath(const std::wstring& name) const {
        return Folder() + L"\\archive\\videoinfo" + (name.empty() ? L"" : L"\\" + name);
    }
    std::wstring WorkPath(const std::wstring& name) const { return Folder() + L"\\videoinfo\\" + name; }

    // Both templates, in the archive and (once it exists) in the work folder.
    void SetTemplate(const std::wstring& options, const std::wstring& body = kBody) {
        for (const std::wstring& folder : {ArchivePath(L""), Folder() + L"\\videoinfo"}) {
            if (IsFolder(folder)) {
                for (const wchar_t* name : {L"template.html", L"template_off.html"}) {
                    ASSERT_TRUE(WriteTextFile(folder + L"\\" + name, OptionComment(options) + body));
                }
            }
        }
    }

    void Create(int show = SW_HIDE) {
        m_window.Init(GetPlayerHost(), L"VelaPlayer", GetAppSettings().iniPath);
        NotifyTarget notify;
        notify.owner = m_main.Handle();
        notify.commandId = 8820;
        notify.lParam = 1;
        m_window.SetNotify(notify);
        ASSERT_TRUE(m_window.Show(show));
    }

    std::wstring Location() const { return m_window.GetPage() ? m_window.GetPage()->GetLocation() : L"?"; }

    // Starts a build and waits until it has ended and its page has loaded.
    bool Build(const std::wstring& source) {
        EXPECT_TRUE(m_window.LoadVideoInfoAsync(source, m_media)) << source;
        return PumpMessagesUntil([&] { return !m_window.IsBuilding() && !m_window.IsPageLoading(); }, 15000);
    }

    std::wstring Generated() const {
        std::wstring text;
        ReadTextFile(WorkPath(L"temp.html"), text);
        return text;
    }

    std::wstring WriteInfoFile(const std::wstring& name, const std::wstring& title) {
        const std::wstring path = PathOf(name);
        EXPECT_TRUE(WriteTextFile(path, L"[name]\nsm9\n\n[title]\n" + title +
                                            L"\n\n[tags]\na'b\nc\\\n\n[view_counter]\n100\n\n[mylist_counter]\nx\n\n"));
        return path;
    }

    void Click(int x, int y) {
        HWND page = m_window.GetPage()->GetWindow();
        SendMessageW(page, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
        SendMessageW(page, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    }

    std::string Opened() { return ReadBytes(PathOf(L"browser\\opened.txt")); }

    // The page files as the build's output folder holds them beside the program, in the archive.
    void UseShippedPageFiles(std::initializer_list<const wchar_t*> names = {L"template.html", L"template_off.html",
                                                                            L"style.css", L"prototype.js",
                                                                            L"velaplayer.js", L"swfobject.js"}) {
        const std::wstring shipped = GetProgramFolder() + L"\\archive\\videoinfo";
        for (const wchar_t* name : names) {
            ASSERT_TRUE(CopyFileW((shipped + L"\\" + name).c_str(), ArchivePath(name).c_str(), FALSE)) << name;
        }
    }

    // The inner HTML of the page's element; "?" when it has none or there is no such element.
    std::wstring Element(const wchar_t* id) {
        std::wstring html = L"?";
        m_window.GetInnerHTML(id, html);
        return html;
    }

    testing_support::SavedSettings m_saved;
    MainWindowStandIn m_main;
    CWndInfo m_window;
    VideoInfoMediaData m_media;
};

// Presses or releases a key as the keyboard would; the release comes also when the test fails.
class HeldKey {
public:
    explicit HeldKey(WORD key) : m_key(key) { Send(0); }
    ~HeldKey() { Send(KEYEVENTF_KEYUP); }
    // Pumps until the key reads as held. Wine takes the keyboard's state from the display again when a
    // window gains the focus, which can release a key pressed just before: it is pressed again then.
    bool WaitHeld() {
        return PumpMessagesUntil([&] {
            if (GetAsyncKeyState(m_key) < 0) {
                return true;
            }
            Send(0);
            return false;
        });
    }

private:
    void Send(DWORD flags) {
        INPUT input = {};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = m_key;
        input.ki.dwFlags = flags;
        SendInput(1, &input, sizeof(input));
    }
    WORD m_key;
};

TEST_F(VideoInfoWindowTest, BuildsFollowTheSourceAndTheTemplatesOptions) {
    Create();
    const std::wstring media = m_media.mediaPath;
    const std::wstring thumbnail = PathOf(L"テスト(sm9).jpg");
    const std::wstring tail = L"|0|false|C:\\save|C:\\list.m3u|" + media + L"|" + thumbnail + L"</p></body></html>";
    // The counters missing or not numbers in the file are the media's; the tag array escapes both.
    const std::wstring fromFile = L"sm9|9|情報ファイルの題|['a\\'b','c\\\\']|100|22|33" + tail;
    const std::wstring info1 = WriteInfoFile(L"one(sm9).txt", L"情報ファイルの題");
    const std::wstring info2 = WriteInfoFile(L"two(sm9).txt", L"情報ファイルの題");
    const std::wstring info3 = WriteInfoFile(L"three(sm9).txt", L"情報ファイルの題");
    WriteBytes(PathOf(L"exec.bat"), "@echo off\r\n>\"%~dp0exec.txt\" echo [%*]\r\n");
    const std::wstring exec = L"\"exec=" + PathOf(L"exec.bat") + L" %__MOVIE_ID__% x\"";
    struct Case {
        std::wstring source;
        std::wstring options;
        std::wstring page;      // where the window ends
        std::wstring generated; // temp.html's paragraph ("" when not written)
        bool openInside;
    };
    const Case cases[] = {
        {info1, L"", L"temp.html", fromFile, false},
        {info2, L"-open_inside", L"temp.html", fromFile, true},
        {L"NOT_FOUND", L"", L"about:blank", L"", false},
        {L"https://127.0.0.1:9/watch/sm9", L"", L"error.html", L"", false},
        {L"NOT_FOUND", L"-not_found", L"temp.html", L"|||[]|11|22|33" + tail, false},
        // The information from the media file's name; the URL is not fetched.
        {L"http://127.0.0.1:9/watch/sm9", L"-disconnect", L"temp.html", L"sm9|9|テスト|[]|11|22|33" + tail, false},
        // Written and its command run, but not shown: the wait page stays.
        {info3, L"-not_move " + exec, L"reading.html", fromFile, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.source + L" " + c.options));
        SetTemplate(c.options);
        DeleteFileW(WorkPath(L"temp.html").c_str());
        ASSERT_TRUE(Build(c.source));
        const std::wstring expected = c.page == L"about:blank" ? c.page : WorkPath(c.page);
        EXPECT_EQ(Location(), expected);
        // The placeholders of the option comment are filled too.
        std::wstring comment = OptionComment(c.options);
        ReplaceAll(comment, L"%__MOVIE_ID__%", L"9");
        EXPECT_EQ(Generated(), c.generated.empty() ? L"" : comment + L"<html><body><p id=\"v\">" + c.generated);
        EXPECT_EQ(m_window.IsOpenInside(), c.openInside);
        EXPECT_FALSE(m_window.IsBusy());
        EXPECT_FALSE(FileExists(WorkPath(L"temp.txt"))) << "the temporary information file goes with the build";
    }
    ASSERT_TRUE(PumpMessagesUntil([&] { return ReadBytes(PathOf(L"exec.txt")).find(']') != std::string::npos; }));
    EXPECT_EQ(ReadBytes(PathOf(L"exec.txt")), "[9 x]\r\n");
    EXPECT_NE(LogText().find(L"Error : CreateVideoInfoHTML()"), std::wstring::npos);

    // The page files came from the archive; a template that cannot be found gives the error page.
    EXPECT_EQ(ReadBytes(WorkPath(L"reading.html")), "<p>reading.html</p>");
    for (const std::wstring& folder : {ArchivePath(L""), Folder() + L"\\videoinfo"}) {
        DeleteFileW((folder + L"\\template.html").c_str());
        DeleteFileW((folder + L"\\template_off.html").c_str());
    }
    ClearLog();
    ASSERT_TRUE(Build(info1));
    EXPECT_EQ(Location(), WorkPath(L"error.html"));
    EXPECT_NE(LogText().find(L"テンプレートファイルが見つかりません"), std::wstring::npos);
}

TEST_F(VideoInfoWindowTest, SameSourceBuildsOnceAndAnEmptySourceShowsABlankPageAtOnce) {
    Create();
    const std::wstring info = WriteInfoFile(L"a(sm9).txt", L"題");
    ASSERT_TRUE(Build(info));
    ASSERT_EQ(Location(), WorkPath(L"temp.html"));
    DeleteFileW(WorkPath(L"temp.html").c_str());
    // The wait page's busy mark goes when the request builds nothing.
    m_window.SetBusy(true);
    EXPECT_FALSE(m_window.LoadVideoInfoAsync(info, m_media));
    EXPECT_FALSE(m_window.IsBusy());
    EXPECT_FALSE(m_window.IsBuilding());
    PumpMessagesFor(300);
    EXPECT_FALSE(FileExists(WorkPath(L"temp.html")));

    m_window.SetBusy(true);
    EXPECT_TRUE(m_window.LoadVideoInfoAsync(L"", m_media));
    EXPECT_EQ(Location(), L"about:blank") << "shown on the calling thread, before any message";
    EXPECT_FALSE(m_window.IsBusy());
    EXPECT_FALSE(m_window.LoadVideoInfoAsync(L"", m_media));
}

TEST_F(VideoInfoWindowTest, ANewerRequestSupersedesARunningBuild) {
    Create();
    const std::wstring first = WriteInfoFile(L"first(sm9).txt", L"最初");
    const std::wstring second = WriteInfoFile(L"second(sm9).txt", L"二番目");
    // Nothing of the first build can run before the second request: its steps come through this thread.
    EXPECT_TRUE(m_window.LoadVideoInfoAsync(first, m_media));
    EXPECT_TRUE(m_window.LoadVideoInfoAsync(L"", m_media));
    PumpMessagesFor(1500);
    EXPECT_EQ(Location(), L"about:blank");
    EXPECT_FALSE(FileExists(WorkPath(L"temp.html")));
    EXPECT_FALSE(m_window.IsBusy());

    EXPECT_TRUE(m_window.LoadVideoInfoAsync(first, m_media));
    ASSERT_TRUE(Build(second));
    EXPECT_EQ(Location(), WorkPath(L"temp.html"));
    EXPECT_NE(Generated().find(L"二番目"), std::wstring::npos);
    PumpMessagesFor(500);
    EXPECT_NE(Generated().find(L"二番目"), std::wstring::npos) << "the superseded build wrote nothing later";
    EXPECT_FALSE(m_window.IsBusy());
}

TEST_F(VideoInfoWindowTest, OnceStopsLaterBuildsOnlyAfterASuccess) {
    Create();
    SetTemplate(L"-once");
    ASSERT_TRUE(Build(L"https://x/failing"));
    EXPECT_EQ(Location(), WorkPath(L"error.html"));
    EXPECT_FALSE(m_window.IsLastBuild()) << "a failed build does not count";
    ASSERT_TRUE(Build(WriteInfoFile(L"a(sm9).txt", L"一度だけ")));
    EXPECT_EQ(Location(), WorkPath(L"temp.html"));
    EXPECT_TRUE(m_window.IsLastBuild());
    SetTemplate(L"");
    DeleteFileW(WorkPath(L"temp.html").c_str());
    m_window.SetBusy(true);
    ASSERT_TRUE(Build(WriteInfoFile(L"b(sm9).txt", L"二度目")));
    EXPECT_FALSE(FileExists(WorkPath(L"temp.html")));
    EXPECT_FALSE(m_window.IsBusy()) << "a build that ends at once clears the busy mark";
    EXPECT_FALSE(m_window.IsNewSource(PathOf(L"b(sm9).txt"))) << "the request is still remembered";
}

TEST_F(VideoInfoWindowTest, WatchPageIsFetchedFromTheServiceLoggingInWithTheAccount) {
    FakeService fake;
    ASSERT_TRUE(fake.IsRunning());
    GetAppSettings().ServiceBaseUrl = fake.BaseUrl();
    GetAppSettings().OfflineMode = false;
    testing_support::PublishTestSettings();
    const bool online = IsInternetConnected();
    m_main.mail = L"user@example.com";
    m_main.password = L"pass word&1";
    Create();
    ASSERT_TRUE(Build(fake.BaseUrl() + L"watch/sm9"));
    EXPECT_EQ(Location(), WorkPath(L"temp.html")) << LogText();
    EXPECT_EQ(Generated(), OptionComment(L"") +
                               L"<html><body><p id=\"v\">sm9|9|テスト動画 その1|['ゲーム','テスト＆タグ']|"
                               L"1234|56|7|" +
                               (online ? L"12345|true" : L"0|false") + L"|C:\\save|C:\\list.m3u|" + m_media.mediaPath +
                               L"|" + PathOf(L"テスト(sm9).jpg") + L"</p></body></html>");
    EXPECT_NE(LogText().find(L"ログインに成功しました"), std::wstring::npos);
    EXPECT_FALSE(FileExists(WorkPath(L"temp.txt")));
}

TEST_F(VideoInfoWindowTest, WithoutAnAccountTheUserIsAskedAndTheBuildFails) {
    FakeService fake;
    ASSERT_TRUE(fake.IsRunning());
    GetAppSettings().ServiceBaseUrl = fake.BaseUrl();
    testing_support::PublishTestSettings();
    Create();
    MessageBoxAnswerer answerer({IDOK});
    ASSERT_TRUE(Build(fake.BaseUrl() + L"watch/sm9"));
    ASSERT_EQ(answerer.Seen().size(), 1u);
    EXPECT_EQ(answerer.Seen()[0].text, L"ログイン情報を入力して下さい。");
    EXPECT_EQ(answerer.Seen()[0].caption, L"VelaPlayer");
    EXPECT_EQ(m_main.settingsOpened, 1);
    EXPECT_EQ(Location(), WorkPath(L"error.html"));
}

TEST_F(VideoInfoWindowTest, ABuildSupersededWhileItFetchesAsksNobodyForTheAccount) {
    FakeService fake;
    ASSERT_TRUE(fake.IsRunning());
    GetAppSettings().ServiceBaseUrl = fake.BaseUrl();
    testing_support::PublishTestSettings();
    Create();
    MessageBoxAnswerer answerer({IDOK});
    // The watch page (which would ask for the login) is held until the next request has come.
    std::wstring reply;
    ASSERT_TRUE(GetURLDataUTF8(L"", fake.BaseUrl() + L"_fake/watch-mode?hold=1", reply, INTERNET_FLAG_RELOAD));
    ASSERT_TRUE(m_window.LoadVideoInfoAsync(fake.BaseUrl() + L"watch/sm9", m_media));
    const auto fetching = [&] {
        const std::vector<FakeRequest> requests = fake.Requests();
        return std::any_of(requests.begin(), requests.end(),
                           [](const FakeRequest& request) { return request.path == L"/watch/sm9"; });
    };
    ASSERT_TRUE(PumpMessagesUntil(fetching, 15000));
    ClearLog();
    EXPECT_TRUE(m_window.LoadVideoInfoAsync(L"", m_media));
    ASSERT_TRUE(GetURLDataUTF8(L"", fake.BaseUrl() + L"_fake/release", reply, INTERNET_FLAG_RELOAD));
    const auto buildRunning = [] {
        const std::vector<RunningWorker> workers = GetRunningWorkers();
        return std::any_of(workers.begin(), workers.end(),
                           [](const RunningWorker& worker) { return worker.name == L"VideoInfoLoadThread"; });
    };
    ASSERT_TRUE(PumpMessagesUntil([&] { return !buildRunning(); }, 15000));
    PumpMessagesFor(300);
    EXPECT_TRUE(answerer.Seen().empty());
    EXPECT_EQ(m_main.settingsOpened, 0);
    EXPECT_EQ(LogText(), L"") << "a superseded build's failures are not logged";
    const std::vector<FakeRequest> requests = fake.Requests();
    EXPECT_TRUE(std::none_of(requests.begin(), requests.end(),
                             [](const FakeRequest& request) { return request.path.find(L"login") != std::wstring::npos; }));
    EXPECT_EQ(Location(), L"about:blank");
}

TEST_F(VideoInfoWindowTest, LinksGoOutsideToTheProgramOrInsideByTheDecision) {
    SetTemplate(L"", L"<html><body><a href=\"http://example.com/x\">OUTSIDE</a><br>"
                     L"<a href=\"velaplayer:info%20msg%3d%E3x%26y%20-inactive\">COMMAND</a><br>"
                     L"<a href=\"second.html\">SECOND</a></body></html>");
    Create(SW_SHOWNOACTIVATE);
    HWND window = m_window.GetHandle();
    ASSERT_TRUE(Build(WriteInfoFile(L"a(sm9).txt", L"題")));
    const std::wstring generated = WorkPath(L"temp.html");
    ASSERT_EQ(Location(), generated);
    WriteBytes(WorkPath(L"second.html"), "<p>second</p>");

    // Ctrl+click in the active window opens inside and keeps links inside; a command stays a command.
    // (First: a program started outside could take the activation.)
    ForceForegroundWindow(window);
    ASSERT_TRUE(PumpMessagesUntil([&] { return GetActiveWindow() == window && GetForegroundWindow() == window; }));
    {
        HeldKey control(VK_CONTROL);
        ASSERT_TRUE(control.WaitHeld());
        Click(12, 32);
        Click(12, 52);
    }
    ASSERT_EQ(m_main.commandLines.size(), 1u);
    EXPECT_EQ(m_main.commandLines[0], L"\"" + GetProgramPath() + L"\" info msg=%E3x&y -inactive");
    EXPECT_EQ(Location(), WorkPath(L"second.html"));
    EXPECT_TRUE(m_window.IsOpenInside());
    ASSERT_TRUE(PumpMessagesUntil([&] { return WindowText(window) == L"VelaPlayer - 動画情報ウィンドウ : ▽"; }));
    ASSERT_TRUE(m_window.Move(generated));
    ASSERT_TRUE(PumpMessagesUntil([&] { return !m_window.IsPageLoading(); }));
    Click(12, 52);
    EXPECT_EQ(Location(), WorkPath(L"second.html")) << "a plain click too, now";

    // The next build takes the flag from its template again: without a key, page links go outside.
    ASSERT_TRUE(Build(WriteInfoFile(L"b(sm9).txt", L"題")));
    EXPECT_FALSE(m_window.IsOpenInside());
    ASSERT_TRUE(PumpMessagesUntil([&] { return WindowText(window) == L"VelaPlayer - 動画情報ウィンドウ"; }));
    Click(12, 12);
    // The batch file writes the line's end after the line.
    ASSERT_TRUE(PumpMessagesUntil([&] { return Opened().find("example.com/x]\r\n") != std::string::npos; }));
    EXPECT_EQ(Opened(), "[http://example.com/x]\r\n");
    EXPECT_EQ(Location(), generated);
    Click(12, 52);
    ASSERT_TRUE(PumpMessagesUntil([&] { return Opened().find("second.html") != std::string::npos; }));
    EXPECT_EQ(Location(), generated);
    Click(12, 32);
    EXPECT_EQ(m_main.commandLines.size(), 2u);
    EXPECT_EQ(Location(), generated);
}

TEST_F(VideoInfoWindowTest, WebAddressesGoingInsideOpenOutsideByEveryRouteAndThePageStays) {
    SetTemplate(L"", L"<html><body><a href=\"http://example.com/link\">WEB LINK</a><p>動画の情報</p></body></html>");
    Create(SW_SHOWNOACTIVATE);
    HWND window = m_window.GetHandle();
    const std::wstring generated = WorkPath(L"temp.html");
    const auto goesOutsideAndStays = [&](const std::string& url, const char* route) {
        SCOPED_TRACE(route);
        // The batch file writes the line's end after the line.
        EXPECT_TRUE(PumpMessagesUntil([&] { return Opened().find("[" + url + "]\r\n") != std::string::npos; }))
            << Opened();
        EXPECT_EQ(Location(), generated);
        std::wstring html;
        EXPECT_TRUE(m_window.GetInnerHTML(L"exchange", html)) << "the page is the program's still";
        DeleteFileW(PathOf(L"browser\\opened.txt").c_str());
    };
    ASSERT_TRUE(Build(WriteInfoFile(L"a(sm9).txt", L"題")));
    ASSERT_EQ(Location(), generated);
    // The program's own navigation ("videoinfo -move href=").
    EXPECT_TRUE(m_window.Move(L"http://example.com/moved"));
    goesOutsideAndStays("http://example.com/moved", "a target the program shows");
    // Alt+Home: inside from now on, and the home page outside.
    SendMessageW(window, WM_SYSKEYDOWN, VK_HOME, 0x20000000);
    ASSERT_TRUE(m_window.IsOpenInside());
    goesOutsideAndStays("http://127.0.0.1:9/", "Alt+Home");
    // Links inside, as the page's own switch ("videoinfo -navigatemode mode=Inside") sets it too.
    Click(12, 12);
    goesOutsideAndStays("http://example.com/link", "a click while links open inside");

    // Ctrl+click in the active window.
    ASSERT_TRUE(Build(WriteInfoFile(L"b(sm9).txt", L"題")));
    ASSERT_FALSE(m_window.IsOpenInside());
    ForceForegroundWindow(window);
    ASSERT_TRUE(PumpMessagesUntil([&] { return GetActiveWindow() == window && GetForegroundWindow() == window; }));
    {
        HeldKey control(VK_CONTROL);
        ASSERT_TRUE(control.WaitHeld());
        Click(12, 12);
    }
    EXPECT_TRUE(m_window.IsOpenInside());
    goesOutsideAndStays("http://example.com/link", "Ctrl+click");

    // A template that opens links inside.
    SetTemplate(L"-open_inside", L"<html><body><a href=\"http://example.com/link\">WEB LINK</a></body></html>");
    ASSERT_TRUE(Build(WriteInfoFile(L"c(sm9).txt", L"題")));
    ASSERT_TRUE(m_window.IsOpenInside());
    Click(12, 12);
    goesOutsideAndStays("http://example.com/link", "-open_inside");
}

TEST_F(VideoInfoWindowTest, TheServicesTextOpensNoFileAndCannotLeaveTheElementItStandsIn) {
    // The title and the name stand in a title and a script element, as in the shipped template.
    SetTemplate(L"", L"<html><head><title>%__TITLE__%</title><script>vp.video = {name: \"%__MOVIE_NAME__%\"};"
                     L"</script></head><body>%__COMMENT__%</body></html>");
    Create(SW_SHOWNOACTIVATE);
    ASSERT_TRUE(WriteTextFile(
        PathOf(L"a(sm9).txt"),
        L"[name]\n<xmp></script><b id=\"exchange\"><PRE>名前</PRE></b></xmp>\n\n"
        L"[title]\n<xmp></title><b id=\"exchange\"><PRE>題</PRE></b></xmp>\n\n"
        L"[comment]\n<a href=\"file:///C:/x.bat\">FILE</a><br><a href=\"..\\x.bat\">RELATIVE</a><br>"
        L"<a href=\" http://example.com/d\">WEB</a>\n\n"));
    ASSERT_TRUE(Build(PathOf(L"a(sm9).txt")));
    ASSERT_EQ(Location(), WorkPath(L"temp.html"));
    std::wstring html;
    EXPECT_TRUE(m_window.GetInnerHTML(L"exchange", html));
    EXPECT_EQ(html, L"") << "the first exchange element is the program's, still empty";

    // Links to files of this machine are text; the web link opens outside, as the program's do.
    Click(12, 12);
    Click(12, 32);
    Click(12, 52);
    ASSERT_TRUE(PumpMessagesUntil([&] { return Opened().find("example.com/d]\r\n") != std::string::npos; }))
        << Opened();
    EXPECT_EQ(Opened(), "[http://example.com/d]\r\n");
    EXPECT_EQ(Location(), WorkPath(L"temp.html"));
}

TEST_F(VideoInfoWindowTest, TheShippedPageIsDrawnAsItsStyleSheetSaysAndTheLoadingPictureMoves) {
    UseShippedPageFiles({L"template.html", L"template_off.html", L"reading.html", L"reading.gif", L"style.css"});
    // The thumbnail: one colour, which GDI+ reads whatever the file's extension says.
    const COLORREF thumbnail = RGB(200, 30, 40);
    WriteBytes(PathOf(L"テスト(sm9).jpg"), SolidBitmapFile(130, 100, thumbnail));
    Create();
    SetWindowPos(m_window.GetHandle(), nullptr, 0, 0, 640, 480, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    ASSERT_TRUE(WriteTextFile(PathOf(L"info(sm9).txt"),
                              L"[name]\nsm9\n\n[title]\n題名\n\n[comment]\n説明文\n\n[tags]\nタグ\n\n"));
    ASSERT_TRUE(Build(PathOf(L"info(sm9).txt")));
    ASSERT_EQ(Location(), WorkPath(L"temp.html"));
    const ClientPixels page(m_window.GetPage()->GetWindow());
    ASSERT_GT(page.Height(), 300);
    // The thumbnail floats left inside the body's margin, 130 × 100 as the template sizes it.
    EXPECT_EQ(page.At(8, 8), thumbnail);
    EXPECT_EQ(page.At(137, 107), thumbnail);
    EXPECT_NE(page.At(139, 60), thumbnail);
    // The title and the lines under it stand beside the thumbnail, behind its right margin (8 px).
    const auto inkIn = [&](int left, int right, int top, int bottom) {
        for (int y = top; y < bottom; ++y) {
            for (int x = left; x < right; ++x) {
                const COLORREF color = page.At(x, y);
                if (color != RGB(255, 255, 255) && color != thumbnail) {
                    return true;
                }
            }
        }
        return false;
    };
    EXPECT_TRUE(inkIn(146, 400, 8, 108)) << "the header's texts beside the thumbnail";
    EXPECT_FALSE(inkIn(138, 146, 0, 108)) << "the thumbnail's margin";
    // The description's box is below the thumbnail (the header contains its float), framed in #dddddd.
    int boxTop = -1;
    for (int y = 108; y < page.Height() && boxTop < 0; ++y) {
        if (page.At(8, y) == RGB(0xdd, 0xdd, 0xdd)) {
            boxTop = y;
        }
    }
    ASSERT_GT(boxTop, 108);
    EXPECT_EQ(page.At(300, boxTop), RGB(0xdd, 0xdd, 0xdd)) << "its top border";
    EXPECT_TRUE(inkIn(9, 200, boxTop + 1, boxTop + 40)) << "the description inside it";

    // The loading page's picture is animated: what the page draws changes while it stands.
    ASSERT_TRUE(m_window.Move(WorkPath(L"reading.html")));
    ASSERT_TRUE(PumpMessagesUntil([&] { return !m_window.IsPageLoading(); }));
    const ClientPixels first(m_window.GetPage()->GetWindow());
    EXPECT_TRUE(PumpMessagesUntil([&] { return !(ClientPixels(m_window.GetPage()->GetWindow()) == first); }));
}

TEST_F(VideoInfoWindowTest, ShiftInTheActiveWindowSendsEvenTheProgramsPagesOutsideAndTheBuildStopsWaiting) {
    // No browser starts (one would take the activation, and with it the key).
    GetAppSettings().BrowserPath = PathOf(L"missing.exe");
    Create(SW_SHOW);
    HWND window = m_window.GetHandle();
    ForceForegroundWindow(window);
    ASSERT_TRUE(PumpMessagesUntil([&] { return GetActiveWindow() == window; }));
    const std::wstring info = WriteInfoFile(L"a(sm9).txt", L"題");
    {
        HeldKey shift(VK_SHIFT);
        ASSERT_TRUE(shift.WaitHeld());
        ASSERT_TRUE(m_window.LoadVideoInfoAsync(info, m_media));
        // A cancelled navigation never completes: the build gives up waiting for it.
        ASSERT_TRUE(PumpMessagesUntil([&] { return !m_window.IsBuilding(); }, 20000));
        EXPECT_TRUE(m_window.IsPageLoading());
    }
    EXPECT_FALSE(m_window.IsBusy());
    EXPECT_EQ(Location(), L"") << "neither the wait page nor the generated page was shown";
    EXPECT_TRUE(FileExists(WorkPath(L"temp.html")));
    // Without the key the program's page is shown, and the load completes.
    ASSERT_TRUE(m_window.Move(WorkPath(L"temp.html")));
    ASSERT_TRUE(PumpMessagesUntil([&] { return !m_window.IsPageLoading(); }));
    EXPECT_EQ(Location(), WorkPath(L"temp.html"));
}

TEST_F(VideoInfoWindowTest, ABuildEndsOnceItsPageHasLoadedThoughThePageFollowsALinkAtOnce) {
    // The page's script follows an application link as soon as the page has loaded: that cancelled
    // navigation sets the loading flag again and never completes.
    SetTemplate(L"", L"<html><body><p>page</p><script>setTimeout(function () { location.href = 'velaplayer:'; }, 0)"
                     L"</script></body></html>");
    Create();
    ASSERT_TRUE(m_window.LoadVideoInfoAsync(WriteInfoFile(L"a(sm9).txt", L"題"), m_media));
    // Well before the build would give up waiting for a load (10 s; the kit stretches this deadline
    // to 6 s for slow machines).
    ASSERT_TRUE(PumpMessagesUntil([&] { return !m_window.IsBuilding(); }, 1500));
    EXPECT_FALSE(m_window.IsBusy());
    EXPECT_EQ(Location(), WorkPath(L"temp.html"));
    EXPECT_TRUE(m_window.IsPageLoading());
}

TEST_F(VideoInfoWindowTest, MoveFromAnotherThreadRunsOnTheWindowsThread) {
    Create();
    WriteBytes(PathOf(L"page.html"), "<p id=\"p\">page</p>");
    std::atomic<bool> moved{false};
    std::thread worker([&] { moved = m_window.Move(PathOf(L"page.html")); });
    ASSERT_TRUE(PumpMessagesUntil([&] { return moved.load(); }));
    worker.join();
    // The load completes only for a navigation made on the window's thread (its timer is the window's).
    ASSERT_TRUE(PumpMessagesUntil([&] { return !m_window.IsPageLoading(); }));
    EXPECT_EQ(Location(), PathOf(L"page.html"));
}

TEST_F(VideoInfoWindowTest, ScriptsRunQuietlyOrLogTheirFailure) {
    Create();
    EXPECT_FALSE(m_window.ExecScript(L"JavaScript", L"vp.onChangePlayList();%__SILENT__%"));
    EXPECT_EQ(LogText(), L"") << "a quiet call logs nothing";
    EXPECT_FALSE(m_window.ExecScript(L"JavaScript", L"vp.onChangePlayList();"));
    EXPECT_NE(LogText().find(L"Error : ドキュメントが取得できません\r\nError : GetIHTMLDocument2"), std::wstring::npos)
        << LogText();

    ASSERT_TRUE(Build(WriteInfoFile(L"a(sm9).txt", L"題")));
    ClearLog();
    const IEmbeddedPage* page = m_window.GetPage();
    // The page's own exchange element came with the load, through the main window.
    ASSERT_FALSE(m_main.scripts.empty());
    EXPECT_EQ(m_main.scripts.back(), std::wstring(kExchangeElementScript) + L"%__SILENT__%");
    EXPECT_EQ(page->Scripts().back(), L"try{" + std::wstring(kExchangeElementScript) + L"}catch(e){}");

    const std::wstring change = L"document.getElementById('v').innerHTML = 'moved';";
    EXPECT_TRUE(m_window.Move(L"javascript:" + change));
    EXPECT_EQ(page->Scripts().back(), change);
    std::wstring html;
    EXPECT_TRUE(m_window.GetInnerHTML(L"v", html));
    EXPECT_EQ(html, L"moved");
    EXPECT_FALSE(m_window.Move(L"javascript:vp.onNotify(\"x\";"));
    EXPECT_NE(LogText().find(L"Error : pWnd->execScript\r\nスクリプトの実行に失敗しました : vp.onNotify(\"x\";"),
              std::wstring::npos)
        << LogText();
    ClearLog();
    const auto send = [&](const wchar_t* script) {
        return SendMessageW(m_window.GetHandle(), kMsgRunScript, reinterpret_cast<WPARAM>(script),
                            reinterpret_cast<LPARAM>(L"JavaScript"));
    };
    // A page without the function: quiet, the error is swallowed; otherwise the call fails and says so.
    EXPECT_EQ(send(L"vp.onChangePlayList();%__SILENT__%"), 1);
    EXPECT_EQ(send(L"(%__SILENT__%"), 0);
    EXPECT_EQ(page->Scripts().back(), L"try{(}catch(e){}");
    EXPECT_EQ(LogText(), L"");
    EXPECT_EQ(send(L"vp.onChangePlayList();"), 0);
    EXPECT_EQ(LogText(), L"Error : pWnd->execScript\r\n");

    // Only the exact prefix is a script; in other letters it is navigated to.
    EXPECT_TRUE(m_window.Move(L"JavaScript:vp.x();"));
    EXPECT_EQ(Location(), L"JavaScript:vp.x();");
    EXPECT_NE(page->Scripts().back(), L"vp.x();");
}

TEST_F(VideoInfoWindowTest, TheExchangeElementCarriesTextsOfTheGeneratedPageOnly) {
    Create();
    ASSERT_TRUE(Build(WriteInfoFile(L"a(sm9).txt", L"題")));
    EXPECT_TRUE(m_window.IsGeneratedPageShown());
    std::wstring html = L"kept";
    EXPECT_TRUE(m_window.GetInnerHTML(L"exchange", html));
    EXPECT_EQ(html, L"kept") << "an empty element leaves the text";
    EXPECT_EQ(
        SendMessageW(m_window.GetHandle(), kMsgVideoInfoReply, reinterpret_cast<WPARAM>(L"<PRE>動画 & 1</PRE>"), 0), 1);
    EXPECT_TRUE(m_window.GetInnerHTML(L"exchange", html));
    EXPECT_EQ(html, L"<PRE>動画 &amp; 1</PRE>");

    WriteBytes(PathOf(L"other.html"), "<p>other</p>");
    ASSERT_TRUE(m_window.Move(PathOf(L"other.html")));
    ASSERT_TRUE(PumpMessagesUntil([&] { return !m_window.IsPageLoading(); }));
    EXPECT_FALSE(m_window.IsGeneratedPageShown());
    ClearLog();
    EXPECT_FALSE(m_window.GetInnerHTML(L"exchange", html));
    EXPECT_EQ(SendMessageW(m_window.GetHandle(), kMsgVideoInfoReply, reinterpret_cast<WPARAM>(L"x"), 0), 0);
    EXPECT_EQ(LogText(), L"Error : GetHTMLElementFromId\r\nError : GetHTMLElementFromId\r\nError : PutInnerHTML\r\n");
}

TEST_F(VideoInfoWindowTest, FirstStartIsCenteredAndSettingsGoBackToTheSection) {
    Create();
    HWND window = m_window.GetHandle();
    RECT rect = {};
    GetWindowRect(window, &rect);
    EXPECT_EQ(rect.right - rect.left, 480);
    EXPECT_EQ(rect.bottom - rect.top, 200);
    EXPECT_LE(std::abs((rect.left + rect.right) / 2 - GetSystemMetrics(SM_CXSCREEN) / 2), 1);
    EXPECT_LE(std::abs((rect.top + rect.bottom) / 2 - GetSystemMetrics(SM_CYSCREEN) / 2), 1);
    EXPECT_EQ(WindowText(window), L"VelaPlayer - 動画情報ウィンドウ");
    wchar_t className[64] = {};
    GetClassNameW(window, className, 64);
    EXPECT_STREQ(className, L"CWndVideoInfo");

    // The close box only tells the owner.
    SendMessageW(window, WM_CLOSE, 0, 0);
    ASSERT_TRUE(PumpMessagesUntil([&] { return !m_main.commands.empty(); }));
    EXPECT_EQ(m_main.commands[0], 8820u);
    EXPECT_TRUE(IsWindow(window));

    SetWindowPos(window, nullptr, 30, 40, 500, 300, SWP_NOZORDER | SWP_NOACTIVATE);
    m_window.Destroy();
    const CIniFile ini(GetAppSettings().iniPath, L"video_info");
    const struct {
        const wchar_t* key;
        std::wstring value;
    } saved[] = {
        {L"left", L"30"},
        {L"top", L"40"},
        {L"width", L"500"},
        {L"height", L"300"},
        {L"BrowserSilent", L"0"},
        {L"ReadingWaitSec", L"3"},
        {L"HomeUrl", L"http://127.0.0.1:9/"},
        {L"DialogMatchCaption", L"/Internet Explorer/"},
        {L"DialogMatchText", L"/.*ActiveX.*/"},
    };
    for (const auto& entry : saved) {
        EXPECT_EQ(ini.ReadString(L"video_info", entry.key, L"?"), entry.value) << entry.key;
    }
}

TEST_F(VideoInfoWindowTest, SavedPlaceOffEveryMonitorComesBackAndPatternsLoseTheirSlashes) {
    WriteBytes(GetAppSettings().iniPath, "[video_info]\r\nleft=-30000\r\ntop=-30000\r\nwidth=500\r\nheight=300\r\n"
                                         "ReadingWaitSec=0\r\nBrowserSilent=1\r\nHomeUrl=http://home.example/\r\n"
                                         "DialogMatchCaption=/Internet Explorer/\r\nDialogMatchText=.*ActiveX.*\r\n");
    // Shown: a hidden window is never painted, and the caption follows the paint.
    Create(SW_SHOWNOACTIVATE);
    HWND window = m_window.GetHandle();
    RECT rect = {};
    GetWindowRect(window, &rect);
    EXPECT_EQ(rect.right - rect.left, 500);
    EXPECT_EQ(rect.bottom - rect.top, 300);
    EXPECT_NE(MonitorFromWindow(window, MONITOR_DEFAULTTONULL), nullptr);
    EXPECT_EQ(m_window.GetReadingWaitSec(), 0);
    EXPECT_TRUE(m_window.GetPage()->IsSilent());

    // Alt+Home switches to opening links inside, marks the caption and goes to the home page (a web
    // address: in the user's browser).
    SendMessageW(window, WM_SYSKEYDOWN, VK_HOME, 0x20000000);
    EXPECT_TRUE(m_window.IsOpenInside());
    ASSERT_TRUE(PumpMessagesUntil([&] { return Opened().find("[http://home.example/]") != std::string::npos; }));
    ASSERT_TRUE(PumpMessagesUntil([&] { return WindowText(window) == L"VelaPlayer - 動画情報ウィンドウ : ▽"; }));

    m_window.Destroy();
    const CIniFile ini(GetAppSettings().iniPath, L"video_info");
    EXPECT_EQ(ini.ReadString(L"video_info", L"DialogMatchCaption", L"?"), L"/Internet Explorer/");
    EXPECT_EQ(ini.ReadString(L"video_info", L"DialogMatchText", L"?"), L"/.*ActiveX.*/");
    EXPECT_EQ(ini.ReadString(L"video_info", L"BrowserSilent", L"?"), L"1");
}

TEST_F(VideoInfoWindowTest, KeysReachThePageExceptBackspaceAndArrows) {
    SetTemplate(L"", L"<html><body><p>some text of the page</p></body></html>");
    Create();
    ASSERT_TRUE(Build(WriteInfoFile(L"a(sm9).txt", L"題")));
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    keys[VK_CONTROL] = 0x80;
    SetKeyboardState(keys);
    SendMessageW(m_window.GetHandle(), WM_KEYDOWN, 'A', 0);
    keys[VK_CONTROL] = 0;
    SetKeyboardState(keys);
    EXPECT_EQ(m_window.GetPage()->GetSelectedText(), L"some text of the page");
    // Backspace would go back; through this window it goes nowhere.
    SendMessageW(m_window.GetHandle(), WM_KEYDOWN, VK_BACK, 0);
    EXPECT_EQ(Location(), WorkPath(L"temp.html"));
}

TEST_F(VideoInfoWindowTest, DialogHookAnswersTheBrowsersPromptsOnly) {
    Create();
    // Should the hook miss a box, the answerer closes it with No rather than leaving the test hanging.
    MessageBoxAnswerer answerer({IDNO});
    EXPECT_EQ(MessageBoxW(nullptr, L"このページの ActiveX コントロールを実行しますか?", L"Internet Explorer", MB_YESNO),
              IDYES);
    EXPECT_TRUE(answerer.Seen().empty());
    EXPECT_NE(LogText().find(L"ダイアログ抑制 : Internet Explorer, .*ActiveX.*"), std::wstring::npos) << LogText();
    EXPECT_EQ(MessageBoxW(nullptr, L"別の確認です", L"Internet Explorer", MB_YESNO), IDNO);
    EXPECT_EQ(MessageBoxW(nullptr, L"ActiveX", L"VelaPlayer", MB_YESNO), IDNO);
    // The boxes the user would have seen; the answerer may glimpse a box again while it closes, when its
    // texts are gone already.
    std::set<std::wstring> seen;
    for (const SeenMessageBox& box : answerer.Seen()) {
        if (!box.caption.empty() || !box.text.empty()) {
            seen.insert(box.caption + L"|" + box.text);
        }
    }
    EXPECT_EQ(seen, (std::set<std::wstring>{L"Internet Explorer|別の確認です", L"VelaPlayer|ActiveX"}));
}

TEST_F(VideoInfoWindowTest, TheServicesTextNeitherRunsScriptNorTakesOverTheElementsThePagesScriptsUse) {
    UseShippedPageFiles();
    // A name that would end the string it stands in within the page's script, and a title whose elements
    // stand before the page's own in the header.
    const std::wstring name = L"\" + (document.getElementById(\"state\").innerHTML = \"乗っ取り\") + \"";
    ASSERT_TRUE(WriteTextFile(PathOf(L"info(sm9).txt"),
                              L"[name]\n" + name + L"\n\n[title]\n題<span id=\"state\">偽</span><span id=\"view\">0</span>\n\n"));
    MessageBoxAnswerer answerer({IDOK});
    Create();
    ASSERT_TRUE(Build(PathOf(L"info(sm9).txt")));
    ASSERT_EQ(Location(), WorkPath(L"temp.html"));
    EXPECT_EQ(Element(L"state"), L"-");
    ASSERT_TRUE(m_window.ExecScript(L"JavaScript", L"document.getElementById('exchange').innerHTML = vp.video.name"));
    EXPECT_EQ(Element(L"exchange"), name) << "the script has the name as it was";

    ASSERT_TRUE(m_window.ExecScript(L"JavaScript", MakeMediaStateScript(L"Paused") + L"%__SILENT__%"));
    ASSERT_TRUE(m_window.ExecScript(L"JavaScript", MakeReceiveCommentScript(1234, 6, 56) + L"%__SILENT__%"));
    EXPECT_EQ(Element(L"state"), L"一時停止中");
    EXPECT_EQ(Element(L"view"), L"1234");
    EXPECT_EQ(Element(L"service-state"), L"偽");
    EXPECT_EQ(Element(L"service-view"), L"0");
    EXPECT_TRUE(answerer.Seen().empty());
}

// Markup an uploader could write in each of the service's texts, each a way a browser would run
// script or name an element the page's scripts look up.
TEST_F(VideoInfoWindowTest, NoMarkupOfTheServicesTextsRunsInTheShippedPage) {
    UseShippedPageFiles();
    const std::wstring markup =
        L"<img src=\"x\" onerror=\"alert(1)\"><a href=\"javascript:alert(2)\">a</a>"
        L"<a href=\"&#106;ava&#x09;script:alert(3)\">b</a><svg onload=\"alert(4)\"><circle/></svg>"
        L"<iframe src=\"javascript:alert(5)\"></iframe><object data=\"javascript:alert(6)\"></object>"
        L"<body onload=\"alert(7)\"><div onclick=\"alert(8)\" id=\"cm\" name=\"exchange\">c</div>"
        L"<a name=\"exchange\" id=\"res\">d</a><span id=\"mylist\" style=\"width:expression(alert(9))\">e</span>"
        L"&lt;script&gt;alert(10)&lt;/script&gt;<xmp><script>alert(11)</script></xmp>"
        L"<script>alert(12)</script></script><script>alert(13)</script>";
    const std::wstring name = L"sm9\\\"');alert(14);//</script><script>alert(15)</script>";
    ASSERT_TRUE(WriteTextFile(PathOf(L"info(sm9).txt"),
                              L"[name]\n" + name + L"\n\n[post]\n" + markup + L"\n\n[title]\n" + markup +
                                  L"\n\n[comment]\n" + markup + L"\n\n[tags]\n" + markup + L"\n'];alert(16);//\\\n\n"));
    MessageBoxAnswerer answerer({IDOK});
    Create();
    ASSERT_TRUE(Build(PathOf(L"info(sm9).txt")));
    ASSERT_EQ(Location(), WorkPath(L"temp.html"));
    // The page's own script got the name without its markup, still inside its string literal.
    ASSERT_TRUE(m_window.ExecScript(L"JavaScript", L"document.getElementById('exchange').textContent = "
                                                   L"[vp.video.name, vp.video.tags.length].join('|')"));
    EXPECT_EQ(Element(L"exchange"), L"sm9\\\"');alert(14);//|2");
    ASSERT_TRUE(m_window.ExecScript(L"JavaScript", MakeReceiveCommentScript(1234, 6, 56) + L"%__SILENT__%"));
    EXPECT_EQ(Element(L"res"), L"6");
    EXPECT_EQ(Element(L"mylist"), L"56");
    EXPECT_EQ(Element(L"service-cm"), L"c");
    Click(12, 12);
    PumpMessagesFor(100);
    EXPECT_TRUE(answerer.Seen().empty());
}

TEST_F(VideoInfoWindowTest, ThePagesBoxesReachTheUserAndTheDialogHookAnswersThoseItMatches) {
    Create();
    ASSERT_TRUE(Build(WriteInfoFile(L"a(sm9).txt", L"題")));
    MessageBoxAnswerer answerer({IDCANCEL});
    ClearLog();
    ASSERT_TRUE(m_window.ExecScript(L"JavaScript", L"document.getElementById('v').innerHTML ="
                                                   L" [confirm('このページの ActiveX コントロールを実行しますか?'),"
                                                   L" confirm('別の確認です')].join()"));
    std::wstring html;
    EXPECT_TRUE(m_window.GetInnerHTML(L"v", html));
    EXPECT_EQ(html, L"true,false");
    ASSERT_FALSE(answerer.Seen().empty());
    EXPECT_EQ(answerer.Seen()[0].caption + L"|" + answerer.Seen()[0].text, L"Internet Explorer|別の確認です");
    EXPECT_EQ(LogText(), L"ダイアログ抑制 : Internet Explorer, .*ActiveX.*\r\n");
}

TEST_F(VideoInfoWindowTest, PageScriptsWaitWhileABuildRunsAndOnlyTheLastIsSent) {
    CWndInfo& window = GetInfoWindow();
    window.SetBusy(true);
    RunCommandLineDeferred(L"JavaScript", MakePlayCMScript(L"C:\\cm\\first.swf"));
    RunCommandLineDeferred(L"JavaScript", MakePlayCMScript(L"C:\\cm\\second.swf"));
    PumpMessagesFor(700);
    EXPECT_TRUE(m_main.scripts.empty());
    window.SetBusy(false);
    ASSERT_TRUE(PumpMessagesUntil([&] { return !m_main.scripts.empty(); }));
    PumpMessagesFor(700);
    EXPECT_EQ(m_main.scripts, std::vector<std::wstring>{L"vp.onPlayCM(\"C:\\\\cm\\\\second.swf\");%__SILENT__%"});
    RunCommandLineDeferred(L"JavaScript", L"vp.onChangePlayList();");
    EXPECT_EQ(m_main.scripts.back(), L"vp.onChangePlayList();%__SILENT__%") << "sent at once while no build runs";
}

} // namespace
