/*
 * Tests for CommentControl, the store that turns chats into comment records and keeps them in
 * display order. A fixture writes a CommentDocument to a temporary file with WriteCommentXml, and
 * a CommentControl built on a filter loads it; the tests then read the records back through its
 * accessors. The cases cover how one chat becomes a record (flags, colour, font, display window),
 * how a load chooses and sorts chats, and how a failed load changes nothing. They also cover
 * filtering, time shifts, refreshes that append newer chats, the uploader's file, user CM texts,
 * and draws on another thread that run while loads and clears swap the record set. The last tests
 * check font fallback and the process-wide store and filter.
 */
#include "engine/CommentControl.h"

#include "engine/CCommentFilter.h"
#include "engine/CommentLayout.h"
#include "engine/CommentXml.h"
#include "tests/engine/CommentFileGenerator.h"
#include "tests/engine/EngineSettingsScope.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <gdiplus.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace comment_flags;

// Builds a chat whose user_id comes from its number, so number 4 gives "user4". Later tests rely
// on this: the user-id accessor check, and the NG ID "user2" that hides chat 2.
ChatData Chat(int32_t vpos, const std::wstring& mail, const std::wstring& text, int32_t no = 0) {
    ChatData chat;
    chat.vpos = vpos;
    chat.mail = mail;
    chat.text = text;
    chat.no = no;
    chat.user_id = L"user" + std::to_wstring(no);
    return chat;
}

// Gives each test a temporary folder; PathOf places a name in it, and WriteBytes and ReadBytes
// read and write raw files there.
class CommentControlTest : public testing_support::TempFolderTest {
protected:
    // Derives the video and mylist counts from lastRes (twice and three times it), so one number
    // checks all three counts after a load: 77 gives 154 and 231. EXPECT_TRUE is used rather than
    // ASSERT_TRUE because gtest's ASSERT macros cannot be used in a function that returns a value.
    std::wstring WriteChats(const std::wstring& name, const std::vector<ChatData>& chats, int32_t lastRes = 0) {
        CommentDocument document;
        document.last_res = lastRes;
        document.video = lastRes * 2;
        document.mylist = lastRes * 3;
        document.chats = chats;
        const std::wstring path = PathOf(name);
        EXPECT_TRUE(WriteCommentXml(path, document));
        return path;
    }

    CCommentFilter m_filter; // empty: every comment but a deleted one is kept
};

// Each case fixes the whole record built from one chat. time is vpos times 10 ms. A naka record at
// vpos 12345 (time 123450) shows from 122450 to 126450, that is 1000 ms before to 3000 ms after
// its time. A naka below vpos 100 shows from 0 to 5000, and one at vpos 100 shows from 0 to 4000.
// A ue or shita record shows for 3000 ms from its time, even when that time is negative. Medium,
// big and small fonts are 18, 29 and 12.
TEST_F(CommentControlTest, RecordsTakeFlagsColourFontAndDisplayWindowFromTheChat) {
    CommentControl store(m_filter);
    struct Case {
        ChatData chat;
        CommentFlags flags;
        COLORREF colour;
        int32_t fontSize;
        int32_t start;
        int32_t end;
    };
    const Case cases[] = {
        {Chat(50, L"", L"早い"), kNaka | kMedium, RGB(0xFF, 0xFF, 0xFF), 18, 0, 5000},
        {Chat(99, L"red", L"a"), kNaka | kMedium, RGB(0xFF, 0, 0), 18, 0, 5000},
        {Chat(100, L"big", L"a"), kNaka | kBig, RGB(0xFF, 0xFF, 0xFF), 29, 0, 4000},
        {Chat(12345, L"184 small #0080FF", L"a"), kNaka | kSmall | k184, RGB(0, 0x80, 0xFF), 12, 122450, 126450},
        {Chat(300, L"ue", L"上"), kUe | kMedium, RGB(0xFF, 0xFF, 0xFF), 18, 3000, 6000},
        {Chat(0, L"shita sage", L"下"), kShita | kMedium | kSage, RGB(0xFF, 0xFF, 0xFF), 18, 0, 3000},
        {Chat(-50, L"ue", L"前"), kUe | kMedium, RGB(0xFF, 0xFF, 0xFF), 18, -500, 2500},
    };
    // Slot 0 holds the medium font, slot 1 the big and slot 2 the small. Every record of one size
    // must carry the same Font pointer, and the sizes must not share a pointer.
    Gdiplus::Font* fonts[3] = {};
    for (const Case& c : cases) {
        const CommentRecord record = store.BuildCommentRecord(c.chat);
        SCOPED_TRACE(testing::PrintToString(c.chat.mail));
        EXPECT_EQ(record.flags, c.flags);
        EXPECT_EQ(record.color, c.colour);
        EXPECT_EQ(record.fontSize, c.fontSize);
        EXPECT_EQ(record.time, c.chat.vpos * 10);
        EXPECT_EQ(record.start, c.start);
        EXPECT_EQ(record.end, c.end);
        EXPECT_EQ(record.duration, c.end - c.start);
        EXPECT_EQ(record.x, 0);
        EXPECT_EQ(record.row, CommentRecord::kNotPlaced);
        EXPECT_EQ(record.chat, c.chat);
        EXPECT_GT(record.width, 0);
        EXPECT_GT(record.height, 4);
        ASSERT_NE(record.font, nullptr);
        Gdiplus::Font*& shared = fonts[(c.flags & kBig) ? 1 : (c.flags & kSmall) ? 2 : 0];
        EXPECT_TRUE(shared == nullptr || shared == record.font);
        shared = record.font;
    }
    EXPECT_NE(fonts[0], fonts[1]);
    EXPECT_NE(fonts[1], fonts[2]);

    // A longer text in the same font is wider; a bigger font is taller.
    const CommentRecord one = store.BuildCommentRecord(Chat(0, L"", L"あ"));
    const CommentRecord ten = store.BuildCommentRecord(Chat(0, L"", L"ああああああああああ"));
    const CommentRecord big = store.BuildCommentRecord(Chat(0, L"big", L"あ"));
    // Ten characters only need to be more than five times as wide as one, which leaves room for
    // fixed spacing around the text.
    EXPECT_GT(ten.width, one.width * 5);
    EXPECT_GT(big.height, one.height);

    // Times near the ends of the range neither overflow nor wrap.
    const CommentRecord late = store.BuildCommentRecord(Chat(INT32_MAX, L"", L"a"));
    const CommentRecord early = store.BuildCommentRecord(Chat(INT32_MIN, L"ue", L"a"));
    // vpos times 10 would overflow int32 at these extremes. The test asks only that the start
    // keeps its sign and that the naka (4000) and ue (3000) durations stay exact.
    EXPECT_GT(late.start, 0);
    EXPECT_EQ(late.end - late.start, 4000);
    EXPECT_LT(early.start, 0);
    EXPECT_EQ(early.end - early.start, 3000);
}

TEST_F(CommentControlTest, FixedTextsWiderThanTheFrameAndTextsHigherThanItGetASmallerFont) {
    CommentControl store(m_filter);
    const std::wstring wide(40, L'幅');
    std::wstring tall;
    for (int i = 0; i < 40; ++i) {
        tall += L"行\n";
    }
    // A naka comment scrolls, so its width is not fitted to the frame: 40 wide characters keep
    // size 18 and run past 512.
    const CommentRecord naka = store.BuildCommentRecord(Chat(0, L"", wide));
    EXPECT_EQ(naka.fontSize, 18);
    EXPECT_GT(naka.width, 512);

    struct Case {
        std::wstring mail;
        std::wstring text;
        int32_t frameWidth;
        int32_t frameHeight;
    };
    // For each case, a one-character record with the same mail gives that command's normal size.
    // The long or tall text must get a smaller size of its own, but at least 1, and a font
    // distinct from the shared one. Its height must fit the frame; its width must fit only for ue
    // and shita. The last case checks that a smaller frame (300 x 200) shrinks the font too.
    const Case cases[] = {
        {L"ue", wide, 512, 384}, {L"shita big", wide, 512, 384}, {L"ue small", std::wstring(200, L'幅'), 512, 384},
        {L"", tall, 512, 384},   {L"ue", tall + wide, 512, 384}, {L"ue", wide, 300, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.mail + L" " + std::to_wstring(c.frameWidth)));
        store.SetFrameSize(c.frameWidth, c.frameHeight);
        const CommentRecord shared = store.BuildCommentRecord(Chat(0, c.mail, L"x"));
        const CommentRecord record = store.BuildCommentRecord(Chat(0, c.mail, c.text));
        EXPECT_LT(record.fontSize, shared.fontSize);
        EXPECT_GE(record.fontSize, 1);
        ASSERT_NE(record.font, nullptr);
        EXPECT_NE(record.font, shared.font);
        EXPECT_LE(record.height, c.frameHeight);
        if (record.flags & (kUe | kShita)) {
            EXPECT_LE(record.width, c.frameWidth);
        }
        EXPECT_GT(record.width, 0);
    }

    // Too wide even at 1 point: the loop stops there and keeps a font.
    store.SetFrameSize(512, 384);
    // 1500 characters do not fit even at size 1. The shrinking stops at 1 and still returns a
    // font, whose width is left over the frame.
    const CommentRecord tiny = store.BuildCommentRecord(Chat(0, L"ue", std::wstring(1500, L'幅')));
    EXPECT_EQ(tiny.fontSize, 1);
    EXPECT_NE(tiny.font, nullptr);
    EXPECT_GT(tiny.width, 512);
}

TEST_F(CommentControlTest, LoadSortsByDisplayStartKeepingLoadOrderForEqualStarts) {
    const std::wstring path =
        WriteChats(L"sm1.xml",
                   {Chat(200, L"", L"A", 1), Chat(100, L"ue", L"B", 2), Chat(100, L"shita", L"C", 3),
                    Chat(50, L"", L"D", 4), Chat(150, L"", L"E", 5), Chat(100, L"big", L"F", 6)},
                   77);
    // F is a big naka at vpos 100 and starts at 0, like D. D comes earlier in the file, so the
    // stable sort puts it first. B and C are fixed comments and start at their own time of 1000.
    CommentControl store(m_filter);
    ASSERT_TRUE(store.LoadCommentFile(path));
    ASSERT_EQ(store.GetCommentCount(), 6);
    std::wstring order;
    for (int32_t i = 0; i < store.GetCommentCount(); ++i) {
        order += store.GetCommentText(i);
    }
    // D and F start at 0; A, B and C at 1000; E at 500.
    EXPECT_EQ(order, L"DFEABC");
    // These are the counts WriteChats derived from 77.
    EXPECT_EQ(store.GetLastRes(), 77);
    EXPECT_EQ(store.GetVideoCount(), 154);
    EXPECT_EQ(store.GetMylistCount(), 231);
    EXPECT_FALSE(store.IsLoading());
    EXPECT_EQ(store.GetDrawStart(), 0);
    EXPECT_EQ(store.GetCommentNo(0), 4);
    EXPECT_EQ(store.GetCommentUserId(0), L"user4");
    EXPECT_EQ(store.GetCommentMail(1), L"big");
    EXPECT_EQ(store.GetChatData(1), Chat(100, L"big", L"F", 6));
}

// The table fixes the rules. With a start of -1, a count takes the file's last chats. A start is a
// zero-based position in the file: start 2 with count 3 gives numbers 3 to 5. A count past the end
// gives what is left, and a start at or past the end, or a count of 0, gives nothing.
TEST_F(CommentControlTest, CountAndStartChooseTheChatsOfTheFile) {
    std::vector<ChatData> chats;
    for (int i = 1; i <= 10; ++i) {
        chats.push_back(Chat(i * 100, L"", std::to_wstring(i), i));
    }
    const std::wstring path = WriteChats(L"ten.xml", chats);
    struct Case {
        int32_t count;
        int32_t start;
        std::vector<int32_t> numbers;
    };
    const Case cases[] = {
        {-1, -1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {3, -1, {8, 9, 10}},
        {20, -1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {3, 2, {3, 4, 5}},
        {-1, 8, {9, 10}},
        {5, 9, {10}},
        {5, 10, {}},
        {0, -1, {}},
    };
    for (const Case& c : cases) {
        CommentControl store(m_filter);
        ASSERT_TRUE(store.LoadCommentFile(path, c.count, c.start));
        std::vector<int32_t> numbers;
        for (int32_t i = 0; i < store.GetCommentCount(); ++i) {
            numbers.push_back(store.GetCommentNo(i));
        }
        EXPECT_EQ(numbers, c.numbers) << c.count << " " << c.start;
    }
}

TEST_F(CommentControlTest, AFailedLoadLeavesTheStoreAsItWas) {
    CommentControl store(m_filter);
    ASSERT_TRUE(store.LoadCommentFile(WriteChats(L"good.xml", {Chat(0, L"", L"kept", 1)}, 5)));
    WriteBytes(PathOf(L"bad.xml"), "<packet><chat>broken");
    WriteBytes(PathOf(L"empty.xml"), "");
    WriteBytes(PathOf(L"root.xml"), "<thread><chat>not in a packet</chat></thread>");
    // A malformed file, an empty one, one whose root is not a packet and a missing one must each
    // return false. After each, the record, text and last_res of the good load must still be
    // there.
    for (const wchar_t* name : {L"bad.xml", L"empty.xml", L"root.xml", L"missing.xml"}) {
        EXPECT_FALSE(store.LoadCommentFile(PathOf(name))) << testing::PrintToString(std::wstring(name));
    }
    EXPECT_FALSE(store.IsLoading());
    ASSERT_EQ(store.GetCommentCount(), 1);
    EXPECT_EQ(store.GetCommentText(0), L"kept");
    EXPECT_EQ(store.GetLastRes(), 5);
}

// The replace-command entry is a pattern and a replacement split by a tab. "^$" matches an empty
// mail and turns it into "ue". Chat 2 goes by its NG ID. Chat 3 is dropped for being deleted,
// although no filter entry names it.
TEST_F(CommentControlTest, TheFilterDecidesWhichChatsBecomeRecords) {
    EngineSettingsScope settings;
    settings.Set([](EngineSettings& changed) { changed.EnableFilter = true; });
    const std::wstring filterPath = PathOf(L"NG ID.txt");
    AppendFilterEntry(filterPath, filter_kind::kExcludeId, L"user2");
    AppendFilterEntry(filterPath, filter_kind::kReplaceCommand, L"^$\tue");
    CCommentFilter filter;
    filter.LoadFilterFiles({filterPath});
    ChatData deleted = Chat(0, L"", L"deleted", 3);
    deleted.deleted = 1;
    CommentControl store(filter);
    ASSERT_TRUE(store.LoadCommentFile(
        WriteChats(L"filtered.xml", {Chat(0, L"", L"one", 1), Chat(0, L"", L"two", 2), deleted})));
    ASSERT_EQ(store.GetCommentCount(), 1);
    EXPECT_EQ(store.GetCommentText(0), L"one");
    EXPECT_EQ(store.GetCommentMail(0), L"ue");
    EXPECT_EQ(store.GetCommentRecord(0).flags & kPositionMask, kUe);
}

TEST_F(CommentControlTest, ChatsTakenWhileTheFileIsReadGiveTheRecordsOfTakingThemAfterwards) {
    // All of a file's chats are filtered and measured on a second thread while it is read; a count
    // and start take them after the read. Large files are told in batches, and a file the fast reader
    // gives up on late is read again by the document reader: the records are the same.
    EngineSettingsScope settings;
    settings.Set([](EngineSettings& changed) { changed.EnableFilter = true; });
    const std::wstring filterPath = PathOf(L"NG.txt");
    AppendFilterEntry(filterPath, filter_kind::kExcludeId, L"u7AbCdEfGhIjKl");
    AppendFilterEntry(filterPath, filter_kind::kExcludeWord, L"www");
    AppendFilterEntry(filterPath, filter_kind::kReplaceWord, L"x\txy");
    CCommentFilter filter;
    filter.LoadFilterFiles({filterPath});
    std::vector<ChatData> chats = GenerateChats(5000, 600000, 7);
    // Every third text gets an x so that the replace-word entry "x\txy" applies. A text replaced
    // twice would hold "xyy", which the loop below checks for.
    for (size_t i = 0; i < chats.size(); i += 3) {
        chats[i].text += L"x";
    }
    const std::wstring plain = WriteChats(L"plain.xml", chats, 5000);
    const std::wstring nested = PathOf(L"nested.xml");
    std::string bytes = ReadBytes(plain);
    // Inserts a chat with a child element before the closing packet tag, making the file the fast
    // reader gives up on late. Its text content "x nested" becomes "xy nested" after the
    // replacement, which the end of the test looks for.
    bytes.insert(bytes.rfind("</packet>"), "<chat vpos=\"100\"><b>x</b> nested</chat>\n");
    WriteBytes(nested, bytes);
    for (const std::wstring& path : {plain, nested}) {
        SCOPED_TRACE(testing::PrintToString(path));
        CommentControl whole(filter);
        CommentControl counted(filter);
        ASSERT_TRUE(whole.LoadCommentFile(path));
        // A count far above the file's size, with start 0, takes every chat but goes through the
        // path that chooses chats after the read.
        ASSERT_TRUE(counted.LoadCommentFile(path, 100000, 0));
        ASSERT_EQ(whole.GetCommentCount(), counted.GetCommentCount());
        EXPECT_GT(whole.GetCommentCount(), 3000);
        for (int32_t i = 0; i < whole.GetCommentCount(); ++i) {
            const CommentRecord a = whole.GetCommentRecord(i);
            const CommentRecord b = counted.GetCommentRecord(i);
            ASSERT_EQ(a.chat, b.chat) << i;
            EXPECT_EQ(a.chat.text.find(L"xyy"), std::wstring::npos) << i;
            EXPECT_EQ(a.start, b.start) << i;
            EXPECT_EQ(a.flags, b.flags) << i;
            EXPECT_EQ(a.width, b.width) << i;
            EXPECT_EQ(a.height, b.height) << i;
            EXPECT_EQ(a.fontSize, b.fontSize) << i;
        }
    }
    CommentControl store(filter);
    ASSERT_TRUE(store.LoadCommentFile(nested));
    bool found = false;
    for (int32_t i = 0; i < store.GetCommentCount(); ++i) {
        found = found || store.GetCommentText(i) == L"xy nested";
    }
    EXPECT_TRUE(found);
}

// Indexes below 0 and at or past the count, including both int32 extremes, must give empty
// strings, zeros, an empty ChatData and a record with no font.
TEST_F(CommentControlTest, AccessorsOutOfRangeGiveEmptyValues) {
    CommentControl store(m_filter);
    ASSERT_TRUE(store.LoadCommentFile(WriteChats(L"one.xml", {Chat(0, L"ue", L"text", 9)})));
    for (const int32_t index : {-1, 1, INT32_MAX, INT32_MIN}) {
        EXPECT_EQ(store.GetCommentText(index), L"");
        EXPECT_EQ(store.GetCommentMail(index), L"");
        EXPECT_EQ(store.GetCommentUserId(index), L"");
        EXPECT_EQ(store.GetCommentNo(index), 0);
        EXPECT_EQ(store.GetCommentDate(index), 0);
        EXPECT_EQ(store.GetCommentPremium(index), 0);
        EXPECT_EQ(store.GetChatData(index), ChatData());
        EXPECT_EQ(store.GetCommentRecord(index).font, nullptr);
    }
    EXPECT_EQ(store.GetCommentText(0), L"text");
}

TEST_F(CommentControlTest, ShiftsAreComputedFromTheUnshiftedTimes) {
    CommentControl store(m_filter);
    // An empty store has nothing to move, so the shift reports false.
    EXPECT_FALSE(store.ShiftCommentTimes(1000)); // empty
    ASSERT_TRUE(
        store.LoadCommentFile(WriteChats(L"shift.xml", {Chat(300, L"ue", L"3000 ms"), Chat(800, L"", L"naka")})));
    auto times = [&store](int32_t index) {
        const CommentRecord r = store.GetCommentRecord(index);
        return std::vector<int32_t>{r.time, r.start, r.end, r.duration};
    };
    struct Step {
        int32_t offset;
        bool moved;
        std::vector<int32_t> ue;   // time, start, end, duration of the ue comment at 3000 ms
        std::vector<int32_t> naka; // of the naka comment at 8000 ms
    };
    // Each offset is absolute, not added to the last one: a second -5000 changes nothing and
    // returns false. Times stop at 0 while durations stay. At -5000 the ue record ends at 6000 -
    // 5000 = 1000, and at -20000 both records collapse to 0. A shift back to 0 restores the first
    // times exactly, which is only possible because shifts are computed from the unshifted times.
    const Step steps[] = {
        {0, false, {3000, 3000, 6000, 3000}, {8000, 7000, 11000, 4000}},
        {-5000, true, {0, 0, 1000, 3000}, {3000, 2000, 6000, 4000}},
        {-5000, false, {0, 0, 1000, 3000}, {3000, 2000, 6000, 4000}},
        {0, true, {3000, 3000, 6000, 3000}, {8000, 7000, 11000, 4000}},
        {2500, true, {5500, 5500, 8500, 3000}, {10500, 9500, 13500, 4000}},
        {-1000, true, {2000, 2000, 5000, 3000}, {7000, 6000, 10000, 4000}},
        {-20000, true, {0, 0, 0, 3000}, {0, 0, 0, 4000}},
        {0, true, {3000, 3000, 6000, 3000}, {8000, 7000, 11000, 4000}},
    };
    for (const Step& step : steps) {
        EXPECT_EQ(store.ShiftCommentTimes(step.offset), step.moved) << step.offset;
        EXPECT_EQ(store.GetTimeShift(), step.offset);
        EXPECT_EQ(times(0), step.ue) << step.offset;
        EXPECT_EQ(times(1), step.naka) << step.offset;
    }

    // A load keeps the shift in force, for the new records too; a clear ends it.
    ASSERT_TRUE(store.ShiftCommentTimes(1500));
    ASSERT_TRUE(store.LoadCommentFile(WriteChats(L"next.xml", {Chat(300, L"ue", L"new")})));
    EXPECT_EQ(store.GetTimeShift(), 1500);
    // The new ue chat at 3000 ms is loaded with the shift of 1500 already applied, giving 4500.
    EXPECT_EQ(times(0), (std::vector<int32_t>{4500, 4500, 7500, 3000}));
    store.ClearComments();
    // A clear drops the shift along with the records; a shift of the empty store then reports
    // false.
    EXPECT_EQ(store.GetTimeShift(), 0);
    EXPECT_EQ(store.GetCommentCount(), 0);
    EXPECT_FALSE(store.ShiftCommentTimes(500));
}

TEST_F(CommentControlTest, ARefreshAddsOnlyNewerAllowedChatsInDisplayOrderAtTheShift) {
    EngineSettingsScope settings;
    settings.Set([](EngineSettings& changed) { changed.EnableFilter = true; });
    const std::wstring filterPath = PathOf(L"NG ワード.txt");
    AppendFilterEntry(filterPath, filter_kind::kExcludeWord, L"NG");
    CCommentFilter filter;
    filter.LoadFilterFiles({filterPath});
    CommentControl store(filter);
    CommentDocument document;
    document.thread = 1000000009;
    document.last_res = 5;
    document.chats = {Chat(100, L"", L"one", 1), Chat(300, L"ue", L"two", 4)};
    const std::wstring path = PathOf(L"thread.xml");
    ASSERT_TRUE(WriteCommentXml(path, document));
    ASSERT_TRUE(store.LoadCommentFile(path));
    EXPECT_EQ(store.GetThread(), 1000000009);
    // A loaded store cannot be refreshed until fetch arguments are set, and those must name the
    // store's thread.
    EXPECT_FALSE(store.IsRefreshable());
    const CommentFetchArguments arguments{{L"sm9", L"1000000009"}};
    store.SetFetchArguments(arguments);
    EXPECT_TRUE(store.IsRefreshable());
    ASSERT_TRUE(store.ShiftCommentTimes(1000));

    CommentDocument refresh;
    refresh.last_res = 9;
    refresh.video = 70;
    refresh.mylist = 8;
    // The thread's newest, as the service gives them: some the store has, one the filter hides, and
    // numbers up to last_res of the file that a filter of the file's own hid then.
    refresh.chats = {Chat(100, L"", L"one", 1),           Chat(300, L"ue", L"two", 4),  Chat(300, L"ue", L"five", 5),
                     Chat(300, L"ue", L"new ue", 6),      Chat(50, L"", L"NG word", 7), Chat(0, L"", L"early", 9),
                     Chat(300, L"shita", L"new shita", 8)};
    const std::vector<ChatData> added = store.AppendComments(arguments, refresh).chats;
    std::vector<int32_t> addedNumbers;
    for (const ChatData& chat : added) {
        addedNumbers.push_back(chat.no);
    }
    // Chats 1 and 4 are already held. Chat 5 is not newer than the file's last_res of 5. Chat 7
    // contains the NG word. What remains comes back in number order, 6, 8, 9, although the reply
    // lists 9 before 8.
    EXPECT_EQ(addedNumbers, (std::vector<int32_t>{6, 8, 9}));
    std::wstring order;
    for (int32_t i = 0; i < store.GetCommentCount(); ++i) {
        order += store.GetCommentText(i) + L"|";
    }
    // By display start, a new record after the old ones that show with it, all at the shift of 1000 ms.
    EXPECT_EQ(order, L"one|early|two|new ue|new shita|");
    // "one" (vpos 100) and "early" (vpos 0) are naka comments that both start at 0, moved to 1000
    // by the shift. The new "early" goes after the old record with the same start. The ue comments
    // at 3000 start at 4000.
    EXPECT_EQ(store.GetCommentRecord(0).start, 1000);
    EXPECT_EQ(store.GetCommentRecord(3).start, 4000);
    EXPECT_EQ(store.GetCommentRecord(3).flags & kPositionMask, kUe);
    EXPECT_EQ(store.GetLastRes(), 9);
    EXPECT_EQ(store.GetVideoCount(), 70);
    EXPECT_EQ(store.GetMylistCount(), 8);

    // The same reply again adds nothing; nor does a refresh for other comments than the store's.
    EXPECT_TRUE(store.AppendComments(arguments, refresh).chats.empty());
    refresh.chats = {Chat(10, L"", L"later", 12)};
    EXPECT_TRUE(store.AppendComments({{L"sm9", L"1"}}, refresh).chats.empty());
    EXPECT_EQ(store.GetCommentCount(), 5);
    // A new load or a clear leaves nothing to refresh.
    ASSERT_TRUE(store.LoadCommentFile(path));
    EXPECT_FALSE(store.IsRefreshable());
    EXPECT_TRUE(store.AppendComments(arguments, refresh).chats.empty());
    store.SetFetchArguments(arguments);
    store.ClearComments();
    EXPECT_FALSE(store.IsRefreshable());
}

// The uploader's file joins a load whole, whatever the count, its records marked; its own numbering
// (here above the viewers') neither hides the viewers' newer comments from a refresh nor counts among
// the viewers' comments that a refresh keeps.
TEST_F(CommentControlTest, TheUploadersCommentsJoinALoadWholeAndARefreshKeepsItsCountUnlessOldOnesAreLeft) {
    std::vector<ChatData> chats;
    for (int i = 1; i <= 5; ++i) {
        chats.push_back(Chat(i * 100, L"", L"viewer " + std::to_wstring(i), i));
    }
    const std::wstring path = WriteChats(L"viewers.xml", chats, 5);
    // The owner file numbers its chats 20 and 21, above every viewer number, so the flag check
    // below can tell owner records apart by number alone.
    const std::wstring owner =
        WriteChats(L"viewers[Owner].xml", {Chat(400, L"ue red", L"owner 20", 20), Chat(50, L"", L"owner 21", 21)});
    struct Case {
        bool leaveOld;
        std::wstring texts;
        size_t dropped;
    };
    // The load took the last 3 viewer chats. The refresh adds 6 and 7 (5 is already held). If old
    // comments are left, all stay; otherwise the two oldest viewer records, 3 and 4, go, so three
    // viewer records remain. The owner records are neither dropped nor counted.
    const Case cases[] = {
        {true, L"owner 21|viewer 3|viewer 4|viewer 5|owner 20|viewer 6|viewer 7|", 0},
        {false, L"owner 21|viewer 5|owner 20|viewer 6|viewer 7|", 2},
    };
    for (const Case& c : cases) {
        CommentControl store(m_filter);
        ASSERT_TRUE(store.LoadCommentFile(path, 3, -1, owner));
        std::wstring loaded;
        for (int32_t i = 0; i < store.GetCommentCount(); ++i) {
            loaded += store.GetCommentText(i) + L"|";
            EXPECT_EQ((store.GetCommentRecord(i).flags & kOwner) != 0, store.GetCommentNo(i) >= 20) << i;
        }
        // At the same start the viewers' comment comes first.
        EXPECT_EQ(loaded, L"owner 21|viewer 3|viewer 4|viewer 5|owner 20|");
        // Record 4 is "owner 20", whose "ue red" mail makes it red.
        EXPECT_EQ(store.GetCommentRecord(4).color, RGB(0xFF, 0, 0));

        const CommentFetchArguments arguments{{L"sm9", L"1"}};
        store.SetFetchArguments(arguments);
        CommentDocument refresh;
        refresh.last_res = 7;
        refresh.chats = {Chat(500, L"", L"viewer 5", 5), Chat(600, L"", L"viewer 6", 6),
                         Chat(700, L"", L"viewer 7", 7)};
        const AppendedComments appended = store.AppendComments(arguments, refresh, c.leaveOld);
        EXPECT_EQ(appended.chats.size(), 2u) << c.leaveOld;
        EXPECT_EQ(appended.dropped, c.dropped) << c.leaveOld;
        std::wstring refreshed;
        for (int32_t i = 0; i < store.GetCommentCount(); ++i) {
            refreshed += store.GetCommentText(i) + L"|";
        }
        EXPECT_EQ(refreshed, c.texts) << c.leaveOld;
    }

    // A load of all the file's comments has no count to keep; an unreadable uploader's file is left out.
    CommentControl store(m_filter);
    // A load of all chats has no count to keep, so a refresh with leaveOld false drops nothing and
    // the count grows from 5 to 6. The missing owner file does not fail the load.
    ASSERT_TRUE(store.LoadCommentFile(path, -1, -1, PathOf(L"missing[Owner].xml")));
    EXPECT_EQ(store.GetCommentCount(), 5);
    store.SetFetchArguments({{L"sm9", L"1"}});
    CommentDocument refresh;
    refresh.chats = {Chat(600, L"", L"viewer 6", 6)};
    EXPECT_EQ(store.AppendComments({{L"sm9", L"1"}}, refresh, false).chats.size(), 1u);
    EXPECT_EQ(store.GetCommentCount(), 6);
}

TEST_F(CommentControlTest, UserCmTextsStartWithAtCMInAnyWidthAndCase) {
    struct Case {
        const wchar_t* text;
        bool cm;
    };
    // A CM text starts with an at sign followed by C and M, each in half or full width and either
    // case. A leading space, a text cut short, another letter or a different order is not a CM
    // text.
    const Case cases[] = {
        {L"@CM", true},
        {L"@cm video", true},
        {L"\xFF20\xFF23m", true},
        {L"\xFF20"
         L"c\xFF4D!",
         true},
        {L"@C", false},
        {L"\xFF20\xFF23", false},
        {L"", false},
        {L" @CM", false},
        {L"@CN", false},
        {L"＠ＣＭ", true},
        {L"@ＣM", true},
        {L"CM@", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CommentControl::IsUserCmComment(c.text), c.cm) << testing::PrintToString(std::wstring(c.text));
    }
}

// The frame thread draws while the loader swaps and the UI thread clears: every draw must see one
// whole set of records whose fonts are alive.
TEST_F(CommentControlTest, DrawsSeeWholeRecordSetsWhileLoadsAndClearsRun) {
    std::vector<ChatData> first, second;
    for (int i = 0; i < 300; ++i) {
        first.push_back(Chat(i * 7, i % 3 == 0 ? L"ue" : L"", L"一" + std::to_wstring(i), i));
    }
    for (int i = 0; i < 500; ++i) {
        second.push_back(Chat(i * 5, i % 4 == 0 ? L"shita big" : L"small", L"二" + std::wstring(i % 30, L'長'), i));
    }
    const std::wstring firstPath = WriteChats(L"first.xml", first);
    const std::wstring secondPath = WriteChats(L"second.xml", second);
    CommentControl store(m_filter);

    std::atomic<bool> stop{false};
    std::atomic<int> draws{0};
    std::atomic<int> faults{0};
    // Draws at times stepping by 97 ms within 3 s. A fault is a record count other than 0, 300 or
    // 500, records out of start order, first characters from both files (一 and 二) in one set, or a
    // font that is null or whose family cannot be read.
    std::thread frameThread([&] {
        CommentLayout layout;
        layout.SetFrameSize(640, 360);
        std::vector<VisibleComment> visible;
        for (int32_t t = 0; !stop; t = (t + 97) % 3000) {
            // The Access is held for the whole pass, so the layout and the checks below see the
            // same record set.
            CommentControl::Access access(store);
            const std::vector<CommentRecord>& records = access.Comments();
            layout.GetVisibleComments(access, t, visible);
            const size_t count = records.size();
            if (count != 0 && count != first.size() && count != second.size()) {
                ++faults;
            }
            for (size_t i = 0; i < count; ++i) {
                const CommentRecord& record = records[i];
                Gdiplus::FontFamily family;
                if ((i > 0 && records[i - 1].start > record.start) || record.chat.text[0] != records[0].chat.text[0] ||
                    record.font == nullptr || record.font->GetFamily(&family) != Gdiplus::Ok) {
                    ++faults;
                    break;
                }
            }
            ++draws;
        }
    });
    // Each round loads both files, shifts and clears, so swaps and clears happen while the frame
    // thread draws.
    for (int round = 0; round < 6; ++round) {
        ASSERT_TRUE(store.LoadCommentFile(firstPath));
        ASSERT_TRUE(store.LoadCommentFile(secondPath));
        store.ShiftCommentTimes(round * 100 + 100);
        store.ClearComments();
    }
    ASSERT_TRUE(store.LoadCommentFile(secondPath));
    // After the last load, waits up to 10000 ms for more than 50 draws before stopping the frame
    // thread.
    testing_support::PumpMessagesUntil([&] { return draws > 50; }, 10000);
    stop = true;
    frameThread.join();
    EXPECT_EQ(faults, 0);
    EXPECT_GT(draws, 50);
}

TEST(CommentFontsTest, AMissingFamilyFallsBackToAnInstalledOneAndTheSettingKeepsItsName) {
    ASSERT_TRUE(StartGdiplus());
    const std::wstring configured = GetEngineSettings()->CommentFont;
    // Both the configured family and a name that is not installed must resolve to a family GDI+
    // reports as available.
    for (const std::wstring& name : {configured, std::wstring(L"No Such Family 7f3a")}) {
        const std::wstring resolved = ResolveCommentFontFamily(name);
        ASSERT_FALSE(resolved.empty()) << testing::PrintToString(name);
        Gdiplus::FontFamily family(resolved.c_str());
        EXPECT_TRUE(family.IsAvailable()) << testing::PrintToString(resolved);
    }
    const std::wstring installed = ResolveCommentFontFamily(L"No Such Family 7f3a");
    // Resolving an installed family's name gives that same name back.
    EXPECT_EQ(ResolveCommentFontFamily(installed), installed);

    CCommentFilter filter;
    CommentControl store(filter);
    const CommentRecord record = store.BuildCommentRecord(Chat(0, L"", L"日本語"));
    Gdiplus::FontFamily family;
    ASSERT_EQ(record.font->GetFamily(&family), Gdiplus::Ok);
    wchar_t name[LF_FACESIZE] = {};
    family.GetFamilyName(name);
    wchar_t expected[LF_FACESIZE] = {};
    // The record's font must use the family that the configured name resolves to. The setting
    // itself must still hold the configured name.
    Gdiplus::FontFamily(ResolveCommentFontFamily(configured).c_str()).GetFamilyName(expected);
    EXPECT_EQ(std::wstring(name), std::wstring(expected));
    EXPECT_EQ(GetEngineSettings()->CommentFont, configured);
}

TEST(CommentControlGlobalTest, TheProcessHasOneStoreAndOneFilter) {
    EXPECT_EQ(&GetCommentControl(), &GetCommentControl());
    EXPECT_EQ(&GetCommentFilter(), &GetCommentFilter());
    // The global store is empty here, because the other tests use local stores.
    EXPECT_EQ(GetCommentControl().GetCommentCount(), 0);
}

} // namespace
