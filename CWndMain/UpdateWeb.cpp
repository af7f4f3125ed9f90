#include "CWndMain/UpdateWeb.h"

#include "foundation/StringUtil.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace {

// The status of an HTTP answer; 0 for other schemes or when it cannot be read.
DWORD HttpStatus(HINTERNET request) {
    DWORD status = 0;
    DWORD size = sizeof(status);
    if (!HttpQueryInfoW(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr)) {
        return 0;
    }
    return status;
}

bool IsHttpError(HINTERNET request) {
    return HttpStatus(request) >= 400;
}

} // namespace

bool GetURLData(std::wstring& text, const std::wstring& url) {
    text.clear();
    if (InternetAttemptConnect(0) != ERROR_SUCCESS) {
        return false;
    }
    CInternetHandle internet(InternetOpenW(L"", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0));
    if (!internet) {
        return false;
    }
    CInternetHandle request(InternetOpenUrlW(internet.Get(), url.c_str(), nullptr, 0, INTERNET_FLAG_RELOAD, 0));
    if (!request || IsHttpError(request.Get())) {
        return false;
    }
    std::string body;
    char chunk[1024];
    for (;;) {
        DWORD read = 0;
        if (!InternetReadFile(request.Get(), chunk, sizeof(chunk), &read)) {
            return false;
        }
        if (read == 0) {
            break;
        }
        // A zero byte is no character; only it is dropped, not the text behind it up to the chunk's end.
        std::copy_if(chunk, chunk + read, std::back_inserter(body), [](char c) { return c != '\0'; });
    }
    text = AnsiToWide(body);
    return !text.empty();
}

namespace utl {
namespace wininet {

CWinInetDownload::CWinInetDownload(const std::wstring& agent, const std::wstring& url) {
    m_internet.Reset(InternetOpenW(agent.c_str(), INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
    if (!m_internet) {
        return;
    }
    m_url.Reset(
        InternetOpenUrlW(m_internet.Get(), url.c_str(), nullptr, static_cast<DWORD>(-1), INTERNET_FLAG_RELOAD, 0));
}

bool CWinInetDownload::DownloadToFile(const std::wstring& target) {
    if (!Transfer(target)) {
        // Whatever failed, no archive is left at the target: neither a partial one nor an older one.
        DeleteFileW(target.c_str());
        return false;
    }
    return true;
}

bool CWinInetDownload::WriteChunk(HANDLE file, const char* data, DWORD size) {
    DWORD written = 0;
    return WriteFile(file, data, size, &written, nullptr) && written == size;
}

bool CWinInetDownload::Transfer(const std::wstring& target) {
    if (!m_url || IsHttpError(m_url.Get())) {
        return false;
    }
    DWORD contentLength = 0;
    DWORD size = sizeof(contentLength);
    const bool hasLength = HttpQueryInfoW(m_url.Get(), HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER,
                                          &contentLength, &size, nullptr) != FALSE;
    DWORD available = 0;
    if (!InternetQueryDataAvailable(m_url.Get(), &available, 0, 0) || available == 0) {
        return false;
    }
    CFileHandle file(
        CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        return false;
    }
    std::vector<char> buffer(available);
    uint64_t total = 0;
    for (;;) {
        DWORD read = 0;
        if (!InternetReadFile(m_url.Get(), buffer.data(), static_cast<DWORD>(buffer.size()), &read)) {
            return false;
        }
        if (read == 0) {
            break;
        }
        if (!WriteChunk(file.Get(), buffer.data(), read)) {
            return false;
        }
        total += read;
        OnProgress(total, contentLength);
    }
    // A cut connection ends the data early: a short body is no archive.
    return file.Close() && (!hasLength || total == contentLength);
}

} // namespace wininet
} // namespace utl
