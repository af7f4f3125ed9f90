// The keyboard shortcuts of accel.ini and the UI thread's routing of keys, with keys typed as the
// keyboard types them and every message passed through the player's own loop step: the player's tool
// windows (the playlist with its Find dialog, the information window with its page) beside a window of
// the test that stands in for the main window.

#include "app/PlayerHost.h"
#include "app/Accelerators.h"
#include "app/MessageLoop.h"
#include "foundation/StringUtil.h"
#include "foundation/WindowUtil.h"
#include "platform/htmlview/EmbeddedPage.h"
#include "tests/support/ProgramFolderTest.h"
#include "tests/support/StandInMainWindow.h"
#include "tests/support/TestSupport.h"
#include "windows/CWndInfo.h"
#include "windows/CWndPlayList.h"
#include "windows/PlayerSettings.h"

#include <dlgs.h>

#include <functional>
#include <string>
#include <vector>

using namespace testing_support;

namespace {

// The main window: records the commands that shortcut tables send it and holds two controls that Tab
// moves between.
class CommandMainWindow : public StandInMainWindow {
public:
    CommandMainWindow()
        : StandInMainWindow(L"VelaKeyRoutingMain", L"main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200) {
        for (int i = 0; i < 2; ++i) {
            controls[i] =
                CreateWindowW(L"BUTTON", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 10 + 60 * i, 10, 50, 24, Handle(),
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(100 + i)), nullptr, nullptr);
        }
    }

    std::vector<WORD> commands;
    HWND controls[2] = {};

private:
    LRESULT Answer(UINT message, WPARAM wParam, LPARAM lParam) override {
        // An accelerator's command has 1 in the high word.
        if (message == WM_COMMAND && HIWORD(wParam) == 1) {
            commands.push_back(LOWORD(wParam));
            return 0;
        }
        return StandInMainWindow::Answer(message, wParam, lParam);
    }
};

// Presses the keys in order and releases them in reverse, as typed.
void Type(const std::vector<WORD>& keys) {
    std::vector<INPUT> inputs;
    for (size_t i = 0; i < 2 * keys.size(); ++i) {
        const bool release = i >= keys.size();
        INPUT input = {};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = keys[release ? 2 * keys.size() - 1 - i : i];
        input.ki.dwFlags = release ? KEYEVENTF_KEYUP : 0;
        inputs.push_back(input);
    }
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

bool PumpThroughTheLoopUntil(const std::function<bool()>& condition) {
    return PumpMessagesThroughUntil(DispatchAppMessage, condition);
}

class KeyboardRoutingTest : public ProgramFolderTest {
protected:
    void SetUp() override {
        ProgramFolderTest::SetUp();
        GetAppSettings().videoInfoFolder = PathOf(L"videoinfo");
    }
    void TearDown() override {
        GetInfoWindow().Destroy();
        GetPlayListWindow().Destroy();
        DestroyAccelerators();
        ProgramFolderTest::TearDown();
    }

    // The tables as the player builds them at its start: from accel.ini, on a worker.
    void BuildTables() {
        StartBuildingAccelerators(Folder());
        ASSERT_TRUE(
            PumpMessagesUntil([] { return GetMainAccelerator() != nullptr && GetSharedAccelerator() != nullptr; }));
    }

    // Makes window the active one and gives focus the focus; keys typed next go to focus.
    static void Activate(HWND window, HWND focus) {
        ForceForegroundWindow(window);
        ASSERT_TRUE(
            PumpThroughTheLoopUntil([&] { return GetActiveWindow() == window && GetForegroundWindow() == window; }));
        SetFocus(focus);
        ASSERT_TRUE(PumpThroughTheLoopUntil([&] { return GetFocus() == focus; }));
    }

    static std::vector<ACCEL> Entries(HACCEL table) {
        std::vector<ACCEL> entries(static_cast<size_t>(CopyAcceleratorTableW(table, nullptr, 0)));
        CopyAcceleratorTableW(table, entries.data(), static_cast<int>(entries.size()));
        return entries;
    }

    CommandMainWindow main;
};

TEST_F(KeyboardRoutingTest, EveryKeyOfAccelIniGivesItsCommandAndLinesNamingNoKeyOrCommandAreLeftOut) {
    struct Key {
        const char* line;
        std::vector<WORD> typed;
        WORD command;
    };
    const Key keys[] = {
        {"8001=Space", {VK_SPACE}, 8001},
        {"8002=ctrl+shift+O", {VK_CONTROL, VK_SHIFT, 'O'}, 8002},
        {"8003=Alt+Enter", {VK_MENU, VK_RETURN}, 8003},
        {"8004=F12", {VK_F12}, 8004},
        {"8005=Shift+F3", {VK_SHIFT, VK_F3}, 8005},
        {"8006=PageDown", {VK_NEXT}, 8006},
        {"8007=Ctrl+9", {VK_CONTROL, '9'}, 8007},
        {"8008=Esc", {VK_ESCAPE}, 8008},
    };
    std::string file = "[main]\r\n";
    for (const Key& key : keys) {
        file += std::string(key.line) + "\r\n";
    }
    // A command outside 1-65535 or not a number, a word that is no key, a key without its name.
    file += "0=Ctrl+A\r\n70000=Ctrl+B\r\nabc=Ctrl+C\r\n8010=Hyper+X\r\n8011=F25\r\n8012=Ctrl+\r\n8013=\r\n";
    file += "[common]\r\n8860=Ctrl+G\r\n";
    WriteBytes(PathOf(L"accel.ini"), file);
    BuildTables();
    EXPECT_EQ(Entries(GetMainAccelerator()).size(), std::size(keys));

    Activate(main.Handle(), main.Handle());
    for (const Key& key : keys) {
        SCOPED_TRACE(key.line);
        main.commands.clear();
        Type(key.typed);
        ASSERT_TRUE(PumpThroughTheLoopUntil([&] { return !main.commands.empty(); }));
        EXPECT_EQ(main.commands, std::vector<WORD>{key.command});
    }
}

TEST_F(KeyboardRoutingTest, AMissingAccelIniIsWrittenWithTheDefaultKeys) {
    BuildTables();
    EXPECT_EQ(ReadBytes(PathOf(L"accel.ini")).substr(0, 2), "\xFF\xFE");
    const std::vector<ACCEL> shared = Entries(GetSharedAccelerator());
    ASSERT_EQ(shared.size(), 6u);
    EXPECT_EQ(shared[0].cmd, 8800);
    EXPECT_EQ(shared[0].key, 'P');
    EXPECT_EQ(shared[0].fVirt, FVIRTKEY | FCONTROL);
    const std::vector<ACCEL> own = Entries(GetMainAccelerator());
    ASSERT_EQ(own.size(), 6u);
    EXPECT_EQ(own[0].cmd, 302);
    EXPECT_EQ(own[0].key, VK_SPACE);
    EXPECT_EQ(own[5].cmd, 8960);
    EXPECT_EQ(own[5].key, 'S');
    EXPECT_EQ(own[5].fVirt, FVIRTKEY | FCONTROL);
}

TEST_F(KeyboardRoutingTest, KeysGoToTheActiveWindowsTableThenTheSharedOneTabMovesAndPageKeysReachTheWindow) {
    const std::wstring home = PathOf(L"home.html");
    WriteBytes(home, "<p>home</p>");
    std::string lines;
    for (int i = 0; i < 200; ++i) {
        lines += "<p>line " + std::to_string(i) + "</p>";
    }
    WriteBytes(PathOf(L"page.html"), lines);
    WriteBytes(PathOf(L"velaplayer.ini"), "[video_info]\r\nHomeUrl=" + WideToUtf8(home) + "\r\n");
    // F6 is the main window's own and a shared key; Ctrl+F the playlist's own and a shared key.
    WriteBytes(PathOf(L"accel.ini"), "[main]\r\n8830=F6\r\n[common]\r\n8800=F6\r\n8860=Ctrl+G\r\n8820=Ctrl+F\r\n");
    BuildTables();

    CWndPlayList& playlist = GetPlayListWindow();
    playlist.Init(GetPlayerHost(), L"VelaPlayer", PathOf(L"velaplayer.ini"));
    ASSERT_TRUE(playlist.Show(SW_SHOW));
    CWndInfo& info = GetInfoWindow();
    info.Init(GetPlayerHost(), L"VelaPlayer", PathOf(L"velaplayer.ini"));
    ASSERT_TRUE(info.Show(SW_SHOW));
    ASSERT_TRUE(info.Move(PathOf(L"page.html")));
    ASSERT_TRUE(PumpThroughTheLoopUntil([&] { return !info.IsPageLoading(); }));
    info.SetOpenInside(false);
    const HWND page = info.GetPage()->GetWindow();
    // The windows as each case finds them (the Find dialog exists only once a case has opened it).
    const auto mainWindow = [&] { return main.Handle(); };
    const auto firstControl = [&] { return main.controls[0]; };
    const auto playlistWindow = [&] { return playlist.GetHandle(); };
    const auto playlistRows = [&] { return playlist.GetListView(); };
    const auto findDialog = [&] { return playlist.GetDialogWindow(); };
    const auto findBox = [&] { return GetDlgItem(findDialog(), edt1); };
    const auto infoWindow = [&] { return info.GetHandle(); };
    const auto pageWindow = [&] { return page; };

    // What the keys do besides commands.
    const auto focusOnSecondControl = [&] { return GetFocus() == main.controls[1]; };
    const auto findOpened = [&] { return findDialog() != nullptr && IsWindowVisible(findDialog()); };
    const auto focusLeftFindBox = [&] { return GetFocus() != findBox() && IsChild(findDialog(), GetFocus()); };
    // Only the information window's own key handling knows Alt+Home (its home page, links inside).
    const auto wentHome = [&] { return info.IsOpenInside() && info.GetPage()->GetLocation() == home; };

    struct Case {
        const char* name;
        std::function<HWND()> active;
        std::function<HWND()> focus;
        std::vector<WORD> typed;
        std::vector<WORD> commands;
        // Null when the keys only give commands.
        std::function<bool()> done;
    };
    const Case cases[] = {
        {"main: its own table wins over the shared one", mainWindow, mainWindow, {VK_F6}, {8830}, nullptr},
        {"main: the shared table", mainWindow, mainWindow, {VK_CONTROL, 'G'}, {8860}, nullptr},
        {"main: Tab moves the focus", mainWindow, firstControl, {VK_TAB}, {}, focusOnSecondControl},
        {"playlist: the shared table, not the main one", playlistWindow, playlistRows, {VK_F6}, {8800}, nullptr},
        {"playlist: its own table first", playlistWindow, playlistRows, {VK_CONTROL, 'F'}, {}, findOpened},
        {"Find dialog: the shared table", findDialog, findBox, {VK_CONTROL, 'G'}, {8860}, nullptr},
        {"Find dialog: Tab moves the focus", findDialog, findBox, {VK_TAB}, {}, focusLeftFindBox},
        {"information page: the shared table", infoWindow, pageWindow, {VK_CONTROL, 'G'}, {8860}, nullptr},
        {"information page: its keys reach the window", infoWindow, pageWindow, {VK_MENU, VK_HOME}, {}, wentHome},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Activate(c.active(), c.focus());
        main.commands.clear();
        Type(c.typed);
        ASSERT_TRUE(
            PumpThroughTheLoopUntil([&] { return c.done ? c.done() : main.commands.size() >= c.commands.size(); }));
        EXPECT_EQ(main.commands, c.commands);
    }

    // The page itself still gets the keys typed into it: End scrolls it to its end.
    ASSERT_TRUE(info.Move(PathOf(L"page.html")));
    ASSERT_TRUE(PumpThroughTheLoopUntil([&] { return !info.IsPageLoading(); }));
    Activate(info.GetHandle(), page);
    ASSERT_EQ(GetScrollPos(page, SB_VERT), 0);
    Type({VK_END});
    EXPECT_TRUE(PumpThroughTheLoopUntil([&] { return GetScrollPos(page, SB_VERT) > 0; }));
}

} // namespace
