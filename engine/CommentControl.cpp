#include "engine/CommentControl.h"

#include "engine/CCommentFilter.h"
#include "engine/CommentCommand.h"
#include "engine/CommentXml.h"
#include "engine/EngineSettings.h"
#include "foundation/CWorkerThread.h"
#include "foundation/Handles.h"

#include <windows.h>
#include <gdiplus.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <exception>
#include <functional>
#include <iterator>
#include <map>
#include <memory_resource>
#include <string_view>
#include <unordered_map>

namespace {

// Play times stay this far inside the 32-bit range, so that display windows and shifts cannot overflow.
constexpr int64_t kMaxTime = INT32_MAX / 2;
constexpr int64_t kMinTime = -kMaxTime;
constexpr int32_t kFixedDuration = 3000;
constexpr int32_t kNakaLead = 1000;
constexpr int32_t kEarlyNakaEnd = 5000;

int32_t ClampTime(int64_t time) {
    return static_cast<int32_t>(std::min(std::max(time, kMinTime), kMaxTime));
}

int32_t Shifted(int32_t base, int32_t shift) {
    const int64_t moved = static_cast<int64_t>(base) + shift;
    if (shift < 0 && moved < 0) {
        return 0;
    }
    return static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(moved, INT32_MIN), INT32_MAX));
}

void ApplyShift(std::vector<CommentRecord>& records, int32_t shift) {
    for (CommentRecord& record : records) {
        record.time = Shifted(record.baseTime, shift);
        record.start = Shifted(record.baseStart, shift);
        record.end = Shifted(record.baseEnd, shift);
    }
}

class LoadingMark {
public:
    explicit LoadingMark(std::atomic<int>& count) : m_count(count) { ++m_count; }
    ~LoadingMark() { --m_count; }
    LoadingMark(const LoadingMark&) = delete;
    LoadingMark& operator=(const LoadingMark&) = delete;

private:
    std::atomic<int>& m_count;
};

// When a record of the chat shows first (its start), by the same rule Build uses.
int32_t StartOf(const ChatData& chat, CommentFlags flags) {
    const int32_t time = ClampTime(static_cast<int64_t>(chat.vpos) * 10);
    if (flags & comment_flags::kNaka) {
        return time < kNakaLead ? 0 : time - kNakaLead;
    }
    return time;
}

bool IsOneOf(wchar_t c, std::initializer_list<wchar_t> forms) {
    return std::find(forms.begin(), forms.end(), c) != forms.end();
}

// Takes the chats a reader tells on a thread of its own, batch by batch, while the reader reads on: the
// filter and the measuring of a file's texts then cost little beyond its reading.
class ChatPipeline final : public CommentReadObserver {
public:
    // step(chats, from, to) takes chats [from, to), on the pipeline's thread.
    using Step = std::function<void(ChatData* chats, size_t from, size_t to)>;

    explicit ChatPipeline(Step step) : m_step(std::move(step)), m_wake(CreateEventOrThrow(false, false)) {
        WorkerOptions options;
        options.name = L"コメント読み込み補助";
        m_thread = StartWorker(options, [this] { Run(); });
    }
    ~ChatPipeline() override { Stop(); }
    ChatPipeline(const ChatPipeline&) = delete;
    ChatPipeline& operator=(const ChatPipeline&) = delete;

    void ChatsRead(ChatData* chats, size_t count) override {
        m_chats.store(chats, std::memory_order_release);
        m_told.store(count, std::memory_order_release);
        SetEvent(m_wake.Get());
    }
    void Restart() override {
        m_restarted = true;
        Stop();
    }

    // Waits until every chat told is taken. True when the step took all of them: count of them were
    // told, none was dropped, and the thread ran. What the step threw is thrown here.
    bool Finish(size_t count) {
        m_finished.store(true, std::memory_order_release);
        SetEvent(m_wake.Get());
        m_thread.Wait(INFINITE);
        if (m_error) {
            std::rethrow_exception(m_error);
        }
        return m_ran && !m_restarted && m_taken == count && m_told.load() == count;
    }

private:
    void Run() {
        try {
            for (;;) {
                if (m_stopped.load(std::memory_order_acquire)) {
                    return;
                }
                const bool finished = m_finished.load(std::memory_order_acquire);
                const size_t told = m_told.load(std::memory_order_acquire);
                if (told > m_taken) {
                    m_step(m_chats.load(std::memory_order_acquire), m_taken, told);
                    m_taken = told;
                } else if (finished) {
                    m_ran = true;
                    return;
                } else {
                    WaitForSingleObject(m_wake.Get(), INFINITE);
                }
            }
        } catch (...) {
            m_error = std::current_exception();
        }
    }
    void Stop() {
        m_stopped.store(true, std::memory_order_release);
        SetEvent(m_wake.Get());
        m_thread.Wait(INFINITE);
    }

    Step m_step;
    CEventHandle m_wake;
    std::atomic<ChatData*> m_chats{nullptr};
    std::atomic<size_t> m_told{0};
    std::atomic<bool> m_finished{false};
    std::atomic<bool> m_stopped{false};
    bool m_restarted = false;
    // Written by the pipeline's thread, read once it has ended.
    size_t m_taken = 0;
    bool m_ran = false;
    std::exception_ptr m_error;
    CWorkerThread m_thread;
};

} // namespace

// Builds records in two steps, so that texts are measured in batches, font by font: GDI+ on some
// systems makes a GDI font for every measurement, and switching fonts at each text costs several times
// the measurement itself.
struct CommentControl::Builder {
    // What a text measures in one size and position class, shrinking included.
    struct Measured {
        bool queued = false;
        CommentFlags size = 0; // the size bit measured with
        int32_t fontSize = 0;
        int32_t width = 0;
        int32_t height = 0;
        Gdiplus::Font* font = nullptr;
    };
    static constexpr int kClasses = 6; // medium, big, small × scrolling, fixed

    Builder(std::shared_ptr<const CommentFontSet> fontSet, int32_t width, int32_t height)
        : fonts(std::move(fontSet)), measurer(*fonts), frameWidth(width), frameHeight(height) {}

    // The entry of text in the class of flags; a new one waits for MeasurePending. The text stays where
    // it is, unchanged, until then: the entries are found by views of it.
    Measured& Request(const std::wstring& text, CommentFlags flags) {
        using namespace comment_flags;
        const bool fixed = (flags & (kUe | kShita)) != 0;
        const int sizeClass = (flags & kBig) ? 1 : (flags & kSmall) ? 2 : 0;
        auto found = texts.try_emplace(text).first;
        Measured& measured = found->second[sizeClass * 2 + (fixed ? 1 : 0)];
        if (!measured.queued) {
            measured.queued = true;
            measured.size = flags & kSizeMask;
            pending.push_back({&text, &measured, fixed});
        }
        return measured;
    }

    void MeasurePending() {
        using namespace comment_flags;
        for (const CommentFlags size : {kMedium, kBig, kSmall}) {
            for (const Job& job : pending) {
                if (job.measured->size == size) {
                    Measured& measured = *job.measured;
                    measured.font = fonts->ForFlags(size);
                    measured.fontSize = fonts->Sizes().ForFlags(size);
                    const CommentTextSize textSize = measurer.Measure(size, *job.text);
                    measured.width = textSize.width;
                    measured.height = textSize.height;
                }
            }
        }
        std::vector<Job> wide;
        for (const Job& job : pending) {
            if (job.fixed && job.measured->width > frameWidth) {
                wide.push_back(job);
            }
        }
        Shrink(wide, &CommentTextSize::width, frameWidth);
        std::vector<Job> high;
        for (const Job& job : pending) {
            if (job.measured->height > frameHeight) {
                high.push_back(job);
            }
        }
        Shrink(high, &CommentTextSize::height, frameHeight);
        pending.clear();
    }

    // Fills record, built in its place, for chat (moved in) with its flags and colour.
    void Build(CommentRecord& record, ChatData&& chat, CommentFlags flags, COLORREF color, const Measured& measured) {
        using namespace comment_flags;
        const int32_t time = ClampTime(static_cast<int64_t>(chat.vpos) * 10);
        record.time = time;
        record.flags = flags;
        record.color = color;
        record.start = StartOf(chat, flags);
        if (record.flags & kNaka) {
            record.end = time < kNakaLead ? kEarlyNakaEnd : time + kFixedDuration;
        } else {
            record.end = time + kFixedDuration;
        }
        record.duration = record.end - record.start;
        record.baseTime = record.time;
        record.baseStart = record.start;
        record.baseEnd = record.end;
        record.fontSize = measured.fontSize;
        record.width = measured.width;
        record.height = measured.height;
        record.font = measured.font;
        record.chat = std::move(chat);
    }

    struct Job {
        const std::wstring* text;
        Measured* measured;
        bool fixed;
    };

    // For each text: step the size down until the measure fits the limit, guessing the next step from
    // how much the steps so far gained, and stop at 1 point; a size GDI+ refuses ends the loop with the
    // last good font. The texts go through their loops together, largest next size first, so each
    // size's font is made and used once.
    void Shrink(const std::vector<Job>& jobs, int32_t CommentTextSize::*measure, int32_t limit) {
        struct State {
            Job job{};
            int32_t first = 0;
            Gdiplus::Font* font = nullptr;
            int32_t fontSize = 0;
            CommentTextSize fitted;
        };
        std::vector<State> states(jobs.size());
        std::map<int32_t, std::vector<size_t>, std::greater<int32_t>> bySize;
        for (size_t i = 0; i < jobs.size(); ++i) {
            states[i].job = jobs[i];
            states[i].first = measure == &CommentTextSize::width ? jobs[i].measured->width : jobs[i].measured->height;
            bySize[std::max(jobs[i].measured->fontSize - 1, 1)].push_back(i);
        }
        while (!bySize.empty()) {
            const int32_t size = bySize.begin()->first;
            const std::vector<size_t> waiting = std::move(bySize.begin()->second);
            bySize.erase(bySize.begin());
            Gdiplus::Font* font = ShrunkFont(size);
            for (const size_t index : waiting) {
                State& state = states[index];
                if (font == nullptr) {
                    continue;
                }
                state.font = font;
                state.fontSize = size;
                state.fitted = measurer.Measure(*font, *state.job.text);
                const int32_t current = state.fitted.*measure;
                if (limit >= current || size == 1) {
                    continue;
                }
                int32_t next = size;
                const int32_t gained = state.first - current;
                if (gained > 0) {
                    next -= (current - limit) / gained;
                }
                bySize[std::max(next, 2) - 1].push_back(index);
            }
        }
        for (const State& state : states) {
            if (state.font != nullptr) {
                Measured& measured = *state.job.measured;
                measured.font = state.font;
                measured.fontSize = state.fontSize;
                measured.width = state.fitted.width;
                measured.height = state.fitted.height;
            }
        }
    }

    // Records shrunk to the same size share one font.
    Gdiplus::Font* ShrunkFont(int32_t points) {
        std::unique_ptr<Gdiplus::Font>& font = shrunkFonts[points];
        if (!font) {
            font = measurer.MakeRegularFont(points);
        }
        return font.get();
    }

    std::shared_ptr<const CommentFontSet> fonts;
    CommentTextMeasurer measurer;
    int32_t frameWidth;
    int32_t frameHeight;
    // The entries live as long as the builder: they come from one arena, freed at once.
    std::pmr::monotonic_buffer_resource arena;
    std::pmr::unordered_map<std::wstring_view, std::array<Measured, kClasses>> texts{&arena};
    std::vector<Job> pending;
    std::map<int32_t, std::unique_ptr<Gdiplus::Font>> shrunkFonts;
};

std::shared_ptr<const CommentSpans> MakeCommentSpans(const CommentRecord* records, size_t count) {
    auto spans = std::make_shared<CommentSpans>();
    spans->reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const CommentRecord& record = records[i];
        spans->push_back({record.start, record.end, record.width, record.height, record.flags});
    }
    return spans;
}

CommentControl::CommentControl() : CommentControl(GetCommentFilter()) {}

CommentControl::CommentControl(const CCommentFilter& filter) : m_filter(filter) {}

CommentControl::~CommentControl() = default;

void CommentControl::SetFrameSize(int32_t width, int32_t height) {
    CAutoLock lock(m_lock);
    m_frameWidth = std::max(width, 1);
    m_frameHeight = std::max(height, 1);
}

void CommentControl::SetCommentFontSizes(const CommentFontSizes& sizes) {
    CAutoLock lock(m_lock);
    m_fontSizes = sizes;
}

std::unique_ptr<CommentControl::Builder> CommentControl::MakeBuilder() {
    StartGdiplus();
    const std::wstring family = GetEngineSettings()->CommentFont;
    CAutoLock lock(m_lock);
    if (!m_currentFonts || !m_currentFonts->Matches(family, m_fontSizes)) {
        m_currentFonts = std::make_shared<const CommentFontSet>(family, m_fontSizes);
    }
    return std::make_unique<Builder>(m_currentFonts, m_frameWidth, m_frameHeight);
}

// Under the lock: the records about to enter the store keep their fonts alive.
void CommentControl::Adopt(Builder& builder) {
    if (std::find(m_fontSets.begin(), m_fontSets.end(), builder.fonts) == m_fontSets.end()) {
        m_fontSets.push_back(builder.fonts);
    }
    for (auto& font : builder.shrunkFonts) {
        if (font.second) {
            m_fontCache.push_back(std::move(font.second));
        }
    }
    builder.shrunkFonts.clear();
}

CommentRecord CommentControl::BuildCommentRecord(const ChatData& chat) {
    std::unique_ptr<Builder> builder = MakeBuilder();
    const CommentFlags flags = ParseCommandFlags(chat.mail);
    const Builder::Measured& measured = builder->Request(chat.text, flags);
    builder->MeasurePending();
    CommentRecord record;
    builder->Build(record, ChatData(chat), flags, ParseCommandColor(chat.mail), measured);
    CAutoLock lock(m_lock);
    Adopt(*builder);
    return record;
}

bool CommentControl::LoadCommentFile(const std::wstring& path, int32_t count, int32_t start,
                                     const std::wstring& ownerPath) {
    LoadingMark loading(m_loadsRunning);
    std::unique_ptr<Builder> builder = MakeBuilder();
    // What a kept chat's record is built from; all but the chat itself worked out as the file is read.
    struct Kept {
        size_t index; // in the file's chats, or the uploader's when owner
        bool owner;
        int32_t start;
        CommentFlags flags;
        COLORREF color;
        const Builder::Measured* measured;
    };
    std::vector<Kept> kept;
    std::unique_ptr<CCommentFilter::Tester> filter;
    // Tests chats [from, to) and asks for the kept ones' texts to be measured.
    const auto takeOf = [&](ChatData* chats, size_t from, size_t to, bool owner) {
        if (!filter) {
            filter = std::make_unique<CCommentFilter::Tester>(m_filter);
        }
        for (size_t i = from; i < to; ++i) {
            ChatData& chat = chats[i];
            if (filter->IsCommentAllowed(chat)) {
                const CommentFlags flags = ParseCommandFlags(chat.mail) | (owner ? comment_flags::kOwner : 0);
                kept.push_back({i, owner, StartOf(chat, flags), flags, ParseCommandColor(chat.mail),
                                &builder->Request(chat.text, flags)});
            }
        }
        builder->MeasurePending();
    };
    const auto take = [&](ChatData* chats, size_t from, size_t to) { takeOf(chats, from, to, false); };

    CommentDocument document;
    // Every chat of the file is wanted: they are taken while the file is read.
    const bool all = count < 0 && start <= 0;
    std::unique_ptr<ChatPipeline> pipeline;
    if (all) {
        pipeline = std::make_unique<ChatPipeline>(take);
    }
    if (!ReadCommentXml(path, document, CommentReader::kFastest, pipeline.get())) {
        return false;
    }
    const int64_t total = static_cast<int64_t>(document.chats.size());
    if (!pipeline || !pipeline->Finish(document.chats.size())) {
        pipeline.reset();
        builder = MakeBuilder();
        kept.clear();
        filter.reset();
        const int64_t wanted = count < 0 ? total : std::min<int64_t>(count, total);
        const int64_t first = start < 0 ? total - wanted : std::min<int64_t>(start, total);
        const int64_t last = std::min(first + wanted, total);
        kept.reserve(static_cast<size_t>(last - first));
        builder->texts.reserve(static_cast<size_t>(last - first));
        take(document.chats.data(), static_cast<size_t>(first), static_cast<size_t>(last));
    }
    pipeline.reset();
    // The uploader's comments are all kept, whatever the count: they are a few, and the video's own. Their
    // own vector, since the measuring entries look at the texts where they are.
    CommentDocument owner;
    if (!ownerPath.empty() && ReadCommentXml(ownerPath, owner)) {
        takeOf(owner.chats.data(), 0, owner.chats.size(), true);
    }
    // Records are large: they are built straight into their place in start order (ties in file order,
    // the viewers' before the uploader's), which a sort of the kept chats' small entries finds first.
    std::sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) {
        if (a.start != b.start) {
            return a.start < b.start;
        }
        return a.owner != b.owner ? b.owner : a.index < b.index;
    });
    std::vector<CommentRecord> records(kept.size());
    for (size_t i = 0; i < kept.size(); ++i) {
        const Kept& chat = kept[i];
        ChatData& data = chat.owner ? owner.chats[chat.index] : document.chats[chat.index];
        builder->Build(records[i], std::move(data), chat.flags, chat.color, *chat.measured);
    }
    // The shift to apply is known only under the lock; the spans are made outside it for the shift
    // of now, and again inside in the rare case it changed meanwhile.
    const int32_t shift = GetTimeShift();
    if (shift != 0) {
        ApplyShift(records, shift);
    }
    std::shared_ptr<const CommentSpans> spans = MakeCommentSpans(records.data(), records.size());
    {
        CAutoLock lock(m_lock);
        if (m_timeShift != shift) {
            ApplyShift(records, m_timeShift);
            spans = MakeCommentSpans(records.data(), records.size());
        }
        m_comments.swap(records);
        m_spans = std::move(spans);
        m_fetchArguments = CommentFetchArguments();
        m_keptCount = count > 0 && start < 0 ? count : -1;
        m_thread = document.thread;
        m_lastRes = document.last_res;
        m_video = document.video;
        m_mylist = document.mylist;
        m_drawStart = 0;
        ++m_generation;
        Adopt(*builder);
    }
    return true;
}

void CommentControl::ClearCommentFonts(std::vector<std::shared_ptr<const CommentFontSet>>& fontSets,
                                       std::vector<std::unique_ptr<Gdiplus::Font>>& fonts) {
    fontSets.swap(m_fontSets);
    fonts.swap(m_fontCache);
}

void CommentControl::ClearComments() {
    std::vector<CommentRecord> records;
    std::vector<std::shared_ptr<const CommentFontSet>> fontSets;
    std::vector<std::unique_ptr<Gdiplus::Font>> fonts;
    {
        CAutoLock lock(m_lock);
        records.swap(m_comments);
        m_spans = std::make_shared<const CommentSpans>();
        ClearCommentFonts(fontSets, fonts);
        m_fetchArguments = CommentFetchArguments();
        m_keptCount = -1;
        m_drawStart = 0;
        m_timeShift = 0;
        ++m_generation;
    }
}

int32_t CommentControl::NewestNumber() const {
    int32_t newest = m_lastRes;
    for (const CommentRecord& record : m_comments) {
        // The uploader's thread numbers its comments on its own.
        if ((record.flags & comment_flags::kOwner) == 0) {
            newest = std::max(newest, record.chat.no);
        }
    }
    return newest;
}

size_t CommentControl::DropOldest() {
    if (m_keptCount <= 0) {
        return 0;
    }
    std::vector<size_t> viewers;
    for (size_t i = 0; i < m_comments.size(); ++i) {
        if ((m_comments[i].flags & comment_flags::kOwner) == 0) {
            viewers.push_back(i);
        }
    }
    if (viewers.size() <= static_cast<size_t>(m_keptCount)) {
        return 0;
    }
    std::stable_sort(viewers.begin(), viewers.end(),
                     [this](size_t a, size_t b) { return m_comments[a].chat.no < m_comments[b].chat.no; });
    std::vector<bool> drop(m_comments.size(), false);
    for (size_t i = 0; i < viewers.size() - static_cast<size_t>(m_keptCount); ++i) {
        drop[viewers[i]] = true;
    }
    size_t kept = 0;
    for (size_t i = 0; i < m_comments.size(); ++i) {
        if (!drop[i]) {
            if (kept != i) {
                m_comments[kept] = std::move(m_comments[i]);
            }
            ++kept;
        }
    }
    const size_t dropped = m_comments.size() - kept;
    m_comments.resize(kept);
    return dropped;
}

AppendedComments CommentControl::AppendComments(const CommentFetchArguments& expected, const CommentDocument& refresh,
                                                bool leaveOld) {
    int32_t newest = 0;
    {
        CAutoLock lock(m_lock);
        if (IsLoading() || m_fetchArguments.texts.empty() || m_fetchArguments != expected) {
            return {};
        }
        newest = NewestNumber();
    }
    // Measured outside the lock, as a load's records are, and tested against the lists of one moment.
    CCommentFilter::Tester filter(m_filter);
    std::vector<ChatData> chats;
    for (const ChatData& fetched : refresh.chats) {
        ChatData chat = fetched;
        // The filter may rewrite the text by its replace rules.
        if (chat.no > newest && filter.IsCommentAllowed(chat)) {
            chats.push_back(std::move(chat));
        }
    }
    std::stable_sort(chats.begin(), chats.end(), [](const ChatData& a, const ChatData& b) { return a.no < b.no; });
    std::unique_ptr<Builder> builder = MakeBuilder();
    std::vector<const Builder::Measured*> measured;
    std::vector<CommentFlags> flags;
    for (const ChatData& chat : chats) {
        flags.push_back(ParseCommandFlags(chat.mail));
        measured.push_back(&builder->Request(chat.text, flags.back()));
    }
    builder->MeasurePending();
    std::vector<CommentRecord> records(chats.size());
    for (size_t i = 0; i < chats.size(); ++i) {
        builder->Build(records[i], ChatData(chats[i]), flags[i], ParseCommandColor(chats[i].mail), *measured[i]);
    }
    const auto byStart = [](const CommentRecord& a, const CommentRecord& b) { return a.start < b.start; };
    std::stable_sort(records.begin(), records.end(), byStart);

    CAutoLock lock(m_lock);
    // A load may have come in while the texts were measured, or another refresh with some of them.
    if (IsLoading() || m_fetchArguments != expected) {
        return {};
    }
    const int32_t newestNow = NewestNumber();
    if (newestNow != newest) {
        records.erase(std::remove_if(records.begin(), records.end(),
                                     [newestNow](const CommentRecord& record) { return record.chat.no <= newestNow; }),
                      records.end());
        chats.erase(std::remove_if(chats.begin(), chats.end(),
                                   [newestNow](const ChatData& chat) { return chat.no <= newestNow; }),
                    chats.end());
    }
    ApplyShift(records, m_timeShift);
    const size_t old = m_comments.size();
    m_comments.insert(m_comments.end(), std::make_move_iterator(records.begin()),
                      std::make_move_iterator(records.end()));
    // Stable: a new record goes after the old ones that show at the same time.
    std::inplace_merge(m_comments.begin(), m_comments.begin() + static_cast<ptrdiff_t>(old), m_comments.end(), byStart);
    const size_t dropped = leaveOld ? 0 : DropOldest();
    m_spans = MakeCommentSpans(m_comments.data(), m_comments.size());
    m_lastRes = std::max(m_lastRes, refresh.last_res);
    if (refresh.video != 0 || refresh.mylist != 0) {
        m_video = refresh.video;
        m_mylist = refresh.mylist;
    }
    m_drawStart = 0;
    ++m_generation;
    Adopt(*builder);
    return {std::move(chats), dropped};
}

bool CommentControl::ShiftCommentTimes(int32_t offset) {
    CAutoLock lock(m_lock);
    if (offset == m_timeShift || m_comments.empty() || IsLoading()) {
        return false;
    }
    ApplyShift(m_comments, offset);
    m_spans = MakeCommentSpans(m_comments.data(), m_comments.size());
    m_timeShift = offset;
    ++m_generation;
    return true;
}

bool CommentControl::IsUserCmComment(const std::wstring& text) {
    return text.size() >= 3 && IsOneOf(text[0], {L'@', L'\xFF20'}) &&
           IsOneOf(text[1], {L'C', L'c', L'\xFF23', L'\xFF43'}) && IsOneOf(text[2], {L'M', L'm', L'\xFF2D', L'\xFF4D'});
}

int32_t CommentControl::GetCommentCount() const {
    CAutoLock lock(m_lock);
    return static_cast<int32_t>(m_comments.size());
}

CommentRecord CommentControl::GetCommentRecord(int32_t index) const {
    CAutoLock lock(m_lock);
    if (index < 0 || static_cast<size_t>(index) >= m_comments.size()) {
        return CommentRecord();
    }
    return m_comments[static_cast<size_t>(index)];
}

#define VELA_COMMENT_FIELD(type, name, member)                                                                         \
    type CommentControl::name(int32_t index) const {                                                                   \
        CAutoLock lock(m_lock);                                                                                        \
        if (index < 0 || static_cast<size_t>(index) >= m_comments.size()) {                                            \
            return type();                                                                                             \
        }                                                                                                              \
        return m_comments[static_cast<size_t>(index)].member;                                                          \
    }

VELA_COMMENT_FIELD(ChatData, GetChatData, chat)
VELA_COMMENT_FIELD(int32_t, GetCommentNo, chat.no)
VELA_COMMENT_FIELD(int64_t, GetCommentDate, chat.date)
VELA_COMMENT_FIELD(uint8_t, GetCommentPremium, chat.premium)
VELA_COMMENT_FIELD(std::wstring, GetCommentUserId, chat.user_id)
VELA_COMMENT_FIELD(std::wstring, GetCommentMail, chat.mail)
VELA_COMMENT_FIELD(std::wstring, GetCommentText, chat.text)

#undef VELA_COMMENT_FIELD

int64_t CommentControl::GetThread() const {
    CAutoLock lock(m_lock);
    return m_thread;
}

int32_t CommentControl::GetLastRes() const {
    CAutoLock lock(m_lock);
    return m_lastRes;
}

int32_t CommentControl::GetVideoCount() const {
    CAutoLock lock(m_lock);
    return m_video;
}

int32_t CommentControl::GetMylistCount() const {
    CAutoLock lock(m_lock);
    return m_mylist;
}

int32_t CommentControl::GetTimeShift() const {
    CAutoLock lock(m_lock);
    return m_timeShift;
}

int32_t CommentControl::GetDrawStart() const {
    CAutoLock lock(m_lock);
    return m_drawStart;
}

CommentFetchArguments CommentControl::GetFetchArguments() const {
    CAutoLock lock(m_lock);
    return m_fetchArguments;
}

void CommentControl::SetFetchArguments(const CommentFetchArguments& arguments) {
    CAutoLock lock(m_lock);
    m_fetchArguments = arguments;
}

bool CommentControl::IsRefreshable() const {
    CAutoLock lock(m_lock);
    return !m_fetchArguments.texts.empty();
}

void CommentControl::Access::SetDrawStart(int32_t index) {
    const bool valid = index >= 0 && static_cast<size_t>(index) < m_store.m_comments.size();
    m_store.m_drawStart = valid ? index : 0;
}

void CommentControl::Access::SetPosition(size_t index, int32_t x, int32_t row) {
    if (index < m_store.m_comments.size()) {
        m_store.m_comments[index].x = x;
        m_store.m_comments[index].row = row;
    }
}

CommentControl& GetCommentControl() {
    static CommentControl store(GetCommentFilter());
    return store;
}
