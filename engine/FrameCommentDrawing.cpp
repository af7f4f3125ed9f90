#include "engine/FrameCommentDrawing.h"

#include "foundation/AppSettings.h"
#include "foundation/CCritSec.h"
#include "foundation/PrivateMessages.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {

// Rows of a band: at 1920 pixels, 250 KB of 32-bit pixels.
constexpr int32_t kBandRows = 16;
// What a frame spends on placing comments at most; the placing worker does the rest.
constexpr double kPlacingBudgetMs = 1.0;

} // namespace

int32_t CFrameCommentDrawing::Draw(CommentControl& store, const AppSettings& settings, const FrameBits& picture,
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
        }
    }
    // Band by band, every text in layout order: each pixel still takes the texts in the same order.
    const bool inPlace = picture.top == output.top;
    if (!inPlace) {
        m_band.resize(picture.RowBytes() * kBandRows);
    }
    for (int32_t bandTop = 0; bandTop < picture.height; bandTop += kBandRows) {
        const int32_t rows = std::min<int32_t>(kBandRows, picture.height - bandTop);
        const auto crosses = [&](const Placed& placed) {
            const int32_t top = placed.y - CommentTextBitmap::kMargin;
            return top < bandTop + rows && top + placed.text->height > bandTop;
        };
        const auto first = std::find_if(m_placed.begin(), m_placed.end(), crosses);
        if (first == m_placed.end()) {
            if (!inPlace) {
                for (int32_t y = bandTop; y < bandTop + rows; ++y) {
                    CopyOutputRow(output.Row(y), picture.Row(y), output.RowBytes());
                }
            }
            continue;
        }
        FrameBits band = picture;
        band.height = rows;
        if (inPlace) {
            band.top = picture.Row(bandTop);
        } else {
            band.top = m_band.data();
            band.stride = static_cast<ptrdiff_t>(picture.RowBytes());
            for (int32_t y = 0; y < rows; ++y) {
                std::memcpy(band.Row(y), picture.Row(bandTop + y), band.RowBytes());
            }
        }
        for (auto placed = first; placed != m_placed.end(); ++placed) {
            if (crosses(*placed)) {
                BlendCommentText(band, *placed->text, placed->x, placed->y - bandTop, alpha);
            }
        }
        if (!inPlace) {
            for (int32_t y = 0; y < rows; ++y) {
                CopyOutputRow(output.Row(bandTop + y), band.Row(y), band.RowBytes());
            }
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
    return process.drawing.Draw(GetCommentControl(), GetAppSettings(), picture, output, positionMs, mouse);
}
