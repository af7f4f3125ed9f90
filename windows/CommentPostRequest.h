#pragma once
// One comment post: the request the window or a command line makes, and the steps that complete it
// on the posting worker (the command's automatic words, line breaks, the video's ID and data, the
// premium check, the escaping and the post itself), against a host that gives the playback state and
// reaches the service and the main window.
//
// Thread use: the request is made on the UI thread and moved to the worker, which alone runs the steps.
// The play position is taken into the request on the UI thread: the graph belongs to that thread, and
// the file may be closed or replaced while the worker runs.

#include <string>
#include <vector>

// The most characters a comment has without the question whether to post it anyway.
constexpr size_t kCommentMaxLength = 60;

// The playback as it was when the post was made, for a post at the playback time.
struct PostPlayPosition {
    bool graphReady = false;
    long long positionMs = 0;
    int timeShiftMs = 0;
    // Why the position could not be read; the post then fails with it.
    std::wstring error;
};

struct CommentPostRequest {
    std::wstring comment;
    std::wstring command;
    // Empty: the playing file's.
    std::wstring videoId;
    // Hundredths of a second; -1 for the playback time of position.
    int vpos = -1;
    PostPlayPosition position;
    // Made by the window's post button or Enter (not by a command line): the automatic words and the
    // histories are for these only.
    bool byButton = false;
    // The "always add" boxes as they stood when the post was made.
    bool always184 = false;
    bool alwaysSage = false;
};

// "-postcomment" with "comment=", "command=", "id=", "vpos=" (absent values are empty; a vpos that is
// not an integer is -1).
CommentPostRequest MakeCommandLinePostRequest(const std::vector<std::wstring>& group);
int ToIntOrMinusOne(const std::wstring& text);
// vpos of the typed time: hundredths + minutes × 6000 + seconds × 100 (a field that is not a number
// counts 0).
int VposOfTypedTime(const std::wstring& minutes, const std::wstring& seconds, const std::wstring& hundredths);
// The question before a comment longer than kCommentMaxLength is posted.
std::wstring TooLongQuestion();

// The command with " 184" and " sage" appended where the boxes ask and the command lacks them.
std::wstring CompleteCommand(const std::wstring& command, bool always184, bool alwaysSage);
// The first premium-only word of the command (the premium colours, "is_button"); empty when none.
std::wstring FindPremiumCommand(const std::wstring& command);
// The text of the error box: the error, "\n> " and the detail when there is one, and the closing note.
std::wstring MakePostErrorText(const std::wstring& error, const std::wstring& detail);

// What the steps need of the program. Called on the posting worker.
class CommentPostHost {
public:
    virtual ~CommentPostHost() = default;
    virtual std::wstring GetPlayingVideoId() = 0;
    // The download queue's last connection check found the machine online.
    virtual bool IsOnline() = 0;
    virtual void Log(const std::wstring& line) = 0;
    virtual std::wstring GetFlvData(const std::wstring& videoId) = 0;
    virtual bool PostComment(std::wstring& detail, const std::wstring& comment, const std::wstring& command, int vpos,
                             const std::wstring& flvData) = 0;
    // The result once the service has answered: the page script and the main window's message.
    virtual void ReportResult(bool success) = 0;
};

struct CommentPostOutcome {
    bool success = false;
    // The error box's whole text on failure.
    std::wstring errorText;
};

// Any failure, also an exception of a step, ends as a failed post with its error text; the page and the
// main window hear of it only when the service was asked to take the comment.
CommentPostOutcome RunCommentPost(CommentPostRequest request, CommentPostHost& host);
