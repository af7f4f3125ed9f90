/*
 * Both entry points start on the UI thread and fetch on workers. GetVideoFilterThread logs a first
 * line and then each line ReadVideoFilters returns, through the main window. StartVideoDataFetch
 * marks the opened video as expected in the playing-video data, and its worker stores
 * FetchVideoData's result only when it is not empty.
 */
#include "app/VideoServiceFetches.h"

#include "app/MainWindow.h"
#include "app/MediaPlayback.h"
#include "app/PlayerHost.h"
#include "client/FlvData.h"
#include "foundation/CWorkerThread.h"
#include "foundation/MainWindowMessages.h"
#include "foundation/Network.h"
#include "foundation/VideoId.h"
#include "windows/DownloadAccount.h"
#include "windows/PlayerSettings.h"

#include <wininet.h>

// Each failure gives one message line rather than nothing, so the caller always has a line to log.
std::vector<std::wstring> ReadVideoFilters(const std::wstring& videoPath, HWND owner) {
    if (!IsInternetConnected()) {
        return {L"インターネットの接続を確認できません"};
    }
    const std::wstring videoId = GetVideoIdFromFilePath(videoPath);
    if (videoId.empty()) {
        return {L"再生中ファイル名から動画IDが見つかりませんでした"};
    }
    CAccountAsking account(GetPlayerHost().GetAccount(), owner);
    const std::vector<std::wstring> filters =
        GetOwnerNgList(GetFlvDataFromHtml(videoId, GetAppSettings().Country, account));
    if (filters.empty()) {
        return {L"動画に設定されているフィルターはありませんでした"};
    }
    // The filters are framed by two rule lines, so n filters give n + 2 lines.
    const std::wstring rule = L"-----------------------------------";
    std::vector<std::wstring> lines = {rule};
    lines.insert(lines.end(), filters.begin(), filters.end());
    lines.push_back(rule);
    return lines;
}

void GetVideoFilterThread() {
    // The path is copied on the UI thread, so the worker asks about the video playing at the call
    // even if another opens meanwhile.
    const std::wstring video = GetPlayingMedia().videoPath;
    GetProgramWorkers().Start({L"GetVideoFilterThread", true}, [video] {
        HWND main = GetMainWindow();
        LogViaMainWindow(L"動画に設定されているフィルターを取得しています...");
        for (const std::wstring& line : ReadVideoFilters(video, main)) {
            LogViaMainWindow(line);
        }
    });
}

std::wstring FetchVideoData(const std::wstring& videoPath, const std::wstring& country) {
    const std::wstring videoId = GetVideoIdFromFilePath(videoPath);
    if (videoId.empty() || !IsInternetConnected()) {
        return std::wstring();
    }
    // INTERNET_FLAG_RELOAD makes WinInet fetch from the server instead of its cache.
    const std::wstring data = GetFlvData(videoId, country, INTERNET_FLAG_RELOAD);
    return IsClosed(data) ? std::wstring() : data;
}

// The data of the video just opened, fetched on a worker; a later open supersedes it.
void StartVideoDataFetch(const std::wstring& videoPath) {
    // Called before the offline and ID checks, so it runs at every open even when no fetch
    // follows.
    GetPlayingVideoData().Expect(videoPath);
    if (GetAppSettings().OfflineMode || GetVideoIdFromFilePath(videoPath).empty()) {
        return;
    }
    // The country is copied here so the worker does not read the settings record.
    const std::wstring country = GetAppSettings().Country;
    GetProgramWorkers().Start({L"FetchVideoData", false}, [videoPath, country] {
        const std::wstring data = FetchVideoData(videoPath, country);
        if (!data.empty()) {
            GetPlayingVideoData().Keep(videoPath, data);
        }
    });
}
