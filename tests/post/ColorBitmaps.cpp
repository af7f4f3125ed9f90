/*
 * Builds, for each colour button, a 12 by 10 pixel 24-bit uncompressed BMP filled with that
 * button's colour, and writes it into the folder under the button's bitmap name. Put appends
 * header fields; WriteColorBitmaps lays out the 14-byte file header, the 40-byte info header and
 * the padded pixel rows, then writes them through a CFileHandle.
 */
#include "tests/post/ColorBitmaps.h"

#include "foundation/Handles.h"
#include "windows/CommentPostCommand.h"

#include <windows.h>

#include <cstdint>
#include <string>

namespace {

// Appends the low size bytes of value, least significant first, as BMP fields are little-endian;
// 54 with size 4 gives 36 00 00 00.
void Put(std::string& bytes, uint32_t value, int size) {
    for (int i = 0; i < size; ++i) {
        bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

} // namespace

void WriteColorBitmaps(const std::wstring& folder) {
    CreateDirectoryW(folder.c_str(), nullptr);
    const int width = 12;
    const int height = 10;
    // BMP rows are padded to a multiple of four bytes: 12 pixels give 36 bytes, already aligned,
    // while 13 would give 39, rounded to 40.
    const int row = (width * 3 + 3) / 4 * 4;
    for (const CommentPostColorButton& button : GetCommentPostColorButtons()) {
        std::string bytes = "BM";
        // File size is the 54 header bytes plus 36 times 10 pixel bytes, 414.
        Put(bytes, 54 + row * height, 4);
        Put(bytes, 0, 4);
        // Pixel data starts right after the 14-byte file header and the 40-byte info header.
        Put(bytes, 54, 4);
        Put(bytes, 40, 4);
        Put(bytes, width, 4);
        Put(bytes, height, 4);
        Put(bytes, 1, 2);
        Put(bytes, 24, 2);
        Put(bytes, 0, 4);
        Put(bytes, row * height, 4);
        Put(bytes, 2835, 4);
        Put(bytes, 2835, 4);
        Put(bytes, 0, 4);
        Put(bytes, 0, 4);
        for (int y = 0; y < height; ++y) {
            std::string line;
            for (int x = 0; x < width; ++x) {
                // BMP pixels are stored blue, green, red, the reverse of the COLORREF channel
                // order.
                line += static_cast<char>(GetBValue(button.color));
                line += static_cast<char>(GetGValue(button.color));
                line += static_cast<char>(GetRValue(button.color));
            }
            line.resize(row, '\0');
            bytes += line;
        }
        const CFileHandle file(
            CreateFileW((folder + L"\\" + button.bitmap).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
        DWORD written = 0;
        WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    }
}
