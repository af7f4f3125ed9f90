/*
 * Picks the page source for the video-information page and reads the counters from the start of a
 * comment file. ChooseVideoInfoSource builds a watch URL from the video ID in the media file name
 * and weighs it against the local info file. ReadCommentFileCounters gets decoded text from
 * ReadHead, then pulls each number out with AttributeNumber.
 */
#include "windows/VideoInfoSource.h"

#include "client/ServiceUrls.h"
#include "foundation/Handles.h"
#include "foundation/PathUtil.h"
#include "foundation/Regex.h"
#include "foundation/StringUtil.h"
#include "foundation/VideoId.h"

#include <windows.h>

namespace {

// The thread and view_counter elements come first in every comment file the service or the program
// writes; this much holds them with room to spare.
constexpr DWORD kHeadBytes = 64 * 1024;

// Returns an empty string when the file can't be opened or read; only the bytes one ReadFile call
// returns are used.
std::wstring ReadHead(const std::wstring& path) {
    CFileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        return std::wstring();
    }
    std::string bytes(kHeadBytes, '\0');
    DWORD read = 0;
    if (!ReadFile(file.Get(), &bytes[0], kHeadBytes, &read, nullptr)) {
        return std::wstring();
    }
    bytes.resize(read);
    std::wstring text;
    // A byte-order mark selects UTF-16 decoding, e.g. FF FE 3C 00 gives the single character
    // 0x003C; an odd trailing byte is dropped.
    const bool little = bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE';
    const bool big = bytes.size() >= 2 && bytes[0] == '\xFE' && bytes[1] == '\xFF';
    if (little || big) {
        for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
            const auto first = static_cast<unsigned char>(bytes[i]), second = static_cast<unsigned char>(bytes[i + 1]);
            text.push_back(static_cast<wchar_t>(little ? first | (second << 8) : (first << 8) | second));
        }
    } else {
        // The markup and the numbers are ASCII in UTF-8 and Shift_JIS alike; other bytes only pass through.
        for (const char c : bytes) {
            text.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
        }
    }
    // Only the text before the first chat element is searched, so the attribute patterns never
    // scan comment bodies.
    const size_t chats = text.find(L"<chat");
    if (chats != std::wstring::npos) {
        text.resize(chats);
    }
    return text;
}

// Takes the first match, quoted either way, e.g. <thread last_res="123"> gives 123; \b stops a
// longer element name and the \s stops a longer attribute name from matching.
int32_t AttributeNumber(const std::wstring& text, const wchar_t* element, const wchar_t* attribute) {
    // Missing or out of range: 0.
    return ToIntOrZero(GetRegexGroup(
        std::wstring(L"<") + element + L"\\b[^>]*?\\s" + attribute + L"\\s*=\\s*[\"'](-?[0-9]{1,10})[\"']", text, 1));
}

} // namespace

std::wstring ChooseVideoInfoSource(const std::wstring& videoPath, const std::wstring& infoPath, bool latestFirst,
                                   bool online, const std::wstring& country) {
    const std::wstring videoId = GetVideoIdFromFilePath(videoPath);
    const std::wstring watchUrl = videoId.empty() ? std::wstring() : GetWatchUrl(country) + videoId;
    const bool haveInfo = !infoPath.empty() && FileExists(infoPath) && !IsFolder(infoPath);
    // With both an ID and an info file, the watch URL wins only when latestFirst and online are
    // both true.
    if (!watchUrl.empty() && (!haveInfo || (latestFirst && online))) {
        return watchUrl;
    }
    return haveInfo ? infoPath : L"NOT_FOUND";
}

CommentFileCounters ReadCommentFileCounters(const std::wstring& commentPath) {
    CommentFileCounters counters;
    // An empty path gives all zeros without touching the file system.
    if (commentPath.empty()) {
        return counters;
    }
    const std::wstring head = ReadHead(commentPath);
    counters.lastRes = AttributeNumber(head, L"thread", L"last_res");
    counters.viewCount = AttributeNumber(head, L"view_counter", L"video");
    counters.mylistCount = AttributeNumber(head, L"view_counter", L"mylist");
    return counters;
}
