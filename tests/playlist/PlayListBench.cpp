// Prints the time the real playlist window takes to add 2,000 files to 2,000 rows (each through the
// add message, with the duplicate rules) and to sort 5,000 rows by each column, beside baselines of the
// same run: the same rows put into a bare list view without any rule, and a sort that reads each row's
// text from the list inside every comparison. Twice the rows shows whether the time stays near linear.
#include "windows/CWndPlayList.h"

#include "foundation/AppSettings.h"
#include "foundation/CBaseDebug.h"
#include "foundation/ListView.h"
#include "tests/support/BenchClock.h"

#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <string>
#include <vector>

using testing_support::Seconds;

CBaseDebug& DebugLog() {
    static CBaseDebug log;
    return log;
}

namespace {

std::wstring FileOf(int i) {
    // Every name carries a video ID, so the ID rule looks at each one.
    return L"C:\\videos\\" + std::to_wstring((i * 7919) % 10007) + L"\\title " + std::to_wstring(i) + L"(sm" +
           std::to_wstring(100000 + i) + L").flv";
}

void Pump() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

// Seconds to add count files to count rows through the add message.
double AddToRows(CWndPlayList& window, int count) {
    window.Clear(false);
    window.Model().SetLoading(true);
    std::vector<std::wstring> first;
    for (int i = 0; i < count; ++i) {
        first.push_back(FileOf(i));
    }
    window.Model().InsertPaths(first, -1);
    window.Model().SetLoading(false);
    const double start = Seconds();
    for (int i = count; i < 2 * count; ++i) {
        const std::wstring path = FileOf(i);
        SendMessageW(window.GetHandle(), kMsgPlaylistAddFile, reinterpret_cast<WPARAM>(path.c_str()), 1);
    }
    return Seconds() - start;
}

double BareInsert(HWND list, int count) {
    ListView_DeleteAllItems(list);
    const double start = Seconds();
    for (int i = 0; i < count; ++i) {
        const std::wstring path = FileOf(i);
        const int row = InsertListItem(-1, path.substr(path.rfind(L'\\') + 1), list);
        SetListItemText(path, 1, list, row);
    }
    return Seconds() - start;
}

void Fill(CWndPlayList& window, int count) {
    window.Clear(false);
    std::vector<std::wstring> paths;
    for (int i = 0; i < count; ++i) {
        paths.push_back(FileOf((i * 31) % count));
    }
    window.Model().SetLoading(true);
    window.Model().InsertPaths(paths, -1);
    window.Model().SetLoading(false);
}

double SortBy(CWndPlayList& window, int column) {
    NMLISTVIEW info = {};
    info.hdr.hwndFrom = window.GetListView();
    info.hdr.code = LVN_COLUMNCLICK;
    info.iSubItem = column;
    const double start = Seconds();
    SendMessageW(window.GetHandle(), WM_NOTIFY, 1, reinterpret_cast<LPARAM>(&info));
    return Seconds() - start;
}

struct NaiveSort {
    HWND list;
    int column;
};

int CALLBACK CompareFromList(LPARAM a, LPARAM b, LPARAM context) {
    const auto* sort = reinterpret_cast<const NaiveSort*>(context);
    const std::wstring first = GetListItemText(sort->list, static_cast<int>(a), sort->column);
    const std::wstring second = GetListItemText(sort->list, static_cast<int>(b), sort->column);
    return lstrcmpW(first.c_str(), second.c_str());
}

double NaiveSortBy(HWND list, int column) {
    NaiveSort sort{list, column};
    const double start = Seconds();
    ListView_SortItemsEx(list, CompareFromList, reinterpret_cast<LPARAM>(&sort));
    return Seconds() - start;
}

} // namespace

int main() {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring folder = std::wstring(temp) + L"vela-playlist-bench";
    CreateDirectoryW(folder.c_str(), nullptr);
    GetAppSettings().programFolder = folder;
    DeleteFileW((folder + L"\\default.m3u").c_str());

    CWndPlayList window;
    window.Init(L"VelaPlayer", folder + L"\\velaplayer.ini");
    if (!window.Show(SW_SHOWNOACTIVATE)) {
        std::printf("the playlist window cannot be made\n");
        return 1;
    }
    Pump();
    HWND bare = CreateWindowExW(0, WC_LISTVIEWW, L"", WS_POPUP | LVS_REPORT, 0, 0, 400, 300, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    InsertListColumn(L"ファイル名", bare, 0, 200);
    InsertListColumn(L"パス", bare, 1, 300);

    std::printf("playlist benchmark (seconds)\n");
    const double add2000 = AddToRows(window, 2000);
    const double add4000 = AddToRows(window, 4000);
    const double bare4000 = BareInsert(bare, 4000);
    const double bare8000 = BareInsert(bare, 8000);
    std::printf("add 2,000 files to 2,000 rows: %.3f   (baseline, 4,000 rows into a bare list: %.3f)\n", add2000,
                bare4000);
    std::printf("add 4,000 files to 4,000 rows: %.3f   (baseline, 8,000 rows into a bare list: %.3f)   ratio %.2f\n",
                add4000, bare8000, add4000 / add2000);

    for (int rows : {5000, 10000}) {
        Fill(window, rows);
        const double byName = SortBy(window, 0);
        const double byPath = SortBy(window, 1);
        BareInsert(bare, rows);
        const double naive = NaiveSortBy(bare, 0);
        std::printf("sort %d rows: by name %.3f, by path %.3f   (baseline, texts read in each comparison: %.3f)\n",
                    rows, byName, byPath, naive);
    }
    DestroyWindow(bare);
    window.Clear(false);
    window.Destroy();
    DeleteFileW((folder + L"\\default.m3u").c_str());
    DeleteFileW((folder + L"\\velaplayer.ini").c_str());
    RemoveDirectoryW(folder.c_str());
    return 0;
}
