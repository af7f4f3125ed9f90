/*
 * Tests the shell helpers on real files in a temporary folder. They cover reading a drop, reading
 * a shortcut, starting command lines, copying, renaming and deleting, and deleting related files
 * by a base name or video ID. Launch tests use MakeRecorder's batch file, which writes its
 * arguments to args.txt beside itself. ReadRecorded then pumps messages until that file holds a
 * closing bracket, because the started program runs separately and the file appears later. The
 * deletion tests check which entries go and what lines reach the debug log's edit control.
 */
#include "foundation/Shell.h"

#include "foundation/CBaseDebug.h"
#include "foundation/Handles.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <objbase.h>
#include <shlobj.h>
#include <wrl/client.h>

#include <cstring>

using Microsoft::WRL::ComPtr;
using testing_support::PumpMessagesUntil;
using testing_support::TempFolderTest;
using testing_support::WindowText;

namespace {

constexpr FILEOP_FLAGS kQuietFlags = 0x614; // silent, no confirmation, no error UI, not to the recycle bin

// A path counts as present when it has attributes, so this is true for folders as well as files.
bool Exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

class ShellTest : public TempFolderTest {
protected:
    // A batch file that writes the echo of line (by default "[" + its arguments + "]") to args.txt
    // beside itself.
    std::wstring MakeRecorder(const std::wstring& folderName, const std::string& line = "[%*]") {
        const std::wstring folder = PathOf(folderName);
        CreateDirectoryW(folder.c_str(), nullptr);
        const std::wstring path = folder + L"\\record.bat";
        // %~dp0 is the batch file's own drive and folder, ending in a backslash, so args.txt lands
        // in folderName whatever the current directory is; %* in the default line becomes all
        // arguments as given.
        WriteBytes(path, "@echo off\r\n>\"%~dp0args.txt\" echo " + line + "\r\n");
        return path;
    }

    // What the recorder in folderName wrote, once it has written it.
    std::string ReadRecorded(const std::wstring& folderName) {
        const std::wstring path = PathOf(folderName + L"\\args.txt");
        std::string text;
        // The file is re-read with messages pumped until a ']' is in it, so a file that is still
        // empty or only half written is not taken for the result.
        PumpMessagesUntil([&] {
            text = ReadBytes(path);
            return text.find(']') != std::string::npos;
        });
        // echo ends its line with CR LF, so the line breaks and trailing blanks are stripped;
        // "[]\r\n" becomes "[]".
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
            text.pop_back();
        }
        return text;
    }
};

} // namespace

TEST(ShellDropTest, GetDroppedFileNameReadsEachPathOfTheDrop) {
    // A CF_HDROP block built by hand: a DROPFILES header, then wide paths that each end in a null,
    // and one more null that closes the list.
    const std::wstring names = std::wstring(L"C:\\動画\\sm9 テスト.mp4") + L'\0' + L"D:\\b\\c.xml" + L'\0' + L'\0';
    const CGlobalMemory memory(
        GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DROPFILES) + names.size() * sizeof(wchar_t)));
    ASSERT_TRUE(memory.IsValid());
    auto* drop = static_cast<DROPFILES*>(GlobalLock(memory.Get()));
    // pFiles is the offset of the path list from the start of the header, which here follows the
    // header directly.
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = TRUE;
    std::memcpy(drop + 1, names.data(), names.size() * sizeof(wchar_t));
    GlobalUnlock(memory.Get());

    // The global memory handle is used directly as the HDROP. Index 2 is past the two paths, so an
    // empty string is expected rather than a failure.
    const auto dropped = static_cast<HDROP>(memory.Get());
    EXPECT_EQ(GetDroppedFileName(dropped, 0), L"C:\\動画\\sm9 テスト.mp4");
    EXPECT_EQ(GetDroppedFileName(dropped, 1), L"D:\\b\\c.xml");
    EXPECT_EQ(GetDroppedFileName(dropped, 2), L"");
}

TEST_F(ShellTest, GetShortcutTargetReadsTheTargetOfALink) {
    const std::wstring target = PathOf(L"動画 sm9.mp4");
    WriteBytes(target, "video");
    const std::wstring linkPath = PathOf(L"動画 sm9.lnk");
    {
        ComPtr<IShellLinkW> link;
        // A real .lnk is written through the ShellLink object and its IPersistFile, so
        // GetShortcutTarget reads what the shell itself saved.
        ASSERT_HRESULT_SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&link)));
        ASSERT_HRESULT_SUCCEEDED(link->SetPath(target.c_str()));
        ComPtr<IPersistFile> file;
        ASSERT_HRESULT_SUCCEEDED(link.As(&file));
        ASSERT_HRESULT_SUCCEEDED(file->Save(linkPath.c_str(), TRUE));
    }

    EXPECT_EQ(GetShortcutTarget(linkPath), target);
    // A link that does not exist gives an empty string.
    EXPECT_EQ(GetShortcutTarget(PathOf(L"missing.lnk")), L"");
}

TEST_F(ShellTest, ExecuteCommandLineStartsTheProgramQuotedOrNotWithItsArguments) {
    struct Case {
        const wchar_t* folder;
        bool quoted;
        const wchar_t* arguments;
        const char* recorded;
    };
    // The cases are an unquoted path whose doubled blank in the arguments must survive, a quoted
    // path with a blank in its folder name, and no arguments at all, which the recorder writes as
    // [].
    for (const Case& c : {Case{L"plain", false, L"one  two", "[one  two]"},
                          Case{L"with blank", true, L"\"a b\" c", "[\"a b\" c]"}, Case{L"no args", true, L"", "[]"}}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.folder)));
        const std::wstring recorder = MakeRecorder(c.folder);
        const std::wstring program = c.quoted ? L"\"" + recorder + L"\"" : recorder;
        // Leading blanks go before every command line to show that they are skipped before the
        // program part is read.
        EXPECT_TRUE(ExecuteCommandLine(L"  " + program + L" " + c.arguments));
        EXPECT_EQ(ReadRecorded(c.folder), c.recorded);
    }
    // Both a program that does not exist and a command line of only blanks give false.
    EXPECT_FALSE(ExecuteCommandLine(L"\"" + PathOf(L"missing.exe") + L"\" x"));
    EXPECT_FALSE(ExecuteCommandLine(L"   "));
}

TEST_F(ShellTest, RunUserCommandFillsTheBrowserCommandOrUsesTheDefaultHandler) {
    // %path% becomes the recorder's path and %url% becomes the URL; the recorder writes only its
    // arguments, so just "-new" and the URL show.
    EXPECT_TRUE(RunUserCommand(L"http://example.com/watch/sm9", MakeRecorder(L"my browser"), L"%path% -new %url%"));
    EXPECT_EQ(ReadRecorded(L"my browser"), "[-new http://example.com/watch/sm9]");

    // Blanks and quotes cannot be part of a valid URL; passed on, they would add arguments. Wine's cmd
    // expands "%2" inside a batch file's arguments, so only the split into arguments is compared.
    EXPECT_TRUE(
        RunUserCommand(L"http://example.com/a b\" -evil", MakeRecorder(L"split", "[%~1][%~2]"), L"%path% %url%"));
    const std::string split = ReadRecorded(L"split");
    ASSERT_GE(split.size(), 8u);
    // The first argument must begin with the URL.
    EXPECT_EQ(split.rfind("[http://example.com/a", 0), 0u) << split;
    // Ending in "-evil][]" means that the whole URL, blank and quote included, came as the first
    // argument and %2 was empty.
    EXPECT_EQ(split.substr(split.size() - 8), "-evil][]") << split;

    const std::wstring opened = MakeRecorder(L"default");
    // With an empty browser command the target is opened by its default handler; a batch file
    // opened that way runs without arguments and writes [].
    EXPECT_TRUE(RunUserCommand(opened, L"", L"%path% %url%"));
    EXPECT_EQ(ReadRecorded(L"default"), "[]");
    // A file that does not exist has nothing to open, so false.
    EXPECT_FALSE(RunUserCommand(PathOf(L"missing.exe"), L"", L"%path% %url%"));
}

TEST_F(ShellTest, CopyRenameAndDeleteWorkOnFilesAndFolders) {
    WriteBytes(PathOf(L"a.txt"), "alpha");
    CreateDirectoryW(PathOf(L"src").c_str(), nullptr);
    WriteBytes(PathOf(L"src\\inner.txt"), "inner");

    // CopyPath and DeletePath give 0 on success and nonzero otherwise, for single files and whole
    // folders alike.
    EXPECT_EQ(CopyPath(PathOf(L"a.txt"), PathOf(L"b.txt"), kQuietFlags, nullptr), 0);
    EXPECT_EQ(CopyPath(PathOf(L"src"), PathOf(L"dst"), kQuietFlags, nullptr), 0);
    EXPECT_EQ(ReadBytes(PathOf(L"b.txt")), "alpha");
    EXPECT_EQ(ReadBytes(PathOf(L"dst\\inner.txt")), "inner");
    EXPECT_NE(CopyPath(PathOf(L"missing.txt"), PathOf(L"c.txt"), kQuietFlags, nullptr), 0);

    EXPECT_TRUE(RenameFile(PathOf(L"b.txt"), PathOf(L"c.txt")));
    EXPECT_TRUE(RenameFile(PathOf(L"dst"), PathOf(L"moved")));
    // RenameFile does not replace an existing target, and the failed rename leaves both files as
    // they were.
    EXPECT_FALSE(RenameFile(PathOf(L"c.txt"), PathOf(L"a.txt"))) << "the target exists";
    EXPECT_FALSE(Exists(PathOf(L"b.txt")));
    EXPECT_EQ(ReadBytes(PathOf(L"c.txt")), "alpha");
    EXPECT_EQ(ReadBytes(PathOf(L"moved\\inner.txt")), "inner");

    EXPECT_EQ(DeletePath(PathOf(L"c.txt"), kQuietFlags, nullptr), 0);
    EXPECT_EQ(DeletePath(PathOf(L"moved"), kQuietFlags, nullptr), 0);
    EXPECT_FALSE(Exists(PathOf(L"c.txt")));
    EXPECT_FALSE(Exists(PathOf(L"moved")));
    EXPECT_NE(DeletePath(PathOf(L"missing.txt"), kQuietFlags, nullptr), 0);
    // An empty path is refused rather than taken as some folder.
    EXPECT_NE(DeletePath(L"", kQuietFlags, nullptr), 0);
    // The entries not named in any delete are still there.
    EXPECT_TRUE(Exists(PathOf(L"a.txt")));
    EXPECT_TRUE(Exists(PathOf(L"src\\inner.txt")));
}

TEST_F(ShellTest, DeleteRelatedFilesRemovesExactlyTheEntriesHoldingTheBaseName) {
    for (const wchar_t* name : {L"sm9 動画.mp4", L"sm9 動画.xml", L"[past] sm9 動画.xml", L"SM9 動画.JPG", L"sm9.mp4",
                                L"other.mp4", L"sm9 動.txt"}) {
        WriteBytes(PathOf(name), "x");
    }
    CreateDirectoryW(PathOf(L"sm9 動画_files").c_str(), nullptr);
    WriteBytes(PathOf(L"sm9 動画_files\\inner.txt"), "x");
    CreateDirectoryW(PathOf(L"keep").c_str(), nullptr);
    // Only log text added after this point is checked, so lines that earlier tests left in the
    // shared debug log do not count.
    const int logStart = GetWindowTextLengthW(DebugLog().GetEditControl());

    // The base name is the name without its extension. Entries that hold it, in any case and with
    // a prefix or a suffix such as [past] or _files, go; sm9.mp4 and "sm9 動.txt" hold only part of
    // it and stay.
    EXPECT_TRUE(DeleteRelatedFiles(PathOf(L"sm9 動画.mp4")));

    for (const wchar_t* gone :
         {L"sm9 動画.mp4", L"sm9 動画.xml", L"[past] sm9 動画.xml", L"SM9 動画.JPG", L"sm9 動画_files"}) {
        EXPECT_FALSE(Exists(PathOf(gone))) << testing::PrintToString(std::wstring(gone));
    }
    for (const wchar_t* kept : {L"sm9.mp4", L"other.mp4", L"sm9 動.txt", L"keep"}) {
        EXPECT_TRUE(Exists(PathOf(kept))) << testing::PrintToString(std::wstring(kept));
    }
    const std::wstring log = WindowText(DebugLog().GetEditControl()).substr(logStart);
    // Each file is logged as "Delete file... " and each folder as "Delete dir... ", one line per
    // entry ending in CR LF.
    EXPECT_NE(log.find(L"Delete file... " + PathOf(L"sm9 動画.mp4") + L"\r\n"), std::wstring::npos) << log;
    EXPECT_NE(log.find(L"Delete file... " + PathOf(L"[past] sm9 動画.xml") + L"\r\n"), std::wstring::npos);
    EXPECT_NE(log.find(L"Delete dir... " + PathOf(L"sm9 動画_files") + L"\r\n"), std::wstring::npos);
    // Entries that are kept are never named in the log.
    EXPECT_EQ(log.find(L"other.mp4"), std::wstring::npos);
}

TEST_F(ShellTest, DeleteRelatedFilesRefusesAMaskThatWouldTakeTheWholeFolder) {
    for (const wchar_t* name : {L".xml", L"a.mp4", L"b.txt"}) {
        WriteBytes(PathOf(name), "x");
    }
    // A name that is only an extension, an empty name, and names with * or ? would match much or
    // all of the folder, so each is refused.
    for (const std::wstring& path : {PathOf(L".xml"), PathOf(L""), PathOf(L"*.mp4"), PathOf(L"?.mp4")}) {
        EXPECT_FALSE(DeleteRelatedFiles(path)) << testing::PrintToString(path);
    }
    EXPECT_FALSE(DeleteRelatedFilesInFolder(L"", Folder()));
    EXPECT_FALSE(DeleteRelatedFilesInFolder(L"a.mp4", L"")) << "would work in the root of the current drive";
    // Every refused call left all three files in place.
    for (const wchar_t* name : {L".xml", L"a.mp4", L"b.txt"}) {
        EXPECT_TRUE(Exists(PathOf(name))) << testing::PrintToString(std::wstring(name));
    }
}

TEST_F(ShellTest, DeleteRelatedFilesOfAVideoIdLeaveTheFilesOfLongerIds) {
    for (const wchar_t* name : {L"sm12.mp4", L"題名(sm12).xml", L"題名(sm123).mp4", L"sm1234.xml", L"sm12 memo.txt"}) {
        WriteBytes(PathOf(name), "x");
    }
    // The ID is matched only where no further digit follows it: "sm12 memo" and "(sm12)" go, while
    // "(sm123)" and "sm1234" stay.
    EXPECT_TRUE(DeleteRelatedFilesInFolder(L"sm12", Folder()));
    for (const wchar_t* gone : {L"sm12.mp4", L"題名(sm12).xml", L"sm12 memo.txt"}) {
        EXPECT_FALSE(Exists(PathOf(gone))) << testing::PrintToString(std::wstring(gone));
    }
    for (const wchar_t* kept : {L"題名(sm123).mp4", L"sm1234.xml"}) {
        EXPECT_TRUE(Exists(PathOf(kept))) << testing::PrintToString(std::wstring(kept));
    }
}

TEST_F(ShellTest, DeleteRelatedFilesInFolderJoinsFolderAndName) {
    WriteBytes(PathOf(L"a.mp4"), "x");
    WriteBytes(PathOf(L"b.mp4"), "x");
    WriteBytes(PathOf(L"c.txt"), "x");
    EXPECT_TRUE(DeleteRelatedFilesInFolder(L"a.mp4", Folder()));
    // A folder given with or without a trailing backslash joins the name to the same path.
    EXPECT_TRUE(DeleteRelatedFilesInFolder(L"b.mp4", Folder() + L"\\"));
    EXPECT_FALSE(Exists(PathOf(L"a.mp4")));
    EXPECT_FALSE(Exists(PathOf(L"b.mp4")));
    EXPECT_TRUE(Exists(PathOf(L"c.txt")));
}
