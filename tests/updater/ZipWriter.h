#pragma once
// Writes zip archives for the tests, entry by entry, including the faults a reader must catch: a
// wrong CRC, a name the writer takes as given, sizes only in a data descriptor.

#include <zlib.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace updater_testing {

struct ZipItem {
    ZipItem(std::string itemName, std::string itemData, bool deflated = false)
        : name(std::move(itemName)), data(std::move(itemData)), deflate(deflated) {}
    ZipItem& WithUtf8Flag() {
        utf8Flag = true;
        return *this;
    }
    // Sizes and CRC after the data instead of in the local header (as a streaming writer does).
    ZipItem& WithDataDescriptor() {
        dataDescriptor = true;
        return *this;
    }
    // A Unicode path field with this UTF-8 name.
    ZipItem& WithUnicodePath(std::string utf8Name) {
        unicodePath = std::move(utf8Name);
        return *this;
    }
    // Stored in place of the data's CRC.
    ZipItem& WithCrc(uint32_t crc) {
        crcOverride = crc;
        return *this;
    }
    // Declared in place of the data's size.
    ZipItem& WithSize(uint32_t size) {
        sizeOverride = size;
        hasSizeOverride = true;
        return *this;
    }

    std::string name; // the stored bytes of the name
    std::string data;
    bool deflate = false;
    bool utf8Flag = false;
    bool dataDescriptor = false;
    std::string unicodePath;
    uint32_t crcOverride = 0;
    uint32_t sizeOverride = 0;
    bool hasSizeOverride = false;
};

inline void Put16(std::string& out, uint32_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

inline void Put32(std::string& out, uint32_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

inline std::string RawDeflate(const std::string& data) {
    z_stream stream = {};
    deflateInit2(&stream, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&stream, static_cast<uLong>(data.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(&out[0]);
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

inline std::string MakeZip(const std::vector<ZipItem>& items) {
    std::string zip;
    std::string directory;
    for (const ZipItem& item : items) {
        const std::string body = item.deflate ? RawDeflate(item.data) : item.data;
        const uint32_t crc = item.crcOverride != 0
                                 ? item.crcOverride
                                 : static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(item.data.data()),
                                                               static_cast<uInt>(item.data.size())));
        const uint32_t size = item.hasSizeOverride ? item.sizeOverride : static_cast<uint32_t>(item.data.size());
        const uint16_t flags = (item.utf8Flag ? 0x0800 : 0) | (item.dataDescriptor ? 0x0008 : 0);
        const uint16_t method = item.deflate ? 8 : 0;
        std::string extra;
        if (!item.unicodePath.empty()) {
            Put16(extra, 0x7075);
            Put16(extra, static_cast<uint32_t>(5 + item.unicodePath.size()));
            extra += '\1';
            Put32(extra, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(item.name.data()),
                                                     static_cast<uInt>(item.name.size()))));
            extra += item.unicodePath;
        }
        const uint32_t offset = static_cast<uint32_t>(zip.size());
        Put32(zip, 0x04034b50);
        Put16(zip, 20);
        Put16(zip, flags);
        Put16(zip, method);
        Put16(zip, 0);      // time
        Put16(zip, 0x5821); // date
        Put32(zip, item.dataDescriptor ? 0 : crc);
        Put32(zip, item.dataDescriptor ? 0 : static_cast<uint32_t>(body.size()));
        Put32(zip, item.dataDescriptor ? 0 : size);
        Put16(zip, static_cast<uint32_t>(item.name.size()));
        Put16(zip, static_cast<uint32_t>(extra.size()));
        zip += item.name;
        zip += extra;
        zip += body;
        if (item.dataDescriptor) {
            Put32(zip, 0x08074b50);
            Put32(zip, crc);
            Put32(zip, static_cast<uint32_t>(body.size()));
            Put32(zip, size);
        }
        const bool folder = !item.name.empty() && item.name.back() == '/';
        Put32(directory, 0x02014b50);
        Put16(directory, 20);
        Put16(directory, 20);
        Put16(directory, flags);
        Put16(directory, method);
        Put16(directory, 0);
        Put16(directory, 0x5821);
        Put32(directory, crc);
        Put32(directory, static_cast<uint32_t>(body.size()));
        Put32(directory, size);
        Put16(directory, static_cast<uint32_t>(item.name.size()));
        Put16(directory, static_cast<uint32_t>(extra.size()));
        Put16(directory, 0); // comment
        Put16(directory, 0); // disk
        Put16(directory, 0); // internal attributes
        Put32(directory, folder ? 0x10 : 0x20);
        Put32(directory, offset);
        directory += item.name;
        directory += extra;
    }
    const uint32_t directoryOffset = static_cast<uint32_t>(zip.size());
    zip += directory;
    Put32(zip, 0x06054b50);
    Put16(zip, 0);
    Put16(zip, 0);
    Put16(zip, static_cast<uint32_t>(items.size()));
    Put16(zip, static_cast<uint32_t>(items.size()));
    Put32(zip, static_cast<uint32_t>(directory.size()));
    Put32(zip, directoryOffset);
    Put16(zip, 0);
    return zip;
}

// The archive with a 32-bit field of the central directory record of entry (from 0) replaced; field is
// the field's offset in the record (20 the compressed size, 24 the size, 42 the local header's offset).
inline std::string WithDirectoryField(std::string zip, size_t entry, size_t field, uint32_t value) {
    const auto read = [&](size_t at, int bytes) {
        uint32_t result = 0;
        for (int i = bytes - 1; i >= 0; --i) {
            result = (result << 8) | static_cast<uint8_t>(zip[at + i]);
        }
        return result;
    };
    size_t at = read(zip.size() - 6, 4);
    for (size_t i = 0; i < entry; ++i) {
        at += 46 + read(at + 28, 2) + read(at + 30, 2) + read(at + 32, 2);
    }
    for (int i = 0; i < 4; ++i) {
        zip[at + field + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
    return zip;
}

} // namespace updater_testing
