/*
 * Keeps the comment post window's flags and placement in an ini section and its two combo-box
 * histories in sections of a data file. A history is stored as one section whose first line is the
 * edit text and whose other lines are the entries, so ReadPostHistory and WritePostHistory undo
 * each other. AddToPostHistory keeps the entries newest first, without case-blind duplicates and
 * at most kHistoryMaxEntries long.
 */
#include "windows/CommentPostSettings.h"

#include "foundation/CIniFile.h"
#include "foundation/CSectionFile.h"
#include "windows/ToolWindowSections.h"

#include <windows.h>

#include <algorithm>

const wchar_t kCommandHistorySection[] = L"Command";
const wchar_t kCommentHistorySection[] = L"Comment";

void CommentPostSettings::Load(const std::wstring& iniPath) {
    const CIniFile ini(iniPath, kCommentPostSection);
    // Absent keys leave the placement at kPostWindowUnset, the same as an unset window.
    left = ini.ReadInt(L"", L"left", kPostWindowUnset);
    top = ini.ReadInt(L"", L"top", kPostWindowUnset);
    viewExtend = ini.ReadBool(L"", L"ViewExtend", true);
    always184 = ini.ReadBool(L"", L"Always184", true);
    alwaysSage = ini.ReadBool(L"", L"AlwaysSage", false);
    needCtrl = ini.ReadBool(L"", L"NeedCtrl", false);
}

void CommentPostSettings::Save(const std::wstring& iniPath, bool hasPlacement) const {
    CIniFile ini(iniPath, kCommentPostSection);
    if (hasPlacement) {
        ini.Write(L"", L"left", left);
        ini.Write(L"", L"top", top);
    }
    ini.Write(L"", L"ViewExtend", viewExtend);
    ini.Write(L"", L"Always184", always184);
    ini.Write(L"", L"AlwaysSage", alwaysSage);
    ini.Write(L"", L"NeedCtrl", needCtrl);
}

CommentPostHistory ReadPostHistory(const std::wstring& datPath, const std::wstring& section) {
    // Empty lines are kept: an empty first line is an empty edit text, not the first entry.
    std::vector<std::wstring> lines = CSectionFile(datPath).ReadSectionLines(section, false);
    CommentPostHistory history;
    // An empty section gives an empty edit text and no entries.
    if (!lines.empty()) {
        history.editText = lines.front();
        history.entries.assign(lines.begin() + 1, lines.end());
    }
    return history;
}

bool WritePostHistory(const std::wstring& datPath, const std::wstring& section, const CommentPostHistory& history) {
    std::vector<std::wstring> lines = {history.editText};
    lines.insert(lines.end(), history.entries.begin(), history.entries.end());
    return CSectionFile(datPath).SetSectionLines(section, lines);
}

void AddToPostHistory(std::vector<std::wstring>& entries, const std::wstring& text) {
    if (text.empty()) {
        return;
    }
    // Example: entries {"a", "B"} and text "b" give {"b", "a"}; the text keeps its own case at the
    // top.
    entries.erase(
        std::remove_if(entries.begin(), entries.end(),
                       [&](const std::wstring& entry) { return lstrcmpiW(entry.c_str(), text.c_str()) == 0; }),
        entries.end());
    entries.insert(entries.begin(), text);
    // Trimming after the insert means a new text at the limit pushes out the oldest entry.
    if (entries.size() > kHistoryMaxEntries) {
        entries.resize(kHistoryMaxEntries);
    }
}
