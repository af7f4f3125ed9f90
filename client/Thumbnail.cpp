/*
 * Saves a video's thumbnail image, with the address, title and video ID read from the watch page.
 * The folder and file name are built from the templates and the IMG file-name format. An existing
 * file counts as done, and a failed download is retried after a wait, using either the caller's
 * wait or Sleep. Each attempt uses a fresh downloader with the setting UserAgent.
 */
#include "client/Thumbnail.h"

#include "client/CWinInetDownloader.h"
#include "client/DownloadFileNameFormats.h"
#include "client/SaveNames.h"
#include "client/ServiceSettings.h"
#include "client/WatchPage.h"
#include "foundation/CBaseDebug.h"
#include "foundation/PathUtil.h"

namespace {

// The timeout handed to every single download attempt: 30 seconds.
const DWORD kThumbnailTimeoutMs = 30000;

} // namespace

std::wstring GetThumbnailUrl(const std::wstring& page) {
    return GetVideoMember(page, L"thumbnail");
}

bool DownloadThumbnail(const std::wstring& folder, const std::wstring& page, const std::wstring& /*flvData*/,
                       const std::wstring& folderTemplate, DWORD retryWaitMs,
                       const std::function<void(DWORD milliseconds)>& wait) {
    const std::wstring url = GetThumbnailUrl(page);
    SaveNameValues values;
    values.title = GetTitle(page);
    values.videoId = GetVideoMember(page, L"v");
    // Fixed at Unix time 0, so any time field in the templates yields the same text for every
    // thumbnail.
    values.time = LocalTimeFromUnixTime(0);
    if (url.empty() || values.videoId.empty()) {
        DebugLog() << L"Error : DownloadThumbnail() the page names no thumbnail" << EndLine;
        return false;
    }
    const std::wstring saveFolder = BuildSaveFolder(folder, folderTemplate, values);
    // Room is kept for the downloader's side-file suffix, so that path also fits. The result is
    // empty when the path would be too long.
    const std::wstring path = BuildSaveFilePath(saveFolder, GetDownloadFileNameFormats().FileNameFormatIMG, values,
                                                L".jpg", utl::wininet::CWinInetDownloader::kSideFileSuffixLength);
    if (path.empty()) {
        DebugLog() << L"Error : DownloadThumbnail() the path is too long: " << saveFolder << EndLine;
        return false;
    }
    // An existing file is kept as it is and counts as success, with no request made.
    if (FileExists(path)) {
        return true;
    }
    if (!CreateFolderPath(saveFolder)) {
        DebugLog() << L"Error : CreateFolderPath() " << saveFolder << EndLine;
        return false;
    }
    // There are kThumbnailRetries + 1 attempts in all: with 2 retries that is three attempts and
    // two waits, and after the last failure there is no wait.
    for (int attempt = 0;; ++attempt) {
        {
            // Gone before the wait: its connection is closed while the caller may stop the retries.
            utl::wininet::CWinInetDownloader downloader;
            if (downloader.Download(GetServiceSettings().UserAgent, url, path, kThumbnailTimeoutMs, nullptr) ==
                utl::wininet::CWinInetDownloader::Result::Complete) {
                return true;
            }
            DebugLog() << L"Error : DownloadThumbnail() " << downloader.GetErrorText() << EndLine;
        }
        if (attempt == kThumbnailRetries) {
            return false;
        }
        if (wait) {
            // The caller's wait receives the same retryWaitMs that Sleep would block for.
            wait(retryWaitMs);
        } else {
            Sleep(retryWaitMs);
        }
    }
}
