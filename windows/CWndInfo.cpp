/*
 * Runs the video-information tool window: a top-level window of its own class whose client area is
 * filled by an embedded page, with its place, size and page options read from and written to its
 * ini section. Calls that may come from other threads (Move, ExecScript, GetInnerHTML,
 * PutInnerHTML) go through RunOnWindowThread, which runs them at once on the window's thread or
 * hands them to m_steps, opened on WM_CREATE and closed on WM_DESTROY. LoadVideoInfoAsync asks
 * m_requests whether a source is new and then starts a page build on a program worker whose end
 * step receives the build's generation. The page's navigation events end in OnBeforeNavigate and
 * OnDocumentComplete.
 */
#include "windows/CWndInfo.h"

#include "client/ServiceUrls.h"
#include "foundation/CBaseDebug.h"
#include "foundation/CIniFile.h"
#include "foundation/CWorkerThread.h"
#include "foundation/MainWindowMessages.h"
#include "foundation/PathUtil.h"
#include "foundation/PrivateMessages.h"
#include "foundation/Shell.h"
#include "foundation/StringUtil.h"
#include "foundation/WindowUtil.h"
#include "platform/htmlview/PageTarget.h"
#include "windows/DialogHook.h"
#include "windows/PlayerSettings.h"
#include "windows/ToolWindowCommands.h"
#include "windows/ToolWindowSections.h"
#include "windows/VideoInfoLinks.h"

#include <climits>

namespace {

// Default for the left and top reads, so that a missing key is told apart from any stored
// coordinate, 0 included; only when both are missing is the window centred.
constexpr int32_t kNotSet = INT_MIN; // 0x80000000

// True when the calling thread is the one that created the window, so a step can run directly
// instead of being handed to the window steps.
bool IsWindowThread(HWND window) {
    return GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId();
}

} // namespace

// The description handed to CToolWindow: class name, settings section, title suffix, the handle
// message answered in ToolWindowProc, the menu command and the settings flag, among other values.
const ToolWindowShape kInfoShape = {L"CWndVideoInfo",
                                    kInfoSection,
                                    L" - 動画情報ウィンドウ",
                                    kVideoInfoBlock,
                                    kMsgVideoInfoHandle,
                                    IDM_VIEW_VIDEO_INFO,
                                    &AppSettings::ViewVideoInfoWindow,
                                    ToolWindowMaking::EachShow,
                                    ToolWindowMissing::MakeHidden,
                                    false};

CWndInfo::CWndInfo() : CToolWindow(kInfoShape) {}

CWndInfo::~CWndInfo() = default;

bool CWndInfo::TranslateKeys(MSG& message) {
    // Keys typed into the embedded page also reach the window's own key handling.
    if (message.message >= WM_KEYFIRST && message.message <= 0x108 &&
        GetWindowClassName(message.hwnd) == L"Internet Explorer_Server") {
        // The key is sent, not posted, so the window's own handling has run before the message
        // goes on.
        SendMessageW(GetHandle(), message.message, message.wParam, message.lParam);
    }
    // False in every case, so the caller goes on handling the message as usual; the send above is
    // only a copy.
    return false;
}

std::wstring CWndInfo::GetPagePath(PageFile file) const {
    static const wchar_t* const kNames[] = {L"temp.html", L"reading.html", L"reading.gif",   L"error.html",
                                            L"style.css", L"prototype.js", L"velaplayer.js", L"swfobject.js"};
    // The enum's value indexes kNames, so the array order must match PageFile's order;
    // PageFile::StyleCss, for example, gives the work folder + "\style.css".
    return GetVideoInfoWorkFolder() + L"\\" + kNames[static_cast<int>(file)];
}

bool CWndInfo::MakeWindow() {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc = MakeWindowClass(GetShape().className);
    wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1000));
    if (!RegisterWindowClassOnce(wc)) {
        return false;
    }
    // this is passed as the creation parameter; a -1 from WM_CREATE, when the page cannot be made,
    // also makes this call return null.
    if (CreateWindowExW(WS_EX_CONTROLPARENT | WS_EX_TOOLWINDOW, GetShape().className, GetTitle().c_str(),
                        WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, m_width, m_height, nullptr, nullptr,
                        instance, this) == nullptr) {
        return false;
    }
    return true;
}

bool CWndInfo::CreateBrowser(HWND window) {
    RECT client = {};
    GetClientRect(window, &client);
    // The page is given the client rectangle at creation; WM_SIZE keeps it at the client size
    // afterwards, and a null page fails WM_CREATE.
    m_page = CreateEmbeddedPage(window, client, this);
    return m_page != nullptr;
}

void CWndInfo::ReadSettings() {
    // Without the path given by Init the profile functions would read the Windows folder's file.
    const CIniFile ini(GetSettingsPath().empty() ? GetAppSettings().iniPath : GetSettingsPath(), GetSection());
    const int32_t left = ini.ReadInt(GetSection(), L"left", kNotSet);
    const int32_t top = ini.ReadInt(GetSection(), L"top", kNotSet);
    m_width = ini.ReadInt(GetSection(), L"width", m_width);
    m_height = ini.ReadInt(GetSection(), L"height", m_height);
    RECT rect = {};
    GetWindowRect(m_hWnd, &rect);
    constexpr UINT kSizeOnly = SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE;
    // The width is applied with the current height first, and then the stored height as a second
    // step.
    SetWindowPos(m_hWnd, nullptr, 0, 0, m_width, rect.bottom - rect.top, kSizeOnly);
    SetWindowPos(m_hWnd, nullptr, 0, 0, m_width, m_height, kSizeOnly);
    if (left == kNotSet && top == kNotSet) {
        CenterWindow(m_hWnd);
    } else {
        constexpr UINT kMoveOnly = SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE;
        GetWindowRect(m_hWnd, &rect);
        // As with the size, the move goes in two steps: horizontal first with the current top,
        // then both coordinates.
        SetWindowPos(m_hWnd, nullptr, left, rect.top, 0, 0, kMoveOnly);
        SetWindowPos(m_hWnd, nullptr, left, top, 0, 0, kMoveOnly);
        // A stored place that lies on no monitor is brought back onto one.
        if (MonitorFromWindow(m_hWnd, MONITOR_DEFAULTTONULL) == nullptr) {
            FitWindowToMonitor(m_hWnd);
        }
    }
    m_readingWaitSec = ini.ReadInt(GetSection(), L"ReadingWaitSec", 3);
    m_browserSilent = ini.ReadBool(GetSection(), L"BrowserSilent", false);
    // The page may already exist when the settings are read; the silent option is then passed to
    // it at once.
    if (m_browserSilent && m_page) {
        m_page->SetSilent(true);
    }
    m_homeUrl = ini.ReadString(GetSection(), L"HomeUrl", GetServiceBaseUrl(GetAppSettings().Country));
    // The patterns are stored enclosed in slashes by WriteSettings; TrimSlashes takes that off
    // again, and the hook is installed with whatever patterns result.
    m_dialogMatchCaption = TrimSlashes(ini.ReadString(GetSection(), L"DialogMatchCaption", m_dialogMatchCaption));
    m_dialogMatchText = TrimSlashes(ini.ReadString(GetSection(), L"DialogMatchText", m_dialogMatchText));
    InstallDialogHook(m_dialogMatchCaption, m_dialogMatchText);
}

void CWndInfo::WriteSettings() {
    const std::wstring& iniPath = GetSettingsPath();
    // Unlike ReadSettings there is no fallback to the program's ini path: without a window or a
    // path set, nothing is written.
    if (m_hWnd == nullptr || iniPath.empty()) {
        return;
    }
    CIniFile ini(iniPath, GetSection());
    WriteNormalWindowRect(ini, GetSection(), m_hWnd);
    ini.Write(GetSection(), L"BrowserSilent", m_browserSilent);
    ini.Write(GetSection(), L"ReadingWaitSec", static_cast<int32_t>(m_readingWaitSec));
    ini.Write(GetSection(), L"HomeUrl", m_homeUrl);
    ini.Write(GetSection(), L"DialogMatchCaption", EncloseInSlashes(m_dialogMatchCaption));
    ini.Write(GetSection(), L"DialogMatchText", EncloseInSlashes(m_dialogMatchText));
}

bool CWndInfo::RunOnWindowThread(const std::function<bool()>& step) {
    HWND window = m_hWnd;
    // Without a window the step runs on the caller's thread at once.
    if (window == nullptr || IsWindowThread(window)) {
        return step();
    }
    bool result = false;
    // m_steps carries the step to the window's thread, where kMsgWindowStep reaches
    // m_steps->Handle; result is read after Run returns, so the answer is false both when Run
    // fails and when the step returns false.
    return m_steps->Run([&] { result = step(); }) && result;
}

bool CWndInfo::Move(const std::wstring& target) {
    return RunOnWindowThread([&] { return MoveHere(target); });
}

bool CWndInfo::MoveHere(const std::wstring& target) {
    if (!m_page) {
        return false;
    }
    const std::wstring shown = target.empty() ? L"about:blank" : target;
    static const wchar_t kScript[] = L"javascript:";
    // The prefix match is case-sensitive; "javascript:foo()" runs "foo()" through ExecScript,
    // which runs directly since this is already the window's thread.
    if (shown.compare(0, wcslen(kScript), kScript) == 0) {
        const std::wstring code = shown.substr(wcslen(kScript));
        if (!ExecScript(L"JavaScript", code)) {
            DebugLog() << L"スクリプトの実行に失敗しました : " << code << EndLine;
            return false;
        }
        return true;
    }
    // Set before Navigate so that OnBeforeNavigate, which passes it to DecideNavigation, sees it
    // for this navigation.
    m_programNavigation = true;
    // As the browser's navigation call, this succeeds also when the navigation decision cancels it.
    m_page->Navigate(shown);
    return true;
}

bool CWndInfo::HasDocument(bool quiet) const {
    // A non-empty location is what counts as a document here.
    if (m_page && !m_page->GetLocation().empty()) {
        return true;
    }
    if (!quiet) {
        DebugLog() << (m_page ? L"Error : ドキュメントが取得できません" : L"Error : pWebBrowser == 0") << EndLine;
        DebugLog() << L"Error : GetIHTMLDocument2" << EndLine;
    }
    return false;
}

bool CWndInfo::ExecScript(const std::wstring& language, const std::wstring& script) {
    return RunOnWindowThread([&] {
        bool quiet = false;
        // PrepareQuietScript gives the text to run and sets quiet when the script asks for a quiet
        // call.
        const std::wstring text = PrepareQuietScript(script, quiet);
        if (!HasDocument(quiet)) {
            return false;
        }
        if (!m_page->ExecScript(language, text)) {
            if (!quiet) {
                DebugLog() << L"Error : pWnd->execScript" << EndLine;
            }
            return false;
        }
        return true;
    });
}

bool CWndInfo::ReadElement(const std::wstring& id, std::wstring& html) const {
    // This log line comes in addition to any HasDocument wrote.
    if (!HasDocument(false) || !m_page->GetInnerHTML(id, html)) {
        DebugLog() << L"Error : GetHTMLElementFromId" << EndLine;
        return false;
    }
    return true;
}

bool CWndInfo::GetInnerHTML(const std::wstring& id, std::wstring& out) {
    return RunOnWindowThread([&] {
        std::wstring html;
        if (!ReadElement(id, html)) {
            return false;
        }
        // An empty inner HTML still counts as success, and out keeps what it held.
        if (!html.empty()) {
            out = html;
        }
        return true;
    });
}

bool CWndInfo::PutInnerHTML(const std::wstring& id, const std::wstring& html) {
    return RunOnWindowThread([&] {
        std::wstring current;
        // The element is read first only to learn that it exists; its current text is discarded.
        if (!ReadElement(id, current)) {
            return false;
        }
        if (!m_page->PutInnerHTML(id, html)) {
            DebugLog() << L"Error : pElement->put_innerHTML" << EndLine;
            return false;
        }
        return true;
    });
}

bool CWndInfo::SetExchangeHTML(const std::wstring& text) {
    if (!PutInnerHTML(L"exchange", text)) {
        DebugLog() << L"Error : PutInnerHTML" << EndLine;
        return false;
    }
    return true;
}

bool CWndInfo::IsGeneratedPageShown() const {
    // Case-insensitive comparison of the whole location with the temp.html path.
    return m_page && _wcsicmp(m_page->GetLocation().c_str(), GetPagePath(PageFile::TempHtml).c_str()) == 0;
}

bool CWndInfo::IsNewSource(const std::wstring& source) const {
    return m_requests.IsNewSource(source);
}

bool CWndInfo::LoadVideoInfoAsync(const std::wstring& source, const VideoInfoMediaData& media) {
    // Submit tells whether the source changed, whether a build is to start and the generation of
    // this request.
    const CVideoInfoRequests::Request request = m_requests.Submit(source);
    if (!request.changed) {
        // The wait page may have marked the window busy for a build that does not come.
        if (!m_requests.IsBuildRunning()) {
            SetBusy(false);
        }
        return false;
    }
    // A changed source that starts no build (the empty source) shows about:blank and leaves the
    // window not busy.
    if (!request.startBuild) {
        SetBusy(false);
        Move(L"");
        return true;
    }
    // The request is captured by value into the worker, so the worker does not depend on this
    // frame.
    VideoInfoLoadRequest load;
    load.window = this;
    load.media = media;
    load.source = source;
    load.outputPath = GetPagePath(PageFile::TempHtml);
    load.generation = request.generation;
    // The end step runs also when the body threw, and here at once when no thread could be started.
    GetProgramWorkers().Start({L"VideoInfoLoadThread", true}, [this, load] { return LoadThread(load); },
                [this, generation = request.generation] { EndLoadThread(generation); });
    return true;
}

bool CWndInfo::HandleAppLink(const std::wstring& url) {
    std::wstring command;
    // Any app link returns true, even with an empty command, so its navigation is cancelled.
    if (!ParseAppLink(url, command)) {
        return false;
    }
    if (!command.empty()) {
        SendPageLinkCommandLine(command);
    }
    return true;
}

bool CWndInfo::OnBeforeNavigate(const std::wstring& target) {
    m_pageLoading = true;
    // Keys held for another window are no choice made in this one.
    const bool active = m_hWnd != nullptr && GetActiveWindow() == m_hWnd;
    const bool ctrl = active && GetAsyncKeyState(VK_CONTROL) < 0;
    const bool shift = active && GetAsyncKeyState(VK_SHIFT) < 0;
    // An app link returns before the decision, so m_programNavigation is not cleared by it.
    if (HandleAppLink(target)) {
        return true;
    }
    const NavigationDecision decision =
        DecideNavigation(ctrl, shift, m_programNavigation, m_openInside, CanShowTarget(target));
    if (decision.setOpenInside) {
        m_openInside = true;
        InvalidateRect(m_hWnd, nullptr, FALSE);
    }
    if (decision.clearProgramNavigation) {
        m_programNavigation = false;
    }
    if (decision.openOutside) {
        RunUserCommandOfSettings(target);
    }
    // True cancels the navigation.
    return decision.cancel;
}

void CWndInfo::OnDocumentComplete(const std::wstring& target) {
    m_pageLoading = false;
    // Each completed load of the generated page sends the exchange script to the main window and
    // counts the load.
    if (IsGeneratedPageUrl(target)) {
        SendMainWindowStrings(kExchangeElementScript, L"JavaScript");
        ++m_generatedPageLoads;
    }
}

void CWndInfo::OnKeyDown(WPARAM key, LPARAM lParam) {
    if (!m_page) {
        return;
    }
    // Backspace would go back a page, and the arrows reach the page by their own dispatch.
    if (key == VK_BACK || key == VK_LEFT || key == VK_UP || key == VK_RIGHT || key == VK_DOWN) {
        return;
    }
    ForwardKeyToPage(WM_KEYDOWN, key, lParam);
}

void CWndInfo::OnSysKeyDown(WPARAM key, LPARAM lParam) {
    if (!m_page) {
        return;
    }
    // Alt+Home lets links open inside, goes to the home address and repaints so OnPaint can update
    // the caption.
    if (key == VK_HOME) {
        m_openInside = true;
        Move(m_homeUrl);
        InvalidateRect(m_hWnd, nullptr, FALSE);
        return;
    }
    ForwardKeyToPage(WM_SYSKEYDOWN, key, lParam);
}

void CWndInfo::ForwardKeyToPage(UINT keyMessage, WPARAM key, LPARAM lParam) {
    MSG message = {};
    // The message is addressed to the page's own window, as the page's accelerator handling takes
    // it.
    message.hwnd = m_page->GetWindow();
    message.message = keyMessage;
    message.wParam = key;
    message.lParam = lParam;
    m_page->TranslateAccelerator(message);
}

void CWndInfo::OnPaint() {
    const std::wstring caption = MakeInfoWindowCaption(GetTitle(), m_openInside);
    // The caption is only set when it differs from the current text.
    if (GetWindowTextString(m_hWnd) != caption) {
        SetWindowTextW(m_hWnd, caption.c_str());
    }
}

LRESULT CWndInfo::ToolWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        // The steps are opened before the page is made; a -1 return when the page cannot be made
        // ends the creation.
        m_steps->Open(window);
        return CreateBrowser(window) ? 0 : -1;
    case WM_DESTROY: {
        // The steps are closed before the page is released; the generated page file is then
        // deleted, if it exists.
        m_steps->Close();
        m_page.reset();
        const std::wstring page = GetPagePath(PageFile::TempHtml);
        if (FileExists(page)) {
            DeleteFileW(page.c_str());
        }
        return 0;
    }
    case WM_SIZE:
        if (m_page) {
            SetWindowPos(m_page->GetWindow(), nullptr, 0, 0, LOWORD(lParam), HIWORD(lParam),
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        return 0;
    case WM_PAINT:
        OnPaint();
        // OnPaint only updates the caption; DefaultProc then handles the paint itself.
        DefaultProc(window, message, wParam, lParam);
        return 0;
    case WM_COMMAND:
    case WM_LBUTTONDOWN:
        // Commands and left clicks on the frame are swallowed.
        return 0;
    case WM_KEYDOWN:
        OnKeyDown(wParam, lParam);
        return 0;
    case WM_SYSKEYDOWN:
        OnSysKeyDown(wParam, lParam);
        return 0;
    case kMsgVideoInfoHandle:
        // The handle is returned so other windows can find this one by message.
        return reinterpret_cast<LRESULT>(window);
    case kMsgVideoInfoReply:
        // wParam is a wide string turned into the exchange element's HTML; 0 is answered with 0.
        return wParam != 0 && SetExchangeHTML(reinterpret_cast<const wchar_t*>(wParam)) ? 1 : 0;
    case kMsgRunScript:
        // wParam is the script, lParam the language; a null language is passed on as an empty
        // text.
        return wParam != 0 && ExecScript(lParam != 0 ? reinterpret_cast<const wchar_t*>(lParam) : L"",
                                         reinterpret_cast<const wchar_t*>(wParam))
                   ? 1
                   : 0;
    case kMsgWindowStep: {
        LRESULT result = 0;
        m_steps->Handle(window, message, wParam, lParam, result);
        return result;
    }
    default:
        return DefaultProc(window, message, wParam, lParam);
    }
}

CWndInfo& GetInfoWindow() {
    // Never destroyed: a page build still running on its worker as the process ends may use it.
    static CWndInfo* window = new CWndInfo;
    return *window;
}
