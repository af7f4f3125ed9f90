#pragma once
// The latest-comments refresh: after a comment has been posted, the playing video's comment thread is
// fetched again, and its comments newer than the store's newest go into the store and to the comment
// list, so that the posted comment is drawn with the others.
//
// The store's comments can be refreshed (CommentControl::IsRefreshable) when the loader left the
// arguments of such a fetch in it: the comment file names its thread by number and the playing file's
// name holds the video's ID (MakeRefreshArguments). The refresh asks the service for the video's data
// and fetches only when the data names that thread: a file of another thread would never show the post.
//
// Thread use: StartCommentRefresh, TakeRefreshedComments and AppendRefreshedToCommentList on the UI
// thread; RefreshLatestComments on the refresh's worker (or a test's thread), which must have
// initialised COM; IsRefreshingComments on any thread.

#include "engine/CommentControl.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CWndCommentList;
class IAccountSource;

// Logged after a post whose comment the player will not show.
extern const wchar_t kPostNotShownLine[];

// The store's fetch arguments for comments of the thread, played with the video at videoPath: the
// video's ID and the thread's number, and the number of the comment load whose records they go with (so
// that a fetch for one load adds nothing to the next, also of the same file); none when the ID or the
// thread is missing.
CommentFetchArguments MakeRefreshArguments(const std::wstring& videoPath, int64_t thread, unsigned load = 0);

struct CommentRefreshOutcome {
    // The service gave the thread's newest comments.
    bool fetched = false;
    // The chats added to the store, in number order.
    std::vector<ChatData> appended;
    // How many old comments the store dropped to keep its count: a list of its comments must list it
    // again, since adding the new rows would leave the dropped ones listed.
    size_t dropped = 0;
};

// Fetches the newest count comments (1000 when 0 or less) of the arguments' thread (of the country's
// service, with the session's login, or logging in with account when it is given and the session's has
// lapsed) and adds those newer than the store's newest to it, which keeps its older ones when leaveOld
// (else as many as its load kept); log gets the progress and failure lines, and otherThreadLine when the
// video's data names another thread than the arguments.
CommentRefreshOutcome RefreshLatestComments(CommentControl& store, const CommentFetchArguments& arguments,
                                            const std::wstring& country,
                                            const std::function<void(const std::wstring&)>& log, int32_t count = -1,
                                            bool leaveOld = true, const wchar_t* otherThreadLine = kPostNotShownLine,
                                            IAccountSource* account = nullptr);

// Fetches the comments of the thread of the video at videoPath (its ID from the file name) from the
// country's service, logging in with account when the session's has lapsed, and writes them as the
// message server sent them into a new file at path, never over a file that is there by then; log gets
// the progress and failure lines. False when nothing was written.
bool FetchLatestCommentsInto(const std::wstring& videoPath, const std::wstring& path, const std::wstring& country,
                             IAccountSource& account, const std::function<void(const std::wstring&)>& log);

// What a refresh reads of the settings: the service's country, the count it asks for and whether the
// old comments stay.
struct RefreshSettings {
    std::wstring country;
    int32_t count = -1;
    bool leaveOld = true;
};
// The settings of a refresh of the playing video now (UI thread, which owns the settings).
RefreshSettings CurrentRefreshSettings();

// Starts the refresh of the process's store on a worker, unless the offline mode is on or comments
// are being loaded; a refresh that runs already fetches once more instead. It asks for the chosen
// count of the playing video and keeps the old comments by LeaveOldComment. The worker hands the chats
// it added to the main window (kMsgCommentsRefreshed). False when nothing was started or asked for.
bool StartCommentRefresh();
// The same for the comments a load has just put in the store (any thread; the loader's worker calls it):
// the latest comments fetched when a video opens, with the country's service given by the UI thread.
bool StartOpeningCommentRefresh(const RefreshSettings& settings);
// True while a refresh runs.
bool IsRefreshingComments();
// What refreshes did to the store since the last call: the chats they added, oldest first, and how many
// old comments they dropped.
CommentRefreshOutcome TakeRefreshedComments();

// Appends rows of the chats to the comment list when it lists the playing comment file, their times at
// the list's time shift, and lets it sort or scroll after them; while a load or a sort runs there, they
// are appended once it has ended. Chats the list shows already (by their numbers) are left out. False
// when the list was left alone. UI thread.
bool AppendRefreshedToCommentList(CWndCommentList& list, const std::vector<ChatData>& chats,
                                  const std::wstring& playingCommentPath);
// Lists the store's comments again in the comment list when it lists the playing comment file, once a
// load or a sort running there has ended. False when the list was left alone. UI thread.
bool ReloadCommentListFromStore(CWndCommentList& list, CommentControl& store, const std::wstring& playingCommentPath);
// The page script "vp.onReceiveComment(views,last comment number,mylists)" of the store's counters.
std::wstring MakeReceiveCommentScript(const CommentControl& store);
// What the main window does with what refreshes did to the store: the chats they added go to the
// comment list (AppendRefreshedToCommentList), or, when old comments were dropped, the list lists the
// store again (ReloadCommentListFromStore); and, with chats added, the page hears the store's
// counters, which the refresh took from the server's reply (MakeReceiveCommentScript, sent by
// SendMainWindowStrings). UI thread.
void DeliverRefreshedComments(const CommentRefreshOutcome& refreshed, CommentControl& store, CWndCommentList& list,
                              const std::wstring& playingCommentPath);
