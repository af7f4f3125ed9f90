// The updater's steps driven directly: outcome lines, command-line values, the message page's
// texts, the version order, and the install that never leaves a mixed program folder.

#include "CWndMain/InstallTransaction.h"
#include "CWndMain/Update.h"
#include "CWndMain/UpdateException.h"
#include "CWndMain/UpdatePattern.h"
#include "CWndMain/UpdaterUtil.h"
#include "CWndMain/unzip/unzipfunc.h"
#include "foundation/CBaseDebug.h"
#include "foundation/Exception.h"
#include "foundation/Handles.h"
#include "foundation/InstallJournal.h"
#include "foundation/PathUtil.h"
#include "foundation/StringUtil.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using testing_support::TempFolderTest;
using utl::exception::Exception;

TEST(UpdaterException, TextsOfTheThreeForms) {
    const Exception info(L"終了します...");
    EXPECT_TRUE(info.IsInformation());
    EXPECT_EQ(L"Exception : 終了します...(-1)", GetExceptionText(info));

    const Exception error(L"既に最新バージョンを使用しています", "CWndMain/Update.cpp", 42);
    EXPECT_FALSE(error.IsInformation());
    // An error built from a message, file and line, with no code, carries 0x80000001; as int32_t
    // that is negative, so the expected value goes through the same cast.
    EXPECT_EQ(static_cast<int32_t>(0x80000001u), error.Code());
    // The text keeps only the file's last path component ("CWndMain/" is dropped), and with no
    // explicit code it prints no "(code)" after the message.
    EXPECT_EQ(L"Exception : 既に最新バージョンを使用しています\r\nFile : Update.cpp(42)", GetExceptionText(error));
    EXPECT_EQ(L"既に最新バージョンを使用しています", GetExceptionMessage(error));

    const Exception coded(L"ファイルの解凍に失敗しました", 2, "CWndMain\\unzipfunc.cpp", 7);
    // The code is printed in parentheses after the message, and a backslash path is cut to its
    // last component just as a slash path is.
    EXPECT_EQ(L"Exception : ファイルの解凍に失敗しました(2)\r\nFile : unzipfunc.cpp(7)", GetExceptionText(coded));
    // A library that answers -1 is still an error, not information.
    const Exception minusOne(L"ファイルの解凍に失敗しました", -1, "unzipfunc.cpp", 7);
    // Information also shows code -1, so IsInformation cannot rest on the code alone: the coded
    // constructor with a file stays an error.
    EXPECT_FALSE(minusOne.IsInformation());
}

TEST(UpdaterException, OutcomeLines) {
    // Clears the debug log's edit control so the comparison below sees only the outcomes this test
    // writes.
    SetWindowTextW(DebugLog().GetEditControl(), L"");
    // Information is logged under the ■情報 heading with its message as given, line breaks included,
    // and with no "Exception :" or File line.
    LogRunOutcome(Exception(L"お知らせ\r\n二行目"));
    LogRunOutcome(Exception(L"ファイルの解凍に失敗しました", -1, "unzipfunc.cpp", 9));
    // A std::exception is logged as its what() text under the error heading.
    LogRunOutcome(std::runtime_error("plain"));
    // A run's steps end so whatever they throw: also the shared library's exception, or one of no kind.
    RunUpdateSteps([] { throw Exception(L"既に最新バージョンを使用しています", "Update.cpp", 7); });
    // The shared library's CException is logged as its own text member, so the expected string
    // below is built from an equal object rather than spelled out.
    RunUpdateSteps([] { throw utl::exception::CException(L"CreateEventW", 5, L".\\foundation\\Handles", 8); });
    // A thrown value of no exception type still ends the run, with a fixed generic line.
    RunUpdateSteps([] { throw 3; });
    // 2048 characters hold all six outcomes; GetWindowTextW would cut a longer log.
    wchar_t text[2048] = {};
    GetWindowTextW(DebugLog().GetEditControl(), text, 2048);
    EXPECT_EQ(
        std::wstring(
            L"■情報 : お知らせ\r\n二行目\r\n"
            L"◆エラーが発生しました\r\nException : ファイルの解凍に失敗しました(-1)\r\nFile : unzipfunc.cpp(9)\r\n"
            L"◆エラーが発生しました\r\nplain\r\n"
            L"◆エラーが発生しました\r\nException : 既に最新バージョンを使用しています\r\nFile : Update.cpp(7)\r\n"
            L"◆エラーが発生しました\r\n") +
            utl::exception::CException(L"CreateEventW", 5, L".\\foundation\\Handles", 8).text +
            L"\r\n◆エラーが発生しました\r\n例外が発生しました。\r\n",
        text);
}

TEST(UpdaterUtil, CommandLineValuesAndFolders) {
    // "xdir=" must not count as "dir=", so a key matches only at the start of an argument; each
    // key appears twice to show that the last occurrence is taken.
    const std::vector<std::wstring> args = {L"ver=1.00", L"xdir=C:\\no", L"dir=C:\\Vela", L"ver=1.28", L"dir="};
    EXPECT_EQ(L"1.28", GetCommandLineValue(L"ver=", args, L""));
    EXPECT_EQ(L"", GetCommandLineValue(L"dir=", args, L"none")); // the last one wins, also empty
    // Keys are compared case-sensitively: "DIR=" does not find "dir=", so the default comes back.
    EXPECT_EQ(L"none", GetCommandLineValue(L"DIR=", {L"dir=C:\\x"}, L"none"));
    EXPECT_EQ(L"C:\\Program Files\\Vela", GetDirectoryPathNoSlash(L"C:\\Program Files\\Vela\\VelaPlayerUpdate.exe"));
    // For a drive-relative name the directory is the bare drive "C:", still with no trailing
    // backslash.
    EXPECT_EQ(L"C:", GetDirectoryPathNoSlash(L"C:file.exe"));
    EXPECT_FALSE(GetModuleDirectory().empty());
    EXPECT_NE(L'\\', GetModuleDirectory().back());
}

TEST(UpdaterPages, MessagePageBlocksAndPatterns) {
    // The page is key={...} blocks; the patterns below allow one newline after "{" and one before
    // "}", so a block may open on its own line.
    const std::wstring page = L"action={dialog exit}\ndialog={\nお知らせです}\nexit={終了\\nします}";
    EXPECT_EQ(L"dialog exit", FindPatternGroup(page, L"action=\\{\\n?([^\\}]+)\\n?\\}"));
    EXPECT_EQ(L"お知らせです", FindPatternGroup(page, L"dialog=\\{\\n?([^\\}]+)\\n?\\}"));
    EXPECT_TRUE(MatchPattern(L"xdialogs", L".*dialog.*"));
    EXPECT_FALSE(MatchPattern(L"none", L".*exit.*"));
    // "^" matches at the start of every line, so exactly one leading tab is taken from each line
    // and "\t\tc" keeps one.
    EXPECT_EQ(L"a\nb\n\tc", ReplacePattern(L"\ta\n\tb\n\t\tc", L"^\\t", L""));
    const std::wstring history = L"v1.40\n\t変更1\n\t変更2\n2026/12/01\nv1.28\n古い\n2026/01/01";
    // The group spans newlines, so "." crosses them here; being lazy, it stops at the first date,
    // which keeps v1.28's entry out.
    EXPECT_EQ(L"\n\t変更1\n\t変更2", FindPatternGroup(history, L"^v\\d\\.\\d\\d(.*?)\\n\\d\\d\\d\\d/\\d\\d/\\d\\d"));
    const std::wstring links = L"<a href=\"archive/velaplayer140.zip\"></a><a href=\"archive/velaplayer141.zip\">";
    // Only the first link on the page is taken: velaplayer140.zip, not velaplayer141.zip.
    EXPECT_EQ(L"velaplayer140.zip", FindPatternGroup(links, L"<a href=\"archive/(velaplayer\\d+.zip)\">"));
    // "^" also begins a line after CR, FF and the Unicode line ends.
    EXPECT_EQ(L"a\rb\fc\u2028d\u0085e", ReplacePattern(L"\ta\r\tb\f\tc\u2028\td\u0085\te", L"^\\t", L""));
    // A pattern without a capture group gives an empty string rather than an exception.
    EXPECT_EQ(L"", FindPatternGroup(L"no group here", L"group"));

    boost::xpressive::wsmatch results;
    const std::wstring text = L"x=1.41; y=1.28";
    // SearchPattern finds the first match anywhere and fills results; the match starts at "x", so
    // position(0) is 0.
    ASSERT_TRUE(SearchPattern(text, L"(\\w)=(\\d\\.\\d+)", results));
    EXPECT_EQ(0, results.position(0));
    EXPECT_EQ(L"x", results[1].str());
    EXPECT_EQ(L"1.41", results[2].str());
    EXPECT_FALSE(SearchPattern(text, L"z=", results));
}

class UpdaterRun : public TempFolderTest {};

TEST_F(UpdaterRun, MissingArgumentsEndAsTheRulesSay) {
    // CWndMain takes a parent window, the argument list and a folder; here only "dir=" is given.
    CWndMain noVersion(nullptr, {L"dir=C:\\x"}, Folder());
    try {
        // GetCurrentVersion throws when no "ver=" argument exists, rather than returning an empty
        // version.
        noVersion.GetCurrentVersion();
        FAIL();
    } catch (const Exception& error) {
        EXPECT_EQ(L"コマンドラインにバージョン指定が見つかりません", error.Message());
    }
    CWndMain noFolder(nullptr, {L"ver=1.28"}, Folder());
    // GetPlayerDirectory throws likewise when "dir=" is missing.
    EXPECT_THROW(noFolder.GetPlayerDirectory(), Exception);
    // No settings file beside the updater.
    try {
        // Folder() is a fresh, empty folder, so no settings file is found, and this is raised as
        // an error, not as information.
        noFolder.LoadUpdateSettings();
        FAIL();
    } catch (const Exception& error) {
        EXPECT_EQ(L"設定ファイルが見つかりません", error.Message());
        EXPECT_FALSE(error.IsInformation());
    }
}

// The program folder as the install leaves it: the files' bytes by relative path.
struct InstallFixture : TempFolderTest {
    // The release holds a.exe, b.dll and sub\c.txt, while the program folder holds old a.exe and
    // b.dll plus keep.ini, which the release lacks; so the tests can tell what was replaced, what
    // was added and what must be left alone.
    void SetUp() override {
        TempFolderTest::SetUp();
        release = PathOf(L"release");
        program = PathOf(L"program");
        CreateDirectoryW(release.c_str(), nullptr);
        CreateDirectoryW((release + L"\\sub").c_str(), nullptr);
        CreateDirectoryW(program.c_str(), nullptr);
        WriteBytes(release + L"\\a.exe", "new a");
        WriteBytes(release + L"\\b.dll", "new b");
        WriteBytes(release + L"\\sub\\c.txt", "new c");
        WriteBytes(program + L"\\a.exe", "old a");
        WriteBytes(program + L"\\b.dll", "old b");
        WriteBytes(program + L"\\keep.ini", "mine");
    }
    // The install's own files left in the program folder.
    std::vector<std::wstring> Leftovers() const {
        std::vector<std::wstring> left;
        // The install's temporary copies carry a ".vela-" suffix (.vela-new, .vela-old in the
        // tests below), so this pattern finds only them.
        EnumerateFiles(program, L"*.vela-*", left, false, true, true);
        return left;
    }
    std::wstring release, program;
};

// A clean run replaces both files, creates sub\c.txt, keeps keep.ini and leaves no ".vela-" copies
// behind.
TEST_F(InstallFixture, CopiesTheReleaseOverTheProgramFolder) {
    CWndMain run(nullptr, {}, Folder());
    run.CopyFolder(release, program);
    EXPECT_EQ("new a", ReadBytes(program + L"\\a.exe"));
    EXPECT_EQ("new b", ReadBytes(program + L"\\b.dll"));
    EXPECT_EQ("new c", ReadBytes(program + L"\\sub\\c.txt"));
    EXPECT_EQ("mine", ReadBytes(program + L"\\keep.ini"));
    EXPECT_TRUE(Leftovers().empty());
}

TEST_F(InstallFixture, AFileHeldOpenLeavesTheOldInstallByteForByte) {
    // Opened with FILE_SHARE_READ only, b.dll can be neither written, renamed nor deleted while
    // held, so the swap cannot finish.
    CFileHandle held(
        CreateFileW((program + L"\\b.dll").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(held);
    CWndMain run(nullptr, {}, Folder());
    try {
        run.CopyFolder(release, program);
        FAIL() << "the install went on past a file in use";
    } catch (const Exception& error) {
        EXPECT_EQ(L"フォルダのコピー/上書きに失敗しました", error.Message());
    }
    // The handle is closed before checking so that ReadBytes can open b.dll.
    held.Close();
    EXPECT_EQ("old a", ReadBytes(program + L"\\a.exe"));
    EXPECT_EQ("old b", ReadBytes(program + L"\\b.dll"));
    EXPECT_EQ("mine", ReadBytes(program + L"\\keep.ini"));
    EXPECT_FALSE(FileExists(program + L"\\sub"));
    std::vector<std::wstring> all;
    EnumerateFiles(program, L"*", all, false, true, true);
    // Three files means a.exe, b.dll and keep.ini only: any staged copy, old copy or journal left
    // behind would raise the count.
    EXPECT_EQ(3u, all.size());
}

TEST_F(InstallFixture, AReadOnlyFileIsReplacedAndAnOldOneHeldOpenIsNamedInTheLog) {
    // A read-only target must still be replaced.
    SetFileAttributesW((program + L"\\a.exe").c_str(), FILE_ATTRIBUTE_READONLY);
    // Another program (a virus scanner, say) opens the old file once the new one took its place.
    CFileHandle held;
    // The hook gets each step's name; once b.dll.vela-new is gone at "swapping: replaced", the new
    // b.dll is in place and the old one is opened, so deleting it afterwards fails.
    SetInstallStepHook([&](const wchar_t* step) {
        if (!held && std::wstring(step) == L"swapping: replaced" && !FileExists(program + L"\\b.dll.vela-new")) {
            held.Reset(CreateFileW((program + L"\\b.dll.vela-old").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                   OPEN_EXISTING, 0, nullptr));
        }
    });
    testing_support::ClearLog();
    CWndMain run(nullptr, {}, Folder());
    run.CopyFolder(release, program);
    // Clears the hook so later tests run without it.
    SetInstallStepHook(nullptr);
    ASSERT_TRUE(held);
    EXPECT_EQ("new a", ReadBytes(program + L"\\a.exe"));
    EXPECT_EQ("new b", ReadBytes(program + L"\\b.dll"));
    // The old copy that cannot be deleted is logged, and the run still completes without throwing.
    EXPECT_NE(std::wstring::npos, testing_support::LogText().find(L"古いファイルを削除できませんでした : " + program +
                                                                  L"\\b.dll.vela-old\r\n"))
        << WideToUtf8(testing_support::LogText());
    held.Close();
    // The held old copy is the only file the install leaves behind.
    EXPECT_EQ(Leftovers(), std::vector<std::wstring>{L"b.dll.vela-old"});
}

TEST_F(InstallFixture, OldCopiesLeftByAnEarlierInstallDoNotBlockTheNext) {
    // Left by an install that could not delete them: one read-only, one that another program holds.
    // (Windows refuses to rename onto the read-only one as well; Wine lets a rename replace it.)
    WriteBytes(program + L"\\a.exe.vela-old", "older a");
    SetFileAttributesW((program + L"\\a.exe.vela-old").c_str(), FILE_ATTRIBUTE_READONLY);
    WriteBytes(program + L"\\b.dll.vela-old", "older b");
    CFileHandle held(CreateFileW((program + L"\\b.dll.vela-old").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                 OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(held);
    testing_support::ClearLog();
    CWndMain run(nullptr, {}, Folder());
    // Leftovers from an earlier install must not make this one throw; the log is printed if it
    // does.
    ASSERT_NO_THROW(run.CopyFolder(release, program)) << WideToUtf8(testing_support::LogText());
    EXPECT_EQ("new a", ReadBytes(program + L"\\a.exe"));
    EXPECT_EQ("new b", ReadBytes(program + L"\\b.dll"));
    EXPECT_EQ("new c", ReadBytes(program + L"\\sub\\c.txt"));
    EXPECT_NE(std::wstring::npos,
              testing_support::LogText().find(L"以前の更新で残ったファイルを削除できませんでした : " + program +
                                              L"\\b.dll.vela-old\r\n"))
        << WideToUtf8(testing_support::LogText());
    held.Close();
    EXPECT_EQ(Leftovers(), std::vector<std::wstring>{L"b.dll.vela-old"});
    // The held leftover keeps its bytes, so the new install did not write over it.
    EXPECT_EQ("older b", ReadBytes(program + L"\\b.dll.vela-old"));
}

TEST_F(InstallFixture, AFileTheRollbackCannotPutBackIsNamedAndPutBackAtTheNextStart) {
    testing_support::ClearLog();
    CFileHandle held;
    {
        CInstallTransaction install;
        install.Stage(release, program);
        // After Swap, leaving the block ends the transaction unfinished, and the log check below
        // shows that this undoes the install.
        install.Swap();
        // The new file is held before the install is undone: it can be neither deleted nor replaced.
        held.Reset(CreateFileW((program + L"\\a.exe").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                               nullptr));
        ASSERT_TRUE(held);
    }
    EXPECT_NE(std::wstring::npos,
              testing_support::LogText().find(L"元のファイルに戻せませんでした : " + program +
                                              L"\\a.exe (元のファイル : " + program + L"\\a.exe.vela-old)\r\n"))
        << WideToUtf8(testing_support::LogText());
    // Everything else is as before the install; the journal keeps what is still to be put back.
    EXPECT_EQ("old a", ReadBytes(program + L"\\a.exe.vela-old"));
    EXPECT_EQ("old b", ReadBytes(program + L"\\b.dll"));
    EXPECT_FALSE(FileExists(program + L"\\sub"));
    // The journal stays behind because a.exe could not be put back.
    EXPECT_TRUE(FileExists(program + L"\\" + kInstallJournalName));

    held.Close();
    // With the handle closed, recovery finishes the undo from the journal and reports kUndone.
    EXPECT_EQ(RecoverInterruptedInstall(program, 0), CInstallJournal::Outcome::kUndone);
    EXPECT_EQ("old a", ReadBytes(program + L"\\a.exe"));
    std::vector<std::wstring> all;
    EnumerateFiles(program, L"*", all, false, true, true);
    // Sorted so the comparison does not depend on enumeration order; the exact list shows that the
    // journal and a.exe.vela-old are gone.
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all, (std::vector<std::wstring>{L"a.exe", L"b.dll", L"keep.ini"}));
}

TEST_F(InstallFixture, AJournalThatNamesAnythingButTheInstallsFilesIsNotFollowed) {
    // The journal is a file in the program folder: what it says is checked before a file is touched.
    WriteBytes(Folder() + L"\\outside.txt", "not the program's");
    struct Case {
        const char* lines;
        bool whole; // ends with the journal's last line
    };
    // Each case names a path outside the folder, an absolute path, a third field naming another
    // program file, a parent folder, or a journal with no "end" line.
    const Case cases[] = {
        {"file=..\\outside.txt|..\\outside.txt.vela-new|\r\n", true},
        {"file=a.exe|..\\outside.txt|\r\n", true},
        {"file=a.exe|a.exe.vela-new|keep.ini\r\n", true},
        {"file=C:\\Windows\\win.ini|C:\\Windows\\win.ini.vela-new|\r\n", true},
        {"folder=..\r\n", true},
        // Undone as written, it would delete a.exe as a file the install added.
        {"file=a.exe|a.exe.vela-new|\r\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        // The header and state=undoing are written before each case's lines, replacing the
        // previous journal.
        WriteBytes(program + L"\\" + kInstallJournalName,
                   std::string("VelaPlayer install journal 1\r\nstate=undoing\r\n") + c.lines +
                       (c.whole ? "end\r\n" : ""));
        // Every case must fail before anything is touched: the outside file, a.exe and keep.ini
        // keep their bytes.
        EXPECT_EQ(RecoverInterruptedInstall(program, 0), CInstallJournal::Outcome::kFailed);
        EXPECT_EQ("not the program's", ReadBytes(Folder() + L"\\outside.txt"));
        EXPECT_EQ("old a", ReadBytes(program + L"\\a.exe"));
        EXPECT_EQ("mine", ReadBytes(program + L"\\keep.ini"));
    }
}

// Passed to UnzipWithDll as the function to call; it always returns 2, so the library's error path
// is reached without a real archive.
int WINAPI FailingUnzip(int, char**, int, char**, void*, void*) {
    return 2;
}

TEST(UpdaterUnzip, RefusesPathsLongerThanTheLibraryBuffers) {
    // 259 bytes and a NUL fit; in the ANSI code page a Japanese character takes two.
    const std::wstring fits = L"C:\\" + std::wstring(252, L'x') + L".zip";
    const std::wstring tooLong = L"C:\\" + std::wstring(127, L'表') + L".zip";
    struct Case {
        std::wstring zip;
        std::wstring folder;
    };
    // The second case has a long folder instead: 3 + 260 = 263 bytes.
    for (const Case& c : {Case{tooLong, L"C:\\out"}, Case{L"C:\\a.zip", L"C:\\" + std::wstring(260, L'y')}}) {
        try {
            UnzipWithDll(reinterpret_cast<void*>(&FailingUnzip), c.zip, c.folder);
            ADD_FAILURE() << "a path longer than the buffer was passed on";
        } catch (const Exception& error) {
            EXPECT_EQ(L"パスが長すぎます", error.Message());
        }
    }
    // A path that just fits reaches the library (whose error is its own).
    try {
        // The fitting path reaches the function, whose return of 2 turns into the unzip error.
        UnzipWithDll(reinterpret_cast<void*>(&FailingUnzip), fits, L"C:\\out");
        ADD_FAILURE() << "the library's error was lost";
    } catch (const Exception& error) {
        EXPECT_EQ(L"ファイルの解凍に失敗しました", error.Message());
    }
}

TEST_F(UpdaterRun, PathsGoToTheLibraryInTheCodePageExactlyOrNotAtAll) {
    // "ó" and "Ł" are not in code page 932; a conversion would make "o" and "?" of them.
    const std::wstring outside = PathOf(L"Łódź");
    CreateDirectoryW(outside.c_str(), nullptr);
    // Characters that code page 932 has round-trip exactly.
    const std::string japanese = LibraryPath(PathOf(L"表示"));
    EXPECT_EQ(AnsiToWide(japanese), PathOf(L"表示"));
    // A path with only ASCII characters converts whether or not it exists.
    EXPECT_EQ(AnsiToWide(LibraryPath(L"C:\\no such folder")), L"C:\\no such folder");
    // The short form names the same folder in characters the code page has.
    const std::string shortForm = LibraryPath(outside);
    ASSERT_FALSE(shortForm.empty());
    EXPECT_EQ(AnsiToWide(shortForm).find(L'?'), std::wstring::npos);
    WriteBytes(outside + L"\\probe.txt", "here");
    // The ANSI API finds the file through the short form, so that form names the real folder.
    EXPECT_NE(GetFileAttributesA((shortForm + "\\probe.txt").c_str()), INVALID_FILE_ATTRIBUTES);
    // Without a short form (no such folder, or short names turned off) it cannot be given at all.
    EXPECT_EQ(LibraryPath(outside + L"\\Łódź"), "");

    CWndMain run(nullptr, {L"ver=1.28", L"dir=" + outside + L"\\Łódź"}, outside + L"\\Łódź");
    // Answers the expected message box with OK and records what was shown.
    testing_support::MessageBoxAnswerer answerer({IDOK});
    try {
        run.CheckUnzipFolder();
        ADD_FAILURE() << "a folder the library cannot be given was let through";
    } catch (const Exception& error) {
        EXPECT_EQ(error.Message(), L"解凍先フォルダのパスに扱えない文字が含まれています");
    }
    // Exactly one box is shown, with the updater's caption and the folder's full path in its text.
    ASSERT_EQ(answerer.Seen().size(), 1u);
    EXPECT_EQ(answerer.Seen()[0].caption, L"VelaPlayerUpdate");
    EXPECT_EQ(answerer.Seen()[0].text,
              L"VelaPlayerのフォルダのパスに、ファイルの解凍で扱えない文字が含まれているため、更新できません。\n\n" +
                  outside +
                  L"\\Łódź\n\nVelaPlayerを、パスに英数字だけを使ったフォルダに移してから、もう一度更新して下さい。");
}

TEST(UpdaterUnzip, LibraryErrorCarriesItsCode) {
    try {
        UnzipWithDll(reinterpret_cast<void*>(&FailingUnzip), L"C:\\a.zip", L"C:\\out");
        FAIL();
    } catch (const Exception& error) {
        // The library's return value becomes the exception's code and appears in parentheses in
        // its text.
        EXPECT_EQ(2, error.Code());
        EXPECT_NE(std::wstring::npos,
                  GetExceptionText(error).find(L"ファイルの解凍に失敗しました(2)\r\nFile : unzipfunc.cpp("));
    }
}

} // namespace
