#pragma once
// The playlist window: the rows of PlayListModel in a list view with its menus, keys, status bar, drops
// of files and drags of rows, the list file (".m3u") it loads at start-up and writes at the end, and
// the play order the main window asks it for. The main window reaches it through the playlist block
// (38864-39863) and the calls below.
//
// The start-up load reads the list file and expands its entries on a worker; the rows go in on the UI
// thread in batches, under the title's loading mark, with the list disabled (no saves, no duplicate
// removal meanwhile). The delayed save takes its rows on the UI thread and writes them on a worker;
// writes go one at a time, never an older list over a newer one.
//
// Thread use: UI thread.

#include "foundation/CStatusBar.h"
#include "foundation/CWndBase.h"
#include "foundation/CWorkerThread.h"
#include "foundation/Handles.h"
#include "foundation/PrivateMessages.h"
#include "foundation/WindowSteps.h"
#include "windows/CToolWindow.h"
#include "windows/PlayListModel.h"

#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

// The rows as a report list view holds them.
class ListViewPlayListRows : public PlayListRows {
public:
    void SetList(HWND list) { m_list = list; }
    int Count() const override;
    std::wstring Name(int row) const override;
    std::wstring Path(int row) const override;
    int Insert(int row, const std::wstring& name, const std::wstring& path) override;
    void Remove(int row) override;
    void RemoveAll() override;
    void SetTexts(int row, const std::wstring& name, const std::wstring& path) override;
    bool IsChecked(int row) const override;
    void SetChecked(int row, bool checked) override;

private:
    HWND m_list = nullptr;
};

// The list view's keys: Delete, Shift+Delete, Ctrl+A, Ctrl+C; a middle click closes the window.
class CPlayListViewSub : public CWndBase {
public:
    LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
};

// Made on first use (settings, then the start-up load once it is shown), and hidden at start; its title
// is the application title + " - プレイリスト". At the program's end the list file and the settings are
// written as the window goes, and the start-up load is waited for.
class CWndPlayList : public CToolWindow {
public:
    CWndPlayList();
    ~CWndPlayList() override;

    // The start-up load has ended (WM_COMMAND 8000).
    void SetLoadEndedNotify(const NotifyTarget& target) { m_loadEnded = target; }

    HWND GetListView() const { return m_list; }
    HWND GetStatusBar() const { return m_statusBar.m_hWnd; }
    // The Find dialog, which takes dialog keys; the window's accelerator table.
    HWND GetDialogWindow() const override { return m_findDialog; }
    HACCEL GetAccelerator() const override { return m_accelerator.Get(); }
    std::vector<HWND> GetDialogKeyWindows() const override { return {m_findDialog}; }
    // The context menu ("WNDPLAYLIST_LISTPOPUP"); its first submenu is shown.
    HMENU GetListPopup() const { return m_popupMenu.Get(); }
    const std::wstring& GetListPath() const { return m_listPath; }
    std::vector<std::wstring> GetFiles() const { return m_model.Paths(); }
    bool IsChanged() const { return m_changed; }
    bool IsLoading() const { return m_model.IsLoading(); }
    bool GetAutoSave() const { return m_autoSave; }
    bool GetNoSortHeader() const { return m_noSortHeader; }
    bool GetMatchCase() const { return m_matchCase; }
    PlayListModel& Model() { return m_model; }

    // The play order (the playing file when current is empty).
    std::wstring GetNextFile(const std::wstring& current);
    std::wstring GetPrevFile(const std::wstring& current);
    std::wstring GetRandomFile(const std::wstring& current);
    // Marks the playing row; 0 when a row was marked, -1 when none.
    LRESULT SetPlayingFile(const std::wstring& path);

    // List files.
    void NewList();
    void OpenListFile(HWND owner, const std::wstring& path);
    // Each true when the list file was written (SaveList also when there was nothing to write).
    bool SaveList();
    bool SaveListAs();
    // Writes the rows to path (".m3u" added), which becomes the list path; false when nothing was written
    // (a load runs) or the write failed, which is logged, told to the user with tell, and keeps the list
    // changed.
    bool SaveM3u(const std::wstring& path, bool tell);
    // Empties the list; with confirm it asks first and does nothing on No.
    void Clear(bool confirm);
    void NotifyChanged(bool changed);

    // Message 38865: 0 taken (or refused as a duplicate), -1 cancelled.
    LRESULT AddPath(const std::wstring& path, bool refuseDuplicate);
    // Rows from a file, a shortcut's target, the files of a folder tree that match mask, or a list
    // file's entries, at insertAt (-1: after the last row); the number of rows added.
    int AddFiles(const std::wstring& path, int insertAt, const std::wstring& mask);
    // One path that is no folder: a list file's entries, else a row of its own that replaces the rows
    // it duplicates (none while a load runs).
    int AddFile(const std::wstring& path, int insertAt);
    // False when path is no list file (".m3u"); else its entries are added.
    bool LoadM3u(const std::wstring& path, int insertAt);
    // Removes the rows but keepIndex (-1 keeps none) that duplicate path; the number removed.
    int DeleteDuplicates(const std::wstring& path, int keepIndex);
    // The duplicate test of the add message: a row has path, or a name with path's video ID.
    bool IsPathInList(const std::wstring& path) const { return m_model.IsPathInList(path); }
    // Message 38894: the rows of oldPath get newPath; the list is changed when one did.
    int ReplacePath(const std::wstring& oldPath, const std::wstring& newPath);

    // Row commands.
    void SelectAll();
    void SelectCommentFiles();
    void UncheckAll();
    void InvertSelection();
    void RemoveSelected();
    void DeleteSelectedFiles();
    void RenameByVideoName(const std::wstring& oldPath, const std::wstring& newPath);
    void CopySelected(UINT command);
    void SortByColumn(int column);
    void ShowFindDialog();
    // F3 and Shift+F3: a search when the Find dialog is open, else the dialog.
    void FindDown();
    void FindUp();
    void Find(bool up);
    void PlaySelected();

    LRESULT ToolWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    struct SortContext;
    class RowBatch;

    // The delayed save's timer on the window.
    static constexpr UINT_PTR kAutoSaveTimer = 1;

    bool RegisterWindowClass();
    bool MakeWindow() override;
    void ReadSettings() override;
    // The list file, then the section.
    void WriteSettings() override;
    void OnFirstShown() override;
    void AfterDestroy() override;
    LRESULT OnCreate(HWND window);
    void ShowList();
    void OnSize();
    void OnDestroy();
    LRESULT OnNotify(const NMHDR* header);
    void OnCommand(UINT id);
    void OnDropFiles(HDROP drop);
    void OnDragEnd();
    void SetDragCursor();
    bool OnFindMessage(UINT message, LPARAM lParam);
    // Numbers the rows (lParam) and takes the column's texts for CompareRows.
    void RenumberRows(int column, SortContext& context);
    static int CALLBACK CompareRows(LPARAM first, LPARAM second, LPARAM context);
    void OnBeginLabelEdit(const NMLVDISPINFOW* info);
    void OnEndLabelEdit(const NMLVDISPINFOW* info);
    void UpdateMenus();
    void ShowListPopup();
    void UpdateStatusBar();
    void LoadSettings();
    void StartLoadThread();
    // The start-up load's worker: expands the list file there, hands the rows over in batches.
    void LoadThread(const std::wstring& listPath, CWindowSteps& steps, unsigned generation);
    // The delayed save's worker: writes the rows taken on the window's thread.
    // A failed write is posted back to window (kMsgPlaylistSaveFailed).
    static void AutoSaveThread(PlayListFileWriter& saver, unsigned sequence, const std::wstring& path,
                               const std::wstring& text, HWND window);
    void OnDelayedSaveFailed(unsigned sequence);
    void ReportSaveFailure(const std::wstring& path, bool tell);
    void AutoSaveTimerProc();
    void StopAutoSave();
    void ToggleDupDelete();
    void PlayFile(const std::wstring& path);
    void PlayRowAtCursor();
    void OpenContainingFolder();
    void OpenVideoPages();
    void DownloadLatest(UINT command);
    void MoveSelectedUp();
    void MoveSelectedDown();
    void EditSelectedName();
    void AddFilesByDialog();
    void AddFolderByDialog();
    void SelectFocusedRow();
    void DeselectAll();
    int Message(const std::wstring& text, UINT type, HWND owner = nullptr);
    // 0x9001 to the main window: its menus follow the list's state.
    void PostOwnerRefresh() const;
    std::wstring ListPathOrDefault() const;
    // The download window and its list, as the main window answers for them.
    HWND DownloadWindow() const;
    HWND DownloadList() const;

    NotifyTarget m_loadEnded;
    HWND m_list = nullptr;
    CPlayListViewSub m_listSub;
    ListViewPlayListRows m_rows;
    PlayListModel m_model{m_rows};
    CStatusBar m_statusBar;
    CAcceleratorTable m_accelerator;
    CMenuHandle m_popupMenu;
    CCursorHandle m_dragCursor;

    std::wstring m_playing;
    std::wstring m_listPath;
    bool m_changed = false;
    bool m_autoSave = false;
    bool m_noSortHeader = false;
    bool m_matchCase = false;
    int m_columnWidthName = 200;
    int m_columnWidthPath = 300;

    HWND m_findDialog = nullptr;
    FINDREPLACEW m_find = {};
    wchar_t m_findText[256] = {};
    UINT m_findMessage = 0;
    int m_findRow = -1;
    int m_sortDirection[3] = {2, 2, 0};

    bool m_autoSaveArmed = false;
    std::shared_ptr<PlayListFileWriter> m_saver;
    // The newest save issued (by its number in m_saver) and the file it writes.
    unsigned m_lastSave = 0;
    std::wstring m_lastSavePath;
    CWorkerThread m_saveThread;
    unsigned m_loadGeneration = 0;
    // The start-up load's steps on the window's thread.
    std::shared_ptr<CWindowSteps> m_steps = std::make_shared<CWindowSteps>();
    // Open batches of row changes (RowBatch).
    int m_rowBatches = 0;
};

// Rows change in a batch: the list does not redraw, and the menus and the status bar follow once at its
// end instead of after each row's notice (a visible list view under Wine repaints on every insert).
class CWndPlayList::RowBatch {
public:
    explicit RowBatch(CWndPlayList& window) : m_window(window) {
        if (m_window.m_rowBatches++ == 0 && m_window.m_list != nullptr) {
            SendMessageW(m_window.m_list, WM_SETREDRAW, FALSE, 0);
        }
    }
    ~RowBatch() {
        if (--m_window.m_rowBatches == 0 && m_window.m_list != nullptr) {
            SendMessageW(m_window.m_list, WM_SETREDRAW, TRUE, 0);
            m_window.UpdateMenus();
        }
    }
    RowBatch(const RowBatch&) = delete;
    RowBatch& operator=(const RowBatch&) = delete;

private:
    CWndPlayList& m_window;
};

// The process's one playlist window object.
CWndPlayList& GetPlayListWindow();
