#pragma once
// The video-information window: a tool window that shows the playing video's information page in an
// embedded page (platform/htmlview), decides where each navigation of it goes, runs the program's
// scripts in it, reads and writes its elements, builds the page on a worker (VideoInfoBuild.h), keeps
// its place and options in the section "video_info" of velaplayer.ini, hands the keyboard to the page,
// marks its caption while links open inside it and answers the browser's prompts through a dialog hook.
//
// Thread use: the window, the page and their events belong to the UI thread. Move, the flags and the
// builds may be used from any thread: Move from another thread is sent to the UI thread and runs
// there; the flags are single values written whole. The builds reach the window only through Move and
// RunOnWindowThread.

#include "foundation/CWndBase.h"
#include "foundation/WindowSteps.h"
#include "platform/htmlview/EmbeddedPage.h"
#include "windows/CToolWindow.h"
#include "windows/VideoInfoBuild.h"
#include "windows/VideoInfoRequests.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// Made on first use; its title is the program title + " - 動画情報ウィンドウ". As the window goes its
// settings are saved and the generated page deleted.
class CWndInfo : public CToolWindow, private IEmbeddedPageEvents {
public:
    CWndInfo();
    ~CWndInfo() override;

    // Keys typed into the embedded page reach the window's own key handling; no accelerators.
    bool TranslateKeys(MSG& message) override;

    // Shows a target: "javascript:" + code runs the code, an empty text shows about:blank, anything
    // else is navigated to (a web address, which the view cannot show, opens in the user's browser and
    // the page stays). Any thread. True when the script ran or the navigation was started.
    bool Move(const std::wstring& target);
    // Runs a script in the page; "%__SILENT__%" in it makes the call quiet (see VideoInfoLinks.h).
    bool ExecScript(const std::wstring& language, const std::wstring& script);
    // The inner HTML of the page's first element with the id; out keeps its text when that is empty.
    bool GetInnerHTML(const std::wstring& id, std::wstring& html);
    bool PutInnerHTML(const std::wstring& id, const std::wstring& html);
    // The text becomes the inner HTML of the page element "exchange".
    bool SetExchangeHTML(const std::wstring& text);
    // True while the page shown is the program's own generated page (temp.html).
    bool IsGeneratedPageShown() const;
    // Writes the window's settings; false when the window does not exist.

    // A build for the source, unless it is the previous source (then false and nothing happens). An
    // empty source shows about:blank at once and starts nothing. UI thread.
    bool LoadVideoInfoAsync(const std::wstring& source, const VideoInfoMediaData& media);
    // Whether LoadVideoInfoAsync with this source would start anything new.
    bool IsNewSource(const std::wstring& source) const;
    bool IsLastBuild() const { return m_requests.IsLastBuild(); }
    // A build of the current request has not ended yet.
    bool IsBuilding() const { return m_requests.IsBuildRunning(); }
    // Copies the page files missing from the work folder out of the archive; false on the first failure.
    bool PrepareTemplates();

    // Runs step on the window's thread and returns its result; false without a window.
    bool RunOnWindowThread(const std::function<bool()>& step);

    // Links may open inside the window (process-wide).
    void SetOpenInside(bool inside) { m_openInside = inside; }
    bool IsOpenInside() const { return m_openInside; }
    // A navigation is under way: set before each navigation, cleared when a page has loaded.
    bool IsPageLoading() const { return m_pageLoading; }

    // True while a page build runs or the main window's wait page is shown. Any thread.
    bool IsBusy() const { return m_busy; }
    void SetBusy(bool busy) { m_busy = busy; }
    // Seconds the main window shows the wait page before a build.
    int GetReadingWaitSec() const { return m_readingWaitSec; }
    const std::wstring& GetHomeUrl() const { return m_homeUrl; }

    // The page files of the work folder (the settings' video-information folder): the generated page,
    // then the files the templates use, which each build copies from the archive in this order.
    enum class PageFile {
        TempHtml,
        ReadingHtml,
        ReadingGif,
        ErrorHtml,
        StyleCss,
        PrototypeJs,
        VelaplayerJs,
        SwfobjectJs
    };
    std::wstring GetPagePath(PageFile file) const;

    // The embedded page, for the message loop's keys and for tests; null without a window.
    IEmbeddedPage* GetPage() const { return m_page.get(); }

    LRESULT ToolWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    // The worker of one build, and its end step: the busy flag and the building state of its
    // generation are cleared, and its temporary information file deleted, however the body ended.
    unsigned LoadThread(const VideoInfoLoadRequest& request);
    void EndLoadThread(unsigned int generation);
    bool MakeWindow() override;
    bool CreateBrowser(HWND window);
    void ReadSettings() override;
    void WriteSettings() override;
    void OnKeyDown(WPARAM key, LPARAM lParam);
    void OnSysKeyDown(WPARAM key, LPARAM lParam);
    // The key as the page's own accelerators take it (copy, select all).
    void ForwardKeyToPage(UINT keyMessage, WPARAM key, LPARAM lParam);
    void OnPaint();
    bool MoveHere(const std::wstring& target);
    // The page document; unless quiet, logs why there is none and that there is no document.
    bool HasDocument(bool quiet) const;
    // The inner HTML of the page's first element with the id; false, logged, without a document or
    // such an element.
    bool ReadElement(const std::wstring& id, std::wstring& html) const;
    bool HandleAppLink(const std::wstring& url);

    bool OnBeforeNavigate(const std::wstring& target) override;
    void OnDocumentComplete(const std::wstring& target) override;

    int m_width = 480;
    int m_height = 200;
    std::wstring m_homeUrl;
    bool m_browserSilent = false;
    std::wstring m_dialogMatchCaption = L"Internet Explorer";
    std::wstring m_dialogMatchText = L".*ActiveX.*";
    std::unique_ptr<IEmbeddedPage> m_page;

    std::atomic<bool> m_openInside{false};
    std::atomic<bool> m_programNavigation{false};
    std::atomic<bool> m_pageLoading{false};
    // Loads of the generated page completed: a build waits for one after its own navigation, since the
    // loading flag may be set again at once by a link the page's script follows.
    std::atomic<uint32_t> m_generatedPageLoads{0};
    std::atomic<bool> m_busy{false};
    std::atomic<int> m_readingWaitSec{3};

    CVideoInfoRequests m_requests;

    std::shared_ptr<CWindowSteps> m_steps = std::make_shared<CWindowSteps>();
};

// The process's one video-information window object.
CWndInfo& GetInfoWindow();
