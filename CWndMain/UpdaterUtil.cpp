/*
 * Small helpers for the updater's start-up and file work. They read the program's own arguments
 * and module path, cut the folder from a path, convert between the ANSI code page and wide text,
 * and rename through the shell. None of them keeps state between calls.
 */
#include "CWndMain/UpdaterUtil.h"

#include "foundation/Handles.h"
#include "foundation/StringUtil.h"

#include <shellapi.h>

#include <cstdlib>

// Element 0 of the parsed command line is the program itself and is skipped. A failed parse gives
// an empty list.
std::vector<std::wstring> GetProgramArguments() {
    std::vector<std::wstring> args;
    int count = 0;
    const CLocalMemory<LPWSTR> words(CommandLineToArgvW(GetCommandLineW(), &count));
    if (!words) {
        return args;
    }
    for (int i = 1; i < count; ++i) {
        args.emplace_back(words.Get()[i]);
    }
    return args;
}

// Every argument that starts with prefix is looked at, and the last one wins. For prefix "/d=" and
// args {"/d=a", "/d=b"} the result is "b"; with no match the result is defaultValue.
std::wstring GetCommandLineValue(const std::wstring& prefix, const std::vector<std::wstring>& args,
                                 const std::wstring& defaultValue) {
    std::wstring value = defaultValue;
    for (const std::wstring& arg : args) {
        if (arg.compare(0, prefix.size(), prefix) == 0) {
            value = arg.substr(prefix.size());
        }
    }
    return value;
}

std::wstring GetModuleFilePath() {
    // Starts at 260 characters and doubles the buffer while the returned length fills it, because
    // a full buffer may hold a cut path. A length of 0 is a failure and gives an empty string.
    std::wstring buffer(260, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, &buffer[0], static_cast<DWORD>(buffer.size()));
        if (length == 0) {
            return L"";
        }
        if (length < buffer.size()) {
            buffer.resize(length);
            return buffer;
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::wstring GetDirectoryPathNoSlash(const std::wstring& path) {
    // Split by hand rather than into fixed buffers, so that a long path is not cut.
    const size_t end = path.find_last_of(L"\\/:");
    std::wstring folder = end == std::wstring::npos ? L"" : path.substr(0, end + 1);
    if (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/')) {
        folder.pop_back();
    }
    return folder;
}

std::wstring GetModuleDirectory() {
    return GetDirectoryPathNoSlash(GetModuleFilePath());
}

std::wstring ToWideString(const std::string& text) {
    return AnsiToWide(text);
}

std::wstring ToWideString(const std::wstring& text) {
    return text;
}

std::string ToNarrowString(const std::wstring& text) {
    return WideToAnsi(text);
}

int RenamePath(const std::wstring& from, const std::wstring& to, FILEOP_FLAGS flags, HWND owner) {
    // pFrom and pTo are read as lists that end in a double NUL, so the two extra zeros keep each
    // list to this one path.
    const std::wstring fromList = from + std::wstring(2, L'\0');
    const std::wstring toList = to + std::wstring(2, L'\0');
    SHFILEOPSTRUCTW op = {};
    op.hwnd = owner;
    op.wFunc = FO_RENAME;
    op.pFrom = fromList.c_str();
    op.pTo = toList.c_str();
    op.fFlags = flags;
    return SHFileOperationW(&op);
}
