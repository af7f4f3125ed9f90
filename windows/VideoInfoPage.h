#pragma once
// The text work of the video-information page: the template's option words, the placeholders and
// what a build leads to, as plain code that needs no window, browser or service.
//
// Thread use: any thread (no shared state).

#include <string>
#include <vector>

// Result flags of one page build (combined).
enum VideoInfoBuildFlags : unsigned int {
    BuildFailed = 1,  // show the error page
    ShowPage = 2,     // the page was written: show it
    ShowBlank = 4,    // show about:blank
    KeepPage = 8,     // show nothing new
    LastBuild = 0x10, // no further builds in this process
};

// The option words of a template's option comment; empty when there is none. A literal double quote
// inside a word is written as backslash + double quote or as "%__quot__%".
std::vector<std::wstring> ParseTemplateOptions(const std::wstring& text);

// The text with every "\" replaced by "\\".
std::wstring DoubleBackslashes(const std::wstring& text);

// The options of a template that change a build.
struct VideoInfoOptions {
    bool immediate = false;
    bool notFound = false;
    bool once = false;
    bool disconnect = false;
    bool openInside = false;
    bool notMove = false;
};
VideoInfoOptions ReadVideoInfoOptions(const std::vector<std::wstring>& words);

// How a build handles its page source.
enum class VideoInfoSourceKind {
    InfoFile, // an existing video-information text file
    WatchUrl, // "http://..." (fetched, or with -disconnect taken from the media name)
    Empty,    // no media
    NotFound, // "NOT_FOUND"
    Other,    // anything else: the error page
};
VideoInfoSourceKind ClassifyVideoInfoSource(const std::wstring& source, bool fileExists);

// What a build does before filling: whether it fills a page, and the flags when it does not (or the
// flags a filled page starts from).
struct VideoInfoPlan {
    bool fill = false;             // fill the template
    bool fromNameOnly = false;     // WatchUrl with -disconnect: information from the media file's name
    bool fetch = false;            // WatchUrl: fetch from the service
    bool emptyInfo = false;        // fill from no information
    bool waitBeforeReturn = false; // NOT_FOUND without -not_found waits 1000 ms
    unsigned int flags = 0;
};
VideoInfoPlan PlanVideoInfoBuild(VideoInfoSourceKind kind, const VideoInfoOptions& options);

// The values that go into the placeholders. name, post, title, comment, tags and userId are the
// service's text: the page gets them through MakeServiceTextInert.
struct VideoInfoValues {
    std::wstring name, post, title, comment;
    std::vector<std::wstring> tags;
    std::wstring serviceBase; // the service's base address ("http://host/"), of the tag pages
    int viewCounter = -1, commentNum = -1, mylistCounter = -1;
    std::wstring movieId; // the digits that end name; empty when name is not a video ID
    std::wstring userId = L"0";
    bool premium = false;
    std::wstring softDir, downloadDir, playlistPath, mediaPath, commentPath, thumbnailPath;
    int mediaViewCount = 0, mediaCommentCount = 0, mediaMylistCount = 0; // fallbacks for -1
};

// The service's text as the page may show it: it can neither command the player nor stand in for the
// program's own parts. Text without a tag is kept as it is. Otherwise it is parsed as HTML and written
// again whole (so that nothing it leaves open takes in the template after it), with every attribute
// whose value is a "velaplayer:", "javascript:" or "vbscript:" address dropped (a link shows as its
// text), every href or src that is not a web address ("http://", "https://") or a place in the page
// ("#...") dropped, event-handler attributes dropped, scripts, style sheets (which would restyle the
// program's parts), <base> and <meta> dropped, <xmp> written as <pre>, and the ids the program's page
// looks up ("exchange", "view", "res", "mylist", "state" and "cm", in any letter case) renamed
// "service-" + the id.
std::wstring MakeServiceTextInert(const std::wstring& text);

// The tag links of "%__TAGS__%", each to the tag's page at serviceBase + "tag/", and the script array
// of "%__TAGS2__%" (whose texts cannot end the script element they stand in).
std::wstring MakeTagLinks(const std::vector<std::wstring>& tags, const std::wstring& serviceBase);
std::wstring MakeTagArray(const std::vector<std::wstring>& tags);

// The sections of a video-information text file: name, post and tags (empty lines skipped) by their
// first line or lines, title and comment whole, the three counters as numbers (-1 when missing or not
// a number). A missing file or an empty path reads as all empty and all counters -1.
void ReadVideoInfoFile(const std::wstring& path, VideoInfoValues& values);

// The title of a media file's name: the base name, or the text before "(" + video ID + ")" in it when
// that is not empty ("Some title(sm123).flv" gives "Some title").
std::wstring TitleFromMediaName(const std::wstring& mediaPath, const std::wstring& videoId);

// Replaces every placeholder of the template's text by its value, in one pass: a value is never
// searched again, so a placeholder inside the service's text stays text. Inside a script element of
// the template the service's texts (name, post, title, description, tag links, user ID) are written
// for a string literal: quotes, backslashes, line breaks and "</" escaped.
void FillVideoInfoTemplate(std::wstring& text, const VideoInfoValues& values);

// The command of the last "exec=" word of the template's option comment; empty when there is none.
// Read from the template's own text before filling, so that information from the service (a title or
// a description) can never name a command; the placeholders inside the word are then filled alone.
std::wstring GetTemplateExecCommand(const std::wstring& templateText, const VideoInfoValues& values);
