/*
 * Holds the in-memory rows, builds and reads list-file text, expands paths recursively into files,
 * and implements PlayListModel. The model keeps m_pathCount and m_idCount in step with the rows
 * through Count: InsertPaths counts each new row, RemoveRow uncounts it, ReplacePath moves its
 * count, and Clear drops all counts. DeleteDuplicates, IsPathInList, FindPath and FindPlayingRow
 * check these counts first and scan the rows only when a match can exist. The play-order methods
 * read the rows in place, and GetRandomFile uses the rows' check boxes to remember which rows it
 * has already drawn.
 */
#include "windows/PlayListModel.h"

#include "foundation/CBaseDebug.h"
#include "foundation/PathUtil.h"
#include "foundation/Shell.h"
#include "foundation/StringUtil.h"
#include "foundation/TextFile.h"
#include "foundation/VideoId.h"

#include <set>

int VectorPlayListRows::Insert(int row, const std::wstring& name, const std::wstring& path) {
    // Any out-of-range row, -1 included, appends at the end.
    if (row < 0 || row > Count()) {
        row = Count();
    }
    m_rows.insert(m_rows.begin() + row, Row{name, path, false});
    return row;
}

void VectorPlayListRows::SetTexts(int row, const std::wstring& name, const std::wstring& path) {
    m_rows[static_cast<size_t>(row)].name = name;
    m_rows[static_cast<size_t>(row)].path = path;
}

// ---- List files and expansion -------------------------------------------------------------------------

std::wstring BuildPlayListText(const std::vector<std::wstring>& paths, const std::wstring& listPath) {
    const std::wstring folder = GetDirectoryPath(listPath);
    std::wstring text;
    for (const std::wstring& path : paths) {
        text += MakeRelativePath(path, folder);
        // Every path ends with its own newline, so an empty path list gives an empty text.
        text += L'\n';
    }
    return text;
}

std::vector<std::wstring> ParsePlayListText(const std::wstring& text, const std::wstring& listPath) {
    const std::wstring folder = GetDirectoryPath(listPath);
    std::vector<std::wstring> paths;
    for (const std::wstring& line : Split(text, L"\n", true)) {
        // Lines of 3 characters or fewer are dropped, a bare drive such as "C:\" among them.
        if (line.size() > 3) {
            paths.push_back(GetAbsolutePath(folder, line, false));
        }
    }
    return paths;
}

bool IsPlayListFile(const std::wstring& path) {
    return ToLower(GetFileExtension(path)) == L".m3u";
}

PlayListFileWriter::Result PlayListFileWriter::Write(unsigned sequence, const std::wstring& path,
                                                     const std::wstring& text) {
    std::lock_guard<std::mutex> hold(m_lock);
    // operator[] creates a 0 entry on a file's first write, so any sequence passes the first time.
    // The key lower-cases the full path, so two spellings of one file share an entry.
    unsigned& written = m_written[ToLower(GetAbsolutePath(std::wstring(), path, true))];
    // An equal sequence still writes. Example: Issue hands out 3 and then 4; once 4 has been
    // written, a late write numbered 3 is dropped.
    if (sequence < written) {
        return Result::Dropped;
    }
    // The sequence is recorded before the write, so even a failed write blocks older ones. The
    // lock is held through WriteTextFile, so writes happen one at a time.
    written = sequence;
    return WriteTextFile(path, text) ? Result::Written : Result::Failed;
}

namespace {

// The key under which a list or folder is held while it is expanded.
std::wstring ExpansionKey(const std::wstring& path) {
    // "C:\A\" and "c:\a" give the same key, so a folder is recognised however it is spelt.
    return ToLower(RemoveTrailingSlash(GetAbsolutePath(std::wstring(), path, true)));
}

void Expand(const std::wstring& given, const std::wstring& mask, std::vector<std::wstring>& out,
            std::set<std::wstring>& open);

// The entries of a list file, each expanded in turn; the list file itself never becomes a row.
void LoadM3u(const std::wstring& path, std::vector<std::wstring>& out, std::set<std::wstring>& open) {
    std::wstring text;
    // The read's result is not checked. With text left empty, the list gives no entries.
    ReadTextFile(path, text);
    for (const std::wstring& entry : ParsePlayListText(text, path)) {
        // Entries use "*.*" and not the caller's mask, so a folder named in a list contributes all
        // of its files.
        Expand(entry, L"*.*", out, open);
    }
}

void Expand(const std::wstring& given, const std::wstring& mask, std::vector<std::wstring>& out,
            std::set<std::wstring>& open) {
    if (given.empty()) {
        return;
    }
    std::wstring path = given;
    if (ToLower(GetFileExtension(path)) == L".lnk") {
        path = GetShortcutTarget(path);
        // A shortcut that cannot be read names nothing.
        if (path.empty()) {
            return;
        }
    }
    const bool folder = IsFolder(path);
    // Plain files are added without any test that they exist.
    if (!folder && !IsPlayListFile(path)) {
        out.push_back(path);
        return;
    }
    const std::wstring key = ExpansionKey(path);
    // open holds only the chain currently being expanded and is emptied on the way out, so the
    // same folder listed twice in a row expands twice. Only nesting is cut.
    if (!open.insert(key).second) {
        DebugLog() << L"プレイリストの展開を省略しました (循環) : " << path << EndLine;
        return;
    }
    if (folder) {
        std::vector<std::wstring> files;
        EnumerateFiles(path, mask, files, true, false, true);
        for (const std::wstring& file : files) {
            // Each found file is expanded again, so list files and shortcuts the mask lets through
            // are opened in turn.
            Expand(file, L"*.*", out, open);
        }
    } else {
        LoadM3u(path, out, open);
    }
    open.erase(key);
}

} // namespace

std::vector<std::wstring> ExpandPlayListPath(const std::wstring& path, const std::wstring& mask) {
    std::vector<std::wstring> out;
    std::set<std::wstring> open;
    Expand(path, mask, out, open);
    return out;
}

// ---- The model ----------------------------------------------------------------------------------------

PlayListModel::PlayListModel(PlayListRows& rows) : m_rows(rows), m_random(std::random_device{}()) {
    // Rows that already exist are counted, so the model can wrap a non-empty row store.
    for (int row = 0; row < m_rows.Count(); ++row) {
        Count(m_rows.Path(row), 1);
    }
}

std::vector<std::wstring> PlayListModel::Paths() const {
    std::vector<std::wstring> paths;
    paths.reserve(static_cast<size_t>(m_rows.Count()));
    for (int row = 0; row < m_rows.Count(); ++row) {
        paths.push_back(m_rows.Path(row));
    }
    return paths;
}

const std::wstring& PlayListModel::VideoIdOf(const std::wstring& name) const {
    auto found = m_idCache.find(name);
    if (found == m_idCache.end()) {
        // Cached by file name, and filled from const methods through the mutable map.
        found = m_idCache.emplace(name, GetVideoIdFromFileName(name)).first;
    }
    return found->second;
}

void PlayListModel::Count(const std::wstring& path, int step) {
    const auto bump = [step](std::unordered_map<std::wstring, int>& counts, const std::wstring& key) {
        const int value = (counts[key] += step);
        // Keys that reach zero are erased, so the maps hold only positive counts, which every
        // count() test relies on.
        if (value <= 0) {
            counts.erase(key);
        }
    };
    bump(m_pathCount, path);
    const std::wstring& id = VideoIdOf(GetFileName(path));
    // Rows without a video ID leave m_idCount alone.
    if (!id.empty()) {
        bump(m_idCount, id);
    }
}

int PlayListModel::AddFiles(const std::wstring& path, int insertAt, const std::wstring& mask) {
    return InsertPaths(ExpandPlayListPath(path, mask), insertAt);
}

int PlayListModel::InsertPaths(const std::vector<std::wstring>& paths, int insertAt) {
    int added = 0;
    for (const std::wstring& path : paths) {
        if (!m_loading) {
            // Older rows for the path are removed before the insert, and insertAt moves back by
            // the number removed. Example: insertAt 5 with two rows removed becomes 3. A value of
            // -1 or 0 stays as it is.
            const int removed = DeleteDuplicates(path, -1);
            if (insertAt > 0) {
                insertAt = std::max(0, insertAt - removed);
            }
        }
        const int row = m_rows.Insert(insertAt < 0 ? -1 : std::min(insertAt, m_rows.Count()), GetFileName(path), path);
        // A row Insert reports as failed is neither counted nor added.
        if (row < 0) {
            continue;
        }
        Count(path, 1);
        ++added;
        if (insertAt >= 0) {
            // The next path goes right after this one, so paths 1, 2, 3 inserted at row 4 land in
            // rows 4, 5 and 6.
            insertAt = row + 1;
        }
    }
    return added;
}

int PlayListModel::DeleteDuplicates(const std::wstring& path, int keepIndex) {
    const std::wstring id = VideoIdOf(GetFileName(path));
    const bool byId = m_dupDelete && !id.empty();
    // Returns at once when the counts show no row with this path or, with duplicate delete on,
    // with this ID.
    if (m_pathCount.count(path) == 0 && !(byId && m_idCount.count(id) != 0)) {
        return 0;
    }
    int removed = 0;
    int keep = keepIndex;
    // row is not advanced after a removal, because the next row moves into this index.
    for (int row = 0; row < m_rows.Count();) {
        if (row != keep) {
            const std::wstring rowPath = m_rows.Path(row);
            if (rowPath == path || (byId && VideoIdOf(GetFileName(rowPath)) == id)) {
                RemoveRow(row);
                ++removed;
                // keep follows its row as rows above it are removed.
                if (keep > row) {
                    --keep;
                }
                DebugLog() << L"重複ファイル : " << path << EndLine;
                continue;
            }
        }
        ++row;
    }
    return removed;
}

void PlayListModel::ToggleDupDelete() {
    m_dupDelete = !m_dupDelete;
    if (!m_dupDelete) {
        return;
    }
    for (int row = 0; row < m_rows.Count(); ++row) {
        // Rows above are already the first of their groups, so removals happen below this one only.
        DeleteDuplicates(m_rows.Path(row), row);
    }
}

bool PlayListModel::IsPathInList(const std::wstring& path) const {
    if (m_pathCount.count(path) != 0) {
        return true;
    }
    const std::wstring& id = VideoIdOf(GetFileName(path));
    return !id.empty() && m_idCount.count(id) != 0;
}

int PlayListModel::ReplacePath(const std::wstring& oldPath, const std::wstring& newPath) {
    if (m_pathCount.count(oldPath) == 0 || oldPath == newPath) {
        return 0;
    }
    int changed = 0;
    for (int row = 0; row < m_rows.Count(); ++row) {
        if (m_rows.Path(row) == oldPath) {
            m_rows.SetTexts(row, GetFileName(newPath), newPath);
            // Counts move one per changed row, so several rows with oldPath all move.
            Count(oldPath, -1);
            Count(newPath, 1);
            ++changed;
        }
    }
    return changed;
}

void PlayListModel::RemoveRow(int row) {
    Count(m_rows.Path(row), -1);
    m_rows.Remove(row);
}

void PlayListModel::Clear() {
    m_rows.RemoveAll();
    // The counts are cleared in one step and not through Count, because every row is gone.
    m_pathCount.clear();
    m_idCount.clear();
    // Names of rows long gone would otherwise pile up for the life of the program.
    m_idCache.clear();
}

int PlayListModel::FindPath(const std::wstring& path) const {
    // Without a count for the path, the scan is skipped.
    if (m_pathCount.count(path) == 0) {
        return -1;
    }
    for (int row = 0; row < m_rows.Count(); ++row) {
        if (m_rows.Path(row) == path) {
            return row;
        }
    }
    return -1;
}

// ---- Play order ---------------------------------------------------------------------------------------

std::wstring PlayListModel::StepFile(const std::wstring& current, const std::wstring& playing, bool forward) const {
    const int count = m_rows.Count();
    // A list of one row or none gives no next file, even when that row is not the reference.
    if (count <= 1) {
        return std::wstring();
    }
    const int reference = FindPath(current.empty() ? playing : current);
    int row;
    if (forward) {
        row = reference < 0 ? 0 : reference + 1;
    } else {
        // A missing reference makes forward start at row 0 and backward at the last row. Backward
        // from row 0 also wraps to the last row.
        row = reference <= 0 ? count - 1 : reference - 1;
    }
    // Tries count + 1 rows and skips files that no longer exist, so the reference row itself can
    // be returned when every other file is missing.
    for (int step = 0; step <= count; ++step) {
        // Wraps in both directions: 3 rows, forward from row 2 gives 3 % 3 = 0, and backward from
        // 0 gives (-1 % 3 + 3) % 3 = 2.
        row = (row % count + count) % count;
        const std::wstring path = m_rows.Path(row);
        if (FileExists(path)) {
            return path;
        }
        row += forward ? 1 : -1;
    }
    return std::wstring();
}

std::wstring PlayListModel::GetNextFile(const std::wstring& current, const std::wstring& playing) const {
    return StepFile(current, playing, true);
}

std::wstring PlayListModel::GetPrevFile(const std::wstring& current, const std::wstring& playing) const {
    return StepFile(current, playing, false);
}

std::wstring PlayListModel::GetRandomFile(const std::wstring& current, const std::wstring& playing) {
    const int count = m_rows.Count();
    if (count <= 1) {
        return std::wstring();
    }
    const int reference = FindPath(current.empty() ? playing : current);
    const auto unchecked = [this, count, reference](bool skipReference) {
        std::vector<int> rows;
        for (int row = 0; row < count; ++row) {
            if (!m_rows.IsChecked(row) && !(skipReference && row == reference)) {
                rows.push_back(row);
            }
        }
        return rows;
    };
    const auto uncheckAll = [this, count] {
        for (int row = 0; row < count; ++row) {
            m_rows.SetChecked(row, false);
        }
    };
    std::vector<int> candidates = unchecked(true);
    if (candidates.empty()) {
        // Every other row has been played: the cycle starts again, still without the reference.
        uncheckAll();
        candidates = unchecked(true);
        if (candidates.empty()) {
            return std::wstring();
        }
    }
    // Equal chance for each candidate; SeedRandom makes the draws repeatable.
    std::uniform_int_distribution<size_t> pick(0, candidates.size() - 1);
    const int row = candidates[pick(m_random)];
    // Ticked so that it is not drawn again within this cycle.
    m_rows.SetChecked(row, true);
    return m_rows.Path(row);
}

int PlayListModel::FindPlayingRow(const std::wstring& path) const {
    const int row = FindPath(path);
    if (row >= 0) {
        return row;
    }
    const std::wstring& id = VideoIdOf(GetFileName(path));
    // Without a count for the ID, the scan is skipped.
    if (id.empty() || m_idCount.count(id) == 0) {
        return -1;
    }
    for (int i = 0; i < m_rows.Count(); ++i) {
        // Compares against the row's name column and not the file name of its path.
        if (VideoIdOf(m_rows.Name(i)) == id) {
            return i;
        }
    }
    return -1;
}

std::wstring PlayListModel::CheckStateText() const {
    std::wstring text;
    text.reserve(static_cast<size_t>(m_rows.Count()));
    for (int row = 0; row < m_rows.Count(); ++row) {
        text += m_rows.IsChecked(row) ? L'1' : L'0';
    }
    return text;
}

bool PlayListModel::RestoreCheckState(const std::wstring& text) {
    // A text of another length changes nothing. Otherwise rows are only ticked, and ticks already
    // set stay.
    if (text.size() != static_cast<size_t>(m_rows.Count())) {
        return false;
    }
    for (int row = 0; row < m_rows.Count(); ++row) {
        if (text[static_cast<size_t>(row)] == L'1') {
            m_rows.SetChecked(row, true);
        }
    }
    return true;
}
