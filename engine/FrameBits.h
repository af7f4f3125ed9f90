#pragma once
// The frame that the comment drawing draws into, and the hook through which the drawing plugs into
// the frame renderer.

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>

// Rows from top to bottom: row y starts at top + y * stride. The filter's pictures are bottom-up
// DIBs, so the stride is negative there; rows are padded to whole DWORDs.
struct FrameBits {
    BYTE* top = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    ptrdiff_t stride = 0;
    WORD bitCount = 32; // 24 or 32, blue green red [unused]

    BYTE* Row(int32_t y) const { return top + y * stride; }
    // A row's bytes with its padding.
    size_t RowBytes() const { return static_cast<size_t>(std::abs(stride)); }
};

// Copies rows [first, first + count) of one frame into another of the same size and depth.
inline void CopyFrameRows(const FrameBits& from, const FrameBits& to, int32_t first, int32_t count) {
    for (int32_t y = first; y < first + count; ++y) {
        std::memcpy(to.Row(y), from.Row(y), to.RowBytes());
    }
}

// Draws the picture with the comments visible at positionMs over it into output, a frame of the
// picture's size and depth that it only writes (the renderer's memory may be slow to read); the two
// may be one frame. mouse is the mouse point in frame pixels, or null; the result is the index of the
// comment under it, or -1.
using DrawCommentsFn =
    std::function<int32_t(const FrameBits& picture, const FrameBits& output, int32_t positionMs, const POINT* mouse)>;
