#pragma once
// The build of the video-information page: the template files kept in the work folder, the
// information gathered from a saved information file, from the service or from the media file's name,
// the filled template written as temp.html, the template's command, and what the window shows next.
// The text work is VideoInfoPage.h; this is the part that reads and writes files, asks the main
// window and the service, and drives the window.
//
// Thread use: a builder runs on the build's worker thread. It asks the main window with blocking
// messages (0x9007, 37886, 38884, 39865 and the download block), which the UI thread answers, and
// reaches the window only through CWndInfo::RunOnWindowThread. Every step that shows itself, asks the
// service or the user, or logs a failure runs only while its generation is current (VideoInfoRequests.h).

#include "windows/VideoInfoPage.h"
#include "windows/VideoInfoRequests.h"

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>

// What the main window hands to a build about the playing media; the counters are the fallbacks of
// the information file's own.
struct VideoInfoMediaData {
    int32_t viewCount = 0;
    int32_t commentCount = 0; // the thread's last comment number
    int32_t mylistCount = 0;
    std::wstring mediaPath;
    std::wstring commentPath;
};

// The files of one build in the work folder.
struct VideoInfoPageFiles {
    std::wstring templatePath;    // template.html: used while online
    std::wstring templateOffPath; // template_off.html: used while offline
    std::wstring tempBaseName;    // "temp"
    std::wstring tempInfoPath;    // the temporary information file, work folder + "\temp.txt"
};

// The work folder (the settings' video-information folder) and the archive's copy of it.
std::wstring GetVideoInfoWorkFolder();
std::wstring GetVideoInfoArchiveFolder();
VideoInfoPageFiles PrepareTemplateFiles();
// Deletes the temporary information file when it exists and empties the record.
void ClearVideoInfoPage(VideoInfoPageFiles& files);
// True when the destination exists; else the archive's file of the same name is copied there (never
// over a file) and the result is whether that worked.
bool CopyTemplateFile(const std::wstring& destination);

class CWndInfo;

// One request of the main window as its build thread takes it.
struct VideoInfoLoadRequest {
    CWndInfo* window = nullptr;
    VideoInfoMediaData media;
    std::wstring source;
    std::wstring outputPath;
    unsigned int generation = 0;
};

// The steps of one build, for one generation of requests.
class CVideoInfoBuilder {
public:
    CVideoInfoBuilder(CWndInfo& window, CVideoInfoRequests& requests, unsigned int generation)
        : m_window(window), m_requests(requests), m_generation(generation) {}

    // The result flags (VideoInfoBuildFlags) of building the page for the source into output.
    unsigned int CreateVideoInfoHTML(const std::wstring& output, const VideoInfoMediaData& media,
                                     const VideoInfoPageFiles& files, const std::wstring& source);
    // Fills text (replaced in place) from the information file (empty path: no information) and writes
    // it to output; 1 when the page was written.
    int CreateVideoInfoFromText(const std::wstring& infoPath, const std::wstring& output, std::wstring& text,
                                const VideoInfoMediaData& media);
    // The page from the media file's name (its video ID and title); 1 or 0.
    int LoadVideoInfoText(std::wstring& text, const std::wstring& output, const VideoInfoPageFiles& files,
                          const VideoInfoMediaData& media);
    // The page from the service's watch page at url, logging in when needed; 1 or 0.
    int FetchVideoInfoForPage(std::wstring& text, const std::wstring& output, const VideoInfoPageFiles& files,
                              const std::wstring& url, const VideoInfoMediaData& media);

    // Shows the target in the window while the build is current; false otherwise or when it fails.
    bool Move(const std::wstring& target);
    bool IsCurrent() const { return m_requests.IsCurrent(m_generation); }
    // Logs the line while the build is current (a superseded build's failures are not the page's).
    void Log(const std::wstring& line);
    // Runs change on the window's thread while the build is current; false when it did not run.
    bool OnWindowThread(const std::function<void()>& change);
    // The information window's handle as the main window gives it (39865), else the window's own.
    HWND InfoWindowHandle();

private:
    CWndInfo& m_window;
    CVideoInfoRequests& m_requests;
    unsigned int m_generation;
    // What the last filling put into the placeholders, for the template's command.
    VideoInfoValues m_values;
};
