/*
 * Checks the conversions between vpos hundredths and shown time text, the choice of which chats a
 * count and start select, and ReadCommentListXml. The reader is driven through a fixture that
 * gives each test a temporary folder and COM, and records every log line the reader sends. The XML
 * tests cover chat fragments without a root, whole files, the count and start range, a keep rule,
 * documents with no chats or broken XML, refused DOCTYPEs, and agreement with ReadCommentXml.
 */
#include "CWndCommentList/CommentListRows.h"

#include "engine/CommentXml.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <objbase.h>

using namespace testing_support;

TEST(CommentListRows, TimeTextsAndTheirValues) {
    struct Case {
        int64_t hundredths;
        const wchar_t* text;
        int64_t parsedMs;
    } cases[] = {
        {12345, L"2:03", 123000}, {-500, L"-0:05", -5000}, {600000, L"100:00", 6000000},
        {0, L"0:00", 0},          {99, L"0:00", 0},        {-6001, L"-1:00", -60000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatVposTime(c.hundredths), c.text) << c.hundredths;
        EXPECT_EQ(ParseVposTime(c.text), c.parsedMs) << c.hundredths;
    }
    EXPECT_EQ(ParseVposTime(L""), 0);
    EXPECT_EQ(ParseVposTime(L"-0:02"), -2000);
}

TEST(CommentListRows, CountAndStartChooseTheChats) {
    struct Case {
        int32_t total, count, start, wantStart, wantCount;
    } cases[] = {
        {10, -1, -1, 0, 10}, {10, 3, -1, 7, 3}, {10, 20, -1, 0, 10}, {10, 3, 2, 2, 3}, {10, 5, 8, 8, 2},
        {10, 5, 12, 12, 0},  {10, -1, 4, 4, 6},
    };
    for (const Case& c : cases) {
        const ChatRange range = SelectChatRange(c.total, c.count, c.start);
        EXPECT_EQ(range.start, c.wantStart) << c.total << " " << c.count << " " << c.start;
        EXPECT_EQ(range.count, c.wantCount) << c.total << " " << c.count << " " << c.start;
    }
}

class CommentListXmlTest : public TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        CoInitialize(nullptr);
    }
    void TearDown() override {
        CoUninitialize();
        TempFolderTest::TearDown();
    }
    // The log is cleared first, so after each Read it holds only that read's lines. Count and
    // start default to -1 and keep to none.
    bool Read(const std::wstring& source, CommentListXml& out, int32_t count = -1, int32_t start = -1,
              std::function<bool(ChatData&)> keep = nullptr) {
        log.clear();
        return ReadCommentListXml(source, count, start, keep, [this](const std::wstring& line) { log.push_back(line); },
                                  out);
    }
    std::vector<std::wstring> log;
};

TEST_F(CommentListXmlTest, APieceOfChatElementsWithoutARootIsRead) {
    CommentListXml xml;
    // The input is two chat elements with no XML declaration and no root element.
    ASSERT_TRUE(Read(L"<chat no=\"5\" vpos=\"100\" user_id=\"a\">one</chat>\n<chat no=\"6\" deleted=\"1\">two</chat>", xml));
    ASSERT_EQ(xml.chats.size(), 2u);
    EXPECT_EQ(xml.chats[0].text, L"one");
    EXPECT_EQ(xml.chats[0].no, 5);
    EXPECT_EQ(xml.chats[0].vpos, 100);
    // Missing attributes take their defaults: the user ID reads "0".
    EXPECT_EQ(xml.chats[1].user_id, L"0");
    EXPECT_EQ(xml.chats[1].deleted, 1);
    // A fragment is logged as XML data added to the list, and the chat count is the last line.
    EXPECT_EQ(log.front(), L"XMLデータからリストコメント追加");
    EXPECT_EQ(log.back(), L"(WCL)読み込みコメント数 = 2");
    // A whole document stays as it is.
    ASSERT_TRUE(Read(L"<?xml version=\"1.0\"?><packet><chat no=\"1\">x</chat></packet>", xml));
    EXPECT_EQ(xml.chats.size(), 1u);
}

TEST_F(CommentListXmlTest, AFileIsReadWithItsRangeAndTheKeepRule) {
    const std::wstring path = PathOf(L"sm9.xml");
    WriteBytes(path, "<?xml version=\"1.0\" encoding=\"UTF-8\"?><packet>"
                     "<chat no=\"1\" premium=\"1\" mail=\"red\">a</chat><chat no=\"2\">b</chat>"
                     "<chat no=\"3\">c</chat><chat no=\"4\">d</chat></packet>");
    CommentListXml xml;
    // A count of 2 with no start keeps the last two chats, numbers 3 and 4. The start is logged
    // zero-based, as 2.
    ASSERT_TRUE(Read(path, xml, 2, -1));
    ASSERT_EQ(xml.chats.size(), 2u);
    EXPECT_EQ(xml.chats[0].no, 3);
    const std::vector<std::wstring> expected = {L"(WCL)ファイル = " + path, L"(WCL)全コメント数 = 4",
                                                L"(WCL)読み込み開始位置 = 2", L"(WCL)読み込みコメント数 = 2"};
    EXPECT_EQ(log, expected);
    // The keep rule runs on each chat, and only those it returns true for stay: numbers 1 and 3.
    ASSERT_TRUE(Read(path, xml, -1, -1, [](ChatData& chat) { return chat.no % 2 == 1; }));
    ASSERT_EQ(xml.chats.size(), 2u);
    EXPECT_EQ(xml.chats[0].premium, 1);
    EXPECT_EQ(xml.chats[0].mail, L"red");
    EXPECT_EQ(xml.chats[1].text, L"c");
}

TEST_F(CommentListXmlTest, ADocumentWithoutChatsOrNotXmlIsReported) {
    const std::wstring empty = PathOf(L"empty.xml");
    WriteBytes(empty, "<packet><thread last_res=\"0\"/></packet>");
    CommentListXml xml;
    // A parsed document without any chat element gives false, and the last log line names the file
    // as having no comment data.
    EXPECT_FALSE(Read(empty, xml));
    EXPECT_EQ(log.back(), L"コメントデータが見つかりません : " + empty);
    // A file the parser refuses is told the same way: no call failed, so there is no COM error to log.
    const std::wstring broken = PathOf(L"broken.xml");
    WriteBytes(broken, "<packet>\n<chat no=\"1\">a</chat>\n<chat no=\"2\">b</chhat>\n</packet>");
    EXPECT_FALSE(Read(broken, xml));
    // The malformed closing tag is reported with the same single message after the file line, and
    // nothing else is logged.
    EXPECT_EQ(log, (std::vector<std::wstring>{L"(WCL)ファイル = " + broken, L"コメントデータが見つかりません : " + broken}));
    // A document type declaration is refused, so no entity is expanded.
    EXPECT_FALSE(Read(L"<!DOCTYPE packet [<!ENTITY e \"x\">]><packet><chat>&e;</chat></packet>", xml));
}

TEST_F(CommentListXmlTest, TheListReadsAChatAsTheCommentFileReaderDoesButForAMissingUserId) {
    // Odd values that no service file holds, read the same way by both readers.
    const char* chats[] = {
        "<chat no=\"7\" vpos=\"12abc\" date=\"1300000000\" user_id=\"a\">x</chat>",
        "<chat no=\" 8 \" vpos=\"-300\" date=\"99999999999999999999\" premium=\"2\" mail=\"184\">y</chat>",
        "<chat no=\"2147483648\" vpos=\"\" deleted=\"1\" premium=\"1\" user_id=\"\" thread=\"5\"> z </chat>",
    };
    std::string file = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><packet>";
    for (const char* chat : chats) {
        file += chat;
    }
    const std::wstring path = PathOf(L"sm9.xml");
    WriteBytes(path, file + "</packet>");
    CommentListXml listed;
    ASSERT_TRUE(Read(path, listed));
    CommentDocument read;
    ASSERT_TRUE(ReadCommentXml(path, read));
    ASSERT_EQ(listed.chats.size(), 3u);
    ASSERT_EQ(read.chats.size(), 3u);
    EXPECT_EQ(listed.chats[0], read.chats[0]);
    EXPECT_EQ(listed.chats[0].vpos, 0);
    // Only a missing user_id differs: the list reader gives "0" where ReadCommentXml gives "". The
    // third chat's empty user_id attribute is read the same by both. The text keeps its
    // surrounding spaces.
    EXPECT_EQ(listed.chats[1].user_id, L"0");
    EXPECT_EQ(read.chats[1].user_id, L"");
    ChatData second = listed.chats[1];
    second.user_id.clear();
    EXPECT_EQ(second, read.chats[1]);
    EXPECT_EQ(second.no, 8);
    EXPECT_EQ(second.date, 0);
    EXPECT_EQ(listed.chats[2], read.chats[2]);
    EXPECT_EQ(listed.chats[2].text, L" z ");
}
