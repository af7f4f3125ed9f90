// The menu state of the main window while full screen has taken the menu bar off the window: a window
// of the test stands in for the main window (menus of another process cannot be read under Wine).

#include "app/MainWindow.h"
#include "app/resource.h"
#include "foundation/Handles.h"
#include "foundation/MainWindowMessages.h"
#include "tests/support/SavedSettings.h"
#include "tests/support/TestSupport.h"
#include "windows/PlayerSettings.h"

namespace {

TEST(MainMenuStateTest, MenuBarOffTheWindowFollowsTheSettings) {
    const testing_support::SavedSettings saved;
    CMenuHandle bar(CreateMenu());
    HMENU view = CreatePopupMenu();
    AppendMenuW(view, MF_STRING | MF_CHECKED, IDM_VIEW_COMMENT, L"コメント");
    AppendMenuW(view, MF_STRING, IDM_OFFLINE_MODE, L"オフライン");
    const UINT switches[] = {IDM_TOPMOST_ONLY_PLAYING, IDM_UPDATE_SEEKING, IDM_PRIORITY_HIGH};
    for (UINT command : switches) {
        AppendMenuW(view, MF_STRING, command, L"");
    }
    AppendMenuW(bar.Get(), MF_POPUP, reinterpret_cast<UINT_PTR>(view), L"表示");
    CWindowHandle window(
        CreateWindowW(L"STATIC", L"", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, bar.Get(), nullptr, nullptr));
    ASSERT_TRUE(window.IsValid());
    SetMainWindow(window.Get());
    SetMainMenuBar(bar.Get());
    // As full screen leaves it.
    SetMenu(window.Get(), nullptr);

    GetAppSettings().ViewComment = false;
    GetAppSettings().OfflineMode = true;
    GetAppSettings().TopmostOnlyPlaying = true;
    GetAppSettings().UpdateSeeking = true;
    GetAppSettings().PriorityHigh = true;
    testing_support::PublishTestSettings();
    UpdateMainMenuAndState();
    EXPECT_EQ(GetMenuState(bar.Get(), IDM_VIEW_COMMENT, MF_BYCOMMAND) & MF_CHECKED, 0u);
    EXPECT_EQ(GetMenuState(bar.Get(), IDM_OFFLINE_MODE, MF_BYCOMMAND) & MF_CHECKED, static_cast<UINT>(MF_CHECKED));
    for (UINT command : switches) {
        EXPECT_EQ(GetMenuState(bar.Get(), command, MF_BYCOMMAND) & MF_CHECKED, static_cast<UINT>(MF_CHECKED)) << command;
    }

    SetMainMenuBar(nullptr);
    SetMainWindow(nullptr);
    window.Close();
    bar.Close();
    saved.Restore();
}

} // namespace
