// The steps called directly: the version order and the history entry with its errors, which are
// logged and never end the run, against the fake's update pages; the install of a release whose
// folder is named like the program folder.

#include "CWndMain/Update.h"
#include "CWndMain/UpdateException.h"
#include "client/HttpAccess.h"
#include "foundation/PathUtil.h"
#include "foundation/StringUtil.h"
#include "tests/fakeservice/FakeService.h"
#include "tests/support/TestSupport.h"
#include "tests/updater/ZipWriter.h"

using namespace testing_support;

namespace {

class UpdateStepsTest : public TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        ASSERT_TRUE(m_fake.IsRunning());
    }
    // A run whose settings file gives the page at "update/" + path for key; the page holds text, or is
    // missing (a 404) when text is null.
    void PrepareRun(const wchar_t* key, const std::wstring& path, const wchar_t* text) {
        if (text != nullptr) {
            std::string reply;
            ASSERT_TRUE(
                PostURLData(m_fake.BaseUrl() + L"_fake/update/" + path, L"text/plain", WideToAnsi(text), reply));
        }
        WriteBytes(PathOf(L"VelaPlayerUpdate.ini"),
                   "[Update]\r\n" + WideToUtf8(key) + "=" + WideToUtf8(m_fake.BaseUrl() + L"update/" + path) + "\r\n");
    }

    FakeService m_fake;
};

TEST_F(UpdateStepsTest, TheVersionPageIsComparedAsText) {
    struct Case {
        const wchar_t* page;  // null: none (404)
        const wchar_t* error; // null: the update goes on
    };
    const Case cases[] = {
        {L"1.40", nullptr},
        {L"1.28", L"既に最新バージョンを使用しています"},
        {L"1.27", L"既に最新バージョンを使用しています"},
        // The running version is the beginning of the page's text, so it is the smaller one.
        {L"1.28\n", nullptr},
        {nullptr, L"最新バージョンの取得(URLアクセス)に失敗しました"},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page != nullptr ? WideToUtf8(c.page) : "none");
        PrepareRun(L"UrlVersion", L"version" + std::to_wstring(++number) + L".txt", c.page);
        CWndMain run(nullptr, {L"ver=1.28"}, Folder());
        run.LoadUpdateSettings();
        ClearLog();
        try {
            run.CheckVersion();
            EXPECT_EQ(c.error, nullptr);
            EXPECT_EQ(LogText(), L"現在のバージョン : 1.28\r\n最新バージョンの確認を行います...\r\n最新バージョン : " +
                                     std::wstring(c.page) + L"\r\n");
        } catch (const utl::exception::Exception& error) {
            ASSERT_NE(c.error, nullptr) << WideToUtf8(error.Message());
            EXPECT_EQ(error.Message(), c.error);
        }
    }
}

TEST_F(UpdateStepsTest, TheHistoryEntryIsLoggedOrItsErrorIs) {
    const std::wstring rule(68, L'-');
    struct Case {
        const char* name;
        const wchar_t* page; // null: none (404)
        std::wstring logged; // after "更新内容を取得しています..."
    };
    const Case cases[] = {
        {"newest entry", L"更新履歴\nv1.41\n\t追加\n\t\t詳細\n2026/12/01\nv1.40\n\t前回\n2026/11/01\n",
         rule + L"\r\n【更新内容】\r\n\r\n\r\n追加\r\n\t詳細\r\n" + rule + L"\r\n"},
        {"no dated line after it", L"v1.41\n\t追加\n",
         L"Exception : 更新履歴の抽出に失敗しました\r\nFile : Update.cpp("},
        {"no page", nullptr, L"Exception : 更新履歴の取得に失敗しました\r\nFile : Update.cpp("},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PrepareRun(L"UrlHistory", L"history" + std::to_wstring(++number) + L".txt", c.page);
        CWndMain run(nullptr, {}, Folder());
        run.LoadUpdateSettings();
        ClearLog();
        EXPECT_NO_THROW(run.ShowHistory());
        const std::wstring log = LogText();
        const std::wstring head = L"更新内容を取得しています...\r\n";
        ASSERT_EQ(log.compare(0, head.size(), head), 0) << WideToUtf8(log);
        EXPECT_EQ(log.compare(head.size(), c.logged.size(), c.logged), 0) << WideToUtf8(log);
    }
}

TEST_F(UpdateStepsTest, AReleaseFolderNamedLikeTheProgramFolderButForCaseIsInstalled) {
    // One folder on NTFS: taken for a leftover of another name, it would be deleted with the release.
    const std::wstring program = PathOf(L"VelaPlayer");
    CreateDirectoryW(program.c_str(), nullptr);
    WriteBytes(program + L"\\readme.txt", "old readme");
    WriteBytes(PathOf(L"new_velaplayer.zip"), updater_testing::MakeZip({{"velaplayer/readme.txt", "new readme", true},
                                                                        {"velaplayer/new.txt", "new"}}));
    CWndMain run(nullptr, {L"dir=" + program}, Folder());
    ClearLog();
    run.InstallUpdate();
    EXPECT_EQ(ReadBytes(program + L"\\readme.txt"), "new readme");
    EXPECT_EQ(ReadBytes(program + L"\\new.txt"), "new");
    const std::wstring log = LogText();
    EXPECT_NE(log.find(L"-FolderName : velaplayer\r\n"), std::wstring::npos) << WideToUtf8(log);
    EXPECT_EQ(log.find(L"既に存在している一時フォルダを削除しています"), std::wstring::npos) << WideToUtf8(log);
    EXPECT_FALSE(FileExists(PathOf(L"new_velaplayer.zip")));
}

} // namespace
