#pragma once
// The work of unzip32.dll: a zip archive's entries written below a folder. Stored and deflated
// entries, each checked against its CRC; names in UTF-8 when the entry says so (or gives a Unicode
// path field), else in the OEM code page; folders made as needed; existing files overwritten; and
// no name written anywhere but below the folder.
//
// Thread use: any thread; calls share nothing.

#include <cstdint>
#include <string>

namespace unzip {

struct ExtractTotals {
    uint64_t compressedSize = 0;
    uint64_t size = 0;
    uint32_t members = 0;
    uint16_t commentLength = 0;
};

// Extracts every entry of the archive at zipPath below folder (made when missing). Before it writes a
// byte it refuses an archive whose entries lie past its end, share data or declare more than their
// data can inflate to (kFormatError, kUnexpectedEnd), and one the folder's volume has no room for
// (kWriteFailed): so what it writes is bounded by the archive's size. Stops at the first fault,
// removing a file it could not finish; returns kOk or the fault's Result (UnzipRecords.h).
int ExtractArchive(const std::wstring& zipPath, const std::wstring& folder, ExtractTotals& totals);

// The path below the folder that an entry name is written to: "/" and "\" separate parts; a drive,
// empty, "." and ".." parts are dropped, as are trailing dots and blanks of a part; characters a
// Windows name cannot hold become "_", and a device name ("CON", "LPT1.txt") gets a leading "_".
// Empty when nothing of the name is left.
std::wstring SafeRelativePath(const std::wstring& name);

} // namespace unzip
