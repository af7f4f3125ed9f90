#pragma once
// The main window's side of the video-information window: the page build for the playing media
// (WM_COMMAND 8821), the wait page shown before it, and page scripts held back while a build runs.
//
// Thread use: UI thread, except where a function says otherwise.

#include <string>

// Hands the playing media's page source and counters to the window's build (the window is made hidden
// when missing). The source is empty without media and "NOT_FOUND" when an open file yields none.
void ShowCurrentVideoInfo();

// At an open, with the window shown on play: builds at once (8821 posted) when the wait is under a
// second, else starts VideoInfoWaitThread, which shows "reading.html" for the wait when the page
// comes from the service and then posts 8821.
void StartVideoInfoDisplay();

// Sends the script to the page (SendMainWindowStrings) at once while no build runs; otherwise keeps it,
// a later pair replacing a kept one, and a worker sends the kept pair once the build has ended (polled
// every 500 ms). Any thread.
void RunCommandLineDeferred(const std::wstring& language, const std::wstring& script);

// The page's media state: "Running", "Paused" or "Stopped" (also without media).
void SendMediaStateToPage();
