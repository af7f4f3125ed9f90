#pragma once
// The comment store: every comment of the playing video as a CommentRecord, sorted by display start
// (equal starts in load order), with the values of the last document loaded.
//
// Thread use: any thread. One lock guards the records, their fonts and every field: the loader
// builds its records outside it and swaps them in under it, the frame thread holds it (Access) while
// it lays out and draws, and the index accessors take it for each call. A font a record points to
// stays alive while the record is in the store and until the next ClearComments.

#include "engine/CommentFonts.h"
#include "engine/CommentRecord.h"
#include "foundation/CCritSec.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CCommentFilter;
struct CommentDocument;

// What a refresh needs to repeat the last latest-comments fetch (the player keeps the video's ID and
// the thread's number in texts).
struct CommentFetchArguments {
    std::vector<std::wstring> texts;
    int32_t values[3] = {0, 0, 0};

    bool operator==(const CommentFetchArguments& other) const {
        return texts == other.texts && values[0] == other.values[0] && values[1] == other.values[1] &&
               values[2] == other.values[2];
    }
    bool operator!=(const CommentFetchArguments& other) const { return !(*this == other); }
};

// What a refresh did to the store: the chats it added, in number order, and how many old records it
// dropped (whoever shows the store's records again must show it whole, not only add these).
struct AppendedComments {
    std::vector<ChatData> chats;
    size_t dropped = 0;
};

// What the layout reads of a record, one per record in store order: the store keeps them for each
// generation of its records, so that laying out a new generation copies nothing on the frame thread.
struct CommentSpan {
    int32_t start;
    int32_t end;
    int32_t width;
    int32_t height;
    CommentFlags flags;
};
using CommentSpans = std::vector<CommentSpan>;
std::shared_ptr<const CommentSpans> MakeCommentSpans(const CommentRecord* records, size_t count);

class CommentControl {
public:
    // Loads pass each chat through filter (the process's filter by default).
    CommentControl();
    explicit CommentControl(const CCommentFilter& filter);
    ~CommentControl();
    CommentControl(const CommentControl&) = delete;
    CommentControl& operator=(const CommentControl&) = delete;

    // The frame size the shrink loop fits texts into (512 × 384 until the player sets the video's
    // size), and the point sizes of the shared fonts (18, 29, 12); both apply to records built later.
    void SetFrameSize(int32_t width, int32_t height);
    void SetCommentFontSizes(const CommentFontSizes& sizes);

    // A record for chat: flags, colour, font, measured size and display window (ue and shita from
    // time to time + 3000; naka from time − 1000 to time + 3000, or 0 to 5000 below time 1000). A ue or
    // shita text wider than the frame, and any text higher than it, gets a smaller regular font (at
    // least 1 point; one font per size, shared by the records shrunk to it). Its times are unshifted.
    CommentRecord BuildCommentRecord(const ChatData& chat);

    // Reads the file, keeps the chats the filter allows, sorts them by display start and puts them in
    // place of the store's records, at the current time shift. count and start choose chats as the
    // comment list does: count −1 means all, start −1 the last count chats. The chats of ownerPath, the
    // uploader's comment file, when given and readable, join them all, their records marked kOwner. The
    // fetch arguments go with the records they described. False when the file cannot be read; the store
    // is then unchanged. Loading all chats, a worker of the load filters and measures them as the reader
    // reads them; the load waits for it.
    bool LoadCommentFile(const std::wstring& path, int32_t count = -1, int32_t start = -1,
                         const std::wstring& ownerPath = std::wstring());
    // Erases every record and shrunk font and the fetch arguments; the time shift becomes 0.
    void ClearComments();
    // Adds the chats of a refresh whose number is above the newest the store has (the last_res of its
    // document or of an earlier refresh, or its highest number) and that the filter allows, each after
    // the records that show no later, at the current time shift; the document's counters follow the
    // refresh's. Nothing is added while a load runs or when the fetch arguments are no longer
    // expected (another video's comments came meanwhile). Unless leaveOld, the store then keeps only
    // as many of the viewers' comments as its load kept (the last count chats), dropping the lowest
    // numbers. Returns the chats added, in number order, and how many old records were dropped.
    AppendedComments AppendComments(const CommentFetchArguments& expected, const CommentDocument& refresh,
                                    bool leaveOld = true);
    // Moves every record's times to offset ms from their unshifted values: added when positive,
    // clamped at 0 when negative. False when offset is the current shift, the store is empty or a load
    // is running.
    bool ShiftCommentTimes(int32_t offset);

    // At least three characters, the first an at sign, the next C and M, each half- or full-width and
    // the letters in either case.
    static bool IsUserCmComment(const std::wstring& text);

    // By index; 0, an empty text or an empty record out of range. A copied record's font is valid
    // until the next ClearComments.
    int32_t GetCommentCount() const;
    CommentRecord GetCommentRecord(int32_t index) const;
    ChatData GetChatData(int32_t index) const;
    int32_t GetCommentNo(int32_t index) const;
    int64_t GetCommentDate(int32_t index) const;
    uint8_t GetCommentPremium(int32_t index) const;
    std::wstring GetCommentUserId(int32_t index) const;
    std::wstring GetCommentMail(int32_t index) const;
    std::wstring GetCommentText(int32_t index) const;

    // The thread number of the last document loaded (0 when it named none).
    int64_t GetThread() const;
    int32_t GetLastRes() const;
    int32_t GetVideoCount() const;
    int32_t GetMylistCount() const;
    bool IsLoading() const { return m_loadsRunning.load() > 0; }
    int32_t GetTimeShift() const;
    int32_t GetDrawStart() const;
    CommentFetchArguments GetFetchArguments() const;
    void SetFetchArguments(const CommentFetchArguments& arguments);
    // The comments can be fetched again with the newer ones: the store holds the arguments of a
    // latest-comments fetch.
    bool IsRefreshable() const;

    // The store held locked, for the frame thread: the records stay as they are while it lives. The
    // lock may be entered again, but no other operation of the store belongs between its calls.
    class Access {
    public:
        explicit Access(CommentControl& store) : m_store(store), m_lock(store.m_lock) {}
        Access(const Access&) = delete;
        Access& operator=(const Access&) = delete;

        const std::vector<CommentRecord>& Comments() const { return m_store.m_comments; }
        // Changes whenever records are added, removed, reordered or shifted.
        uint64_t Generation() const { return m_store.m_generation; }
        // The spans of this generation's records; never null.
        const std::shared_ptr<const CommentSpans>& Spans() const { return m_store.m_spans; }
        int32_t DrawStart() const { return m_store.m_drawStart; }
        void SetDrawStart(int32_t index);
        // The position a record was last laid out at.
        void SetPosition(size_t index, int32_t x, int32_t row);

    private:
        CommentControl& m_store;
        CAutoLock m_lock;
    };

private:
    struct Builder;

    std::unique_ptr<Builder> MakeBuilder();
    // Under the lock: the highest number of the viewers' comments the store knows of.
    int32_t NewestNumber() const;
    // Under the lock: drops the viewers' comments of the lowest numbers beyond the count the load kept;
    // returns how many.
    size_t DropOldest();
    void Adopt(Builder& builder);
    // Under the lock, with the records gone: the fonts they pointed to, ready to be deleted outside it.
    void ClearCommentFonts(std::vector<std::shared_ptr<const CommentFontSet>>& fontSets,
                           std::vector<std::unique_ptr<Gdiplus::Font>>& fonts);

    const CCommentFilter& m_filter;
    mutable CCritSec m_lock;
    std::vector<CommentRecord> m_comments;
    std::shared_ptr<const CommentSpans> m_spans = std::make_shared<const CommentSpans>();
    int32_t m_drawStart = 0;
    CommentFetchArguments m_fetchArguments;
    // How many of the viewers' comments the last load kept as the newest of its file; −1: no such count.
    int32_t m_keptCount = -1;
    int64_t m_thread = 0;
    int32_t m_lastRes = 0;
    int32_t m_video = 0;
    int32_t m_mylist = 0;
    std::atomic<int> m_loadsRunning{0};
    int32_t m_timeShift = 0;
    uint64_t m_generation = 0;

    int32_t m_frameWidth = 512;
    int32_t m_frameHeight = 384;
    CommentFontSizes m_fontSizes;
    std::shared_ptr<const CommentFontSet> m_currentFonts;
    // Every shared font set and shrunk font the records may point to; emptied by ClearComments.
    std::vector<std::shared_ptr<const CommentFontSet>> m_fontSets;
    std::vector<std::unique_ptr<Gdiplus::Font>> m_fontCache;
};

// The process's one store (it loads through GetCommentFilter()).
CommentControl& GetCommentControl();
