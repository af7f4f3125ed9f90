#pragma once
// The playing media of the player: opening a file into the graph, the state the other parts read,
// and the end of playback. The comment loader (CommentLoader.h), the service fetches
// (VideoServiceFetches.h) and full screen (FullScreen.h) have files of their own.
//
// Thread use: UI thread (the deferred open's poller on a worker).

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

struct PlayingMedia {
    std::wstring videoPath;
    std::wstring commentPath;
    std::wstring infoPath;
    bool open = false;
    bool fullScreen = false;
};

PlayingMedia& GetPlayingMedia();

// Applies the volume bar's position (or the muted level) to the graph.
void ApplyVolume();

// Opens the file and plays it with its comments; the group carries the comment options of a command
// line ("comment_shift=", "comment_readnum=", "comment_readstart=").
bool OpenMediaFile(const std::wstring& path, const std::vector<std::wstring>& group = {});
// True while an open runs; command lines and a close that arrive meanwhile wait for its end.
bool IsOpeningMedia();
void CloseMediaFile();
// The end of the media: repeat, pause, or the next file by the play order setting.
void PlayNextByPlayWay();
// The guard of an information file's "command" section: true while one runs.
bool IsInformationCommandRunning();
// Runs the command text (its "\n" as blanks, logged "動画情報コマンド : ") as a command line through
// execute, under the guard, which is released also when execute throws; false, running nothing, while
// another runs.
bool RunInformationCommand(std::wstring command, const std::function<void(const std::vector<std::wstring>&)>& execute);
