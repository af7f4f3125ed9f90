// Prints the time the real playlist window takes to add 2,000 files to 2,000 rows (each through the add
// message, with the duplicate rules) and to sort 5,000 rows by each column, beside baselines of the same
// run: the same rows put into a bare list view without any rule, and the same rows sorted by a
// comparison that reads each row's text from the list. Twice the rows shows whether the time stays near
// linear. Each figure is the least of three runs after a warm-up.
//
// Both list views are hidden, as the player makes the playlist at its start and as finished downloads
// find it: a visible list view under Wine repaints on every insert (some 20 ms a row, bare or not).
#include "app/PlayerHost.h"
#include "windows/CWndPlayList.h"

#include "foundation/CBaseDebug.h"
#include "foundation/ListView.h"
#include "tests/support/BenchClock.h"
#include "windows/PlayerSettings.h"

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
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

std::wstring NameOf(const std::wstring& path) {
    return path.substr(path.rfind(L'\\') + 1);
}

// The rows a sort starts from: every file once, in a scrambled order.
std::vector<std::wstring> SortRows(int count) {
    std::vector<std::wstring> paths;
    for (int i = 0; i < count; ++i) {
        paths.push_back(FileOf((i * 31) % count));
    }
    return paths;
}

void Fill(CWndPlayList& window, const std::vector<std::wstring>& paths) {
    window.Clear(false);
    window.Model().SetLoading(true);
    window.Model().InsertPaths(paths, -1);
    window.Model().SetLoading(false);
}

void BareFill(HWND list, const std::vector<std::wstring>& paths) {
    ListView_DeleteAllItems(list);
    for (const std::wstring& path : paths) {
        const int row = InsertListItem(-1, NameOf(path), list);
        SetListItemText(path, 1, list, row);
    }
}

// Seconds to add count files to count rows through the add message, with the duplicate test.
double AddToRows(CWndPlayList& window, int count) {
    std::vector<std::wstring> first;
    for (int i = 0; i < count; ++i) {
        first.push_back(FileOf(i));
    }
    Fill(window, first);
    const double start = Seconds();
    for (int i = count; i < 2 * count; ++i) {
        const std::wstring path = FileOf(i);
        SendMessageW(window.GetHandle(), kMsgPlaylistAddFile, reinterpret_cast<WPARAM>(path.c_str()), 1);
    }
    return Seconds() - start;
}

// Seconds to put the same count rows into a bare list view that holds count rows.
double BareAddToRows(HWND list, int count) {
    std::vector<std::wstring> first;
    for (int i = 0; i < count; ++i) {
        first.push_back(FileOf(i));
    }
    BareFill(list, first);
    const double start = Seconds();
    for (int i = count; i < 2 * count; ++i) {
        const std::wstring path = FileOf(i);
        const int row = InsertListItem(-1, NameOf(path), list);
        SetListItemText(path, 1, list, row);
    }
    return Seconds() - start;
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

struct TextSort {
    HWND list;
    int column;
};

int CALLBACK CompareFromList(LPARAM a, LPARAM b, LPARAM context) {
    const auto* sort = reinterpret_cast<const TextSort*>(context);
    const std::wstring first = GetListItemText(sort->list, static_cast<int>(a), sort->column);
    const std::wstring second = GetListItemText(sort->list, static_cast<int>(b), sort->column);
    return lstrcmpW(first.c_str(), second.c_str());
}

double TextSortBy(HWND list, const std::vector<std::wstring>& paths, int column) {
    BareFill(list, paths);
    TextSort sort{list, column};
    const double start = Seconds();
    ListView_SortItemsEx(list, CompareFromList, reinterpret_cast<LPARAM>(&sort));
    return Seconds() - start;
}

// The least of three runs: the machine is shared, and a run that another program slowed says little.
template <typename Run> double Best(Run run) {
    double best = run();
    for (int i = 1; i < 3; ++i) {
        best = std::min(best, run());
    }
    return best;
}

} // namespace

int main() {
    // Each line shows as soon as it is measured.
    setvbuf(stdout, nullptr, _IONBF, 0);
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring folder = std::wstring(temp) + L"vela-playlist-bench";
    CreateDirectoryW(folder.c_str(), nullptr);
    GetAppSettings().programFolder = folder;
    DeleteFileW((folder + L"\\default.m3u").c_str());

    CWndPlayList window;
    window.Init(GetPlayerHost(), L"VelaPlayer", folder + L"\\velaplayer.ini");
    if (!window.Show(SW_HIDE)) {
        std::printf("the playlist window cannot be made\n");
        return 1;
    }
    HWND bare = CreateWindowExW(0, WC_LISTVIEWW, L"", WS_POPUP | LVS_REPORT, 0, 0, 400, 300, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    InsertListColumn(L"ファイル名", bare, 0, 200);
    InsertListColumn(L"パス", bare, 1, 300);

    // The heap grows once to its size for the most rows, outside every measured run.
    Fill(window, SortRows(10000));
    BareFill(bare, SortRows(10000));
    window.Clear(false);
    ListView_DeleteAllItems(bare);

    std::printf("playlist benchmark (seconds, the least of three runs after a warm-up; both list views hidden)\n");
    double firstAdd = 0;
    for (int rows : {2000, 4000}) {
        const double add = Best([&] { return AddToRows(window, rows); });
        const double baseline = Best([&] { return BareAddToRows(bare, rows); });
        if (firstAdd == 0) {
            firstAdd = add;
        }
        std::printf("add %d files to %d rows: %.3f   (baseline, the same rows into a bare list view: %.3f)   "
                    "time per file x%.2f of 2,000\n",
                    rows, rows, add, baseline, (add / rows) / (firstAdd / 2000));
    }
    for (int rows : {5000, 10000}) {
        const std::vector<std::wstring> paths = SortRows(rows);
        for (int column : {0, 1}) {
            const double sort = Best([&] {
                Fill(window, paths);
                return SortBy(window, column);
            });
            const double baseline = Best([&] { return TextSortBy(bare, paths, column); });
            std::printf("sort %d rows by %s: %.3f   (baseline, texts read in each comparison: %.3f)\n", rows,
                        column == 0 ? "name" : "path", sort, baseline);
        }
    }
    DestroyWindow(bare);
    window.Clear(false);
    window.Destroy();
    DeleteFileW((folder + L"\\default.m3u").c_str());
    DeleteFileW((folder + L"\\velaplayer.ini").c_str());
    RemoveDirectoryW(folder.c_str());
    return 0;
}
