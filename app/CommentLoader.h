#pragma once
// The comment loader: the comment file of an opened video read into the comment store on a worker,
// its time shift and the comment list applied on the main window's thread (kMsgCommentsLoaded), then
// playback started. A newer load supersedes an older one, which then neither fills the list nor plays.
//
// Thread use: UI thread; each load runs on a worker of its own.

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

struct AppSettings;
class CWndCommentList;

// How many comments a load keeps, the newest of the file, and a refresh asks for, for a video of
// lengthMs (0 when unknown): ViewCommentNum when above 0, else by the length: under 5 minutes
// ViewCommentAutoLess5m, under 10 ViewCommentAutoLess10m, else ViewCommentAutoMore; −1 (all of them)
// when that count is 0 or less.
int32_t ChosenCommentCount(const AppSettings& settings, int64_t lengthMs);

// Loads the comment file for the playing video with the group's comment options ("comment_shift=",
// "comment_readnum=", "comment_readstart="; without a count, the chosen count of the playing video's
// length), with the uploader's comment file beside it, and plays once it is loaded when play. With
// fetchFirst the file is new: the video's thread is fetched into it first. Otherwise, when
// AutoAcquireComment is on, the player is online and not in the offline mode, and the loaded comments can
// be refreshed (their file names the thread, the video's file name its ID), the thread's newer comments are
// fetched after the load as a refresh after a post fetches them; the comment file stays as it is.
void StartCommentReload(const std::wstring& path, const std::vector<std::wstring>& group, bool play,
                        bool fetchFirst = false);
// The loads under way are superseded: the media they were for is gone.
void SupersedeCommentLoads();
// True while a comment load runs; opening another file is refused meanwhile.
bool IsLoadingComments();
// Whether the comment load of that number is the latest one asked for.
bool IsLatestCommentLoad(unsigned load);
// The main window's step for a load whose comments are in the store (kMsgCommentsLoaded, sent by the
// load's worker): unless the load was superseded, the store takes the arguments of a fetch of the
// playing video's newer comments (MakeRefreshArguments) and the load's time shift (0 for none), which
// the settings record, and the list, when given, lists the store's comments. UI thread.
void OnCommentLoadDelivered(unsigned load, int32_t shift, CWndCommentList* list);
// Waits (answering sent messages) until no comment load or refresh runs, or the time-out: at the exit,
// since both work in the comment store that static destruction ends.
void WaitForCommentLoads(DWORD timeoutMs);
