/*
 * Keeps the playlist window's rows in step with an .m3u list file. At start-up a worker expands
 * the list and hands rows back in batches through m_steps, while a generation counter makes the
 * steps of a superseded load do nothing. Saves run at once on the window thread (SaveM3u) or from
 * the delayed-save timer on a worker. A failed delayed save comes back as a posted message and is
 * matched to its list through m_lastSave and m_lastSavePath. m_changed marks rows not yet written;
 * New and Open offer to save while it is set, and every way of adding rows ends in AddFiles or the
 * model under a RowBatch.
 */
#include "windows/CWndPlayList.h"

#include "foundation/CBaseDebug.h"
#include "foundation/CIniFile.h"
#include "foundation/Dialogs.h"
#include "foundation/MainWindowMessages.h"
#include "foundation/PathUtil.h"
#include "foundation/Shell.h"
#include "foundation/StringUtil.h"
#include "foundation/TextFile.h"
#include "foundation/WindowUtil.h"
#include "windows/FileKindDialog.h"
#include "windows/PlayerSettings.h"
#include "windows/PlayListFiles.h"

#include <shellapi.h>
#include <shlobj.h>

// The playlist window's list file (the start-up load, saves, the delayed save) and the adding of rows.

namespace {

// Appended to the title while the start-up load runs; the finish step sets the title from
// GetTitle() rather than cutting this text off again.
const wchar_t kLoadingMark[] = L" - 読み込み中...";
// NotifyChanged kills and restarts the timer on every change, so a burst of edits leads to one
// save this long after the last of them.
constexpr UINT kAutoSaveDelayMs = 3000;
// Rows the loading worker hands over at a time: the window answers between batches.
constexpr size_t kLoadBatch = 500;

// Built once and shared by NewList, OpenListFile and SaveListAs.
const FileDialogFilter& ListFilter() {
    static const FileDialogFilter filter = {{L"プレイリストファイル(*.m3u)", L"*.m3u"}};
    return filter;
}

} // namespace

// ---- Loading and saving --------------------------------------------------------------------------------

void CWndPlayList::StartLoadThread() {
    // The mark goes up here, before the worker runs: a save or an add that comes first sees it.
    SetWindowTextW(m_hWnd, (GetWindowTextString(m_hWnd) + kLoadingMark).c_str());
    // The list stays disabled until the finish step, so the user cannot edit rows while batches
    // are still arriving.
    EnableWindow(m_list, FALSE);
    m_model.SetLoading(true);
    // Each start and each Clear raises the generation; steps that captured an older number skip
    // their inserts and the check-state restore.
    const unsigned generation = ++m_loadGeneration;
    // Copied so the worker reads the path as it was at start, not m_listPath, which NewList or
    // OpenListFile may change meanwhile.
    const std::wstring listPath = m_listPath;
    WorkerOptions options;
    options.name = L"PlayListLoad";
    m_steps->StartWorker(options,
                         [this, listPath, steps = m_steps, generation] { LoadThread(listPath, *steps, generation); });
}

// Runs on the worker: it expands the list file into paths and passes them on in slices, each slice
// as a step given to steps.Run.
void CWndPlayList::LoadThread(const std::wstring& listPath, CWindowSteps& steps, unsigned generation) {
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_LOWEST);
    const std::vector<std::wstring> paths = ExpandPlayListPath(listPath, L"*.*");
    // For example, 1,200 paths give three steps: rows 0–499, 500–999 and 1000–1199.
    for (size_t first = 0; first < paths.size(); first += kLoadBatch) {
        const size_t end = std::min(paths.size(), first + kLoadBatch);
        const std::function<void()> step = [this, &paths, first, end, generation] {
            if (generation == m_loadGeneration) {
                RowBatch batch(*this);
                m_model.InsertPaths(std::vector<std::wstring>(paths.begin() + first, paths.begin() + end), -1);
            }
        };
        // When Run reports false, the worker returns at once and the finish step below is never
        // queued.
        if (!steps.Run(step)) {
            return;
        }
    }
    // The title, the list's enabling and the loading flag are reset even for a stale generation,
    // so a list cleared during the load is still unlocked.
    const std::function<void()> finish = [this, generation] {
        if (generation == m_loadGeneration) {
            RowBatch batch(*this);
            m_model.RestoreCheckState(
                CIniFile(GetSettingsPath(), GetSection()).ReadString(GetSection(), L"ListCheckState", L""));
        }
        SetWindowTextW(m_hWnd, GetTitle().c_str());
        EnableWindow(m_list, TRUE);
        m_model.SetLoading(false);
        m_loadEnded.Post();
        UpdateMenus();
    };
    steps.Run(finish);
}

// Refuses an empty path, a running load or a window without its list, returning false. Otherwise
// the path, with .m3u added, becomes the current list path even if the write then fails; tell
// chooses whether a failure also shows a box.
bool CWndPlayList::SaveM3u(const std::wstring& path, bool tell) {
    if (path.empty() || IsLoading() || m_list == nullptr) {
        return false;
    }
    m_listPath = AddExtension(path, L".m3u");
    // Recording this write as the latest save makes OnDelayedSaveFailed ignore a failure from any
    // delayed save issued before it.
    m_lastSave = m_saver->Issue();
    m_lastSavePath = m_listPath;
    if (m_saver->Write(m_lastSave, m_listPath, BuildPlayListText(m_model.Paths(), m_listPath)) ==
        PlayListFileWriter::Result::Failed) {
        ReportSaveFailure(m_listPath, tell);
        return false;
    }
    m_changed = false;
    PostOwnerRefresh();
    return true;
}

// The rows are not in the file: the list stays changed, so that New and Open still offer to save it.
void CWndPlayList::ReportSaveFailure(const std::wstring& path, bool tell) {
    DebugLog() << L"Error : SaveM3u " << path << EndLine;
    if (tell) {
        Message(path + L"\n" + L"リストファイルの保存に失敗しました。", MB_OK | MB_ICONERROR);
    }
}

void CWndPlayList::OnDelayedSaveFailed(unsigned sequence) {
    // A save issued after it holds newer rows and answers for itself; a list opened or begun since is
    // another list.
    if (sequence != m_lastSave || m_listPath != m_lastSavePath) {
        return;
    }
    // AutoSaveTimerProc cleared the flag when it handed the rows to the worker; setting it again
    // lets New and Open offer to save them.
    m_changed = true;
    PostOwnerRefresh();
    ReportSaveFailure(m_lastSavePath, true);
}

// A true call restarts the delayed save when auto-save is on and tells the main window's script; a
// false call only stores the flag. Both refresh the owner's menus.
void CWndPlayList::NotifyChanged(bool changed) {
    m_changed = changed;
    if (changed) {
        if (m_autoSave && m_hWnd != nullptr) {
            KillTimer(m_hWnd, kAutoSaveTimer);
            // Records whether the timer really exists, so StopAutoSave only kills a timer that was
            // set.
            m_autoSaveArmed = SetTimer(m_hWnd, kAutoSaveTimer, kAutoSaveDelayMs, nullptr) != 0;
        }
        SendMainWindowStrings(L"vp.onChangePlayList();", L"JavaScript");
    }
    PostOwnerRefresh();
}

// Fires once per burst because the timer is stopped first. With no list path or during a load it
// returns before m_changed is cleared, so the rows stay marked unsaved.
void CWndPlayList::AutoSaveTimerProc() {
    StopAutoSave();
    const std::wstring listPath = m_listPath;
    if (listPath.empty() || IsLoading()) {
        return;
    }
    // The rows are taken here, on the window's thread; the worker only writes them.
    m_listPath = AddExtension(listPath, L".m3u");
    const std::wstring path = m_listPath;
    const std::wstring text = BuildPlayListText(m_model.Paths(), path);
    const unsigned sequence = m_saver->Issue();
    m_lastSave = sequence;
    m_lastSavePath = path;
    // The worker gets its own copies of the saver, the text and the window handle and never
    // touches the window object.
    std::shared_ptr<PlayListFileWriter> saver = m_saver;
    const HWND window = m_hWnd;
    WorkerOptions options;
    options.name = L"PlayListAutoSave";
    m_saveThread = StartWorker(
        options, [saver, sequence, path, text, window] { AutoSaveThread(*saver, sequence, path, text, window); });
    // Cleared before the write is done; a failure posts kMsgPlaylistSaveFailed with this sequence,
    // and OnDelayedSaveFailed sets the flag again.
    m_changed = false;
    PostOwnerRefresh();
}

// Runs on the worker; only a failure is reported, with the sequence in wParam, while success sends
// nothing.
void CWndPlayList::AutoSaveThread(PlayListFileWriter& saver, unsigned sequence, const std::wstring& path,
                                  const std::wstring& text, HWND window) {
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_LOWEST);
    if (saver.Write(sequence, path, text) == PlayListFileWriter::Result::Failed) {
        PostMessageW(window, kMsgPlaylistSaveFailed, sequence, 0);
    }
}

void CWndPlayList::StopAutoSave() {
    // A save that still runs is left to finish: it writes through a temporary file, and the saver
    // drops it when a newer list has been written meanwhile.
    if (m_autoSaveArmed && m_hWnd != nullptr) {
        KillTimer(m_hWnd, kAutoSaveTimer);
    }
    // Cleared even without a window, so a later NotifyChanged starts from an unarmed state.
    m_autoSaveArmed = false;
}

void CWndPlayList::PostOwnerRefresh() const {
    if (HWND main = GetMainWindow()) {
        PostMessageW(main, kMsgUpdateMenu, 0, 0);
    }
}

int CWndPlayList::Message(const std::wstring& text, UINT type, HWND owner) {
    // With no owner given, the box belongs to the playlist window; the app name is its caption,
    // and it is forced to the foreground.
    return MessageBoxW(owner != nullptr ? owner : m_hWnd, text.c_str(), GetAppSettings().appName.c_str(),
                       type | MB_TOPMOST | MB_SETFOREGROUND);
}

// A declined save goes on; an accepted save that fails stops here; cancelling the file dialog
// leaves the current list as it is.
void CWndPlayList::NewList() {
    // Rows that were to be saved and could not be are not thrown away.
    if (m_changed && Message(L"現在のリストは変更されています。\n変更を保存しますか？", MB_YESNO) == IDYES &&
        !SaveList()) {
        return;
    }
    std::wstring path;
    if (!ShowSaveFileDialog(L"", ListFilter(), m_hWnd, path) || path.empty()) {
        return;
    }
    // Clear(false) marks the list changed, so the new, empty list counts as unsaved until it is
    // written.
    Clear(false);
    m_listPath = AddExtension(path, L".m3u");
    UpdateMenus();
}

void CWndPlayList::OpenListFile(HWND owner, const std::wstring& given) {
    // A window not yet created is created hidden, so a list can be opened without showing it.
    if (m_list == nullptr && !Show(SW_HIDE)) {
        return;
    }
    if (m_changed && Message(L"現在のリストは変更されています。\n変更を保存しますか？", MB_YESNO, owner) == IDYES &&
        !SaveList()) {
        return;
    }
    std::wstring path = given;
    if (path.empty() && !ShowOpenFileDialog(owner != nullptr ? owner : m_hWnd, path, ListFilter())) {
        return;
    }
    // The dialog can succeed with no file name.
    if (path.empty()) {
        return;
    }
    Clear(false);
    m_listPath = path;
    AddFiles(path, -1, L"*.*");
    // Set directly, not through NotifyChanged: Clear marked the list changed, yet a freshly opened
    // list has nothing unsaved.
    m_changed = false;
    PostOwnerRefresh();
    UpdateMenus();
}

bool CWndPlayList::SaveList() {
    // An empty or unchanged list counts as saved, which lets NewList and OpenListFile go on
    // without writing anything.
    if (m_model.Count() == 0 || !m_changed) {
        return true;
    }
    // The changed flag goes only with a list that was written.
    return m_listPath.empty() ? SaveListAs() : SaveM3u(m_listPath, true);
}

bool CWndPlayList::SaveListAs() {
    if (m_model.Count() == 0) {
        return false;
    }
    std::wstring path;
    // Cancelling the dialog returns false, and the caller then stops.
    return ShowSaveFileDialog(L"", ListFilter(), m_hWnd, path) && !path.empty() && SaveM3u(path, true);
}

void CWndPlayList::Clear(bool confirm) {
    if (m_list == nullptr) {
        return;
    }
    if (confirm &&
        Message(L"[" + GetFileName(m_listPath) + L"]\n" + L"このファイルのリストデータを全てクリアしますか？",
                MB_YESNO | MB_DEFBUTTON2) != IDYES) {
        return;
    }
    // Marked before the rows go, which also restarts the delayed save.
    NotifyChanged(true);
    // A start-up load still running would add the old list's rows to the emptied (or next) list.
    ++m_loadGeneration;
    RowBatch batch(*this);
    m_model.Clear();
}

// ---- Adding --------------------------------------------------------------------------------------------

LRESULT CWndPlayList::AddPath(const std::wstring& path, bool refuseDuplicate) {
    // Returns -1 when the window cannot be made or the kind dialog is cancelled, and 0 otherwise,
    // a refused duplicate included.
    if (m_hWnd == nullptr && !Show(SW_HIDE)) {
        return -1;
    }
    if (refuseDuplicate && IsPathInList(path)) {
        DebugLog() << L"同じ動画IDの動画が既に登録されています : " << path << EndLine;
        return 0;
    }
    std::wstring mask = L"*.*";
    if (IsFolder(path)) {
        // For a folder the user picks which kinds of file to take; an empty answer means cancel.
        mask = CDlgSelectKind(GetSettingsPath()).DoModal(m_hWnd);
        if (mask.empty()) {
            return -1;
        }
    }
    NotifyChanged(true);
    AddFiles(path, -1, mask);
    return 0;
}

int CWndPlayList::AddFiles(const std::wstring& path, int insertAt, const std::wstring& mask) {
    RowBatch batch(*this);
    return m_model.AddFiles(path, insertAt, mask);
}

int CWndPlayList::AddFile(const std::wstring& path, int insertAt) {
    RowBatch batch(*this);
    // The list file itself never becomes a row.
    if (IsPlayListFile(path)) {
        return m_model.AddFiles(path, insertAt, L"*.*");
    }
    return m_model.InsertPaths({path}, insertAt);
}

// Returns false for a path that is not a list file, so the caller can treat it another way; true
// does not say that any rows were added.
bool CWndPlayList::LoadM3u(const std::wstring& path, int insertAt) {
    if (!IsPlayListFile(path)) {
        return false;
    }
    AddFile(path, insertAt);
    return true;
}

int CWndPlayList::DeleteDuplicates(const std::wstring& path, int keepIndex) {
    RowBatch batch(*this);
    return m_model.DeleteDuplicates(path, keepIndex);
}

int CWndPlayList::ReplacePath(const std::wstring& oldPath, const std::wstring& newPath) {
    // Only a replacement that changed at least one row marks the list changed.
    const int changed = m_model.ReplacePath(oldPath, newPath);
    if (changed > 0) {
        NotifyChanged(true);
    }
    return changed;
}

void CWndPlayList::AddFilesByDialog() {
    const FileDialogFilter filter = {{L"動画ファイル", GetAppSettings().movieFileMask},
                                     {L"コメントファイル(*.xml)", L"*.xml"},
                                     {L"すべてのファイル(*.*)", L"*.*"}};
    std::wstring path;
    if (ShowOpenFileDialog(m_hWnd, path, filter) && !path.empty()) {
        NotifyChanged(true);
        // The mask is all files whatever filter the dialog showed, since the chosen file is taken
        // as it is.
        AddFiles(path, -1, L"*.*");
    }
}

void CWndPlayList::AddFolderByDialog() {
    std::wstring folder;
    // The folder dialog opens in the current list's folder.
    if (!ShowFolderDialog(L"リストに追加するフォルダを選択して下さい。", GetDirectoryPath(m_listPath), m_hWnd, folder,
                          BIF_RETURNONLYFSDIRS) ||
        folder.empty()) {
        return;
    }
    const std::wstring mask = CDlgSelectKind(GetSettingsPath()).DoModal(m_hWnd);
    if (!mask.empty()) {
        NotifyChanged(true);
        AddFiles(folder, -1, mask);
    }
}

void CWndPlayList::OnDropFiles(HDROP drop) {
    // Passing 0xFFFFFFFF as the index asks only for the number of dropped items.
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    std::wstring mask;
    bool added = false;
    for (UINT i = 0; i < count; ++i) {
        const std::wstring path = GetDroppedFileName(drop, i);
        if (IsFolder(path)) {
            // The kind dialog is asked once per drop, at the first folder; cancelling it ends the
            // loop, and files already handled stay added.
            if (mask.empty()) {
                mask = CDlgSelectKind(GetSettingsPath()).DoModal(m_hWnd);
                if (mask.empty()) {
                    break;
                }
            }
            // Each ;-separated piece is added on its own, e.g. a mask "*.mp4;*.flv" means two
            // AddFiles calls for the folder.
            for (const std::wstring& piece : Split(mask, L";", true)) {
                added = AddFiles(path, -1, piece) > 0 || added;
            }
        } else if (IsPlayListFile(path)) {
            // A dropped list file replaces the list instead; OpenListFile already cleared
            // m_changed, so the earlier adds must not mark it changed again.
            OpenListFile(m_hWnd, path);
            added = false;
            break;
        } else {
            added = AddFiles(path, -1, L"*.*") > 0 || added;
        }
    }
    if (added) {
        NotifyChanged(true);
    } else {
        PostOwnerRefresh();
    }
    // Reached on every path, the breaks included, so the drop handle is always released.
    DragFinish(drop);
    UpdateMenus();
}
