// Loading the comment list's rows, following the play position and the comment time shift.
#include "CWndCommentList/CWndCommentList.h"

#include "engine/CCommentFilter.h"
#include "engine/CommentControl.h"
#include "foundation/CBaseDebug.h"
#include "foundation/CWorkerThread.h"
#include "foundation/Dialogs.h"
#include "foundation/Exception.h"
#include "foundation/MainWindowMessages.h"
#include "windows/PlayerSettings.h"

#include <commctrl.h>

#include <algorithm>

namespace {

// Progress goes to the title every this many comments; rows reach the window in batches as large.
constexpr int32_t kProgressStep = 250;

const wchar_t kLoadingTitle[] = L"リストデータ読み込み中...";

} // namespace

struct CWndCommentList::LoadRequest {
    unsigned generation = 0;
    bool fromStore = false;
    // The rows of the store's chats, made as the load is asked for: the worker never reads the store,
    // which the next comment load replaces and the program's end destroys.
    std::shared_ptr<const CCommentListRows> rows;
    std::vector<std::wstring> paths;
    std::wstring appTitle;
};

bool CWndCommentList::LoadAsync(CommentControl& store) {
    LoadRequest request;
    request.fromStore = true;
    {
        // Rows rather than copies of the chats: their texts come in a few large blocks, which go back
        // whole when the load ends, where as many small strings would stay behind in the heap.
        auto rows = std::make_shared<CCommentListRows>();
        CommentControl::Access access(store);
        for (const CommentRecord& record : access.Comments()) {
            rows->Append(record.chat);
        }
        request.rows = std::move(rows);
    }
    // Set before the worker starts: its re-timing compares them with the playing comment file.
    m_loadedFiles = {PlayingCommentPath()};
    StartLoad(std::move(request));
    return true;
}

bool CWndCommentList::LoadFilesAsync(const std::vector<std::wstring>& paths) {
    m_loadedFiles = paths;
    LoadRequest request;
    request.paths = paths;
    return StartLoad(std::move(request));
}

bool CWndCommentList::LoadFileAsync(const std::wstring& path) {
    return LoadFilesAsync({path});
}

void CWndCommentList::OpenCommentFile() {
    std::wstring path;
    if (ShowOpenFileDialog(m_hWnd, path, {{L"コメントファイル", L"*.xml"}})) {
        LoadFileAsync(path);
    }
}

bool CWndCommentList::StartLoad(LoadRequest request) {
    request.generation = ++m_link->generation;
    request.appTitle = GetAppTitle();
    m_openLoad = request.generation;
    std::shared_ptr<WorkerLink> link = m_link;
    if (!StartListWorker(L"CWndCommentList::LoadThread", true,
                         [this, link, request = std::move(request)] { LoadThread(*link, request); })) {
        m_openLoad = 0;
        return false;
    }
    return true;
}

void CWndCommentList::RunWhenIdle(std::function<void()> step) {
    if (m_hWnd == nullptr) {
        return;
    }
    if (IsIdle()) {
        step();
        return;
    }
    m_idleSteps.push_back(std::move(step));
}

void CWndCommentList::BeginLoad() {
    SendMessageW(m_list, WM_SETREDRAW, FALSE, 0);
    m_redrawOff = true;
    ClearRows();
    EnableWindow(m_list, FALSE);
    SetWindowTextW(m_hWnd, kLoadingTitle);
    m_lastScrollTarget.clear();
    m_loadRunning = true;
}

void CWndCommentList::EndLoad() {
    m_loadRunning = false;
    EnableWindow(m_list, TRUE);
    SetWindowTextW(m_hWnd, GetTitle().c_str());
    SendMessageW(m_list, WM_SETREDRAW, TRUE, 0);
    m_redrawOff = false;
    InvalidateRect(m_list, nullptr, TRUE);
    UpdateMenu(nullptr);
}

void CWndCommentList::LoadThread(WorkerLink& link, const LoadRequest& request) {
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
    const unsigned load = request.generation;
    CAutoLock serial(link.serial);
    // A newer request started meanwhile (or the window went): its rows are the ones that count.
    if (!RunLoadStep(link, load, [this] { BeginLoad(); })) {
        return;
    }
    bool complete = true;
    if (request.fromStore) {
        complete = AddComments(link, load, *request.rows) && RunLoadStep(link, load, [this] { OrderAfterStoreLoad(); });
    } else {
        for (const std::wstring& path : request.paths) {
            if (!LoadXmlSource(link, path, -1, -1, load, request.appTitle)) {
                complete = false;
                break;
            }
        }
        if (complete) {
            complete = RunLoadStep(link, load, [this] {
                m_listTimeShift = 0;
                ShiftRowTimes(GetAppSettings().CommentTimeShift);
                Sort();
            });
        }
    }
    // A load that a newer one overtook leaves the rows and the busy state to it.
    RunLoadStep(link, load, [this, complete, load] {
        EndLoad();
        if (complete && m_autoViewLastLine) {
            ScrollLastRowIntoView();
        }
        if (m_openLoad == load) {
            m_openLoad = 0;
            std::vector<std::function<void()>> steps;
            steps.swap(m_idleSteps);
            for (const std::function<void()>& step : steps) {
                step();
            }
        }
    });
}

bool CWndCommentList::AddComments(WorkerLink& link, unsigned load, const CCommentListRows& rows) {
    const size_t count = static_cast<size_t>(rows.Count());
    const std::wstring total = std::to_wstring(count);
    for (size_t first = 0; first < count;) {
        // Up to and including the next index that is a multiple of the step.
        const size_t end = std::min(count, (first / kProgressStep + 1) * kProgressStep + 1);
        // The step reads the worker's rows while the worker waits for it.
        const bool inserted = RunLoadStep(link, load, [&] {
            InsertRows(rows, first, end);
            if ((end - 1) % kProgressStep == 0 && end - 1 > 0) {
                SetWindowTextW(m_hWnd, (L"ファイル読み込み中..." + std::to_wstring(end - 1) + L"/" + total).c_str());
            }
        });
        if (!inserted) {
            return false;
        }
        first = end;
    }
    return true;
}

void CWndCommentList::OrderAfterStoreLoad() {
    // The store's chats carry their times before the shift: the list starts from none, then follows it.
    m_listTimeShift = 0;
    ShiftRowTimes(GetAppSettings().CommentTimeShift);
    const int key = m_sortKeys.CurrentKey();
    if (key == -1) {
        SetSortMark(comment_column::kNo, 1);
        Sort();
        SetSortMark(comment_column::kNo, 0);
    } else if (!(key == comment_column::kTime && m_sortKeys.Direction(key) == 1)) {
        Sort();
    }
}

void CWndCommentList::ScrollLastRowIntoView() {
    const int count = static_cast<int>(SendMessageW(m_list, LVM_GETITEMCOUNT, 0, 0));
    if (count > 0) {
        SendMessageW(m_list, LVM_ENSUREVISIBLE, count - 1, TRUE);
    }
}

void CWndCommentList::InsertRows(const CCommentListRows& rows, size_t first, size_t end) {
    for (size_t i = first; i < end && i < static_cast<size_t>(rows.Count()); ++i) {
        InsertCommentItem(rows.Row(static_cast<int>(i)));
    }
    // New rows come at the end: nothing above them moves, and the list stays where it is scrolled.
    SendMessageW(m_list, LVM_SETITEMCOUNT, m_rows.Count(), LVSICF_NOINVALIDATEALL | LVSICF_NOSCROLL);
}

void CWndCommentList::InsertCommentItem(const CommentListRow& row) {
    m_rows.AppendRow(row);
}

void CWndCommentList::ClearRows() {
    m_rows.Clear();
    // Its note clears the table again, as it does when someone else empties the list.
    SendMessageW(m_list, LVM_DELETEALLITEMS, 0, 0);
}

bool CWndCommentList::LoadCommentXml(const std::wstring& source, int32_t count, int32_t start) {
    return LoadXmlSource(*m_link, source, count, start, 0, GetAppTitle());
}

bool CWndCommentList::LoadXmlSource(WorkerLink& link, const std::wstring& source, int32_t count, int32_t start,
                                    unsigned load, const std::wstring& appTitle) {
    const bool filtering = GetAppSettings().EnableFilter && !GetCommentFilter().IsFilterEmpty();
    std::function<bool(ChatData&)> keep;
    if (filtering) {
        keep = [](ChatData& chat) { return GetCommentFilter().IsCommentAllowed(chat); };
    }
    CommentListXml xml;
    try {
        // Called by the main window on its own thread, COM is already there; the worker has its own.
        if (!ReadCommentListXml(source, count, start, keep, [](const std::wstring& line) { LogViaMainWindow(line); },
                                xml)) {
            return false;
        }
    } catch (const utl::exception::CException& error) {
        DebugLog() << error.text << EndLine;
        const std::wstring text = L"コメントデータ読み込み中に例外が発生しました。\n\n"
                                  L"MSXMLがインストールされていない、または、古いMSXMLを使用する設定になっている可能性があります。\n"
                                  L"MSXML2.DLL以降が使用できる状態にして下さい。\n\n" +
                                  error.text + L"\n";
        MessageBoxW(link.steps->GetWindow(), text.c_str(), appTitle.c_str(), MB_OK | MB_TOPMOST | MB_SETFOREGROUND);
        return false;
    }
    const std::wstring total = std::to_wstring(xml.range.count);
    CCommentListRows rows;
    for (const ChatData& chat : xml.chats) {
        rows.Append(chat);
    }
    std::vector<ChatData>().swap(xml.chats);
    const size_t rowCount = static_cast<size_t>(rows.Count());
    for (size_t first = 0; first < rowCount;) {
        const size_t end = std::min(rowCount, first + kProgressStep);
        const auto insert = [&] {
            InsertRows(rows, first, end);
            // Only a load shows progress: a call of the main window's has no one to give the title back.
            if (load != 0 && end < rowCount) {
                SetWindowTextW(m_hWnd, (L"リスト読み込み中..." + std::to_wstring(end) + L"/" + total).c_str());
            }
        };
        if (load != 0 ? !RunLoadStep(link, load, insert) : !link.steps->Run(insert)) {
            return load == 0;
        }
        first = end;
    }
    return true;
}

bool CWndCommentList::RefreshAfterAppend() {
    const int key = m_sortKeys.CurrentKey();
    if (key != -1) {
        const bool alreadyInOrder =
            (key == comment_column::kNo || key == comment_column::kPostTime) && m_sortKeys.Direction(key) == 1;
        if (!alreadyInOrder) {
            Sort();
            return true;
        }
    }
    if (m_autoViewLastLine) {
        ScrollLastRowIntoView();
    }
    return true;
}

void CWndCommentList::ScrollToPlayPosition(int32_t positionMs) {
    if (m_hWnd == nullptr || !m_autoScroll || m_sortKeys.Direction(comment_column::kTime) == 0 || IsBusy()) {
        return;
    }
    const std::wstring target = FormatVposTime(positionMs / 10);
    // Positions arrive many times a second; the rows change only when the shown second does.
    if (target == m_lastScrollTarget) {
        return;
    }
    m_lastScrollTarget = target;
    const int row = m_rows.FindPlayPositionRow(positionMs);
    if (row >= 0) {
        SendMessageW(m_list, LVM_ENSUREVISIBLE, row, TRUE);
    }
}

void CWndCommentList::ConfirmSortForAutoScroll() {
    m_autoScroll = !m_autoScroll;
    if (!m_autoScroll) {
        return;
    }
    m_lastScrollTarget.clear();
    if (m_sortKeys.Direction(comment_column::kTime) == 0) {
        const int answer =
            MessageBoxW(m_hWnd,
                        L"自動スクロールを有効にするには、リスト項目を表示時間順に並び替える必要があります。\n"
                        L"並び替えを行いますか？",
                        GetAppTitle().c_str(), MB_YESNO | MB_TOPMOST | MB_SETFOREGROUND);
        if (answer == IDYES) {
            SetSortMark(comment_column::kTime, 1);
            Sort();
        }
    }
}

bool CWndCommentList::ApplyTimeShift(int32_t shiftMs) {
    return !m_loadRunning && ShiftRowTimes(shiftMs);
}

bool CWndCommentList::ShiftRowTimes(int32_t shiftMs) {
    const std::wstring playing = PlayingCommentPath();
    if (m_list == nullptr || shiftMs == m_listTimeShift ||
        std::find(m_loadedFiles.begin(), m_loadedFiles.end(), playing) == m_loadedFiles.end()) {
        return false;
    }
    m_rows.ShiftTimes(shiftMs, m_listTimeShift);
    InvalidateRect(m_list, nullptr, TRUE);
    m_listTimeShift = shiftMs;
    m_lastScrollTarget.clear();
    return true;
}

void CWndCommentList::OnCheckStateChanged(int row) {
    if (row >= 0) {
        const UINT state = static_cast<UINT>(SendMessageW(m_list, LVM_GETITEMSTATE, row, LVIS_STATEIMAGEMASK));
        const bool marked = (state >> 12) == 1;
        if (row < m_rows.Count() && (m_rows.Row(row).checkMark != 0) != marked) {
            m_rows.SetCheckMark(row, marked);
            SendMessageW(m_list, LVM_REDRAWITEMS, row, row);
        }
    }
    // The status text follows with the menu refresh that the notification posts.
}
