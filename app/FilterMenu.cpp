/*
 * Keeps the filter menu, the filter settings and the comment filter in step. The filter files are
 * the folder's files sorted by name without case, and the i-th gets item IDM_FILTER_FIRST + i, so
 * a command finds its file by listing the folder again. FilterFile holds the names that are off,
 * joined by '|', and every other file is on. Toggling a file or adding an entry changes the
 * settings, rebuilds the items, then loads the files that are on into the comment filter.
 */
#include "app/FilterMenu.h"

#include "app/MainWindow.h"
#include "app/SettingsFile.h"
#include "app/resource.h"
#include "engine/CCommentFilter.h"
#include "foundation/CBaseDebug.h"
#include "foundation/PathUtil.h"
#include "windows/PlayerSettings.h"

#include <algorithm>

namespace {

// Splits on '|' and drops empty names: "a||b" gives "a" and "b", and an empty list gives none, so
// every file is on.
std::vector<std::wstring> SplitOffList(const std::wstring& offList) {
    std::vector<std::wstring> names;
    size_t start = 0;
    while (start <= offList.size()) {
        const size_t end = std::min(offList.find(L'|', start), offList.size());
        if (end > start) {
            names.push_back(offList.substr(start, end - start));
        }
        start = end + 1;
    }
    return names;
}

bool SameName(const std::wstring& a, const std::wstring& b) {
    return _wcsicmp(a.c_str(), b.c_str()) == 0;
}

// The first popup of the bar that holds IDM_ENABLE_FILTER, since GetMenuState gives -1 for an item
// a menu lacks; null when no popup has it.
HMENU FilterPopup(HMENU menuBar) {
    const int count = GetMenuItemCount(menuBar);
    for (int i = 0; i < count; ++i) {
        HMENU popup = GetSubMenu(menuBar, i);
        if (popup != nullptr && GetMenuState(popup, IDM_ENABLE_FILTER, MF_BYCOMMAND) != static_cast<UINT>(-1)) {
            return popup;
        }
    }
    return nullptr;
}

// The item of the file in the built menu; 0 when it has none.
UINT CommandOfFile(HMENU menuBar, const std::wstring& name) {
    const std::vector<std::wstring> files = FilterFileNames(GetAppSettings().filterFolder);
    HMENU popup = FilterPopup(menuBar);
    for (size_t i = 0; i < files.size() && i <= IDM_FILTER_LAST - IDM_FILTER_FIRST; ++i) {
        const UINT command = IDM_FILTER_FIRST + static_cast<UINT>(i);
        if (SameName(files[i], name) && popup != nullptr &&
            GetMenuState(popup, command, MF_BYCOMMAND) != static_cast<UINT>(-1)) {
            return command;
        }
    }
    return 0;
}

void SwitchFile(const std::wstring& name, bool on) {
    AppSettings& settings = GetAppSettings();
    // Changes only the off list in the settings; both callers rebuild the menu and reload the
    // filters afterwards.
    settings.FilterFile = SetFilterFileOn(name, on, settings.FilterFile);
}

} // namespace

std::vector<std::wstring> FilterFileNames(const std::wstring& folder) {
    std::vector<std::wstring> names;
    for (const std::wstring& path : ListFilterFiles(folder)) {
        names.push_back(GetFileName(path));
    }
    // Sorting without case fixes the order that maps item commands to files, in every function
    // that lists the folder.
    std::sort(names.begin(), names.end(),
              [](const std::wstring& a, const std::wstring& b) { return _wcsicmp(a.c_str(), b.c_str()) < 0; });
    return names;
}

bool IsFilterFileOn(const std::wstring& name, const std::wstring& offList) {
    const std::vector<std::wstring> off = SplitOffList(offList);
    return std::none_of(off.begin(), off.end(), [&](const std::wstring& n) { return SameName(n, name); });
}

std::wstring SetFilterFileOn(const std::wstring& name, bool on, const std::wstring& offList) {
    std::vector<std::wstring> off = SplitOffList(offList);
    // Every entry of the name goes first, so the list never holds it twice: off list "a|B" with
    // "b" turned off gives "a|b", and with "b" turned on gives "a".
    off.erase(std::remove_if(off.begin(), off.end(), [&](const std::wstring& n) { return SameName(n, name); }),
              off.end());
    if (!on) {
        off.push_back(name);
    }
    std::wstring joined;
    for (const std::wstring& n : off) {
        joined += (joined.empty() ? L"" : L"|") + n;
    }
    return joined;
}

void BuildFilterMenu(HMENU menuBar) {
    HMENU popup = FilterPopup(menuBar);
    if (popup == nullptr) {
        return;
    }
    // Clears the whole command range, so items of files since removed from the folder do not stay.
    for (UINT command = IDM_FILTER_FIRST; command <= IDM_FILTER_LAST; ++command) {
        DeleteMenu(popup, command, MF_BYCOMMAND);
    }
    const AppSettings& settings = GetAppSettings();
    const std::vector<std::wstring> files = FilterFileNames(settings.filterFolder);
    for (size_t i = 0; i < files.size() && i <= IDM_FILTER_LAST - IDM_FILTER_FIRST; ++i) {
        const UINT flags = MF_STRING | (IsFilterFileOn(files[i], settings.FilterFile) ? MF_CHECKED : MF_UNCHECKED);
        AppendMenuW(popup, flags, IDM_FILTER_FIRST + i, files[i].c_str());
    }
}

void ReloadFilters() {
    const AppSettings& settings = GetAppSettings();
    std::vector<std::wstring> paths;
    for (const std::wstring& name : FilterFileNames(settings.filterFolder)) {
        if (IsFilterFileOn(name, settings.FilterFile)) {
            paths.push_back(settings.filterFolder + L"\\" + name);
        }
    }
    GetCommentFilter().LoadFilterFiles(paths);
}

void ToggleFilterFile(HMENU menuBar, UINT command) {
    const std::vector<std::wstring> files = FilterFileNames(GetAppSettings().filterFolder);
    // The subtraction is unsigned: a command below IDM_FILTER_FIRST wraps to a huge index and is
    // ignored like one past the files.
    const size_t index = command - IDM_FILTER_FIRST;
    if (index >= files.size()) {
        return;
    }
    SwitchFile(files[index], !IsFilterFileOn(files[index], GetAppSettings().FilterFile));
    BuildFilterMenu(menuBar);
    ReloadFilters();
}

void AddFilterEntry(HMENU menuBar, const FilterEntryRecord& record) {
    AppSettings& settings = GetAppSettings();
    // Makes the folder when it is missing; the result goes unchecked, since the call also fails
    // when the folder exists.
    CreateDirectoryW(settings.filterFolder.c_str(), nullptr);
    if (!AppendFilterEntry(settings.filterFolder + L"\\" + record.fileName, record.kind, record.value)) {
        DebugLog() << L"フィルタの追加に失敗しました" << EndLine;
        return;
    }
    // A file the entry has just made gets its item first.
    BuildFilterMenu(menuBar);
    if (CommandOfFile(menuBar, record.fileName) == 0) {
        DebugLog() << L"フィルタメニューが見つかりませんでした" << EndLine;
        return;
    }
    // The entry applies already, as the filter and its file are both on, so the filter is reloaded
    // only when the record asks for it now.
    if (settings.EnableFilter && IsFilterFileOn(record.fileName, settings.FilterFile)) {
        if (record.reloadNow != 0) {
            ReloadFilters();
        }
        return;
    }
    // Otherwise the user is asked; yes turns the file on, enables the filter and publishes the
    // settings, then rebuilds the menu and reloads.
    if (MessageBoxW(record.owner, L"現在フィルタの設定は無効になっています。設定を有効にしますか？",
                    settings.appName.c_str(), MB_YESNO | MB_ICONQUESTION) == IDYES) {
        SwitchFile(record.fileName, true);
        settings.EnableFilter = true;
        PublishSettings(settings);
        BuildFilterMenu(menuBar);
        ReloadFilters();
    }
}
