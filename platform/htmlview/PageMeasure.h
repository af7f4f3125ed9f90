#pragma once
// Fonts, text sizes and pictures for one page window: what the layout measures with and the window
// draws with. Pictures are read with GDI+, animated ones frame by frame.
//
// Thread use: the page window's thread.

#include "foundation/Handles.h"
#include "platform/htmlview/HtmlLayout.h"

#include <windows.h>
// GDI+ wants min and max from somewhere; <algorithm>'s are the ones used here.
#include <algorithm>
namespace Gdiplus {
using std::max;
using std::min;
}  // namespace Gdiplus
#include <gdiplus.h>

#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

class CGdiMeasure : public ILayoutMeasure {
public:
    CGdiMeasure() : m_dc(CreateCompatibleDC(nullptr)) {}

    HFONT Font(const TextStyle& style);
    int TextWidth(const TextStyle& style, const wchar_t* text, size_t length) override;
    int LineHeight(const TextStyle& style) override;
    SIZE ImageSize(const std::wstring& src) override;

    // The frame shown now of the picture an src of the page names, read once per page; null when it
    // cannot be read.
    Gdiplus::Bitmap* Image(const std::wstring& src);

    // Moves every animated picture on to the frame due at now; true when one changed. next is how long
    // until the next frame falls due (INFINITE when no picture moves).
    bool Animate(DWORD now, DWORD& next);

    // Images are read again for each page (the thumbnail may have changed).
    void SetBase(const std::wstring& base);

private:
    struct Picture {
        std::vector<std::unique_ptr<Gdiplus::Bitmap>> frames;
        std::vector<UINT> delays;  // milliseconds each frame stands
        size_t shown = 0;
        DWORD due = 0;  // when the next frame is shown
    };

    // Each frame drawn into a bitmap of our own, so the file is not held open while the page shows it.
    static Picture ReadPicture(const std::wstring& path);

    // The DC keeps the last font selected, so it is declared after the fonts and goes first.
    std::map<std::tuple<int, bool, bool, bool, bool>, CGdiObject<HFONT>> m_fonts;
    CMemoryDc m_dc;
    std::map<std::wstring, Picture> m_images;
    std::wstring m_base;
};
