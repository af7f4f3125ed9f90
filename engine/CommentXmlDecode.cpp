/*
 * Turns a comment file's bytes into the UTF-16 text the parsers read. ReadFileBytes loads the
 * whole file up to kMaxDecodedBytes. DecodeCommentBytes then either pairs the bytes itself after a
 * UTF-16 mark, or converts them with MultiByteToWideChar by a UTF-8 mark or by the code page
 * DeclaredCodePage finds. Last, it drops the XML declaration, whose encoding no longer holds.
 * IsUtf8Document tells which bytes that decoding would read as UTF-8, so they can go to a reader
 * as bytes.
 */
#include "engine/CommentXml.h"

#include "engine/CommentXmlParts.h"
#include "foundation/Handles.h"

#include <cctype>
#include <climits>
#include <initializer_list>

using comment_xml::IsDecimalBlank;
using comment_xml::ReadFileBytes;

namespace {

// Larger files are left to the parser to read.
constexpr LONGLONG kMaxDecodedBytes = 256LL * 1024 * 1024;

// The code page the XML declaration names: UTF-8 without one or without an encoding, 932 for the
// names of Shift_JIS; 0 for any other encoding.
UINT DeclaredCodePage(const std::string& bytes) {
    // Without a declaration an XML document is UTF-8.
    if (bytes.compare(0, 5, "<?xml") != 0) {
        return CP_UTF8;
    }
    const size_t end = bytes.find("?>");
    // Only the text before the first "?>" is searched. An unterminated declaration leaves it
    // empty, so "encoding" is not found and 0 is returned.
    const std::string declaration = bytes.substr(0, end == std::string::npos ? 0 : end);
    const size_t key = declaration.find("encoding");
    if (key == std::string::npos) {
        return end == std::string::npos ? 0 : CP_UTF8;
    }
    // The quote after "encoding" opens the value and the same quote closes it:
    // encoding='Shift_JIS' gives "Shift_JIS", which lowercases to "shift_jis" and returns 932.
    const size_t open = declaration.find_first_of("\"'", key);
    const size_t close = open == std::string::npos ? open : declaration.find(declaration[open], open + 1);
    if (close == std::string::npos) {
        return 0;
    }
    std::string name = declaration.substr(open + 1, close - open - 1);
    for (char& c : name) {
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    }
    if (name == "utf-8" || name == "utf8") {
        return CP_UTF8;
    }
    for (const char* sjis : {"shift_jis", "shift-jis", "sjis", "x-sjis", "windows-31j", "cp932", "ms_kanji"}) {
        if (name == sjis) {
            return 932;
        }
    }
    return 0;
}

// FF FE or FE FF; the inequality refuses FF FF and FE FE.
bool HasUtf16Mark(const std::string& bytes) {
    return bytes.size() >= 2 && (bytes[0] == '\xFF' || bytes[0] == '\xFE') &&
           (bytes[1] == '\xFF' || bytes[1] == '\xFE') && bytes[0] != bytes[1];
}

bool HasUtf8Mark(const std::string& bytes) {
    return bytes.compare(0, 3, "\xEF\xBB\xBF") == 0;
}

} // namespace

namespace comment_xml {

bool ReadFileBytes(const std::wstring& path, std::string& bytes) {
    const CFileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                       OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file) {
        return false;
    }
    const HANDLE handle = file.Get();
    LARGE_INTEGER size;
    // Files over the limit fail here, so the parser reads them from the path.
    if (!GetFileSizeEx(handle, &size) || size.QuadPart > kMaxDecodedBytes) {
        return false;
    }
    bytes.resize(static_cast<size_t>(size.QuadPart));
    DWORD read = 0;
    // An empty file succeeds without a read; a short read fails.
    return bytes.empty() ||
           (ReadFile(handle, &bytes[0], static_cast<DWORD>(bytes.size()), &read, nullptr) && read == bytes.size());
}

bool IsUtf8Document(const std::string& bytes) {
    // The same choice DecodeCommentBytes makes for CP_UTF8: no UTF-16 mark, no zero byte, and
    // either a UTF-8 mark or a declaration naming UTF-8 or no encoding.
    return !HasUtf16Mark(bytes) && bytes.find('\0') == std::string::npos &&
           (HasUtf8Mark(bytes) || DeclaredCodePage(bytes) == CP_UTF8);
}

} // namespace comment_xml

bool DecodeCommentBytes(const std::string& bytes, std::wstring& text) {
    text.clear();
    if (bytes.size() > static_cast<size_t>(kMaxDecodedBytes)) {
        return false;
    }
    if (HasUtf16Mark(bytes)) {
        if (bytes.size() % 2 != 0) {
            return false;
        }
        const bool bigEndian = bytes[0] == '\xFE';
        // The mark's unit is not kept: 10 bytes give 4 characters, read from byte 2 on.
        text.resize(bytes.size() / 2 - 1);
        for (size_t i = 0; i < text.size(); ++i) {
            const unsigned char a = static_cast<unsigned char>(bytes[2 + 2 * i]);
            const unsigned char b = static_cast<unsigned char>(bytes[3 + 2 * i]);
            text[i] = static_cast<wchar_t>(bigEndian ? (a << 8) | b : (b << 8) | a);
        }
    } else {
        size_t offset = HasUtf8Mark(bytes) ? 3 : 0;
        // UTF-16 without a mark, or a zero byte the parser must report: the text would end at it.
        if (bytes.find('\0', offset) != std::string::npos) {
            return false;
        }
        // A UTF-8 mark wins over whatever the declaration names.
        const UINT codePage = offset == 3 ? CP_UTF8 : DeclaredCodePage(bytes);
        if (codePage == 0 || bytes.size() - offset > INT_MAX) {
            return false;
        }
        const char* data = bytes.data() + offset;
        const int length = static_cast<int>(bytes.size() - offset);
        const int count =
            length == 0 ? 0 : MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, data, length, nullptr, 0);
        if (length > 0 && count == 0) {
            return false;
        }
        text.resize(static_cast<size_t>(count));
        if (count > 0) {
            MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, data, length, &text[0], count);
        }
    }
    // Requiring a blank after "<?xml" keeps processing instructions such as "<?xml-stylesheet" in
    // place. Without a closing "?>" the text is left as it is.
    if (text.compare(0, 5, L"<?xml") == 0 && text.size() > 5 && IsDecimalBlank(text[5])) {
        const size_t end = text.find(L"?>");
        if (end != std::wstring::npos) {
            text.erase(0, end + 2);
        }
    }
    return true;
}

bool DecodeCommentFile(const std::wstring& path, std::wstring& text) {
    text.clear();
    std::string bytes;
    return ReadFileBytes(path, bytes) && DecodeCommentBytes(bytes, text);
}
