/*
 * Saves a frame's DIB as a PNG, JPEG, BMP or GIF file through GDI+, and maps file names to those
 * formats. Two tables tie the formats together: kExtensions reads a name's suffix, and kFormats
 * gives each format its MIME type, by which FindEncoder picks a GDI+ encoder, and its default
 * extension. SaveDibAsImage checks the picture, starts GDI+ and finds the encoder. It then either
 * wraps the bits as a GDI+ bitmap or, for GIF, first builds an 8-bit paletted copy on the halftone
 * cube.
 */
#include "engine/FrameImageFile.h"

#include "engine/CommentFonts.h"
#include "foundation/StringUtil.h"

#include <gdiplus.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

struct FormatName {
    const wchar_t* extension;
    ImageFileFormat format;
};

// Checked in order and the first matching suffix wins; ".jpg" and ".jpeg" both name JPEG.
const FormatName kExtensions[] = {
    {L".png", ImageFileFormat::Png}, {L".jpg", ImageFileFormat::Jpeg}, {L".jpeg", ImageFileFormat::Jpeg},
    {L".bmp", ImageFileFormat::Bmp}, {L".gif", ImageFileFormat::Gif},
};

struct FormatFacts {
    ImageFileFormat format;
    const wchar_t* mimeType;
    const wchar_t* extension; // given when a name names none
};

const FormatFacts kFormats[] = {
    {ImageFileFormat::Png, L"image/png", L".png"},
    {ImageFileFormat::Jpeg, L"image/jpeg", L".jpg"},
    {ImageFileFormat::Bmp, L"image/bmp", L".bmp"},
    {ImageFileFormat::Gif, L"image/gif", L".gif"},
};

// A linear search; a format missing from kFormats gets the first entry's facts, PNG's.
const FormatFacts& FactsOf(ImageFileFormat format) {
    for (const FormatFacts& facts : kFormats) {
        if (facts.format == format) {
            return facts;
        }
    }
    return kFormats[0];
}

// Two calls: the first gives the encoder count and the bytes their descriptions need, and the
// second fills one buffer holding the ImageCodecInfo array and the strings it points into. The
// first encoder whose MIME type equals the format's, ignoring case, wins; false when GDI+ fails or
// none matches.
bool FindEncoder(ImageFileFormat format, CLSID& encoder) {
    UINT count = 0;
    UINT bytes = 0;
    if (Gdiplus::GetImageEncodersSize(&count, &bytes) != Gdiplus::Ok || bytes == 0) {
        return false;
    }
    std::vector<BYTE> buffer(bytes);
    auto* codecs = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.data());
    if (Gdiplus::GetImageEncoders(count, bytes, codecs) != Gdiplus::Ok) {
        return false;
    }
    for (UINT i = 0; i < count; ++i) {
        if (codecs[i].MimeType != nullptr && lstrcmpiW(codecs[i].MimeType, FactsOf(format).mimeType) == 0) {
            encoder = codecs[i].Clsid;
            return true;
        }
    }
    return false;
}

// The 6 × 6 × 6 colour cube of the halftone palette, the colours Windows' GIF encoder reduces a picture to.
constexpr int kCubeLevels = 6;
constexpr int kCubeStep = 255 / (kCubeLevels - 1);

// Rounds to the nearest level by adding half a step (25) before dividing by 51: 200 gives 225 / 51
// = 4 (level 204), 0 gives 0 and 255 gives 5.
BYTE CubeIndex(BYTE value) {
    return static_cast<BYTE>((value + kCubeStep / 2) / kCubeStep);
}

// Wine's GIF encoder writes an empty image for a picture of more than 8 bits: the picture is reduced to
// the cube's colours here, as Windows' encoder would do itself.
std::unique_ptr<Gdiplus::Bitmap> PalettedCopy(const BITMAPINFOHEADER& header, const BYTE* bits) {
    const int width = header.biWidth;
    const int height = std::abs(header.biHeight);
    auto copy = std::make_unique<Gdiplus::Bitmap>(width, height, PixelFormat8bppIndexed);
    if (copy->GetLastStatus() != Gdiplus::Ok) {
        return nullptr;
    }
    // ColorPalette already holds one entry, so 255 more make room for 256; only the 216 cube
    // colours are filled.
    std::vector<BYTE> paletteBytes(sizeof(Gdiplus::ColorPalette) + 255 * sizeof(Gdiplus::ARGB));
    auto* palette = reinterpret_cast<Gdiplus::ColorPalette*>(paletteBytes.data());
    palette->Flags = 0;
    palette->Count = kCubeLevels * kCubeLevels * kCubeLevels;
    // Entry i is red level i / 36, green (i / 6) % 6 and blue i % 6, so entry 4 * 36 + 2 * 6 + 1 =
    // 157 is (204, 102, 51).
    for (UINT i = 0; i < palette->Count; ++i) {
        const BYTE red = static_cast<BYTE>(i / (kCubeLevels * kCubeLevels) * kCubeStep);
        const BYTE green = static_cast<BYTE>(i / kCubeLevels % kCubeLevels * kCubeStep);
        const BYTE blue = static_cast<BYTE>(i % kCubeLevels * kCubeStep);
        palette->Entries[i] = Gdiplus::Color::MakeARGB(255, red, green, blue);
    }
    if (copy->SetPalette(palette) != Gdiplus::Ok) {
        return nullptr;
    }
    Gdiplus::Rect all(0, 0, width, height);
    Gdiplus::BitmapData data = {};
    if (copy->LockBits(&all, Gdiplus::ImageLockModeWrite, PixelFormat8bppIndexed, &data) != Gdiplus::Ok) {
        return nullptr;
    }
    const size_t bytesPerPixel = header.biBitCount / 8;
    // DIB rows are padded to whole DWORDs: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 = 3
    // DWORDs, or 12 bytes. The target uses GDI+'s own stride instead.
    const size_t stride = ((static_cast<size_t>(width) * header.biBitCount + 31) / 32) * 4;
    for (int y = 0; y < height; ++y) {
        // A positive height is a bottom-up picture.
        const BYTE* row = bits + stride * static_cast<size_t>(header.biHeight > 0 ? height - 1 - y : y);
        BYTE* target = static_cast<BYTE*>(data.Scan0) + static_cast<ptrdiff_t>(data.Stride) * y;
        for (int x = 0; x < width; ++x) {
            const BYTE* pixel = row + bytesPerPixel * x;
            // DIB pixels are stored blue, green, red, so byte 2 is red; the index is built the
            // same way as the palette entries.
            target[x] = static_cast<BYTE>(CubeIndex(pixel[2]) * kCubeLevels * kCubeLevels +
                                          CubeIndex(pixel[1]) * kCubeLevels + CubeIndex(pixel[0]));
        }
    }
    // The written pixels count only once UnlockBits succeeds; otherwise no bitmap is returned.
    return copy->UnlockBits(&data) == Gdiplus::Ok ? std::move(copy) : nullptr;
}

} // namespace

bool ImageFormatOfFileName(const std::wstring& name, ImageFileFormat& format) {
    const std::wstring lower = ToLower(name);
    for (const FormatName& known : kExtensions) {
        const size_t length = wcslen(known.extension);
        // The name is lowered first, so "Shot.PNG" matches ".png"; a name shorter than the
        // extension is skipped rather than compared.
        if (lower.size() >= length && lower.compare(lower.size() - length, length, known.extension) == 0) {
            format = known.format;
            return true;
        }
    }
    return false;
}

const wchar_t* DefaultImageExtension(ImageFileFormat format) {
    return FactsOf(format).extension;
}

bool SaveDibAsImage(const std::wstring& path, ImageFileFormat format, const BITMAPINFOHEADER& header,
                    const BYTE* bits) {
    // Only 24- and 32-bit pictures of positive width and nonzero height pass, and GDI+ is started
    // before any encoder is looked up.
    if (bits == nullptr || header.biWidth <= 0 || header.biHeight == 0 ||
        (header.biBitCount != 24 && header.biBitCount != 32) || !StartGdiplus()) {
        return false;
    }
    CLSID encoder = {};
    if (!FindEncoder(format, encoder)) {
        return false;
    }
    if (format == ImageFileFormat::Gif) {
        const std::unique_ptr<Gdiplus::Bitmap> paletted = PalettedCopy(header, bits);
        return paletted && paletted->Save(path.c_str(), &encoder, nullptr) == Gdiplus::Ok;
    }
    BITMAPINFO info = {};
    info.bmiHeader = header;
    // Forced to BI_RGB, so GDI+ reads plain colours whatever compression the header named.
    info.bmiHeader.biCompression = BI_RGB;
    // The fourth byte of a 32-bit frame is unused, not alpha: the bitmap is read as RGB.
    Gdiplus::Bitmap bitmap(&info, const_cast<BYTE*>(bits));
    return bitmap.GetLastStatus() == Gdiplus::Ok && bitmap.Save(path.c_str(), &encoder, nullptr) == Gdiplus::Ok;
}
