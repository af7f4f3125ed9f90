#pragma once
// The comment list's rows, which the list view shows on demand (it holds no texts of its own): a
// row keeps the chat's numbers and its texts as pointers into one pool where each distinct text is
// kept once, so that the many comments of one user ID or with one command share a copy.
//
// Thread use: plain values; the window keeps its table on its own thread.

#include "CWndCommentList/CommentListRows.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Texts kept once each: equal texts share one copy, which stays where it is until Clear.
class CCommentTextPool {
public:
    CCommentTextPool() = default;
    CCommentTextPool(const CCommentTextPool&) = delete;
    CCommentTextPool& operator=(const CCommentTextPool&) = delete;
    // The texts stay where they are: a moved pool's pointers are the new pool's. The pool moved from
    // starts empty; kept as it was, it would go on writing into the last block it gave away.
    CCommentTextPool(CCommentTextPool&& other) noexcept { Swap(other); }
    CCommentTextPool& operator=(CCommentTextPool&& other) noexcept;

    // The pool's copy of the text, ended by a NUL; empty texts share a constant.
    const wchar_t* Intern(std::wstring_view text);
    void Clear();
    size_t DistinctCount() const { return m_count; }

private:
    void Swap(CCommentTextPool& other) noexcept;
    const wchar_t* Store(std::wstring_view text);
    void Grow();

    // Blocks never move, so the pointers handed out stay valid until Clear.
    std::vector<std::unique_ptr<wchar_t[]>> m_blocks;
    size_t m_blockFree = 0;
    wchar_t* m_pBlockNext = nullptr;
    // Open addressing over the stored texts; at most half the slots are used.
    std::vector<const wchar_t*> m_slots;
    size_t m_count = 0;
};

struct CommentListRow {
    const wchar_t* text = nullptr;
    const wchar_t* userId = nullptr;
    const wchar_t* command = nullptr;
    int64_t date = 0; // seconds since 1970
    int64_t time = 0; // hundredths of a second, as the time column shows them (re-timed by shifts)
    int32_t no = 0;
    uint8_t premium = 0;
    uint8_t checkMark = 0; // column 7 shows "○"
};
// 100,000 rows are the size of this times as many, on either build.
static_assert(sizeof(CommentListRow) <= 48, "a row stays small");

class CCommentListRows {
public:
    int Count() const { return static_cast<int>(m_rows.size()); }
    const CommentListRow& Row(int row) const { return m_rows[static_cast<size_t>(row)]; }
    void Clear();
    void Append(const ChatData& chat);
    // A row of another table, its texts kept in this one's pool.
    void AppendRow(const CommentListRow& row);

    // The cell's text as the column shows it; empty for a row or column that does not exist.
    std::wstring CellText(int row, int column) const;
    // The cell's text into a buffer of size characters, cut to fit and ended by a NUL.
    void CopyCellText(int row, int column, wchar_t* buffer, int size) const;
    // The column's texts, top row first.
    std::vector<std::wstring> ColumnTexts(int column) const;

    // Row r moves to place ranks[r] (a permutation of the rows).
    void Reorder(const std::vector<int>& ranks);
    // Re-times every row from its shown seconds, from the list's present shift to a new one (ms).
    void ShiftTimes(int64_t shift, int64_t listShift);
    // The row auto-scroll shows for the play position: the last row of the first run of rows whose
    // time text equals the position's; -1 when no row does.
    int FindPlayPositionRow(int64_t positionMs) const;
    // The first row from start (wrapping to the top when wrap) whose time text, the row's label,
    // equals the text or begins with it (partial), either case; -1 when none does.
    int FindLabel(const std::wstring& text, bool partial, int start, bool wrap) const;
    void SetCheckMark(int row, bool marked);

    size_t DistinctTextCount() const { return m_pool.DistinctCount(); }

private:
    std::vector<CommentListRow> m_rows;
    CCommentTextPool m_pool;
};

// The new time of a shown time (hundredths) re-timed from the list's present shift to a new one
// (ms): from its whole seconds, as the time column shows it.
int64_t ShiftVposTime(int64_t hundredths, int64_t shift, int64_t listShift);
