// The recent files in the File menu of the player's own menu bar.

#include "app/RecentFiles.h"

#include "app/resource.h"
#include "foundation/CSectionFile.h"
#include "foundation/Handles.h"
#include "foundation/StringUtil.h"
#include "tests/support/TestSupport.h"

#include <functional>

using namespace testing_support;

namespace {

// Reads the raw label of the item at a position, with its "&N " prefix and doubled ampersands; the
// buffer starts zeroed, so a position with no item gives an empty string.
std::wstring ItemText(HMENU menu, int position) {
    wchar_t text[MAX_PATH + 16] = {};
    GetMenuStringW(menu, position, text, MAX_PATH + 16, MF_BYPOSITION);
    return text;
}

class RecentFilesTest : public TempFolderTest {};

TEST_F(RecentFilesTest, TheMenuShowsTheListAfterEveryChangeAndEachItemOpensTheFileItsLabelNames) {
    // The menu bar comes from the running module's resources, and FindRecentFilesMenu picks the
    // submenu the list is drawn into.
    CMenuHandle bar(LoadMenuW(GetModuleHandleW(nullptr), L"MAIN"));
    ASSERT_TRUE(bar);
    HMENU menu = FindRecentFilesMenu(bar.Get());
    ASSERT_NE(menu, nullptr);
    const std::wstring dat = PathOf(L"settings.dat");
    const std::wstring a = L"C:\\動画\\a(sm1).flv";
    const std::wstring b = L"C:\\動画\\b(sm2).mp4";
    // The "&" in this path checks that labels escape it and that FileOfCommand gives back the
    // plain path.
    const std::wstring c = L"D:\\R&B\\c.mp4";
    CSectionFile(dat).SetSectionLines(L"RecentOpenFile", {a, b});

    RecentFiles files;
    files.Load(dat);
    files.ShowIn(menu);
    struct Step {
        const char* name;
        std::function<void()> change;
        std::vector<std::wstring> listed;
    };
    // Each step runs in order on the same list: reopening b moves it to the front without a second
    // entry, a new file goes first, and Clear leaves no files.
    const Step steps[] = {
        {"as loaded", [] {}, {a, b}},
        {"b opened again", [&] { files.Add(b); }, {b, a}},
        {"a file opened for the first time", [&] { files.Add(c); }, {c, b, a}},
        {"cleared", [&] { files.Clear(); }, {}},
        {"opened after the clear", [&] { files.Add(a); }, {a}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        const int count = static_cast<int>(step.listed.size());
        // The files, a separator when there are any, and the clear item.
        ASSERT_EQ(GetMenuItemCount(menu), count + (count > 0 ? 2 : 1));
        for (int i = 0; i < count; ++i) {
            std::wstring label = ItemText(menu, i);
            const std::wstring prefix = L"&" + std::to_wstring(i + 1) + L" ";
            ASSERT_EQ(label.compare(0, prefix.size(), prefix), 0) << WideToUtf8(label);
            // What the label shows: a doubled "&" shows one.
            std::wstring shown = label.substr(prefix.size());
            ReplaceAll(shown, L"&&", L"&");
            EXPECT_EQ(shown, step.listed[static_cast<size_t>(i)]);
            // Each item's command id must map back to the path its label shows, so "D:\R&&B\c.mp4"
            // in the menu resolves to "D:\R&B\c.mp4".
            EXPECT_EQ(files.FileOfCommand(GetMenuItemID(menu, i)), shown);
        }
        if (count > 0) {
            EXPECT_EQ(GetMenuState(menu, count, MF_BYPOSITION) & MF_SEPARATOR, static_cast<UINT>(MF_SEPARATOR));
        }
        EXPECT_EQ(GetMenuItemID(menu, GetMenuItemCount(menu) - 1), static_cast<UINT>(IDM_RECENT_CLEAR));
    }
    EXPECT_EQ(files.FileOfCommand(IDM_RECENT_FIRST + 1), L"") << "a command that lists no file";
    // Runs while bar still owns the menu, since bar is destroyed only at the end of the test.
    files.ShowIn(nullptr);
}

} // namespace
