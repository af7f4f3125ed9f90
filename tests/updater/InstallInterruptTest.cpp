// An install cut off midway: the updater is killed (TerminateProcess) at each step of a real install
// and the updater or the player is started again; the program folder then holds the whole old release
// or the whole new one, byte for byte, and the player starts. A swap that fails midway is undone, and a
// session end that comes during the install waits for it. The updater here is the test build that stops
// at a step (InstallStops.cpp).

#include "foundation/InstallJournal.h"
#include "foundation/PathUtil.h"
#include "foundation/StringUtil.h"
#include "tests/updater/UpdaterFixture.h"

#include <algorithm>
#include <atomic>
#include <thread>

using namespace testing_support;
using namespace updater_testing;

namespace {

// The steps of the install of InterruptTest's release (VelaPlayer.exe of several pieces, readme.txt,
// docs\manual.txt in a new folder), each as often as it comes.
const std::vector<std::wstring> kInstallSteps = {
    L"staging: journal written", L"staging: folder made",      L"staging: copied",        L"staging: copied",
    L"staging: copied",          L"staging: partly copied",    L"staging: partly copied", L"staging: old file kept",
    L"staging: old file kept",   L"swapping: journal written", L"swapping: replaced",     L"swapping: replaced",
    L"swapping: replaced",       L"end: old file deleted",     L"end: old file deleted",  L"end: journal deleted",
};

class InterruptTest : public UpdaterProgramTest {
protected:
    void SetUp() override {
        UpdaterProgramTest::SetUp();
        // The real player, which finishes an interrupted install when it starts; offline and asking nothing.
        InstallRealPlayer("[main]\r\nLastBootVer=128\r\nFirstBoot=0\r\nNotifyVerup=0\r\nOfflineMode=1\r\n");
        m_oldPlayer = ReadBytes(m_playerPath);
        m_newPlayer = m_oldPlayer + "release 1.41";
        m_release = {
            {"velaplayer141/", ""},
            {"velaplayer141/VelaPlayer.exe", m_newPlayer},
            {"velaplayer141/readme.txt", "new readme", true},
            {"velaplayer141/docs/manual.txt", "manual 1.41"},
        };
        PutRelease();
        ASSERT_TRUE(CopyFileW(CopyProgramTo(L"updater_stops.exe", Folder()).c_str(),
                              (m_updater + L"\\VelaPlayerUpdate.exe").c_str(), FALSE));
        m_events =
            L"VelaInstallStop-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(GetTickCount());
        m_reached.Reset(CreateEventW(nullptr, TRUE, FALSE, (m_events + L"-reached").c_str()));
        m_go.Reset(CreateEventW(nullptr, TRUE, FALSE, (m_events + L"-go").c_str()));
    }

    // Starts the updater for the whole update; it stops at the step (its number or name) until m_go is
    // set, when stopAt is not empty.
    HWND StartUpdaterStoppingAt(ProgramProcess& updater, const std::wstring& stopAt) {
        SetEnvironmentVariableW(L"VELA_INSTALL_STOP", stopAt.empty() ? nullptr : stopAt.c_str());
        SetEnvironmentVariableW(L"VELA_INSTALL_EVENTS", m_events.c_str());
        SetEnvironmentVariableW(L"VELA_INSTALL_STEPS", PathOf(L"steps.txt").c_str());
        HWND window = StartUpdater(updater, FullArguments());
        for (const wchar_t* name : {L"VELA_INSTALL_STOP", L"VELA_INSTALL_EVENTS", L"VELA_INSTALL_STEPS"}) {
            SetEnvironmentVariableW(name, nullptr);
        }
        return window;
    }
    bool WaitUntilStopped() {
        return PumpMessagesUntil([&] { return WaitForSingleObject(m_reached.Get(), 0) == WAIT_OBJECT_0; }, 60000);
    }
    // The steps the updater passed, in order.
    std::vector<std::wstring> Steps() const { return Split(Utf8ToWide(ReadBytes(PathOf(L"steps.txt"))), L"\n", true); }

    // The new player that the updater started at the end of its run, closed.
    void CloseRestartedPlayer() {
        HWND main = nullptr;
        ASSERT_TRUE(PumpMessagesUntil([&] { return (main = FindWindowW(L"CVelaPlayer", nullptr)) != nullptr; }, 30000));
        CStrayProcess player(main);
        PostMessageW(main, WM_CLOSE, 0, 0);
        EXPECT_TRUE(player.WaitForExit());
    }

    enum class Release { kOld, kNew, kMixed };
    // Which release the program folder holds; what is not one whole release is told in detail.
    Release HeldRelease(std::string& detail) const {
        std::vector<std::wstring> left;
        EnumerateFiles(m_program, L"*.vela-*", left, true, true, true);
        for (const std::wstring& path : left) {
            detail += "left over: " + WideToUtf8(path) + "\n";
        }
        const std::string player = ReadBytes(m_playerPath);
        const std::string readme = ReadBytes(m_program + L"\\readme.txt");
        const bool docs = FileExists(m_program + L"\\docs");
        if (left.empty() && player == m_oldPlayer && readme == "old readme" && !docs) {
            return Release::kOld;
        }
        if (left.empty() && player == m_newPlayer && readme == "new readme" &&
            ReadBytes(m_program + L"\\docs\\manual.txt") == "manual 1.41") {
            return Release::kNew;
        }
        detail += "VelaPlayer.exe: " +
                  std::string(player == m_oldPlayer   ? "old"
                              : player == m_newPlayer ? "new"
                                                      : std::to_string(player.size()) + " bytes") +
                  "; readme.txt: " + readme + "; docs: " + (docs ? "there" : "none");
        return Release::kMixed;
    }

    std::string m_oldPlayer;
    std::string m_newPlayer;
    std::wstring m_events;
    CEventHandle m_reached;
    CEventHandle m_go;
};

TEST_F(InterruptTest, AnUninterruptedInstallPassesTheStepsTheKillsCover) {
    ProgramProcess updater;
    HWND window = StartUpdaterStoppingAt(updater, L"");
    ASSERT_NE(window, nullptr);
    const std::wstring log = WaitForOutcome(window);
    EXPECT_NE(log.find(L"■全ての処理が完了しました"), std::wstring::npos) << WideToUtf8(log);
    std::vector<std::wstring> steps = Steps();
    std::vector<std::wstring> expected = kInstallSteps;
    std::sort(steps.begin(), steps.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(steps, expected);
    std::string detail;
    EXPECT_EQ(HeldRelease(detail), Release::kNew) << detail;
    CloseRestartedPlayer();
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(updater.WaitForExit(), 0);
}

struct Kill {
    int step;        // from 1
    bool playerNext; // the player is started after the kill, else the updater
};

void PrintTo(const Kill& kill, std::ostream* out) {
    *out << "step " << kill.step << (kill.playerNext ? ", then the player" : ", then the updater");
}

class InstallKillTest : public InterruptTest, public ::testing::WithParamInterface<Kill> {};

TEST_P(InstallKillTest, LeavesOneWholeReleaseAndAPlayerThatStarts) {
    const Kill& kill = GetParam();
    ProgramProcess updater;
    HWND window = StartUpdaterStoppingAt(updater, std::to_wstring(kill.step));
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(WaitUntilStopped()) << WideToUtf8(LogOf(window));
    const std::vector<std::wstring> steps = Steps();
    ASSERT_EQ(steps.size(), static_cast<size_t>(kill.step));
    const std::wstring step = steps.back();
    SCOPED_TRACE(WideToUtf8(step));
    ASSERT_TRUE(updater.Terminate());
    // Until the swap begins no target was touched: the install is undone. From then on it is finished.
    const bool staged = step.rfind(L"staging:", 0) == 0;

    std::string detail;
    std::wstring recovered;
    if (kill.playerNext) {
        ProgramProcess player;
        ASSERT_TRUE(player.Start(m_playerPath)) << "CreateProcess error " << GetLastError();
        HWND main = player.WaitForWindow(L"CVelaPlayer", 30000);
        ASSERT_NE(main, nullptr);
        // The running player cannot replace its own file: its start undoes an install whose new
        // VelaPlayer.exe is not in place yet, and finishes one whose VelaPlayer.exe is.
        const Release held = HeldRelease(detail);
        EXPECT_EQ(held, staged ? Release::kOld : held == Release::kOld ? Release::kOld : Release::kNew) << detail;
        recovered = PlayerLog(player.ProcessId());
        PostMessageW(main, WM_CLOSE, 0, 0);
        EXPECT_EQ(player.WaitForExit(30000), 0);
    } else {
        // Run again as the latest release, the updater ends after its start, which mends the folder.
        ProgramProcess again;
        ASSERT_TRUE(again.Start(m_updater + L"\\VelaPlayerUpdate.exe", L"ver=1.41 dir=\"" + m_program + L"\""));
        HWND againWindow = again.WaitForWindow(L"CBaseDebug");
        ASSERT_NE(againWindow, nullptr);
        recovered = WaitForOutcome(againWindow);
        EXPECT_TRUE(EndsWithError(recovered, L"既に最新バージョンを使用しています"));
        EXPECT_EQ(HeldRelease(detail), staged ? Release::kOld : Release::kNew) << detail;
        PostMessageW(againWindow, WM_CLOSE, 0, 0);
        EXPECT_EQ(again.WaitForExit(), 0);

        ProgramProcess player;
        ASSERT_TRUE(player.Start(m_playerPath)) << "CreateProcess error " << GetLastError();
        HWND main = player.WaitForWindow(L"CVelaPlayer", 30000);
        ASSERT_NE(main, nullptr);
        PostMessageW(main, WM_CLOSE, 0, 0);
        EXPECT_EQ(player.WaitForExit(30000), 0);
    }
    // The last step removed the journal: there was nothing left to mend.
    if (step != kInstallSteps.back()) {
        const bool said =
            recovered.find(L"中断された更新を完了しました : " + m_program + L"\r\n") != std::wstring::npos ||
            recovered.find(L"中断された更新を元に戻しました : " + m_program + L"\r\n") != std::wstring::npos;
        EXPECT_TRUE(said) << WideToUtf8(recovered);
    }
}

std::vector<Kill> AllKills() {
    std::vector<Kill> kills;
    for (int step = 1; step <= static_cast<int>(kInstallSteps.size()); ++step) {
        kills.push_back({step, step % 2 == 1});
    }
    return kills;
}

INSTANTIATE_TEST_SUITE_P(Steps, InstallKillTest, ::testing::ValuesIn(AllKills()),
                         [](const ::testing::TestParamInfo<Kill>& info) {
                             return "Step" + std::to_string(info.param.step) +
                                    (info.param.playerNext ? "ThenPlayer" : "ThenUpdater");
                         });

// The player's start mends an install cut off during the swap while another program (a virus scanner,
// say) holds the files beside the player open, so that it can neither finish nor undo at once. The
// player still starts, and once the files are let go its next start leaves one whole release: its own
// running file, the one file it can never replace or put back, holds the new release only once every
// other file does.
class SwapKillTest : public InterruptTest, public ::testing::WithParamInterface<int> {};

TEST_P(SwapKillTest, ThePlayerMendsItAlsoWhenItsFilesWereHeldOpenAtItsStart) {
    // A file listed after the player's, as "videoinfo" is in a folder's listing on Windows.
    CreateDirectoryW((m_program + L"\\videoinfo").c_str(), nullptr);
    WriteBytes(m_program + L"\\videoinfo\\template.html", "<html>old</html>");
    m_release.push_back({"velaplayer141/videoinfo/template.html", "<html>1.41</html>"});
    PutRelease();
    // The steps before the first replacement: those of InterruptTest's release, and the copy and the old
    // file's copy of the added one.
    const size_t swapBegins =
        std::find(kInstallSteps.begin(), kInstallSteps.end(), L"swapping: replaced") - kInstallSteps.begin() + 2;
    ProgramProcess updater;
    HWND window = StartUpdaterStoppingAt(updater, std::to_wstring(swapBegins + GetParam()));
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(WaitUntilStopped()) << WideToUtf8(LogOf(window));
    ASSERT_EQ(Steps().back(), L"swapping: replaced");
    ASSERT_TRUE(updater.Terminate());

    std::vector<CFileHandle> held;
    for (const wchar_t* name : {L"readme.txt", L"docs\\manual.txt", L"videoinfo\\template.html"}) {
        CFileHandle file(CreateFileW((m_program + L"\\" + name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                     OPEN_EXISTING, 0, nullptr));
        if (file) {
            held.push_back(std::move(file));
        }
    }
    ASSERT_FALSE(held.empty());
    std::wstring logs;
    for (int start = 1; start <= 2; ++start) {
        ProgramProcess player;
        ASSERT_TRUE(player.Start(m_playerPath)) << "CreateProcess error " << GetLastError();
        HWND main = player.WaitForWindow(L"CVelaPlayer", 30000);
        ASSERT_NE(main, nullptr) << "start " << start;
        logs += PlayerLog(player.ProcessId());
        PostMessageW(main, WM_CLOSE, 0, 0);
        EXPECT_EQ(player.WaitForExit(30000), 0);
        held.clear();
    }
    std::string detail;
    const Release release = HeldRelease(detail);
    EXPECT_NE(release, Release::kMixed) << detail << "\n" << WideToUtf8(logs);
    EXPECT_EQ(ReadBytes(m_program + L"\\videoinfo\\template.html"),
              release == Release::kNew ? "<html>1.41</html>" : "<html>old</html>");
    EXPECT_FALSE(FileExists(m_program + L"\\" + kInstallJournalName));
}

INSTANTIATE_TEST_SUITE_P(Replacements, SwapKillTest, ::testing::Values(1, 2, 3, 4),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "KilledAfterReplacement" + std::to_string(info.param);
                         });

TEST_F(InterruptTest, ASwapThatFailsMidwayPutsTheOldReleaseBack) {
    ProgramProcess updater;
    HWND window = StartUpdaterStoppingAt(updater, L"swapping: journal written");
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(WaitUntilStopped()) << WideToUtf8(LogOf(window));
    // Held as by a player whose process had not ended yet: the other files are replaced before it.
    CFileHandle held(
        CreateFileW(m_playerPath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(held);
    SetEvent(m_go.Get());
    const std::wstring log = WaitForOutcome(window);
    EXPECT_TRUE(HoldsInOrder(log, {L"ファイルを置き換えられませんでした : " + m_playerPath + L"\r\nError : ",
                                   L"◆エラーが発生しました\r\nException : ファイルの更新に失敗しました / Exception : "
                                   L"フォルダのコピー/上書きに失敗しました\r\nFile : InstallTransaction.cpp(",
                                   L")\r\nFile : Update.cpp("}));
    EXPECT_EQ(log.find(L"VelaPlayerを起動しています"), std::wstring::npos);
    held.Close();
    // The release's two other files had taken their places when the swap failed.
    const std::vector<std::wstring> steps = Steps();
    EXPECT_EQ(std::count(steps.begin(), steps.end(), L"swapping: replaced"), 2);
    std::string detail;
    EXPECT_EQ(HeldRelease(detail), Release::kOld) << detail;
    EXPECT_FALSE(FileExists(m_program + L"\\" + kInstallJournalName));
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(updater.WaitForExit(30000), 0);
}

TEST_F(InterruptTest, ASessionEndWaitsForTheInstall) {
    ProgramProcess updater;
    HWND window = StartUpdaterStoppingAt(updater, L"swapping: replaced");
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(WaitUntilStopped()) << WideToUtf8(LogOf(window));

    std::atomic<bool> answered{false};
    std::atomic<LRESULT> answer{0};
    std::thread session([&] {
        DWORD_PTR result = 0;
        SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, 0, SMTO_BLOCK, 120000, &result);
        answer = static_cast<LRESULT>(result);
        answered = true;
    });
    // Halfway through the swap: the session's end is not agreed to.
    PumpMessagesFor(1500);
    EXPECT_FALSE(answered);
    SetEvent(m_go.Get());
    EXPECT_TRUE(PumpMessagesUntil([&] { return answered.load(); }, 60000));
    session.join();
    EXPECT_EQ(answer, TRUE);
    // When it was agreed to, the install was whole.
    std::string detail;
    EXPECT_EQ(HeldRelease(detail), Release::kNew) << detail;
    EXPECT_FALSE(FileExists(m_program + L"\\" + kInstallJournalName));
    EXPECT_NE(WaitForOutcome(window).find(L"■全ての処理が完了しました"), std::wstring::npos);
    CloseRestartedPlayer();
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(updater.WaitForExit(30000), 0);
}

} // namespace
