/*
 * Tests for reading and writing the comment XML files: the counters and chats read from files and
 * from bytes in memory, how each attribute is parsed, round trips through the writer, the
 * encodings accepted, and how malformed input fails. Each test writes raw bytes into the fixture's
 * temporary folder and reads them back with ReadCommentXml or ParseCommentXml. Failures are
 * checked by three signs together: a false result, a document with no chats and zeroed counters,
 * and a line naming the source in the debug log window. Further tests compare the default fast
 * reader with the document reader, check that over-long chats are cut, and check EscapeXml.
 */
#include "engine/CommentXml.h"

#include "foundation/CBaseDebug.h"
#include "foundation/PathUtil.h"
#include "foundation/StringUtil.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace {

using testing_support::CodePageBytes;
using testing_support::TempFolderTest;

// Failed reads report to the debug log's edit control, so the tests search this window text for
// the message and path a failure writes.
std::wstring LogText() {
    return testing_support::WindowText(DebugLog().GetEditControl());
}

// Builds UTF-16 bytes by hand: the byte order mark for the chosen order, then each UTF-16 unit
// split into its two bytes, high byte first only when bigEndian is set.
std::string Utf16(const std::wstring& text, bool bigEndian) {
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (const wchar_t unit : text) {
        const char high = static_cast<char>((unit >> 8) & 0xFF);
        const char low = static_cast<char>(unit & 0xFF);
        bytes += bigEndian ? high : low;
        bytes += bigEndian ? low : high;
    }
    return bytes;
}

// The base fixture supplies a temporary folder (PathOf, WriteBytes, Folder), so each test's files
// are separate from every other test's.
class CommentXmlTest : public TempFolderTest {
protected:
    // Stores the bytes exactly as given, without any encoding step, and returns the full path, so
    // a test can hand the reader malformed or non-UTF-8 input.
    std::wstring Write(const std::wstring& name, const std::string& bytes) {
        const std::wstring path = PathOf(name);
        WriteBytes(path, bytes);
        return path;
    }
};

TEST_F(CommentXmlTest, ReadsCountersAndThePacketsChatsInDocumentOrder) {
    // The counters come from the first thread and view_counter elements. The later thread with
    // last_res 999 must not replace 345. The chat nested in leaf is not a chat of the packet, so
    // only three chats are expected.
    const std::wstring path = Write(L"sm9.xml", WideToUtf8(LR"(<?xml version="1.0" encoding="UTF-8"?>
<packet>
  <thread resultcode="0" thread="1234" last_res="345" ticket="0x1"/>
  <view_counter video="9876" id="sm9" mylist="54"/>
  <chat thread="1234" no="2" vpos="500" date="4102444800" mail="184 ue red" user_id="abc" premium="1">  二番目 &amp; &lt;b&gt;
次の行 </chat>
  <chat thread="1234" no="1" vpos="-20" date="1200000000" deleted="1">first</chat>
  <leaf><chat no="99">not a chat of the packet</chat></leaf>
  <thread last_res="999"/>
  <chat/>
</packet>
)"));
    CommentDocument document;
    ASSERT_TRUE(ReadCommentXml(path, document));
    EXPECT_EQ(document.thread, 1234);
    EXPECT_EQ(document.last_res, 345);
    EXPECT_EQ(document.video, 9876);
    EXPECT_EQ(document.mylist, 54);
    ASSERT_EQ(document.chats.size(), 3u);

    // Chats keep document order, so the chat numbered 2 comes first. Its text keeps the leading
    // and trailing blanks and the line break, and has its entity references resolved.
    const ChatData& second = document.chats[0];
    EXPECT_EQ(second.text, L"  二番目 & <b>\n次の行 ");
    EXPECT_EQ(second.mail, L"184 ue red");
    EXPECT_EQ(second.user_id, L"abc");
    // This value does not fit in 32 bits, so the check shows that date is read as a 64-bit number.
    EXPECT_EQ(second.date, 4102444800LL);
    EXPECT_EQ(second.thread, 1234);
    EXPECT_EQ(second.vpos, 500);
    EXPECT_EQ(second.no, 2);
    EXPECT_EQ(second.premium, 1);
    EXPECT_EQ(second.deleted, 0);

    EXPECT_EQ(document.chats[1].text, L"first");
    EXPECT_EQ(document.chats[1].vpos, -20);
    EXPECT_EQ(document.chats[1].deleted, 1);
    // The bare empty chat element still counts as a chat, with every field left at its default.
    EXPECT_EQ(document.chats[2], ChatData());
}

// Each case gives one attribute. A value that is missing, not a whole decimal number, or outside
// the field's range leaves that field at zero. Surrounding blanks and a leading plus sign are
// accepted.
TEST_F(CommentXmlTest, AttributesThatAreMissingNotNumbersOrOutOfRangeReadAsZero) {
    struct Case {
        const wchar_t* attribute;
        ChatData expected;
    };
    // Builds the expected ChatData from a default one, changing only the field a case sets.
    auto chat = [](auto set) {
        ChatData data;
        set(data);
        return data;
    };
    // 2147483648 is one past the int32 maximum, so it reads as zero, while INT32_MIN itself is
    // kept. Likewise premium 256 is one past the uint8 range, and deleted accepts only 0 or 1.
    const Case cases[] = {
        {L"vpos=\"abc\"", ChatData()},
        {L"vpos=\"12.5\"", ChatData()},
        {L"vpos=\"\"", ChatData()},
        {L"vpos=\" 42 \"", chat([](ChatData& c) { c.vpos = 42; })},
        {L"vpos=\"2147483648\"", ChatData()},
        {L"vpos=\"-2147483648\"", chat([](ChatData& c) { c.vpos = INT32_MIN; })},
        {L"no=\"+7\"", chat([](ChatData& c) { c.no = 7; })},
        {L"date=\"-5\"", chat([](ChatData& c) { c.date = -5; })},
        {L"date=\"9223372036854775807\"", chat([](ChatData& c) { c.date = INT64_MAX; })},
        {L"date=\"9223372036854775808\"", ChatData()},
        {L"thread=\"0x10\"", ChatData()},
        {L"premium=\"3\"", chat([](ChatData& c) { c.premium = 3; })},
        {L"premium=\"256\"", ChatData()},
        {L"premium=\"yes\"", ChatData()},
        {L"deleted=\"2\"", ChatData()},
        {L"deleted=\"1\"", chat([](ChatData& c) { c.deleted = 1; })},
        {L"mail=\"\"", ChatData()},
        {L"user_id=\"0\"", chat([](ChatData& c) { c.user_id = L"0"; })},
    };
    // All cases go into one packet with one attribute per chat, so the chat at position i is
    // checked against case i.
    std::wstring xml = L"<packet>";
    for (const Case& c : cases) {
        xml += std::wstring(L"<chat ") + c.attribute + L"/>";
    }
    xml += L"</packet>";
    CommentDocument document;
    ASSERT_TRUE(ReadCommentXml(Write(L"attributes.xml", WideToUtf8(xml)), document));
    ASSERT_EQ(document.chats.size(), sizeof(cases) / sizeof(cases[0]));
    for (size_t i = 0; i < document.chats.size(); ++i) {
        EXPECT_EQ(document.chats[i], cases[i].expected) << testing::PrintToString(std::wstring(cases[i].attribute));
    }
}

TEST_F(CommentXmlTest, WrittenChatsReadBackEqual) {
    // Sets non-zero counters so the round trip shows they are written and read back.
    CommentDocument written;
    written.last_res = 12;
    written.video = 3456;
    written.mylist = 78;
    // The texts include markup characters, blanks only at the ends, all three line-break forms, an
    // empty text and a surrogate pair. The writer must escape each of these so they read back
    // unchanged.
    const wchar_t* const texts[] = {
        L"普通のコメント",
        L"  leading and trailing blanks  ",
        L"<tag attr=\"x\">&amp; ' ]]>",
        L"line\nbreaks\r\nand\rreturns\tand tabs",
        L"\n",
        L"",
        L"surrogates \xD83D\xDE00 and full-width\x3000space",
    };
    int no = 1;
    for (const wchar_t* text : texts) {
        ChatData chat;
        chat.text = text;
        chat.mail = L"184 \"quoted\" <&> tab\tline\nend";
        chat.user_id = L"id'\"<" + std::to_wstring(no);
        chat.date = 4102444800LL + no;
        // Larger than 32 bits, so the thread must survive the round trip as a 64-bit value.
        chat.thread = 1234567890123LL;
        chat.vpos = -no;
        chat.no = no++;
        // no has already been incremented here, so deleted is set on every other chat, starting
        // with the first.
        chat.deleted = no % 2 == 0 ? 1 : 0;
        // The cast wraps values above 255. For example, the last chat gets 8 * 40 = 320, which is
        // stored as 64. Every value written is therefore a valid uint8.
        chat.premium = static_cast<uint8_t>(no * 40);
        written.chats.push_back(chat);
    }
    // A chat with every field at its default must round-trip as well.
    written.chats.push_back(ChatData());
    const std::wstring path = PathOf(L"written.xml");
    ASSERT_TRUE(WriteCommentXml(path, written));

    CommentDocument read;
    ASSERT_TRUE(ReadCommentXml(path, read));
    EXPECT_EQ(read.last_res, 12);
    EXPECT_EQ(read.video, 3456);
    EXPECT_EQ(read.mylist, 78);
    ASSERT_EQ(read.chats.size(), written.chats.size());
    for (size_t i = 0; i < read.chats.size(); ++i) {
        EXPECT_EQ(read.chats[i], written.chats[i]) << i;
    }
    // The temporary file the write went through is gone.
    std::vector<std::wstring> files;
    EnumerateFiles(Folder(), L"*", files, false, false, false);
    EXPECT_EQ(files, std::vector<std::wstring>{L"written.xml"});

    // What XML 1.0 cannot hold is replaced, and the file stays readable.
    CommentDocument control;
    ChatData bad;
    // The explicit length of 6 keeps exactly the six units written, including the lone surrogate
    // between b and c.
    bad.text = std::wstring(L"a\x01"
                            L"b\xD800"
                            L"c\xFFFE",
                            6);
    bad.user_id = std::wstring(L"\x1F", 1);
    control.chats.push_back(bad);
    ASSERT_TRUE(WriteCommentXml(path, control));
    ASSERT_TRUE(ReadCommentXml(path, read));
    ASSERT_EQ(read.chats.size(), 1u);
    // Each of the three disallowed units has become U+FFFD, and the letters around them are
    // unchanged.
    EXPECT_EQ(read.chats[0].text, L"a\xFFFD"
                                  L"b\xFFFD"
                                  L"c\xFFFD");
    EXPECT_EQ(read.chats[0].user_id, L"\xFFFD");
}

// The same body is written in each encoding, with and without a declaration or byte order mark.
// Every form must give the same mail and text.
TEST_F(CommentXmlTest, ReadsTheEncodingsCommentFilesComeIn) {
    const std::wstring body = L"<packet><chat mail=\"ue\">日本語のコメント ｶﾅ</chat></packet>";
    struct Case {
        const wchar_t* name;
        std::string bytes;
    };
    const Case cases[] = {
        {L"utf8.xml", WideToUtf8(L"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + body)},
        {L"utf8-no-declaration.xml", WideToUtf8(body)},
        {L"utf8-mark.xml", "\xEF\xBB\xBF" + WideToUtf8(L"<?xml version=\"1.0\"?>" + body)},
        {L"utf16le.xml", Utf16(L"<?xml version=\"1.0\" encoding=\"UTF-16\"?>" + body, false)},
        {L"utf16be.xml", Utf16(body, true)},
        {L"sjis.xml", CodePageBytes(L"<?xml version='1.0' encoding='Shift_JIS'?>" + body, 932)},
        // Not decoded here: the parser reads the file itself.
        {L"latin1.xml",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><packet><chat mail=\"ue\">caf\xE9</chat></packet>"},
    };
    for (const Case& c : cases) {
        CommentDocument document;
        ASSERT_TRUE(ReadCommentXml(Write(c.name, c.bytes), document)) << testing::PrintToString(std::wstring(c.name));
        ASSERT_EQ(document.chats.size(), 1u);
        EXPECT_EQ(document.chats[0].mail, L"ue");
        // The ISO-8859-1 file holds only the one byte for é, so its expected text differs from the
        // shared body.
        const std::wstring expected = std::wstring(c.name) == L"latin1.xml" ? L"caf\xE9" : L"日本語のコメント ｶﾅ";
        EXPECT_EQ(document.chats[0].text, expected) << testing::PrintToString(std::wstring(c.name));
    }
}

// Each case must fail in the same way, whatever is wrong with it: no chats, counters reset, and a
// log line that names the path.
TEST_F(CommentXmlTest, MalformedAndHostileFilesFailCleanly) {
    const std::wstring secret = PathOf(L"secret.txt");
    WriteBytes(secret, "SECRET-CONTENT");
    // The nesting is 100000 levels deep, and the document is otherwise complete, so the only thing
    // rejected here is the depth.
    std::string deep = "<packet>";
    for (int i = 0; i < 100000; ++i) {
        deep += "<a>";
    }
    deep += "<chat>deep</chat>";
    for (int i = 0; i < 100000; ++i) {
        deep += "</a>";
    }
    deep += "</packet>"; // well-formed: only the depth is wrong
    struct Case {
        const wchar_t* name;
        std::string bytes;
    };
    // The cases include nine nested entity levels, each repeating the one below ten times, and an
    // external entity that points at the secret file written above.
    const Case cases[] = {
        {L"empty.xml", ""},
        {L"blank.xml", "\r\n  \r\n"},
        {L"truncated.xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><packet><chat no=\"1\">abc</chat><chat no=\"2\" vp"},
        {L"unclosed.xml", "<packet><chat>text</packet>"},
        {L"wrong-root.xml", "<comments><chat>text</chat></comments>"},
        {L"two-roots.xml", "<packet/><packet/>"},
        {L"binary.xml", std::string("\x00\x01\x02\xFF\xFE\x00packet", 12)},
        {L"bad-utf8.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><packet><chat>\xC3\x28\xFF</chat></packet>"},
        {L"unknown-entity.xml", "<packet><chat>&nbsp;</chat></packet>"},
        {L"bad-reference.xml", "<packet><chat>&#0;&#xD800;</chat></packet>"},
        {L"deep.xml", deep},
        {L"laughs.xml", "<?xml version=\"1.0\"?><!DOCTYPE packet [<!ENTITY a \"aaaaaaaaaa\">"
                        "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
                        "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\"><!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">"
                        "<!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\"><!ENTITY g \"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\">"
                        "<!ENTITY h \"&g;&g;&g;&g;&g;&g;&g;&g;&g;&g;\"><!ENTITY i \"&h;&h;&h;&h;&h;&h;&h;&h;&h;&h;\">]>"
                        "<packet><chat>&i;</chat></packet>"},
        {L"external.xml", "<?xml version=\"1.0\"?><!DOCTYPE packet [<!ENTITY x SYSTEM \"" + WideToUtf8(secret) +
                              "\">]><packet><chat>&x;</chat></packet>"},
        {L"internal-dtd.xml", "<!DOCTYPE packet [<!ATTLIST chat mail CDATA \"big\">]><packet><chat>x</chat></packet>"},
        {L"marked-dtd.xml", "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?><!DOCTYPE packet "
                            "[<!ATTLIST chat mail CDATA \"big\">]><packet><chat>x</chat></packet>"},
    };
    for (const Case& c : cases) {
        const std::wstring path = Write(c.name, c.bytes);
        CommentDocument document;
        // last_res is set to a non-zero value first, so the later check proves that a failed read
        // resets the counters rather than leaving old values in place.
        document.last_res = 1;
        EXPECT_FALSE(ReadCommentXml(path, document)) << testing::PrintToString(std::wstring(c.name));
        EXPECT_TRUE(document.chats.empty());
        EXPECT_EQ(document.last_res, 0);
        EXPECT_NE(LogText().find(L"コメントファイルを読み込めません : " + path + L" : "), std::wstring::npos)
            << testing::PrintToString(std::wstring(c.name));
    }
    // Nothing from the file that the external entity points to may reach the log.
    EXPECT_EQ(LogText().find(L"SECRET-CONTENT"), std::wstring::npos);
    CommentDocument document;
    // A path with no file behind it also returns false.
    EXPECT_FALSE(ReadCommentXml(PathOf(L"missing.xml"), document));
}

TEST_F(CommentXmlTest, ARepliesBytesReadAsAFileDoesAndTheThreadIsWrittenBack) {
    const std::string reply =
        WideToUtf8(L"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<packet><thread resultcode=\"0\" "
                   L"thread=\"1000000009\" last_res=\"6\"/><view_counter video=\"12\" "
                   L"mylist=\"3\"/><chat thread=\"1000000009\" no=\"6\" vpos=\"70\" "
                   L"mail=\"ue\">新しい &amp; コメント</chat></packet>\n");
    CommentDocument document;
    // Parses bytes already in memory. The name given in the second argument takes the place of the
    // path in any log line.
    ASSERT_TRUE(ParseCommentXml(reply, L"reply", document));
    EXPECT_EQ(document.thread, 1000000009);
    EXPECT_EQ(document.last_res, 6);
    EXPECT_EQ(document.video, 12);
    ASSERT_EQ(document.chats.size(), 1u);
    EXPECT_EQ(document.chats[0].text, L"新しい & コメント");
    EXPECT_EQ(document.chats[0].no, 6);

    // Writing back the parsed reply must keep the thread number, which this counter set gives as
    // about ten digits.
    const std::wstring path = PathOf(L"written.xml");
    ASSERT_TRUE(WriteCommentXml(path, document));
    CommentDocument read;
    ASSERT_TRUE(ReadCommentXml(path, read));
    EXPECT_EQ(read.thread, 1000000009);
    EXPECT_EQ(read.chats, document.chats);

    // In memory there is no parser to fall back on for other encodings; hostile documents fail as files do.
    for (const std::string& bad : {std::string("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><packet/>"),
                                   std::string("<!DOCTYPE packet []><packet><chat>x</chat></packet>"),
                                   std::string("<packet><chat>cut"), std::string()}) {
        document.last_res = 1;
        EXPECT_FALSE(ParseCommentXml(bad, L"bad reply", document)) << bad;
        EXPECT_EQ(document.last_res, 0);
        EXPECT_TRUE(document.chats.empty());
    }
    EXPECT_NE(LogText().find(L"コメントファイルを読み込めません : bad reply : "), std::wstring::npos);
}

// Each file is read once with the default reader and once with CommentReader::kDocument. Both must
// agree on success, on every counter, on the chats and on the count of cut chats.
TEST_F(CommentXmlTest, TheFastReaderReadsEveryFileAsTheDocumentReaderDoes) {
    // Files the SAX reader reads itself and files it leaves to the document reader, read both ways.
    const std::string cases[] = {
        "<packet><chat mail=\"&amp;#38;\" user_id=\"a&amp;b&#38;c\">x&amp;#38;y</chat></packet>",
        "<packet><chat mail=\"a&#9;b&#10;c d\te\nf\" "
        "user_id='&quot;&lt;&gt;&apos;'>t&#x1F600;&#65;&lt;&gt;</chat></packet>",
        "<packet><chat>line1\r\nline2\rline3\n</chat><chat>  lead and trail  </chat><chat>\n</chat><chat/></packet>",
        "<packet xmlns=\"urn:x\" xmlns:a=\"urn:a\"><a:chat>prefixed</a:chat><chat a:vpos=\"3\" "
        "vpos=\"4\">x</chat></packet>",
        "<?xml-stylesheet href=\"x\"?><!-- c --><packet><chat>a<!-- inner -->b<?pi x?>c</chat></packet>\n<!-- end -->",
        "<packet><thread last_res=\" 7 \"/><view_counter video=\"x\" mylist=\"-3\"/><thread last_res=\"9\"/></packet>",
        "<packet><thread thread=\"1000000009\" last_res=\"2\"/><thread thread=\"5\"/><chat>x</chat></packet>",
        "<?xml version=\"1.1\"?><packet><chat>\xE3\x80\x80\xEF\xBF\xBD tab\there</chat></packet>",
        "\xEF\xBB\xBF<packet><chat>\xE6\x97\xA5 &lt;![CDATA[x]]&gt;</chat></packet>",
        "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><packet><chat>\xE6\x97\xA5</chat></packet>",
        "<packet><chat>   </chat><chat><!-- only a comment --></chat><chat>" + std::string(kMaxChatTextLength + 1, 'x') +
            "</chat><chat>after</chat></packet>",
        CodePageBytes(L"<?xml version='1.0' encoding='Shift_JIS'?><packet><chat>日本語</chat></packet>", 932),
        Utf16(L"<packet><chat mail=\"ue\">utf16</chat></packet>", false),
        // Left to the document reader.
        "<packet><chat>a<![CDATA[<b>&amp;\n c]]>d</chat></packet>",
        "<packet><chat mail=\"&#13;\">&#xD;&#x0d;&#0013;</chat></packet>",
        "<packet><chat><b>bold</b> text</chat></packet>",
        "<packet><x:chat>undeclared prefix</x:chat></packet>",
        "<?xml version=\"1.0\"?><!-- c --><!DOCTYPE packet><packet><chat>x</chat></packet>",
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><packet><chat>caf\xE9</chat></packet>",
        "<packet><chat>bad \xC3\x28</chat></packet>",
        "<packet><chat>unclosed</packet>",
        "<comments/>",
        "",
    };
    // The index names both the case's file and its trace, so a failing case can be found in the
    // list above.
    int index = 0;
    for (const std::string& bytes : cases) {
        SCOPED_TRACE(testing::Message() << "case " << index);
        const std::wstring path = Write(L"case" + std::to_wstring(index++) + L".xml", bytes);
        CommentDocument fast;
        CommentDocument document;
        const bool fastRead = ReadCommentXml(path, fast);
        // Both reads must succeed or fail together; the field comparisons below also cover the
        // failing cases, whose documents should both be empty.
        ASSERT_EQ(fastRead, ReadCommentXml(path, document, CommentReader::kDocument));
        EXPECT_EQ(fast.thread, document.thread);
        EXPECT_EQ(fast.last_res, document.last_res);
        EXPECT_EQ(fast.video, document.video);
        EXPECT_EQ(fast.mylist, document.mylist);
        EXPECT_EQ(fast.chats, document.chats);
        EXPECT_EQ(fast.cutChats, document.cutChats);
    }
}

// A chat far longer than any comment keeps its beginning, whichever way its text is written (under Wine
// the SAX reader took minutes over a long text of references or of characters beyond ASCII).
TEST_F(CommentXmlTest, AChatLongerThanAnyCommentKeepsItsBeginningAndTheRestIsRead) {
    // The same limit must apply whether a character is one byte, three bytes, or an entity
    // reference, and the chats after the long one must still be read.
    struct Case {
        const char* name;
        std::string unit;  // one character as the file writes it
        wchar_t character; // as it reads
        int count;
    };
    const Case cases[] = {
        {"ASCII", "w", L'w', 2000000},
        {"beyond ASCII", "\xE3\x81\x82", L'\x3042', 2000000},
        {"references", "&amp;", L'&', 1000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string huge;
        for (int i = 0; i < c.count; ++i) {
            huge += c.unit;
        }
        // The third chat is exactly at the limit and is not cut, so only the first chat counts
        // toward cutChats.
        const std::wstring path = Write(L"huge.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><packet><chat no=\"1\">" +
                                                         huge + "</chat><chat no=\"2\">ok</chat><chat no=\"3\">" +
                                                         std::string(kMaxChatTextLength, 'x') + "</chat></packet>");
        // The log is cleared first, so the message found below comes from this read.
        testing_support::ClearLog();
        CommentDocument document;
        ASSERT_TRUE(ReadCommentXml(path, document));
        ASSERT_EQ(document.chats.size(), 3u);
        EXPECT_EQ(document.chats[0].no, 1);
        EXPECT_EQ(document.chats[0].text, std::wstring(kMaxChatTextLength, c.character));
        EXPECT_EQ(document.chats[1].text, L"ok");
        EXPECT_EQ(document.chats[2].text, std::wstring(kMaxChatTextLength, L'x'));
        EXPECT_EQ(document.cutChats, 1);
        EXPECT_NE(LogText().find(L"長すぎるコメントを切り詰めました (4096 文字超) : 1 件 : " + path), std::wstring::npos);
    }
    // A character beyond the first plane is kept whole or not at all.
    std::string pairs;
    for (size_t i = 0; i < kMaxChatTextLength; ++i) {
        pairs += "\xF0\x9F\x98\x80";
    }
    CommentDocument document;
    ASSERT_TRUE(ReadCommentXml(Write(L"pairs.xml", "<packet><chat>a" + pairs + "</chat></packet>"), document));
    ASSERT_EQ(document.chats.size(), 1u);
    // After 'a', each pair takes two units. With the even limit that this test needs, 'a' plus
    // (limit - 2) / 2 whole pairs makes limit - 1 units. The next pair would not fit, so the text
    // ends on a pair's low half.
    EXPECT_EQ(document.chats[0].text.size(), kMaxChatTextLength - 1);
    EXPECT_EQ(document.chats[0].text.back(), L'\xDE00');
}

// EscapeXml must replace the ampersand before adding the entities for the brackets, so an existing
// "&lt;" becomes "&amp;lt;" rather than staying as "&lt;". Quotes are left as they are.
TEST(EscapeXmlTest, ReplacesAmpersandFirstThenTheBrackets) {
    struct Case {
        const wchar_t* text;
        const wchar_t* escaped;
    };
    const Case cases[] = {
        {L"", L""},
        {L"a<b>&c", L"a&lt;b&gt;&amp;c"},
        {L"&lt;", L"&amp;lt;"},
        {L"\"quoted\" 'single'", L"\"quoted\" 'single'"},
    };
    for (const Case& c : cases) {
        std::wstring text = c.text;
        EscapeXml(text);
        EXPECT_EQ(text, c.escaped);
    }
}

} // namespace
