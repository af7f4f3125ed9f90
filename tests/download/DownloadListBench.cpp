// Prints the time the real download window takes to load a saved list of 5,000 rows (from its
// creation until the load has ended), to save it as the auto-save does (on a worker) and as the close
// does (on the window's thread, with the except list), each beside its goal, the time of the whole
// close (the settings, the list, the window), and whether every file written is the file read. Then
// the time four commands take on the 5,000 rows of the real window (moving a fifth of the rows up one
// place, pause all, start all, remove all completed), each beside the same row writes into a bare list
// view with its redraw off in the same run, against the goal. Three runs; the medians are held against the goals.
// Run: scripts/bench-download-list.sh

#include "app/PlayerHost.h"
#include "CWndDownload/CWndDownload.h"
#include "CWndDownload/DownloadCommands.h"
#include "CWndDownload/DownloadListFile.h"
#include "CWndDownload/DownloadListRow.h"
#include "CWndDownload/DownloadResource.h"
#include "foundation/CBaseDebug.h"
#include "foundation/CWorkerThread.h"
#include "foundation/ListView.h"
#include "foundation/MainWindowMessages.h"
#include "foundation/PrivateMessages.h"
#include "foundation/TextFile.h"
#include "tests/support/BenchClock.h"
#include "tests/support/SavedSettings.h"
#include "tests/support/TestSupport.h"
#include "windows/PlayerSettings.h"

#include <windows.h>
#include <commctrl.h>
#include <objbase.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

CBaseDebug& DebugLog() {
    static CBaseDebug log;
    return log;
}

namespace {

// Also the count Open demands after a load, and the base of the 3,750 rows expected once a quarter
// of them are removed.
constexpr int kRows = 5000;
// Odd, so Median's middle element, index 1 of 3, is the true median.
constexpr int kRuns = 3;
// Goals in seconds; Within passes a value equal to its goal.
constexpr double kLoadGoal = 2.0;
constexpr double kSaveGoal = 0.5;
constexpr double kCommandGoal = 0.5;

using testing_support::Seconds;

// The main window as the download window meets it: it forwards the download block.
LRESULT CALLBACK MainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Until Open stores the download window's handle in GWLP_USERDATA, the pointer is null and
    // block messages return 0. SendMessageW runs the download window's handler before this
    // returns.
    if (message >= kDownloadBlock && message < kDownloadBlock + kBlockSize) {
        const auto target = reinterpret_cast<HWND>(GetWindowLongPtrW(window, GWLP_USERDATA));
        return target != nullptr ? SendMessageW(target, message, wParam, lParam) : 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// A saved list as users have them: ticked, unticked, done and deleted rows, titles with commas,
// folders inside and outside the program folder.
std::wstring MakeSavedList() {
    // Each row's kind is picked by i % 4, so 1,250 rows of each kind are interleaved; row 6, for
    // example, takes case 2.
    std::wstring text;
    for (int i = 0; i < kRows; ++i) {
        const std::wstring n = std::to_wstring(i);
        // 1000000 + i keeps each id unique and seven digits long for i from 0 to 4,999.
        const std::wstring id = L"sm" + std::to_wstring(1000000 + i);
        switch (i % 4) {
        case 0:
            text += id + L",7,.\\save\\\\COMMA\\\\" + n + L",題名\\\\COMMA\\\\ その" + n + L",.\\save\\v" + n +
                    L".mp4,.\\save\\c" + n + L".xml,\n";
            break;
        case 1:
            text += id + L",2151,D:\\動画,完了した動画 " + n + L",D:\\動画\\v" + n + L".mp4,,country=\"jp\"\n";
            break;
        case 2:
            text += id + L",34,D:\\動画,消えた動画 " + n + L",,,-deleted\n";
            break;
        default:
            // Rows whose title, file and comment fields are all empty.
            text += id + L",6,D:\\動画,,,,\n";
            break;
        }
    }
    return text;
}

// A time of -1 means it was not measured; main stops at the first run whose load or auto-save is
// below zero. same starts false, so a run that never opened does not count as matching.
struct Run {
    double load = -1;
    double autoSave = -1;
    double closeSave = -1;
    double close = -1;
    bool same = false;
};

// The main window and the download window of one run over the saved list.
class ListWindow {
public:
    // The list file is written before Init and Show so the window finds it when it loads.
    // RegisterClassW's result is ignored, so the second and later ListWindows reuse the class
    // registered by the first.
    ListWindow(const std::wstring& folder, const std::wstring& savedList) {
        WriteTextFile(folder + L"\\DownList.dat", savedList);
        WNDCLASSW wc = {};
        wc.lpfnWndProc = MainProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"VelaDownloadListBenchMain";
        RegisterClassW(&wc);
        m_main = CreateWindowW(wc.lpszClassName, L"", WS_OVERLAPPED, 0, 0, 100, 100, nullptr, nullptr, wc.hInstance,
                               nullptr);
        SetMainWindow(m_main);
        m_window.Init(GetPlayerHost(), L"VelaPlayer", folder + L"\\velaplayer.ini");
    }
    // Teardown runs in reverse of construction: the download window first, then the main-window
    // link, then the main window.
    ~ListWindow() {
        m_window.Destroy();
        SetMainWindow(nullptr);
        DestroyWindow(m_main);
    }
    // Creates the window and waits for the saved list; false (and a line) when it did not come.
    bool Open() {
        // Checked before the handle is stored, so messages the download window sends during Show
        // get 0 from MainProc.
        if (m_main == nullptr || !m_window.Show(SW_HIDE)) {
            std::printf("the download window did not open\n");
            return false;
        }
        SetWindowLongPtrW(m_main, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(m_window.GetHandle()));
        // The wait pumps this thread's messages, since both windows belong to it; 60000 is the
        // limit given to PumpMessagesUntil.
        if (!testing_support::PumpMessagesUntil([&] { return m_window.IsListLoaded(); }, 60000)) {
            std::printf("the saved list did not load\n");
            return false;
        }
        // A load that ended with a different row count fails the run, so the timings always cover
        // all 5,000 rows.
        if (ListView_GetItemCount(m_window.GetListView()) != kRows) {
            std::printf("%d rows loaded, not %d\n", ListView_GetItemCount(m_window.GetListView()), kRows);
            return false;
        }
        return true;
    }
    CWndDownload& Window() { return m_window; }

private:
    HWND m_main = nullptr;
    CWndDownload m_window;
};

// The load time starts after the constructor, so it covers Show and the load, not the file write
// or Init.
Run TimeRun(const std::wstring& folder, const std::wstring& savedList) {
    Run run;
    const std::wstring listPath = folder + L"\\DownList.dat";
    ListWindow opened(folder, savedList);
    const double start = Seconds();
    if (!opened.Open()) {
        return run;
    }
    run.load = Seconds() - start;
    CWndDownload& window = opened.Window();

    // Deleted before each save, so the file compared afterwards is the one that save wrote.
    DeleteFileW(listPath.c_str());
    // Both timed saves use this same target; they differ only in the last argument, true for the
    // worker save and false for the one on this thread.
    DownloadListTarget target;
    target.window = window.GetHandle();
    target.list = window.GetListView();
    target.caption = window.GetTitle();
    target.programFolder = folder;
    target.settingsDatPath = folder + L"\\settings.dat";
    bool saved = false;
    const double saveStart = Seconds();
    // The worker lowers its own priority, so the timing includes running at the lowest priority.
    CWorkerThread saver = StartWorker(WorkerOptions{L"SaveListThread"}, [&] {
        SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_LOWEST);
        saved = SaveDownloadList(target, listPath, true);
    });
    // Waiting with no limit makes the time cover the whole save; saved is written on the worker
    // and read only after the wait.
    saver.Wait(INFINITE);
    run.autoSave = Seconds() - saveStart;
    std::wstring written;
    ReadTextFile(listPath, written);
    // The text must match the generated list exactly, so any reordered row or changed escaping
    // counts as a difference.
    run.same = saved && written == savedList;

    // The save at the close, on the window's thread, with the except list.
    DeleteFileW(listPath.c_str());
    const double closeSaveStart = Seconds();
    saved = SaveDownloadList(target, listPath, false);
    run.closeSave = Seconds() - closeSaveStart;
    ReadTextFile(listPath, written);
    run.same = run.same && saved && written == savedList;

    // The file is deleted again, so same only stays true if Destroy itself writes the list.
    DeleteFileW(listPath.c_str());
    const double closeStart = Seconds();
    window.Destroy();
    run.close = Seconds() - closeStart;
    ReadTextFile(listPath, written);
    run.same = run.same && written == savedList;
    return run;
}

// Every fifth row but the first selected, as a user selects rows to move.
std::vector<bool> MoveSelection() {
    // Rows 5, 10, … 4,995 are selected, 999 rows in all; row 0 stays unselected.
    std::vector<bool> selected(kRows);
    for (int row = 5; row < kRows; row += 5) {
        selected[row] = true;
    }
    return selected;
}

// A plain hidden list view with the download list's columns and check boxes, holding a copy of the rows.
class BareList {
public:
    // The copy is made before any command runs, so both lists start from the same loaded rows.
    explicit BareList(HWND source) {
        // The popup parent is never shown, so the list view stays hidden despite WS_VISIBLE.
        m_parent = CreateWindowW(L"STATIC", L"", WS_POPUP, 0, 0, 600, 300, nullptr, nullptr, nullptr, nullptr);
        m_list = CreateWindowExW(0, WC_LISTVIEWW, L"", WS_CHILD | WS_VISIBLE | LVS_REPORT, 0, 0, 600, 300, m_parent,
                                 nullptr, nullptr, nullptr);
        ListView_SetExtendedListViewStyle(m_list, LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
        InsertDownloadListColumns(m_list);
        const int count = ListView_GetItemCount(source);
        // Redraw stays off for all 5,000 inserts and is turned back on once at the end.
        SendMessageW(m_list, WM_SETREDRAW, FALSE, 0);
        for (int row = 0; row < count; ++row) {
            InsertListItem(row, GetListItemText(source, row, 0), m_list);
            for (int column = 1; column < kDownloadColumnCount; ++column) {
                SetListItemText(GetListItemText(source, row, column), column, m_list, row);
            }
            SetListItemParam(m_list, row, GetListItemParam(source, row));
            SetDownloadRowTicked(m_list, row, IsDownloadRowTicked(source, row));
        }
        SendMessageW(m_list, WM_SETREDRAW, TRUE, 0);
    }
    ~BareList() { DestroyWindow(m_parent); }
    HWND List() const { return m_list; }

private:
    HWND m_parent = nullptr;
    HWND m_list = nullptr;
};

// The rows read and written back in their moved order, as a move rewrites them.
void BareMove(HWND list, const std::vector<bool>& selected, int target) {
    // Holds what the move carries for one row: every column's text, the item data and the tick.
    struct Row {
        std::vector<std::wstring> texts;
        LPARAM data = 0;
        bool ticked = false;
    };
    // Every row is read before any is written, since writing in place would overwrite rows still
    // to be read.
    const int count = ListView_GetItemCount(list);
    std::vector<Row> rows(count);
    for (int row = 0; row < count; ++row) {
        for (int column = 0; column < kDownloadColumnCount; ++column) {
            rows[row].texts.push_back(GetListItemText(list, row, column));
        }
        rows[row].data = GetListItemParam(list, row);
        rows[row].ticked = IsDownloadRowTicked(list, row);
    }
    const DownloadRowMove move = PlanDownloadRowMove(selected, target);
    // move.order[row] gives the source row for each destination, and every row is rewritten, so
    // the cost covers all rows, not just the moved ones.
    for (int row = 0; row < count; ++row) {
        const Row& from = rows[move.order[row]];
        for (int column = 0; column < kDownloadColumnCount; ++column) {
            SetListItemText(from.texts[column], column, list, row);
        }
        SetListItemParam(list, row, from.data);
        SetDownloadRowTicked(list, row, from.ticked);
    }
}

// The rows "全て開始" ticks: all but the done ones and the deleted errors.
void BareTickStartable(HWND list) {
    // Done rows are skipped; an error row is skipped only when it has option text, so an error row
    // without it is still ticked.
    const int count = ListView_GetItemCount(list);
    for (int row = 0; row < count; ++row) {
        const WORD status = GetItemStatusOf(GetListItemParam(list, row));
        if (status != kDownloadStatusDone && !(status == kDownloadStatusError && HasItemOptionText(list, row))) {
            SetDownloadRowTicked(list, row, true);
        }
    }
}

void BareRemoveDone(HWND list) {
    // The count is read again on each pass, and row only advances when a row is kept, because a
    // deletion moves the next row into the same index.
    for (int row = 0; row < ListView_GetItemCount(list);) {
        if (GetItemStatusOf(GetListItemParam(list, row)) == kDownloadStatusDone) {
            ListView_DeleteItem(list, row);
        } else {
            ++row;
        }
    }
}

// -1 marks a command that was not timed; main treats a -1 for the last command as a failed run.
struct CommandTimes {
    double window[4] = {-1, -1, -1, -1};
    double bare[4] = {-1, -1, -1, -1};
    bool same = false; // the window's rows end as the bare list's
};
// Same order as the commands and bareSteps arrays in TimeCommands.
const char* const kCommandNames[4] = {"move a fifth of the rows", "pause all", "start all", "remove all completed"};

CommandTimes TimeCommands(const std::wstring& folder, const std::wstring& savedList) {
    CommandTimes times;
    ListWindow run(folder, savedList);
    if (!run.Open()) {
        return times;
    }
    CWndDownload& window = run.Window();
    // This function never sets the flag back, so it stays off for the later runs too.
    GetDownloadSettings().ListAutoSave = false;
    const HWND list = window.GetListView();
    const HWND handle = window.GetHandle();
    // Only the window's list gets the selected state below; the bare steps take the selection as
    // the vector instead.
    BareList bare(list);
    const std::vector<bool> selected = MoveSelection();
    for (int row = 0; row < kRows; ++row) {
        if (selected[row]) {
            ListView_SetItemState(list, row, LVIS_SELECTED, LVIS_SELECTED);
        }
    }
    // Run in this order on the same rows, so each command starts from what the one before left.
    const UINT commands[4] = {IDM_DL_MOVE_UP, IDM_DL_PAUSE_ALL, IDM_DL_START_ALL, IDM_DL_REMOVE_COMPLETED};
    const std::function<void()> bareSteps[4] = {
        [&] { BareMove(bare.List(), selected, 4); },
        [&] { UncheckAllListItems(bare.List()); },
        [&] { BareTickStartable(bare.List()); },
        [&] { BareRemoveDone(bare.List()); },
    };
    for (int i = 0; i < 4; ++i) {
        double start = Seconds();
        // SendMessageW returns only after the window has handled the command, so the time covers
        // the whole handler.
        SendMessageW(handle, WM_COMMAND, commands[i], 0);
        times.window[i] = Seconds() - start;
        start = Seconds();
        // The bare time includes both redraw toggles, matching the window's own redraw around its
        // row writes.
        SendMessageW(bare.List(), WM_SETREDRAW, FALSE, 0);
        bareSteps[i]();
        SendMessageW(bare.List(), WM_SETREDRAW, TRUE, 0);
        times.bare[i] = Seconds() - start;
    }
    const int count = ListView_GetItemCount(list);
    // 5,000 - 1,250 = 3,750 rows must remain in both lists after "remove all completed".
    times.same = count == ListView_GetItemCount(bare.List()) && count == kRows - kRows / 4;
    // Only the id column and the tick are compared, and the loop stops at the first row that
    // differs.
    for (int row = 0; times.same && row < count; ++row) {
        times.same =
            GetListItemText(list, row, kDownloadColumnId) == GetListItemText(bare.List(), row, kDownloadColumnId) &&
            IsDownloadRowTicked(list, row) == IsDownloadRowTicked(bare.List(), row);
    }
    return times;
}

// Takes the values by copy, so sorting leaves the caller's vector in run order; it is called only
// with kRuns values.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

const char* Within(double value, double goal) {
    return value <= goal ? "within" : "NOT within";
}

} // namespace

int main() {
    // COM and the list-view and bar control classes are set up once, before any window is created.
    CoInitialize(nullptr);
    INITCOMMONCONTROLSEX init = {sizeof(init), ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES};
    InitCommonControlsEx(&init);
    AppSettings& app = GetAppSettings();
    // The queue and the title fetches leave the rows alone.
    app.OfflineMode = true;
    testing_support::PublishTestSettings();

    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    // The process id in the name keeps runs started at the same time out of each other's folders.
    const std::wstring folder = std::wstring(temp) + L"vela-list-bench-" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(folder.c_str(), nullptr);
    // Pointed at the temporary folder so the settings and list files are written there.
    app.programFolder = folder;
    app.settingsDatPath = folder + L"\\settings.dat";
    const std::wstring savedList = MakeSavedList();

    std::printf("a saved list of %d rows into the real download window; %d runs\n", kRows, kRuns);
    std::vector<double> loads, autoSaves, closeSaves, closes;
    bool same = true;
    for (int i = 0; i < kRuns; ++i) {
        const Run run = TimeRun(folder, savedList);
        // A failed run stops the loop early, so loads holds fewer than kRuns values; the command
        // runs are then skipped and main prints "failed".
        if (run.load < 0 || run.autoSave < 0) {
            break;
        }
        std::printf("  run %d: load %.3f s, auto-save %.3f s, save at the close %.3f s (the whole close with the "
                    "settings %.3f s), files %s\n",
                    i + 1, run.load, run.autoSave, run.closeSave, run.close, run.same ? "the same" : "DIFFERENT");
        loads.push_back(run.load);
        autoSaves.push_back(run.autoSave);
        closeSaves.push_back(run.closeSave);
        closes.push_back(run.close);
        same = same && run.same;
    }
    std::printf("the four commands on the %d rows of the real window, beside the same rows in a bare list view\n",
                kRows);
    std::vector<double> windowTimes[4];
    std::vector<double> bareTimes[4];
    bool sameRows = true;
    // Command runs happen only when all kRuns list runs succeeded.
    for (int i = 0; i < kRuns && static_cast<int>(loads.size()) == kRuns; ++i) {
        const CommandTimes times = TimeCommands(folder, savedList);
        if (times.window[3] < 0) {
            break;
        }
        std::printf("  run %d:", i + 1);
        for (int c = 0; c < 4; ++c) {
            std::printf("%s %s %.3f s (bare %.3f s)", c == 0 ? "" : ",", kCommandNames[c], times.window[c],
                        times.bare[c]);
            windowTimes[c].push_back(times.window[c]);
            bareTimes[c].push_back(times.bare[c]);
        }
        std::printf(", rows %s\n", times.same ? "as the bare list's" : "DIFFERENT");
        sameRows = sameRows && times.same;
    }
    // Only these three files are deleted; RemoveDirectoryW fails while the folder still holds any
    // other file.
    for (const wchar_t* name : {L"DownList.dat", L"settings.dat", L"velaplayer.ini"}) {
        DeleteFileW((folder + L"\\" + name).c_str());
    }
    RemoveDirectoryW(folder.c_str());
    int result = 1;
    if (static_cast<int>(loads.size()) == kRuns) {
        const double load = Median(loads);
        const double autoSave = Median(autoSaves);
        const double closeSave = Median(closeSaves);
        std::printf("median load         %.3f s: %s (goal %.1f s or less)\n", load, Within(load, kLoadGoal), kLoadGoal);
        std::printf("median auto-save    %.3f s: %s (goal %.1f s or less)\n", autoSave, Within(autoSave, kSaveGoal),
                    kSaveGoal);
        std::printf("median close save   %.3f s: %s (goal %.1f s or less)\n", closeSave, Within(closeSave, kSaveGoal),
                    kSaveGoal);
        std::printf("median whole close  %.3f s (no goal: the settings, the list and the window)\n", Median(closes));
        std::printf("the files written are the file read: %s\n", same ? "yes" : "NO");
        // Set here too, so the result reflects the file check even when the commands fail.
        result = same ? 0 : 1;
        if (static_cast<int>(windowTimes[0].size()) == kRuns) {
            for (int c = 0; c < 4; ++c) {
                const double median = Median(windowTimes[c]);
                std::printf("median %-24s %.3f s: %s (goal %.1f s or less; the bare list %.3f s)\n", kCommandNames[c],
                            median, Within(median, kCommandGoal), kCommandGoal, Median(bareTimes[c]));
            }
            std::printf("the commands leave the rows the bare list has: %s\n", sameRows ? "yes" : "NO");
            // The exit code is 0 only when every file matched and every command run left the same
            // rows; a missed goal alone does not fail it.
            result = same && sameRows ? 0 : 1;
        } else {
            std::printf("the commands failed\n");
            result = 1;
        }
    } else {
        std::printf("failed\n");
    }
    testing_support::RunProgramEndSteps();
    CoUninitialize();
    return result;
}
