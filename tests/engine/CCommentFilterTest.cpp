/*
 * Tests CCommentFilter from files on disk through to each verdict. Each test writes filter entries
 * into the temp folder, mostly with AppendFilterEntry, and loads them with LoadFilterFiles or
 * LoadLocalFilter. It then passes ChatData values through IsCommentAllowed, which may also rewrite
 * their text and mail. The fixture controls the two engine switches, and the tests show how they
 * gate the global and local lists. Other tests cover IsFilterEmpty, local filter path naming, the
 * shipped default files and the input AppendFilterEntry rejects.
 */
#include "engine/CCommentFilter.h"

#include "engine/CommentCommand.h"
#include "foundation/CSectionFile.h"
#include "foundation/PathUtil.h"
#include "tests/engine/EngineSettingsScope.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Defaults give an empty user and mail, thread 0 and not deleted, so each case sets only the
// fields it tests.
ChatData Chat(const std::wstring& text, const std::wstring& userId = L"", const std::wstring& mail = L"",
              int64_t thread = 0, uint8_t deleted = 0) {
    ChatData chat;
    chat.text = text;
    chat.user_id = userId;
    chat.mail = mail;
    chat.thread = thread;
    chat.deleted = deleted;
    return chat;
}

// The two switches as a test sets them, put back afterwards.
class CCommentFilterTest : public testing_support::TempFolderTest {
protected:
    // Both switches start on, so every test filters with both lists unless it calls Switch itself.
    void SetUp() override {
        TempFolderTest::SetUp();
        Switch(true, true);
    }
    void Switch(bool filter, bool local) {
        m_settings.Set([&](EngineSettings& settings) {
            settings.EnableFilter = filter;
            settings.EnableLocalFilter = local;
        });
    }
    // Appends each (kind, entry) pair to a file in the temp folder and expects every append to
    // succeed. Calling it twice with one name adds to the same file.
    std::wstring FilterFile(const std::wstring& name,
                            const std::vector<std::pair<std::wstring, std::wstring>>& entries) {
        const std::wstring path = PathOf(name);
        for (const auto& entry : entries) {
            EXPECT_TRUE(AppendFilterEntry(path, entry.first, entry.second));
        }
        return path;
    }

private:
    EngineSettingsScope m_settings;
};

TEST_F(CCommentFilterTest, EachKindHidesWhatItNamesAndNothingElse) {
    CCommentFilter filter;
    // missing.txt is never created, yet the cases below still expect the other files' entries to
    // apply, so one absent file must not stop loading.
    filter.LoadFilterFiles({FilterFile(L"NG ワード.txt", {{filter_kind::kExcludeWord, L"ネタバレ"},
                                                          {filter_kind::kExcludeWord, L"Spoiler"}}),
                            FilterFile(L"NG ID.txt", {{filter_kind::kExcludeId, L"troll"}}),
                            FilterFile(L"NG コマンド.txt", {{filter_kind::kExcludeCommand, L"big red"}}),
                            FilterFile(L"thread.txt", {{filter_kind::kExcludeThread, L"42"}}), PathOf(L"missing.txt")});
    struct Case {
        ChatData chat;
        bool allowed;
    };
    // Word entries match as a contiguous substring, so the space in "ネタ バレ" breaks the match. IDs
    // must match exactly and with case, so "Troll" shows. Command entries need each word as a
    // whole token, so "big reds" shows. Thread numbers are whole, so 420 does not match 42.
    const Case cases[] = {
        {Chat(L"普通のコメント", L"someone"), true},
        {Chat(L"これはネタバレです"), false},
        {Chat(L"a SPOILER ahead"), false}, // letters compared without case
        {Chat(L"ネタ バレ"), true},
        {Chat(L"hi", L"troll"), false},
        {Chat(L"hi", L"trolls"), true}, // IDs are whole
        {Chat(L"hi", L"xtroll"), true},
        {Chat(L"hi", L"Troll"), true},
        {Chat(L"hi", L"", L"184 big red ue"), false}, // every word of the entry, in any order
        {Chat(L"hi", L"", L"red"), true},
        {Chat(L"hi", L"", L"big reds"), true},
        {Chat(L"hi", L"", L"", 42), false},
        {Chat(L"hi", L"", L"", 420), true},
        {Chat(L"hi", L"", L"", 0, 1), false}, // a deleted comment never shows
    };
    for (const Case& c : cases) {
        // A copy is needed because IsCommentAllowed takes a non-const ChatData and may rewrite its
        // text and mail.
        ChatData chat = c.chat;
        EXPECT_EQ(filter.IsCommentAllowed(chat), c.allowed)
            << testing::PrintToString(c.chat.text + L"|" + c.chat.user_id + L"|" + c.chat.mail);
    }
}

TEST_F(CCommentFilterTest, HidingAUserHidesOnlyThatUser) {
    const std::wstring path = PathOf(L"NG ID.txt");
    // Blank and empty lines, as hand-edited files have them, name no user.
    CSectionFile(path).SetSection(filter_kind::kExcludeId, L"\n  \nuser-b\n\n");
    CCommentFilter filter;
    filter.LoadFilterFiles({path});
    // The empty user must not match a blank line, and " user-b" must not match either, so user IDs
    // are compared untrimmed.
    for (const wchar_t* user : {L"user-a", L"user-b", L"user-c", L"", L"user-b2", L" user-b"}) {
        ChatData chat = Chat(L"text", user);
        EXPECT_EQ(filter.IsCommentAllowed(chat), std::wstring(user) != L"user-b") << testing::PrintToString(user);
    }
}

// Include entries win over excludes: a friend's ID, the word 大事 or the ue command each keep a
// comment that "www" or "big" would hide. Deletion still hides it.
TEST_F(CCommentFilterTest, IncludeEntriesKeepWhatAnExcludeWouldHide) {
    CCommentFilter filter;
    filter.LoadFilterFiles({FilterFile(L"f.txt", {{filter_kind::kExcludeCommand, L"big"},
                                                  {filter_kind::kExcludeWord, L"www"},
                                                  {filter_kind::kIncludeId, L"friend"},
                                                  {filter_kind::kIncludeWord, L"大事"},
                                                  {filter_kind::kIncludeCommand, L"ue"}})});
    struct Case {
        ChatData chat;
        bool allowed;
    };
    const Case cases[] = {
        {Chat(L"www", L"stranger", L"big"), false},
        {Chat(L"www", L"friend", L"big"), true},
        {Chat(L"大事なwww"), true},
        {Chat(L"www", L"", L"big ue"), true},
        {Chat(L"www", L"friend", L"", 0, 1), false},
    };
    for (const Case& c : cases) {
        ChatData chat = c.chat;
        EXPECT_EQ(filter.IsCommentAllowed(chat), c.allowed)
            << testing::PrintToString(c.chat.text + L"|" + c.chat.user_id);
    }
}

TEST_F(CCommentFilterTest, SwitchesDecideWhichListsApply) {
    const std::wstring commentPath = PathOf(L"タイトル(sm123).xml");
    // The local filter file takes the ID in the comment file's name and sits in the same folder:
    // タイトル(sm123).xml gives sm123.ngfilter.
    EXPECT_EQ(GetLocalFilterPath(commentPath), PathOf(L"sm123.ngfilter"));
    AppendFilterEntry(GetLocalFilterPath(commentPath), filter_kind::kExcludeWord, L"local");
    CCommentFilter filter;
    filter.LoadFilterFiles({FilterFile(L"global.txt", {{filter_kind::kExcludeWord, L"global"}})});
    filter.LoadLocalFilter(commentPath);

    struct Case {
        bool filterOn;
        bool localOn;
        bool globalShown;
        bool localShown;
    };
    // With EnableFilter off, neither list applies even if the local switch is on. With only
    // EnableLocalFilter off, the local list alone is dropped. A deleted comment stays hidden in
    // all four cases.
    const Case cases[] = {
        {true, true, false, false},
        {true, false, false, true},
        {false, true, true, true},
        {false, false, true, true},
    };
    for (const Case& c : cases) {
        Switch(c.filterOn, c.localOn);
        ChatData global = Chat(L"global");
        ChatData local = Chat(L"local");
        ChatData deleted = Chat(L"x", L"", L"", 0, 1);
        EXPECT_EQ(filter.IsCommentAllowed(global), c.globalShown) << c.filterOn << c.localOn;
        EXPECT_EQ(filter.IsCommentAllowed(local), c.localShown) << c.filterOn << c.localOn;
        EXPECT_FALSE(filter.IsCommentAllowed(deleted));
    }

    // An empty path clears the local list, so "local" shows again with both switches on.
    filter.LoadLocalFilter(L"");
    Switch(true, true);
    ChatData local = Chat(L"local");
    EXPECT_TRUE(filter.IsCommentAllowed(local));
}

// Only exclude entries count toward emptiness. An include ID and a replace rule leave the filter
// empty, while a local exclude ID or an exclude thread does not.
TEST_F(CCommentFilterTest, FilterIsEmptyWithoutExcludeEntries) {
    CCommentFilter filter;
    EXPECT_TRUE(filter.IsFilterEmpty());
    filter.LoadFilterFiles(
        {FilterFile(L"keep.txt", {{filter_kind::kIncludeId, L"a"}, {filter_kind::kReplaceCommand, L"x\ty"}})});
    EXPECT_TRUE(filter.IsFilterEmpty());
    const std::wstring commentPath = PathOf(L"local.xml");
    AppendFilterEntry(GetLocalFilterPath(commentPath), filter_kind::kExcludeId, L"b");
    filter.LoadLocalFilter(commentPath);
    EXPECT_FALSE(filter.IsFilterEmpty());
    filter.ClearFilters();
    EXPECT_TRUE(filter.IsFilterEmpty());
    filter.LoadFilterFiles({FilterFile(L"thread.txt", {{filter_kind::kExcludeThread, L"7"}})});
    EXPECT_FALSE(filter.IsFilterEmpty());
}

TEST_F(CCommentFilterTest, ReplaceRulesChangeTextAndCommandBeforeTheTests) {
    CCommentFilter filter;
    // Replace entries are a regular expression and a substitute, separated by a tab. The case
    // below expects the one with an unclosed group to leave loading and the other rules working.
    filter.LoadFilterFiles({FilterFile(L"replace.txt", {{filter_kind::kReplaceWord, L"w{3,}\tw"},
                                                        {filter_kind::kReplaceCommand, L"\\bbig\\b\tsmall"},
                                                        {filter_kind::kReplaceCommand, L"(unclosed\tx"},
                                                        {filter_kind::kExcludeCommand, L"small shita"}})});
    ChatData chat = Chat(L"草wwwwww生えるww", L"", L"big ue");
    EXPECT_TRUE(filter.IsCommentAllowed(chat));
    // w{3,} collapses the run of six to one w, but leaves the final pair alone because two is
    // under three.
    EXPECT_EQ(chat.text, L"草w生えるww");
    EXPECT_EQ(chat.mail, L"small ue");
    ChatData hidden = Chat(L"x", L"", L"shita big");
    // The replace rule turns "shita big" into "shita small" before the exclude check, and "small
    // shita" matches in any order, so the rewritten command is what hides it.
    EXPECT_FALSE(filter.IsCommentAllowed(hidden));
}

TEST_F(CCommentFilterTest, TheDefaultFilesAreValidFilterFiles) {
    // The test program runs from the build's output folder, which is laid out as an installation.
    const std::wstring archive = GetProgramFolder() + L"\\archive\\default\\filter";
    const std::vector<std::wstring> files = ListFilterFiles(archive);
    // The build output is expected to ship exactly two default filter files.
    ASSERT_EQ(files.size(), 2u) << testing::PrintToString(archive);

    CCommentFilter black;
    black.LoadFilterFiles({archive + L"\\通常コメントを黒色表示.txt"});
    struct Case {
        const wchar_t* mail;
        COLORREF colour;
    };
    // Mails with no colour, or with white, are expected to end up black, while red, a #RRGGBB code
    // or crimson keeps its colour.
    const Case cases[] = {
        {L"", RGB(0, 0, 0)},       {L"184 ue big", RGB(0, 0, 0)},       {L"white", RGB(0, 0, 0)},
        {L"red", RGB(0xFF, 0, 0)}, {L"shita #00FF00", RGB(0, 0xFF, 0)}, {L"184 crimson", RGB(0xCC, 0x00, 0x33)},
    };
    for (const Case& c : cases) {
        ChatData chat = Chat(L"text", L"", c.mail);
        EXPECT_TRUE(black.IsCommentAllowed(chat));
        EXPECT_EQ(ParseCommandColor(chat.mail), c.colour) << testing::PrintToString(std::wstring(c.mail));
        // The flags parsed from the rewritten mail must equal those of the original, so the
        // default file changes only the colour.
        EXPECT_EQ(ParseCommandFlags(chat.mail), ParseCommandFlags(c.mail));
    }

    CCommentFilter world;
    world.LoadFilterFiles({archive + L"\\世界の新着動画のコメントを表示しない.txt"});
    ChatData chat = Chat(L"text", L"user", L"");
    // The second default file still lets an ordinary comment with a user and no mail through.
    EXPECT_TRUE(world.IsCommentAllowed(chat));
}

TEST_F(CCommentFilterTest, AppendFilterEntryAddsALineToTheKindsSection) {
    const std::wstring path = PathOf(L"NG ワード.txt");
    EXPECT_TRUE(AppendFilterEntry(path, filter_kind::kExcludeWord, L"一つ目"));
    EXPECT_TRUE(AppendFilterEntry(path, filter_kind::kExcludeId, L"id1"));
    // Entries are grouped by kind, so this word lands after the first one despite the ID in
    // between. Brackets are kept as plain text.
    EXPECT_TRUE(AppendFilterEntry(path, filter_kind::kExcludeWord, L"[二つ目]"));
    EXPECT_EQ(CSectionFile(path).ReadSectionLines(filter_kind::kExcludeWord, true),
              (std::vector<std::wstring>{L"一つ目", L"[二つ目]"}));
    EXPECT_EQ(CSectionFile(path).ReadSectionLines(filter_kind::kExcludeId, true), std::vector<std::wstring>{L"id1"});

    // Each call is rejected: an unknown kind name, an empty entry, an entry spanning two lines,
    // and a path whose folder does not exist.
    EXPECT_FALSE(AppendFilterEntry(path, L"Exclude Words", L"x"));
    EXPECT_FALSE(AppendFilterEntry(path, filter_kind::kExcludeWord, L""));
    EXPECT_FALSE(AppendFilterEntry(path, filter_kind::kExcludeWord, L"two\nlines"));
    EXPECT_FALSE(AppendFilterEntry(PathOf(L"no folder\\file.txt"), filter_kind::kExcludeWord, L"x"));

    CCommentFilter filter;
    // Reloading the folder reads "[二つ目]" back as a word, not as a section header.
    filter.LoadFilterFiles(ListFilterFiles(Folder()));
    ChatData chat = Chat(L"[二つ目]");
    EXPECT_FALSE(filter.IsCommentAllowed(chat));
    // Without a parenthesised ID, the comment file's extension is replaced in the same folder.
    EXPECT_EQ(GetLocalFilterPath(L"C:\\v\\comments.xml"), L"C:\\v\\comments.ngfilter");
}

} // namespace
