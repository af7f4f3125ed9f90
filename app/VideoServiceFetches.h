#pragma once
// What the player asks the service about the playing video: its filters (the uploader's
// replacements) and its API data.
//
// Thread use: each function says.

#include <windows.h>

#include <string>
#include <vector>

// What asking the service for the video's filters (the uploader's replacements) gives for the file:
// the lines to log. Worker thread: it fetches, and may log in through owner.
std::vector<std::wstring> ReadVideoFilters(const std::wstring& videoPath, HWND owner);
// Logs the playing video's filters from a worker (ReadVideoFilters after a first line). UI thread.
void GetVideoFilterThread();
// The video's API data for the main window's answer (kMsgVideoData): "" when the file name holds no
// video ID, when offline, when the fetch fails or when the service says the session is not logged in
// (asking for the account is left to the windows that need the login). A worker.
std::wstring FetchVideoData(const std::wstring& videoPath, const std::wstring& country);
// The data of the video just opened, fetched on a worker; a later open supersedes it. UI thread.
void StartVideoDataFetch(const std::wstring& videoPath);
