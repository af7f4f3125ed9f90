/*
 * Builds each output frame from the filter's held frame. When the input and output share size and
 * depth, the held picture goes straight to the comment drawing or is copied. Otherwise GDI first
 * stretches it, letterboxed, into the kept canvas. DrawFrame holds m_drawLock for the whole frame,
 * so SetCommentDrawing and FreeCanvas wait for a frame in progress. The UI thread's mouse point,
 * packed in one atomic, is mapped through the video area and letterbox into output pixels, so the
 * drawing can report the comment under the mouse.
 */
#include "engine/FrameRenderer.h"

#include "engine/FrameCommentDrawing.h"
#include "foundation/PrivateMessages.h"

#include <algorithm>
#include <cstring>

namespace {

// The drawing only reads the picture it is given.
FrameBits TopDownView(const BYTE* bits, const BITMAPINFOHEADER& header) {
    FrameBits frame;
    frame.width = header.biWidth;
    frame.height = header.biHeight;
    frame.bitCount = header.biBitCount;
    const ptrdiff_t stride = DibStride(header.biWidth, header.biBitCount);
    // Bottom-up DIB: the top row is the last one in memory.
    frame.top = const_cast<BYTE*>(bits) + stride * (header.biHeight > 0 ? header.biHeight - 1 : 0);
    // A negative stride walks up through memory: for 480 rows of 1920 bytes, top is bits + 1920 *
    // 479, and each following row lies 1920 bytes lower.
    frame.stride = -stride;
    return frame;
}

} // namespace

// Fits by width first and falls back to height when that is too tall. A 640 × 480 source in 1280 ×
// 720 gives 480 * 1280 / 640 = 960 > 720, so the width is 720 * 640 / 480 = 960 and left is 160:
// (160, 0, 1120, 720). A zero source side divides by 1, and the products are 64-bit.
RECT CalcLetterbox(int32_t areaHeight, int32_t sourceWidth, int32_t sourceHeight, int32_t areaWidth) {
    const int32_t widthDivisor = sourceWidth != 0 ? sourceWidth : 1;
    const int32_t fittedHeight = static_cast<int32_t>(static_cast<int64_t>(sourceHeight) * areaWidth / widthDivisor);
    if (fittedHeight > areaHeight) {
        const int32_t heightDivisor = sourceHeight != 0 ? sourceHeight : 1;
        const int32_t width = static_cast<int32_t>(static_cast<int64_t>(areaHeight) * sourceWidth / heightDivisor);
        const int32_t left = (areaWidth - width) / 2;
        return RECT{left, 0, left + width, areaHeight};
    }
    // A 1920 × 800 source in 1280 × 720 gives height 800 * 1280 / 1920 = 533 and top (720 - 533) /
    // 2 = 93: (0, 93, 1280, 626).
    const int32_t top = (areaHeight - fittedHeight) / 2;
    return RECT{0, top, areaWidth, top + fittedHeight};
}

CFrameRenderer::CFrameRenderer() : m_drawComments(DrawComments) {}

DrawFrameCallbackFn CFrameRenderer::Callback() {
    return [this](const BYTE* heldFrame, BYTE* outputBuffer, int32_t positionMs, CVelaFilter* filter) {
        return DrawFrameCallback(heldFrame, outputBuffer, positionMs, filter);
    };
}

int CFrameRenderer::DrawFrameCallback(const BYTE* heldFrame, BYTE* outputBuffer, int32_t positionMs,
                                      CVelaFilter* filter) {
    try {
        // Posted: a sent message would wait for the UI thread, which may itself wait for this frame.
        PostToOwner(kMsgPlayPosition, static_cast<WPARAM>(positionMs), 0);
        // The position is posted before drawing, so it goes out even when the drawing throws; the
        // headers are read from the filter at each call.
        DrawFrame(heldFrame, filter->GetInputHeader(), outputBuffer, filter->GetOutputHeader(), positionMs);
    } catch (...) {
        // A failed frame is skipped; the next tick draws again.
    }
    return 0;
}

void CFrameRenderer::DrawFrame(const BYTE* heldFrame, const BITMAPINFOHEADER& input, BYTE* outputBuffer,
                               const BITMAPINFOHEADER& output, int32_t positionMs) {
    if (output.biSizeImage == 0 || input.biSizeImage == 0) {
        return;
    }
    // One settings snapshot serves the whole frame, so a change made mid-frame shows from the next
    // frame on.
    const std::shared_ptr<const EngineSettings> settings = GetEngineSettings();
    const bool fitWindow = settings->MovieSizeFitWindow;
    const bool viewComment = settings->ViewComment;
    RECT letterbox = {};
    // This letterbox, of the output inside the video area, serves only the mouse mapping; when the
    // video fills the window it stays empty.
    if (!fitWindow) {
        const RECT area = GetVideoArea();
        letterbox = CalcLetterbox(area.bottom - area.top, output.biWidth, output.biHeight, area.right - area.left);
    }
    POINT point;
    const POINT* mouse = MouseInFrame(*settings, letterbox, output, point) ? &point : nullptr;

    const bool sameSize =
        input.biWidth == output.biWidth && input.biHeight == output.biHeight && input.biBitCount == output.biBitCount;
    CAutoLock lock(m_drawLock);
    const bool drawComments = viewComment && m_drawComments;
    if (sameSize) {
        // The held frame is the picture: the drawing writes the output once, never reading it back.
        if (drawComments) {
            m_commentUnderMouse =
                m_drawComments(TopDownView(heldFrame, input), TopDownView(outputBuffer, output), positionMs, mouse);
        } else {
            // No comment is shown, so none is under the mouse.
            m_commentUnderMouse = -1;
            // The smaller of the two sizes bounds the copy.
            std::memcpy(outputBuffer, heldFrame, std::min(input.biSizeImage, output.biSizeImage));
        }
        return;
    }
    if (!m_canvas.Prepare(output)) {
        return;
    }
    // The canvas is kept between frames: the bars must be black whatever an earlier picture left there.
    std::memset(m_canvas.Bits(), 0, output.biSizeImage);
    // The picture is fitted into the output frame's own size; the bars left around it stay as
    // cleared above.
    const RECT box = CalcLetterbox(output.biHeight, input.biWidth, input.biHeight, output.biWidth);
    if (settings->VideoHalfTone) {
        SetStretchBltMode(m_canvas.Dc(), HALFTONE);
        // GDI expects the brush origin to be set after switching to HALFTONE.
        SetBrushOrgEx(m_canvas.Dc(), 0, 0, nullptr);
    } else {
        SetStretchBltMode(m_canvas.Dc(), COLORONCOLOR);
    }
    BITMAPINFO info = {};
    info.bmiHeader = input;
    StretchDIBits(m_canvas.Dc(), box.left, box.top, box.right - box.left, box.bottom - box.top, 0, 0, input.biWidth,
                  input.biHeight, heldFrame, &info, DIB_RGB_COLORS, SRCCOPY);
    // GDI may batch the stretch; flushing puts its pixels in the canvas before they are read
    // directly.
    GdiFlush();
    if (drawComments) {
        m_commentUnderMouse =
            m_drawComments(TopDownView(m_canvas.Bits(), output), TopDownView(outputBuffer, output), positionMs, mouse);
    } else {
        m_commentUnderMouse = -1;
        std::memcpy(outputBuffer, m_canvas.Bits(), output.biSizeImage);
    }
}

bool CFrameRenderer::MouseInFrame(const EngineSettings& settings, const RECT& letterbox, const BITMAPINFOHEADER& output,
                                  POINT& point) const {
    POINT cursor;
    if (!settings.CommentMouseSelect || m_cursorHidden || !GetMousePoint(cursor)) {
        return false;
    }
    const RECT area = GetVideoArea();
    const LONG areaWidth = area.right - area.left;
    const LONG areaHeight = area.bottom - area.top;
    if (areaWidth <= 0 || areaHeight <= 0) {
        return false;
    }
    // Example: area 1280 × 720, box (160, 0, 1120, 720), cursor (640, 360), output 640 × 480. Then
    // x = (640 - 160) * 1280 / 960 = 640, which maps to 640 * 640 / 1280 = 320, and y = 360 maps
    // to 360 * 480 / 720 = 240.
    LONGLONG x = cursor.x - area.left;
    LONGLONG y = cursor.y - area.top;
    if (!settings.MovieSizeFitWindow) {
        const LONG boxWidth = letterbox.right - letterbox.left;
        const LONG boxHeight = letterbox.bottom - letterbox.top;
        if (boxWidth <= 0 || boxHeight <= 0) {
            return false;
        }
        x = (x - letterbox.left) * areaWidth / boxWidth;
        y = (y - letterbox.top) * areaHeight / boxHeight;
    }
    point.x = static_cast<LONG>(x * output.biWidth / areaWidth);
    point.y = static_cast<LONG>(y * output.biHeight / areaHeight);
    return true;
}

void CFrameRenderer::SetCommentDrawing(DrawCommentsFn draw) {
    CAutoLock lock(m_drawLock);
    m_drawComments = std::move(draw);
}

void CFrameRenderer::SetMousePoint(const POINT* clientPoint) {
    // Each coordinate passes through uint32_t so that a negative x does not sign-extend over y,
    // and GetMousePoint casts back to int32_t; x = -5, y = 10 packs to 0xFFFFFFFB0000000A.
    m_mousePoint = clientPoint == nullptr ? kNoMousePoint
                                          : static_cast<uint64_t>(static_cast<uint32_t>(clientPoint->x)) << 32 |
                                                static_cast<uint32_t>(clientPoint->y);
}

bool CFrameRenderer::GetMousePoint(POINT& clientPoint) const {
    const uint64_t packed = m_mousePoint;
    if (packed == kNoMousePoint) {
        return false;
    }
    clientPoint.x = static_cast<LONG>(static_cast<int32_t>(packed >> 32));
    clientPoint.y = static_cast<LONG>(static_cast<int32_t>(packed & 0xFFFFFFFF));
    return true;
}

void CFrameRenderer::PostToOwner(UINT message, WPARAM wParam, LPARAM lParam) const {
    // A null window would post to the calling (timer or streaming) thread's own queue.
    if (const HWND owner = m_owner) {
        PostMessageW(owner, message, wParam, lParam);
    }
}

void CFrameRenderer::SetVideoArea(const RECT& area) {
    CAutoLock lock(&m_areaLock);
    m_videoArea = area;
}

RECT CFrameRenderer::GetVideoArea() const {
    {
        CAutoLock lock(&m_areaLock);
        if (!IsRectEmpty(&m_videoArea)) {
            return m_videoArea;
        }
    }
    RECT client = {};
    if (const HWND owner = m_owner) {
        GetClientRect(owner, &client);
    }
    return client;
}

void CFrameRenderer::FreeCanvas() {
    // Taking the draw lock makes this wait for a frame in progress before the canvas is released.
    CAutoLock lock(m_drawLock);
    m_canvas.Free();
}
