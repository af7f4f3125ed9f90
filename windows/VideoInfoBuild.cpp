/*
 * Builds the video-information page on a worker thread. LoadThread waits for a superseded build's
 * steps, marks the window busy, makes sure the template files are in the work folder and shows the
 * reading page. CreateVideoInfoHTML picks the online or offline template and plans from the source
 * and the template's options. It then fills the template from a saved information file, from the
 * service's watch page (logging in when needed) or from the media file's name, writes the page and
 * runs the template's command. LoadThread then shows the page, a blank page or the error page, and
 * EndLoadThread undoes the busy state.
 */
#include "windows/VideoInfoBuild.h"

#include "client/FlvData.h"
#include "client/HttpAccess.h"
#include "client/ServiceSettings.h"
#include "client/ServiceUrls.h"
#include "client/VideoInfoFile.h"
#include "client/WatchPage.h"
#include "foundation/CBaseDebug.h"
#include "foundation/CSectionFile.h"
#include "foundation/MainWindowMessages.h"
#include "foundation/Network.h"
#include "foundation/PathUtil.h"
#include "foundation/Shell.h"
#include "foundation/TextFile.h"
#include "foundation/VideoId.h"
#include "windows/CWndInfo.h"
#include "windows/DownloadAccount.h"
#include "windows/PlayerSettings.h"

#include <wininet.h>

#include <functional>

namespace {

// The names of the template files in the work folder, and the base name of the temporary
// information file.
const wchar_t* const kTemplateName = L"template.html";
const wchar_t* const kTemplateOffName = L"template_off.html";
const wchar_t* const kTempBaseName = L"temp";
// No dialogs, no confirmation of new folders, no progress.
constexpr FILEOP_FLAGS kCopyFlags = 0x604;
// How often the account wait and the page-load wait check again.
constexpr DWORD kAccountPollMs = 500;
constexpr DWORD kLoadPollMs = 500;
// A navigation that never completes (one the user cancelled by a modifier key) ends the wait here.
constexpr DWORD kLoadWaitMs = 10000;

// The answer points into the main window's state, which may change later: copied at once.
std::wstring AskMainWindowText(HWND main, UINT message) {
    const auto text = reinterpret_cast<const wchar_t*>(SendMessageW(main, message, 0, 0));
    return text != nullptr ? std::wstring(text) : std::wstring();
}

std::wstring WorkFile(const std::wstring& name) {
    // With work folder W, the result for template.html is W\template.html; nothing checks that the
    // folder exists.
    return GetVideoInfoWorkFolder() + L"\\" + name;
}

} // namespace

std::wstring GetVideoInfoWorkFolder() {
    return GetAppSettings().videoInfoFolder;
}

std::wstring GetVideoInfoArchiveFolder() {
    return GetAppSettings().archiveFolder + L"\\videoinfo";
}

VideoInfoPageFiles PrepareTemplateFiles() {
    VideoInfoPageFiles files;
    files.templatePath = WorkFile(kTemplateName);
    files.templateOffPath = WorkFile(kTemplateOffName);
    files.tempBaseName = kTempBaseName;
    files.tempInfoPath = WorkFile(std::wstring(kTempBaseName) + L".txt");
    return files;
}

void ClearVideoInfoPage(VideoInfoPageFiles& files) {
    // An empty path skips the delete; the record is cleared either way.
    if (!files.tempInfoPath.empty() && FileExists(files.tempInfoPath)) {
        DeleteFileW(files.tempInfoPath.c_str());
    }
    files = VideoInfoPageFiles();
}

bool CopyTemplateFile(const std::wstring& destination) {
    if (FileExists(destination)) {
        return true;
    }
    // The source has the destination's file name in the archive folder; because the third argument
    // is TRUE, the copy fails rather than overwrite a file.
    const std::wstring source = GetVideoInfoArchiveFolder() + L"\\" + GetFileName(destination);
    return CopyFileW(source.c_str(), destination.c_str(), TRUE) != FALSE;
}

bool CWndInfo::PrepareTemplates() {
    const std::wstring work = GetVideoInfoWorkFolder();
    // The whole archive folder is copied only when the work folder is missing; a nonzero result
    // from CopyPath is a failure.
    if (!FileExists(work) && CopyPath(GetVideoInfoArchiveFolder(), work, kCopyFlags, nullptr) != 0) {
        return false;
    }
    // Walks the page files from ReadingHtml to SwfobjectJs by their enum values, which must lie in
    // one run; the first copy that fails ends the walk with false.
    for (int file = static_cast<int>(PageFile::ReadingHtml); file <= static_cast<int>(PageFile::SwfobjectJs); ++file) {
        if (!CopyTemplateFile(GetPagePath(static_cast<PageFile>(file)))) {
            return false;
        }
    }
    return true;
}

bool CVideoInfoBuilder::OnWindowThread(const std::function<void()>& change) {
    return m_window.RunOnWindowThread([&] {
        // The currency check runs on the window's thread just before change, so a build superseded
        // in the meantime changes nothing.
        if (!IsCurrent()) {
            return false;
        }
        change();
        return true;
    });
}

bool CVideoInfoBuilder::Move(const std::wstring& target) {
    bool moved = false;
    // True only when the change ran and the window's Move itself succeeded.
    return OnWindowThread([&] { moved = m_window.Move(target); }) && moved;
}

void CVideoInfoBuilder::Log(const std::wstring& line) {
    // A superseded build's failure is no failure of the page shown: it says nothing.
    CVideoInfoStep step(m_requests, m_generation);
    if (step) {
        DebugLog() << line << EndLine;
    }
}

HWND CVideoInfoBuilder::InfoWindowHandle() {
    const auto answer = reinterpret_cast<HWND>(SendMessageW(m_window.GetMainWindow(), kMsgVideoInfoHandle, 0, 0));
    // A null answer from the main window falls back to the window's own handle.
    return answer != nullptr ? answer : m_window.GetHandle();
}

unsigned int CVideoInfoBuilder::CreateVideoInfoHTML(const std::wstring& output, const VideoInfoMediaData& media,
                                                    const VideoInfoPageFiles& files, const std::wstring& source) {
    {
        CVideoInfoStep step(m_requests, m_generation);
        if (step) {
            // The copy results are ignored: the existence check below decides.
            CopyTemplateFile(files.templatePath);
            CopyTemplateFile(files.templateOffPath);
        }
    }
    // Online builds use template.html, offline ones template_off.html.
    const std::wstring templatePath = IsInternetConnected() ? files.templatePath : files.templateOffPath;
    if (!FileExists(templatePath)) {
        Log(L"テンプレートファイルが見つかりません");
        return BuildFailed;
    }
    std::wstring templateText;
    ReadTextFile(templatePath, templateText);
    const VideoInfoOptions options = ReadVideoInfoOptions(ParseTemplateOptions(templateText));
    // The template's option for opening links inside is handed to the window before the page
    // exists.
    OnWindowThread([&] { m_window.SetOpenInside(options.openInside); });

    const bool sourceExists = !source.empty() && FileExists(source);
    const VideoInfoPlan plan = PlanVideoInfoBuild(ClassifyVideoInfoSource(source, sourceExists), options);
    unsigned int flags = plan.flags;
    // Plans that fill nothing return their flags at once, after a one-second wait when the plan
    // asks for it.
    if (!plan.fill) {
        if (plan.waitBeforeReturn) {
            Sleep(1000);
        }
        return flags;
    }
    std::wstring text = templateText;
    int ok = 0;
    // Three ways to fill the page: from the media file's name, from the service's watch page at
    // the source URL, or from an information file (none when the plan says the information is
    // empty).
    if (plan.fromNameOnly) {
        ok = LoadVideoInfoText(text, output, files, media);
    } else if (plan.fetch) {
        ok = FetchVideoInfoForPage(text, output, files, source, media);
    } else {
        ok = CreateVideoInfoFromText(plan.emptyInfo ? std::wstring() : source, output, text, media);
    }
    if (!ok) {
        // The plan's flags are kept, and BuildFailed is added to them.
        return flags | BuildFailed;
    }
    // The command is built from the values of the last filling, so it must come after the filling
    // above.
    const std::wstring command = GetTemplateExecCommand(templateText, m_values);
    if (!command.empty()) {
        CVideoInfoStep step(m_requests, m_generation);
        // A command that fails to run is only logged; the page is still shown.
        if (step && !ExecuteCommandLine(command)) {
            DebugLog() << L"Error : ExecuteCommandLine() : " << command << EndLine;
        }
    }
    Sleep(250);
    return flags | ShowPage;
}

int CVideoInfoBuilder::CreateVideoInfoFromText(const std::wstring& infoPath, const std::wstring& output,
                                               std::wstring& text, const VideoInfoMediaData& media) {
    VideoInfoValues values;
    // Values read from the information file are overridden by the main window's account data when
    // online: an empty user ID becomes "0".
    ReadVideoInfoFile(infoPath, values);
    if (IsInternetConnected()) {
        const std::wstring flvData = AskMainWindowText(m_window.GetMainWindow(), kMsgVideoData);
        values.userId = GetUserId(flvData);
        if (values.userId.empty()) {
            values.userId = L"0";
        }
        values.premium = IsPremium(flvData);
    }
    // The tag pages lie beside the watch pages the page is built from.
    values.serviceBase = GetServiceBaseUrl(GetServiceSettings().Country);
    values.softDir = GetAppSettings().programFolder;
    values.downloadDir = AskDownloadText(kMsgDownloadGetSavePath);
    values.playlistPath = AskMainWindowText(m_window.GetMainWindow(), kMsgPlaylistListPath);
    values.mediaPath = media.mediaPath;
    values.commentPath = media.commentPath;
    // Without media there is no companion: ".jpg" alone would name nothing.
    values.thumbnailPath = media.mediaPath.empty() ? std::wstring() : MakeJpgPath(media.mediaPath);
    values.mediaViewCount = media.viewCount;
    values.mediaCommentCount = media.commentCount;
    values.mediaMylistCount = media.mylistCount;
    FillVideoInfoTemplate(text, values);
    // The values are kept for the template's command even when the write below does not happen.
    m_values = values;

    // The filling is always done, but only a current build writes the page; a superseded one
    // returns 0 with nothing written.
    CVideoInfoStep step(m_requests, m_generation);
    if (!step) {
        return 0;
    }
    if (!WriteTextFile(output, text)) {
        DebugLog() << L"Error : WriteTextFile() : " << output << EndLine;
        return 0;
    }
    return 1;
}

int CVideoInfoBuilder::LoadVideoInfoText(std::wstring& text, const std::wstring& output,
                                         const VideoInfoPageFiles& files, const VideoInfoMediaData& media) {
    // The video ID and title come from the media path alone.
    const std::wstring videoId = GetVideoIdFromFilePath(media.mediaPath);
    const std::wstring title = TitleFromMediaName(media.mediaPath, videoId);
    {
        CVideoInfoStep step(m_requests, m_generation);
        if (!step) {
            return 0;
        }
        // A file left by a build that was superseded would lend this page its tags and description.
        if (FileExists(files.tempInfoPath)) {
            DeleteFileW(files.tempInfoPath.c_str());
        }
        // The temporary file gets only name and title; if either write fails, the result is 0.
        CSectionFile file(files.tempInfoPath);
        if (!file.SetSectionValue(L"name", videoId) || !file.SetSectionValue(L"title", title)) {
            DebugLog() << L"Error : CreateVideoInfoFromText" << EndLine;
            return 0;
        }
    }
    // The same filling as for a saved file, now reading the file just written.
    if (!CreateVideoInfoFromText(files.tempInfoPath, output, text, media)) {
        Log(L"Error : CreateVideoInfoFromText");
        return 0;
    }
    return 1;
}

int CVideoInfoBuilder::FetchVideoInfoForPage(std::wstring& text, const std::wstring& output,
                                             const VideoInfoPageFiles& files, const std::wstring& url,
                                             const VideoInfoMediaData& media) {
    // Used only for the application name in the message box.
    const AppSettings& settings = GetAppSettings();
    // The build's worker reads the strings it needs from the copy the player publishes, not the record.
    const ServiceSettings service = GetServiceSettings();
    std::wstring page;
    // Each of these steps asks the service or the user: none of them runs for a superseded build.
    const auto fetch = [&](DWORD flags) {
        CVideoInfoStep step(m_requests, m_generation);
        if (!step) {
            return false;
        }
        if (!GetURLDataUTF8(service.UserAgent, url, page, flags)) {
            DebugLog() << L"Error : GetURLDataUTF8()" << EndLine;
            return false;
        }
        return true;
    };
    // The first fetch reuses an existing connection; the one after a login passes no flags.
    if (!fetch(INTERNET_FLAG_EXISTING_CONNECT)) {
        return 0;
    }
    std::wstring videoId = GetMovieName(page);
    // An empty video ID means the page did not give one: either the service's message ends the
    // build, or the account is asked for and the page fetched again.
    if (videoId.empty()) {
        {
            // The check logs when the page asks for the login.
            CVideoInfoStep step(m_requests, m_generation);
            if (!step) {
                return 0;
            }
            if (CheckLoginPage(page)) {
                DebugLog() << L"Error : GetMovieName()" << EndLine;
                GetServiceMessage(page);
                return 0;
            }
        }
        // The account comes from the download window; if either part is empty, the user is told,
        // the settings sheet opened, and the account asked for again.
        std::wstring mail = AskDownloadText(kMsgDownloadGetMail);
        std::wstring password = AskDownloadText(kMsgDownloadGetPass);
        if (mail.empty() || password.empty()) {
            {
                CVideoInfoStep step(m_requests, m_generation);
                if (!step) {
                    return 0;
                }
                HWND owner = InfoWindowHandle();
                SendMessageW(m_window.GetMainWindow(), kMsgDownloadHandle, 0, 0);
                MessageBoxW(owner, L"ログイン情報を入力して下さい。", settings.appName.c_str(),
                            MB_OK | MB_TOPMOST | MB_SETFOREGROUND);
            }
            {
                // A build that was superseded while the box stood asks for no settings sheet.
                CVideoInfoStep step(m_requests, m_generation);
                if (!step) {
                    return 0;
                }
                SendMessageW(m_window.GetMainWindow(), kMsgDownloadOpenSettings, 0, 0);
            }
            // Polls every 500 ms until both parts are filled, the sheet is closed (answer 0) or
            // the build is superseded. There is no time limit: if the sheet closes with an empty
            // password, the login below runs with it.
            for (;;) {
                if (!IsCurrent()) {
                    return 0;
                }
                mail = AskDownloadText(kMsgDownloadGetMail);
                password = AskDownloadText(kMsgDownloadGetPass);
                if ((!mail.empty() && !password.empty()) ||
                    SendMessageW(m_window.GetMainWindow(), kMsgDownloadIsSettingsOpen, 0, 0) == 0) {
                    break;
                }
                Sleep(kAccountPollMs);
            }
        }
        {
            CVideoInfoStep step(m_requests, m_generation);
            if (!step || !Login(mail, password)) {
                return 0;
            }
        }
        if (!fetch(0)) {
            return 0;
        }
        videoId = GetMovieName(page);
        if (videoId.empty()) {
            Log(L"動画名の再取得に失敗しました");
            return 0;
        }
    }
    {
        CVideoInfoStep step(m_requests, m_generation);
        if (!step) {
            return 0;
        }
        // A stale temporary file that cannot be deleted fails the build.
        if (FileExists(files.tempInfoPath) && !DeleteFileW(files.tempInfoPath.c_str())) {
            DebugLog() << L"Error : DeleteFile(TEMP_VIDEOINFOTEXT)" << EndLine;
            return 0;
        }
    }
    // The country of the URL, else the service setting's country.
    std::wstring country = GetCountryFromUrl(url);
    if (country.empty()) {
        country = service.Country;
    }
    std::wstring flvData;
    {
        CVideoInfoStep step(m_requests, m_generation);
        if (!step) {
            return 0;
        }
        // The account is given the information window's handle for any question it asks.
        CAccountAsking account(m_window.GetHost()->GetAccount(), InfoWindowHandle());
        flvData = GetFlvDataFromHtml(videoId, country, account);
        if (flvData.empty()) {
            DebugLog() << L"Error : GetFlvDataFromHtml()" << EndLine;
            return 0;
        }
    }
    {
        CVideoInfoStep step(m_requests, m_generation);
        if (!step) {
            return 0;
        }
        // Given the folder and base name of the temporary information file, which the filling
        // below reads.
        if (!GetVideoInfo(page, flvData, country, GetDirectoryPath(files.tempInfoPath), L"", files.tempBaseName, L"",
                          false, false, false)) {
            DebugLog() << L"Error : GetVideoInfo()" << EndLine;
            return 0;
        }
    }
    if (!CreateVideoInfoFromText(files.tempInfoPath, output, text, media)) {
        Log(L"Error : CreateVideoInfoFromText");
        return 0;
    }
    return 1;
}

unsigned CWndInfo::LoadThread(const VideoInfoLoadRequest& request) {
    const unsigned int generation = request.generation;
    // The builder is made before the wait, so every check below refers to this request's
    // generation.
    CVideoInfoBuilder builder(*this, m_requests, generation);
    // What a superseded build had begun on its thread ends before this one begins anything.
    m_requests.WaitForRunningSteps();
    // When the requests report a last build, nothing is done.
    if (m_requests.IsLastBuild()) {
        return 0;
    }
    const VideoInfoPageFiles files = PrepareTemplateFiles();
    const std::wstring source = request.source;
    const std::wstring output = request.outputPath;
    // A build superseded before it could mark the window busy ends here.
    if (!builder.OnWindowThread([&] { SetBusy(true); })) {
        return 0;
    }
    {
        CVideoInfoStep step(m_requests, generation);
        if (step) {
            PrepareTemplates();
        }
    }
    if (!source.empty()) {
        // With a source, the reading page is shown while the build runs.
        builder.Move(GetPagePath(PageFile::ReadingHtml));
    }
    const unsigned int flags = builder.CreateVideoInfoHTML(output, request.media, files, source);
    // A superseded build shows nothing of its result.
    if (!builder.IsCurrent()) {
        return 0;
    }
    bool failed = (flags & BuildFailed) != 0;
    if (failed) {
        builder.Log(L"Error : CreateVideoInfoHTML()");
    } else if ((flags & KeepPage) == 0) {
        if (flags & ShowPage) {
            // The load count taken before the move lets the wait see this page's load finish; the
            // wait ends at the latest after 10000 ms, that is 20 polls of 500 ms.
            const uint32_t loads = m_generatedPageLoads;
            if (!builder.Move(output)) {
                builder.Log(L"Error : Move( temp.html )");
                failed = true;
            } else {
                // The page's load has completed also when a link that its script followed at once (an
                // application link, cancelled, never completes) set the loading flag again.
                const DWORD start = GetTickCount();
                while (IsPageLoading() && m_generatedPageLoads == loads && builder.IsCurrent() &&
                       GetTickCount() - start < kLoadWaitMs) {
                    Sleep(kLoadPollMs);
                }
            }
        } else if ((flags & ShowBlank) && !builder.Move(L"about:blank")) {
            builder.Log(L"Error : Move( about:blank )");
        }
    }
    if (!builder.IsCurrent()) {
        return 0;
    }
    if (failed) {
        // A failed build shows the error page.
        if (!builder.Move(GetPagePath(PageFile::ErrorHtml))) {
            builder.Log(L"Error : Move( error.html )");
        }
    } else {
        if (flags & LastBuild) {
            // Recorded only for a build that did not fail.
            m_requests.SetLastBuild(generation);
        }
        builder.OnWindowThread([&] { InvalidateRect(builder.InfoWindowHandle(), nullptr, FALSE); });
    }
    // 1 only for a build that did not fail.
    return failed ? 0 : 1;
}

void CWndInfo::EndLoadThread(unsigned int generation) {
    // Also after a body that threw: the busy flag and the building state would stay set, and the
    // page scripts held back while a build runs would wait for ever.
    CVideoInfoBuilder(*this, m_requests, generation).OnWindowThread([&] { SetBusy(false); });
    {
        // The temporary information file is deleted only by a build that is still current.
        CVideoInfoStep step(m_requests, generation);
        if (step) {
            VideoInfoPageFiles files = PrepareTemplateFiles();
            ClearVideoInfoPage(files);
        }
    }
    // The build is ended whether or not it was current.
    m_requests.EndBuild(generation);
}
