#pragma once
// The playlist's rows and what is done with them without a window: turning files, shortcuts, folders
// and list files into paths, the duplicate rules, the list file's text, and the play order (next,
// previous, random). The rows themselves live behind PlayListRows: the window's list view, or a plain
// vector in tests and benchmarks.
//
// Thread use: ExpandPlayListPath and the list-file functions on any thread (they touch no row); a
// PlayListModel on the thread that owns its rows.
//
// Never: change rows behind the model's back (insert, remove or rename a row other than through it:
// its index of paths and video IDs would lie); expand a list or folder inside its own expansion (a list
// that names itself, A -> B -> A, a shortcut to an enclosing folder).

#include <cstdint>
#include <mutex>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

// Column 0 is the file name, column 1 the full path (the row's identity).
class PlayListRows {
public:
    virtual ~PlayListRows() = default;
    virtual int Count() const = 0;
    virtual std::wstring Name(int row) const = 0;
    virtual std::wstring Path(int row) const = 0;
    // Inserts before row (-1 or Count(): after the last); the new row's index.
    virtual int Insert(int row, const std::wstring& name, const std::wstring& path) = 0;
    virtual void Remove(int row) = 0;
    virtual void RemoveAll() = 0;
    virtual void SetTexts(int row, const std::wstring& name, const std::wstring& path) = 0;
    // The check box: ticked = already picked by the random order.
    virtual bool IsChecked(int row) const = 0;
    virtual void SetChecked(int row, bool checked) = 0;
};

// Rows in memory.
class VectorPlayListRows : public PlayListRows {
public:
    struct Row {
        std::wstring name;
        std::wstring path;
        bool checked = false;
    };
    int Count() const override { return static_cast<int>(m_rows.size()); }
    std::wstring Name(int row) const override { return m_rows[static_cast<size_t>(row)].name; }
    std::wstring Path(int row) const override { return m_rows[static_cast<size_t>(row)].path; }
    int Insert(int row, const std::wstring& name, const std::wstring& path) override;
    void Remove(int row) override { m_rows.erase(m_rows.begin() + row); }
    void RemoveAll() override { m_rows.clear(); }
    void SetTexts(int row, const std::wstring& name, const std::wstring& path) override;
    bool IsChecked(int row) const override { return m_rows[static_cast<size_t>(row)].checked; }
    void SetChecked(int row, bool checked) override { m_rows[static_cast<size_t>(row)].checked = checked; }

private:
    std::vector<Row> m_rows;
};

// The text of a list file: one line per path, a path below the list's folder written as ".\" and the
// rest, any other (another drive, a neighbouring folder that only begins like it) in full.
std::wstring BuildPlayListText(const std::vector<std::wstring>& paths, const std::wstring& listPath);
// The entries of a list file's text: lines of more than 3 characters, made absolute against the list's
// folder.
std::vector<std::wstring> ParsePlayListText(const std::wstring& text, const std::wstring& listPath);
bool IsPlayListFile(const std::wstring& path);

// Writes list files one at a time, each through a temporary file that then replaces the list, so a save
// is never stopped halfway. A write is numbered when its rows are taken (Issue, on the window's thread);
// one older than a write already done to the same file is dropped, so a slow delayed save never puts
// older rows over the list written after it, while a save of another file (a "Save as" that wrote
// first) leaves it to be written. Write on any thread.
class PlayListFileWriter {
public:
    // Dropped: a newer list of the same file was written already, which is where the rows stand.
    enum class Result { Written, Dropped, Failed };
    unsigned Issue() { return ++m_issued; }
    Result Write(unsigned sequence, const std::wstring& path, const std::wstring& text);

private:
    std::mutex m_lock;
    unsigned m_issued = 0;
    // The newest write done to each file, by its full path in lower case (one file, however spelt).
    std::unordered_map<std::wstring, unsigned> m_written;
};

// The files that adding path gives, in order: a shortcut's target, every file below a folder that
// matches mask (patterns separated by ";"), the entries of a list file (never the list file itself), or
// the path itself. Files are not tested for existence. A list or folder met again inside its own
// expansion is skipped.
std::vector<std::wstring> ExpandPlayListPath(const std::wstring& path, const std::wstring& mask);

class PlayListModel {
public:
    explicit PlayListModel(PlayListRows& rows);

    PlayListRows& Rows() { return m_rows; }
    int Count() const { return m_rows.Count(); }
    std::vector<std::wstring> Paths() const;

    // Rows that duplicate a new file by video ID are removed too while this is on.
    bool GetDupDelete() const { return m_dupDelete; }
    void SetDupDelete(bool on) { m_dupDelete = on; }
    // While a load runs duplicates are left alone (the rows are the list file's as it is).
    bool IsLoading() const { return m_loading; }
    void SetLoading(bool loading) { m_loading = loading; }

    // ExpandPlayListPath, then InsertPaths; the number of rows added.
    int AddFiles(const std::wstring& path, int insertAt, const std::wstring& mask);
    // Each path becomes a row at insertAt (-1: at the end; else growing by one, keeping the order);
    // unless a load runs, the rows a path duplicates go first. The number of rows added.
    int InsertPaths(const std::vector<std::wstring>& paths, int insertAt);
    // Removes every row but keepIndex (-1 keeps none) that has path, or, with duplicate delete on, the
    // same video ID in its file name; each removal logs "重複ファイル : " and path. The rows removed.
    int DeleteDuplicates(const std::wstring& path, int keepIndex);
    // Switches duplicate delete; when it comes on, only the first row of each duplicate group stays.
    void ToggleDupDelete();
    // A row has path, or a file name with the video ID of path's.
    bool IsPathInList(const std::wstring& path) const;
    // Every row with oldPath gets newPath; the number of rows changed.
    int ReplacePath(const std::wstring& oldPath, const std::wstring& newPath);
    void RemoveRow(int row);
    void Clear();
    // The first row with exactly this path, or -1.
    int FindPath(const std::wstring& path) const;

    // The video ID of a file name, remembered per name until the list is cleared.
    const std::wstring& VideoIdOf(const std::wstring& name) const;
    size_t RememberedVideoIds() const { return m_idCache.size(); }

    // The play order; reference is current, or playing when current is empty. Empty when there is none.
    std::wstring GetNextFile(const std::wstring& current, const std::wstring& playing) const;
    std::wstring GetPrevFile(const std::wstring& current, const std::wstring& playing) const;
    // Ticks the drawn row's check box.
    std::wstring GetRandomFile(const std::wstring& current, const std::wstring& playing);
    void SeedRandom(uint32_t seed) { m_random.seed(seed); }
    // The row of the playing file: its path, else the first whose file name has its video ID; -1.
    int FindPlayingRow(const std::wstring& path) const;

    // One character per row, "1" ticked; ticks the rows of a text of the same length (else nothing).
    std::wstring CheckStateText() const;
    bool RestoreCheckState(const std::wstring& text);

private:
    std::wstring StepFile(const std::wstring& current, const std::wstring& playing, bool forward) const;
    void Count(const std::wstring& path, int step);

    PlayListRows& m_rows;
    bool m_dupDelete = true;
    bool m_loading = false;
    // How many rows have each path and each video ID: a new file that duplicates nothing costs no scan.
    std::unordered_map<std::wstring, int> m_pathCount;
    std::unordered_map<std::wstring, int> m_idCount;
    mutable std::unordered_map<std::wstring, std::wstring> m_idCache;
    std::mt19937 m_random;
};
