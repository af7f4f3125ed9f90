#include "foundation/Dialogs.h"

#include "foundation/StringUtil.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <commctrl.h>
#include <dlgs.h>
#include <shlobj.h>

#include <atomic>
#include <vector>

TEST(DialogsTest, CancelledOpenFileDialogGivesFalseAndOffersTheFilters) {
    std::vector<std::wstring> offered;
    std::wstring path = L"unchanged";
    bool chosen = true;
    {
        testing_support::MessageBoxAnswerer answerer({IDCANCEL}, [&offered] {
            HWND types = GetDlgItem(testing_support::FindMessageBox(), cmb1);
            const int count = static_cast<int>(SendMessageW(types, CB_GETCOUNT, 0, 0));
            for (int item = 0; item < count; ++item) {
                wchar_t text[256] = {};
                SendMessageW(types, CB_GETLBTEXT, item, reinterpret_cast<LPARAM>(text));
                offered.push_back(text);
            }
        });
        chosen =
            ShowOpenFileDialog(nullptr, path, {{L"コメントファイル", L"*.xml"}, {L"すべてのファイル(*.*)", L"*.*"}});
        ASSERT_TRUE(answerer.WaitForCount(1)) << "no dialog appeared";
    }
    EXPECT_FALSE(chosen);
    EXPECT_EQ(path, L"unchanged");
    EXPECT_EQ(offered, (std::vector<std::wstring>{L"コメントファイル", L"すべてのファイル(*.*)"}));
}

namespace {

class DialogFolderTest : public testing_support::TempFolderTest {
protected:
    std::wstring FolderLeaf() const {
        const std::wstring folder = Folder();
        return folder.substr(folder.find_last_of(L'\\') + 1);
    }
};

} // namespace

TEST_F(DialogFolderTest, SaveDialogGivesTheInitialNameInTheFolderItShows) {
    wchar_t current[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, current);
    SetCurrentDirectoryW(Folder().c_str());
    struct Case {
        int button;
        bool chosen;
        std::wstring path;
    };
    const Case cases[] = {
        {IDOK, true, PathOf(L"保存 1.m3u")},
        {IDCANCEL, false, L"unchanged"},
    };
    for (const Case& c : cases) {
        std::wstring path = L"unchanged";
        testing_support::MessageBoxAnswerer answerer({c.button});
        const bool chosen = ShowSaveFileDialog(L"保存 1.m3u", {{L"プレイリスト", L"*.m3u"}}, nullptr, path);
        ASSERT_TRUE(answerer.WaitForCount(1)) << "no dialog appeared";
        EXPECT_EQ(chosen, c.chosen);
        EXPECT_EQ(ToLower(path), ToLower(c.path));
    }
    SetCurrentDirectoryW(current);
}

TEST_F(DialogFolderTest, FolderDialogGivesTheChosenFolderOrTrueWithAnEmptyPathWhenCancelled) {
    struct Case {
        int button;
        std::wstring path;
    };
    const Case cases[] = {
        {IDOK, Folder()},
        {IDCANCEL, L""},
    };
    for (const Case& c : cases) {
        std::wstring path = L"unchanged";
        // Wine's folder dialog selects its start folder some time after it shows: OK waits for that. A busy
        // machine slows it a lot (it walks the shell's folders to its start folder): up to 30 s, then the
        // button is pressed anyway, so that a dialog that never got ready fails its test instead of
        // holding it open.
        std::atomic<bool> notReady{false};
        const std::wstring folder = Folder();
        const std::wstring leaf = FolderLeaf();
        testing_support::MessageBoxAnswerer answerer({c.button}, [&notReady, &c, folder, leaf] {
            if (c.button != IDOK) {
                return;
            }
            // Wine's dialog sometimes never gets to the start folder its callback selects (it stops walking
            // the shell's folders at a drive it cannot read): the folder is selected once more from here,
            // as a user would pick it, and OK is pressed once it is selected.
            HWND dialog = testing_support::FindMessageBox();
            SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(folder.c_str()));
            notReady = !testing_support::PumpMessagesUntil(
                [&] { return testing_support::FolderDialogSelection(dialog) == leaf; }, 30000);
        });
        const bool result = ShowFolderDialog(L"保存先フォルダ", Folder(), nullptr, path, BIF_RETURNONLYFSDIRS);
        ASSERT_TRUE(answerer.WaitForCount(1)) << "no dialog appeared";
        ASSERT_FALSE(notReady) << "the dialog never selected its start folder";
        EXPECT_TRUE(result);
        EXPECT_EQ(ToLower(path), ToLower(c.path));
    }
}
