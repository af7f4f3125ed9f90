/*
 * Reads and writes whole files. ReadBytes loads the raw bytes, which DecodeText turns into LF-only
 * text. EncodeText makes the bytes for disk, which WriteFileWhole puts in a temporary file of the
 * same folder before ReplaceWith moves it over the target. ReadTextFileChecked tells a missing
 * file from an unreadable one, while CreateUtf16FileIfMissing writes straight to its path.
 */
#include "foundation/TextFile.h"

#include "foundation/Handles.h"
#include "foundation/StringUtil.h"

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr wchar_t kByteOrderMark = 0xFEFF;
// A text file beyond this is not one of ours; refusing it keeps the 32-bit build from exhausting memory.
constexpr LONGLONG kMaxFileSize = 0x40000000;

TextFileStatus ReadBytes(const std::wstring& path, std::string& bytes) {
    bytes.clear();
    // Sharing everything lets a writer replace the file while it is read.
    CFileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsValid()) {
        const DWORD error = GetLastError();
        // Only a missing file or folder counts as NotFound; any other error, such as a denied
        // access, is Failed.
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? TextFileStatus::NotFound
                                                                              : TextFileStatus::Failed;
    }
    LARGE_INTEGER size = {};
    if (!GetFileSizeEx(file.Get(), &size) || size.QuadPart > kMaxFileSize) {
        return TextFileStatus::Failed;
    }
    // The size limit keeps each remaining count within the DWORD that ReadFile takes; an empty
    // file skips the loop and is Read with no bytes.
    bytes.resize(static_cast<size_t>(size.QuadPart));
    size_t done = 0;
    while (done < bytes.size()) {
        DWORD read = 0;
        if (!ReadFile(file.Get(), &bytes[done], static_cast<DWORD>(bytes.size() - done), &read, nullptr)) {
            bytes.clear();
            return TextFileStatus::Failed;
        }
        if (read == 0) {
            bytes.resize(done); // the file shrank meanwhile
            break;
        }
        done += read;
    }
    return TextFileStatus::Read;
}

std::wstring DecodeText(const std::string& bytes) {
    std::wstring text;
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        // An odd count drops the last byte: 7 bytes give the mark and two units.
        text.resize((bytes.size() - 2) / 2);
        for (size_t i = 0; i < text.size(); ++i) {
            text[i] = static_cast<wchar_t>(static_cast<unsigned char>(bytes[2 + 2 * i]) |
                                           (static_cast<unsigned char>(bytes[3 + 2 * i]) << 8));
        }
    } else {
        text = AnsiToWide(bytes);
    }
    // A lone CR is kept; only CR LF pairs become LF.
    ReplaceAll(text, L"\r\n", L"\n");
    return text;
}

std::vector<unsigned char> EncodeText(const std::wstring& text) {
    std::vector<unsigned char> bytes;
    // Room for the mark, two bytes per unit, and some added CRs.
    bytes.reserve(2 + text.size() * 2 + text.size() / 8);
    auto put = [&bytes](wchar_t unit) {
        // Low byte first: "a\nb" becomes FF FE 61 00 0D 00 0A 00 62 00.
        bytes.push_back(static_cast<unsigned char>(unit & 0xFF));
        bytes.push_back(static_cast<unsigned char>((unit >> 8) & 0xFF));
    };
    put(kByteOrderMark);
    for (size_t i = 0; i < text.size(); ++i) {
        // A CR LF already in the text is one line end; doubling its CR would add a line break.
        if (text[i] == L'\n' && (i == 0 || text[i - 1] != L'\r')) {
            put(L'\r');
        }
        put(text[i]);
    }
    return bytes;
}

// "C:\d\x.txt" gives "C:\d" and "C:\x.txt" gives "C:\", since "C:" alone names the current folder
// of drive C; "x.txt" gives ".".
std::wstring FolderOf(const std::wstring& path) {
    const auto slash = path.find_last_of(L"\\/");
    if (slash == std::wstring::npos) {
        return L".";
    }
    if (slash == 0 || path[slash - 1] == L':') {
        return path.substr(0, slash + 1); // "\" or "C:\" itself
    }
    return path.substr(0, slash);
}

bool WriteAll(HANDLE file, const void* data, size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    size_t done = 0;
    while (done < size) {
        // At most 1 MiB a call, which fits WriteFile's DWORD count; a call that writes nothing
        // ends in false instead of looping for ever.
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(size - done, 1 << 20));
        DWORD written = 0;
        if (!WriteFile(file, bytes + done, chunk, &written, nullptr) || written == 0) {
            return false;
        }
        done += written;
    }
    return true;
}

// Without replace, a file that exists at path by now stays as it is and the move fails.
bool ReplaceWith(const std::wstring& temporary, const std::wstring& path, bool replace = true) {
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
    // A reader or a virus scanner that holds the old file open blocks the rename for a moment.
    for (int attempt = 0;; ++attempt) {
        if (MoveFileExW(temporary.c_str(), path.c_str(), flags)) {
            return true;
        }
        const DWORD error = GetLastError();
        // Up to six attempts, 20 ms apart; other errors, such as an existing file when replace is
        // off, fail at once.
        if (attempt >= 5 ||
            (error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED && error != ERROR_LOCK_VIOLATION)) {
            return false;
        }
        Sleep(20);
    }
}

} // namespace

TextFileStatus ReadTextFileChecked(const std::wstring& path, std::wstring& text) {
    text.clear();
    std::string bytes;
    const TextFileStatus status = ReadBytes(path, bytes);
    if (status == TextFileStatus::Read) {
        text = DecodeText(bytes);
    }
    return status;
}

bool ReadTextFile(const std::wstring& path, std::wstring& text) {
    ReadTextFileChecked(path, text);
    // The status is dropped: a missing, unreadable or empty file all give false.
    return !text.empty();
}

bool WriteTextFile(const std::wstring& path, const std::wstring& text) {
    const std::vector<unsigned char> bytes = EncodeText(text);
    return WriteFileReplacing(path, bytes.data(), bytes.size());
}

namespace {

bool WriteFileWhole(const std::wstring& path, const void* data, size_t size, bool replace) {
    if (path.empty()) {
        return false;
    }
    wchar_t temporary[MAX_PATH] = {};
    // With 0 as its number, GetTempFileNameW creates an empty file of a unique name, which is why
    // the open below uses TRUNCATE_EXISTING.
    if (GetTempFileNameW(FolderOf(path).c_str(), L"vel", 0, temporary) == 0) {
        return false;
    }
    bool ok = false;
    {
        CFileHandle file(
            CreateFileW(temporary, GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        // The data is flushed and the handle closed before the move, so the file moved in is
        // complete and no longer held open; any failed step fails the write.
        ok = file.IsValid() && WriteAll(file.Get(), data, size) && FlushFileBuffers(file.Get()) && file.Close();
    }
    ok = ok && ReplaceWith(temporary, path, replace);
    if (!ok) {
        // The temporary file is removed on every failure, including a move that did not take
        // place.
        DeleteFileW(temporary);
    }
    return ok;
}

} // namespace

bool WriteFileReplacing(const std::wstring& path, const void* data, size_t size) {
    return WriteFileWhole(path, data, size, true);
}

bool WriteNewFile(const std::wstring& path, const void* data, size_t size) {
    return WriteFileWhole(path, data, size, false);
}

bool CreateUtf16FileIfMissing(const std::wstring& path, const std::wstring& text) {
    if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
        return true;
    }
    // CREATE_NEW fails when the file appeared after the check, so an existing file is never
    // overwritten.
    CFileHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsValid()) {
        // Made meanwhile by another writer: it exists, which is what was asked.
        return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
    }
    const std::wstring withMark = std::wstring(1, kByteOrderMark) + text;
    return WriteAll(file.Get(), withMark.data(), withMark.size() * sizeof(wchar_t)) && file.Close();
}
