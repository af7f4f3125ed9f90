/*
 * These tests drive PlayListModel over an in-memory VectorPlayListRows, along with the list-file
 * helpers ParsePlayListText, BuildPlayListText, ExpandPlayListPath and PlayListFileWriter. They
 * check that list files round-trip, that folders, shortcuts and nested lists expand without
 * looping, and that the duplicate rules work by path and by video ID. They also check that next,
 * previous and random play choose rows as expected, and that check state is kept in a per-row
 * string. Each test gets a fresh temp folder and an empty model.
 */
#include "windows/PlayListModel.h"

#include "foundation/StringUtil.h"
#include "foundation/TextFile.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

using namespace testing_support;

namespace {

// The other drive letter than the folder's.
std::wstring OnOtherDrive(const std::wstring& path) {
    std::wstring other = path;
    // Swapping only the drive letter keeps the folders the same, and the result always differs
    // from the input: C:\t\d.flv becomes D:\t\d.flv, and D: or d: becomes E:.
    other[0] = (towupper(path[0]) == L'D') ? L'E' : L'D';
    return other;
}

// rows is declared before model, so it is constructed first; the model is bound to it, and tests
// read rows directly to see what the model wrote.
class PlayListModelTest : public TempFolderTest {
protected:
    std::wstring Touch(const std::wstring& name) {
        const std::wstring path = PathOf(name);
        WriteBytes(path, "x");
        return path;
    }
    void MakeFolder(const std::wstring& name) { CreateDirectoryW(PathOf(name).c_str(), nullptr); }
    std::vector<std::wstring> Names(const PlayListModel& model) const {
        std::vector<std::wstring> names;
        for (const std::wstring& path : model.Paths()) {
            names.push_back(
                path.compare(0, Folder().size() + 1, Folder() + L"\\") == 0 ? path.substr(Folder().size() + 1) : path);
        }
        return names;
    }

    VectorPlayListRows rows;
    PlayListModel model{rows};
};

TEST_F(PlayListModelTest, ListFileRoundTripsByteForByte) {
    const std::wstring list = PathOf(L"x.m3u");
    // Below the folder, in a sub-folder, on another drive with the same folders, and in a neighbouring
    // folder whose name only begins like the list's folder.
    const std::wstring otherDrive = OnOtherDrive(PathOf(L"d.flv"));
    // The folder name plus X shares the folder's text as a prefix, but it is not below the folder,
    // so it must stay absolute and not become .\-relative.
    const std::wstring neighbour = Folder() + L"X\\e.flv";
    const std::wstring canonical =
        L".\\a.flv\r\n.\\sub\\動画 sm9.mp4\r\n" + otherDrive + L"\r\n" + neighbour + L"\r\nC:\\x\\c.flv\r\n";
    WriteBytes(list, Utf16FileBytes(canonical));
    const std::vector<std::wstring> expectedRows = {PathOf(L"a.flv"), PathOf(L"sub\\動画 sm9.mp4"), otherDrive,
                                                    neighbour, L"C:\\x\\c.flv"};

    struct Case {
        const char* input;
        std::string bytes;
    };
    const Case cases[] = {
        {"UTF-16 with the mark", Utf16FileBytes(canonical)},
        // Bare names and ".\" lines alike; ANSI in code page 932; a short line and a "#" line.
        {"ANSI", WideToAnsi(L"a.flv\r\nsub\\動画 sm9.mp4\r\nab\r\n" + otherDrive + L"\r\n" + neighbour +
                            L"\r\nC:\\x\\c.flv\r\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        WriteBytes(list, c.bytes);
        model.Clear();
        // Each input gives five rows: the ANSI case has six lines, and its short line ab adds no
        // row.
        EXPECT_EQ(model.AddFiles(list, -1, L"*.*"), 5);
        EXPECT_EQ(model.Paths(), expectedRows);
        ASSERT_TRUE(WriteTextFile(list, BuildPlayListText(model.Paths(), list)));
        // Whatever encoding was read, rewriting the list yields the UTF-16 bytes of the canonical
        // text, with the mark and CRLF line ends.
        EXPECT_EQ(ReadBytes(list), Utf16FileBytes(canonical));
    }
}

TEST_F(PlayListModelTest, AnOlderSaveNeverWritesOverANewerOne) {
    // The delayed save took its rows first, the save at the window's end later, but the end wrote first.
    PlayListFileWriter writer;
    constexpr auto kWritten = PlayListFileWriter::Result::Written;
    constexpr auto kDropped = PlayListFileWriter::Result::Dropped;
    const std::wstring list = PathOf(L"x.m3u");
    const unsigned delayed = writer.Issue();
    // The later Issue stands for the later save. Once a later-issued save has been written to a
    // file, an earlier-issued save to that same file is dropped.
    const unsigned atTheEnd = writer.Issue();
    EXPECT_EQ(writer.Write(atTheEnd, list, L".\\a.flv\n.\\b.flv\n"), kWritten);
    EXPECT_EQ(writer.Write(delayed, list, L".\\a.flv\n"), kDropped);
    EXPECT_EQ(ReadBytes(list), Utf16FileBytes(L".\\a.flv\r\n.\\b.flv\r\n"));
    // An empty list is still written, as just the UTF-16 byte-order mark.
    EXPECT_EQ(writer.Write(writer.Issue(), list, L""), kWritten);
    EXPECT_EQ(ReadBytes(list), "\xFF\xFE");

    // The delayed save of old.m3u still waits while "Save as" writes new.m3u: old.m3u is still written.
    const std::wstring oldList = PathOf(L"old.m3u");
    const unsigned delayedOld = writer.Issue();
    EXPECT_EQ(writer.Write(writer.Issue(), PathOf(L"new.m3u"), L".\\a.flv\n"), kWritten);
    // A newer write to a different file does not drop an older one, so old.m3u is written.
    EXPECT_EQ(writer.Write(delayedOld, oldList, L".\\b.flv\n"), kWritten);
    EXPECT_EQ(ReadBytes(oldList), Utf16FileBytes(L".\\b.flv\r\n"));
    // The same file spelt otherwise is the same file.
    const unsigned stale = writer.Issue();
    EXPECT_EQ(writer.Write(writer.Issue(), PathOf(L"OLD.M3U"), L".\\c.flv\n"), kWritten);
    // OLD.M3U and old.m3u count as one file, so the older save to old.m3u is dropped.
    EXPECT_EQ(writer.Write(stale, oldList, L".\\d.flv\n"), kDropped);
    EXPECT_EQ(ReadBytes(oldList), Utf16FileBytes(L".\\c.flv\r\n"));

    // A list that cannot be written (a folder holds its name) failed: it was not dropped for a newer one.
    CreateDirectoryW(PathOf(L"folder.m3u").c_str(), nullptr);
    // A write that fails reports Failed, kept apart from Dropped.
    EXPECT_EQ(writer.Write(writer.Issue(), PathOf(L"folder.m3u"), L".\\a.flv\n"), PlayListFileWriter::Result::Failed);
}

TEST_F(PlayListModelTest, ParsingKeepsHashLinesAndSkipsShortOnes) {
    const std::wstring list = L"C:\\lists\\x.m3u";
    EXPECT_EQ(ParsePlayListText(L"a.flv\n.\\b.flv\nC:\\x\\c.flv\n\nabc\n#EXTM3U\n..\\up.flv\n", list),
              (std::vector<std::wstring>{L"C:\\lists\\a.flv", L"C:\\lists\\b.flv", L"C:\\x\\c.flv",
                                         L"C:\\lists\\#EXTM3U", L"C:\\up.flv"}));
    EXPECT_EQ(BuildPlayListText({L"C:\\lists\\a.flv", L"C:\\lists\\sub\\b.flv", L"C:\\x\\c.flv"}, list),
              L".\\a.flv\n.\\sub\\b.flv\nC:\\x\\c.flv\n");
    EXPECT_EQ(BuildPlayListText({}, list), L"");
}

TEST_F(PlayListModelTest, AddingExpandsShortcutsFoldersAndListsButNeverTheListFile) {
    MakeFolder(L"tree");
    MakeFolder(L"tree\\deep");
    Touch(L"tree\\a.flv");
    Touch(L"tree\\deep\\b.mp4");
    Touch(L"tree\\deep\\c.xml");
    const std::wstring target = Touch(L"target.flv");
    ASSERT_TRUE(MakeShortcut(PathOf(L"link.lnk"), target));
    WriteBytes(PathOf(L"inner.m3u"), Utf16FileBytes(L".\\target.flv\r\n"));
    WriteBytes(PathOf(L"outer.m3u"), Utf16FileBytes(L".\\inner.m3u\r\n.\\tree\\a.flv\r\n"));

    // The folder is walked recursively and the filter keeps .flv and .mp4, so c.xml is left out.
    // The walk order is not fixed, which is why the names are sorted below.
    model.AddFiles(PathOf(L"tree"), -1, L"*.flv;*.mp4");
    std::vector<std::wstring> names = Names(model);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::wstring>{L"tree\\a.flv", L"tree\\deep\\b.mp4"}));

    model.Clear();
    model.AddFiles(PathOf(L"link.lnk"), -1, L"*.*");
    model.AddFiles(PathOf(L"outer.m3u"), -1, L"*.*");
    // The shortcut's target comes again from the inner list and replaces the first row.
    EXPECT_EQ(Names(model), (std::vector<std::wstring>{L"target.flv", L"tree\\a.flv"}));
}

TEST_F(PlayListModelTest, ListsAndFoldersThatContainThemselvesEndWithTheirFiles) {
    Touch(L"a.flv");
    WriteBytes(PathOf(L"self.m3u"), Utf16FileBytes(L".\\a.flv\r\n.\\self.m3u\r\n"));
    WriteBytes(PathOf(L"A.m3u"), Utf16FileBytes(L".\\B.m3u\r\n.\\a.flv\r\n"));
    WriteBytes(PathOf(L"B.m3u"), Utf16FileBytes(L".\\A.m3u\r\n.\\b.flv\r\n"));
    MakeFolder(L"loop");
    Touch(L"loop\\c.flv");
    ASSERT_TRUE(MakeShortcut(PathOf(L"loop\\up.lnk"), Folder()));

    // The list's line naming itself adds nothing, so a.flv comes out once.
    EXPECT_EQ(ExpandPlayListPath(PathOf(L"self.m3u"), L"*.*"), (std::vector<std::wstring>{PathOf(L"a.flv")}));
    // A expands B first. B's line naming A, which is already being expanded, adds nothing, so
    // b.flv comes before A's own a.flv. The listed b.flv does not exist and is still returned.
    EXPECT_EQ(ExpandPlayListPath(PathOf(L"A.m3u"), L"*.*"),
              (std::vector<std::wstring>{PathOf(L"b.flv"), PathOf(L"a.flv")}));
    // The folder holds the lists above, and a shortcut inside it leads back to it.
    const std::vector<std::wstring> files = ExpandPlayListPath(PathOf(L"loop"), L"*.*");
    EXPECT_TRUE(std::count(files.begin(), files.end(), PathOf(L"loop\\c.flv")) >= 1);
    EXPECT_TRUE(std::count(files.begin(), files.end(), PathOf(L"a.flv")) >= 1);
    for (const std::wstring& file : files) {
        // Lists reached inside folders are expanded, and none of them stays as a row.
        EXPECT_NE(ToLower(file.substr(file.size() - 4)), L".m3u") << "a list file became a row";
    }
}

TEST_F(PlayListModelTest, DuplicateRules) {
    struct Case {
        const char* name;
        bool dupDelete;
        std::vector<std::wstring> before;
        std::wstring added;
        std::vector<std::wstring> after;
        bool logged;
    };
    const Case cases[] = {
        {"same video ID replaces the older row",
         true,
         {L"C:\\v\\sm9 a.flv", L"C:\\v\\sm10 b.flv"},
         L"D:\\w\\sm9 other.mp4",
         {L"C:\\v\\sm10 b.flv", L"D:\\w\\sm9 other.mp4"},
         true},
        {"same video ID kept with the rule off",
         false,
         {L"C:\\v\\sm9 a.flv"},
         L"D:\\w\\sm9 other.mp4",
         {L"C:\\v\\sm9 a.flv", L"D:\\w\\sm9 other.mp4"},
         false},
        {"same path replaces even with the rule off",
         false,
         {L"C:\\v\\a.flv", L"C:\\v\\b.flv"},
         L"C:\\v\\a.flv",
         {L"C:\\v\\b.flv", L"C:\\v\\a.flv"},
         true},
        {"paths compare case-sensitively",
         true,
         {L"C:\\v\\a.flv"},
         L"C:\\v\\A.flv",
         {L"C:\\v\\a.flv", L"C:\\v\\A.flv"},
         false},
        {"no video ID: only the same path goes",
         true,
         {L"C:\\v\\a.flv", L"C:\\w\\a.flv"},
         L"C:\\w\\a.flv",
         {L"C:\\v\\a.flv", L"C:\\w\\a.flv"},
         true},
        {"sm12 is not sm123",
         true,
         {L"C:\\v\\sm123 a.flv"},
         L"C:\\v\\sm12 a.flv",
         {L"C:\\v\\sm123 a.flv", L"C:\\v\\sm12 a.flv"},
         false},
    };
    // The log is cleared after the first rows go in, so the 重複ファイル line shows whether adding
    // c.added removed a row.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model.Clear();
        model.SetDupDelete(c.dupDelete);
        model.InsertPaths(c.before, -1);
        ClearLog();
        model.InsertPaths({c.added}, -1);
        EXPECT_EQ(model.Paths(), c.after);
        EXPECT_EQ(LogText().find(L"重複ファイル : " + c.added) != std::wstring::npos, c.logged) << LogText();
    }

    // A load keeps every row as the file lists it.
    model.Clear();
    model.SetDupDelete(true);
    model.SetLoading(true);
    // While loading, no duplicate rule applies, so even two rows with one path are kept.
    model.InsertPaths({L"C:\\v\\sm9 a.flv", L"C:\\v\\sm9 a.flv", L"C:\\v\\sm9 b.flv"}, -1);
    model.SetLoading(false);
    EXPECT_EQ(model.Count(), 3);

    // Switching the rule on keeps the first of each group.
    model.Clear();
    model.SetDupDelete(false);
    model.InsertPaths(
        {L"C:\\v\\sm9 a.flv", L"C:\\v\\x.flv", L"C:\\v\\sm9 b.flv", L"C:\\v\\sm8.flv", L"C:\\w\\sm8 c.flv"}, -1);
    // Switching the rule on keeps the first row of each video ID. sm9 b.flv and sm8 c.flv go, and
    // x.flv, which has no ID, stays.
    model.ToggleDupDelete();
    EXPECT_EQ(model.Paths(), (std::vector<std::wstring>{L"C:\\v\\sm9 a.flv", L"C:\\v\\x.flv", L"C:\\v\\sm8.flv"}));

    // The test of the add message: by path or by video ID, whatever the rule.
    EXPECT_TRUE(model.IsPathInList(L"C:\\v\\x.flv"));
    EXPECT_TRUE(model.IsPathInList(L"E:\\sm8 other.mp4"));
    // A path matches only exactly, including case, so X.flv is not x.flv, and sm7 matches no row.
    EXPECT_FALSE(model.IsPathInList(L"C:\\v\\X.flv"));
    EXPECT_FALSE(model.IsPathInList(L"C:\\v\\sm7.flv"));

    // The one row holding x.flv takes the new path, and its name column becomes the file name.
    // After that, its new ID sm5 is found and the old path is not.
    EXPECT_EQ(model.ReplacePath(L"C:\\v\\x.flv", L"C:\\v\\y sm5.flv"), 1);
    EXPECT_EQ(rows.Name(1), L"y sm5.flv");
    EXPECT_TRUE(model.IsPathInList(L"C:\\z\\sm5.flv"));
    EXPECT_FALSE(model.IsPathInList(L"C:\\v\\x.flv"));
}

TEST_F(PlayListModelTest, NextAndPreviousSkipMissingFiles) {
    const std::wstring a = Touch(L"a.flv");
    const std::wstring b = PathOf(L"b.flv"); // missing
    const std::wstring c = Touch(L"c.flv");
    model.InsertPaths({a, b, c}, -1);
    struct Case {
        bool next;
        std::wstring current;
        std::wstring playing;
        std::wstring expected;
    };
    // The missing b is always skipped, and each direction wraps: next after c is a, and previous
    // before a is c.
    const Case cases[] = {
        {true, a, L"", c},
        {false, c, L"", a},
        {true, c, L"", a},
        {false, a, L"", c},
        // Not in the list: the first, or the last, existing file.
        {true, PathOf(L"elsewhere.flv"), L"", a},
        {false, PathOf(L"elsewhere.flv"), L"", c},
        // No current path: the playing one is the reference.
        {true, L"", c, a},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(testing::PrintToString(t.current) + (t.next ? " next" : " previous"));
        EXPECT_EQ(t.next ? model.GetNextFile(t.current, t.playing) : model.GetPrevFile(t.current, t.playing),
                  t.expected);
    }

    // With c the only existing file, a full turn comes back to it; with none, nothing.
    DeleteFileW(a.c_str());
    // With a and b missing, a full turn from c comes back to c. With no file existing at all, both
    // directions give an empty string.
    EXPECT_EQ(model.GetNextFile(c, L""), c);
    DeleteFileW(c.c_str());
    EXPECT_EQ(model.GetNextFile(c, L""), L"");
    EXPECT_EQ(model.GetPrevFile(c, L""), L"");
}

TEST_F(PlayListModelTest, OneRowGivesNothing) {
    model.InsertPaths({Touch(L"a.flv")}, -1);
    // A single row gives nothing in every direction, even though its file exists, unlike the
    // three-row case above that returned c.
    EXPECT_EQ(model.GetNextFile(PathOf(L"a.flv"), L""), L"");
    EXPECT_EQ(model.GetPrevFile(L"", L""), L"");
    EXPECT_EQ(model.GetRandomFile(L"", L""), L"");
}

TEST_F(PlayListModelTest, RandomPlaysEveryRowOnceAndNeverTheCurrentTwice) {
    model.InsertPaths({L"C:\\a.flv", L"C:\\b.flv", L"C:\\c.flv"}, -1);
    rows.SetChecked(1, true);
    // A checked row counts as played in the current cycle.
    rows.SetChecked(2, true);
    // b and c played, a playing: the cycle starts again without a.
    const std::wstring first = model.GetRandomFile(L"C:\\a.flv", L"");
    EXPECT_TRUE(first == L"C:\\b.flv" || first == L"C:\\c.flv") << first;
    // Every row but the current a is played, so a new cycle starts. Only the drawn row ends up
    // checked, and a stays unchecked.
    EXPECT_EQ(model.CheckStateText(), first == L"C:\\b.flv" ? L"010" : L"001");

    model.Clear();
    model.InsertPaths({L"C:\\a.flv", L"C:\\b.flv"}, -1);
    for (int i = 0; i < 5; ++i) {
        // With two rows and a current, every draw must be b.
        EXPECT_EQ(model.GetRandomFile(L"C:\\a.flv", L""), L"C:\\b.flv");
    }

    // Missing files are drawn too (their existence is not tested), and rows past 32767 are reached.
    model.Clear();
    std::vector<std::wstring> many;
    for (int i = 0; i < 40000; ++i) {
        many.push_back(L"C:\\missing\\" + std::to_wstring(i) + L".flv");
    }
    // The names carry no video ID, and loading inserts the 40,000 rows without the duplicate
    // rules.
    model.SetLoading(true);
    model.InsertPaths(many, -1);
    model.SetLoading(false);
    // A fixed seed makes the 200 draws repeat from run to run.
    model.SeedRandom(1);
    std::wstring current;
    bool high = false;
    std::set<std::wstring> drawn;
    for (int i = 0; i < 200; ++i) {
        const std::wstring next = model.GetRandomFile(current, L"");
        ASSERT_NE(next, current);
        ASSERT_TRUE(drawn.insert(next).second) << "drawn twice in one cycle: " << testing::PrintToString(next);
        // At least one draw must land past row 32767, the smallest RAND_MAX the C standard allows,
        // so draws reach the whole list.
        high = high || model.FindPath(next) > 32767;
        current = next;
    }
    EXPECT_TRUE(high);
}

TEST_F(PlayListModelTest, CheckStateRestoresOnlyAtTheSameLength) {
    model.InsertPaths({L"C:\\a.flv", L"C:\\b.flv", L"C:\\c.flv"}, -1);
    // The text has one character per row, with 1 for checked. A text of another length is refused
    // and leaves every row unchecked.
    EXPECT_FALSE(model.RestoreCheckState(L"11"));
    EXPECT_EQ(model.CheckStateText(), L"000");
    EXPECT_TRUE(model.RestoreCheckState(L"101"));
    EXPECT_EQ(model.CheckStateText(), L"101");
}

TEST_F(PlayListModelTest, ClearingTheListForgetsTheVideoIdsOfItsNames) {
    model.InsertPaths({L"C:\\v\\sm1 a.flv", L"C:\\v\\sm2 b.flv", L"C:\\v\\c.flv"}, -1);
    model.RemoveRow(0);
    // Removing a row does not forget the IDs already remembered; only Clear brings the count to
    // zero.
    EXPECT_GE(model.RememberedVideoIds(), 3u);
    model.Clear();
    EXPECT_EQ(model.RememberedVideoIds(), 0u);
    // The rules still hold after it.
    model.InsertPaths({L"C:\\v\\sm2 b.flv", L"D:\\w\\sm2 c.mp4"}, -1);
    // After Clear, adding sm2 c.mp4 still replaces the row with the same ID sm2.
    EXPECT_EQ(model.Paths(), std::vector<std::wstring>{L"D:\\w\\sm2 c.mp4"});
}

TEST_F(PlayListModelTest, PlayingRowByPathOrVideoId) {
    model.InsertPaths({L"C:\\v\\a.flv", L"C:\\v\\sm9 title.flv"}, -1);
    EXPECT_EQ(model.FindPlayingRow(L"C:\\v\\a.flv"), 0);
    // An exact path finds its row; failing that, the video ID in the name does. A file of the same
    // name in another folder, with no ID, finds nothing and gives -1.
    EXPECT_EQ(model.FindPlayingRow(L"D:\\other\\sm9.mp4"), 1);
    EXPECT_EQ(model.FindPlayingRow(L"D:\\other\\a.flv"), -1);
}

} // namespace
