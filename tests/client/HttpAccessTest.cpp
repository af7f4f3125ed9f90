#include "client/CWinInet.h"
#include "client/HttpAccess.h"

#include "foundation/StringUtil.h"
#include "tests/client/ClientTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using HttpAccessTest = client_testing::FakeServiceTest;
using utl::wininet::CWinInet;

// What the fake's binary routes send: bytes 0..250 repeated.
std::string BinaryBytes(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>(i % 251);
    }
    return bytes;
}

// What the fake's /body routes send: "0123456789abcdef" repeated.
std::string TextBytes(size_t size) {
    static const char kPattern[] = "0123456789abcdef";
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = kPattern[i % 16];
    }
    return bytes;
}

const wchar_t kAgent[] = L"VelaClientTest/1.0";

} // namespace

TEST_F(HttpAccessTest, TextRepliesAreDecodedWhole) {
    std::wstring text;
    EXPECT_TRUE(GetURLDataUTF8(kAgent, Url(L"text/utf8"), text, INTERNET_FLAG_RELOAD));
    EXPECT_EQ(text, L"<p>日本語のページ</p>");

    // The ANSI code page here is 932, as on a Japanese system.
    EXPECT_TRUE(GetURLData(text, Url(L"text/shift_jis"), INTERNET_FLAG_RELOAD));
    EXPECT_EQ(text, L"シフトJISの表示テスト");

    // A character cut by the first 1024-byte chunk.
    EXPECT_TRUE(GetURLDataUTF8(kAgent, Url(L"text/utf8-long"), text, INTERNET_FLAG_EXISTING_CONNECT));
    EXPECT_EQ(text, std::wstring(1023, L'a') + std::wstring(1000, L'あ'));

    // Only the zero bytes themselves are lost, not the rest of their chunk.
    const std::wstring withoutZeros = L"ゼロ" + std::wstring(100, L'x') + L"後半" + std::wstring(1500, L'y');
    EXPECT_TRUE(GetURLDataUTF8(kAgent, Url(L"text/zero-bytes/utf-8"), text, INTERNET_FLAG_RELOAD));
    EXPECT_EQ(text, withoutZeros);
    EXPECT_TRUE(GetURLData(text, Url(L"text/zero-bytes/cp932")));
    EXPECT_EQ(text, withoutZeros);
    EXPECT_EQ(LogText(), L"");
}

TEST_F(HttpAccessTest, AgentsSentAsGiven) {
    client_testing::ChangeServiceSettings(
        [](ServiceSettings& settings) { settings.UserAgent = L"Mozilla/5.0 (VelaClientTest)"; });
    std::wstring text;
    ASSERT_TRUE(OpenUrlChecked(text, Url(L"text/utf8")));
    ASSERT_TRUE(GetURLData(text, Url(L"text/shift_jis"), INTERNET_FLAG_RELOAD));

    const auto requests = m_fake.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].path, L"/text/utf8");
    EXPECT_EQ(requests[0].method, L"GET");
    EXPECT_EQ(requests[0].userAgent, L"Mozilla/5.0 (VelaClientTest)");
    EXPECT_EQ(requests[1].userAgent, L"");
}

TEST_F(HttpAccessTest, NothingReadIsFailure) {
    std::wstring text = L"前の値";
    EXPECT_FALSE(GetURLData(text, Url(L"empty"), INTERNET_FLAG_RELOAD));
    EXPECT_EQ(text, L"");
    EXPECT_EQ(LogText(), L"");
    // An error page ("<html><body>not found...") is not the text asked for.
    text = L"前の値";
    EXPECT_FALSE(GetURLData(text, Url(L"no-such-page"), INTERNET_FLAG_RELOAD));
    EXPECT_EQ(text, L"");
    EXPECT_EQ(LogText(), L"");

    text = L"前の値";
    EXPECT_FALSE(GetURLDataUTF8(kAgent, Url(L"empty"), text, INTERNET_FLAG_RELOAD));
    EXPECT_EQ(text, L"");
    EXPECT_EQ(LogText(), L"Error : InternetReadFile() データが見つかりませんでした\r\n");

    SetWindowTextW(DebugLog().GetEditControl(), L"");
    EXPECT_FALSE(OpenUrlChecked(text, Url(L"empty")));
    EXPECT_TRUE(LogHas(L"データが見つかりませんでした\r\nURLのオープンに失敗しました\r\n"));

    m_fake.Stop();
    SetWindowTextW(DebugLog().GetEditControl(), L"");
    EXPECT_FALSE(GetURLDataUTF8(kAgent, Url(L"text/utf8"), text, INTERNET_FLAG_RELOAD));
    EXPECT_EQ(LogText().compare(0, 25, L"Error : InternetOpenUrl()"), 0) << LogText();
    EXPECT_TRUE(LogHas(L"\r\nError : InternetReadFile() データが見つかりませんでした\r\n"));
    EXPECT_FALSE(GetURLData(text, Url(L"text/utf8"), INTERNET_FLAG_RELOAD));
}

TEST_F(HttpAccessTest, ReadDataNeedsTheWholeContentLength) {
    struct Case {
        const wchar_t* path;
        DWORD contentLength;
        bool complete;
        size_t bytesRead;
    };
    const Case cases[] = {
        {L"binary/3000", 3000, true, 3000},
        {L"binary/1", 1, true, 1},
        {L"binary-short/3000", 3000, false, 1500},
        {L"binary-unsized/3000", 0, false, 0},
        {L"empty", 0, false, 0},
        // More than a 32-bit process could allocate.
        {L"binary-claims/2000000000", 2000000000, false, 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        CWinInet inet;
        ASSERT_TRUE(inet.OpenUrl(kAgent, Url(c.path)));
        EXPECT_EQ(inet.GetContentLength(), c.contentLength);
        std::string buffer = "old";
        EXPECT_EQ(inet.ReadData(buffer), c.complete);
        if (c.bytesRead > 0) {
            EXPECT_EQ(buffer, BinaryBytes(c.bytesRead));
        }
        // The memory taken follows the bytes that came, not the length the server claimed.
        EXPECT_LT(buffer.capacity(), 2u << 20);
    }

    // A reply beyond the cap is read no further than the cap.
    CWinInet inet;
    ASSERT_TRUE(inet.OpenUrl(kAgent, Url(L"body/sized/" + std::to_wstring(kMaxReplyBytes + 100000))));
    std::string buffer;
    EXPECT_FALSE(inet.ReadData(buffer));
    EXPECT_EQ(buffer.size(), kMaxReplyBytes);
}

TEST_F(HttpAccessTest, HolderHandlesAreNeverStale) {
    CWinInet inet;
    inet.Close();
    EXPECT_EQ(inet.QueryDataAvailable(), 0u);
    EXPECT_EQ(inet.GetContentLength(), 0u);
    std::string buffer;
    EXPECT_FALSE(inet.ReadData(buffer));
    EXPECT_FALSE(
        inet.Connect(L"127.0.0.1", static_cast<INTERNET_PORT>(m_fake.Port()), L"", L"", INTERNET_SERVICE_HTTP, 0, 0));
    EXPECT_FALSE(inet.OpenRequest(L"/binary/10", L"", L"", nullptr, 0, 0));

    ASSERT_TRUE(inet.OpenUrl(kAgent, Url(L"binary/10")));
    EXPECT_NE(inet.GetUrlHandle(), nullptr);
    // A URL that cannot be opened does not leave the earlier reply behind.
    EXPECT_FALSE(inet.OpenUrl(kAgent, L"http://127.0.0.1:1/"));
    EXPECT_EQ(inet.GetUrlHandle(), nullptr);
    EXPECT_FALSE(inet.ReadData(buffer));

    // The session stays for a connection and request of its own, which the reply is then read from.
    ASSERT_NE(inet.GetSessionHandle(), nullptr);
    ASSERT_TRUE(
        inet.Connect(L"127.0.0.1", static_cast<INTERNET_PORT>(m_fake.Port()), L"", L"", INTERNET_SERVICE_HTTP, 0, 0));
    ASSERT_TRUE(inet.OpenRequest(L"/binary/2000", L"HTTP/1.1", L"", nullptr, INTERNET_FLAG_RELOAD, 0));
    ASSERT_TRUE(HttpSendRequestW(inet.GetRequestHandle(), nullptr, 0, nullptr, 0));
    EXPECT_EQ(inet.GetContentLength(), 2000u);
    EXPECT_TRUE(inet.ReadData(buffer));
    EXPECT_EQ(buffer, BinaryBytes(2000));

    inet.Close();
    EXPECT_EQ(inet.GetSessionHandle(), nullptr);
    EXPECT_EQ(inet.GetConnectHandle(), nullptr);
    EXPECT_EQ(inet.GetRequestHandle(), nullptr);
    EXPECT_EQ(m_fake.Requests().back().userAgent, kAgent);
}

TEST_F(HttpAccessTest, OnlyAWholeBodyWithinTheCapIsRead) {
    struct Reader {
        const char* name;
        std::function<bool(const std::wstring& url, std::string& bytes)> read;
        bool logsEveryFailure;
    };
    const Reader readers[] = {
        {"GetURLData",
         [](const std::wstring& url, std::string& bytes) {
             std::wstring text = L"前の値";
             const bool result = GetURLData(text, url, INTERNET_FLAG_RELOAD);
             bytes = WideToUtf8(text);
             return result;
         },
         false},
        {"GetURLDataUTF8",
         [](const std::wstring& url, std::string& bytes) {
             std::wstring text = L"前の値";
             const bool result = GetURLDataUTF8(kAgent, url, text, INTERNET_FLAG_RELOAD);
             bytes = WideToUtf8(text);
             return result;
         },
         true},
        {"PostURLData",
         [](const std::wstring& url, std::string& bytes) {
             bytes = "前の値";
             return PostURLData(url, L"text/xml; charset=utf-8", "<thread/>", bytes);
         },
         true},
    };
    const std::wstring cap = std::to_wstring(kMaxReplyBytes);
    const std::wstring overCap = std::to_wstring(kMaxReplyBytes + 1);
    const wchar_t kCapLine[] = L"Error : InternetReadFile() 応答が上限の 16777216 bytes を超えました\r\n";
    struct Case {
        std::wstring path;
        bool whole;
        std::wstring logLine; // of the readers that log every failure; the cap's line is logged by all
    };
    const Case cases[] = {
        {L"body/sized/" + cap, true, L""},
        {L"body/sized/" + overCap, false, kCapLine},
        {L"body/endless", false, kCapLine},
        {L"body/cut/4000", false, L"Error : InternetReadFile() 受信が途中で切れました (2000/4000 bytes)\r\n"},
        // A reset fails the send, the open or the read, whichever it reaches first (on a loaded machine
        // the fake's reset can beat a POST's send); under Wine, which reads it as a plain end, the body
        // is short of its length. (So a reset without a length passes for a whole body under Wine only;
        // Windows reports the failed read.)
        {L"body/reset/4000", false, L"Error : "},
    };
    for (const Reader& reader : readers) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(reader.name) + " " + WideToUtf8(c.path));
            SetWindowTextW(DebugLog().GetEditControl(), L"");
            std::string bytes;
            EXPECT_EQ(reader.read(Url(c.path), bytes), c.whole);
            if (c.whole) {
                EXPECT_TRUE(bytes == TextBytes(kMaxReplyBytes)) << bytes.size();
                EXPECT_EQ(LogText(), L"");
            } else {
                EXPECT_EQ(bytes, "") << "nothing of the body is handed on";
                if (reader.logsEveryFailure || c.logLine == kCapLine) {
                    EXPECT_EQ(LogText().compare(0, c.logLine.size(), c.logLine), 0) << LogText();
                } else {
                    EXPECT_EQ(LogText(), L"");
                }
            }
        }
    }
}
