#pragma once
// A player's folder with the updater's copy inside it, the update server faked on 127.0.0.1, and the
// updater, the fake player (fake_player.exe as VelaPlayer.exe) and the real player run from there.

#include "tests/fakeservice/FakeService.h"
#include "tests/support/TestSupport.h"
#include "tests/updater/ZipWriter.h"

#include <string>
#include <vector>

namespace updater_testing {

// Ends a process that a test did not start itself, when it is still running at the end.
class CStrayProcess {
public:
    explicit CStrayProcess(HWND window) {
        DWORD processId = 0;
        GetWindowThreadProcessId(window, &processId);
        m_process.Reset(OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, processId));
    }
    ~CStrayProcess() {
        if (m_process && WaitForSingleObject(m_process.Get(), 0) == WAIT_TIMEOUT) {
            TerminateProcess(m_process.Get(), 1);
        }
    }
    bool WaitForExit() {
        return testing_support::PumpMessagesUntil(
            [&] { return WaitForSingleObject(m_process.Get(), 0) == WAIT_OBJECT_0; }, 20000);
    }

private:
    CKernelHandle m_process;
};

class UpdaterProgramTest : public testing_support::TempFolderTest {
public:
    static std::string FileBytes(const std::wstring& path) { return ReadBytes(path); }

protected:
    void SetUp() override;

    // Puts a page (text, sent in the ANSI code page) or a file of the update server below "update/".
    void PutPage(const std::wstring& path, const std::wstring& text);
    void PutFile(const std::wstring& path, const std::string& bytes);
    // Puts m_release as the archive the link page names.
    void PutRelease();
    // The settings file beside the updater, with the four page addresses on the fake.
    void WriteUpdaterIni(const std::wstring& folder);

    // The real player in place of the fake one, with these settings (velaplayer.ini).
    void InstallRealPlayer(const std::string& settings);
    // The log of the player (the process's information window).
    static std::wstring PlayerLog(DWORD processId);

    // Starts the fake player; with hold it lives on after its window is gone, until ReleasePlayer.
    HWND StartFakePlayer(testing_support::ProgramProcess& player, bool hold);
    void ReleasePlayer();
    // Starts the updater of the program folder's copy; its log window.
    HWND StartUpdater(testing_support::ProgramProcess& updater, const std::wstring& arguments);
    // Pumps until the run has written its outcome (completion, information or a whole error text) or
    // a minute has passed; the log then.
    static std::wstring WaitForOutcome(HWND window);
    static std::wstring LogOf(HWND window);
    // The command lines the fake player was started with, oldest first.
    std::vector<std::wstring> PlayerStarts() const;
    // The paths the updater asked the fake for, oldest first.
    std::vector<std::wstring> RequestedPaths() const;
    // The arguments "ver=1.28" and the program folder as the player passes them.
    std::wstring FullArguments() const;

    testing_support::FakeService m_fake;
    std::wstring m_program;    // the player's folder ("dir=")
    std::wstring m_updater;    // its "VelaPlayerUpdate" folder, where the updater runs from
    std::wstring m_playerPath; // m_program + "\VelaPlayer.exe"
    std::string m_playerBytes; // the fake player as installed before the update
    std::vector<ZipItem> m_release;

private:
    std::wstring m_holdName;
    CEventHandle m_hold;
};

// Whether log ends with the error outcome of message raised in Update.cpp.
::testing::AssertionResult EndsWithError(const std::wstring& log, const std::wstring& message);
// Whether the file holds exactly these bytes (a program's bytes are not printed when it does not).
::testing::AssertionResult HoldsBytes(const std::wstring& path, const std::string& bytes);
// Whether every piece occurs in log, in this order.
::testing::AssertionResult HoldsInOrder(const std::wstring& log, const std::vector<std::wstring>& pieces);

} // namespace updater_testing
