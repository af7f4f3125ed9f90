/*
 * Finds a video ID in a file name by trying three patterns in turn, then takes the title from the
 * name with the help of that ID. The two settings patterns live in one shared locked copy;
 * SetVideoIdPatterns replaces it and each lookup reads its own copy, so a change applies to later
 * calls only.
 */
#include "foundation/VideoId.h"

#include "foundation/LockedCopy.h"
#include "foundation/PathUtil.h"
#include "foundation/Regex.h"
#include "foundation/StringUtil.h"

#include <vector>

namespace {

const wchar_t kBracketedDigits[] = L"\\[([0-9]{4,})\\]|\\(([0-9]{4,})\\)|\\{([0-9]{4,})\\}";
// Bounded by ASCII letters as well, so that "1280x720" or "abc12345" give no ID.
const wchar_t kStandaloneDigits[] = L"(?<![0-9A-Za-z])[0-9]{4,}(?![0-9A-Za-z])";

// Never destroyed: a worker may still read it while the process ends.
CLockedCopy<VideoIdPatterns>& GetSharedPatterns() {
    static auto* shared = new CLockedCopy<VideoIdPatterns>;
    return *shared;
}

} // namespace

void SetVideoIdPatterns(const VideoIdPatterns& patterns) {
    GetSharedPatterns().Set(patterns);
}

VideoIdPatterns GetVideoIdPatterns() {
    return GetSharedPatterns().Get();
}

std::wstring GetVideoIdFromFileName(const std::wstring& name) {
    if (name.empty()) {
        return std::wstring();
    }
    // With the default ID letters, "sm123 clip.mp4" gives "sm123".
    std::wstring id = GetRegexGroup(GetVideoIdPatterns().MovieIdInitialRegex + L"[0-9]+", name, 0);
    if (!id.empty()) {
        return id;
    }
    std::vector<std::wstring> groups;
    if (RegexSearch(name, kBracketedDigits, groups)) {
        // Groups from 1 on belong to "[]", "()" and "{}", and only the matched one is filled:
        // "clip (12345).mp4" gives "12345".
        for (size_t i = 1; i < groups.size(); ++i) {
            if (!groups[i].empty()) {
                return groups[i];
            }
        }
    }
    return GetRegexGroup(kStandaloneDigits, name, 0);
}

std::wstring GetVideoIdFromFilePath(const std::wstring& path) {
    return GetVideoIdFromFileName(GetFileName(path));
}

std::wstring GetTitleFromFileName(const std::wstring& name) {
    const std::wstring id = GetVideoIdFromFileName(name);
    if (!id.empty()) {
        std::wstring pattern = GetVideoIdPatterns().FilenameTitleRegex;
        ReplaceAll(pattern, L"[:id:]", id);
        std::vector<std::wstring> groups;
        if (RegexSearch(name, pattern, groups)) {
            // A match without a group gives an empty title rather than the name without its
            // extension.
            return groups.size() > 1 ? groups[1] : std::wstring();
        }
    }
    return RemoveExtension(name);
}

std::wstring GetTitleFromFilePath(const std::wstring& path) {
    return GetTitleFromFileName(GetFileName(path));
}
