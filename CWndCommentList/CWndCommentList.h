#pragma once
// The comment list window: every comment of the playing video (or of comment files the user opens)
// as a row of a report list, sorted, grouped and searched in place, with row actions that seek
// playback, copy texts and add NG filter entries through the main window.
//
// The window title is the busy mark: while a load or a sort runs it shows progress, and commands and
// list notifications are dropped. The rows live in the window's table (CommentListTable), which the
// list view asks for the texts it shows. Loads run on a worker that reads the comments and hands them
// in batches to the window's thread; a newer load makes an older one stop, so the list ends with the
// rows of the last request. The orders and searches are worked out by CommentListOrder on snapshots
// of the rows.
//
// Workers reach the window only through steps sent to it, and the object only inside those steps.
// Destroying the window stops them: no step is sent once it is being destroyed, and a send already
// under way is answered first. Destroy and the destructor then wait (bounded) for them to end.
//
// Thread use: UI thread (the window's).

#include "CWndCommentList/CommentListOrder.h"
#include "CWndCommentList/CommentListRows.h"
#include "CWndCommentList/CommentListTable.h"
#include "foundation/CCritSec.h"
#include "foundation/CStatusBar.h"
#include "foundation/CWndBase.h"
#include "foundation/Handles.h"
#include "foundation/PrivateMessages.h"
#include "foundation/WindowSteps.h"
#include "windows/CToolWindow.h"

#include <windows.h>
#include <commdlg.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CommentControl;
struct ExcludeList;

// Keeps the list's focused look when the focus leaves it.
class CWndCommentListSub : public CWndBase {
public:
    LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
};

// Made on first use (then its settings are read); its title is the application title + " - コメントリスト".
// At the program's end the settings are saved as the window goes, and its workers are waited for.
class CWndCommentList : public CToolWindow {
public:
    CWndCommentList();
    ~CWndCommentList() override;

    // The list's workers (loads, selections by ID) that have not ended.
    int GetWorkerCount() const { return m_link->steps->GetWorkerCount(); }
    HWND GetListView() const { return m_list; }
    HWND GetStatusBar() const { return m_statusBar.m_hWnd; }
    HWND GetDialogWindow() const override { return m_findDialog; }
    HACCEL GetAccelerator() const override { return m_accelerator.Get(); }
    std::vector<HWND> GetDialogKeyWindows() const override { return {m_findDialog}; }
    // The window title differs from the stored title while a load or a sort runs.
    bool IsBusy() const;
    // Neither busy nor waiting for a load asked for.
    bool IsIdle() const { return !IsBusy() && m_openLoad == 0; }
    // Runs the step now when the list is idle, else once the last load asked for has ended (dropped
    // when the window goes). UI thread.
    void RunWhenIdle(std::function<void()> step);
    // The column's texts, top row first.
    std::vector<std::wstring> ColumnTexts(int column) const;

    // Loading. LoadAsync lists the store's comments as they are now (copied here); the others read comment
    // files.
    bool LoadAsync(CommentControl& store);
    bool LoadFilesAsync(const std::vector<std::wstring>& paths);
    bool LoadFileAsync(const std::wstring& path);
    void OpenCommentFile();
    // Appends the rows of a comment file, or of comment XML text when no such file exists; false when
    // it holds no comment or cannot be read (logged, and a message box for a missing parser).
    bool LoadCommentXml(const std::wstring& source, int32_t count, int32_t start);
    // After LoadCommentXml appended newer comments: sorts again unless they already sit in order.
    bool RefreshAfterAppend();
    void ScrollToPlayPosition(int32_t positionMs);
    // Re-times the time column when the playing comment file is listed; false when nothing changes.
    // While a load runs it waits for the load's end, which applies the shift of that moment: rows
    // re-timed now would be re-timed again there.
    bool ApplyTimeShift(int32_t shiftMs);
    void ConfirmSortForAutoScroll();
    const std::vector<std::wstring>& GetLoadedFiles() const { return m_loadedFiles; }
    int64_t GetListTimeShift() const { return m_listTimeShift; }
    bool GetAutoScroll() const { return m_autoScroll; }
    bool GetAutoViewLastLine() const { return m_autoViewLastLine; }
    bool GetMatchCase() const { return m_matchCase; }

    // Sorting, grouping, selecting and finding.
    void SetSortMark(int key, int direction);
    bool Sort();
    void OnColumnClick(int column);
    void SortBySelection();
    void SortByPostCount();
    void SelectSameId(HWND owner, std::wstring id);
    void SelectSameIdAsync(const std::wstring& id);
    void ShowFindDialog();
    void FindUp();
    void FindDown();
    // 1 down, 2 up.
    void FindNext(int direction);
    const CSortKeyTable& GetSortKeys() const { return m_sortKeys; }

    // Row actions.
    void SeekToSelected();
    std::wstring GetSelectedText(int column) const;
    void CopySelection(int column, HWND owner);
    void AddExcludeId();
    void AddExcludeWord();
    void AddExcludeCommand();
    void AddFilterFromSelection(const ExcludeList& target, HWND list, HWND owner, int column);
    void SelectAll();

    void UpdateMenu(HMENU menu);
    void UpdateStatusText();

    LRESULT ToolWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    struct LoadRequest;
    // What the window shares with its workers; each worker keeps it alive, so one that outlives the
    // window (or the object) finds it still.
    struct WorkerLink {
        // The steps on the window's thread, and the workers that send them.
        std::shared_ptr<CWindowSteps> steps = std::make_shared<CWindowSteps>();
        std::atomic<unsigned> generation{0};
        // One load at a time works on the rows; a load that finds a newer one started gives way.
        CCritSec serial;

        bool IsCurrent(unsigned load) const { return load == generation.load(); }
    };
    bool RegisterWindowClass();
    bool CreateMainWindow();
    bool MakeWindow() override;
    void ReadSettings() override;
    void WriteSettings() override;
    void AfterDestroy() override;
    LRESULT OnCreate(HWND window);
    void OnDestroy();
    void OnSize();
    LRESULT OnNotify(NMHDR* header);
    // The list view's requests for the rows it shows, answered busy or not; false for other notes.
    bool AnswerListRequest(NMHDR* header, LRESULT& result);
    void OnCommand(UINT id);
    void OnDropFiles(HDROP drop);
    void OnCheckStateChanged(int row);
    void ShowContextMenu();
    void LoadSettings();
    std::wstring PlayingCommentPath() const;

    // As CWindowSteps::Run, for a load: the step runs only while the load is the latest.
    static bool RunLoadStep(WorkerLink& link, unsigned load, const std::function<void()>& step);
    // Starts a worker that the window's destruction stops and waits for.
    bool StartListWorker(const wchar_t* name, bool com, std::function<void()> body);
    // Ends the workers' way to the window: called as it is destroyed.
    void CloseWorkerLink();
    void WaitForWorkers(DWORD timeoutMs);
    bool StartLoad(LoadRequest request);
    // The loading worker; it touches the object only inside steps.
    void LoadThread(WorkerLink& link, const LoadRequest& request);
    // Worker or UI thread (load 0: a call of the main window's, which shows no progress); the object
    // only inside steps.
    bool LoadXmlSource(WorkerLink& link, const std::wstring& source, int32_t count, int32_t start, unsigned load,
                       const std::wstring& appTitle);
    // Appends rows [first, end) of a load's rows and gives the list view its new count (UI thread),
    // with the list's redraw left as it is.
    void InsertRows(const CCommentListRows& rows, size_t first, size_t end);
    // Appends one row to the table; the list view learns of it from InsertRows (UI thread).
    void InsertCommentItem(const CommentListRow& row);
    void ClearRows();
    // The store's chats (made into rows as the load was asked for), in batches with the progress
    // title; false when the load was overtaken or the window went. Worker.
    bool AddComments(WorkerLink& link, unsigned load, const CCommentListRows& rows);
    void BeginLoad();
    void EndLoad();
    bool ShiftRowTimes(int32_t shiftMs);
    void OrderAfterStoreLoad();
    // Polls every 500 ms until the window is idle, then selects the ID's rows. Worker; the object only
    // inside steps.
    void SelectSameIdThread(WorkerLink& link, const std::wstring& id);
    void ScrollLastRowIntoView();

    std::vector<bool> SelectedFlags() const;
    // Row r goes to place ranks[r], its selection and focus with it.
    void MoveRowsAndTheirStates(const std::vector<int>& ranks);
    // Puts the rows in the order of their ranks, under the busy title, with the list disabled.
    void ApplyRanks(const std::vector<int>& ranks, const std::function<void()>& afterSort = nullptr);
    void ClearSelection();
    void SelectRow(int row, bool focus);
    int FindMessageBox(const std::wstring& text);

    HWND m_list = nullptr;
    CCommentListRows m_rows;
    CStatusBar m_statusBar;
    CAcceleratorTable m_accelerator;
    CWndCommentListSub m_listSub;

    std::vector<std::wstring> m_loadedFiles;
    int64_t m_listTimeShift = 0;
    bool m_autoScroll = false;
    bool m_autoViewLastLine = true;
    bool m_matchCase = true;
    CSortKeyTable m_sortKeys;
    // The time text auto-scroll last looked for; it looks again only when the shown second changes.
    std::wstring m_lastScrollTarget;

    HWND m_findDialog = nullptr;
    UINT m_findMessage = 0;
    FINDREPLACEW m_find = {};
    int m_lastFound = -1;

    std::shared_ptr<WorkerLink> m_link = std::make_shared<WorkerLink>();
    bool m_menuRefreshPosted = false;
    // Set while a load keeps the list from redrawing.
    bool m_redrawOff = false;
    // Set from a load's first step on the window's thread to its last.
    bool m_loadRunning = false;
    // The number of the last load asked for until its end has run; 0 when none is open.
    unsigned m_openLoad = 0;
    // What waits for the list to be idle (RunWhenIdle).
    std::vector<std::function<void()>> m_idleSteps;
};

// The process's one comment list window object.
CWndCommentList& GetCommentListWindow();
