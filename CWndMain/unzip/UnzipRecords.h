#pragma once
// The records of unzip32.dll's one entry point, as both sides see them: the updater fills them and
// the library reads them. Their layout is the library's contract with 32-bit callers (68 and 44
// bytes); a 64-bit build keeps the same fields at their natural places.
//
// Thread use: plain data.

#include <windows.h>

#include <cstddef>
#include <cstdint>

namespace unzip {

// What to extract and how (the library's "DCL" record).
struct DCL {
    int32_t extractOnlyNewer;
    int32_t spaceToUnderscore;
    int32_t promptToOverwrite;
    int32_t quietLevel; // 2: no messages
    int32_t toStandardOutput;
    int32_t testOnly;
    int32_t verboseListing;
    int32_t freshenOnly;
    int32_t showComment;
    int32_t folderHandling; // 1: recreate stored folders, skipping unsafe path parts
    int32_t alwaysOverwrite;
    int32_t lineEndTranslation;
    int32_t zipInfoMode;
    int32_t caseInsensitive;
    int32_t restorePrivileges;
    char* zipPath;       // ANSI code page, NUL-terminated
    char* extractFolder; // ANSI code page, NUL-terminated; null for the current folder
};

using PrintCallback = int(WINAPI*)(LPSTR text, unsigned long length);
using SoundCallback = void(WINAPI*)();
using ReplaceCallback = int(WINAPI*)(LPSTR fileName);
using PasswordCallback = int(WINAPI*)(LPSTR buffer, int size, LPCSTR prompt, LPCSTR name);
using MessageCallback = void(WINAPI*)(unsigned long size, unsigned long compressedSize, unsigned factor, unsigned month,
                                      unsigned day, unsigned year, unsigned hour, unsigned minute, char check,
                                      LPSTR name, LPSTR method, unsigned long crc, char encrypted);
using ServiceCallback = int(WINAPI*)(LPCSTR name, unsigned long size);

// The caller's callbacks, and totals the library fills in (the library's "USERFUNCTIONS" record).
struct USERFUNCTIONS {
    PrintCallback print;
    SoundCallback sound;
    ReplaceCallback replace;
    PasswordCallback password;
    MessageCallback applicationMessage;
    ServiceCallback service;
    unsigned long totalSizeCompressed;
    unsigned long totalSize;
    unsigned long compressionFactor; // percent saved
    unsigned long memberCount;
    WORD commentLength;
};

// Wiz_SingleEntryUnzip(include count, include list, exclude count, exclude list, options, callbacks):
// 0 on success, otherwise one of the results below.
using SingleEntryUnzipProc = int(WINAPI*)(int, char**, int, char**, DCL*, USERFUNCTIONS*);
constexpr char kEntryPointName[] = "Wiz_SingleEntryUnzip";

enum Result : int {
    kOk = 0,
    kFormatError = 2, // a damaged archive, a bad CRC
    kNoMemory = 4,
    kNotFound = 9,       // no archive at the path, or no zip file
    kBadParameter = 10,  // a request the library does not serve
    kWriteFailed = 50,   // a file or folder could not be written
    kUnexpectedEnd = 51, // the archive ends inside an entry
    kUnsupported = 81,   // an unknown compression method, an encrypted entry, a split or ZIP64 archive
};

#if defined(_WIN64)
static_assert(sizeof(DCL) == 80 && offsetof(DCL, zipPath) == 64 && offsetof(DCL, extractFolder) == 72,
              "64-bit DCL layout");
static_assert(sizeof(USERFUNCTIONS) == 72 && offsetof(USERFUNCTIONS, totalSizeCompressed) == 48 &&
                  offsetof(USERFUNCTIONS, commentLength) == 64,
              "64-bit USERFUNCTIONS layout");
#else
static_assert(sizeof(DCL) == 68 && offsetof(DCL, zipPath) == 60 && offsetof(DCL, extractFolder) == 64,
              "the library reads a DCL of 68 bytes");
static_assert(sizeof(USERFUNCTIONS) == 44 && offsetof(USERFUNCTIONS, service) == 20 &&
                  offsetof(USERFUNCTIONS, totalSizeCompressed) == 24 && offsetof(USERFUNCTIONS, commentLength) == 40,
              "the library reads a USERFUNCTIONS of 44 bytes");
#endif

} // namespace unzip
