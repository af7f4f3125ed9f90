#include "platform/htmlview/EmbeddedPage.h"

#include "tests/support/TestSupport.h"

#include <commctrl.h>

#include <gtest/gtest.h>

using testing_support::ClientPixels;
using testing_support::SolidBitmapFile;
using testing_support::ClipboardText;
using testing_support::PumpMessagesUntil;

namespace {

class RecordingEvents : public IEmbeddedPageEvents {
public:
    bool OnBeforeNavigate(const std::wstring& target) override {
        before.push_back(target);
        return cancel(target);
    }
    void OnDocumentComplete(const std::wstring& target) override { complete.push_back(target); }

    std::function<bool(const std::wstring&)> cancel = [](const std::wstring&) { return false; };
    std::vector<std::wstring> before;
    std::vector<std::wstring> complete;
};

std::string Utf16File(const std::wstring& text) {
    std::string bytes("\xFF\xFE");
    bytes.append(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
    return bytes;
}

class EmbeddedPageTest : public testing_support::TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        m_host.Reset(CreateWindowExW(0, L"STATIC", L"host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 420, 320, nullptr,
                                     nullptr, GetModuleHandleW(nullptr), nullptr));
        ASSERT_TRUE(m_host);
        RECT place{0, 0, 400, 300};
        m_page = CreateEmbeddedPage(m_host.Get(), place, &m_events);
        ASSERT_NE(m_page, nullptr);
    }
    void TearDown() override {
        m_page.reset();
        m_host.Reset();
        TempFolderTest::TearDown();
    }

    // Writes the page as the page builder does (UTF-16LE with a byte-order mark) and shows it.
    std::wstring ShowPage(const std::wstring& name, const std::wstring& html) {
        const std::wstring path = PathOf(name);
        WriteBytes(path, Utf16File(html));
        const size_t completed = m_events.complete.size();
        EXPECT_TRUE(m_page->Navigate(path));
        EXPECT_TRUE(PumpMessagesUntil([&] { return m_events.complete.size() > completed; }));
        return path;
    }

    void Click(int x, int y) {
        const LPARAM point = MAKELPARAM(x, y);
        SendMessageW(m_page->GetWindow(), WM_LBUTTONDOWN, MK_LBUTTON, point);
        SendMessageW(m_page->GetWindow(), WM_LBUTTONUP, 0, point);
    }

    RecordingEvents m_events;
    CWindowHandle m_host;
    std::unique_ptr<IEmbeddedPage> m_page;
};

TEST_F(EmbeddedPageTest, TheWindowIsAChildOfTheHostWithTheBrowsersClassName) {
    wchar_t name[64] = {};
    GetClassNameW(m_page->GetWindow(), name, 64);
    EXPECT_STREQ(name, L"Internet Explorer_Server");
    EXPECT_EQ(GetParent(m_page->GetWindow()), m_host.Get());
    EXPECT_TRUE(GetWindowLongW(m_page->GetWindow(), GWL_STYLE) & WS_CHILD);
}

TEST_F(EmbeddedPageTest, NavigationAsksFirstAndCompletesLaterWithTheTargetAsGiven) {
    const std::wstring path = PathOf(L"temp.html");
    WriteBytes(path, Utf16File(L"<html><body><p id=\"p\">\x52D5\x753B</p></body></html>"));
    ASSERT_TRUE(m_page->Navigate(path));
    EXPECT_EQ(m_events.before, std::vector<std::wstring>{path});
    EXPECT_TRUE(m_events.complete.empty()) << "the load completes from the message loop, not inside Navigate";
    ASSERT_TRUE(PumpMessagesUntil([&] { return !m_events.complete.empty(); }));
    EXPECT_EQ(m_events.complete, std::vector<std::wstring>{path});
    std::wstring html;
    EXPECT_TRUE(m_page->GetInnerHTML(L"p", html));
    EXPECT_EQ(html, L"\x52D5\x753B");

    m_events.cancel = [](const std::wstring&) { return true; };
    EXPECT_FALSE(m_page->Navigate(PathOf(L"other.html")));
    EXPECT_EQ(m_page->GetLocation(), path) << "a cancelled navigation leaves the page";
    testing_support::PumpMessagesFor(100);
    EXPECT_EQ(m_events.complete.size(), 1u) << "and completes nothing";

    m_events.cancel = [](const std::wstring&) { return false; };
    EXPECT_TRUE(m_page->Navigate(L""));
    EXPECT_EQ(m_events.before.back(), L"about:blank");
    EXPECT_TRUE(m_page->Navigate(PathOf(L"missing.html")));
    ASSERT_TRUE(PumpMessagesUntil([&] { return m_events.complete.size() == 3; }))
        << "a page that cannot be read still completes";
    EXPECT_EQ(m_events.complete[2], PathOf(L"missing.html"));
}

TEST_F(EmbeddedPageTest, AClickedLinkGoesThroughTheDecisionAndCanBeCancelled) {
    // The link is the first thing on the page, so its place is known: the page margin, first line.
    const std::wstring path =
        ShowPage(L"temp.html", L"<body><a href=\"velaplayer:info%20-move\">COMMAND LINK</a><br>"
                               L"<a href=\"second.html\">NEXT PAGE</a></body>");
    WriteBytes(PathOf(L"second.html"), "<p>second</p>");
    m_events.before.clear();
    m_events.cancel = [](const std::wstring& target) { return target.rfind(L"velaplayer:", 0) == 0; };
    const size_t completed = m_events.complete.size();
    Click(12, 12);
    EXPECT_EQ(m_events.before, std::vector<std::wstring>{L"velaplayer:info%20-move"});
    EXPECT_EQ(m_page->GetLocation(), path);

    Click(12, 12 + 20);
    EXPECT_EQ(m_events.before.back(), PathOf(L"second.html")) << "a relative link is taken beside the page";
    ASSERT_TRUE(PumpMessagesUntil([&] { return m_events.complete.size() > completed; }));
    EXPECT_EQ(m_events.complete.back(), PathOf(L"second.html"));
    EXPECT_EQ(m_page->GetLocation(), PathOf(L"second.html"));

    m_events.before.clear();
    Click(300, 200);
    EXPECT_TRUE(m_events.before.empty()) << "a click beside the links navigates nowhere";
}

TEST_F(EmbeddedPageTest, ALongPageGetsAScrollBar) {
    ShowPage(L"short.html", L"<p>one line</p>");
    EXPECT_FALSE(GetWindowLongW(m_page->GetWindow(), GWL_STYLE) & WS_VSCROLL);
    std::wstring html;
    for (int i = 0; i < 200; ++i) {
        html += L"<p>paragraph " + std::to_wstring(i) + L"</p>";
    }
    ShowPage(L"long.html", html);
    EXPECT_TRUE(GetWindowLongW(m_page->GetWindow(), GWL_STYLE) & WS_VSCROLL);
    SCROLLINFO info{sizeof(info), SIF_ALL};
    ASSERT_TRUE(GetScrollInfo(m_page->GetWindow(), SB_VERT, &info));
    EXPECT_GT(info.nMax, 2000);
    SendMessageW(m_page->GetWindow(), WM_VSCROLL, SB_PAGEDOWN, 0);
    EXPECT_GT(GetScrollPos(m_page->GetWindow(), SB_VERT), 100);
    // A scrolling key is the window's own; taken as a shortcut too, a dispatched key would scroll twice.
    const int before = GetScrollPos(m_page->GetWindow(), SB_VERT);
    MSG down{m_page->GetWindow(), WM_KEYDOWN, VK_NEXT, 0};
    EXPECT_FALSE(m_page->TranslateAccelerator(down));
    EXPECT_EQ(GetScrollPos(m_page->GetWindow(), SB_VERT), before);
    SendMessageW(m_page->GetWindow(), WM_KEYDOWN, VK_END, 0);
    EXPECT_EQ(GetScrollPos(m_page->GetWindow(), SB_VERT), info.nMax - static_cast<int>(info.nPage) + 1);
}

TEST_F(EmbeddedPageTest, DraggedTextIsSelectedAndCopiedToTheClipboard) {
    ShowPage(L"temp.html", L"<p>Hello world</p><p>\x52D5\x753B\x60C5\x5831</p>");
    HWND window = m_page->GetWindow();
    SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 12));
    SendMessageW(window, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(200, 30));
    SendMessageW(window, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(390, 60));
    SendMessageW(window, WM_LBUTTONUP, 0, MAKELPARAM(390, 60));
    EXPECT_EQ(m_page->GetSelectedText(), L"Hello world\r\n\x52D5\x753B\x60C5\x5831");
    ASSERT_TRUE(m_page->CopySelection());
    EXPECT_EQ(ClipboardText(), L"Hello world\r\n\x52D5\x753B\x60C5\x5831");

    // Ctrl+C through the message loop's accelerator call copies the same way.
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    keys[VK_CONTROL] = 0x80;
    SetKeyboardState(keys);
    MSG selectAll{window, WM_KEYDOWN, 'A', 0};
    EXPECT_TRUE(m_page->TranslateAccelerator(selectAll));
    OpenClipboard(window);
    EmptyClipboard();
    CloseClipboard();
    MSG copy{window, WM_KEYDOWN, 'C', 0};
    EXPECT_TRUE(m_page->TranslateAccelerator(copy));
    keys[VK_CONTROL] = 0;
    SetKeyboardState(keys);
    EXPECT_EQ(ClipboardText(), L"Hello world\r\n\x52D5\x753B\x60C5\x5831");
    MSG other{window, WM_KEYDOWN, VK_BACK, 0};
    EXPECT_FALSE(m_page->TranslateAccelerator(other));
}

TEST_F(EmbeddedPageTest, ScriptsAreRecordedAndTheExchangeElementComesFromTheProgramsScript) {
    EXPECT_FALSE(m_page->ExecScript(L"JavaScript", L"vp.onChangePlayList();")) << "no page yet";
    ShowPage(L"temp.html", L"<html><body><p>page</p></body></html>");
    std::wstring html = L"unchanged";
    EXPECT_FALSE(m_page->GetInnerHTML(L"exchange", html));
    EXPECT_FALSE(m_page->PutInnerHTML(L"exchange", L"x"));
    EXPECT_EQ(html, L"unchanged");

    const std::wstring exchange =
        L"document.body.insertAdjacentHTML('AfterEnd', '<div id=\\'exchange\\' style=\\'display:none;\\'></div>');";
    EXPECT_TRUE(m_page->ExecScript(L"JavaScript", L"try{" + exchange + L"}catch(e){}"));
    EXPECT_TRUE(m_page->GetInnerHTML(L"exchange", html));
    EXPECT_EQ(html, L"");
    EXPECT_TRUE(m_page->PutInnerHTML(L"exchange", L"<PRE>\x52D5\x753B &amp; 1</PRE>"));
    EXPECT_TRUE(m_page->GetInnerHTML(L"exchange", html));
    EXPECT_EQ(html, L"<PRE>\x52D5\x753B &amp; 1</PRE>");

    EXPECT_TRUE(m_page->ExecScript(L"JavaScript", L"vp.onChangeMediaState(\"Running\");"));
    EXPECT_FALSE(m_page->ExecScript(L"JavaScript", L"vp.onNotify(\"postComment:result:true\";"));
    EXPECT_FALSE(m_page->ExecScript(L"VBScript", L"MsgBox 1"));
    EXPECT_EQ(m_page->Scripts(),
              (std::vector<std::wstring>{L"vp.onChangePlayList();", L"try{" + exchange + L"}catch(e){}",
                                         L"vp.onChangeMediaState(\"Running\");",
                                         L"vp.onNotify(\"postComment:result:true\";", L"MsgBox 1"}));
    m_page->SetSilent(true);
    EXPECT_TRUE(m_page->IsSilent());
}

TEST_F(EmbeddedPageTest, AnImageOfThePageIsDrawn) {
    WriteBytes(PathOf(L"thumb.bmp"), SolidBitmapFile(40, 30, RGB(255, 0, 0)));
    ShowPage(L"temp.html", L"<body><img src=\"thumb.bmp\"><p>text</p></body>");
    HWND window = m_page->GetWindow();
    HDC screen = GetDC(window);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 400, 300);
    HGDIOBJ old = SelectObject(dc, bitmap);
    SendMessageW(window, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
    EXPECT_EQ(GetPixel(dc, 8 + 20, 8 + 15), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(dc, 8 + 45, 8 + 15), RGB(255, 255, 255)) << "the image is as wide as the file";
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(window, screen);
}

// Notes the text of a visible tooltip of the thread.
BOOL CALLBACK NoteShownTip(HWND window, LPARAM found) {
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    if (wcscmp(name, L"tooltips_class32") != 0 || !IsWindowVisible(window)) {
        return TRUE;
    }
    wchar_t buffer[1024] = {};
    TTTOOLINFOW tool{};
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    tool.lpszText = buffer;
    if (SendMessageW(window, TTM_ENUMTOOLSW, 0, reinterpret_cast<LPARAM>(&tool))) {
        *reinterpret_cast<std::wstring*>(found) = tool.lpszText ? tool.lpszText : L"";
    }
    return FALSE;
}

// The tip beside a hovered link: its text, empty while none is shown.
std::wstring ShownLinkTip() {
    std::wstring text;
    EnumThreadWindows(GetCurrentThreadId(), NoteShownTip, reinterpret_cast<LPARAM>(&text));
    return text;
}

TEST_F(EmbeddedPageTest, AHoveredLinkShowsWhereItGoes) {
    ShowPage(L"temp.html", L"<body><a href=\"velaplayer:other%20-writefile%20path%3dx\">COMMAND</a>"
                           L"<br><a href=\"next.html\">NEXT PAGE</a><br>plain text</body>");
    HWND window = m_page->GetWindow();
    EXPECT_EQ(ShownLinkTip(), L"");
    const struct {
        int y;
        std::wstring tip;
    } hovers[] = {
        {12, L"velaplayer:other%20-writefile%20path%3dx"},
        {12 + 20, PathOf(L"next.html")},  // as a click would take it
        {12 + 40, L""},
        {12, L"velaplayer:other%20-writefile%20path%3dx"},
    };
    for (const auto& hover : hovers) {
        SendMessageW(window, WM_MOUSEMOVE, 0, MAKELPARAM(12, hover.y));
        EXPECT_TRUE(PumpMessagesUntil([&] { return ShownLinkTip() == hover.tip; }))
            << hover.y << ": " << testing::PrintToString(ShownLinkTip());
    }
    SendMessageW(window, WM_MOUSELEAVE, 0, 0);
    EXPECT_TRUE(PumpMessagesUntil([&] { return ShownLinkTip().empty(); }));
}

TEST_F(EmbeddedPageTest, ThePageIsDrawnAsItsStyleSheetsSay) {
    WriteBytes(PathOf(L"thumb.bmp"), SolidBitmapFile(40, 30, RGB(255, 0, 255)));
    WriteBytes(PathOf(L"style.css"), "body { background-color: #ffffee; margin: 0 }\n"
                                     "#box { margin: 10px; padding: 10px; border: 3px solid rgb(255, 0, 0); "
                                     "background: #0000ff }\n");
    ShowPage(L"temp.html", L"<html><head><link rel=\"stylesheet\" type=\"text/css\" href=\"style.css\">"
                           L"<style>.pic { float: right; margin: 5px; border: 2px solid #00ff00 }</style></head>"
                           L"<body><img class=\"pic\" src=\"thumb.bmp\"><div id=\"box\">text</div>"
                           L"<p style=\"display: none\">hidden</p></body></html>");
    const ClientPixels pixels(m_page->GetWindow());
    ASSERT_EQ(pixels.Width(), 400);
    const struct {
        int x, y;
        COLORREF color;
        const char* what;
    } expected[] = {
        {2, 2, RGB(255, 255, 0xee), "the body's background, from the linked sheet"},
        {11, 30, RGB(255, 0, 0), "the box's left border"},
        {30, 11, RGB(255, 0, 0), "the box's top border"},
        {20, 15, RGB(0, 0, 255), "the box's padding, in its background"},
        {200, 8, RGB(255, 255, 0xee), "the box's margin"},
        {352, 20, RGB(0, 255, 0), "the floated picture's border, from the page's own sheet"},
        {370, 20, RGB(255, 0, 255), "the picture, at the right"},
        {397, 20, RGB(255, 255, 0xee), "the picture's margin"},
    };
    for (const auto& point : expected) {
        EXPECT_EQ(pixels.At(point.x, point.y), point.color) << point.what;
    }
    EXPECT_EQ(m_page->GetSelectedText(), L"");
    MSG selectAll{m_page->GetWindow(), WM_KEYDOWN, 'A', 0, 0, {}};
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    keys[VK_CONTROL] = 0x80;
    SetKeyboardState(keys);
    m_page->TranslateAccelerator(selectAll);
    keys[VK_CONTROL] = 0;
    SetKeyboardState(keys);
    EXPECT_EQ(m_page->GetSelectedText(), L"text") << "what display:none hides is no text of the page";
}

}  // namespace
