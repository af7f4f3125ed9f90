/*
 * Builds, for each updater program test, a temporary install: a program folder holding the fake
 * player as VelaPlayer.exe, an old readme and the player's settings, and an updater subfolder
 * holding the updater, unzip32.dll and a settings file that points at the fake service. Pages and
 * the release archive are placed on the fake service by posting them under "_fake/update/"; the
 * updater then fetches them under "update/". The helpers start the player and the updater, read
 * the updater's log from its window, and wait for that log to show an ending. A test that changes
 * m_release must call PutRelease again before it starts the updater.
 */
#include "tests/updater/UpdaterFixture.h"

#include "client/HttpAccess.h"
#include "foundation/StringUtil.h"

#include <algorithm>

using namespace testing_support;

namespace updater_testing {

void UpdaterProgramTest::SetUp() {
    TempFolderTest::SetUp();
    ASSERT_TRUE(m_fake.IsRunning());
    m_program = PathOf(L"program");
    m_updater = m_program + L"\\VelaPlayerUpdate";
    m_playerPath = m_program + L"\\VelaPlayer.exe";
    CreateDirectoryW(m_program.c_str(), nullptr);
    CreateDirectoryW(m_updater.c_str(), nullptr);
    ASSERT_FALSE(CopyProgramTo(L"VelaPlayerUpdate.exe", m_updater).empty());
    ASSERT_FALSE(CopyProgramTo(L"unzip32.dll", m_updater).empty());
    const std::wstring fakePlayer = CopyProgramTo(L"fake_player.exe", m_program);
    // The fake player is copied under its own name and then renamed to the player's name.
    // m_playerBytes keeps its content, so tests can expect the release's player to be those bytes
    // plus "release 1.41".
    ASSERT_TRUE(MoveFileW(fakePlayer.c_str(), m_playerPath.c_str()));
    m_playerBytes = ReadBytes(m_playerPath);
    WriteBytes(m_program + L"\\readme.txt", "old readme");
    // The release contains no velaplayer.ini, so tests check that this file survives the install
    // unchanged.
    WriteBytes(m_program + L"\\velaplayer.ini", "[main]\r\nDebugMode=1\r\n");
    WriteUpdaterIni(m_updater);

    // Each test's own event: a held player of an earlier test must not be let go by this one.
    m_holdName =
        L"VelaFakePlayerHold-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(GetTickCount());
    // The event resets by hand and starts unset. Once ReleasePlayer sets it, it stays set, and a
    // held player that waits on it later is still released.
    m_hold.Reset(CreateEventW(nullptr, TRUE, FALSE, m_holdName.c_str()));

    // The release adds a folder and replaces two files; the player's own settings are not in it.
    m_release = {
        {"velaplayer141/", ""},
        {"velaplayer141/VelaPlayer.exe", m_playerBytes + "release 1.41", true},
        {"velaplayer141/readme.txt", "new readme", true},
        {"velaplayer141/videoinfo/template.html", "<html>1.41</html>"},
    };
    PutPage(L"message.txt", L"お知らせはありません");
    PutPage(L"version.txt", L"1.41");
    // The download page lists the 1.41 archive first. Only velaplayer141.zip is put on the
    // service, by PutRelease.
    PutPage(L"", L"<html><a href=\"archive/velaplayer141.zip\">Ver.1.41</a> <a "
                 L"href=\"archive/velaplayer140.zip\">Ver.1.40</a></html>");
    // Two entries, each closed by a dated line. The run logs only the first entry's indented
    // lines.
    PutPage(L"history.txt", L"v1.41\n\t変更点その1\n\t変更点その2\n2026/12/01\nv1.40\n\t前の変更\n2026/11/01\n");
    PutRelease();
}

void UpdaterProgramTest::PutPage(const std::wstring& path, const std::wstring& text) {
    // Pages are sent as bytes of the ANSI code page, not as UTF-8.
    PutFile(path, WideToAnsi(text));
}

void UpdaterProgramTest::PutFile(const std::wstring& path, const std::string& bytes) {
    std::string reply;
    ASSERT_TRUE(PostURLData(m_fake.BaseUrl() + L"_fake/update/" + path, L"application/octet-stream", bytes, reply))
        << WideToUtf8(path);
}

void UpdaterProgramTest::PutRelease() {
    PutFile(L"archive/velaplayer141.zip", MakeZip(m_release));
}

void UpdaterProgramTest::WriteUpdaterIni(const std::wstring& folder) {
    const std::string base = WideToUtf8(m_fake.BaseUrl()) + "update/";
    WriteBytes(folder + L"\\VelaPlayerUpdate.ini",
               "[Update]\r\nUrlMessage=" + base + "message.txt\r\nUrlVersion=" + base +
                   "version.txt\r\nUrlDownloadLink=" + base + "\r\nUrlHistory=" + base + "history.txt\r\n");
}

void UpdaterProgramTest::InstallRealPlayer(const std::string& settings) {
    // Copies the real player into the test folder, then over VelaPlayer.exe. FALSE lets it replace
    // the fake player already there.
    ASSERT_TRUE(CopyFileW(CopyProgramTo(L"VelaPlayer.exe", Folder()).c_str(), m_playerPath.c_str(), FALSE));
    WriteBytes(m_program + L"\\velaplayer.ini", settings);
}

std::wstring UpdaterProgramTest::PlayerLog(DWORD processId) {
    return LogOf(FindProcessWindow(processId, L"CBaseDebug"));
}

HWND UpdaterProgramTest::StartFakePlayer(ProgramProcess& player, bool hold) {
    // Only a held player receives the event's name. Such a player's process stays alive after its
    // window is gone until ReleasePlayer is called.
    if (!player.Start(m_playerPath, hold ? L"hold=" + m_holdName : L"")) {
        ADD_FAILURE() << "the fake player did not start";
        return nullptr;
    }
    return player.WaitForWindow(L"CVelaPlayer");
}

void UpdaterProgramTest::ReleasePlayer() {
    SetEvent(m_hold.Get());
}

HWND UpdaterProgramTest::StartUpdater(ProgramProcess& updater, const std::wstring& arguments) {
    if (!updater.Start(m_updater + L"\\VelaPlayerUpdate.exe", arguments)) {
        ADD_FAILURE() << "the updater did not start";
        return nullptr;
    }
    return updater.WaitForWindow(L"CBaseDebug");
}

std::wstring UpdaterProgramTest::LogOf(HWND window) {
    // The log is the text of the window's child control with ID 1.
    return WindowText(GetDlgItem(window, 1));
}

namespace {

bool HasOutcome(const std::wstring& log) {
    if (log.find(L"■全ての処理が完了しました\r\n") != std::wstring::npos) {
        return true;
    }
    const size_t information = log.find(L"■情報 : ");
    if (information != std::wstring::npos) {
        // The information line may still be arriving. It counts only once the log ends with its
        // "\r\n".
        return log.size() >= 2 && log.compare(log.size() - 2, 2, L"\r\n") == 0;
    }
    // An error is two log lines; the second ends with the source position.
    const size_t error = log.find(L"◆エラーが発生しました\r\n");
    // Requires the second line, "File : …", and a log ending in ")\r\n". A log read after only the
    // first error line is not yet taken as an outcome.
    return error != std::wstring::npos && log.find(L"\r\nFile : ", error) != std::wstring::npos && log.size() >= 3 &&
           log.compare(log.size() - 3, 3, L")\r\n") == 0;
}

} // namespace

std::wstring UpdaterProgramTest::WaitForOutcome(HWND window) {
    std::wstring log;
    // If 60 seconds pass, the log last read is returned as it stands, and the caller's checks on
    // it fail.
    PumpMessagesUntil(
        [&] {
            log = LogOf(window);
            return HasOutcome(log);
        },
        60000);
    return log;
}

std::vector<std::wstring> UpdaterProgramTest::PlayerStarts() const {
    return Split(Utf8ToWide(ReadBytes(m_program + L"\\fake-player-starts.txt")), L"\n", true);
}

std::vector<std::wstring> UpdaterProgramTest::RequestedPaths() const {
    std::vector<std::wstring> paths;
    for (const FakeRequest& request : m_fake.Requests()) {
        // What the tests put is not what the updater asked for.
        if (request.path.compare(0, 7, L"/_fake/") != 0) {
            paths.push_back(request.path);
        }
    }
    return paths;
}

std::wstring UpdaterProgramTest::FullArguments() const {
    // The folder is quoted so that a path with spaces, such as "Łódź VelaPlayer", stays one
    // argument.
    return L"ver=1.28 dir=\"" + m_program + L"\"";
}

::testing::AssertionResult EndsWithError(const std::wstring& log, const std::wstring& message) {
    const std::wstring head = L"◆エラーが発生しました\r\nException : " + message + L"\r\nFile : Update.cpp(";
    // rfind checks the last error in the log. The text after the "(" must be one or more digits
    // and then exactly ")\r\n". For "…Update.cpp(123)\r\n", the rest is "123)\r\n" and digits is
    // 3.
    const size_t at = log.rfind(head);
    if (at != std::wstring::npos) {
        const std::wstring rest = log.substr(at + head.size());
        const size_t digits = rest.find_first_not_of(L"0123456789");
        // digits > 0 rejects "()". npos means the rest is only digits, with no ")\r\n" after them.
        if (digits > 0 && digits != std::wstring::npos && rest.substr(digits) == L")\r\n") {
            return ::testing::AssertionSuccess();
        }
    }
    return ::testing::AssertionFailure() << "the log does not end with the error " << WideToUtf8(message)
                                         << "; its end:\n"
                                         << WideToUtf8(log.substr(log.size() > 600 ? log.size() - 600 : 0));
}

::testing::AssertionResult HoldsBytes(const std::wstring& path, const std::string& bytes) {
    const std::string found = UpdaterProgramTest::FileBytes(path);
    if (found == bytes) {
        return ::testing::AssertionSuccess();
    }
    // Compares only as many bytes as the shorter holds. When one is a prefix of the other, differs
    // is the shorter length: for "abc" against "abd" it is 2, and for "ab" against "abc" it is 2.
    const size_t differs =
        std::mismatch(found.begin(), found.begin() + std::min(found.size(), bytes.size()), bytes.begin()).first -
        found.begin();
    return ::testing::AssertionFailure() << WideToUtf8(path) << " holds " << found.size() << " bytes, expected "
                                         << bytes.size() << "; they differ from byte " << differs;
}

::testing::AssertionResult HoldsInOrder(const std::wstring& log, const std::vector<std::wstring>& pieces) {
    size_t at = 0;
    for (const std::wstring& piece : pieces) {
        // Each search begins after the end of the previous match. So pieces cannot overlap, and a
        // piece listed twice must appear twice.
        const size_t found = log.find(piece, at);
        if (found == std::wstring::npos) {
            return ::testing::AssertionFailure() << "missing (in this order): " << WideToUtf8(piece) << "\nlog:\n"
                                                 << WideToUtf8(log);
        }
        at = found + piece.size();
    }
    return ::testing::AssertionSuccess();
}

} // namespace updater_testing
