// The updater's fetches against a small HTTP server on 127.0.0.1 that gives canned answers: an
// error page is no page, and a short or failed download leaves no file.

// Before windows.h, which the updater's headers include.
#include <winsock2.h>

#include "CWndMain/UpdateWeb.h"
#include "foundation/PathUtil.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// Answers every connection with the same raw response, then closes it.
class CCannedServer {
public:
    // Binding to port 0 lets the system choose a free port, which getsockname reads back for Url.
    explicit CCannedServer(std::string response) : m_response(std::move(response)) {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
        m_socket = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        int size = sizeof(address);
        getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &size);
        m_port = ntohs(address.sin_port);
        listen(m_socket, 4);
        m_thread = std::thread([this] { Serve(); });
    }
    // Closing the listening socket makes the blocked accept fail, so Serve returns and join can
    // finish.
    ~CCannedServer() {
        m_stop = true;
        closesocket(m_socket);
        m_thread.join();
        WSACleanup();
    }
    std::wstring Url(const wchar_t* path) const { return L"http://127.0.0.1:" + std::to_wstring(m_port) + path; }

private:
    // The request is read once and never parsed, so every path gets the same answer; shutdown
    // before close lets the client see the end of the stream after the body.
    void Serve() {
        while (!m_stop) {
            SOCKET client = accept(m_socket, nullptr, nullptr);
            if (client == INVALID_SOCKET) {
                return;
            }
            char request[4096];
            recv(client, request, sizeof(request), 0);
            send(client, m_response.data(), static_cast<int>(m_response.size()), 0);
            shutdown(client, SD_SEND);
            closesocket(client);
        }
    }
    std::string m_response;
    SOCKET m_socket = INVALID_SOCKET;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// announced may differ from body.size(): a 1000-byte body announced as 5000 fakes a download cut
// short, and Connection: close ends the stream after the body.
std::string Response(const char* status, const std::string& body, size_t announced) {
    return std::string("HTTP/1.1 ") + status + "\r\nContent-Length: " + std::to_string(announced) +
           "\r\nConnection: close\r\n\r\n" + body;
}

class UpdaterFetch : public testing_support::TempFolderTest {};

// A server gives only one answer, so each expected outcome needs a server of its own.
TEST_F(UpdaterFetch, AnHttpErrorPageIsNoPageAndZeroBytesAreDropped) {
    CCannedServer server(Response("404 Not Found", "1.99", 4));
    std::wstring text;
    EXPECT_FALSE(GetURLData(text, server.Url(L"/version.txt")));
    CCannedServer good(Response("200 OK", "1.40", 4));
    EXPECT_TRUE(GetURLData(text, good.Url(L"/version.txt")));
    EXPECT_EQ(L"1.40", text);
    // Only the zero byte goes; the text behind it in the same chunk stays.
    const char raw[] = "exit={\0stop}";
    const std::string withZero(raw, sizeof(raw) - 1);
    CCannedServer zero(Response("200 OK", withZero, withZero.size()));
    EXPECT_TRUE(GetURLData(text, zero.Url(L"/message.txt")));
    EXPECT_EQ(L"exit={stop}", text);
}

TEST_F(UpdaterFetch, DownloadsOnlyACompleteBody) {
    struct Case {
        const char* name;
        const char* status;
        std::string body;
        size_t announced;
        bool ok;
    };
    // 5000 bytes, so the short-body case sends 1000 of an announced 5000.
    const std::string archive(5000, 'z');
    const Case cases[] = {
        {"complete", "200 OK", archive, archive.size(), true},
        {"short body", "200 OK", archive.substr(0, 1000), archive.size(), false},
        {"http error", "500 Internal Server Error", archive, archive.size(), false},
        {"no data", "200 OK", "", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring target = PathOf(L"velaplayer141.zip");
        // The target already holds an older file, so each failing case expects even a file that
        // was there before to be gone.
        WriteBytes(target, "older archive");
        CCannedServer server(Response(c.status, c.body, c.announced));
        utl::wininet::CWinInetDownload download(L"", server.Url(L"/archive/velaplayer141.zip"));
        EXPECT_EQ(c.ok, download.DownloadToFile(target));
        if (c.ok) {
            EXPECT_EQ(archive, ReadBytes(target));
        } else {
            EXPECT_FALSE(FileExists(target)) << "a partial archive was left behind";
        }
    }
}

// A disk that fills up: the first chunk is half written, then the write fails.
class CDiskFullDownload : public utl::wininet::CWinInetDownload {
public:
    using CWinInetDownload::CWinInetDownload;
    // The file's size right after the half write, showing the failure came after some bytes had
    // reached the file.
    LARGE_INTEGER writtenBeforeFailure = {};

protected:
    // Writes half the chunk through the base class and then reports failure, as a disk that fills
    // in the middle of a chunk would.
    bool WriteChunk(HANDLE file, const char* data, DWORD size) override {
        CWinInetDownload::WriteChunk(file, data, size / 2);
        GetFileSizeEx(file, &writtenBeforeFailure);
        return false;
    }
};

TEST_F(UpdaterFetch, AWriteThatFailsMidwayLeavesNoFile) {
    const std::string archive(5000, 'z');
    CCannedServer server(Response("200 OK", archive, archive.size()));
    const std::wstring target = PathOf(L"velaplayer141.zip");
    CDiskFullDownload download(L"", server.Url(L"/archive/velaplayer141.zip"));
    EXPECT_FALSE(download.DownloadToFile(target));
    EXPECT_GT(download.writtenBeforeFailure.QuadPart, 0);
    EXPECT_FALSE(FileExists(target)) << "the partial archive was left behind";

    // A target that cannot be opened at all.
    CCannedServer again(Response("200 OK", "data", 4));
    utl::wininet::CWinInetDownload unopened(L"", again.Url(L"/a.zip"));
    // The folder does not exist, so the target file cannot be created.
    EXPECT_FALSE(unopened.DownloadToFile(L"C:\\no-such-folder-vela\\a.zip"));
}

} // namespace
