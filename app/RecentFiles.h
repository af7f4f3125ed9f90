#pragma once
// The recently opened files: kept in section "RecentOpenFile" of settings.dat, newest first, and shown
// in the File menu's sub-menu. UI thread.

#include <windows.h>

#include <string>
#include <vector>

class RecentFiles {
public:
    static constexpr size_t kMaxFiles = 20;

    void Load(const std::wstring& settingsDatPath);
    void Save(const std::wstring& settingsDatPath) const;
    // Puts the path first (once); nothing when remembering is switched off.
    void Add(const std::wstring& path);
    void Clear();
    const std::vector<std::wstring>& Files() const { return m_files; }
    // The sub-menu that lists the files from now on (commands 8110 onwards, before its clear item); it is
    // filled again at every change of the list, so an item's command always names the file its label
    // shows. Null lists them nowhere.
    void ShowIn(HMENU menu);
    // The file of an item's command; empty for a command that lists none.
    std::wstring FileOfCommand(UINT command) const;

private:
    void FillMenu() const;

    std::vector<std::wstring> m_files;
    HMENU m_menu = nullptr;
};

RecentFiles& GetRecentFiles();

// The sub-menu of a menu bar (at any depth) that lists the recent files: the one with their clear item.
HMENU FindRecentFilesMenu(HMENU bar);
