// unzip32.dll as the updater calls it (UnzipFile loads it from beside the program): what lands on
// disk for stored, deflated and oddly named entries, and the errors of damaged archives.

#include "CWndMain/UpdateException.h"
#include "CWndMain/unzip/unzipfunc.h"
#include "foundation/PathUtil.h"
#include "foundation/Shell.h"
#include "tests/support/TestSupport.h"
#include "tests/updater/ZipWriter.h"

#include <map>

using namespace testing_support;
using updater_testing::MakeZip;
using updater_testing::WithDirectoryField;
using updater_testing::ZipItem;

namespace {

// Appends the piece, the line's index and a newline for each of count lines: Repeated("x ", 2)
// gives "x 0\nx 1\n". The index makes every line different, so output with lines swapped, lost or
// repeated does not compare equal.
std::string Repeated(const std::string& piece, size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        text += piece + std::to_string(i) + "\n";
    }
    return text;
}

class UnzipLibraryTest : public TempFolderTest {
protected:
    // Writes the archive and unpacks it into "out" through the updater's wrapper; the library's result.
    int Unzip(const std::string& archive) {
        WriteBytes(PathOf(L"a.zip"), archive);
        try {
            UnzipFile(PathOf(L"a.zip"), PathOf(L"out"));
            return 0;
        } catch (const utl::exception::Exception& error) {
            // Every failure of the wrapper carries this one message. Only the code tells the cases
            // apart, and that code is what the tests compare.
            EXPECT_EQ(error.Message(), L"ファイルの解凍に失敗しました");
            return error.Code();
        }
    }
    // Every file below "out" by its path relative to it, with its bytes; folders end in "\".
    std::map<std::wstring, std::string> Extracted() {
        std::vector<std::wstring> paths;
        // Lists everything below "out". On a case that wrote nothing, the map comes back empty.
        EnumerateFiles(PathOf(L"out"), L"*", paths, true, true, true);
        std::map<std::wstring, std::string> files;
        // The + 1 skips the backslash after "out". For a folder path of 8 characters, prefix is 9,
        // so "<folder>\out\a.txt" becomes "a.txt".
        const size_t prefix = PathOf(L"out").size() + 1;
        for (const std::wstring& path : paths) {
            // The trailing "\" on folders lets the expected maps tell an empty folder from an
            // empty file. Both are stored with "" as their bytes.
            const bool folder = (GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_DIRECTORY) != 0;
            files[path.substr(prefix) + (folder ? L"\\" : L"")] = folder ? "" : ReadBytes(path);
        }
        return files;
    }
};

TEST_F(UnzipLibraryTest, WritesEveryEntryBelowTheFolder) {
    // 5000 numbered lines give the deflated entries a body much larger than the short stored ones.
    const std::string text = Repeated("a line of a release's text file ", 5000);
    // "表" and "ソ" end in the byte of "\" in code page 932: names are split after decoding, never before.
    const std::wstring stored = L"表示のフォルダ/ソフト説明書.txt";
    // Same name as above, with "\" separators: the form in which Extracted() reports the extracted
    // file.
    const std::wstring japanese = L"表示のフォルダ\\ソフト説明書.txt";
    struct Case {
        const char* name;
        std::vector<ZipItem> items;
        std::map<std::wstring, std::string> files;
    };
    // Each case gives the entries to zip and the exact map Extracted() must return. Name parts
    // that leave the folder are dropped, not resolved: "../x.txt" gives x.txt, and "a/../../y.txt"
    // gives a\y.txt with its folder a. Drive letters and leading roots are dropped too. "NUL.txt"
    // becomes "_NUL.txt", ":" becomes "_", and a part made of dots and a space is dropped, so "...
    // /c.txt" gives c.txt.
    const Case cases[] = {
        {"stored", {{"VelaPlayer.exe", "MZ stored bytes"}}, {{L"VelaPlayer.exe", "MZ stored bytes"}}},
        {"deflated", {{"readme.txt", text, true}}, {{L"readme.txt", text}}},
        {"empty file", {{"empty.dat", ""}}, {{L"empty.dat", ""}}},
        {"data descriptor", {ZipItem("stream.txt", text, true).WithDataDescriptor()}, {{L"stream.txt", text}}},
        {"implied folders",
         {{"velaplayer141/videoinfo/template.html", "<html>", true}},
         {{L"velaplayer141\\", ""},
          {L"velaplayer141\\videoinfo\\", ""},
          {L"velaplayer141\\videoinfo\\template.html", "<html>"}}},
        {"folder entries", {{"top/", ""}, {"top/empty/", ""}}, {{L"top\\", ""}, {L"top\\empty\\", ""}}},
        {"parent parts kept inside",
         {{"../x.txt", "1"}, {"a/../../y.txt", "2"}, {"..\\..\\z.txt", "3"}},
         {{L"x.txt", "1"}, {L"a\\", ""}, {L"a\\y.txt", "2"}, {L"z.txt", "3"}}},
        {"drives and roots kept inside",
         {{"C:\\x.txt", "1"}, {"/abs/y.txt", "2"}, {"d:/z.txt", "3"}},
         {{L"x.txt", "1"}, {L"abs\\", ""}, {L"abs\\y.txt", "2"}, {L"z.txt", "3"}}},
        {"device and stream names",
         {{"NUL.txt", "1"}, {"notes:stream.txt", "2"}, {"... /c.txt", "3"}},
         {{L"_NUL.txt", "1"}, {L"notes_stream.txt", "2"}, {L"c.txt", "3"}}},
        {"UTF-8 flagged name",
         {ZipItem(CodePageBytes(stored, CP_UTF8), "utf8").WithUtf8Flag()},
         {{L"表示のフォルダ\\", ""}, {japanese, "utf8"}}},
        {"OEM code page name",
         {{CodePageBytes(stored, CP_OEMCP), "oem"}},
         {{L"表示のフォルダ\\", ""}, {japanese, "oem"}}},
        {"Unicode path field",
         {ZipItem("?.txt", "field").WithUnicodePath(CodePageBytes(L"ユニコード.txt", CP_UTF8))},
         {{L"ユニコード.txt", "field"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Empties "out" so that each case sees only its own entries, and not the files of the case
        // before it.
        DeletePath(PathOf(L"out"), 0x614, nullptr);
        EXPECT_EQ(Unzip(MakeZip(c.items)), 0);
        EXPECT_EQ(Extracted(), c.files);
    }
    // Nothing above the folder was written.
    std::vector<std::wstring> top;
    // Lists only the top level of the test folder, after all cases have run.
    EnumerateFiles(Folder(), L"*", top, false, true, false);
    EXPECT_EQ(top, (std::vector<std::wstring>{L"a.zip", L"out"}));
}

TEST_F(UnzipLibraryTest, OverwritesExistingFiles) {
    CreateDirectoryW(PathOf(L"out").c_str(), nullptr);
    CreateDirectoryW(PathOf(L"out\\sub").c_str(), nullptr);
    // 10000 bytes replaced by the five of "new a": the old file must be cut to the new length, not
    // only written over at its start.
    WriteBytes(PathOf(L"out\\a.txt"), std::string(10000, 'o'));
    WriteBytes(PathOf(L"out\\sub\\b.txt"), "read-only old text");
    // The read-only attribute must not stop extraction from replacing the file.
    SetFileAttributesW(PathOf(L"out\\sub\\b.txt").c_str(), FILE_ATTRIBUTE_READONLY);
    // keep.txt is not in the archive, so extraction must leave it in place.
    WriteBytes(PathOf(L"out\\keep.txt"), "kept");
    EXPECT_EQ(Unzip(MakeZip({{"a.txt", "new a", true}, {"sub/b.txt", "new b"}})), 0);
    EXPECT_EQ(Extracted(), (std::map<std::wstring, std::string>{
                               {L"a.txt", "new a"}, {L"keep.txt", "kept"}, {L"sub\\", ""}, {L"sub\\b.txt", "new b"}}));
}

TEST_F(UnzipLibraryTest, DamagedArchivesAreErrors) {
    const std::string text = Repeated("deflated text ", 2000);
    // An intact archive that the cases below damage in copies.
    const std::string good = MakeZip({{"first.txt", "first"}, {"second.txt", text, true}});
    std::string damagedData = good;
    // The second entry's data begins after two local headers (30 bytes and its name each) and "first".
    damagedData[100] = static_cast<char>(damagedData[100] ^ 0x55);
    std::string directoryPastEnd = good;
    // Without an archive comment, the end record closes with the 4-byte directory offset and a
    // 2-byte comment length. So size - 3 is the offset's top byte, and 0x7f there points the
    // directory far beyond the file.
    directoryPastEnd[good.size() - 3] = '\x7f'; // the high byte of the end record's directory offset
    struct Case {
        const char* name;
        std::string archive;
        int code;
        std::map<std::wstring, std::string> left;
    };
    // A case left with first.txt failed only while inflating or checking its second entry. A case
    // left with nothing was refused before any output. A 4 GB declared size and shared data count
    // among the checks made up front, while a mismatch found during inflation is not.
    const Case cases[] = {
        {"not a zip", std::string(5000, 'x'), 9, {}},
        {"cut short", good.substr(0, good.size() / 2), 9, {}},
        {"directory past the end", directoryPastEnd, 2, {}},
        {"damaged deflated data", damagedData, 2, {{L"first.txt", "first"}}},
        {"bad CRC",
         MakeZip({{"first.txt", "first"}, ZipItem("bad.txt", "bytes").WithCrc(0x12345678)}),
         2,
         {{L"first.txt", "first"}}},
        {"bad CRC of deflated data", MakeZip({ZipItem("bad.txt", text, true).WithCrc(0x12345678)}), 2, {}},
        // What an archive can write is known and bounded before its first byte is written.
        {"an entry's data past the end", WithDirectoryField(good, 1, 20, 0x00FFFFFF), 51, {}},
        {"a local header past the end",
         WithDirectoryField(good, 1, 42, static_cast<uint32_t>(good.size() + 100)),
         2,
         {}},
        {"records sharing one entry's data",
         WithDirectoryField(
             WithDirectoryField(MakeZip({{"a.txt", "same"}, {"b.txt", "same"}, {"c.txt", "same"}}), 1, 42, 0), 2, 42,
             0),
         2,
         {}},
        {"more than its data can inflate to",
         MakeZip({{"first.txt", "first"}, ZipItem("bomb.txt", text, true).WithSize(0xF0000000)}),
         2,
         {}},
        {"inflated data longer than declared",
         MakeZip({{"first.txt", "first"}, ZipItem("long.txt", text, true).WithSize(1000)}),
         2,
         {{L"first.txt", "first"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeletePath(PathOf(L"out"), 0x614, nullptr);
        EXPECT_EQ(Unzip(c.archive), c.code);
        // A file that failed its check is not left behind looking whole.
        EXPECT_EQ(Extracted(), c.left);
    }
    // The archive is deleted and UnzipFile is called directly, because Unzip() would write the
    // archive again first.
    DeleteFileW(PathOf(L"a.zip").c_str());
    try {
        UnzipFile(PathOf(L"a.zip"), PathOf(L"out"));
        // Reached only if UnzipFile returned without throwing.
        ADD_FAILURE() << "a missing archive unpacked";
    } catch (const utl::exception::Exception& error) {
        // The same code that "not a zip" and "cut short" expect above.
        EXPECT_EQ(error.Code(), 9);
    }
}

} // namespace
