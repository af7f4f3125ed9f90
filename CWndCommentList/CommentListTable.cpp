/*
 * Keeps the comment list's rows and the distinct texts they point to. Append and AppendRow pass
 * each text through CCommentTextPool::Intern, which returns a NUL-ended copy that does not move,
 * so a row holds only pointers and numbers. CellText and CopyCellText format the cells from these
 * on demand. Times are kept in hundredths, and the search, play-position and shift helpers compare
 * or rebuild them from the whole seconds the time column shows. The pool's pointers stay valid
 * only until the pool or its table is cleared.
 */
#include "CWndCommentList/CommentListTable.h"

#include <algorithm>
#include <cwchar>
#include <utility>

namespace {

// Blocks of 32 KB; a text longer than a quarter of one gets a block of its own.
constexpr size_t kBlockChars = 16384;
// This is 4096 characters. A text needing more than that, counting its NUL, gets its own block.
// When a fresh shared block is started, the remainder left behind in the old one is therefore
// always under a quarter of a block.
constexpr size_t kOwnBlockChars = kBlockChars / 4;

size_t HashOf(const wchar_t* text, size_t length) {
    // FNV-1a over the characters.
    uint64_t hash = 14695981039346656037ULL;
    for (size_t i = 0; i < length; ++i) {
        hash = (hash ^ static_cast<uint16_t>(text[i])) * 1099511628211ULL;
    }
    // The table uses only the low bits through its mask, so the high half is folded in to keep its
    // influence, above all where size_t is 32 bits.
    return static_cast<size_t>(hash ^ (hash >> 32));
}

bool Equals(const wchar_t* stored, std::wstring_view text) {
    // wcsncmp stops at a NUL in either string, so the check on stored[text.size()] makes sure the
    // stored text is not longer. For example, stored "abc" and text "ab" compare equal for 2
    // characters, but stored[2] is 'c', so the result is false.
    return wcsncmp(stored, text.data(), text.size()) == 0 && stored[text.size()] == L'\0';
}

// The shown time's identity: "-0:00" and "0:00" differ, as their texts do.
int64_t ShownTimeKey(int64_t hundredths) {
    const uint64_t magnitude =
        hundredths < 0 ? 0 - static_cast<uint64_t>(hundredths) : static_cast<uint64_t>(hundredths);
    const int64_t seconds = static_cast<int64_t>(magnitude / 100);
    // Negative times map to -1, -2, and so on, and never to a non-negative key. For example, -50
    // gives -1, 50 gives 0, and -150 gives -2.
    return hundredths < 0 ? -seconds - 1 : seconds;
}

// The whole seconds the time column shows of a time, in ms, as reading its text back gives them.
int64_t ShownMs(int64_t hundredths) {
    const uint64_t magnitude =
        hundredths < 0 ? 0 - static_cast<uint64_t>(hundredths) : static_cast<uint64_t>(hundredths);
    // Truncation works on the magnitude, so it goes toward zero, as FormatVposTime does. For
    // example, 12345 gives 123000 and -150 gives -1000.
    const int64_t ms = static_cast<int64_t>(magnitude / 100) * 1000;
    return hundredths < 0 ? -ms : ms;
}

} // namespace

const wchar_t* CCommentTextPool::Intern(std::wstring_view text) {
    // A cell shows a text up to its first NUL, and the pool compares its copies that far.
    text = text.substr(0, text.find(L'\0'));
    // The shared literal is neither stored nor counted in m_count.
    if (text.empty()) {
        return L"";
    }
    // Growing before an insert keeps at most half the slots in use, so the probe loop below always
    // reaches an empty slot. On the first call m_slots is empty, (0+1)*2 > 0 holds, and the table
    // grows to 1024 slots.
    if ((m_count + 1) * 2 > m_slots.size()) {
        Grow();
    }
    // The slot count starts at 1024 and only doubles, so it is a power of two and the mask is
    // valid.
    const size_t mask = m_slots.size() - 1;
    for (size_t slot = HashOf(text.data(), text.size()) & mask;; slot = (slot + 1) & mask) {
        if (m_slots[slot] == nullptr) {
            m_slots[slot] = Store(text);
            ++m_count;
            return m_slots[slot];
        }
        if (Equals(m_slots[slot], text)) {
            return m_slots[slot];
        }
    }
}

CCommentTextPool& CCommentTextPool::operator=(CCommentTextPool&& other) noexcept {
    if (this != &other) {
        // The move constructor leaves *this empty, and its old blocks die with gone at the end of
        // this scope. The swap then gives *this other's contents and leaves other empty.
        CCommentTextPool gone(std::move(*this));
        Swap(other);
    }
    return *this;
}

void CCommentTextPool::Swap(CCommentTextPool& other) noexcept {
    m_blocks.swap(other.m_blocks);
    std::swap(m_blockFree, other.m_blockFree);
    std::swap(m_pBlockNext, other.m_pBlockNext);
    m_slots.swap(other.m_slots);
    std::swap(m_count, other.m_count);
}

void CCommentTextPool::Clear() {
    // Swapped out, so that the memory goes back and is not only marked free.
    std::vector<std::unique_ptr<wchar_t[]>>().swap(m_blocks);
    std::vector<const wchar_t*>().swap(m_slots);
    m_blockFree = 0;
    m_pBlockNext = nullptr;
    m_count = 0;
}

const wchar_t* CCommentTextPool::Store(std::wstring_view text) {
    const size_t need = text.size() + 1;
    wchar_t* copy = nullptr;
    // A large text's block is exactly need characters long. m_pBlockNext is left alone, so the
    // current shared block keeps filling.
    if (need > kOwnBlockChars) {
        m_blocks.emplace_back(new wchar_t[need]);
        copy = m_blocks.back().get();
    } else {
        // The old block stays in m_blocks, so the pointers already handed out from it remain
        // valid.
        if (need > m_blockFree) {
            m_blocks.emplace_back(new wchar_t[kBlockChars]);
            m_pBlockNext = m_blocks.back().get();
            m_blockFree = kBlockChars;
        }
        copy = m_pBlockNext;
        m_pBlockNext += need;
        m_blockFree -= need;
    }
    std::copy(text.begin(), text.end(), copy);
    copy[text.size()] = L'\0';
    return copy;
}

void CCommentTextPool::Grow() {
    // The stored texts are already distinct, so they are only re-placed by hash, and no comparison
    // is needed.
    std::vector<const wchar_t*> slots(std::max<size_t>(m_slots.size() * 2, 1024), nullptr);
    const size_t mask = slots.size() - 1;
    for (const wchar_t* stored : m_slots) {
        if (stored != nullptr) {
            // The slots hold only pointers, so each length is measured again.
            size_t slot = HashOf(stored, wcslen(stored)) & mask;
            while (slots[slot] != nullptr) {
                slot = (slot + 1) & mask;
            }
            slots[slot] = stored;
        }
    }
    m_slots.swap(slots);
}

void CCommentListRows::Clear() {
    // Rows go first, since they point into the pool.
    std::vector<CommentListRow>().swap(m_rows);
    m_pool.Clear();
}

void CCommentListRows::Append(const ChatData& chat) {
    CommentListRow row;
    // After Append, a row's text pointers are never null: an empty text becomes the pool's shared
    // empty constant.
    row.text = m_pool.Intern(chat.text);
    row.userId = m_pool.Intern(chat.user_id);
    row.command = m_pool.Intern(chat.mail);
    row.date = chat.date;
    row.time = chat.vpos;
    row.no = chat.no;
    row.premium = chat.premium;
    m_rows.push_back(row);
}

void CCommentListRows::AppendRow(const CommentListRow& from) {
    // The copy keeps the numbers and checkMark. Its texts are re-interned, so the row no longer
    // points into the other table's pool. from's pointers must be non-null, as those of rows made
    // by Append are.
    CommentListRow row = from;
    row.text = m_pool.Intern(from.text);
    row.userId = m_pool.Intern(from.userId);
    row.command = m_pool.Intern(from.command);
    m_rows.push_back(row);
}

std::wstring CCommentListRows::CellText(int row, int column) const {
    if (row < 0 || row >= Count()) {
        return std::wstring();
    }
    const CommentListRow& r = Row(row);
    switch (column) {
    case comment_column::kTime:
        // For example, 12345 shows as "2:03".
        return FormatVposTime(r.time);
    case comment_column::kText:
        return r.text;
    case comment_column::kId:
        return r.userId;
    case comment_column::kPostTime:
        return FormatPostDate(r.date);
    case comment_column::kNo:
        return std::to_wstring(r.no);
    case comment_column::kCommand:
        return r.command;
    case comment_column::kPremium:
        // Only premium "1" is marked; the comment file reader keeps the attribute's number.
        return r.premium == 1 ? L"○" : L"";
    case comment_column::kDeleted:
        return r.checkMark != 0 ? L"○" : L"";
    default:
        return std::wstring();
    }
}

// The text, ID and command cells are copied straight from the pool. Other cells are formatted into
// made, which must outlive the copy loop below.
void CCommentListRows::CopyCellText(int row, int column, wchar_t* buffer, int size) const {
    if (buffer == nullptr || size <= 0) {
        return;
    }
    const wchar_t* source = nullptr;
    std::wstring made;
    if (row >= 0 && row < Count() &&
        (column == comment_column::kText || column == comment_column::kId || column == comment_column::kCommand)) {
        const CommentListRow& r = Row(row);
        source = column == comment_column::kText ? r.text : column == comment_column::kId ? r.userId : r.command;
    } else {
        made = CellText(row, column);
        source = made.c_str();
    }
    size_t length = 0;
    // One character is kept for the NUL, so a size of 1 gives only an empty string.
    const size_t room = static_cast<size_t>(size) - 1;
    while (length < room && source[length] != L'\0') {
        buffer[length] = source[length];
        ++length;
    }
    buffer[length] = L'\0';
}

std::vector<std::wstring> CCommentListRows::ColumnTexts(int column) const {
    std::vector<std::wstring> texts;
    texts.reserve(m_rows.size());
    for (int row = 0; row < Count(); ++row) {
        texts.push_back(CellText(row, column));
    }
    return texts;
}

void CCommentListRows::Reorder(const std::vector<int>& ranks) {
    if (ranks.size() != m_rows.size()) {
        return;
    }
    std::vector<CommentListRow> sorted(m_rows.size());
    for (size_t row = 0; row < m_rows.size(); ++row) {
        // For example, ranks {2,0,1} puts row 0 at place 2, row 1 at place 0 and row 2 at place 1.
        sorted[static_cast<size_t>(ranks[row])] = m_rows[row];
    }
    m_rows.swap(sorted);
}

void CCommentListRows::ShiftTimes(int64_t shift, int64_t listShift) {
    for (CommentListRow& row : m_rows) {
        row.time = ShiftVposTime(row.time, shift, listShift);
    }
}

int CCommentListRows::FindPlayPositionRow(int64_t positionMs) const {
    // The position is turned from ms into hundredths, then into its shown-seconds key.
    const int64_t target = ShownTimeKey(positionMs / 10);
    int found = -1;
    // For example, with rows at 1:00, 1:05, 1:05 and 1:07 and a position of 65000 ms, rows 1 and 2
    // match, row 3 ends the run, and 2 is returned.
    for (int row = 0; row < Count(); ++row) {
        if (ShownTimeKey(Row(row).time) == target) {
            found = row;
        } else if (found >= 0) {
            break;
        }
    }
    return found;
}

int CCommentListRows::FindLabel(const std::wstring& text, bool partial, int start, bool wrap) const {
    const int count = Count();
    if (count == 0) {
        return -1;
    }
    // A start outside the rows searches from the top.
    start = start < 0 || start >= count ? 0 : start;
    // Without wrap, only the rows from start down to the bottom are looked at.
    const int looked = wrap ? count : count - start;
    for (int i = 0; i < looked; ++i) {
        const int row = (start + i) % count;
        const std::wstring label = FormatVposTime(Row(row).time);
        // A partial match compares only the first text.size() characters, so an empty text matches
        // the first row looked at.
        const bool match = partial ? _wcsnicmp(label.c_str(), text.c_str(), text.size()) == 0
                                   : _wcsicmp(label.c_str(), text.c_str()) == 0;
        if (match) {
            return row;
        }
    }
    return -1;
}

void CCommentListRows::SetCheckMark(int row, bool marked) {
    if (row >= 0 && row < Count()) {
        m_rows[static_cast<size_t>(row)].checkMark = marked ? 1 : 0;
    }
}

int64_t ShiftVposTime(int64_t hundredths, int64_t shift, int64_t listShift) {
    // For example, 12345 hundredths with shift 2000 and listShift 500 gives (123000 + 1500) / 10 =
    // 12450, shown as "2:04". The 0.45 s that was not shown is dropped.
    return (ShownMs(hundredths) + shift - listShift) / 10;
}
