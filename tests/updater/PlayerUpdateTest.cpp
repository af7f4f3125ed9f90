// The player's side of an update: its check reads the version page, asks, replaces the updater's
// folder from its archive and starts the updater there, which closes it, installs the release and
// starts the player again; and the restart's "other -deletetemp".

#include "foundation/Handles.h"
#include "foundation/PathUtil.h"
#include "foundation/StringUtil.h"
#include "tests/updater/UpdaterFixture.h"

using namespace testing_support;
using namespace updater_testing;

namespace {

class PlayerUpdateTest : public UpdaterProgramTest {
protected:
    // The real player in the program folder, as a known user who lets it look for new versions.
    void InstallRealPlayer() {
        UpdaterProgramTest::InstallRealPlayer(
            "[main]\r\nLastBootVer=128\r\nFirstBoot=0\r\nNotifyVerup=1\r\nLastNotifyUpdate=0\r\n"
            "ServiceBaseUrl=http://127.0.0.1:9/\r\n");
    }
    // The archive keeps the updater's folder; the one in the program folder is an old copy. The
    // archived folder's path.
    std::wstring ArchiveTheUpdater() {
        const std::wstring archived = m_program + L"\\archive\\VelaPlayerUpdate";
        CreateDirectoryW((m_program + L"\\archive").c_str(), nullptr);
        EXPECT_EQ(MoveFileW(m_updater.c_str(), archived.c_str()), TRUE);
        CreateDirectoryW(m_updater.c_str(), nullptr);
        WriteBytes(m_updater + L"\\old.txt", "from an earlier update");
        return archived;
    }
    // Pumps until the player's log holds line.
    static bool WaitForPlayerLine(DWORD processId, const std::wstring& line) {
        return PumpMessagesUntil([&] { return PlayerLog(processId).find(line + L"\r\n") != std::wstring::npos; },
                                 30000);
    }
};

TEST_F(PlayerUpdateTest, TheCheckStartsTheUpdaterFromAFreshCopyOfItsFolder) {
    InstallRealPlayer();
    const std::wstring archived = ArchiveTheUpdater();

    ProgramProcess player;
    ASSERT_TRUE(player.Start(m_playerPath));
    MessageBoxAnswerer answerer({IDYES}, player.ProcessId());
    ASSERT_TRUE(answerer.WaitForCount(1, 30000)) << WideToUtf8(PlayerLog(player.ProcessId()));
    EXPECT_EQ(answerer.Seen()[0].caption, L"VelaPlayer");
    EXPECT_EQ(answerer.Seen()[0].text, L"新しいバージョン(Ver.1.41)が公開されています。\n更新しますか？");

    HWND window = nullptr;
    ASSERT_TRUE(PumpMessagesUntil(
        [&] { return (window = FindWindowW(L"CBaseDebug", L"VelaPlayerUpdate 1.40")) != nullptr; }, 30000));
    CStrayProcess updater(window);
    // The updater closes the player, installs the release and starts the new player.
    EXPECT_EQ(player.WaitForExit(30000), 0);
    const std::wstring log = WaitForOutcome(window);
    EXPECT_TRUE(HoldsInOrder(log, {L"VelaPlayerを終了させています...\r\n", L"現在のバージョン : 1.28\r\n",
                                   L"-DirVelaPlayer : " + m_program + L"\r\n", L"ファイルの更新が完了しました\r\n",
                                   L"VelaPlayerを起動しました\r\n■全ての処理が完了しました\r\n"}));
    EXPECT_FALSE(FileExists(m_updater + L"\\old.txt"));
    EXPECT_TRUE(HoldsBytes(m_updater + L"\\unzip32.dll", ReadBytes(archived + L"\\unzip32.dll")));
    EXPECT_TRUE(HoldsBytes(m_playerPath, m_playerBytes + "release 1.41"));
    ASSERT_TRUE(PumpMessagesUntil([&] { return PlayerStarts().size() == 1; }, 20000));
    const std::wstring restart = PlayerStarts()[0];
    EXPECT_EQ(restart.substr(restart.size() - 18), L" other -deletetemp");
    // The player asked only for the version page; the updater for the rest.
    EXPECT_EQ(RequestedPaths(),
              (std::vector<std::wstring>{L"/update/version.txt", L"/update/message.txt", L"/update/version.txt",
                                         L"/update/", L"/update/archive/velaplayer141.zip", L"/update/history.txt"}));

    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_TRUE(updater.WaitForExit());
}

TEST_F(PlayerUpdateTest, AnErrorPageIsNoVersion) {
    InstallRealPlayer();
    const std::wstring archived = ArchiveTheUpdater();
    // Read as a version, "<html>..." would sort above "1.28".
    const std::wstring url = m_fake.BaseUrl() + L"update/no-such-version.txt";
    WriteBytes(archived + L"\\VelaPlayerUpdate.ini", "[Update]\r\nUrlVersion=" + WideToUtf8(url) + "\r\n");

    ProgramProcess player;
    ASSERT_TRUE(player.Start(m_playerPath));
    MessageBoxAnswerer answerer({IDNO}, player.ProcessId());
    const std::wstring failed = L"最新バージョンの取得に失敗しました : " + url + L"\r\n";
    // Either ends the check: the failure's line, or the question about the error page's "version".
    EXPECT_TRUE(PumpMessagesUntil(
        [&] { return !answerer.Seen().empty() || PlayerLog(player.ProcessId()).find(failed) != std::wstring::npos; },
        30000));
    EXPECT_NE(PlayerLog(player.ProcessId()).find(failed), std::wstring::npos)
        << WideToUtf8(PlayerLog(player.ProcessId()));
    EXPECT_TRUE(answerer.Seen().empty());
    EXPECT_EQ(RequestedPaths(), std::vector<std::wstring>{L"/update/no-such-version.txt"});
    PostMessageW(player.WaitForWindow(L"CVelaPlayer"), WM_CLOSE, 0, 0);
    EXPECT_EQ(player.WaitForExit(), 0);
}

TEST_F(PlayerUpdateTest, AnUpdaterFolderThatCannotBeReplacedIsNotStarted) {
    InstallRealPlayer();
    ArchiveTheUpdater();
    // A file of the old copy in use: the folder cannot be deleted, and a copy would merge into it.
    CFileHandle held(CreateFileW((m_updater + L"\\old.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                 OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(held);

    ProgramProcess player;
    ASSERT_TRUE(player.Start(m_playerPath));
    MessageBoxAnswerer answerer({IDYES}, player.ProcessId());
    ASSERT_TRUE(answerer.WaitForCount(1, 30000)) << WideToUtf8(PlayerLog(player.ProcessId()));
    EXPECT_TRUE(WaitForPlayerLine(player.ProcessId(), L"更新プログラムのフォルダの削除に失敗しました : " + m_updater))
        << WideToUtf8(PlayerLog(player.ProcessId()));
    // Nothing was copied into the old folder and no updater runs from it.
    EXPECT_FALSE(FileExists(m_updater + L"\\VelaPlayerUpdate.exe"));
    EXPECT_EQ(FindWindowW(L"CBaseDebug", L"VelaPlayerUpdate 1.40"), nullptr);
    HWND main = player.WaitForWindow(L"CVelaPlayer");
    EXPECT_TRUE(IsWindow(main));
    held.Close();
    PostMessageW(main, WM_CLOSE, 0, 0);
    EXPECT_EQ(player.WaitForExit(), 0);
}

TEST_F(PlayerUpdateTest, TheRestartDeletesTheUpdatersFolder) {
    InstallRealPlayer();
    WriteBytes(m_program + L"\\velaplayer.ini", "[main]\r\nLastBootVer=128\r\nFirstBoot=0\r\nNotifyVerup=0\r\n");
    CreateDirectoryW((m_updater + L"\\unzip").c_str(), nullptr);
    CreateDirectoryW((m_updater + L"\\unzip\\program").c_str(), nullptr);
    WriteBytes(m_updater + L"\\unzip\\program\\readme.txt", "unpacked");

    ProgramProcess player;
    ASSERT_TRUE(player.Start(m_playerPath, L"other -deletetemp"));
    HWND main = player.WaitForWindow(L"CVelaPlayer");
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(PumpMessagesUntil([&] { return !FileExists(m_updater); }, 20000));
    EXPECT_TRUE(PumpMessagesUntil([&] {
        return PlayerLog(player.ProcessId()).find(L"自動更新で使用した一時ファイルを削除しました\r\n") !=
               std::wstring::npos;
    }));
    PostMessageW(main, WM_CLOSE, 0, 0);
    EXPECT_EQ(player.WaitForExit(), 0);
}

} // namespace
