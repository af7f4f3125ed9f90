#include "engine/FrameCommentDrawing.h"

#include "foundation/CCritSec.h"
#include "foundation/CWorkerThread.h"
#include "foundation/Handles.h"
#include "foundation/PrivateMessages.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {

// Rows of a band: at 1920 pixels, 250 KB of 32-bit pixels.
constexpr int32_t kBandRows = 16;
// What a frame spends on placing comments at most; the placing worker does the rest.
constexpr double kPlacingBudgetMs = 1.0;
// The mark round the comment under the mouse: a light line with a dark one outside it, seen on any picture.
constexpr uint32_t kMarkInner = 0xFFFFFF;
constexpr uint32_t kMarkOuter = 0x000000;

void PutPixel(const FrameBits& frame, int32_t x, int32_t y, uint32_t color) {
    if (x < 0 || x >= frame.width || y < 0 || y >= frame.height) {
        return;
    }
    BYTE* pixel = frame.Row(y) + static_cast<ptrdiff_t>(x) * (frame.bitCount / 8);
    pixel[0] = static_cast<BYTE>(color & 0xFF);
    pixel[1] = static_cast<BYTE>((color >> 8) & 0xFF);
    pixel[2] = static_cast<BYTE>((color >> 16) & 0xFF);
}

// Helper threads beside the drawing one that build a frame's bands, at most: the other cores are left to
// the video's decoding and the rest of the program.
constexpr int kMaxBandHelpers = 3;

// The one-pixel outline of box (right and bottom outside it) in color (0xRRGGBB), clipped to the frame;
// the fourth byte of a 32-bit pixel is left as it is.
void DrawOutline(const FrameBits& frame, const RECT& box, uint32_t color) {
    if (frame.top == nullptr || (frame.bitCount != 24 && frame.bitCount != 32)) {
        return;
    }
    // Only the part on the frame is walked: a scrolling comment may reach far past it.
    for (int32_t x = std::max<int32_t>(box.left, 0); x < std::min<int32_t>(box.right, frame.width); ++x) {
        PutPixel(frame, x, box.top, color);
        PutPixel(frame, x, box.bottom - 1, color);
    }
    for (int32_t y = std::max<int32_t>(box.top, 0); y < std::min<int32_t>(box.bottom, frame.height); ++y) {
        PutPixel(frame, box.left, y, color);
        PutPixel(frame, box.right - 1, y, color);
    }
}

} // namespace

struct CFrameCommentDrawing::Frame {
    FrameBits picture;
    FrameBits output;
    bool inPlace;
    uint32_t alpha;
    int32_t bands;
};

// Threads that build bands of the drawing's frames beside the thread drawing them. Each takes the next
// band no one has taken, the drawing thread too, so a frame waits only for bands being built, never for
// a helper to wake. A frame is published by the ticket: its band count in the high half, the next band
// to take in the low half; a thread that takes a band past the count takes none and reads nothing more.
class CFrameCommentDrawing::BandHelpers {
public:
    BandHelpers(const CFrameCommentDrawing& drawing, int count)
        : m_drawing(drawing), m_wake(CreateSemaphoreW(nullptr, 0, kMaxWakes, nullptr)) {
        for (int i = 0; i < count && m_wake; ++i) {
            m_threads.push_back(StartWorker({L"コメント描画補助", false}, [this] { Loop(); }));
        }
    }
    ~BandHelpers() {
        m_quit = true;
        ReleaseSemaphore(m_wake.Get(), static_cast<LONG>(m_threads.size()), nullptr);
        for (CWorkerThread& thread : m_threads) {
            thread.Wait(INFINITE);
        }
    }
    BandHelpers(const BandHelpers&) = delete;
    BandHelpers& operator=(const BandHelpers&) = delete;

    // Every band of the frame built, by this thread and the helpers, when it returns.
    void Build(const Frame& frame) {
        m_frame = &frame;
        m_built.store(0, std::memory_order_relaxed);
        m_ticket.store(static_cast<uint64_t>(frame.bands) << 32, std::memory_order_release);
        if (!m_threads.empty()) {
            ReleaseSemaphore(m_wake.Get(), static_cast<LONG>(m_threads.size()), nullptr);
        }
        while (TakeAndBuild(m_buffer)) {
        }
        // Only bands another thread took are left: at most one a helper.
        for (int spins = 0; m_built.load(std::memory_order_acquire) < frame.bands; ++spins) {
            if (spins < 256) {
                YieldProcessor();
            } else {
                SwitchToThread();
            }
        }
    }

    uint64_t Bands() const { return m_helperBands.load(); }

private:
    static constexpr LONG kMaxWakes = 1 << 24;

    void Loop() {
        std::vector<BYTE> buffer;
        for (;;) {
            WaitForSingleObject(m_wake.Get(), INFINITE);
            if (m_quit) {
                return;
            }
            while (TakeAndBuild(buffer)) {
                m_helperBands.fetch_add(1, std::memory_order_relaxed);
            }
        }
    }

    // False when no band was left to take. A band counts as built even when building it failed (no
    // memory for the buffer), so the drawing thread, which waits for every band taken, is never left
    // waiting, and never leaves while another thread still reads the frame.
    bool TakeAndBuild(std::vector<BYTE>& buffer) {
        const uint64_t ticket = m_ticket.fetch_add(1, std::memory_order_acq_rel);
        const int32_t band = static_cast<int32_t>(ticket & 0xFFFFFFFF);
        if (band >= static_cast<int32_t>(ticket >> 32)) {
            return false;
        }
        try {
            m_drawing.BuildBand(*m_frame, band, buffer);
        } catch (...) {
        }
        m_built.fetch_add(1, std::memory_order_acq_rel);
        return true;
    }

    const CFrameCommentDrawing& m_drawing;
    const Frame* m_frame = nullptr; // published by the ticket
    // Taken by one atomic step on every target, the 32-bit one included.
    static_assert(std::atomic<uint64_t>::is_always_lock_free, "the ticket needs 64-bit atomic steps");
    std::atomic<uint64_t> m_ticket{0};
    std::atomic<int32_t> m_built{0};
    std::atomic<bool> m_quit{false};
    std::atomic<uint64_t> m_helperBands{0};
    CKernelHandle m_wake;
    std::vector<BYTE> m_buffer; // the drawing thread's
    std::vector<CWorkerThread> m_threads;
};

CFrameCommentDrawing::CFrameCommentDrawing() {
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    const int helpers = std::min<int>(kMaxBandHelpers, static_cast<int>(system.dwNumberOfProcessors) - 1);
    if (helpers > 0) {
        m_helpers = std::make_unique<BandHelpers>(*this, helpers);
    }
}

CFrameCommentDrawing::~CFrameCommentDrawing() = default;

void CFrameCommentDrawing::BuildBandsAlone() {
    m_helpers.reset();
}

uint64_t CFrameCommentDrawing::HelperBands() const {
    return m_helpers ? m_helpers->Bands() : 0;
}

void CFrameCommentDrawing::BuildBand(const Frame& frame, int32_t bandIndex, std::vector<BYTE>& buffer) const {
    const FrameBits& picture = frame.picture;
    const FrameBits& output = frame.output;
    const int32_t bandTop = bandIndex * kBandRows;
    const int32_t rows = std::min<int32_t>(kBandRows, picture.height - bandTop);
    const auto crosses = [&](const Placed& placed) {
        const int32_t top = placed.y - CommentTextBitmap::kMargin;
        return top < bandTop + rows && top + placed.text->height > bandTop;
    };
    const auto first = std::find_if(m_placed.begin(), m_placed.end(), crosses);
    const bool marked = MarkCrosses(bandTop, rows);
    if (first == m_placed.end() && !marked) {
        if (!frame.inPlace) {
            for (int32_t y = bandTop; y < bandTop + rows; ++y) {
                CopyOutputRow(output.Row(y), picture.Row(y), output.RowBytes());
            }
        }
        return;
    }
    FrameBits band = picture;
    band.height = rows;
    if (frame.inPlace) {
        band.top = picture.Row(bandTop);
    } else {
        buffer.resize(picture.RowBytes() * kBandRows);
        band.top = buffer.data();
        band.stride = static_cast<ptrdiff_t>(picture.RowBytes());
        for (int32_t y = 0; y < rows; ++y) {
            std::memcpy(band.Row(y), picture.Row(bandTop + y), band.RowBytes());
        }
    }
    for (auto placed = first; placed != m_placed.end(); ++placed) {
        if (crosses(*placed)) {
            BlendCommentText(band, *placed->text, placed->x, placed->y - bandTop, frame.alpha);
        }
    }
    if (marked) {
        DrawMark(band, bandTop);
    }
    if (!frame.inPlace) {
        for (int32_t y = 0; y < rows; ++y) {
            CopyOutputRow(output.Row(bandTop + y), band.Row(y), band.RowBytes());
        }
    }
}

bool CFrameCommentDrawing::MarkCrosses(int32_t bandTop, int32_t rows) const {
    // The outer line lies one pixel outside the comment.
    return m_underMouse >= 0 && m_mark.top - 1 < bandTop + rows && m_mark.bottom + 1 > bandTop;
}

void CFrameCommentDrawing::DrawMark(const FrameBits& band, int32_t bandTop) const {
    const RECT mark = {m_mark.left, m_mark.top - bandTop, m_mark.right, m_mark.bottom - bandTop};
    DrawOutline(band, {mark.left - 1, mark.top - 1, mark.right + 1, mark.bottom + 1}, kMarkOuter);
    DrawOutline(band, mark, kMarkInner);
}

bool CFrameCommentDrawing::CopyChatUnderMouse(CommentControl& store, ChatData& chat) const {
    if (m_underMouse < 0) {
        return false;
    }
    CommentControl::Access access(store);
    if (access.Generation() != m_underMouseGeneration ||
        static_cast<size_t>(m_underMouse) >= access.Comments().size()) {
        return false;
    }
    chat = access.Comments()[static_cast<size_t>(m_underMouse)].chat;
    return true;
}

int32_t CFrameCommentDrawing::Draw(CommentControl& store, const EngineSettings& settings, const FrameBits& picture,
                                   const FrameBits& output, int32_t positionMs, const POINT* mouse) {
    CommentControl::Access access(store);
    if (!m_hasGeneration || access.Generation() != m_generation) {
        // Indexes name other records now.
        m_texts.clear();
        m_generation = access.Generation();
        m_hasGeneration = true;
    }
    m_layout.SetFrameSize(picture.width, picture.height);
    m_layout.SetCommentLimit(settings.ViewCommentLimit ? settings.ViewCommentLimitNum : 0);
    m_layout.SetHiddenFlags(settings.ViewCommentOwner ? 0 : comment_flags::kOwner);
    m_layout.GetVisibleComments(access, positionMs, m_visible);

    const uint32_t alpha = static_cast<uint32_t>(std::clamp(settings.CommentAlpha, 0, 100) * 255 / 100);
    const std::vector<CommentRecord>& records = access.Comments();
    int32_t underMouse = -1;
    m_placed.clear();
    for (const VisibleComment& visible : m_visible) {
        auto found = m_texts.find(visible.index);
        if (found == m_texts.end()) {
            found = m_texts.emplace(visible.index, m_renderer.Render(records[visible.index])).first;
            ++m_rendered;
        }
        if (!found->second.Empty()) {
            m_placed.push_back({&found->second, visible.x, visible.y});
        }
        if (mouse != nullptr && mouse->x >= visible.x && mouse->x < visible.x + visible.width &&
            mouse->y >= visible.y && mouse->y < visible.y + visible.height) {
            underMouse = visible.index;
            m_mark = {visible.x, visible.y, visible.x + visible.width, visible.y + visible.height};
        }
    }
    m_underMouse = underMouse;
    m_underMouseGeneration = m_generation;
    // Band by band, every text in layout order: each pixel still takes the texts in the same order.
    const Frame frame{picture, output, picture.top == output.top, alpha,
                      (picture.height + kBandRows - 1) / kBandRows};
    if (m_helpers && frame.bands > 1) {
        m_helpers->Build(frame);
    } else {
        for (int32_t band = 0; band < frame.bands; ++band) {
            BuildBand(frame, band, m_band);
        }
    }
    if (settings.ViewCommentRect) {
        for (const VisibleComment& visible : m_visible) {
            const COLORREF colour = records[visible.index].color;
            DrawOutline(output, {visible.x, visible.y, visible.x + visible.width, visible.y + visible.height},
                        (static_cast<uint32_t>(GetRValue(colour)) << 16) | (GetGValue(colour) << 8) | GetBValue(colour));
        }
    }
    // A text leaves the cache once its comment has left the screen, so the cache holds the screen.
    if (m_texts.size() > m_visible.size()) {
        m_stale.clear();
        for (const auto& text : m_texts) {
            // The layout lists the visible comments in store order.
            const auto shown =
                std::lower_bound(m_visible.begin(), m_visible.end(), text.first,
                                 [](const VisibleComment& visible, int32_t index) { return visible.index < index; });
            if (shown == m_visible.end() || shown->index != text.first) {
                m_stale.push_back(text.first);
            }
        }
        for (int32_t index : m_stale) {
            m_texts.erase(index);
        }
    }
    return underMouse;
}

namespace {

std::atomic<HWND> g_redrawWindow{nullptr};

struct ProcessDrawing {
    CCritSec lock;
    CFrameCommentDrawing drawing;
};

// Never destroyed: a frame may still be drawn while static objects are destroyed at exit.
ProcessDrawing& GetProcessDrawing() {
    static ProcessDrawing* const process = [] {
        auto* made = new ProcessDrawing;
        made->drawing.PlaceAhead(kPlacingBudgetMs, [] {
            // Posted from the placing worker: the window's thread may be waiting for a frame.
            if (const HWND window = g_redrawWindow.load()) {
                PostMessageW(window, kMsgRedrawPaused, 0, 0);
            }
        });
        return made;
    }();
    return *process;
}

} // namespace

void SetCommentRedrawWindow(HWND window) {
    g_redrawWindow = window;
    // Made here, on the window's thread, so that no frame waits for the placing worker to start.
    GetProcessDrawing();
}

int32_t DrawComments(const FrameBits& picture, const FrameBits& output, int32_t positionMs, const POINT* mouse) {
    ProcessDrawing& process = GetProcessDrawing();
    CAutoLock guard(process.lock);
    return process.drawing.Draw(GetCommentControl(), *GetEngineSettings(), picture, output, positionMs, mouse);
}

bool CopyChatUnderMouse(ChatData& chat) {
    ProcessDrawing& process = GetProcessDrawing();
    CAutoLock guard(process.lock);
    return process.drawing.CopyChatUnderMouse(GetCommentControl(), chat);
}
