/*
 * The recent-file list is kept in memory and stored as the lines of one settings.dat section. The
 * attached sub-menu is rebuilt after every change, so that command IDM_RECENT_FIRST + i always
 * maps to m_files[i], which FileOfCommand reverses. Load drops duplicates and trims the list to
 * kMaxFiles, and Add moves a path to the front.
 */
#include "app/RecentFiles.h"

#include "app/resource.h"
#include "foundation/CSectionFile.h"
#include "foundation/StringUtil.h"
#include "windows/PlayerSettings.h"

#include <algorithm>

namespace {

const wchar_t kSection[] = L"RecentOpenFile";

// The sub-menu (at any depth) that holds the command.
HMENU FindSubMenuWithCommand(HMENU menu, UINT command) {
    const int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        if (GetMenuItemID(menu, i) == command) {
            return menu;
        }
        if (HMENU sub = GetSubMenu(menu, i)) {
            if (HMENU found = FindSubMenuWithCommand(sub, command)) {
                return found;
            }
        }
    }
    return nullptr;
}

} // namespace

// File i takes command IDM_RECENT_FIRST + i, so the id range must cover kMaxFiles entries.
static_assert(RecentFiles::kMaxFiles <= IDM_RECENT_LAST - IDM_RECENT_FIRST + 1, "every listed file has a command");

void RecentFiles::Load(const std::wstring& settingsDatPath) {
    m_files = CSectionFile(settingsDatPath).ReadSectionLines(kSection, true);
    RemoveDuplicateStrings(m_files);
    if (m_files.size() > kMaxFiles) {
        m_files.resize(kMaxFiles);
    }
    FillMenu();
}

void RecentFiles::Save(const std::wstring& settingsDatPath) const {
    CSectionFile(settingsDatPath).SetSectionLines(kSection, m_files);
}

void RecentFiles::Add(const std::wstring& path) {
    if (GetAppSettings().RecentOpenFileNotMemorize || path.empty()) {
        return;
    }
    // Every earlier copy is removed so the path appears once: [b, a, c] plus a gives [a, b, c].
    m_files.erase(std::remove(m_files.begin(), m_files.end(), path), m_files.end());
    m_files.insert(m_files.begin(), path);
    if (m_files.size() > kMaxFiles) {
        m_files.resize(kMaxFiles);
    }
    FillMenu();
}

void RecentFiles::Clear() {
    m_files.clear();
    FillMenu();
}

void RecentFiles::ShowIn(HMENU menu) {
    m_menu = menu;
    FillMenu();
}

std::wstring RecentFiles::FileOfCommand(UINT command) const {
    // The subtraction runs only after the lower-bound check, so it cannot wrap. A command inside
    // the range but past the list's end, such as the fifth id with three files, gives an empty
    // path.
    if (command < IDM_RECENT_FIRST || command > IDM_RECENT_LAST || command - IDM_RECENT_FIRST >= m_files.size()) {
        return std::wstring();
    }
    return m_files[command - IDM_RECENT_FIRST];
}

void RecentFiles::FillMenu() const {
    if (m_menu == nullptr) {
        return;
    }
    for (UINT id = IDM_RECENT_FIRST; id <= IDM_RECENT_LAST; ++id) {
        // Deleting by command removes the previous fill's items wherever they sit. Ids not present
        // are simply not found.
        DeleteMenu(m_menu, id, MF_BYCOMMAND);
    }
    // A separator between the files and the clear item, when there are files.
    const int count = GetMenuItemCount(m_menu);
    if (count > 1) {
        DeleteMenu(m_menu, count - 2, MF_BYPOSITION);
    }
    for (size_t i = 0; i < m_files.size(); ++i) {
        // A "&" of the path would underline the next letter instead of showing.
        std::wstring path = m_files[i];
        ReplaceAll(path, L"&", L"&&");
        // The access key is the 1-based index modulo 10: items one to nine get 1–9, the tenth gets
        // 0, and the eleventh gets 1 again.
        const std::wstring text = L"&" + std::to_wstring((i + 1) % 10) + L" " + path;
        // Inserted at position i, ahead of the menu's own items, so the files come first in list
        // order.
        InsertMenuW(m_menu, static_cast<UINT>(i), MF_BYPOSITION | MF_STRING, IDM_RECENT_FIRST + i, text.c_str());
    }
    if (!m_files.empty()) {
        InsertMenuW(m_menu, static_cast<UINT>(m_files.size()), MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
    }
}

RecentFiles& GetRecentFiles() {
    static RecentFiles files;
    return files;
}

HMENU FindRecentFilesMenu(HMENU bar) {
    return FindSubMenuWithCommand(bar, IDM_RECENT_CLEAR);
}
