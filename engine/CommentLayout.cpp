#include "engine/CommentLayout.h"

#include "foundation/CCritSec.h"
#include "foundation/CWorkerThread.h"
#include "foundation/Handles.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

// Space kept between two naka comments of one band, so that rounding to pixels never makes them touch.
constexpr double kNakaGap = 1.0;
// Placements between two looks at the clock, and between two looks of the worker at whether it is
// still wanted.
constexpr size_t kClockStep = 32;
constexpr size_t kWorkerStep = 256;

bool IsFixed(CommentFlags flags) {
    return (flags & (comment_flags::kUe | comment_flags::kShita)) != 0;
}

int64_t Ticks() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

} // namespace

// The placements of one set of records on one frame size, limit and hidden flags. Whoever places (the
// frame thread, or after it has handed the run over, the worker alone) writes a placement and then
// publishes it by raising placed; a placement below placed never changes again, so the frame thread
// reads those without a lock.
struct CommentLayout::Run {
    using Span = CommentSpan;
    struct Placement {
        int32_t y = 0;
        bool shown = false;
        bool crowded = false;
    };

    Run(std::shared_ptr<const CommentSpans> records, uint64_t generation, int32_t width, int32_t height, int32_t limit,
        CommentFlags hidden)
        : generation(generation), width(width), height(height), limit(limit), hidden(hidden), owned(std::move(records)),
          spans(*owned), placements(spans.size()) {
        for (const Span& span : spans) {
            maxWindow = std::max(maxWindow, span.end - span.start);
        }
    }
    size_t Placed() const { return placed.load(std::memory_order_acquire); }

    // Places the records up to until (exclusive), or as many as fit before the deadline (0: none).
    void PlaceUntil(size_t until, int64_t deadline) {
        size_t next = placed.load(std::memory_order_relaxed);
        until = std::min(until, spans.size());
        while (next < until) {
            const size_t stop = deadline != 0 ? std::min(until, next + kClockStep) : until;
            for (; next < stop; ++next) {
                Place(next);
            }
            placed.store(next, std::memory_order_release);
            if (deadline != 0 && Ticks() >= deadline) {
                break;
            }
        }
    }

    // After a call showed fewer comments than visible: whichever comes second of the worker's end and
    // this call tells that all are placed (each marks its side, then looks at the other's).
    void ShownShort() {
        shownShort.store(true);
        std::atomic_thread_fence(std::memory_order_seq_cst);
        if (Placed() == spans.size()) {
            TellPlaced();
        }
    }
    // Tells, once, that all are placed, when a call showed short.
    void TellPlaced() {
        std::atomic_thread_fence(std::memory_order_seq_cst);
        if (shownShort.exchange(false) && placedNotify) {
            placedNotify();
        }
    }

    double NakaX(const Span& span, double time) const {
        const double window = static_cast<double>(span.end - span.start);
        const double travel = static_cast<double>(width) + span.width;
        return width - travel * (time - span.start) / window;
    }

    // behind starts no earlier than ahead; both move left, so their gap changes linearly and its two
    // ends over the time both are on screen decide.
    bool Collides(const Span& behind, const Span& ahead) const {
        const double from = std::max(behind.start, ahead.start);
        const double to = std::min(behind.end, ahead.end);
        if (from >= to) {
            return false;
        }
        const double gapFrom = NakaX(behind, from) - (NakaX(ahead, from) + ahead.width);
        const double gapTo = NakaX(behind, to) - (NakaX(ahead, to) + ahead.width);
        return gapFrom < kNakaGap || gapTo < kNakaGap;
    }

    void Place(size_t index);

    const uint64_t generation;
    const int32_t width;
    const int32_t height;
    const int32_t limit;
    const CommentFlags hidden;
    const std::shared_ptr<const CommentSpans> owned;
    const CommentSpans& spans;
    int32_t maxWindow = 0;
    std::vector<Placement> placements;
    std::atomic<size_t> placed{0};
    // Placing state: the frame thread's until it hands the run over, then the worker's.
    std::vector<uint32_t> active;   // shown comments placed so far that have not ended
    std::vector<uint32_t> blockers; // scratch
    std::atomic<bool> abandoned{false};
    std::atomic<bool> shownShort{false};
    std::function<void()> placedNotify;
};

void CommentLayout::Run::Place(size_t index) {
    const Span& record = spans[index];
    Placement& placement = placements[index];
    active.erase(
        std::remove_if(active.begin(), active.end(), [&](uint32_t a) { return spans[a].end <= record.start; }),
        active.end());
    if (record.end <= record.start || (record.flags & hidden) != 0 ||
        (limit > 0 && active.size() >= static_cast<size_t>(limit))) {
        return;
    }

    const bool fixed = IsFixed(record.flags);
    blockers.clear();
    for (uint32_t a : active) {
        const Span& other = spans[a];
        if (fixed ? IsFixed(other.flags) : (!IsFixed(other.flags) && Collides(record, other))) {
            blockers.push_back(a);
        }
    }
    const int32_t textHeight = record.height;
    const auto top = [&](uint32_t a) { return placements[a].y; };
    const auto bottom = [&](uint32_t a) { return placements[a].y + spans[a].height; };

    bool found = false;
    int32_t y = 0;
    if (record.flags & comment_flags::kShita) {
        std::sort(blockers.begin(), blockers.end(), [&](uint32_t a, uint32_t b) { return bottom(a) > bottom(b); });
        y = height - textHeight;
        for (uint32_t a : blockers) {
            if (bottom(a) <= y) {
                break;
            }
            if (top(a) < y + textHeight) {
                y = top(a) - textHeight;
            }
        }
        found = y >= 0;
    } else {
        std::sort(blockers.begin(), blockers.end(), [&](uint32_t a, uint32_t b) { return top(a) < top(b); });
        for (uint32_t a : blockers) {
            if (top(a) >= y + textHeight) {
                break;
            }
            y = std::max(y, bottom(a));
        }
        found = y + textHeight <= height;
    }

    if (!found) {
        placement.crowded = true;
        y = 0;
        // The first to leave; among equal ends the one placed first.
        const auto leaving = std::min_element(blockers.begin(), blockers.end(), [&](uint32_t a, uint32_t b) {
            return spans[a].end != spans[b].end ? spans[a].end < spans[b].end : a < b;
        });
        if (leaving != blockers.end()) {
            y = top(*leaving);
        }
        y = std::max(0, std::min(y, height - textHeight));
    }
    placement.y = y;
    placement.shown = true;
    active.push_back(static_cast<uint32_t>(index));
}

// The thread that places the runs handed to it, the latest first: a run handed over while it places
// another makes it give that one up.
class CommentLayout::Worker {
public:
    Worker() : m_wake(CreateEventOrThrow(false, false)) {
        m_thread = StartWorker({L"コメント配置", false}, [this] { Loop(); });
    }
    ~Worker() {
        {
            CAutoLock lock(m_lock);
            m_quit = true;
            if (m_run) {
                m_run->abandoned = true;
            }
        }
        SetEvent(m_wake.Get());
        m_thread.Wait(INFINITE);
    }
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    void Place(std::shared_ptr<CommentLayout::Run> run) {
        {
            CAutoLock lock(m_lock);
            if (m_run) {
                m_run->abandoned = true;
            }
            m_run = std::move(run);
        }
        SetEvent(m_wake.Get());
    }

private:
    void Loop() {
        for (;;) {
            std::shared_ptr<CommentLayout::Run> run;
            {
                CAutoLock lock(m_lock);
                if (m_quit) {
                    return;
                }
                run = std::move(m_run);
            }
            if (!run) {
                WaitForSingleObject(m_wake.Get(), INFINITE);
                continue;
            }
            while (!run->abandoned.load() && run->Placed() < run->spans.size()) {
                run->PlaceUntil(run->Placed() + kWorkerStep, 0);
            }
            if (run->Placed() == run->spans.size()) {
                run->TellPlaced();
            }
        }
    }

    CCritSec m_lock;
    std::shared_ptr<CommentLayout::Run> m_run; // guarded by m_lock: the run to place next
    bool m_quit = false;                       // guarded by m_lock
    CEventHandle m_wake;
    CWorkerThread m_thread;
};

CommentLayout::CommentLayout() = default;

CommentLayout::~CommentLayout() {
    if (m_run) {
        m_run->abandoned = true;
    }
}

void CommentLayout::SetFrameSize(int32_t width, int32_t height) {
    m_width = std::max(width, 1);
    m_height = std::max(height, 1);
}

void CommentLayout::SetCommentLimit(int32_t maxOnScreen) {
    m_limit = std::max(maxOnScreen, 0);
}

void CommentLayout::SetHiddenFlags(CommentFlags hidden) {
    m_hidden = hidden;
}

void CommentLayout::PlaceAhead(double budgetMs, std::function<void()> placed) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    if (!m_worker) {
        m_worker = std::make_unique<Worker>();
    }
    m_budgetTicks = std::max<int64_t>(1, static_cast<int64_t>(budgetMs * frequency.QuadPart / 1000.0));
    m_placed = std::move(placed);
}

bool CommentLayout::AllPlaced() const {
    return !m_run || m_run->Placed() == m_run->spans.size();
}

void CommentLayout::GetVisibleComments(CommentControl& store, int32_t time, std::vector<VisibleComment>& out) {
    CommentControl::Access access(store);
    GetVisibleComments(access, time, out);
}

void CommentLayout::GetVisibleComments(CommentControl::Access& access, int32_t time, std::vector<VisibleComment>& out) {
    if (!Fits(access.Generation(), access.Spans()->size())) {
        StartRun(access.Spans(), access.Generation());
    }
    const size_t drawStart = Lay(time, out);
    access.SetDrawStart(static_cast<int32_t>(drawStart));
    for (const VisibleComment& visible : out) {
        access.SetPosition(static_cast<size_t>(visible.index), visible.x, visible.y);
    }
}

bool CommentLayout::Fits(uint64_t generation, size_t count) const {
    return m_run && m_run->generation == generation && m_run->spans.size() == count && m_run->width == m_width &&
           m_run->height == m_height && m_run->limit == m_limit && m_run->hidden == m_hidden;
}

void CommentLayout::StartRun(std::shared_ptr<const CommentSpans> spans, uint64_t generation) {
    if (m_run) {
        m_run->abandoned = true;
    }
    m_run = std::make_shared<Run>(std::move(spans), generation, m_width, m_height, m_limit, m_hidden);
    m_run->placedNotify = m_placed;
    m_handedOver = false;
}

size_t CommentLayout::GetVisibleComments(CommentRecordSpan records, uint64_t generation, int32_t time,
                                         std::vector<VisibleComment>& out) {
    if (!Fits(generation, records.size())) {
        StartRun(MakeCommentSpans(records.begin(), records.size()), generation);
    }
    return Lay(time, out);
}

size_t CommentLayout::Lay(int32_t time, std::vector<VisibleComment>& out) {
    out.clear();
    Run& run = *m_run;
    const std::vector<Run::Span>& spans = run.spans;
    const size_t wanted = static_cast<size_t>(
        std::partition_point(spans.begin(), spans.end(), [time](const Run::Span& s) { return s.start <= time; }) -
        spans.begin());
    if (!m_handedOver && run.Placed() < wanted) {
        run.PlaceUntil(wanted, m_worker ? Ticks() + m_budgetTicks : 0);
    }
    if (m_worker && !m_handedOver && run.Placed() < spans.size()) {
        // From here on the worker alone places.
        m_handedOver = true;
        m_worker->Place(m_run);
    }
    const size_t placed = std::min(run.Placed(), wanted);

    // Every record before the first one that starts after t − longest window has ended by t.
    const int64_t earliest = static_cast<int64_t>(time) - run.maxWindow;
    const auto first = std::partition_point(spans.begin(), spans.end(),
                                            [earliest](const Run::Span& s) { return s.start <= earliest; });
    const size_t drawStart = static_cast<size_t>(first - spans.begin());

    bool shownShort = false;
    for (size_t i = drawStart; i < wanted; ++i) {
        const Run::Span& span = spans[i];
        if (time >= span.end) {
            continue;
        }
        if (i >= placed) {
            shownShort = true;
            break;
        }
        const Run::Placement& placement = run.placements[i];
        if (!placement.shown) {
            continue;
        }
        const int32_t x =
            IsFixed(span.flags) ? (run.width - span.width) / 2 : static_cast<int32_t>(std::floor(run.NakaX(span, time)));
        out.push_back({static_cast<int32_t>(i), x, placement.y, span.width, span.height, placement.crowded});
    }
    if (shownShort) {
        run.ShownShort();
    }
    return drawStart;
}
