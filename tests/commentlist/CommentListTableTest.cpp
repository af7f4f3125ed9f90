/*
 * Checks CCommentListRows, the list's row store. It covers what each column shows, how cell text
 * is copied into a list-view buffer, and how equal strings are pooled at addresses that never
 * move. It also covers whole-row reordering, shifting times from the shown seconds, and finding
 * rows by play position or by typed time text.
 */
#include "CWndCommentList/CommentListTable.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

// Fields not set here keep ChatData's defaults.
ChatData MakeChat(int32_t no, int32_t vpos, const std::wstring& user, const std::wstring& text,
                  const std::wstring& mail = L"") {
    ChatData chat;
    chat.no = no;
    chat.vpos = vpos;
    chat.user_id = user;
    chat.text = text;
    chat.mail = mail;
    return chat;
}

std::vector<std::wstring> Column(const CCommentListRows& rows, int column) {
    return rows.ColumnTexts(column);
}

} // namespace

TEST(CommentListTable, ARowShowsTheChatsFieldsInTheirFormats) {
    ChatData chat = MakeChat(42, 12345, L"user1", L"こんにちは", L"184 red");
    chat.date = 0;
    chat.premium = 1;
    CCommentListRows rows;
    rows.Append(chat);
    // Only premium "1" is marked, whether the chat came from a file or from the store.
    for (uint8_t premium : {0, 2, 3}) {
        chat.premium = premium;
        rows.Append(chat);
    }
    // Columns are 0 time, 1 text, 2 user ID, 3 posted date, 4 number, 5 command, 6 premium mark, 7
    // check mark and 8 always empty here. vpos 12345 shows as "2:03".
    EXPECT_EQ(rows.CellText(0, 0), L"2:03");
    EXPECT_EQ(rows.CellText(0, 1), L"こんにちは");
    EXPECT_EQ(rows.CellText(0, 2), L"user1");
    const std::wstring posted = rows.CellText(0, 3);
    EXPECT_TRUE(std::regex_match(posted, std::wregex(L"'[0-9]{2} [0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}"))) << posted;
    // Date 0 is formatted in local time, so it reads 1970-01-01 or 1969-12-31 depending on the
    // machine's time zone.
    EXPECT_TRUE(posted.substr(0, 10) == L"'70 01/01 " || posted.substr(0, 10) == L"'69 12/31 ") << posted;
    EXPECT_EQ(rows.CellText(0, 4), L"42");
    EXPECT_EQ(rows.CellText(0, 5), L"184 red");
    // Only premium value 1 gets the mark; 0, 2 and 3 leave the cell empty.
    EXPECT_EQ(Column(rows, 6), (std::vector<std::wstring>{L"○", L"", L"", L""}));
    EXPECT_EQ(rows.CellText(0, 7), L"");
    rows.SetCheckMark(1, true);
    EXPECT_EQ(rows.CellText(1, 7), L"○");
    EXPECT_EQ(rows.CellText(0, 8), L"");
    // Rows and columns that do not exist are empty, as the list view may ask for them.
    EXPECT_EQ(rows.CellText(4, 1), L"");
    EXPECT_EQ(rows.CellText(-1, 1), L"");
    EXPECT_EQ(rows.CellText(0, 9), L"");

    // The list view's buffer takes what fits, ended by a NUL, whether the text is kept or made.
    struct Case {
        int row, column, size;
        const wchar_t* want;
    } cases[] = {{0, 1, 3, L"こん"}, {0, 1, 64, L"こんにちは"}, {0, 0, 3, L"2:"}, {0, 4, 1, L""}, {9, 1, 8, L""}};
    for (const Case& c : cases) {
        wchar_t buffer[64];
        std::fill(std::begin(buffer), std::end(buffer), L'#');
        // The buffer is filled with '#' first, so a missing terminator would show. At most size-1
        // characters are copied, then a NUL: size 3 gives two characters and size 1 gives "". An
        // out-of-range row gives "".
        rows.CopyCellText(c.row, c.column, buffer, c.size);
        EXPECT_STREQ(buffer, c.want) << c.row << " " << c.column << " " << c.size;
    }
}

TEST(CommentListTable, EqualTextsShareOneCopyThatStaysWhereItIs) {
    CCommentListRows rows;
    rows.Append(MakeChat(1, 0, L"u1", L"www", L"184"));
    rows.Append(MakeChat(2, 0, L"u1", L"草", L"184"));
    rows.Append(MakeChat(3, 0, L"www", L"www", L""));
    // Equal strings share one pooled pointer even across fields, so user ID "www" in row 2 is the
    // same pointer as the text "www".
    EXPECT_EQ(rows.Row(0).userId, rows.Row(1).userId);
    EXPECT_EQ(rows.Row(0).command, rows.Row(1).command);
    EXPECT_EQ(rows.Row(0).text, rows.Row(2).text);
    EXPECT_EQ(rows.Row(2).userId, rows.Row(2).text);
    // The distinct texts are "www", "u1", "184" and "草", so 4. Row 2's empty command is expected
    // not to be counted.
    EXPECT_EQ(rows.DistinctTextCount(), 4u);
    const wchar_t* first = rows.Row(0).text;
    // Many more texts, a long one among them: the pool grows without moving what it holds.
    const std::wstring longText(10000, L'x');
    rows.Append(MakeChat(4, 0, L"u2", longText));
    for (int i = 0; i < 50000; ++i) {
        rows.Append(MakeChat(5 + i, 0, L"u" + std::to_wstring(i % 300), L"text " + std::to_wstring(i)));
    }
    // The 10,000-character text and 50,000 more rows must not move the earlier strings, because
    // rows hold raw pointers into the pool.
    EXPECT_EQ(rows.Row(0).text, first);
    EXPECT_STREQ(first, L"www");
    EXPECT_EQ(rows.CellText(3, 1), longText);
    EXPECT_EQ(rows.CellText(50003, 1), L"text 49999");
    EXPECT_EQ(rows.CellText(50003, 2), L"u199");
    EXPECT_EQ(rows.Row(50003).userId, rows.Row(203).userId);
    // "u1" and "u2" were there already.
    EXPECT_EQ(rows.DistinctTextCount(), 4u + 2 + 50000 + 298);
    rows.Clear();
    // Clear empties both the rows and the pool.
    EXPECT_EQ(rows.Count(), 0);
    EXPECT_EQ(rows.DistinctTextCount(), 0u);
}

TEST(CommentListTable, ReorderingMovesWholeRows) {
    CCommentListRows rows;
    for (int i = 0; i < 4; ++i) {
        rows.Append(MakeChat(i + 1, i * 100, L"u" + std::to_wstring(i), L"t" + std::to_wstring(i)));
    }
    rows.SetCheckMark(0, true);
    // Each entry is that row's new position, so row 0 moves to 2, row 1 to 0, row 2 to 3 and row 3
    // to 1. Numbers then read 2, 4, 1, 3, and row 0's check mark moves with it to position 2.
    rows.Reorder({2, 0, 3, 1});
    EXPECT_EQ(Column(rows, 4), (std::vector<std::wstring>{L"2", L"4", L"1", L"3"}));
    EXPECT_EQ(Column(rows, 1), (std::vector<std::wstring>{L"t1", L"t3", L"t0", L"t2"}));
    EXPECT_EQ(Column(rows, 0), (std::vector<std::wstring>{L"0:01", L"0:03", L"0:00", L"0:02"}));
    EXPECT_EQ(rows.CellText(2, 7), L"○");
    // Ranks that do not fit the rows change nothing.
    rows.Reorder({0, 1});
    EXPECT_EQ(Column(rows, 4), (std::vector<std::wstring>{L"2", L"4", L"1", L"3"}));
}

TEST(CommentListTable, ShiftingReTimesFromTheShownSeconds) {
    // 10 s forward by 1.5 s shows 0:11; 11 s back by 1.5 s gives 9.5 s, shown as 0:09: a second away.
    const int64_t shifted = ShiftVposTime(1000, 1500, 0);
    EXPECT_EQ(FormatVposTime(shifted), L"0:11");
    EXPECT_EQ(FormatVposTime(ShiftVposTime(shifted, 0, 1500)), L"0:09");
    EXPECT_EQ(FormatVposTime(ShiftVposTime(100, -3000, 0)), L"-0:02");
    // The same as re-timing the shown text, for times on both sides of 0.
    for (int64_t hundredths = -13000; hundredths <= 13000; hundredths += 37) {
        for (int64_t shift : {-2500, -1000, 0, 999, 1500, 60000}) {
            // The expected value re-parses the shown text, adds the forward shift, subtracts the
            // backward one, and divides by 10 to get hundredths, truncating toward zero.
            const int64_t fromText = (ParseVposTime(FormatVposTime(hundredths)) + shift - 700) / 10;
            ASSERT_EQ(FormatVposTime(ShiftVposTime(hundredths, shift, 700)), FormatVposTime(fromText))
                << hundredths << " " << shift;
        }
    }
    CCommentListRows rows;
    rows.Append(MakeChat(1, 1000, L"u", L"a"));
    rows.Append(MakeChat(2, -50, L"u", L"b"));
    // Row 2's -50 shows "-0:00", which counts as 0 s, so +1.5 s gives 150, shown "0:01".
    rows.ShiftTimes(1500, 0);
    EXPECT_EQ(Column(rows, 0), (std::vector<std::wstring>{L"0:11", L"0:01"}));
}

TEST(CommentListTable, ThePlayPositionRowIsTheLastOfTheFirstEqualRun) {
    CCommentListRows rows;
    for (int32_t vpos : {100, 250, 299, 300, -50, 200}) {
        rows.Append(MakeChat(1, vpos, L"u", L"t"));
    }
    // Shown: 0:01 0:02 0:02 0:03 -0:00 0:02.
    EXPECT_EQ(rows.FindPlayPositionRow(2500), 2);
    EXPECT_EQ(rows.FindPlayPositionRow(1000), 0);
    EXPECT_EQ(rows.FindPlayPositionRow(9000), -1);
    // "-0:00" is not the text of the position 0.
    EXPECT_EQ(rows.FindPlayPositionRow(0), -1);
    // -200 ms shows as "-0:00", which matches row 4.
    EXPECT_EQ(rows.FindPlayPositionRow(-200), 4);
}

TEST(CommentListTable, TypingFindsARowByItsTimeText) {
    CCommentListRows rows;
    for (int32_t vpos : {100, 6000, 1200, 700}) {
        rows.Append(MakeChat(1, vpos, L"u", L"t"));
    }
    // Shown: 0:01 1:00 0:12 0:07.
    struct Case {
        const wchar_t* text;
        bool partial;
        int start;
        bool wrap;
        int want;
    } cases[] = {
        {L"0:1", true, 0, false, 2}, {L"0:0", true, 1, false, 3},   {L"0:01", true, 1, false, -1},
        {L"0:01", true, 1, true, 0}, {L"1:00", false, 0, false, 1}, {L"1:0", false, 0, true, -1},
        {L"", true, 2, false, 2},    {L"9", true, 0, true, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rows.FindLabel(c.text, c.partial, c.start, c.wrap), c.want) << c.text << " " << c.start;
    }
    EXPECT_EQ(CCommentListRows().FindLabel(L"0", true, 0, true), -1);
}
