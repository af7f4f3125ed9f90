#pragma once
// What the playlist does to the files behind its rows: giving a video's files a new title together,
// and moving a file with its related files to the recycle bin.
//
// Thread use: any thread (files only, no window).
//
// Never: take a file of another video (a name with another video ID), nor, for a name without a video
// ID, a file whose name only contains the old name ("movie" is not the stem of "movie2.flv").

#include <functional>
#include <string>
#include <vector>

// The files of folder (not its sub-folders) that belong with the file name: when the name holds a
// video ID, the names that hold the same ID and contain the title; else the names that are the name's
// stem (the name without its extension) followed by "." and anything. Full paths, in listing order.
std::vector<std::wstring> FindTitleGroup(const std::wstring& folder, const std::wstring& name,
                                         const std::wstring& title);

// The new name of a file of the group: the old title replaced by the new one in the name before its
// extension (for a name without a video ID, the stem only).
std::wstring RenameInTitleGroup(const std::wstring& fileName, const std::wstring& oldTitle,
                                const std::wstring& newTitle, bool byVideoId);

enum class TitleRenameResult {
    Renamed,
    // The two names carry the same title: nothing to do.
    SameTitle,
    // A rename failed; the files before it keep their new names.
    Failed,
};

// Renames the files that share oldPath's title so that they carry newPath's title. renamed(old, new)
// runs after each successful rename; failedPath receives the file that could not be renamed.
TitleRenameResult RenameTitleGroup(const std::wstring& oldPath, const std::wstring& newPath,
                                   const std::function<void(const std::wstring&, const std::wstring&)>& renamed,
                                   std::wstring& failedPath);

// The files and folders beside path that go with it to the recycle bin: path itself and, when its
// name holds a video ID, every name with the same ID; else every name that is its stem followed by
// "." and anything.
std::vector<std::wstring> FindRelatedFiles(const std::wstring& path);
// Moves them to the recycle bin, logging each; false when one could not be moved (or path is empty).
bool DeleteWithRelatedFiles(const std::wstring& path);
