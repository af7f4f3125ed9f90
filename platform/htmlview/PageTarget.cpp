/*
 * Makes a page's link targets absolute and finds the local file a target names, using the Win32
 * UTF-8 conversions. SchemeLength and IsFullPath sort text into three kinds: a URL with a scheme,
 * a drive or UNC path, or relative text. ResolvePageTarget relies on that sorting to join an href
 * either to a web base by URL rules or to a file base by its folder. For a "file:" base it calls
 * FilePathOfTarget, which decodes the URL into a Windows path.
 */
#include "platform/htmlview/PageTarget.h"

#include <windows.h>

namespace {

bool IsLetter(wchar_t c) { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'); }

// Length of a scheme before ':' (two characters at least, so a drive letter is not one); 0 when none.
size_t SchemeLength(const std::wstring& text) {
    if (text.empty() || !IsLetter(text[0])) {
        return 0;
    }
    for (size_t i = 1; i < text.size(); ++i) {
        wchar_t c = text[i];
        if (c == L':') {
            return i >= 2 ? i : 0;
        }
        if (!IsLetter(c) && !(c >= L'0' && c <= L'9') && c != L'+' && c != L'-' && c != L'.') {
            return 0;
        }
    }
    // No colon was found, so the text has no scheme. A character outside letters, digits, '+', '-'
    // and '.' also ends the scan with 0, as in "a b:x".
    return 0;
}

bool IsFullPath(const std::wstring& text) {
    return (text.size() >= 3 && IsLetter(text[0]) && text[1] == L':' && (text[2] == L'\\' || text[2] == L'/')) ||
           text.compare(0, 2, L"\\\\") == 0;
}

bool StartsNoCase(const std::wstring& text, const wchar_t* prefix) {
    size_t n = wcslen(prefix);
    return text.size() >= n && _wcsnicmp(text.c_str(), prefix, n) == 0;
}

std::wstring PercentDecodeUtf8(const std::wstring& text) {
    std::string bytes;
    for (size_t i = 0; i < text.size(); ++i) {
        wchar_t c = text[i];
        // The check needs both hex digits inside the text; a '%' near the end or before non-hex
        // characters is kept literally.
        if (c == L'%' && i + 2 < text.size() && iswxdigit(text[i + 1]) && iswxdigit(text[i + 2])) {
            // Decoded bytes are collected raw, so "%C3%A9" becomes a single character only when
            // the byte string is converted at the end.
            bytes += static_cast<char>(wcstoul(text.substr(i + 1, 2).c_str(), nullptr, 16));
            i += 2;
            continue;
        }
        char utf8[8];
        // Other characters are encoded to UTF-8 one unit at a time. When the conversion returns 0,
        // nothing is appended.
        int n = WideCharToMultiByte(CP_UTF8, 0, &c, 1, utf8, sizeof(utf8), nullptr, nullptr);
        bytes.append(utf8, n > 0 ? static_cast<size_t>(n) : 0);
    }
    // The first call only measures the result; the second fills the string of that length.
    int length = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring out(length > 0 ? static_cast<size_t>(length) : 0, L'\0');
    if (length > 0) {
        MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), &out[0], length);
    }
    return out;
}

}  // namespace

std::wstring FilePathOfTarget(const std::wstring& target) {
    if (IsFullPath(target)) {
        return target;
    }
    if (!StartsNoCase(target, L"file:")) {
        return {};
    }
    // Drops the five characters of "file:"; the letter case was already ignored by the check
    // above.
    std::wstring rest = target.substr(5);
    size_t slashes = 0;
    while (slashes < rest.size() && rest[slashes] == L'/') {
        ++slashes;
    }
    // file:///C:/x, file://C:/x and file:/C:/x name a drive path; file://server/share a UNC one.
    rest = rest.substr(slashes);
    std::wstring path = PercentDecodeUtf8(rest);
    for (wchar_t& c : path) {
        if (c == L'/') {
            c = L'\\';
        }
    }
    if (!(path.size() >= 2 && IsLetter(path[0]) && path[1] == L':') && slashes == 2) {
        path = L"\\\\" + path;
    }
    return path;
}

bool CanShowTarget(const std::wstring& target) {
    const size_t scheme = SchemeLength(target);
    // A scheme length of 0 covers relative text, drive paths, UNC paths and the empty target.
    return scheme == 0 || StartsNoCase(target, L"file:") || StartsNoCase(target, L"about:") ||
           StartsNoCase(target, L"javascript:");
}

std::wstring ResolvePageTarget(const std::wstring& base, const std::wstring& href) {
    // Scheme URLs and full paths are returned unchanged, before the base is examined.
    if (href.empty() || SchemeLength(href) > 0 || IsFullPath(href)) {
        return href;
    }
    const size_t scheme = SchemeLength(base);
    // Any scheme other than "file:" is handled by URL rules, "about:" included.
    const bool webBase = scheme > 0 && !StartsNoCase(base, L"file:");
    if (href.compare(0, 2, L"//") == 0) {
        return (webBase ? base.substr(0, scheme + 1) : std::wstring(L"http:")) + href;
    }
    if (webBase) {
        // The host starts after "//" when the base has one; otherwise it starts right after the
        // colon.
        size_t hostStart = base.find(L"//", scheme);
        hostStart = hostStart == std::wstring::npos ? scheme + 1 : hostStart + 2;
        size_t pathStart = base.find(L'/', hostStart);
        if (href[0] == L'/') {
            return (pathStart == std::wstring::npos ? base : base.substr(0, pathStart)) + href;
        }
        // The query and fragment are cut first, so a '/' inside them is not taken as the page's
        // folder.
        std::wstring page = base.substr(0, base.find_first_of(L"?#", hostStart));
        size_t lastSlash = page.rfind(L'/');
        if (pathStart == std::wstring::npos || lastSlash < pathStart) {
            return page + L"/" + href;
        }
        return page.substr(0, lastSlash + 1) + href;
    }
    std::wstring path = scheme > 0 ? FilePathOfTarget(base) : base;
    std::wstring relative = href;
    for (wchar_t& c : relative) {
        if (c == L'/') {
            c = L'\\';
        }
    }
    // Query and fragment mean nothing to a file path, so they are cut off the href.
    size_t cut = relative.find_first_of(L"?#");
    if (cut != std::wstring::npos) {
        relative.erase(cut);
    }
    size_t slash = path.find_last_of(L"\\/");
    // A base without any separator gives an empty folder, so the href is returned on its own.
    std::wstring folder = slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
    // A root-relative href keeps the base's drive: "\x" against "C:\a\b.html" gives "C:\x".
    if (!relative.empty() && relative[0] == L'\\' && folder.size() >= 2 && folder[1] == L':') {
        return folder.substr(0, 2) + relative;
    }
    return folder + relative;
}
