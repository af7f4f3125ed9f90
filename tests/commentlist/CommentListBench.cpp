// Prints the time the real comment list window takes to fill in 10,000 rows (from a comment file and
// from the comment store) and to sort them by several columns, beside the goals.
#include "app/PlayerHost.h"
#include "CWndCommentList/CWndCommentList.h"

#include "engine/CCommentFilter.h"
#include "engine/CommentControl.h"
#include "foundation/CBaseDebug.h"
#include "foundation/Handles.h"
#include "foundation/ListView.h"
#include "tests/commentlist/BenchPump.h"
#include "tests/support/BenchClock.h"

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

using testing_support::Seconds;

// The program's log object, as the player makes it.
CBaseDebug& DebugLog() {
    // A function-local static, so the one log object is created on first use and shared by every
    // caller in the run.
    static CBaseDebug log;
    return log;
}

namespace {

// TimeLoad waits until exactly this many rows are in the list, so it must match the number of
// chats MakeCommentFile writes.
constexpr int kRows = 10000;

// The values come from the row index by modular arithmetic, so they vary from row to row yet are
// identical on every run. For i = 10, vpos = 79190 % 60000 = 19190. Every fifth chat carries "184
// red", every eleventh is premium, and user IDs cycle through 997 values. Each text ends in a
// three-byte UTF-8 sequence so non-ASCII decoding is part of the load.
std::string MakeCommentFile() {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<packet><thread last_res=\"10000\"/>\n";
    for (int i = 0; i < kRows; ++i) {
        const int vpos = (i * 7919) % 60000;
        xml += "<chat thread=\"1\" no=\"" + std::to_string(i + 1) + "\" vpos=\"" + std::to_string(vpos) +
               "\" date=\"" + std::to_string(1200000000 + i * 13) + "\" mail=\"" + (i % 5 == 0 ? "184 red" : "184") +
               "\" user_id=\"user" + std::to_string((i * 31) % 997) + "\"" + (i % 11 == 0 ? " premium=\"1\"" : "") +
               ">comment text number " + std::to_string((i * 17) % 10007) + " \xE3\x81\x82</chat>\n";
    }
    return xml + "</packet>\n";
}

// The baseline of a fill: the bare row writes, the same rows put into a report list with its redraw off
// on the list's own thread (no file, no worker, no steps). Left redrawing, such a fill takes minutes.
double TimeBareFill(const CCommentListRows& rows) {
    // A visible report-mode list, so the inserts go through a real window.
    HWND list = CreateWindowExW(0, WC_LISTVIEWW, L"", WS_OVERLAPPEDWINDOW | WS_VISIBLE | LVS_REPORT, 0, 0, 400, 440,
                                nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    for (int column = 0; column < comment_column::kCount; ++column) {
        LVCOLUMNW lvc = {};
        lvc.mask = LVCF_WIDTH;
        lvc.cx = 60;
        SendMessageW(list, LVM_INSERTCOLUMNW, column, reinterpret_cast<LPARAM>(&lvc));
    }
    const double begin = Seconds();
    // Redraw is turned off only for the timed inserts. Turning it back on and calling UpdateWindow
    // puts the one final repaint inside the measured time.
    SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    for (int row = 0; row < rows.Count(); ++row) {
        const std::wstring label = rows.CellText(row, 0);
        LVITEMW item = {};
        item.mask = LVIF_TEXT;
        item.iItem = row;
        // LVITEMW takes a non-const pointer. LVM_INSERTITEMW copies the text, so the local string
        // only has to outlive the SendMessageW call.
        item.pszText = const_cast<wchar_t*>(label.c_str());
        SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
        // Sub-items 1 through kPremium inclusive are written. Any columns after kPremium stay
        // blank in the baseline.
        for (int column = 1; column <= comment_column::kPremium; ++column) {
            const std::wstring text = rows.CellText(row, column);
            LVITEMW cell = {};
            cell.iSubItem = column;
            cell.pszText = const_cast<wchar_t*>(text.c_str());
            SendMessageW(list, LVM_SETITEMTEXTW, row, reinterpret_cast<LPARAM>(&cell));
        }
    }
    SendMessageW(list, WM_SETREDRAW, TRUE, 0);
    UpdateWindow(list);
    const double took = Seconds() - begin;
    DestroyWindow(list);
    return took;
}

// The baseline of a sort: the window's way (the column read once, the order worked out, the rows put
// in it) with the texts compared by lstrcmpW in every comparison.
double TimeLocaleCompareSort(HWND list, int column) {
    const double begin = Seconds();
    // The timing includes reading the whole column out of the list view, as the window's own sort
    // does.
    const int count = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    std::vector<std::wstring> texts;
    for (int row = 0; row < count; ++row) {
        texts.push_back(GetListItemText(list, row, column));
    }
    std::vector<int> order(static_cast<size_t>(count));
    std::iota(order.begin(), order.end(), 0);
    // stable_sort keeps rows with equal texts in their present order, as the window's ranks do.
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return lstrcmpW(texts[a].c_str(), texts[b].c_str()) < 0; });
    // The moved texts model the cost of putting rows in their new order; the vector itself is
    // never used afterwards.
    std::vector<std::wstring> sorted;
    sorted.reserve(texts.size());
    for (int row : order) {
        sorted.push_back(std::move(texts[static_cast<size_t>(row)]));
    }
    return Seconds() - begin;
}

int Rows(const CWndCommentList& window) {
    return static_cast<int>(SendMessageW(window.GetListView(), LVM_GETITEMCOUNT, 0, 0));
}

double TimeLoad(CWndCommentList& window, const std::function<void()>& start) {
    // The list is emptied first, so the row count can only reach kRows through the load being
    // timed.
    SendMessageW(window.GetListView(), LVM_DELETEALLITEMS, 0, 0);
    const double begin = Seconds();
    start();
    // The load first shows its busy title, then gives the stored one back when the rows are in.
    PumpMessagesUntil([&] { return window.IsBusy() || Rows(window) == kRows; }, 60000);
    PumpMessagesUntil([&] { return !window.IsBusy() && Rows(window) == kRows; }, 60000);
    return Seconds() - begin;
}

} // namespace

int main() {
    // COM is set up for the whole run and released just before exit.
    CoInitialize(nullptr);
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring folder = std::wstring(temp) + L"commentlist_bench";
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring path = folder + L"\\sm1.xml";
    const std::string xml = MakeCommentFile();
    {
        // The braces end the file handle's scope right after the write, before the window reads
        // the file.
        const CFileHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
        DWORD written = 0;
        WriteFile(file.Get(), xml.data(), static_cast<DWORD>(xml.size()), &written, nullptr);
    }

    CWndCommentList window;
    // The window's settings file is placed in the temporary folder and deleted at the end.
    window.Init(GetPlayerHost(), L"VelaPlayer", folder + L"\\velaplayer.ini");
    window.Show(SW_SHOW);

    const double fileLoad = TimeLoad(window, [&] { window.LoadFileAsync(path); });
    std::printf("fill 10,000 rows from a comment file (read + rows): %.3f s  (goal <= 1.0 s, %s)  rows %d\n", fileLoad, fileLoad <= 1.0 ? "within" : "NOT within",
                Rows(window));

    CCommentFilter filter;
    // The store reads the same file before any timing starts, so the second measurement covers
    // only the window's fill from the store.
    CommentControl store(filter);
    store.LoadCommentFile(path);
    const double storeLoad = TimeLoad(window, [&] { window.LoadAsync(store); });
    std::printf("fill 10,000 rows from the comment store (incl. the number sort): %.3f s  (goal <= 1.0 s, %s)  rows %d\n",
                storeLoad, storeLoad <= 1.0 ? "within" : "NOT within", Rows(window));
    // The baseline rows are built from the store's chats, so they hold the same data as the list.
    CCommentListRows rows;
    for (int32_t i = 0; i < store.GetCommentCount(); ++i) {
        rows.Append(store.GetChatData(i));
    }
    std::printf("  baseline: the bare row writes of the same rows into a list with its redraw off: %.3f s\n",
                TimeBareFill(rows));

    const struct {
        int column;
        const char* name;
    } sorts[] = {{0, "time"}, {1, "comment"}, {2, "ID"}, {4, "No."}};
    for (const auto& s : sorts) {
        window.SetSortMark(s.column, 1);
        const double begin = Seconds();
        window.Sort();
        const double took = Seconds() - begin;
        std::printf("sort 10,000 rows by %s: %.3f s  (goal <= 0.3 s, %s)\n", s.name, took, took <= 0.3 ? "within" : "NOT within");
    }
    // The rows are put back in number order first, so the lstrcmpW baseline starts from the same
    // order the window's comment sort began from.
    window.SetSortMark(4, 1);
    window.Sort();
    std::printf("  baseline: by comment, the texts compared by lstrcmpW in every comparison: %.3f s\n",
                TimeLocaleCompareSort(window.GetListView(), 1));
    // Direction 0 clears the number key. Every row is selected before the grouping by ID is timed.
    window.SetSortMark(4, 0);
    window.SelectAll();
    {
        const double begin = Seconds();
        window.SortByPostCount();
        std::printf("group 10,000 rows by ID: %.3f s\n", Seconds() - begin);
    }
    window.Destroy();
    DeleteFileW(path.c_str());
    DeleteFileW((folder + L"\\velaplayer.ini").c_str());
    RemoveDirectoryW(folder.c_str());
    CoUninitialize();
    return 0;
}
