/*
 * Keeps the ordering logic apart from the window; it works only on vectors of cell texts or
 * selection flags. CSortKeyTable holds a direction for each sort key: 0 for none, 1 for ascending,
 * 2 for descending. ComputeSortRanks and GroupRowsById each turn a snapshot into a new row order.
 * Either result can be passed to the window to move the rows. CCommentFinder searches a copy of
 * three columns, and the last two functions write and read a column order as comma-separated
 * numbers.
 */
#include "CWndCommentList/CommentListOrder.h"

#include "CWndCommentList/CommentListRows.h"
#include "foundation/StringUtil.h"

#include <windows.h>

#include <algorithm>
#include <map>
#include <numeric>

// Zeroes the column entries below kSelectionKey, so only the given key keeps a column direction;
// the loop leaves the selection key's own entry as it was.
void CSortKeyTable::SetKey(int key, int direction) {
    for (int i = 0; i < kSelectionKey; ++i) {
        m_entries[i] = 0;
    }
    SetDirection(key, direction);
}

// Picks the first entry holding the largest value. With 2 for descending, a descending key
// therefore wins over an ascending one. When every entry is 0 or less, the result is -1.
int CSortKeyTable::CurrentKey() const {
    const int* largest = std::max_element(m_entries, m_entries + kKeys);
    return *largest > 0 ? static_cast<int>(largest - m_entries) : -1;
}

int CSortKeyTable::NextDirection(int column) const {
    const int now = Direction(column);
    // Cycles 0 → 1 → 2 → 0; any other stored value also leads to 0.
    return now == 0 ? 1 : now == 1 ? 2 : 0;
}

bool CSortKeyTable::IsRestorable(int key, int direction) {
    // Only columns below kSpare and the selection key can be sorted, and only with a real
    // direction of 1 or 2.
    const bool sortable = (key >= 0 && key < comment_column::kSpare) || key == kSelectionKey;
    return sortable && (direction == 1 || direction == 2);
}

std::wstring RemoveSortMarks(const std::wstring& title) {
    std::wstring text = title;
    // Removes a mark wherever it stands in the title, not only at its end.
    ReplaceAll(text, L" ↓", L"");
    ReplaceAll(text, L" ↑", L"");
    return text;
}

std::wstring WithSortMark(const std::wstring& title, int direction) {
    // Direction 1 adds " ↑" and 2 adds " ↓"; any other value leaves the title unchanged.
    return direction == 1 ? title + L" ↑" : direction == 2 ? title + L" ↓" : title;
}

namespace {

// The bytes of the text's sort key in the user's locale (NUL included, as a string compares them).
std::string SortKeyOf(const std::wstring& text) {
    const int length = static_cast<int>(text.size());
    // The first call asks for the key's size in bytes. The second call writes the bytes through a
    // wchar_t pointer, because LCMAP_SORTKEY output is bytes. A size of 0 leaves the key empty.
    const int size = LCMapStringW(LOCALE_USER_DEFAULT, LCMAP_SORTKEY, text.c_str(), length, nullptr, 0);
    std::string key(static_cast<size_t>(std::max(size, 0)), '\0');
    if (size > 0) {
        LCMapStringW(LOCALE_USER_DEFAULT, LCMAP_SORTKEY, text.c_str(), length, reinterpret_cast<wchar_t*>(&key[0]),
                     size);
    }
    return key;
}

} // namespace

// Returns rank[row] = the row's new index. The sorts are stable, so equal values keep their
// current order. Any direction other than 1 sorts descending.
std::vector<int> ComputeSortRanks(const SortSnapshot& snapshot, int key, int direction) {
    const bool bySelection = key == CSortKeyTable::kSelectionKey;
    const size_t count = bySelection ? snapshot.selected.size() : snapshot.texts.size();
    std::vector<int> order(count);
    std::iota(order.begin(), order.end(), 0);
    const bool ascending = direction == 1;
    if (bySelection) {
        // "0" for a selected row sorts before "1".
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            const int left = snapshot.selected[a] ? 0 : 1, right = snapshot.selected[b] ? 0 : 1;
            return ascending ? left < right : right < left;
        });
    } else if (key == comment_column::kTime) {
        // Times are compared as parsed numbers, not as text: "9:00" sorts before "10:00".
        std::vector<int64_t> times(count);
        for (size_t i = 0; i < count; ++i) {
            times[i] = ParseVposTime(snapshot.texts[i]);
        }
        std::stable_sort(order.begin(), order.end(),
                         [&](int a, int b) { return ascending ? times[a] < times[b] : times[b] < times[a]; });
    } else {
        const std::vector<std::wstring>* texts = &snapshot.texts;
        std::vector<std::wstring> padded;
        // For example, "9" and "12" become "09" and "12", so the locale comparison puts 9 first.
        if (key == comment_column::kId || key == comment_column::kNo) {
            // Padding every text to the longest gives the order of padding each pair to its longer one:
            // the extra zeros are a prefix both texts share.
            size_t longest = 0;
            for (const std::wstring& text : snapshot.texts) {
                longest = std::max(longest, text.size());
            }
            padded.reserve(count);
            for (const std::wstring& text : snapshot.texts) {
                padded.push_back(std::wstring(longest - text.size(), L'0') + text);
            }
            texts = &padded;
        }
        // The user's sort keys compare as lstrcmpW compares the texts: one key per row instead of a
        // locale comparison for each of the sort's comparisons.
        std::vector<std::string> keys(count);
        for (size_t i = 0; i < count; ++i) {
            keys[i] = SortKeyOf((*texts)[i]);
        }
        std::stable_sort(order.begin(), order.end(),
                         [&](int a, int b) { return ascending ? keys[a] < keys[b] : keys[b] < keys[a]; });
    }
    // Inverts the sorted order: order {2,0,1} gives rank {1,2,0}.
    std::vector<int> rank(count);
    for (size_t place = 0; place < count; ++place) {
        rank[static_cast<size_t>(order[place])] = static_cast<int>(place);
    }
    return rank;
}

// Groups keep the order in which each ID first appears. The stable sort by size then puts the
// larger groups first. For example, IDs A,B,A,C,B,A give the order 0,2,5,1,4,3, with every row
// except row 3 flagged as grouped.
IdGrouping GroupRowsById(const std::vector<std::wstring>& ids) {
    struct Group {
        std::wstring id;
        std::vector<int> rows;
    };
    std::vector<Group> groups;
    std::map<std::wstring, size_t> index;
    for (size_t row = 0; row < ids.size(); ++row) {
        auto found = index.find(ids[row]);
        if (found == index.end()) {
            found = index.emplace(ids[row], groups.size()).first;
            groups.push_back({ids[row], {}});
        }
        groups[found->second].rows.push_back(static_cast<int>(row));
    }
    std::stable_sort(groups.begin(), groups.end(),
                     [](const Group& a, const Group& b) { return a.rows.size() > b.rows.size(); });
    IdGrouping result;
    result.grouped.assign(ids.size(), false);
    for (const Group& group : groups) {
        // IDs occurring only once are left out here and are appended after the groups in their
        // original row order.
        if (group.rows.size() > 1) {
            for (int row : group.rows) {
                result.order.push_back(row);
                result.grouped[static_cast<size_t>(row)] = true;
            }
        }
    }
    for (size_t row = 0; row < ids.size(); ++row) {
        if (!result.grouped[row]) {
            result.order.push_back(static_cast<int>(row));
        }
    }
    return result;
}

std::vector<int> RowsWithId(const std::vector<std::wstring>& ids, const std::wstring& id) {
    std::vector<int> rows;
    for (size_t row = 0; row < ids.size(); ++row) {
        // Matching is exact and case-sensitive; the rows come out in ascending order.
        if (ids[row] == id) {
            rows.push_back(static_cast<int>(row));
        }
    }
    return rows;
}

CCommentFinder::CCommentFinder(std::vector<std::wstring> texts, std::vector<std::wstring> ids,
                               std::vector<std::wstring> commands)
    : m_texts(std::move(texts)), m_ids(std::move(ids)), m_commands(std::move(commands)) {
    // The ID and command columns are cut or padded with empty cells to the length of the text
    // column, so Matches can index all three with the same row.
    m_ids.resize(m_texts.size());
    m_commands.resize(m_texts.size());
}

bool CCommentFinder::Matches(int row, const std::wstring& needle, bool matchCase) const {
    const size_t r = static_cast<size_t>(row);
    for (const std::wstring* cell : {&m_texts[r], &m_ids[r], &m_commands[r]}) {
        // The caller lowers the needle once; each cell is lowered again for every comparison.
        if ((matchCase ? *cell : ToLower(*cell)).find(needle) != std::wstring::npos) {
            return true;
        }
    }
    return false;
}

std::vector<int> CCommentFinder::FindAll(const std::wstring& text, bool matchCase) const {
    const std::wstring needle = matchCase ? text : ToLower(text);
    std::vector<int> rows;
    for (int row = 0; row < RowCount(); ++row) {
        if (Matches(row, needle, matchCase)) {
            rows.push_back(row);
        }
    }
    return rows;
}

// Steps one row past lastFound, or begins at the first (down) or last (up) row when lastFound is
// -1. It never wraps around: with 5 rows and lastFound 4, a downward step returns -1.
int CCommentFinder::FindStep(const std::wstring& text, bool matchCase, int lastFound, bool down) const {
    const int count = RowCount();
    if (count == 0) {
        return -1;
    }
    int start;
    if (lastFound == -1) {
        start = down ? 0 : count - 1;
    } else {
        start = down ? lastFound + 1 : lastFound - 1;
        if (start < 0 || start >= count) {
            return -1;
        }
    }
    const std::wstring needle = matchCase ? text : ToLower(text);
    for (int row = start; row >= 0 && row < count; row += down ? 1 : -1) {
        if (Matches(row, needle, matchCase)) {
            return row;
        }
    }
    return -1;
}

std::wstring FormatCommentColumnOrder(const std::vector<int>& order) {
    std::wstring text;
    for (int column : order) {
        // Each number is followed by a comma: {2,0,1} gives "2,0,1,".
        text += std::to_wstring(column) + L",";
    }
    return text;
}

std::vector<int> ParseCommentColumnOrder(const std::wstring& text) {
    std::vector<int> order;
    for (const std::wstring& piece : Split(text, L",", true)) {
        // Each piece between commas becomes one entry through ToIntOrZero.
        order.push_back(ToIntOrZero(piece));
    }
    return order;
}
