#pragma once
// What the main window hands to the video-information page for the playing media: the page source
// and the counters of the comment file.
//
// Thread use: any thread (reads files and the settings record).

#include <cstdint>
#include <string>

// The page source of an open media file: its video-information file (infoPath) when that exists, or
// the watch page of the video ID in its name; the watch page first when latestFirst is set and the
// machine is online. "NOT_FOUND" when there is neither. Not for "no media", whose source is empty.
std::wstring ChooseVideoInfoSource(const std::wstring& videoPath, const std::wstring& infoPath, bool latestFirst,
                                   bool online, const std::wstring& country);

// The counters a comment file carries ahead of its comments: the thread's last comment number and
// the view and mylist counts. Each stays 0 when the file or the attribute is missing. Only the head of
// the file is read, so a large file costs no more than a small one.
struct CommentFileCounters {
    int32_t viewCount = 0;
    int32_t lastRes = 0;
    int32_t mylistCount = 0;
};
CommentFileCounters ReadCommentFileCounters(const std::wstring& commentPath);
