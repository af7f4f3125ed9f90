#pragma once
// The check for a newer release: a worker thread reads the version page named in the updater's
// settings file (kept in the archive folder), asks the user at most once a day, and starts the
// updater from a fresh copy of its folder.

#include <string>

// Starts the check on a worker thread; nothing when the settings switch it off or the player is offline.
void StartUpdateCheck();
// Whether the page's version text, without surrounding blanks and line breaks, is newer than the
// running one, compared as texts (the updater compares the page's text as it comes).
bool IsNewerVersion(const std::wstring& latest, const std::wstring& running);
// Replaces the updater's folder in the program folder by a copy of the archive's and starts it there
// with "ver=" and "dir="; false, with a log line, when the old folder cannot be deleted (then nothing
// is copied or started), the copy fails or the start does.
bool StartUpdater();
