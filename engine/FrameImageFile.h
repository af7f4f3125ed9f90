#pragma once
// Image files of a frame: a DIB written through GDI+'s encoders as PNG, JPEG, BMP or GIF.
//
// Thread use: any thread; GDI+ is started for the process on first use.

#include <windows.h>

#include <string>

enum class ImageFileFormat {
    Png,
    Jpeg,
    Bmp,
    Gif,
};

// The format a file name's extension names (".png", ".jpg", ".jpeg", ".bmp", ".gif", in any case);
// false for any other name.
bool ImageFormatOfFileName(const std::wstring& name, ImageFileFormat& format);
// The extension a file of the format gets when its name names none.
const wchar_t* DefaultImageExtension(ImageFileFormat format);

// Writes the picture (a bottom-up DIB of 24 or 32 bits, rows padded to DWORDs) to path in the format;
// false when the file could not be written.
bool SaveDibAsImage(const std::wstring& path, ImageFileFormat format, const BITMAPINFOHEADER& header, const BYTE* bits);
