/*
 * Runs the unzip32.dll that sits beside this module through its Wiz_SingleEntryUnzip entry point.
 * UnzipFile loads the library and finds the entry point. UnzipWithDll then turns both paths into
 * exact ANSI text with LibraryPath, copies them into fixed char buffers, and fills a DCL and a
 * USERFUNCTIONS record in locked, zero-filled global memory. Every callback answers at once
 * without showing anything to the user. A path that cannot be given, a failed allocation or lock,
 * or a nonzero result from the library raises an update error.
 */
#include "CWndMain/unzip/unzipfunc.h"

#include "CWndMain/UpdateException.h"
#include "CWndMain/UpdaterUtil.h"
#include "CWndMain/unzip/UnzipRecords.h"
#include "foundation/Handles.h"
#include "foundation/StringUtil.h"

#include <windows.h>

#include <cstring>

namespace {

using unzip::DCL;
using unzip::USERFUNCTIONS;

// Reports the whole text as handled and shows none of it.
int WINAPI UnzipPrintCallback(LPSTR, unsigned long length) {
    return static_cast<int>(length);
}
void WINAPI UnzipSoundCallback() {}
// Answers 1 to every replace query without asking anyone; the request also sets alwaysOverwrite.
int WINAPI UnzipReplaceCallback(LPSTR) {
    return 1;
}
// Returns 0 without prompting, so no password ever comes from the user.
int WINAPI UnzipPasswordCallback(LPSTR, int, LPCSTR, LPCSTR) {
    return 0;
}
void WINAPI UnzipMessageCallback(unsigned long, unsigned long, unsigned, unsigned, unsigned, unsigned, unsigned,
                                 unsigned, char, LPSTR, LPSTR, unsigned long, char) {}

// Room for a path plus its terminator in each char buffer handed to the library.
constexpr size_t kPathBuffer = 260;

// A locked, zero-filled block for one record; frees itself.
template <typename Record> class CLockedRecord {
public:
    // GPTR gives a zero-filled block of one Record. If the allocation or the lock fails, it throws
    // with the given message. A block that was allocated but could not be locked is already held
    // by m_memory, which is destroyed with the half-built object.
    CLockedRecord(const wchar_t* allocFailure, const wchar_t* lockFailure) {
        m_memory.Reset(GlobalAlloc(GPTR, sizeof(Record)));
        if (!m_memory) {
            throw UPDATE_ERROR(allocFailure);
        }
        m_record = static_cast<Record*>(GlobalLock(m_memory.Get()));
        if (m_record == nullptr) {
            throw UPDATE_ERROR(lockFailure);
        }
    }
    // Unlocks only a block that was locked; m_memory keeps ownership of the block itself.
    ~CLockedRecord() {
        if (m_record != nullptr) {
            GlobalUnlock(m_memory.Get());
        }
    }
    Record* Get() const { return m_record; }

private:
    CGlobalMemory m_memory;
    Record* m_record = nullptr;
};

// The text in the ANSI code page when it converts back to itself: a character the code page lacks
// becomes "?" or one that looks alike ("é" to "e"), which names another path or none.
bool ToAnsiExactly(const std::wstring& text, std::string& ansi) {
    ansi = WideToAnsi(text);
    return AnsiToWide(ansi) == text;
}

} // namespace

const wchar_t kUnzipPathRefused[] = L"解凍先フォルダのパスに扱えない文字が含まれています";

// Tries the path as it is first. Only when that text does not convert exactly does it ask for the
// short form, which exists only for a path on disk and is checked by the same round trip.
std::string LibraryPath(const std::wstring& path) {
    std::string ansi;
    if (ToAnsiExactly(path, ansi)) {
        return ansi;
    }
    std::wstring shortPath(MAX_PATH, L'\0');
    DWORD length = GetShortPathNameW(path.c_str(), &shortPath[0], static_cast<DWORD>(shortPath.size()));
    // A buffer that is too small makes GetShortPathNameW return the size it needs, terminator
    // included. The second call gets that size plus one.
    if (length >= shortPath.size()) {
        shortPath.assign(length + 1, L'\0');
        length = GetShortPathNameW(path.c_str(), &shortPath[0], static_cast<DWORD>(shortPath.size()));
    }
    // A length of 0 means the call failed, for example on a missing path. A length that still does
    // not fit means the path changed between the two calls; both cases give empty text.
    if (length == 0 || length >= shortPath.size()) {
        return "";
    }
    // Cuts the unused tail so the round-trip comparison sees only the path.
    shortPath.resize(length);
    return ToAnsiExactly(shortPath, ansi) ? ansi : "";
}

void UnzipWithDll(void* entryPoint, const std::wstring& zipPath, const std::wstring& folder) {
    const std::string narrowZip = LibraryPath(zipPath);
    const std::string narrowFolder = LibraryPath(folder);
    if (narrowZip.empty() || narrowFolder.empty()) {
        throw UPDATE_ERROR(kUnzipPathRefused);
    }
    // Each text must fit together with its terminator: a 259-byte path copies 260 bytes and
    // passes, while a 260-byte path is refused.
    if (narrowZip.size() >= kPathBuffer || narrowFolder.size() >= kPathBuffer) {
        throw UPDATE_ERROR(L"パスが長すぎます");
    }
    // The records point into these buffers, so they must outlive the library call below.
    char zipBuffer[kPathBuffer] = {};
    char folderBuffer[kPathBuffer] = {};
    std::memcpy(zipBuffer, narrowZip.c_str(), narrowZip.size() + 1);
    std::memcpy(folderBuffer, narrowFolder.c_str(), narrowFolder.size() + 1);

    CLockedRecord<DCL> dcl(L"領域の確保(DCL)に失敗しました", L"領域のロック(DCL)に失敗しました");
    DCL* options = dcl.Get();
    // Every other field stays zero from GPTR. This program's unzip32.dll requires exactly that,
    // along with folderHandling 1 and a nonzero alwaysOverwrite (IsServed); anything else is
    // refused as a bad parameter.
    options->promptToOverwrite = 1;
    options->quietLevel = 2;
    options->folderHandling = 1;
    options->alwaysOverwrite = 1;
    options->zipPath = zipBuffer;
    options->extractFolder = folderBuffer;

    CLockedRecord<USERFUNCTIONS> user(L"領域の確保(USERFUNCTIONS)に失敗しました",
                                      L"領域のロック(USERFUNCTIONS)に失敗しました");
    USERFUNCTIONS* functions = user.Get();
    // None of these callbacks waits on the user, so the extraction runs without any window.
    functions->print = UnzipPrintCallback;
    functions->sound = UnzipSoundCallback;
    functions->replace = UnzipReplaceCallback;
    functions->password = UnzipPasswordCallback;
    functions->applicationMessage = UnzipMessageCallback;

    // Passes no include or exclude lists (counts 0), so the whole archive is extracted.
    const int result =
        reinterpret_cast<unzip::SingleEntryUnzipProc>(entryPoint)(0, nullptr, 0, nullptr, options, functions);
    // Any nonzero result is raised together with the library's code.
    if (result != 0) {
        throw UPDATE_ERROR_CODE(L"ファイルの解凍に失敗しました", result);
    }
}

void UnzipFile(const std::wstring& zipPath, const std::wstring& folder) {
    // Loads the library only from the updater's own folder, by full path.
    const std::wstring libraryPath = GetModuleDirectory() + L"\\unzip32.dll";
    CModuleHandle library(LoadLibraryW(libraryPath.c_str()));
    if (!library) {
        throw UPDATE_ERROR(L"unzip32.dllの読み込みに失敗しました");
    }
    // The library stays loaded while UnzipWithDll runs, because library lives until this function
    // returns or throws.
    FARPROC entry = GetProcAddress(library.Get(), unzip::kEntryPointName);
    if (entry == nullptr) {
        throw UPDATE_ERROR(L"Wiz_SingleEntryUnzip関数の取得に失敗しました");
    }
    UnzipWithDll(reinterpret_cast<void*>(entry), zipPath, folder);
}
