#include "platform/htmlview/EmbeddedPage.h"

#include "foundation/CWndBase.h"
#include "foundation/Clipboard.h"
#include "foundation/Handles.h"
#include "foundation/StringUtil.h"
#include "platform/htmlview/CssStyle.h"
#include "platform/htmlview/HtmlDocument.h"
#include "platform/htmlview/HtmlLayout.h"
#include "platform/htmlview/PageMeasure.h"
#include "platform/htmlview/PagePaint.h"
#include "platform/htmlview/PageScriptEngine.h"
#include "platform/htmlview/PageTarget.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>

namespace {

const wchar_t kClassName[] = L"Internet Explorer_Server";
const UINT_PTR kCompleteTimer = 1;
const UINT_PTR kAnimationTimer = 2;
const UINT_PTR kScriptTimer = 3;
const UINT_PTR kNavigateTimer = 4;
// The caption of a page's alert and confirm boxes: the browser's, which the dialog hook's patterns
// are written for.
const wchar_t kDialogCaption[] = L"Internet Explorer";
const int kLineScroll = 20;
const size_t kMaxRecordedScripts = 1000;

bool FileBytes(const std::wstring& path, std::string& bytes) {
    CFileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        return false;
    }
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.Get(), &size) || size.QuadPart > 64 * 1024 * 1024) {
        return false;
    }
    bytes.assign(static_cast<size_t>(size.QuadPart), '\0');
    DWORD read = 0;
    return bytes.empty() || (ReadFile(file.Get(), &bytes[0], static_cast<DWORD>(bytes.size()), &read, nullptr) &&
                             read == bytes.size());
}

bool IsJavaScriptLanguage(const std::wstring& language) {
    return _wcsicmp(language.c_str(), L"JavaScript") == 0 || _wcsicmp(language.c_str(), L"JScript") == 0;
}

bool StartsNoCase(const std::wstring& text, const wchar_t* prefix) {
    return _wcsnicmp(text.c_str(), prefix, wcslen(prefix)) == 0;
}

class CEmbeddedPageWnd : public CWndBase, public IEmbeddedPage, private IPageScriptHost {
public:
    explicit CEmbeddedPageWnd(IEmbeddedPageEvents* events) : m_events(events) {}
    ~CEmbeddedPageWnd() override {
        // A script of the page may still be running below us on the stack (the page went in the loop
        // of a box it showed): it unwinds without reaching the page again.
        if (m_script) {
            m_script->Close();
        }
        if (m_hWnd) {
            DestroyWindow(m_hWnd);
        }
    }

    bool Create(HWND host, const RECT& place) {
        HINSTANCE instance = GetModuleHandleW(nullptr);
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof(windowClass);
        if (!GetClassInfoExW(instance, kClassName, &windowClass)) {
            windowClass.style = CS_DBLCLKS;
            windowClass.lpfnWndProc = CWndBase::StaticWndProc;
            windowClass.hInstance = instance;
            windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
            windowClass.lpszClassName = kClassName;
            if (!RegisterClassExW(&windowClass)) {
                return false;
            }
        }
        return CreateWindowExW(0, kClassName, L"", WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP, place.left,
                               place.top, place.right - place.left, place.bottom - place.top, host, nullptr, instance,
                               static_cast<CWndBase*>(this)) != nullptr;
    }

    HWND GetWindow() const override { return m_hWnd; }

    bool Navigate(const std::wstring& given) override {
        const std::wstring target = given.empty() ? L"about:blank" : given;
        // The decision may run a command that takes the page away.
        const std::weak_ptr<char> alive = m_life;
        if (m_events && m_events->OnBeforeNavigate(target)) {
            return false;
        }
        if (alive.expired()) {
            return false;
        }
        Load(target);
        return true;
    }

    // Shows the target without asking the events again.
    void Load(const std::wstring& target) {
        std::wstring html;
        const std::wstring path = FilePathOfTarget(target);
        std::string bytes;
        // A page that cannot be read shows empty, as a browser shows its error page: the load still
        // completes, so whoever waits for it is not left waiting.
        if (!path.empty() && FileBytes(path, bytes)) {
            html = DecodePageBytes(bytes);
        }
        Show(html, target);
    }

    bool NavigateToText(const std::wstring& html, const std::wstring& target) override {
        if (m_events && m_events->OnBeforeNavigate(target)) {
            return false;
        }
        Show(html, target);
        return true;
    }

    std::wstring GetLocation() const override { return m_location; }

    bool ExecScript(const std::wstring& language, const std::wstring& text) override {
        // The program sends the page its state on every refresh: the record keeps the latest only.
        if (m_scripts.size() >= kMaxRecordedScripts) {
            m_scripts.erase(m_scripts.begin(), m_scripts.begin() + kMaxRecordedScripts / 2);
        }
        m_scripts.push_back(text);
        if (!m_loaded || !m_hWnd || !IsJavaScriptLanguage(language)) {
            return false;
        }
        return RunScript([&](PageScriptEngine& engine) { return engine.Run(text, L"execScript"); });
    }

    std::vector<std::wstring> Scripts() const override { return m_scripts; }

    bool GetInnerHTML(const std::wstring& id, std::wstring& html) const override {
        HtmlNode* element = m_document.FindById(id);
        if (!element) {
            return false;
        }
        html = HtmlDocument::InnerHtml(*element);
        return true;
    }

    bool PutInnerHTML(const std::wstring& id, const std::wstring& html) override {
        HtmlNode* element = m_document.FindById(id);
        if (!element) {
            return false;
        }
        HtmlDocument::SetInnerHtml(*element, html);
        Relayout();
        return true;
    }

    void SetSilent(bool silent) override { m_silent = silent; }
    bool IsSilent() const override { return m_silent; }

    bool TranslateAccelerator(const MSG& message) override {
        // Only the shortcuts: the message loop dispatches the key to the window afterwards, where a
        // scrolling key taken here as well would scroll twice.
        return message.message == WM_KEYDOWN && HandleShortcut(static_cast<UINT>(message.wParam));
    }

    bool CopySelection() override {
        const std::wstring text = GetSelectedText();
        if (text.empty() || !OpenClipboard(m_hWnd)) {
            return false;
        }
        return SetClipboardText(text);
    }

    std::wstring GetSelectedText() const override {
        const size_t start = std::min(m_anchor, m_caret), end = std::max(m_anchor, m_caret);
        if (end > m_layout.text.size() || start == end) {
            return {};
        }
        return m_layout.text.substr(start, end - start);
    }

    LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override {
        switch (message) {
        case WM_SIZE:
            Relayout();
            return 0;
        case WM_ERASEBKGND:
            return 1;
        case WM_PAINT: {
            PAINTSTRUCT paint{};
            HDC dc = BeginPaint(window, &paint);
            Paint(dc);
            EndPaint(window, &paint);
            return 0;
        }
        case WM_PRINTCLIENT:
            Paint(reinterpret_cast<HDC>(wParam));
            return 0;
        case WM_VSCROLL:
            OnVScroll(LOWORD(wParam));
            return 0;
        case WM_MOUSEWHEEL:
            ScrollTo(m_scroll - GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA * 3 * kLineScroll);
            return 0;
        case WM_LBUTTONDOWN:
            OnButtonDown(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), (wParam & MK_SHIFT) != 0);
            return 0;
        case WM_MOUSEMOVE:
            OnMouseMove(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
            return 0;
        case WM_MOUSELEAVE:
            m_tracking = false;
            ShowLinkTarget(L"", POINT{});
            return 0;
        case WM_LBUTTONUP:
            OnButtonUp(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
            return 0;
        case WM_CAPTURECHANGED:
            m_dragging = false;
            return 0;
        case WM_SETCURSOR:
            if (LOWORD(lParam) == HTCLIENT) {
                POINT point{};
                GetCursorPos(&point);
                ScreenToClient(window, &point);
                const LayoutRun* run = m_layout.RunAt(point.x, point.y + m_scroll);
                SetCursor(LoadCursorW(nullptr, run && !run->href.empty() ? IDC_HAND
                                                   : run && run->kind == LayoutRun::Kind::Text ? IDC_IBEAM
                                                                                                : IDC_ARROW));
                return TRUE;
            }
            break;
        case WM_KEYDOWN:
            if (HandleKey(static_cast<UINT>(wParam))) {
                return 0;
            }
            break;
        case WM_GETDLGCODE:
            return DLGC_WANTARROWS;
        case WM_TIMER:
            if (wParam == kCompleteTimer) {
                KillTimer(window, kCompleteTimer);
                CompleteLoads();
                return 0;
            }
            if (wParam == kAnimationTimer) {
                KillTimer(window, kAnimationTimer);
                Animate();
                return 0;
            }
            if (wParam == kScriptTimer) {
                KillTimer(window, kScriptTimer);
                RunScript([](PageScriptEngine& engine) {
                    engine.RunTimers();
                    return true;
                });
                return 0;
            }
            if (wParam == kNavigateTimer) {
                KillTimer(window, kNavigateTimer);
                std::wstring target;
                target.swap(m_deferredTarget);
                if (!target.empty()) {
                    Load(target);
                }
                return 0;
            }
            break;
        case WM_DESTROY:
            // The tip is a window of the top-level one, which may outlive the page.
            if (m_tip) {
                DestroyWindow(m_tip);
                m_tip = nullptr;
            }
            break;
        case WM_NCDESTROY:
            m_pending.clear();
            break;
        }
        return CWndBase::WndProc(window, message, wParam, lParam);
    }

private:
    void Show(const std::wstring& html, const std::wstring& target) {
        // The scripts of the page shown so far end with it; a navigation one of them asked for too.
        if (m_script) {
            m_script->Close();
        }
        m_deferredTarget.clear();
        if (m_hWnd) {
            KillTimer(m_hWnd, kScriptTimer);
            KillTimer(m_hWnd, kNavigateTimer);
        }
        m_document.Parse(html);
        m_script = std::make_shared<PageScriptEngine>(*static_cast<IPageScriptHost*>(this));
        m_scriptsStarted = false;
        m_location = target;
        m_loaded = true;
        const std::wstring base = m_document.BaseHref();
        m_measure.SetBase(base.empty() ? target : ResolvePageTarget(target, base));
        LoadStyleSheets(base.empty() ? target : ResolvePageTarget(target, base));
        ShowLinkTarget(L"", POINT{});
        m_anchor = m_caret = 0;
        m_scroll = 0;
        Relayout();
        // The document-complete event comes later, from the message loop, as a browser's does.
        m_pending.push_back(target);
        if (m_hWnd) {
            SetTimer(m_hWnd, kCompleteTimer, 0, nullptr);
        }
    }

    // The page's scripts run first, then its onload handler, then the events hear of the load, as in
    // a browser.
    void CompleteLoads() {
        const std::weak_ptr<char> alive = m_life;
        if (!m_scriptsStarted) {
            m_scriptsStarted = true;
            RunPageScripts();
            // Another page came meanwhile: it completes with its own scripts run.
            if (alive.expired() || !m_scriptsStarted) {
                return;
            }
        }
        std::vector<std::wstring> done;
        done.swap(m_pending);
        for (const std::wstring& target : done) {
            if (m_events) {
                m_events->OnDocumentComplete(target);
            }
            if (alive.expired()) {
                return;
            }
        }
    }

    // The script elements as the page came (what they add to it does not run), in document order, each
    // inline or from its local src file; then the body's onload.
    void RunPageScripts() {
        const std::shared_ptr<PageScriptEngine> engine = m_script;
        if (!engine) {
            return;
        }
        std::vector<std::pair<std::wstring, std::wstring>> scripts;
        std::vector<const HtmlNode*> stack{&m_document.Root()};
        while (!stack.empty()) {
            const HtmlNode* node = stack.back();
            stack.pop_back();
            if (node->IsElement(L"script") && IsPageScript(*node)) {
                if (node->HasAttribute(L"src")) {
                    const std::wstring path = FilePathOfTarget(LinkTarget(node->Attribute(L"src")));
                    std::string bytes;
                    if (!path.empty() && FileBytes(path, bytes)) {
                        scripts.emplace_back(DecodePageBytes(bytes), node->Attribute(L"src"));
                    }
                } else if (!node->children.empty()) {
                    scripts.emplace_back(node->children[0]->text, L"script");
                }
            }
            for (auto it = node->children.rbegin(); it != node->children.rend(); ++it) {
                if ((*it)->kind == HtmlNode::Kind::Element) {
                    stack.push_back(it->get());
                }
            }
        }
        const std::weak_ptr<char> alive = m_life;
        for (const auto& script : scripts) {
            engine->Run(script.first, script.second);
            if (!AfterScript(engine, alive) || engine->IsStopped()) {
                return;
            }
        }
        HtmlNode& body = m_document.Body();
        if (body.HasAttribute(L"onload")) {
            engine->RunHandler(body, L"onload");
            AfterScript(engine, alive);
        }
    }

    // After a call of the engine: false when the page went or shows another page meanwhile. Otherwise
    // what the script changed is laid out, and a page whose script was stopped at a bound goes on
    // without its scripts (its functions and timers gone, so it cannot hold the window again) on a
    // fresh engine, on which the program's own scripts still run.
    bool AfterScript(const std::shared_ptr<PageScriptEngine>& engine, const std::weak_ptr<char>& alive) {
        if (alive.expired() || m_script != engine) {
            return false;
        }
        if (engine->IsStopped()) {
            engine->Close();
            m_script = std::make_shared<PageScriptEngine>(*static_cast<IPageScriptHost*>(this));
        }
        FlushLayout();
        return true;
    }

    // A script element the page means for the browser's script: no type or language, or JavaScript.
    static bool IsPageScript(const HtmlNode& script) {
        const std::wstring type = ToLower(script.Attribute(L"type"));
        const std::wstring language = ToLower(script.Attribute(L"language"));
        const auto javaScript = [](const std::wstring& name) {
            return name.find(L"javascript") != std::wstring::npos || name.find(L"jscript") != std::wstring::npos ||
                   name.find(L"ecmascript") != std::wstring::npos;
        };
        return (type.empty() || javaScript(type)) && (language.empty() || javaScript(language));
    }

    // Runs call on the page's engine and lays out what it changed, unless the page went meanwhile.
    template <typename Call> bool RunScript(Call&& call) {
        // Kept here: the page may replace its engine, or go, while the script runs.
        const std::shared_ptr<PageScriptEngine> engine = m_script;
        if (!engine) {
            return false;
        }
        const std::weak_ptr<char> alive = m_life;
        const bool result = call(*engine);
        AfterScript(engine, alive);
        return result;
    }

    void FlushLayout() {
        if (m_layoutStale) {
            Relayout();
        }
    }

    // What the page's scripts ask of it.
    HtmlDocument& ScriptDocument() override { return m_document; }
    std::wstring ScriptLocation() override { return m_location; }
    void ScriptDocumentChanged() override { m_layoutStale = true; }

    // As a browser: a "javascript:" address runs; any other is decided at once (so that a command link's
    // answer is in the page when the script goes on) and, when it goes on, loaded after the script.
    void ScriptNavigate(const std::wstring& href) override {
        FlushLayout();
        if (StartsNoCase(href, L"javascript:")) {
            ExecScript(L"JavaScript", href.substr(11));
            return;
        }
        if (href.empty() || href[0] == L'#') {
            return;
        }
        const std::wstring target = LinkTarget(href);
        const std::weak_ptr<char> alive = m_life;
        if ((m_events && m_events->OnBeforeNavigate(target)) || alive.expired()) {
            return;
        }
        m_deferredTarget = target;
        if (m_hWnd) {
            SetTimer(m_hWnd, kNavigateTimer, 0, nullptr);
        }
    }

    // The boxes belong to the top-level window, which they keep from input while they wait.
    void ScriptAlert(const std::wstring& text) override {
        FlushLayout();
        if (m_silent || !m_hWnd) {
            return;
        }
        MessageBoxW(GetAncestor(m_hWnd, GA_ROOT), text.c_str(), kDialogCaption, MB_OK | MB_ICONWARNING);
    }

    bool ScriptConfirm(const std::wstring& text) override {
        FlushLayout();
        if (m_silent || !m_hWnd) {
            return false;
        }
        const int answer =
            MessageBoxW(GetAncestor(m_hWnd, GA_ROOT), text.c_str(), kDialogCaption, MB_OKCANCEL | MB_ICONQUESTION);
        // The dialog hook answers with IDYES.
        return answer == IDOK || answer == IDYES;
    }

    void ScriptTimersDue(DWORD delayMs) override {
        if (!m_hWnd) {
            return;
        }
        if (delayMs == INFINITE) {
            KillTimer(m_hWnd, kScriptTimer);
        } else {
            SetTimer(m_hWnd, kScriptTimer, std::max<DWORD>(delayMs, USER_TIMER_MINIMUM), nullptr);
        }
    }

    RECT Client() const {
        RECT client{};
        GetClientRect(m_hWnd, &client);
        return client;
    }

    void Relayout() {
        if (!m_hWnd) {
            return;
        }
        // Showing or hiding the scroll bar resizes the client area, which comes back here as WM_SIZE.
        if (m_inLayout) {
            m_layoutAgain = true;
            return;
        }
        m_inLayout = true;
        m_layoutStale = false;
        for (int pass = 0; pass < 3; ++pass) {
            m_layoutAgain = false;
            m_layout = LayoutPage(m_document.Body(), std::max<int>(Client().right, 1), m_measure, m_sheet);
            m_anchor = std::min(m_anchor, m_layout.text.size());
            m_caret = std::min(m_caret, m_layout.text.size());
            UpdateScrollBar();
            if (!m_layoutAgain) {
                break;
            }
        }
        m_inLayout = false;
        InvalidateRect(m_hWnd, nullptr, FALSE);
        Animate();
    }

    // The page's <style> texts and the local files of its <link rel="stylesheet">, in page order.
    void LoadStyleSheets(const std::wstring& base) {
        m_sheet = StyleSheet();
        std::vector<const HtmlNode*> stack{&m_document.Root()};
        while (!stack.empty()) {
            const HtmlNode* node = stack.back();
            stack.pop_back();
            if (node->IsElement(L"style") && !node->children.empty()) {
                m_sheet.Add(node->children[0]->text);
            } else if (node->IsElement(L"link") && node->HasAttribute(L"href")) {
                const std::wstring relation = ToLower(node->Attribute(L"rel"));
                const std::wstring path = FilePathOfTarget(ResolvePageTarget(base, node->Attribute(L"href")));
                std::string bytes;
                if (relation.find(L"stylesheet") != std::wstring::npos && !path.empty() && FileBytes(path, bytes)) {
                    m_sheet.Add(DecodePageBytes(bytes));
                }
            }
            for (auto it = node->children.rbegin(); it != node->children.rend(); ++it) {
                if ((*it)->kind == HtmlNode::Kind::Element) {
                    stack.push_back(it->get());
                }
            }
        }
    }

    // Shows the next frames of the page's animated pictures that are due, and waits for the next.
    void Animate() {
        if (!m_hWnd) {
            return;
        }
        DWORD next = INFINITE;
        if (m_measure.Animate(GetTickCount(), next)) {
            InvalidateRect(m_hWnd, nullptr, FALSE);
        }
        if (next != INFINITE) {
            SetTimer(m_hWnd, kAnimationTimer, std::max<DWORD>(next, USER_TIMER_MINIMUM), nullptr);
        }
    }

    // The link's target as a click would navigate to it.
    std::wstring LinkTarget(const std::wstring& href) const {
        if (href[0] == L'#') {
            return m_location + href;
        }
        const std::wstring base = m_document.BaseHref();
        return ResolvePageTarget(base.empty() ? m_location : ResolvePageTarget(m_location, base), href);
    }

    // Shows where the link under the mouse goes beside the pointer (a client point), as a browser's
    // status text does, so that a command is seen before it is clicked; an empty target hides it.
    void ShowLinkTarget(const std::wstring& target, POINT point) {
        if (target == m_tipText || !m_hWnd) {
            return;
        }
        m_tipText = target;
        if (!m_tip) {
            if (target.empty()) {
                return;
            }
            INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_WIN95_CLASSES};
            InitCommonControlsEx(&controls);
            m_tip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
                                    CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, m_hWnd, nullptr,
                                    GetModuleHandleW(nullptr), nullptr);
            if (!m_tip) {
                return;
            }
            TTTOOLINFOW tool = TipTool();
            SendMessageW(m_tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
            // A long command line wraps instead of running off the screen.
            SendMessageW(m_tip, TTM_SETMAXTIPWIDTH, 0, 600);
        }
        TTTOOLINFOW tool = TipTool();
        if (target.empty()) {
            SendMessageW(m_tip, TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&tool));
            return;
        }
        SendMessageW(m_tip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
        ClientToScreen(m_hWnd, &point);
        SendMessageW(m_tip, TTM_TRACKPOSITION, 0, MAKELPARAM(point.x + 12, point.y + 20));
        SendMessageW(m_tip, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&tool));
    }

    TTTOOLINFOW TipTool() {
        TTTOOLINFOW tool{};
        // The size every version of the common controls takes.
        tool.cbSize = TTTOOLINFOW_V2_SIZE;
        tool.uFlags = TTF_TRACK | TTF_ABSOLUTE;
        tool.hwnd = m_hWnd;
        tool.uId = 1;
        tool.lpszText = const_cast<wchar_t*>(m_tipText.c_str());
        return tool;
    }

    void UpdateScrollBar() {
        RECT client = Client();
        SCROLLINFO info{};
        info.cbSize = sizeof(info);
        info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        info.nMin = 0;
        info.nMax = std::max(m_layout.height - 1, 0);
        info.nPage = static_cast<UINT>(std::max<LONG>(client.bottom, 0));
        m_scroll = std::clamp(m_scroll, 0, std::max(m_layout.height - static_cast<int>(client.bottom), 0));
        info.nPos = m_scroll;
        SetScrollInfo(m_hWnd, SB_VERT, &info, TRUE);
    }

    void ScrollTo(int position) {
        RECT client = Client();
        position = std::clamp(position, 0, std::max(m_layout.height - static_cast<int>(client.bottom), 0));
        if (position == m_scroll) {
            return;
        }
        m_scroll = position;
        SetScrollPos(m_hWnd, SB_VERT, m_scroll, TRUE);
        InvalidateRect(m_hWnd, nullptr, FALSE);
    }

    void OnVScroll(UINT code) {
        RECT client = Client();
        const int page = std::max<int>(client.bottom - kLineScroll, kLineScroll);
        SCROLLINFO info{};
        info.cbSize = sizeof(info);
        info.fMask = SIF_TRACKPOS;
        GetScrollInfo(m_hWnd, SB_VERT, &info);
        switch (code) {
        case SB_LINEUP: ScrollTo(m_scroll - kLineScroll); break;
        case SB_LINEDOWN: ScrollTo(m_scroll + kLineScroll); break;
        case SB_PAGEUP: ScrollTo(m_scroll - page); break;
        case SB_PAGEDOWN: ScrollTo(m_scroll + page); break;
        case SB_TOP: ScrollTo(0); break;
        case SB_BOTTOM: ScrollTo(m_layout.height); break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: ScrollTo(info.nTrackPos); break;
        }
    }

    // Ctrl+C, Ctrl+Insert and Ctrl+A.
    bool HandleShortcut(UINT key) {
        if (GetKeyState(VK_CONTROL) >= 0) {
            return false;
        }
        if (key == 'C' || key == VK_INSERT) {
            CopySelection();
            return true;
        }
        if (key == 'A') {
            m_anchor = 0;
            m_caret = m_layout.text.size();
            InvalidateRect(m_hWnd, nullptr, FALSE);
            return true;
        }
        return false;
    }

    bool HandleKey(UINT key) {
        if (HandleShortcut(key)) {
            return true;
        }
        RECT client = Client();
        const int page = std::max<int>(client.bottom - kLineScroll, kLineScroll);
        switch (key) {
        case VK_PRIOR: ScrollTo(m_scroll - page); return true;
        case VK_NEXT: ScrollTo(m_scroll + page); return true;
        case VK_HOME: ScrollTo(0); return true;
        case VK_END: ScrollTo(m_layout.height); return true;
        case VK_UP: ScrollTo(m_scroll - kLineScroll); return true;
        case VK_DOWN: ScrollTo(m_scroll + kLineScroll); return true;
        }
        return false;
    }

    void OnButtonDown(int x, int y, bool extend) {
        SetFocus(m_hWnd);
        SetCapture(m_hWnd);
        m_dragging = true;
        m_moved = false;
        m_downPoint = POINT{x, y};
        FlushLayout();
        const LayoutRun* run = m_layout.RunAt(x, y + m_scroll);
        m_pressedHref = run ? run->href : std::wstring();
        // Held by its handle: a timer's script may free it before the button comes up.
        m_pressedTarget = run && run->clickTarget ? const_cast<HtmlNode*>(run->clickTarget)->Handle() : nullptr;
        m_caret = m_layout.TextIndexAt(m_measure, x, y + m_scroll);
        if (!extend) {
            m_anchor = m_caret;
        }
        InvalidateRect(m_hWnd, nullptr, FALSE);
    }

    void OnMouseMove(int x, int y) {
        if (!m_dragging) {
            if (!m_tracking) {
                TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, m_hWnd, 0};
                m_tracking = TrackMouseEvent(&track) != FALSE;
            }
            const LayoutRun* run = m_layout.RunAt(x, y + m_scroll);
            ShowLinkTarget(run && !run->href.empty() ? LinkTarget(run->href) : std::wstring(), POINT{x, y});
            return;
        }
        if (std::abs(x - m_downPoint.x) > GetSystemMetrics(SM_CXDRAG) ||
            std::abs(y - m_downPoint.y) > GetSystemMetrics(SM_CYDRAG)) {
            m_moved = true;
        }
        RECT client = Client();
        if (y < 0) {
            ScrollTo(m_scroll - kLineScroll);
        } else if (y > client.bottom) {
            ScrollTo(m_scroll + kLineScroll);
        }
        size_t caret = m_layout.TextIndexAt(m_measure, x, y + m_scroll);
        if (caret != m_caret) {
            m_caret = caret;
            InvalidateRect(m_hWnd, nullptr, FALSE);
        }
    }

    void OnButtonUp(int x, int y) {
        if (!m_dragging) {
            return;
        }
        m_dragging = false;
        ReleaseCapture();
        const HtmlNode* pressed = m_pressedTarget ? *m_pressedTarget : nullptr;
        if (m_moved || (m_pressedHref.empty() && pressed == nullptr)) {
            return;
        }
        FlushLayout();
        const LayoutRun* run = m_layout.RunAt(x, y + m_scroll);
        if (!run || run->href != m_pressedHref || run->clickTarget != pressed) {
            return;
        }
        m_anchor = m_caret;
        Click(m_pressedHref, const_cast<HtmlNode*>(pressed));
    }

    // The onclick handlers of the element and of those around it run first, innermost first, as a click
    // bubbles; one that returns false keeps the link from being followed.
    void Click(const std::wstring& href, HtmlNode* target) {
        std::vector<std::shared_ptr<HtmlNode*>> handlers;
        for (HtmlNode* node = target; node != nullptr; node = node->parent) {
            if (node->HasAttribute(L"onclick")) {
                handlers.push_back(node->Handle());
            }
        }
        bool follow = true;
        const std::shared_ptr<PageScriptEngine> engine = m_script;
        if (!handlers.empty() && engine) {
            const std::weak_ptr<char> alive = m_life;
            for (const auto& handle : handlers) {
                if (*handle != nullptr && !engine->RunHandler(**handle, L"onclick")) {
                    follow = false;
                }
                if (!AfterScript(engine, alive)) {
                    return;
                }
            }
        }
        if (follow && !href.empty()) {
            FollowLink(href);
        }
    }

    void FollowLink(const std::wstring& href) {
        if (href[0] == L'#') {
            return;  // a place inside this page
        }
        if (_wcsnicmp(href.c_str(), L"javascript:", 11) == 0) {
            ExecScript(L"JavaScript", href.substr(11));
            return;
        }
        Navigate(LinkTarget(href));
    }

    void Paint(HDC windowDc) {
        PaintPage(windowDc, Client(), m_layout, m_scroll, std::min(m_anchor, m_caret), std::max(m_anchor, m_caret),
                  m_measure);
    }

    IEmbeddedPageEvents* m_events;
    HtmlDocument m_document;
    StyleSheet m_sheet;
    PageLayout m_layout;
    CGdiMeasure m_measure;
    std::wstring m_location;
    bool m_loaded = false;
    std::vector<std::wstring> m_pending;
    std::vector<std::wstring> m_scripts;
    std::shared_ptr<PageScriptEngine> m_script;
    bool m_scriptsStarted = false;
    bool m_layoutStale = false;
    std::wstring m_deferredTarget;
    // Expires with the page: code that called out (a script, a box, an event) checks it before it
    // touches the page again.
    std::shared_ptr<char> m_life = std::make_shared<char>();
    bool m_silent = false;
    bool m_inLayout = false;
    bool m_layoutAgain = false;
    int m_scroll = 0;
    size_t m_anchor = 0;
    size_t m_caret = 0;
    bool m_dragging = false;
    bool m_moved = false;
    POINT m_downPoint{};
    std::wstring m_pressedHref;
    std::shared_ptr<HtmlNode*> m_pressedTarget;
    HWND m_tip = nullptr;
    std::wstring m_tipText;
    bool m_tracking = false;
};

}  // namespace

std::unique_ptr<IEmbeddedPage> CreateEmbeddedPage(HWND host, const RECT& place, IEmbeddedPageEvents* events) {
    auto page = std::make_unique<CEmbeddedPageWnd>(events);
    if (!page->Create(host, place)) {
        return nullptr;
    }
    return page;
}
