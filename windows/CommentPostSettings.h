#pragma once
// What the comment post window keeps between runs: its section "comment_post" of velaplayer.ini and
// its two histories, the sections "Command" and "Comment" of settings.dat.
//
// Thread use: UI thread.

#include <cstdint>
#include <string>
#include <vector>

constexpr int32_t kPostWindowUnset = static_cast<int32_t>(0x80000000);
// Entries a history keeps.
constexpr size_t kHistoryMaxEntries = 50;

struct CommentPostSettings {
    int32_t left = kPostWindowUnset;
    int32_t top = kPostWindowUnset;
    bool viewExtend = true;
    bool always184 = true;
    bool alwaysSage = false;
    bool needCtrl = false;

    void Load(const std::wstring& iniPath);
    // The placement only when hasPlacement; then the flags.
    void Save(const std::wstring& iniPath, bool hasPlacement) const;
};

// A combo box's history: the text that stood in its edit part and its list from the top.
struct CommentPostHistory {
    std::wstring editText;
    std::vector<std::wstring> entries;
};

extern const wchar_t kCommandHistorySection[];
extern const wchar_t kCommentHistorySection[];

// The first line is the edit text, also when it is empty; the rest are the entries.
CommentPostHistory ReadPostHistory(const std::wstring& datPath, const std::wstring& section);
bool WritePostHistory(const std::wstring& datPath, const std::wstring& section, const CommentPostHistory& history);

// Puts the text at the top of the entries: equal entries (without regard to case, as the combo box
// finds them) go, and entries beyond kHistoryMaxEntries drop from the bottom. An empty text changes nothing.
void AddToPostHistory(std::vector<std::wstring>& entries, const std::wstring& text);
