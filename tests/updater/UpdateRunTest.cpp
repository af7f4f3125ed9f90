// The updater as a program against the update server faked on 127.0.0.1 and a fake player: a whole
// update, the ways a run ends early, and a close in the middle of the install.

#include "CWndMain/Update.h"
#include "foundation/PathUtil.h"
#include "foundation/StringUtil.h"
#include "tests/updater/UpdaterFixture.h"

#include <algorithm>

using namespace testing_support;
using namespace updater_testing;

namespace {

const std::wstring kNoArgumentsText = L"このファイルはVelaPlayerの自動更新を行うためのものです。\n"
                                      L"更新時にVelaPlayerから呼び出されるので単体で実行する必要はありません。";

class UpdateRunTest : public UpdaterProgramTest {
protected:
    // The program folder still holds the old install, untouched.
    void ExpectOldInstall() {
        EXPECT_TRUE(HoldsBytes(m_playerPath, m_playerBytes));
        EXPECT_EQ(ReadBytes(m_program + L"\\readme.txt"), "old readme");
        EXPECT_FALSE(FileExists(m_program + L"\\videoinfo"));
    }
    std::vector<std::wstring> Leftovers() {
        std::vector<std::wstring> left;
        EnumerateFiles(m_program, L"*.vela-*", left, false, true, true);
        return left;
    }
};

TEST_F(UpdateRunTest, UpdatesThePlayerAndStartsItAgain) {
    // What earlier runs left: an older archive and an unzip folder whose older release would be listed
    // first, beside a folder named like the program folder.
    WriteBytes(m_updater + L"\\new_velaplayer.zip", std::string(300000, 'o'));
    CreateDirectoryW((m_updater + L"\\unzip").c_str(), nullptr);
    CreateDirectoryW((m_updater + L"\\unzip\\program").c_str(), nullptr);
    CreateDirectoryW((m_updater + L"\\unzip\\velaplayer100").c_str(), nullptr);
    WriteBytes(m_updater + L"\\unzip\\velaplayer100\\readme.txt", "readme of 1.00");

    ProgramProcess player;
    HWND playerWindow = StartFakePlayer(player, true);
    ASSERT_NE(playerWindow, nullptr);
    ProgramProcess updater;
    HWND window = StartUpdater(updater, FullArguments());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(WindowText(window), L"VelaPlayerUpdate 1.40");

    // The player's window goes at once; its process still holds its files, and the run waits for it.
    ASSERT_TRUE(PumpMessagesUntil([&] { return !IsWindow(playerWindow); }, 20000));
    PumpMessagesFor(1500);
    EXPECT_EQ(LogOf(window).find(L"VelaPlayerの終了を確認しました"), std::wstring::npos);
    EXPECT_EQ(player.WaitForExit(0), -1);
    ReleasePlayer();
    EXPECT_EQ(player.WaitForExit(), 0);

    const std::wstring log = WaitForOutcome(window);
    const std::wstring base = m_fake.BaseUrl() + L"update/";
    EXPECT_TRUE(
        HoldsInOrder(log, {L"VelaPlayerの更新を開始します\r\n",
                           L"VelaPlayerの終了をチェックしています\r\n",
                           L"VelaPlayerを終了させています...\r\n",
                           L"保存のダイアログ等が出ている場合は、ダイアログを閉じて終了させて下さい\r\n",
                           L"VelaPlayerの終了を確認しました\r\n",
                           L"設定を読み込みます : " + m_updater + L"\\VelaPlayerUpdate.ini\r\n",
                           L"更新メッセージの確認を行っています...\r\n",
                           L"更新メッセージの確認を完了しました\r\n",
                           L"現在のバージョン : 1.28\r\n",
                           L"最新バージョン : 1.41\r\n",
                           L"ダウンロードURL : " + base + L"archive/velaplayer141.zip\r\n",
                           L"ダウンロードが完了しました : " + m_updater + L"\\new_velaplayer.zip\r\n",
                           L"ファイルの解凍が完了しました\r\n",
                           L"-FolderName : velaplayer141\r\n",
                           L"-DirVelaPlayer : " + m_program + L"\r\n",
                           L"Create : " + m_program + L"\\videoinfo\r\n",
                           L"ファイルの更新が完了しました\r\n",
                           L"不要なファイルの削除を完了しました\r\n",
                           std::wstring(68, L'-') + L"\r\n【更新内容】\r\n\r\n\r\n変更点その1\r\n変更点その2\r\n" +
                               std::wstring(68, L'-') + L"\r\n",
                           L"VelaPlayerを起動しています...\r\n"}));
    const std::wstring ending = L"VelaPlayerを起動しました\r\n■全ての処理が完了しました\r\n";
    EXPECT_EQ(log.substr(log.size() - std::min(log.size(), ending.size())), ending);

    // The release is installed over the old files, the player's own files stay, nothing is left over.
    EXPECT_TRUE(HoldsBytes(m_playerPath, m_playerBytes + "release 1.41"));
    EXPECT_EQ(ReadBytes(m_program + L"\\readme.txt"), "new readme");
    EXPECT_EQ(ReadBytes(m_program + L"\\videoinfo\\template.html"), "<html>1.41</html>");
    EXPECT_EQ(ReadBytes(m_program + L"\\velaplayer.ini"), "[main]\r\nDebugMode=1\r\n");
    EXPECT_TRUE(Leftovers().empty());
    EXPECT_FALSE(FileExists(m_updater + L"\\new_velaplayer.zip"));
    // The new player was started with the request to delete the updater's folder.
    ASSERT_TRUE(PumpMessagesUntil([&] { return PlayerStarts().size() == 2; }, 20000));
    const std::wstring restart = PlayerStarts()[1];
    EXPECT_NE(restart.find(m_playerPath), std::wstring::npos) << WideToUtf8(restart);
    EXPECT_EQ(restart.substr(restart.size() - 18), L" other -deletetemp");
    EXPECT_EQ(RequestedPaths(),
              (std::vector<std::wstring>{L"/update/message.txt", L"/update/version.txt", L"/update/",
                                         L"/update/archive/velaplayer141.zip", L"/update/history.txt"}));

    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(updater.WaitForExit(), 0);
}

// A run that ends before the install: its box, its last lines, what it asked the server for, and
// whether the player was closed.
struct EarlyEnd {
    const char* name;
    const wchar_t* arguments; // "%dir%": the quoted program folder
    bool withIni;
    const wchar_t* messagePage; // null: a page without blocks
    const wchar_t* versionPage;
    const wchar_t* box;    // null: none
    const wchar_t* ending; // an error message, or the whole information line
    bool information;
    bool playerClosed;
    std::vector<std::wstring> requests;
    const wchar_t* logged; // a line the run wrote on its way (null: none)
};

void PrintTo(const EarlyEnd& end, std::ostream* out) {
    *out << end.name;
}

class UpdateEndTest : public UpdateRunTest, public ::testing::WithParamInterface<EarlyEnd> {};

TEST_P(UpdateEndTest, EndsAsTheRunSays) {
    const EarlyEnd& c = GetParam();
    if (!c.withIni) {
        DeleteFileW((m_updater + L"\\VelaPlayerUpdate.ini").c_str());
    }
    if (c.messagePage != nullptr) {
        PutPage(L"message.txt", c.messagePage);
    }
    PutPage(L"version.txt", c.versionPage);
    std::wstring arguments = c.arguments;
    const size_t dir = arguments.find(L"%dir%");
    if (dir != std::wstring::npos) {
        arguments.replace(dir, 5, L"\"" + m_program + L"\"");
    }

    ProgramProcess player;
    HWND playerWindow = StartFakePlayer(player, false);
    ASSERT_NE(playerWindow, nullptr);
    ProgramProcess updater;
    HWND window = StartUpdater(updater, arguments);
    ASSERT_NE(window, nullptr);
    MessageBoxAnswerer answerer({IDOK}, updater.ProcessId());

    if (c.box != nullptr) {
        ASSERT_TRUE(answerer.WaitForCount(1, 30000));
        EXPECT_EQ(answerer.Seen()[0].caption, L"VelaPlayerUpdate");
        EXPECT_EQ(answerer.Seen()[0].text, c.box);
    }
    if (c.ending == nullptr) {
        // Nothing more to show: the window goes and the program ends.
        EXPECT_EQ(updater.WaitForExit(30000), 0);
    } else {
        const std::wstring log = WaitForOutcome(window);
        if (c.information) {
            EXPECT_EQ(log.substr(log.rfind(L"■情報 : ")), std::wstring(c.ending) + L"\r\n");
            EXPECT_EQ(log.find(L"◆エラーが発生しました"), std::wstring::npos);
        } else {
            EXPECT_TRUE(EndsWithError(log, c.ending));
        }
        EXPECT_EQ(answerer.Seen().size(), c.box != nullptr ? 1u : 0u);
        if (c.logged != nullptr) {
            EXPECT_NE(log.find(c.logged), std::wstring::npos) << WideToUtf8(c.logged);
        }
        PostMessageW(window, WM_CLOSE, 0, 0);
        EXPECT_EQ(updater.WaitForExit(), 0);
    }

    EXPECT_EQ(RequestedPaths(), c.requests);
    ExpectOldInstall();
    // The player is never started again after an early end.
    EXPECT_EQ(PlayerStarts().size(), 1u);
    if (c.playerClosed) {
        EXPECT_EQ(player.WaitForExit(), 0);
    } else {
        EXPECT_TRUE(IsWindow(playerWindow));
        PostMessageW(playerWindow, WM_CLOSE, 0, 0);
        EXPECT_EQ(player.WaitForExit(), 0);
    }
}

const std::wstring kMessage = L"/update/message.txt";
const std::wstring kVersion = L"/update/version.txt";

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Runs, UpdateEndTest,
    ::testing::Values(
        EarlyEnd{"NoArguments", L"", true, nullptr, L"1.41", kNoArgumentsText.c_str(), nullptr, false, false, {},
                 nullptr},
        EarlyEnd{"NoVersion", L"dir=%dir%", true, nullptr, L"1.41", nullptr,
                 L"コマンドラインにバージョン指定が見つかりません", false, true, {kMessage},
                 L"VelaPlayerの終了を確認しました\r\n"},
        EarlyEnd{"NoSettingsFile", L"ver=1.28 dir=%dir%", false, nullptr, L"1.41", nullptr,
                 L"設定ファイルが見つかりません", false, true, {}, L"VelaPlayerの終了を確認しました\r\n"},
        EarlyEnd{"LatestAlready", L"ver=1.41 dir=%dir%", true, nullptr, L"1.41", nullptr,
                 L"既に最新バージョンを使用しています", false, true, {kMessage, kVersion}, nullptr},
        EarlyEnd{"DialogThenGoesOn", L"ver=1.00 ver=1.28 dir=%dir%", true,
                 L"<html>action={dialog}\ndialog={\nお知らせです。\n二行目です。}</html>", L"1.28",
                 L"お知らせです。\n二行目です。", L"既に最新バージョンを使用しています", false, true,
                 {kMessage, kVersion}, L"現在のバージョン : 1.28\r\n"},
        EarlyEnd{"DialogAndExit", L"ver=1.28 dir=%dir%", true,
                 L"action={dialog exit}\ndialog={お知らせです。}\n"
                 L"exit={ただいま更新を停止しています。\\r\\n後ほどお試し下さい。}",
                 L"1.41", L"お知らせです。", L"■情報 : ただいま更新を停止しています。\r\n後ほどお試し下さい。", true,
                 true, {kMessage}, nullptr},
        EarlyEnd{"EmptyMessagePage", L"ver=1.28 dir=%dir%", true, L"", L"1.41", nullptr,
                 L"更新メッセージの確認に失敗しました", false, true, {kMessage}, nullptr}),
    [](const ::testing::TestParamInfo<EarlyEnd>& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(UpdateRunTest, WithoutTheFolderArgumentTheReleaseIsUnpackedButNotInstalled) {
    ProgramProcess updater;
    HWND window = StartUpdater(updater, L"ver=1.28");
    ASSERT_NE(window, nullptr);
    const std::wstring log = WaitForOutcome(window);
    EXPECT_TRUE(
        HoldsInOrder(log, {L"VelaPlayerが起動していないことを確認しました\r\n", L"ダウンロードが完了しました : ",
                           L"ファイルの解凍が完了しました\r\n", L"-FolderName : velaplayer141\r\n"}));
    EXPECT_TRUE(EndsWithError(log, L"コマンドラインにVelaPlayerのディレクトリが見つかりません"));
    EXPECT_EQ(ReadBytes(m_updater + L"\\unzip\\velaplayer141\\readme.txt"), "new readme");
    ExpectOldInstall();
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(updater.WaitForExit(), 0);
}

TEST_F(UpdateRunTest, AProgramFolderWithACharacterOutsideTheCodePageIsUpdated) {
    // "ó" and "Ł" are not in code page 932: the unzip library is given the folder's short form.
    const std::wstring moved = PathOf(L"Łódź VelaPlayer");
    ASSERT_TRUE(MoveFileW(m_program.c_str(), moved.c_str()));
    m_program = moved;
    m_updater = m_program + L"\\VelaPlayerUpdate";
    m_playerPath = m_program + L"\\VelaPlayer.exe";
    ProgramProcess updater;
    HWND window = StartUpdater(updater, FullArguments());
    ASSERT_NE(window, nullptr);
    const std::wstring log = WaitForOutcome(window);
    EXPECT_NE(log.find(L"VelaPlayerを起動しました\r\n■全ての処理が完了しました\r\n"), std::wstring::npos)
        << WideToUtf8(log);
    EXPECT_TRUE(HoldsBytes(m_playerPath, m_playerBytes + "release 1.41"));
    EXPECT_EQ(ReadBytes(m_program + L"\\videoinfo\\template.html"), "<html>1.41</html>");
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(updater.WaitForExit(), 0);
}

TEST_F(UpdateRunTest, AnInstallThatFailsPutsTheOldReleaseBack) {
    // Another program holds a file of the installation open: it can be neither replaced nor put aside.
    CFileHandle held(CreateFileW((m_program + L"\\readme.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                 OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(held);
    ProgramProcess updater;
    HWND window = StartUpdater(updater, FullArguments());
    ASSERT_NE(window, nullptr);
    const std::wstring log = WaitForOutcome(window);
    EXPECT_TRUE(HoldsInOrder(log, {L"-フォルダの上書きを開始します...\r\n",
                                   L"使用中のファイルは置き換えられません : " + m_program + L"\\readme.txt\r\n",
                                   L"◆エラーが発生しました\r\nException : ファイルの更新に失敗しました / Exception : "
                                   L"フォルダのコピー/上書きに失敗しました\r\nFile : InstallTransaction.cpp(",
                                   L")\r\nFile : Update.cpp("}));
    EXPECT_EQ(log.find(L"ファイルの更新が完了しました"), std::wstring::npos);
    held.Close();
    ExpectOldInstall();
    EXPECT_TRUE(HoldsBytes(m_program + L"\\velaplayer.ini", "[main]\r\nDebugMode=1\r\n"));
    EXPECT_TRUE(Leftovers().empty());
    EXPECT_TRUE(PlayerStarts().empty());
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(updater.WaitForExit(), 0);
}

TEST_F(UpdateRunTest, AClosedWindowLetsTheInstallFinishFirst) {
    // Enough files that the copy is still going when the close comes.
    for (int i = 0; i < 600; ++i) {
        m_release.push_back({"velaplayer141/data/file" + std::to_string(i) + ".dat",
                             std::string(2000, static_cast<char>('a' + i % 26)) + std::to_string(i)});
    }
    PutRelease();
    ProgramProcess updater;
    HWND window = StartUpdater(updater, FullArguments());
    ASSERT_NE(window, nullptr);
    // The copy's first line: the install has begun.
    const std::wstring copyStart = L"[" + m_updater + L"\\unzip\\program -> " + m_program + L"]\r\n";
    ASSERT_TRUE(PumpMessagesUntil([&] { return LogOf(window).find(copyStart) != std::wstring::npos; }, 60000))
        << WideToUtf8(LogOf(window));
    // Hundreds of files, each logged through the window, are not copied within one look at the log.
    ASSERT_EQ(LogOf(window).find(L"ファイルの更新が完了しました"), std::wstring::npos);
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(updater.WaitForExit(60000), 0);

    // Not a mixed install: every file of the release is in place, nothing staged is left.
    EXPECT_TRUE(HoldsBytes(m_playerPath, m_playerBytes + "release 1.41"));
    for (int i = 0; i < 600; ++i) {
        const std::wstring name = L"\\data\\file" + std::to_wstring(i) + L".dat";
        ASSERT_TRUE(
            HoldsBytes(m_program + name, std::string(2000, static_cast<char>('a' + i % 26)) + std::to_string(i)));
    }
    EXPECT_TRUE(Leftovers().empty());
}

TEST_F(UpdateRunTest, APlayerProcessThatOutlivesItsWindowIsWaitedForOnlyUpToTheBound) {
    ProgramProcess player;
    HWND playerWindow = StartFakePlayer(player, true);
    ASSERT_NE(playerWindow, nullptr);
    CWndMain run(nullptr, {}, m_updater);
    run.SetPlayerExitWait(1000);
    ClearLog();
    run.WaitForPlayerExit();
    EXPECT_FALSE(IsWindow(playerWindow));
    // The bound passed with the process still there, and the run went on.
    EXPECT_EQ(player.WaitForExit(0), -1);
    EXPECT_TRUE(
        HoldsInOrder(LogText(), {L"VelaPlayerを終了させています...\r\n",
                                 L"VelaPlayerのプロセスが終了しないまま待ち時間を過ぎました。更新を続けます\r\n",
                                 L"VelaPlayerの終了を確認しました\r\n"}));
    ReleasePlayer();
    EXPECT_EQ(player.WaitForExit(), 0);
}

} // namespace
