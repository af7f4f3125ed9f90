/*
 * Downloads one video file named by the API data and the watch page, reporting each step through
 * the caller's CGetVelaProcessCB. It rejects deleted videos and data without an address, builds
 * the save path from the folder template and the file-name format, then decides by the existing
 * files and the economy options whether to skip, ask or download. The transfer runs through
 * CWinInetDownloader, its progress turned into percent events; afterwards a file of the other
 * container is deleted and the written path reported.
 */
#include "client/VideoDownload.h"

#include "client/CWinInetDownloader.h"
#include "client/DownloadFileNameFormats.h"
#include "client/FlvData.h"
#include "client/SaveNames.h"
#include "client/ServiceSettings.h"
#include "client/ServiceUrls.h"
#include "client/WatchPage.h"
#include "foundation/CBaseDebug.h"
#include "foundation/PathUtil.h"

namespace {

const wchar_t kExistingFile[] = L"同名のファイルが既に存在しているため、ダウンロードをキャンセルしました : ";
const wchar_t kExistingOtherContainer[] =
    L"同名のファイル(別の形式)が既に存在しているため、ダウンロードをキャンセルしました : ";
const wchar_t kEconomyRefused[] = L"エコノミーモードの動画のダウンロードをキャンセルしました : ";
const wchar_t kStillEconomy[] = L"動画がエコノミーモード状態なので、ダウンロードをキャンセルしました : ";

void LogLine(const std::wstring& line) {
    DebugLog() << line << EndLine;
}

// Thin wrapper over the callback: the call operator sends a code with an optional text, and Fail
// lets a failing branch log, report kFailed and return false in a single return statement.
class Reporter {
public:
    explicit Reporter(CGetVelaProcessCB& callback) : m_callback(callback) {}
    void operator()(int code, const std::wstring& text = L"") { m_callback.OnEvent(code, text.c_str()); }
    bool Fail(const std::wstring& logLine) {
        LogLine(logLine);
        (*this)(CGetVelaProcessCB::kFailed);
        return false;
    }

private:
    CGetVelaProcessCB& m_callback;
};

} // namespace

bool DownloadVideo(const std::wstring& flvData, const std::wstring& folder, const std::wstring& page,
                   CGetVelaProcessCB& callback, const std::wstring& folderTemplate, const EconomyOptions& economy,
                   DWORD timeoutMs) {
    Reporter report(callback);
    // A nonzero deletion code reports kDeleted and then kFailed, in that order.
    if (const int deleted = GetDeletedCode(flvData)) {
        report(CGetVelaProcessCB::kDeleted);
        return report.Fail(L"Error : DownloadVideo() deleted=" + std::to_wstring(deleted));
    }
    const std::wstring videoUrl = GetVideoUrl(flvData);
    if (videoUrl.empty()) {
        return report.Fail(L"Error : DownloadVideo() the video data has no url");
    }
    report(CGetVelaProcessCB::kLogLine, L"DownloadUrl = " + videoUrl);
    const bool isEconomy = IsEconomyVideoUrl(videoUrl);
    // A row that had the economy version stays one until the normal file is in place: a failed
    // transfer must leave it its economy file and mark.
    const bool replacingEconomy = economy.rowHadEconomy && !isEconomy;
    if (!replacingEconomy) {
        report(isEconomy ? CGetVelaProcessCB::kEconomyVideo : CGetVelaProcessCB::kNormalVideo);
    }

    SaveNameValues values;
    values.title = GetTitle(page);
    values.videoId = GetVideoMember(page, L"v");
    values.time = LocalTimeFromUnixTime(0);
    if (values.videoId.empty()) {
        return report.Fail(L"Error : DownloadVideo() the page names no video");
    }
    std::wstring movieType = GetMovieType(page);
    if (movieType.empty()) {
        movieType = GetMovieTypeFromVideoUrl(videoUrl);
    }
    // Any type but "mp4" has "mp4" as its other container, so "flv" pairs with "mp4", and an
    // unknown type also checks for a ".mp4" file.
    const std::wstring otherType = movieType == L"mp4" ? L"flv" : L"mp4";
    const std::wstring saveFolder = BuildSaveFolder(folder, folderTemplate, values);
    const std::wstring nameFormat = GetDownloadFileNameFormats().FileNameFormatMOV;
    const size_t reserve = utl::wininet::CWinInetDownloader::kSideFileSuffixLength;
    const std::wstring path = BuildSaveFilePath(saveFolder, nameFormat, values, L"." + movieType, reserve);
    const std::wstring otherPath = BuildSaveFilePath(saveFolder, nameFormat, values, L"." + otherType, reserve);
    // An empty path is the builder's signal that the name does not fit; the check comes before any
    // file or folder is touched.
    if (path.empty()) {
        return report.Fail(L"Error : DownloadVideo() the path is too long: " + saveFolder);
    }

    // Either container counts: the economy and the normal version may differ in it.
    const std::wstring existing = FileExists(path) ? path : FileExists(otherPath) ? otherPath : L"";
    if (!existing.empty()) {
        // For a row without an economy mark an existing file counts as done: kNormalVideo,
        // kFileWritten with its path and kSkipped are sent, and the result is true.
        if (!economy.rowHadEconomy) {
            LogLine((existing == path ? kExistingFile : kExistingOtherContainer) + existing);
            report(CGetVelaProcessCB::kNormalVideo);
            report(CGetVelaProcessCB::kFileWritten, existing);
            report(CGetVelaProcessCB::kSkipped);
            return true;
        }
        // The row already has an economy file and the service still offers only economy, so
        // nothing would improve: skipped with false.
        if (isEconomy) {
            LogLine(kStillEconomy + existing);
            report(CGetVelaProcessCB::kSkipped);
            return false;
        }
        // The economy file gives way to the normal version once that is whole: the finished transfer
        // is renamed over it, or it is deleted beside a file of the other container.
    } else if (isEconomy) {
        // Without an askUser function the answer is IDNO, so asking counts as refusal.
        const auto answer = [&economy] { return economy.askUser ? economy.askUser(economy.text, economy.boxFlags) : IDNO; };
        // refuse wins over ask; with both false the economy version downloads without a question.
        const bool refused = economy.refuse || (economy.ask && answer() != IDYES);
        if (refused) {
            LogLine(kEconomyRefused + path);
            report(CGetVelaProcessCB::kSkipped);
            return false;
        }
    }

    if (!CreateFolderPath(saveFolder)) {
        return report.Fail(L"Error : CreateFolderPath() " + saveFolder);
    }
    // Starts at -1 so that the first progress call reports even 0 percent.
    int lastPercent = -1;
    utl::wininet::CWinInetDownloader downloader;
    const auto result =
        downloader.Download(GetServiceSettings().UserAgent, videoUrl, path, timeoutMs,
                            [&](unsigned long long received, unsigned long long total) {
                                // A total of 0 (unknown size) reads as 100; otherwise 512 of 2048
                                // bytes gives 25, and only a change of whole percent raises an
                                // event.
                                const int percent = total == 0 ? 100 : static_cast<int>(received * 100 / total);
                                if (percent != lastPercent) {
                                    lastPercent = percent;
                                    report(percent, std::to_wstring(received) + L"/" + std::to_wstring(total));
                                }
                            });
    // Any result but Complete fails with the downloader's error text; an existing economy file
    // stays as it was.
    if (result != utl::wininet::CWinInetDownloader::Result::Complete) {
        return report.Fail(L"Error : DownloadVideo() " + downloader.GetErrorText());
    }
    // Only a file in the other container is deleted here, since one at the same path was replaced
    // by the download itself; a failed delete is only logged and the call still succeeds.
    if (!existing.empty() && existing != path && !DeleteFileW(existing.c_str())) {
        LogLine(L"Error : DeleteFile() " + existing);
    }
    if (replacingEconomy) {
        report(CGetVelaProcessCB::kNormalVideo);
    }
    report(CGetVelaProcessCB::kFileWritten, path);
    report(100);
    return true;
}
