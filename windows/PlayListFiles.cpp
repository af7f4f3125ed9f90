/*
 * Finds the files in one folder that belong with a given file, by shared video ID or by file-name
 * stem, then renames that group to a new title or moves it to the recycle bin. FindTitleGroup and
 * FindRelatedFiles each list the folder once through FolderEntries and test every entry with
 * HasStem or SameIdText. RenameTitleGroup takes the group from FindTitleGroup and a new name for
 * each member from RenameInTitleGroup, renaming one file at a time and stopping at the first
 * failure. DeleteWithRelatedFiles hands each path from FindRelatedFiles to DeletePath.
 */
#include "windows/PlayListFiles.h"

#include "foundation/CBaseDebug.h"
#include "foundation/PathUtil.h"
#include "foundation/Shell.h"
#include "foundation/StringUtil.h"
#include "foundation/VideoId.h"

#include <windows.h>
#include <shellapi.h>

namespace {

// The entries of the folder (not its sub-folders), names only.
std::vector<std::wstring> FolderEntries(const std::wstring& folder, bool includeFolders) {
    std::vector<std::wstring> names;
    EnumerateFiles(RemoveTrailingSlash(folder), L"*", names, false, includeFolders, false);
    return names;
}

bool SameIdText(const std::wstring& a, const std::wstring& b) {
    // An empty a never matches, so two names that both lack a video ID are never taken as the same
    // video.
    return !a.empty() && ToLower(a) == ToLower(b);
}

// name is stem followed by "." and anything (or stem itself), ignoring case as the file system does.
bool HasStem(const std::wstring& name, const std::wstring& stem) {
    if (stem.empty() || name.size() < stem.size() || ToLower(name.substr(0, stem.size())) != ToLower(stem)) {
        return false;
    }
    // Example with stem "movie": "movie.flv" and "Movie.xml" pass, "movie" passes, and
    // "movie2.flv" fails because index 5 holds '2' and not '.'.
    return name.size() == stem.size() || name[stem.size()] == L'.';
}

std::wstring JoinFolder(const std::wstring& folder, const std::wstring& name) {
    // Adds a backslash only when folder lacks one, so "C:\" and "a.flv" give "C:\a.flv" and not
    // "C:\\a.flv".
    return folder.empty() || folder.back() == L'\\' ? folder + name : folder + L"\\" + name;
}

} // namespace

std::vector<std::wstring> FindTitleGroup(const std::wstring& folder, const std::wstring& name,
                                         const std::wstring& title) {
    std::vector<std::wstring> group;
    // An empty title yields an empty group, so RenameTitleGroup then renames nothing.
    if (title.empty()) {
        return group;
    }
    const std::wstring id = GetVideoIdFromFileName(name);
    const std::wstring stem = RemoveExtension(name);
    for (const std::wstring& entry : FolderEntries(folder, false)) {
        // With a video ID the entry must contain the title, ignoring case, and carry the same ID.
        // Without an ID, title only guards against emptiness, and the stem alone decides.
        const bool belongs = id.empty() ? HasStem(entry, stem)
                                        : ToLower(entry).find(ToLower(title)) != std::wstring::npos &&
                                              SameIdText(GetVideoIdFromFileName(entry), id);
        if (belongs) {
            group.push_back(JoinFolder(folder, entry));
        }
    }
    return group;
}

std::wstring RenameInTitleGroup(const std::wstring& fileName, const std::wstring& oldTitle,
                                const std::wstring& newTitle, bool byVideoId) {
    const std::wstring extension = GetFileExtension(fileName);
    std::wstring base = fileName.substr(0, fileName.size() - extension.size());
    if (!byVideoId) {
        // The stem is the old name's whole base: only it changes, never a later part of the name.
        return newTitle + fileName.substr(oldTitle.size());
    }
    // Replaces the old title wherever ReplaceAll finds it in the base, and leaves the extension
    // untouched.
    ReplaceAll(base, oldTitle, newTitle);
    return base + extension;
}

TitleRenameResult RenameTitleGroup(const std::wstring& oldPath, const std::wstring& newPath,
                                   const std::function<void(const std::wstring&, const std::wstring&)>& renamed,
                                   std::wstring& failedPath) {
    const std::wstring oldName = GetFileName(oldPath);
    const std::wstring oldTitle = GetTitleFromFileName(oldName);
    const std::wstring newTitle = GetTitleFromFileName(GetFileName(newPath));
    if (oldTitle == newTitle) {
        return TitleRenameResult::SameTitle;
    }
    const std::wstring folder = GetDirectoryPath(oldPath);
    const bool byVideoId = !GetVideoIdFromFileName(oldName).empty();
    // Without a video ID the title is the stem, which the group is chosen by.
    const std::wstring groupTitle = byVideoId ? oldTitle : RemoveExtension(oldName);
    for (const std::wstring& file : FindTitleGroup(folder, oldName, groupTitle)) {
        const std::wstring target =
            JoinFolder(folder, RenameInTitleGroup(GetFileName(file), groupTitle, newTitle, byVideoId));
        // A name where the old title was not found comes back unchanged and is skipped without
        // calling RenameFile.
        if (target == file) {
            continue;
        }
        if (!RenameFile(file, target)) {
            failedPath = file;
            // Files renamed before this one keep their new names, and renamed has already run for
            // each of them.
            return TitleRenameResult::Failed;
        }
        if (renamed) {
            renamed(file, target);
        }
    }
    return TitleRenameResult::Renamed;
}

std::vector<std::wstring> FindRelatedFiles(const std::wstring& path) {
    std::vector<std::wstring> related;
    const std::wstring name = GetFileName(path);
    if (name.empty()) {
        return related;
    }
    const std::wstring folder = GetDirectoryPath(path);
    const std::wstring id = GetVideoIdFromFileName(name);
    const std::wstring stem = RemoveExtension(name);
    for (const std::wstring& entry : FolderEntries(folder, true)) {
        // The file itself always matches, ignoring case, even when it has neither a matching ID
        // nor a matching stem. Folders are listed here too.
        const bool belongs = _wcsicmp(entry.c_str(), name.c_str()) == 0 ||
                             (id.empty() ? HasStem(entry, stem) : SameIdText(GetVideoIdFromFileName(entry), id));
        if (belongs) {
            related.push_back(JoinFolder(folder, entry));
        }
    }
    return related;
}

bool DeleteWithRelatedFiles(const std::wstring& path) {
    const std::vector<std::wstring> related = FindRelatedFiles(path);
    if (related.empty()) {
        // Empty when path has no file name or when no entry in the folder matches it.
        return false;
    }
    bool allRemoved = true;
    for (const std::wstring& entry : related) {
        DebugLog() << (IsFolder(entry) ? L"Delete dir... " : L"Delete file... ") << entry << EndLine;
        // FOF_ALLOWUNDO sends the entry to the recycle bin, and the other flags suppress every
        // prompt and error dialog. A nonzero return counts as a failure, but the loop goes on with
        // the remaining entries.
        if (DeletePath(entry, FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_SILENT | FOF_NOERRORUI, nullptr) != 0) {
            allRemoved = false;
        }
    }
    return allRemoved;
}
