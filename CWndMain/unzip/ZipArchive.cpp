/*
 * Extracts a zip archive into a folder and reports the result codes of UnzipRecords.h. The file is
 * mapped read-only. ReadEntries then finds the end record and reads the central directory into
 * Entry records. CheckData locates each entry's data and refuses overlapping or overstated
 * entries. Only after these checks does CExtractor prepare the folder, check free space and write
 * the entries in directory order, each name reshaped by SafeRelativePath. Stored entries are
 * copied and deflated ones are inflated with zlib, each checked against its CRC. The first failing
 * entry ends the run with its code.
 */
#include "CWndMain/unzip/ZipArchive.h"

#include "CWndMain/unzip/UnzipRecords.h"
#include "foundation/Handles.h"

#include <windows.h>

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <new>
#include <unordered_set>
#include <vector>

namespace unzip {

namespace {

// Record signatures and fixed record sizes of the zip format. The sizes leave out the variable
// name, extra and comment fields that follow each record.
constexpr uint32_t kLocalHeaderSignature = 0x04034b50;
constexpr uint32_t kCentralHeaderSignature = 0x02014b50;
constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr size_t kLocalHeaderSize = 30;
constexpr size_t kCentralHeaderSize = 46;
constexpr size_t kEndSize = 22;
constexpr size_t kZip64LocatorSize = 20;
// The archive comment's length is a 16-bit field, so the end record lies within the last 22 +
// 65535 bytes of the file.
constexpr size_t kMaxCommentSize = 0xFFFF;
constexpr uint16_t kFlagEncrypted = 0x0001;
constexpr uint16_t kFlagUtf8 = 0x0800;
constexpr uint16_t kMethodStored = 0;
constexpr uint16_t kMethodDeflated = 8;
// The Unicode Path extra field holds a version byte, the CRC-32 of the header's name, then the
// name in UTF-8.
constexpr uint16_t kUnicodePathField = 0x7075;
// A 32-bit field of all ones means the real value is in a ZIP64 record; such archives are answered
// with kUnsupported.
constexpr uint32_t kZip64Marker = 0xFFFFFFFF;
// 1 MiB is the size of the inflate output buffer. Stored data and writes go in pieces of four
// times this.
constexpr size_t kChunkSize = 1 << 20;
// Deflate spends at least two bits on a copy of 258 bytes: no data inflates to more than this many times
// its size.
constexpr uint64_t kMaxDeflateRatio = 1032;

// Zip fields are little-endian; callers keep p and the bytes after it inside the mapping.
uint16_t Read16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t Read32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// One central directory record. Sizes and offsets stay 32-bit because ZIP64 archives are refused
// before an Entry is kept.
struct Entry {
    std::wstring name;
    bool folder = false;
    uint16_t flags = 0;
    uint16_t method = 0;
    uint32_t crc = 0;
    uint32_t compressedSize = 0;
    uint32_t size = 0;
    uint32_t localHeaderOffset = 0;
    size_t dataStart = 0; // after the local header, found by CheckData
};

// The archive's bytes, mapped read-only.
class CMappedFile {
public:
    CMappedFile() = default;
    CMappedFile(const CMappedFile&) = delete;
    CMappedFile& operator=(const CMappedFile&) = delete;
    ~CMappedFile() {
        if (m_view != nullptr) {
            UnmapViewOfFile(m_view);
        }
    }

    // A missing file, or one too short for an end record (including an empty one, which could not
    // be mapped), gives kNotFound. A file larger than size_t gives kUnsupported, and a failed
    // mapping gives kNoMemory. The file and mapping handles close on return, while the view stays
    // valid until the destructor unmaps it.
    int Open(const std::wstring& path) {
        const CFileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                           FILE_ATTRIBUTE_NORMAL, nullptr));
        LARGE_INTEGER size = {};
        if (!file || !GetFileSizeEx(file.Get(), &size)) {
            return kNotFound;
        }
        if (static_cast<uint64_t>(size.QuadPart) < kEndSize) {
            return kNotFound;
        }
        if (static_cast<uint64_t>(size.QuadPart) > SIZE_MAX) {
            return kUnsupported;
        }
        const CKernelHandle mapping(CreateFileMappingW(file.Get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
        if (!mapping) {
            return kNoMemory;
        }
        m_view = MapViewOfFile(mapping.Get(), FILE_MAP_READ, 0, 0, 0);
        if (m_view == nullptr) {
            return kNoMemory;
        }
        m_size = static_cast<size_t>(size.QuadPart);
        return kOk;
    }
    const uint8_t* Data() const { return static_cast<const uint8_t*>(m_view); }
    size_t Size() const { return m_size; }

private:
    void* m_view = nullptr;
    size_t m_size = 0;
};

// Works in two passes: the first measures, the second converts. With MB_ERR_INVALID_CHARS an
// invalid byte makes the measure 0, and the function returns false. Zero-length input returns true
// with empty text, because MultiByteToWideChar would reject a zero length.
bool Decode(UINT codePage, DWORD flags, const uint8_t* bytes, size_t length, std::wstring& text) {
    text.clear();
    if (length == 0) {
        return true;
    }
    const char* narrow = reinterpret_cast<const char*>(bytes);
    const int wide = MultiByteToWideChar(codePage, flags, narrow, static_cast<int>(length), nullptr, 0);
    if (wide <= 0) {
        return false;
    }
    text.resize(static_cast<size_t>(wide));
    MultiByteToWideChar(codePage, flags, narrow, static_cast<int>(length), &text[0], wide);
    return true;
}

// The UTF-8 name of a Unicode path field, when there is one that was written for this very name (an
// archiver that renamed the entry later leaves a field whose CRC no longer fits).
bool UnicodePathOf(const uint8_t* extra, size_t extraLength, const uint8_t* name, size_t nameLength,
                   std::wstring& text) {
    // Walks the extra field's id/length blocks. A block that runs past the extra data ends the
    // walk with false. For example, a 9-byte extra with one block of length 5 fits exactly (0 + 4
    // + 5 = 9).
    for (size_t at = 0; at + 4 <= extraLength;) {
        const uint16_t id = Read16(extra + at);
        const size_t length = Read16(extra + at + 2);
        const uint8_t* field = extra + at + 4;
        if (at + 4 + length > extraLength) {
            return false;
        }
        // Needs version 1 and at least the version byte plus the 4-byte CRC. The CRC must match
        // the CRC-32 of the raw header name, or the field is passed over.
        if (id == kUnicodePathField && length >= 5 && field[0] == 1 &&
            Read32(field + 1) == crc32(0, name, static_cast<uInt>(nameLength))) {
            return Decode(CP_UTF8, MB_ERR_INVALID_CHARS, field + 5, length - 5, text);
        }
        at += 4 + length;
    }
    return false;
}

int ReadEntries(const uint8_t* data, size_t size, std::vector<Entry>& entries, uint16_t& commentLength) {
    // The end record is the last thing in the file, followed only by the archive's comment.
    const size_t lowest = size - kEndSize > kMaxCommentSize ? size - kEndSize - kMaxCommentSize : 0;
    size_t end = SIZE_MAX;
    // Scans backward from size - 22, the last place a record fits. A signature counts only when
    // its comment length ends exactly at the file's end, so comment bytes that look like a
    // signature are passed over.
    for (size_t at = size - kEndSize + 1; at-- > lowest;) {
        if (Read32(data + at) == kEndSignature && at + kEndSize + Read16(data + at + 20) == size) {
            end = at;
            break;
        }
    }
    if (end == SIZE_MAX) {
        return kNotFound;
    }
    const uint8_t* record = data + end;
    const uint16_t disk = Read16(record + 4);
    const uint16_t directoryDisk = Read16(record + 6);
    const uint16_t countOnDisk = Read16(record + 8);
    const uint16_t count = Read16(record + 10);
    const uint32_t directorySize = Read32(record + 12);
    const uint32_t directoryOffset = Read32(record + 16);
    commentLength = Read16(record + 20);
    // An archive that names another disk, or whose count on this disk differs from the total, is a
    // split archive and is refused.
    if (disk != 0 || directoryDisk != 0 || countOnDisk != count) {
        return kUnsupported;
    }
    // A ZIP64 locator just before the end record, or a marker in either directory field, means
    // ZIP64.
    if ((end >= kZip64LocatorSize && Read32(data + end - kZip64LocatorSize) == kZip64LocatorSignature) ||
        directorySize == kZip64Marker || directoryOffset == kZip64Marker) {
        return kUnsupported;
    }
    // The directory must lie wholly before the end record. The check is two comparisons so that
    // offset + size cannot wrap.
    if (directoryOffset > end || directorySize > end - directoryOffset) {
        return kFormatError;
    }
    const size_t limit = static_cast<size_t>(directoryOffset) + directorySize;
    size_t at = directoryOffset;
    entries.reserve(count);
    for (uint16_t i = 0; i < count; ++i) {
        if (at + kCentralHeaderSize > limit || Read32(data + at) != kCentralHeaderSignature) {
            return kFormatError;
        }
        const uint8_t* header = data + at;
        const size_t nameLength = Read16(header + 28);
        const size_t extraLength = Read16(header + 30);
        const size_t entryCommentLength = Read16(header + 32);
        const size_t next = at + kCentralHeaderSize + nameLength + extraLength + entryCommentLength;
        if (next > limit) {
            return kFormatError;
        }
        Entry entry;
        entry.flags = Read16(header + 8);
        entry.method = Read16(header + 10);
        entry.crc = Read32(header + 16);
        entry.compressedSize = Read32(header + 20);
        entry.size = Read32(header + 24);
        entry.localHeaderOffset = Read32(header + 42);
        // Header offset 34 is the disk on which the entry starts; any value other than 0 belongs
        // to a split archive.
        if (entry.compressedSize == kZip64Marker || entry.size == kZip64Marker ||
            entry.localHeaderOffset == kZip64Marker || Read16(header + 34) != 0) {
            return kUnsupported;
        }
        const uint8_t* name = header + kCentralHeaderSize;
        // With the UTF-8 flag the name must be valid UTF-8. Otherwise a matching Unicode path
        // field wins, and failing that the name is decoded in the OEM code page.
        const bool decoded = (entry.flags & kFlagUtf8) != 0
                                 ? Decode(CP_UTF8, MB_ERR_INVALID_CHARS, name, nameLength, entry.name)
                                 : UnicodePathOf(name + nameLength, extraLength, name, nameLength, entry.name) ||
                                       Decode(CP_OEMCP, 0, name, nameLength, entry.name);
        if (!decoded) {
            return kFormatError;
        }
        const uint32_t attributes = Read32(header + 38);
        // An entry is a folder when its name ends in a separator, or when it is empty and carries
        // the directory bit in its external attributes.
        entry.folder = (!entry.name.empty() && (entry.name.back() == L'/' || entry.name.back() == L'\\')) ||
                       ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && entry.size == 0);
        entries.push_back(std::move(entry));
        at = next;
    }
    return kOk;
}

// Finds where each entry's data begins and bounds what the archive can write: every entry's header and
// data lie inside the archive, no two entries share bytes (records that point at the same data would
// write it again and again, without end), and no entry declares more than its data can inflate to. So
// the whole written is at most kMaxDeflateRatio times the archive's size, and is known before a byte
// is written.
int CheckData(const uint8_t* data, size_t size, std::vector<Entry>& entries, uint64_t& totalSize) {
    struct Span {
        size_t start;
        size_t end;
    };
    std::vector<Span> spans;
    spans.reserve(entries.size());
    totalSize = 0;
    for (Entry& entry : entries) {
        const size_t header = entry.localHeaderOffset;
        // header > size is tested first, so size - header cannot wrap.
        if (header > size || size - header < kLocalHeaderSize || Read32(data + header) != kLocalHeaderSignature) {
            return kFormatError;
        }
        // The local header's own name and extra lengths; sizes and CRC come from the central directory,
        // which also holds them for entries written with a data descriptor.
        entry.dataStart = header + kLocalHeaderSize + Read16(data + header + 26) + Read16(data + header + 28);
        // An offset below size plus 30 plus two 16-bit lengths cannot overflow. Data that starts
        // or ends past the file gives kUnexpectedEnd.
        if (entry.dataStart > size || size - entry.dataStart < entry.compressedSize) {
            return kUnexpectedEnd;
        }
        // A stored entry must declare equal sizes. A deflated entry of 1000 compressed bytes may
        // claim at most 1001 * 1032 = 1,033,032 bytes.
        if ((entry.method == kMethodStored && entry.compressedSize != entry.size) ||
            (entry.method == kMethodDeflated &&
             entry.size > (static_cast<uint64_t>(entry.compressedSize) + 1) * kMaxDeflateRatio)) {
            return kFormatError;
        }
        // Each span runs from the local header to the end of the data, so a header lying inside
        // another entry's data is caught too.
        spans.push_back({header, entry.dataStart + entry.compressedSize});
        totalSize += entry.size;
    }
    // After sorting by start, any overlap shows up between neighbours: each span must begin at or
    // after the end of the one before it.
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.start < b.start; });
    for (size_t i = 1; i < spans.size(); ++i) {
        if (spans[i].start < spans[i - 1].end) {
            return kFormatError;
        }
    }
    return kOk;
}

bool IsDeviceName(const std::wstring& part) {
    // The device is named by what stands before the first dot: "NUL.txt" is the device too.
    std::wstring base = part.substr(0, part.find(L'.'));
    // Trailing blanks are stripped before comparing, so "CON " also counts as the device.
    while (!base.empty() && base.back() == L' ') {
        base.pop_back();
    }
    CharUpperBuffW(&base[0], static_cast<DWORD>(base.size()));
    static const wchar_t* const kNames[] = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"};
    for (const wchar_t* name : kNames) {
        if (base == name) {
            return true;
        }
    }
    // Only COM1–COM9 and LPT1–LPT9 count as devices; "COM0" or "COM10" are ordinary names.
    return base.size() == 4 && (base.compare(0, 3, L"COM") == 0 || base.compare(0, 3, L"LPT") == 0) &&
           base[3] >= L'1' && base[3] <= L'9';
}

// WriteFile takes a DWORD length, so large buffers go in pieces of at most 4 MiB. A short write
// counts as a failure.
bool WriteAll(HANDLE file, const uint8_t* bytes, size_t length) {
    while (length > 0) {
        const DWORD piece = static_cast<DWORD>(std::min<size_t>(length, kChunkSize * 4));
        DWORD written = 0;
        if (!WriteFile(file, bytes, piece, &written, nullptr) || written != piece) {
            return false;
        }
        bytes += piece;
        length -= piece;
    }
    return true;
}

class CExtractor {
public:
    // Trailing separators are removed unless the folder is three characters or fewer, so "C:\"
    // keeps its backslash.
    CExtractor(const CMappedFile& archive, std::wstring folder) : m_archive(archive), m_folder(std::move(folder)) {
        while (m_folder.size() > 3 && (m_folder.back() == L'\\' || m_folder.back() == L'/')) {
            m_folder.pop_back();
        }
    }

    // An existing file at the folder's path gives kWriteFailed. Only the last level is created, so
    // a missing parent also fails.
    int PrepareFolder() {
        const DWORD attributes = GetFileAttributesW(m_folder.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES) {
            return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? kOk : kWriteFailed;
        }
        return CreateDirectoryW(m_folder.c_str(), nullptr) ? kOk : kWriteFailed;
    }

    // When free space cannot be queried the check passes. Otherwise the total uncompressed size
    // must fit in the space available to the caller.
    bool HasRoomFor(uint64_t size) const {
        ULARGE_INTEGER available = {};
        return !GetDiskFreeSpaceExW(m_folder.c_str(), &available, nullptr, nullptr) || size <= available.QuadPart;
    }

    // Names that reduce to nothing, such as "./" or "..", are skipped with kOk. A file's parent
    // folders are made first, up to the last backslash of the full path.
    int Extract(const Entry& entry) {
        const std::wstring relative = SafeRelativePath(entry.name);
        if (relative.empty()) {
            return kOk;
        }
        const std::wstring path = m_folder + L"\\" + relative;
        if (entry.folder) {
            return MakeFolders(path, path.size());
        }
        const size_t lastSeparator = path.rfind(L'\\');
        if (const int made = MakeFolders(path, lastSeparator); made != kOk) {
            return made;
        }
        return WriteFileEntry(entry, path);
    }

private:
    // Makes every folder of path up to (not including) the character at end, below the extraction folder.
    int MakeFolders(const std::wstring& path, size_t end) {
        // The search starts past m_folder and its separator. Example: m_folder "D:\x", path
        // "D:\x\a\b\f.txt", end at index 8. This makes "D:\x\a" (backslash at 6), then "D:\x\a\b"
        // (at 8 == end), then returns. For a folder entry, end is path.size(), so the whole path
        // is made last.
        for (size_t at = path.find(L'\\', m_folder.size() + 1);; at = path.find(L'\\', at + 1)) {
            const size_t stop = at == std::wstring::npos || at > end ? end : at;
            if (const int made = MakeFolder(path.substr(0, stop)); made != kOk) {
                return made;
            }
            if (stop == end) {
                return kOk;
            }
        }
    }

    // m_known holds folders already made or found, so later entries in the same folder skip the
    // system calls. A name that exists as a file fails.
    int MakeFolder(const std::wstring& folder) {
        if (folder.size() <= m_folder.size() || m_known.count(folder) != 0) {
            return kOk;
        }
        if (!CreateDirectoryW(folder.c_str(), nullptr)) {
            const DWORD attributes = GetFileAttributesW(folder.c_str());
            if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
                return kWriteFailed;
            }
        }
        m_known.insert(folder);
        return kOk;
    }

    static CFileHandle CreateTarget(const std::wstring& path) {
        CFileHandle file(
            CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        // The retry happens only when access is denied on an existing read-only file that is not a
        // folder.
        if (!file && GetLastError() == ERROR_ACCESS_DENIED) {
            // A read-only file of the old install is overwritten all the same.
            const DWORD attributes = GetFileAttributesW(path.c_str());
            if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
                (attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
                SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY)) {
                file.Reset(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                       nullptr));
            }
        }
        return file;
    }

    // An encrypted entry or an unknown method ends the whole run with kUnsupported; the entry is
    // not just skipped.
    int WriteFileEntry(const Entry& entry, const std::wstring& path) {
        if ((entry.flags & kFlagEncrypted) != 0 || (entry.method != kMethodStored && entry.method != kMethodDeflated)) {
            return kUnsupported;
        }
        CFileHandle file = CreateTarget(path);
        if (!file) {
            return kWriteFailed;
        }
        const uint8_t* bytes = m_archive.Data() + entry.dataStart;
        int result =
            entry.method == kMethodStored ? CopyStored(entry, bytes, file.Get()) : Inflate(entry, bytes, file.Get());
        // A failed close counts as a write failure only when nothing failed before it, so the
        // first cause is the one returned.
        if (!file.Close() && result == kOk) {
            result = kWriteFailed;
        }
        if (result != kOk) {
            // A file that is not whole is not left looking like one.
            DeleteFileW(path.c_str());
        }
        return result;
    }

    static int CopyStored(const Entry& entry, const uint8_t* bytes, HANDLE file) {
        // The CRC is computed over the mapped bytes as they are written. A mismatch is reported
        // after the file is written, and WriteFileEntry then deletes that file.
        uLong crc = crc32(0, nullptr, 0);
        for (size_t done = 0; done < entry.size;) {
            const size_t piece = std::min<size_t>(entry.size - done, kChunkSize * 4);
            crc = crc32(crc, bytes + done, static_cast<uInt>(piece));
            if (!WriteAll(file, bytes + done, piece)) {
                return kWriteFailed;
            }
            done += piece;
        }
        return crc == entry.crc ? kOk : kFormatError;
    }

    int Inflate(const Entry& entry, const uint8_t* bytes, HANDLE file) {
        if (m_buffer.empty()) {
            m_buffer.resize(kChunkSize);
        }
        z_stream stream = {};
        // Negative window bits select raw deflate, since zip entry data has no zlib header or
        // trailer.
        if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) {
            return kNoMemory;
        }
        stream.next_in = const_cast<Bytef*>(bytes);
        // avail_in is exactly compressedSize, so inflate never reads into the bytes of the next
        // record.
        stream.avail_in = entry.compressedSize;
        uLong crc = crc32(0, nullptr, 0);
        uint64_t total = 0;
        int result = kOk;
        // Only Z_STREAM_END ends the loop with success. A Z_OK that produced nothing fails, so a
        // stream that makes no progress cannot loop forever. Output beyond the declared size stops
        // at once, which holds writes to the bound CheckData set.
        for (int status = Z_OK; status != Z_STREAM_END;) {
            stream.next_out = m_buffer.data();
            stream.avail_out = static_cast<uInt>(m_buffer.size());
            status = inflate(&stream, Z_NO_FLUSH);
            const size_t produced = m_buffer.size() - stream.avail_out;
            // Z_BUF_ERROR here: the entry's data ended before its stream did.
            if ((status != Z_OK && status != Z_STREAM_END) || (status == Z_OK && produced == 0) ||
                total + produced > entry.size) {
                result = kFormatError;
                break;
            }
            total += produced;
            crc = crc32(crc, m_buffer.data(), static_cast<uInt>(produced));
            if (!WriteAll(file, m_buffer.data(), produced)) {
                result = kWriteFailed;
                break;
            }
        }
        // Frees zlib's state on every path after a successful init.
        inflateEnd(&stream);
        // A stream can end properly yet be shorter than declared or carry a different CRC; both
        // give kFormatError here.
        if (result == kOk && (total != entry.size || crc != entry.crc)) {
            result = kFormatError;
        }
        return result;
    }

    // The mapped file must outlive the extractor, as it does in ExtractArchive.
    const CMappedFile& m_archive;
    std::wstring m_folder;
    std::unordered_set<std::wstring> m_known;
    std::vector<uint8_t> m_buffer;
};

} // namespace

// Turns an archive name into backslash-separated relative parts. It drops a leading drive letter
// and removes parts that are empty after trimming trailing dots and blanks. Refused characters
// become underscores, and device names get a leading underscore. Example: "C:/../a/./nul.txt"
// becomes "a\_nul.txt".
std::wstring SafeRelativePath(const std::wstring& name) {
    std::wstring rest = name;
    const bool driveLetter = rest.size() >= 2 && rest[1] == L':' &&
                             ((rest[0] >= L'A' && rest[0] <= L'Z') || (rest[0] >= L'a' && rest[0] <= L'z'));
    if (driveLetter) {
        rest.erase(0, 2);
    }
    std::wstring path;
    size_t start = 0;
    // The <= lets the part after the last separator be read; start only passes rest.size() after
    // that part.
    while (start <= rest.size()) {
        size_t end = rest.find_first_of(L"/\\", start);
        if (end == std::wstring::npos) {
            end = rest.size();
        }
        std::wstring part = rest.substr(start, end - start);
        start = end + 1;
        // Windows drops trailing dots and blanks itself, which would turn ". ." or "..." into "..".
        while (!part.empty() && (part.back() == L'.' || part.back() == L' ')) {
            part.pop_back();
        }
        if (part.empty()) {
            continue;
        }
        for (wchar_t& c : part) {
            // Control characters and <>:"|?* become underscores. A colon left in a part would name
            // an NTFS alternate data stream.
            if (c < 0x20 || std::wcschr(L"<>:\"|?*", c) != nullptr) {
                c = L'_';
            }
        }
        if (IsDeviceName(part)) {
            part.insert(0, 1, L'_');
        }
        if (!path.empty()) {
            path += L'\\';
        }
        path += part;
    }
    return path;
}

// The code of the first failing step is returned. totals is added to, not reset, and grows only
// for entries fully written. A bad_alloc anywhere becomes kNoMemory.
int ExtractArchive(const std::wstring& zipPath, const std::wstring& folder, ExtractTotals& totals) {
    try {
        CMappedFile archive;
        if (const int opened = archive.Open(zipPath); opened != kOk) {
            return opened;
        }
        std::vector<Entry> entries;
        if (const int read = ReadEntries(archive.Data(), archive.Size(), entries, totals.commentLength); read != kOk) {
            return read;
        }
        uint64_t totalSize = 0;
        // The archive is fully checked before the target folder is touched, so a refused archive
        // writes nothing.
        if (const int checked = CheckData(archive.Data(), archive.Size(), entries, totalSize); checked != kOk) {
            return checked;
        }
        CExtractor extractor(archive, folder);
        if (const int prepared = extractor.PrepareFolder(); prepared != kOk) {
            return prepared;
        }
        // A volume that cannot take it all is not filled up to the brim first.
        if (!extractor.HasRoomFor(totalSize)) {
            return kWriteFailed;
        }
        for (const Entry& entry : entries) {
            if (const int extracted = extractor.Extract(entry); extracted != kOk) {
                return extracted;
            }
            totals.compressedSize += entry.compressedSize;
            totals.size += entry.size;
            ++totals.members;
        }
        return kOk;
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    }
}

} // namespace unzip
