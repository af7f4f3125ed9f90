#pragma once
// A comment's text drawn once, with its outline, into a premultiplied bitmap, and the blend of such
// a bitmap into a frame. GDI+ draws text slowly (under Wine a few ms for one outlined text, more than
// a whole frame's blending), so each text is drawn once, by GDI in the record's font, and each frame
// only blends.
//
// Thread use: a CCommentTextRenderer on one thread at a time; it reads the record's font, so it runs
// where the record's store is held (the frame thread). The bitmaps are plain values.

#include "engine/CommentRecord.h"
#include "engine/FrameBits.h"
#include "engine/FrameCanvas.h"
#include "foundation/Handles.h"

#include <windows.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct CommentTextBitmap {
    // The text's origin (the comment's top left at the layout's place) lies at (margin, margin).
    static constexpr int32_t kMargin = 2;

    int32_t width = 0;
    int32_t height = 0;
    // Premultiplied blue, green, red, alpha, top row first.
    std::vector<uint32_t> pixels;
    // Per row, the columns [first, last) that hold any ink; first == last for a blank row. Pixels
    // outside them are transparent.
    std::vector<int32_t> first;
    std::vector<int32_t> last;
    // Runs of blank groups of four pixels (columns 4g to 4g + 3) between them, which the blend skips:
    // row y's are gaps[gapIndex[y]] up to gaps[gapIndex[y + 1]], as [first group, end group). Empty
    // until FindGaps; then nothing is skipped.
    std::vector<std::pair<int32_t, int32_t>> gaps;
    std::vector<int32_t> gapIndex;
    void FindGaps();

    bool Empty() const { return width == 0 || height == 0; }
};

// Which pixel loops run: the fastest the processor has (the blend eight pixels at a time with AVX2 where
// the processor and the system have it, else four with SSE2, which every x86-64 processor has and i686
// ones are checked for at run time), the SSE2 loops alone, or pixel by pixel, the reference the vector
// loops give the same bytes as.
enum class PixelPath {
    kFastest,
    kSse2,
    kScalar,
};

class CCommentTextRenderer {
public:
    CCommentTextRenderer();
    ~CCommentTextRenderer();
    CCommentTextRenderer(const CCommentTextRenderer&) = delete;
    CCommentTextRenderer& operator=(const CCommentTextRenderer&) = delete;

    // The record's text in its font and colour, with a dark outline so light text reads on light
    // video (a light one for dark text). Empty when the record has no font or GDI refused.
    CommentTextBitmap Render(const CommentRecord& record, PixelPath path = PixelPath::kFastest);

    class Plane;

private:
    // The GDI font of the record's font (DescribeCommentGdiFont), made once.
    HFONT FontFor(const CommentRecord& record);
    // The scratch grows to hold the largest text so far; it is 32-bit and top-down.
    bool PrepareScratch(int32_t width, int32_t height);
    uint32_t* ScratchBits() const { return reinterpret_cast<uint32_t*>(m_scratch.Bits()); }
    int32_t ScratchWidth() const { return m_scratch.Header().biWidth; }

    // GDI fonts by their key.
    std::map<std::wstring, CGdiObject<HFONT>> m_fonts;
    CFrameCanvas m_scratch;
    // Coverage of the text and of its two outline rings, per pixel of the text.
    std::unique_ptr<Plane> m_text;
    std::unique_ptr<Plane> m_outline;
    std::unique_ptr<Plane> m_wide;
};

// Blends the bitmap into the frame with the comment's top left at (x, y), clipped to the frame;
// alpha 0 to 255 scales the whole bitmap. 32-bit frames are blended eight or four pixels at a time on
// the vector paths; 24-bit frames always pixel by pixel.
void BlendCommentText(const FrameBits& frame, const CommentTextBitmap& text, int32_t x, int32_t y, uint32_t alpha,
                      PixelPath path = PixelPath::kFastest);

// Copies bytes into a row of an output frame past the processor's caches: this thread never reads the
// output back, and writing it through the cache would first read every line of it from memory.
void CopyOutputRow(BYTE* target, const BYTE* source, size_t bytes);
