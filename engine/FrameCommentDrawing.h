#pragma once
// The comments of the store drawn onto a frame: placed by the comment layout, each text drawn once
// into a cached bitmap (FrameCommentText.h) while it is on screen and blended into every frame, at
// the CommentAlpha setting's opacity. A frame is built band by band in a buffer of a few rows, which
// stays in the processor's cache while the picture's rows are copied in, the texts over them blended
// and the result copied out.
//
// Thread use: one thread at a time (the filter's frame lock serialises the callers).

#include "engine/CommentControl.h"
#include "engine/CommentLayout.h"
#include "engine/EngineSettings.h"
#include "engine/FrameBits.h"
#include "engine/FrameCommentText.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <unordered_map>
#include <vector>

class CFrameCommentDrawing {
public:
    // The bands of a frame are built by the calling thread and, on a processor of several cores, by up
    // to three helper threads of the drawing beside it, which it starts here.
    CFrameCommentDrawing();
    ~CFrameCommentDrawing();
    CFrameCommentDrawing(const CFrameCommentDrawing&) = delete;
    CFrameCommentDrawing& operator=(const CFrameCommentDrawing&) = delete;
    // The calling thread alone builds the bands (the reference the helpers give the same bytes as).
    void BuildBandsAlone();

    // Places the comments ahead of time (CommentLayout::PlaceAhead): a frame spends about budgetMs at
    // most on placing, and placed runs once a frame drawn without some visible comments could show them.
    void PlaceAhead(double budgetMs, std::function<void()> placed) { m_layout.PlaceAhead(budgetMs, std::move(placed)); }

    // Draws the picture with the comments visible at positionMs into output (DrawCommentsFn); the
    // result is the store index of the topmost comment under mouse (frame pixels), or -1. That comment
    // is marked by a frame round it, so the user sees which one a click takes.
    int32_t Draw(CommentControl& store, const EngineSettings& settings, const FrameBits& picture,
                 const FrameBits& output, int32_t positionMs, const POINT* mouse);
    // The same into the picture itself.
    int32_t Draw(CommentControl& store, const EngineSettings& settings, const FrameBits& frame, int32_t positionMs,
                 const POINT* mouse) {
        return Draw(store, settings, frame, frame, positionMs, mouse);
    }
    // Texts drawn so far (each comment once while it stays on screen).
    uint64_t RenderedTexts() const { return m_rendered; }
    // Bands the helper threads built so far.
    uint64_t HelperBands() const;
    // The chat of the comment the last frame found under the mouse, while the store still holds the
    // records that frame showed (another load, refresh or shift renumbers them); false otherwise.
    bool CopyChatUnderMouse(CommentControl& store, ChatData& chat) const;

private:
    struct Frame;
    class BandHelpers;
    // Band band of the frame: the picture's rows with the texts over them, into the output.
    void BuildBand(const Frame& frame, int32_t band, std::vector<BYTE>& buffer) const;
    // The rows of the mark's frame that lie in the band (rows from bandTop).
    void DrawMark(const FrameBits& band, int32_t bandTop) const;
    bool MarkCrosses(int32_t bandTop, int32_t rows) const;

    CommentLayout m_layout;
    CCommentTextRenderer m_renderer;
    std::vector<VisibleComment> m_visible;
    struct Placed {
        const CommentTextBitmap* text;
        int32_t x;
        int32_t y;
    };
    // Read by the helpers while a frame's bands are built.
    std::vector<Placed> m_placed;
    std::vector<BYTE> m_band;
    std::unique_ptr<BandHelpers> m_helpers;
    std::unordered_map<int32_t, CommentTextBitmap> m_texts;
    std::vector<int32_t> m_stale;
    uint64_t m_generation = 0;
    bool m_hasGeneration = false;
    // The comment under the mouse at the last frame: its store index (-1 for none), the generation of
    // the records it indexes, and the frame round it (frame pixels).
    int32_t m_underMouse = -1;
    uint64_t m_underMouseGeneration = 0;
    RECT m_mark = {};
    uint64_t m_rendered = 0;
};

// The process's comment drawing over GetCommentControl(), in the form the draw callback calls. It places
// ahead, and when that completes a frame drawn without some of its comments, it posts kMsgRedrawPaused
// to the window given here (null: none), which draws a paused picture again; the window's thread gives
// it before the first frame, and the drawing is made then.
int32_t DrawComments(const FrameBits& picture, const FrameBits& output, int32_t positionMs, const POINT* mouse);
void SetCommentRedrawWindow(HWND window);
// CopyChatUnderMouse of the process's drawing over GetCommentControl(); waits for a frame being drawn.
bool CopyChatUnderMouse(ChatData& chat);
