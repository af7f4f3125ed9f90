/*
 * Drives the embedded HTML page inside a real host window, with its files in a temporary folder.
 * The tests cover navigation and its before and complete events, clicks, hovering, scrolling,
 * selection and the clipboard, the page's scripts and timers, message boxes, script limits and
 * drawing. RecordingEvents records each target the page asks about and each completed load, and
 * lets a test cancel targets or act at completion. ShowPage writes a page as UTF-16 with a
 * byte-order mark, navigates, and pumps messages until a new completion arrives. Several tests
 * replace or drop the page from inside its own script to show that it is not touched afterwards.
 */
#include "platform/htmlview/EmbeddedPage.h"

#include "foundation/Handles.h"
#include "tests/support/TestSupport.h"

#include <commctrl.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

using testing_support::ClientPixels;
using testing_support::SolidBitmapFile;
using testing_support::ClipboardText;
using testing_support::PumpMessagesUntil;

namespace {

// The events object the page reports to; it is a fixture member and outlives the page, which
// TearDown resets first.
class RecordingEvents : public IEmbeddedPageEvents {
public:
    bool OnBeforeNavigate(const std::wstring& target) override {
        before.push_back(target);
        // True cancels the navigation; the default answer lets every target through.
        return cancel(target);
    }
    void OnDocumentComplete(const std::wstring& target) override {
        complete.push_back(target);
        // onComplete runs inside the completion callback, so a test can read the page exactly as
        // it stands when the load is reported.
        if (onComplete) {
            onComplete();
        }
    }

    std::function<bool(const std::wstring&)> cancel = [](const std::wstring&) { return false; };
    std::function<void()> onComplete;
    std::vector<std::wstring> before;
    std::vector<std::wstring> complete;
};

std::string Utf16File(const std::wstring& text) {
    // The two bytes are the UTF-16LE byte-order mark; the text follows as the raw wchar_t bytes.
    std::string bytes("\xFF\xFE");
    bytes.append(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
    return bytes;
}

class EmbeddedPageTest : public testing_support::TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        // A visible STATIC window is the host. The page takes 400 by 300 of it, and the pixel and
        // click positions in the tests assume that size.
        m_host.Reset(CreateWindowExW(0, L"STATIC", L"host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 420, 320, nullptr,
                                     nullptr, GetModuleHandleW(nullptr), nullptr));
        ASSERT_TRUE(m_host);
        RECT place{0, 0, 400, 300};
        // The page is given the fixture's events object, so every test sees its before-navigation
        // and completion calls.
        m_page = CreateEmbeddedPage(m_host.Get(), place, &m_events);
        ASSERT_NE(m_page, nullptr);
    }
    void TearDown() override {
        // The page goes before the host window it lives in.
        m_page.reset();
        m_host.Reset();
        TempFolderTest::TearDown();
    }

    // Writes the page as the page builder does (UTF-16LE with a byte-order mark) and shows it.
    std::wstring ShowPage(const std::wstring& name, const std::wstring& html) {
        const std::wstring path = PathOf(name);
        WriteBytes(path, Utf16File(html));
        // Only a completion after this count counts, so the previous page's load is not mistaken
        // for this one's.
        const size_t completed = m_events.complete.size();
        EXPECT_TRUE(m_page->Navigate(path));
        EXPECT_TRUE(PumpMessagesUntil([&] { return m_events.complete.size() > completed; }));
        return path;
    }

    // The inner HTML of the element with the id; "<none>" without one.
    std::wstring Inner(const std::wstring& id) {
        std::wstring html;
        return m_page->GetInnerHTML(id, html) ? html : L"<none>";
    }

    void Click(int x, int y) {
        // A press and a release at one point, sent straight to the window, make a click.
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
    // OnBeforeNavigate is called inside Navigate, with the path exactly as it was passed.
    EXPECT_EQ(m_events.before, std::vector<std::wstring>{path});
    EXPECT_TRUE(m_events.complete.empty()) << "the load completes from the message loop, not inside Navigate";
    ASSERT_TRUE(PumpMessagesUntil([&] { return !m_events.complete.empty(); }));
    EXPECT_EQ(m_events.complete, std::vector<std::wstring>{path});
    std::wstring html;
    EXPECT_TRUE(m_page->GetInnerHTML(L"p", html));
    EXPECT_EQ(html, L"\x52D5\x753B");

    // A cancelling answer makes Navigate return false and keeps the current location.
    m_events.cancel = [](const std::wstring&) { return true; };
    EXPECT_FALSE(m_page->Navigate(PathOf(L"other.html")));
    EXPECT_EQ(m_page->GetLocation(), path) << "a cancelled navigation leaves the page";
    testing_support::PumpMessagesFor(100);
    EXPECT_EQ(m_events.complete.size(), 1u) << "and completes nothing";

    m_events.cancel = [](const std::wstring&) { return false; };
    // An empty target is asked about as about:blank.
    EXPECT_TRUE(m_page->Navigate(L""));
    EXPECT_EQ(m_events.before.back(), L"about:blank");
    EXPECT_TRUE(m_page->Navigate(PathOf(L"missing.html")));
    // The three completions are temp.html, about:blank and missing.html; the cancelled navigation
    // added none.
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
    // Only targets starting with the command scheme are cancelled, so the second link still loads.
    m_events.cancel = [](const std::wstring& target) { return target.rfind(L"velaplayer:", 0) == 0; };
    const size_t completed = m_events.complete.size();
    Click(12, 12);
    // The click produced exactly one question, with the link's href as it was written, and the
    // cancel kept the page.
    EXPECT_EQ(m_events.before, std::vector<std::wstring>{L"velaplayer:info%20-move"});
    EXPECT_EQ(m_page->GetLocation(), path);

    Click(12, 12 + 20);
    EXPECT_EQ(m_events.before.back(), PathOf(L"second.html")) << "a relative link is taken beside the page";
    ASSERT_TRUE(PumpMessagesUntil([&] { return m_events.complete.size() > completed; }));
    EXPECT_EQ(m_events.complete.back(), PathOf(L"second.html"));
    EXPECT_EQ(m_page->GetLocation(), PathOf(L"second.html"));

    m_events.before.clear();
    // 300,200 lies below the two link lines, in empty page.
    Click(300, 200);
    EXPECT_TRUE(m_events.before.empty()) << "a click beside the links navigates nowhere";
}

TEST_F(EmbeddedPageTest, ALongPageGetsAScrollBar) {
    ShowPage(L"short.html", L"<p>one line</p>");
    // No vertical scroll style while the content fits the window.
    EXPECT_FALSE(GetWindowLongW(m_page->GetWindow(), GWL_STYLE) & WS_VSCROLL);
    std::wstring html;
    for (int i = 0; i < 200; ++i) {
        html += L"<p>paragraph " + std::to_wstring(i) + L"</p>";
    }
    ShowPage(L"long.html", html);
    EXPECT_TRUE(GetWindowLongW(m_page->GetWindow(), GWL_STYLE) & WS_VSCROLL);
    SCROLLINFO info{sizeof(info), SIF_ALL};
    ASSERT_TRUE(GetScrollInfo(m_page->GetWindow(), SB_VERT, &info));
    // Two hundred paragraphs make the scroll range well over 2000 pixels.
    EXPECT_GT(info.nMax, 2000);
    SendMessageW(m_page->GetWindow(), WM_VSCROLL, SB_PAGEDOWN, 0);
    // One page down moves the position by more than 100.
    EXPECT_GT(GetScrollPos(m_page->GetWindow(), SB_VERT), 100);
    // A scrolling key is the window's own; taken as a shortcut too, a dispatched key would scroll twice.
    const int before = GetScrollPos(m_page->GetWindow(), SB_VERT);
    MSG down{m_page->GetWindow(), WM_KEYDOWN, VK_NEXT, 0};
    // The page does not take Page Down as a shortcut, so TranslateAccelerator returns false and
    // the position stays.
    EXPECT_FALSE(m_page->TranslateAccelerator(down));
    EXPECT_EQ(GetScrollPos(m_page->GetWindow(), SB_VERT), before);
    SendMessageW(m_page->GetWindow(), WM_KEYDOWN, VK_END, 0);
    // End scrolls to the last position, nMax - nPage + 1. For example, with nMax 4999 and nPage
    // 300 it is 4700.
    EXPECT_EQ(GetScrollPos(m_page->GetWindow(), SB_VERT), info.nMax - static_cast<int>(info.nPage) + 1);
}

TEST_F(EmbeddedPageTest, DraggedTextIsSelectedAndCopiedToTheClipboard) {
    ShowPage(L"temp.html", L"<p>Hello world</p><p>\x52D5\x753B\x60C5\x5831</p>");
    HWND window = m_page->GetWindow();
    // The drag runs from the start of the first paragraph to past the end of the second, so both
    // are selected and joined by CR LF.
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
    // 0x80, the high bit of a key's state, marks Control as down for the page's shortcut check.
    keys[VK_CONTROL] = 0x80;
    SetKeyboardState(keys);
    MSG selectAll{window, WM_KEYDOWN, 'A', 0};
    EXPECT_TRUE(m_page->TranslateAccelerator(selectAll));
    // The clipboard is emptied between Ctrl+A and Ctrl+C, so the text found afterwards can only
    // come from the Ctrl+C copy.
    OpenClipboard(window);
    EmptyClipboard();
    CloseClipboard();
    MSG copy{window, WM_KEYDOWN, 'C', 0};
    EXPECT_TRUE(m_page->TranslateAccelerator(copy));
    // Control is released again so later keys of the test are not taken as shortcuts.
    keys[VK_CONTROL] = 0;
    SetKeyboardState(keys);
    EXPECT_EQ(ClipboardText(), L"Hello world\r\n\x52D5\x753B\x60C5\x5831");
    MSG other{window, WM_KEYDOWN, VK_BACK, 0};
    // Backspace is not one of the page's shortcuts, so false.
    EXPECT_FALSE(m_page->TranslateAccelerator(other));
}

TEST_F(EmbeddedPageTest, ThePagesScriptsRunInOrderThenItsOnloadAndOnlyThenTheLoadCompletes) {
    EXPECT_FALSE(m_page->ExecScript(L"JavaScript", L"1")) << "no page yet";
    // The file beside the page, in UTF-8 as the shipped scripts are.
    WriteBytes(PathOf(L"lib.js"), "function add(step) { var log = document.getElementById('log');"
                                  " log.innerHTML = log.innerHTML + (log.innerHTML ? ',' : '') + step; }\n"
                                  "add('\xE9\x96\x8B\xE5\xA7\x8B');\n");
    std::wstring logAtCompletion;
    // The log is read inside the completion callback, which shows that onload ran before
    // completion was reported.
    m_events.onComplete = [&] { logAtCompletion = Inner(L"log"); };
    ShowPage(L"temp.html",
             L"<html><head><script type=\"text/javascript\" src=\"lib.js\"></script>"
             L"<script>add('inline'); document.getElementById('log').insertAdjacentHTML('afterend', "
             L"'<script>add(\"injected\")<\\/script>');</script>"
             L"<script type=\"text/template\">add('template')</script></head>"
             L"<body onload=\"add('onload')\"><p id=\"log\"></p><script>add('body')</script></body></html>");
    EXPECT_EQ(logAtCompletion, L"\x958B\x59CB,inline,body,onload")
        << "a script a change brings in does not run, and one of another type neither";

    // Each call of the program runs for real: errors fail it, a quiet wrapper swallows them, other
    // languages are not run; every text is recorded.
    const std::wstring quiet = L"try{undefinedFunction();}catch(e){}";
    // A script that runs gives true and changes the page.
    EXPECT_TRUE(m_page->ExecScript(L"JavaScript", L"add('exec')"));
    EXPECT_TRUE(m_page->ExecScript(L"JScript", quiet));
    EXPECT_FALSE(m_page->ExecScript(L"JavaScript", L"undefinedFunction();"));
    EXPECT_FALSE(m_page->ExecScript(L"JavaScript", L"add('x';"));
    EXPECT_FALSE(m_page->ExecScript(L"VBScript", L"MsgBox 1"));
    EXPECT_EQ(Inner(L"log"), L"\x958B\x59CB,inline,body,onload,exec");
    // Scripts() keeps every text given to ExecScript, in order: the call before any page, the
    // failing ones and the one in a language that is not run.
    EXPECT_EQ(m_page->Scripts(), (std::vector<std::wstring>{L"1", L"add('exec')", quiet, L"undefinedFunction();",
                                                            L"add('x';", L"MsgBox 1"}));
}

TEST_F(EmbeddedPageTest, ScriptsSeeAndChangeThePagesOwnDocument) {
    const std::wstring page =
        L"<html><body><div id=\"a\" class=\"c1\" style=\"color: red\">A<b>bold</b><script>var s;</script></div>"
        L"<a name=\"named\">by name</a><ul><li>1<li>2</ul><p id=\"out\"></p></body></html>";
    // The expected texts show innerHTML with upper-case tag names, style text rebuilt as
    // declarations with emptied properties dropped, and eight elements under body: div, b, script,
    // a, ul, two li and p.
    struct Case {
        const wchar_t* expression;
        std::wstring expected;
    } cases[] = {
        {L"document.getElementById('a').className + document.getElementById('a').id", L"c1a"},
        {L"document.getElementById('named')", L"null"},  // ids only, never names
        {L"document.getElementById('a').innerHTML", L"A<B>bold</B><SCRIPT>var s;</SCRIPT>"},
        {L"document.getElementById('a').innerText + '|' + document.getElementById('a').textContent",
         L"Abold|Aboldvar s;"},
        {L"document.getElementsByTagName('li').length + ',' + document.body.getElementsByTagName('*').length",
         L"2,8"},
        {L"document.body.tagName + (document.getElementById('a') === document.getElementById('a'))", L"BODYtrue"},
        {L"document.getElementById('a').style.color + document.getElementById('a').style.fontSize", L"red"},
        {L"(function(){var e=document.getElementById('a'); e.style.display='none'; e.style.color='';"
         L" e.style.backgroundColor='blue'; return e.getAttribute('style')})()",
         L"display: none; background-color: blue;"},
        {L"(function(){var e=document.getElementById('a'); e.setAttribute('TITLE','t'); e.removeAttribute('class');"
         L" return [e.hasAttribute('title'), e.getAttribute('title'), e.getAttribute('class')].join()})()",
         L"true,t,"},
        {L"(function(){document.getElementById('a').insertAdjacentHTML('beforeBegin','<i id=\"n\">new</i>');"
         L" return document.getElementById('n').tagName + document.getElementsByTagName('i').length})()",
         L"I1"},
        {L"(function(){document.getElementById('a').innerText='<b>plain</b>';"
         L" return document.getElementById('a').innerHTML})()",
         L"&lt;b&gt;plain&lt;/b&gt;"},
        {L"location.href", PathOf(L"temp.html")},
        {L"location.href == window.location.href && window.document === document", L"true"},
        {L"'\\u3042\\uD83D\\uDE00'", L"\x3042\xD83D\xDE00"},
        // An element a change has freed reads as empty and changes nothing.
        {L"(function(){var b=document.getElementsByTagName('b')[0]; document.getElementById('a').innerHTML='x';"
         L" b.innerHTML='y'; b.style.color='red'; return '[' + b.innerHTML + b.id + b.getAttribute('id') + ']' +"
         L" document.getElementById('a').innerHTML})()",
         L"[null]x"},
    };
    // Each case reloads the page, so the changes of one expression do not reach the next.
    for (const Case& c : cases) {
        ShowPage(L"temp.html", page);
        // The value is turned into a string and written into #out, then read back as inner HTML.
        ASSERT_TRUE(m_page->ExecScript(L"JavaScript",
                                       std::wstring(L"document.getElementById('out').innerHTML = String(") +
                                           c.expression + L")"))
            << c.expression;
        EXPECT_EQ(Inner(L"out"), c.expected) << c.expression;
    }
}

TEST_F(EmbeddedPageTest, AChangeAScriptMakesIsLaidOutAndDrawnAgain) {
    ShowPage(L"temp.html", L"<body style=\"margin: 0\"><div id=\"box\" style=\"background-color: #ff0000\">"
                           L"&nbsp;<br>&nbsp;</div></body>");
    // With margin 0 the box covers the top lines, so 100,5 is red until the box is hidden and
    // white after.
    EXPECT_EQ(ClientPixels(m_page->GetWindow()).At(100, 5), RGB(255, 0, 0));
    ASSERT_TRUE(m_page->ExecScript(L"JavaScript", L"document.getElementById('box').style.display = 'none'"));
    EXPECT_EQ(ClientPixels(m_page->GetWindow()).At(100, 5), RGB(255, 255, 255));
    // From a timer too.
    ASSERT_TRUE(m_page->ExecScript(L"JavaScript", L"setTimeout(function () {"
                                                  L" document.getElementById('box').style.display = ''; }, 0)"));
    // The timer runs later from the loop, and the pixel turns red again only once the page has
    // been laid out and drawn afresh.
    EXPECT_TRUE(PumpMessagesUntil([&] { return ClientPixels(m_page->GetWindow()).At(100, 5) == RGB(255, 0, 0); }));
}

TEST_F(EmbeddedPageTest, TimersRunFromTheWindowsLoopUntilTheyAreCleared) {
    ShowPage(L"temp.html", L"<body><p id=\"count\"></p><p id=\"once\"></p><p id=\"code\"></p></body>");
    // The interval counts to 3 and clears itself. setTimeout hands its extra arguments x and y to
    // the function, the cleared timeout never runs, and a string timeout is run as code.
    ASSERT_TRUE(m_page->ExecScript(
        L"JavaScript",
        L"var n = 0; var every = setInterval(function () { n++; document.getElementById('count').innerHTML = n;"
        L"  if (n == 3) clearInterval(every); }, 10);"
        L"setTimeout(function (a, b) { document.getElementById('once').innerHTML += a + b; }, 20, 'x', 'y');"
        L"clearTimeout(setTimeout(function () { document.getElementById('once').innerHTML += 'cleared'; }, 0));"
        L"setTimeout(\"document.getElementById('code').innerHTML = 'text'\", 0);"
        L"document.getElementById('count').innerHTML = 'set';"));
    EXPECT_EQ(Inner(L"count"), L"set") << "no timer runs inside the script that sets it";
    // Pumping messages is what runs the timers here.
    ASSERT_TRUE(PumpMessagesUntil([&] { return Inner(L"count") == L"3" && Inner(L"once") == L"xy"; }));
    EXPECT_EQ(Inner(L"code"), L"text");
    // A further 100 ms of pumping shows that no cleared or finished timer runs again.
    testing_support::PumpMessagesFor(100);
    EXPECT_EQ(Inner(L"count"), L"3");
    EXPECT_EQ(Inner(L"once"), L"xy");

    // A page's timers end with it.
    ASSERT_TRUE(m_page->ExecScript(L"JavaScript", L"setInterval(function () { location.href = 'next.html'; }, 10)"));
    ShowPage(L"other.html", L"<p>other</p>");
    m_events.before.clear();
    testing_support::PumpMessagesFor(100);
    EXPECT_TRUE(m_events.before.empty());
}

TEST_F(EmbeddedPageTest, AScriptsNavigationIsDecidedInsideItSoACommandsAnswerIsThereAtOnce) {
    WriteBytes(PathOf(L"second.html"), "<p id=\"second\">second</p>");
    ShowPage(L"temp.html", L"<body><div id=\"exchange\"></div><p id=\"out\"></p></body>");
    // As the information window answers a command link: into the exchange element, before it cancels.
    m_events.cancel = [&](const std::wstring& target) {
        if (target.rfind(L"velaplayer:", 0) != 0) {
            return false;
        }
        // substr(11) drops the 11 characters of "velaplayer:", so "velaplayer:get%20-version"
        // leaves "get%20-version".
        m_page->PutInnerHTML(L"exchange", L"<PRE>" + target.substr(11) + L"</PRE>");
        return true;
    };
    m_events.before.clear();
    ASSERT_TRUE(m_page->ExecScript(L"JavaScript",
                                   L"location.href = 'velaplayer:get%20-version';"
                                   L"document.getElementById('out').innerHTML = "
                                   L"document.getElementById('exchange').innerHTML;"));
    // The script reads #exchange right after setting location.href, so the decision, and the
    // answer it writes, must have run inside that assignment.
    EXPECT_EQ(Inner(L"out"), L"<PRE>get%20-version</PRE>");

    const size_t completed = m_events.complete.size();
    ASSERT_TRUE(m_page->ExecScript(L"JavaScript", L"location.href = 'second.html';"
                                                  L"document.getElementById('out').innerHTML = 'went on';"));
    // The plain navigation is also asked about during the script, with the relative name taken
    // beside the page.
    EXPECT_EQ(m_events.before, (std::vector<std::wstring>{L"velaplayer:get%20-version", PathOf(L"second.html")}));
    EXPECT_EQ(Inner(L"out"), L"went on") << "the page is loaded after the script";
    ASSERT_TRUE(PumpMessagesUntil([&] { return m_events.complete.size() > completed; }));
    EXPECT_EQ(m_page->GetLocation(), PathOf(L"second.html"));
    // The new page's own element is readable once its load completed.
    EXPECT_EQ(Inner(L"second"), L"second");
}

TEST_F(EmbeddedPageTest, ClickHandlersRunInnermostFirstAndFalseKeepsTheLink) {
    ShowPage(L"temp.html",
             L"<body><a href=\"velaplayer:first\" onclick=\"document.getElementById('out').innerHTML += 'a';"
             L" return false\">FIRST</a><br>"
             L"<div onclick=\"document.getElementById('out').innerHTML += 'd'\"><a href=\"velaplayer:second\""
             L" onclick=\"document.getElementById('out').innerHTML += this.innerHTML.charAt(0)\">SECOND</a><br>"
             L"<span onclick=\"document.getElementById('out').innerHTML += 's'\">PLAIN</span></div>"
             L"<p id=\"out\"></p></body>");
    m_events.before.clear();
    // Every target is cancelled, so only the handlers' output and the list of questions show what
    // each click did.
    m_events.cancel = [](const std::wstring&) { return true; };
    Click(12, 12);
    EXPECT_EQ(Inner(L"out"), L"a");
    EXPECT_TRUE(m_events.before.empty()) << "the handler returned false";
    Click(12, 12 + 20);
    // The second link's handler adds S, the first character of its text, before the div's handler
    // adds d, and the link is still asked about.
    EXPECT_EQ(Inner(L"out"), L"aSd");
    EXPECT_EQ(m_events.before, std::vector<std::wstring>{L"velaplayer:second"});
    Click(12, 12 + 40);
    // The plain span adds s and the div then adds d; a span is no link, so no question follows.
    EXPECT_EQ(Inner(L"out"), L"aSdsd");
}

TEST_F(EmbeddedPageTest, AlertAndConfirmAskTheUserUnlessThePageIsSilent) {
    ShowPage(L"temp.html", L"<body><p id=\"out\"></p></body>");
    const std::wstring script = L"alert('\x304A\x77E5\x3089\x305B'); document.getElementById('out').innerHTML ="
                                L" [confirm('\x7D9A\x3051\x307E\x3059\x304B'), confirm()].join()";
    {
        // Three answers: OK for the alert, then OK and Cancel for the two confirms, which gives
        // "true,false".
        testing_support::MessageBoxAnswerer answerer({IDOK, IDOK, IDCANCEL});
        ASSERT_TRUE(m_page->ExecScript(L"JavaScript", script));
        ASSERT_EQ(answerer.Seen().size(), 3u);
        // The boxes carry a fixed caption and the script's own text.
        EXPECT_EQ(answerer.Seen()[0].caption, L"Internet Explorer");
        EXPECT_EQ(answerer.Seen()[0].text, L"\x304A\x77E5\x3089\x305B");
        EXPECT_EQ(answerer.Seen()[1].text, L"\x7D9A\x3051\x307E\x3059\x304B");
    }
    EXPECT_EQ(Inner(L"out"), L"true,false");
    // While silent, no box appears and each confirm answers false.
    m_page->SetSilent(true);
    EXPECT_TRUE(m_page->IsSilent());
    {
        testing_support::MessageBoxAnswerer answerer({IDOK});
        ASSERT_TRUE(m_page->ExecScript(L"JavaScript", script));
        EXPECT_TRUE(answerer.Seen().empty());
    }
    EXPECT_EQ(Inner(L"out"), L"false,false");
}

TEST_F(EmbeddedPageTest, AScriptPastItsBoundsIsStoppedOnceAndThePageGoesOnWithoutItsScripts) {
    const wchar_t kTime[] = L"スクリプトを停止しました : 実行時間が上限を超えました";
    struct Case {
        const wchar_t* script;
        const wchar_t* stop;  // the log line; null when the script only fails
    } cases[] = {
        {L"while (true) {}", kTime},
        {L"for (;;) { try { for (;;) {} } catch (e) {} }", kTime},
        // Backtracking that would run for half a minute inside one call of the engine.
        {L"/(a+)+b/.test('aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa')", kTime},
        {L"for (;;) { try { /(a+)+b/.test('aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa') } catch (e) {} }", kTime},
        {L"var s = 'x'; for (;;) { try { s = s + s; } catch (e) {} }",
         L"スクリプトを停止しました : 使用メモリが上限を超えました"},
        {L"var a = [], s = new Array(65536).join('x'); for (;;) { try { a.push(s + a.length); } catch (e) {} }",
         L"スクリプトを停止しました : 使用メモリが上限を超えました"},
        {L"try { 'x'.repeat(0x40000000) } catch (e) {} for (;;) {}",
         L"スクリプトを停止しました : 使用メモリが上限を超えました"},
        {L"function f() { return f() + 1; } f()", nullptr},
        {L"var o = { get x() { return this.x; } }; o.x", nullptr},
        {L"function g() { return [1].map(g); } g()", nullptr},
        {L"JSON.parse(new Array(100000).join('['))", nullptr},
    };
    for (const Case& c : cases) {
        ShowPage(L"temp.html", L"<body><p id=\"out\">page</p></body>");
        // A variable and an interval are set first, so each case shows what survives the script
        // that follows.
        ASSERT_TRUE(m_page->ExecScript(L"JavaScript", L"var kept = 'kept'; setInterval(function () {"
                                                      L" document.getElementById('out').innerHTML = 'late'; }, 10)"));
        testing_support::ClearLog();
        // Every case fails. Those with a stop line are halted by the time or memory bound; the
        // rest fail by running too deep, without a log line.
        EXPECT_FALSE(m_page->ExecScript(L"JavaScript", c.script)) << c.script;
        testing_support::PumpMessagesFor(100);
        // A script that only fails leaves the page's scripts alive: the interval still wrote
        // "late", and kept is still defined.
        if (c.stop == nullptr) {
            EXPECT_EQ(Inner(L"out"), L"late") << c.script;
            EXPECT_TRUE(m_page->ExecScript(L"JavaScript", L"document.getElementById('out').innerHTML = kept"));
            EXPECT_EQ(Inner(L"out"), L"kept") << c.script;
            EXPECT_EQ(testing_support::LogText(), L"") << c.script;
            continue;
        }
        // The stop is logged exactly once.
        EXPECT_EQ(testing_support::LogText(), std::wstring(c.stop) + L"\r\n") << c.script;
        // Its functions and timers went with it; the program's scripts still change the page.
        EXPECT_EQ(Inner(L"out"), L"page") << c.script;
        // After a stop the page's own variables are gone, so using kept fails, while a
        // self-contained program script still runs.
        EXPECT_FALSE(m_page->ExecScript(L"JavaScript", L"document.getElementById('out').innerHTML = kept"));
        EXPECT_TRUE(m_page->ExecScript(L"JavaScript", L"document.getElementById('out').innerHTML = 'program'"));
        EXPECT_EQ(Inner(L"out"), L"program") << c.script;
    }
}

// Takes the page of ThePageMayGoWhileItsScriptWaitsForTheUser away from inside a box's loop.
std::unique_ptr<IEmbeddedPage>* g_pageToTake = nullptr;
std::atomic<bool> g_pageTaken{false};
void CALLBACK TakePage(HWND, UINT, UINT_PTR id, DWORD) {
    // The timer is killed first so that it fires once. g_pageTaken tells the box answerer that it
    // may now press OK.
    KillTimer(nullptr, id);
    g_pageToTake->reset();
    g_pageTaken = true;
}

TEST_F(EmbeddedPageTest, ThePageMayGoWhileItsScriptWaitsForTheUser) {
    ShowPage(L"temp.html", L"<body><p id=\"out\"></p></body>");
    // The box's loop runs the thread's messages: one of them takes the page away; the box is answered
    // once it has.
    g_pageToTake = &m_page;
    g_pageTaken = false;
    // A thread timer without a window fires from whatever loop runs next, here the alert box's own
    // loop.
    ASSERT_NE(SetTimer(nullptr, 0, 10, TakePage), 0u);
    testing_support::MessageBoxAnswerer answerer({IDOK}, [] {
        for (int i = 0; i < 500 && !g_pageTaken; ++i) {
            Sleep(10);
        }
    });
    // A raw pointer to the page is taken, because m_page is reset from inside this call.
    IEmbeddedPage* page = m_page.get();
    // The call gives false because its page went while the alert waited; the text after the alert
    // is not run against it.
    EXPECT_FALSE(page->ExecScript(L"JavaScript", L"alert('wait'); document.getElementById('out').innerHTML = 'after';"
                                                 L" setTimeout(function () {}, 0)"));
    EXPECT_TRUE(g_pageTaken);
    EXPECT_EQ(m_page, nullptr);
    EXPECT_EQ(answerer.Seen().size(), 1u);
    // Dropping the page left the host window standing.
    EXPECT_TRUE(IsWindow(m_host.Get()));
}

// Runs g_inBox once from a thread timer, that is from inside whatever loop runs then.
std::function<void()> g_inBox;
std::atomic<bool> g_inBoxDone{false};
void CALLBACK RunInBox(HWND, UINT, UINT_PTR id, DWORD) {
    // Killed first so that it fires once; g_inBoxDone lets the box answerer press OK.
    KillTimer(nullptr, id);
    g_inBox();
    g_inBoxDone = true;
}

// A command of the page's own script may replace the page or take it away at once, from a timer, from
// the onload handler or while a box waits: the script that asked goes no further in either page.
TEST_F(EmbeddedPageTest, APageReplacedOrTakenFromInsideItsOwnScriptIsNotTouchedAgain) {
    WriteBytes(PathOf(L"second.html"), "<body><p id=\"out\">second</p></body>");
    // "take" drops the page and "replace" navigates to second.html from inside the decision; both
    // targets are then cancelled.
    m_events.cancel = [&](const std::wstring& target) {
        if (target == L"velaplayer:take") {
            m_page.reset();
        } else if (target == L"velaplayer:replace") {
            m_page->Navigate(PathOf(L"second.html"));
        }
        return target.rfind(L"velaplayer:", 0) == 0;
    };
    // kAfter would write "after" and schedule "late". The checks expect "second" on the new page,
    // so the asking script went no further.
    const wchar_t kAfter[] = L"document.getElementById('out').innerHTML = 'after'; setTimeout(function () {"
                             L" document.getElementById('out').innerHTML = 'late'; }, 0)";
    ShowPage(L"temp.html", L"<body><p id=\"out\">first</p></body>");
    ASSERT_TRUE(m_page->ExecScript(L"JavaScript",
                                   L"setInterval(function () { location.href = 'velaplayer:replace'; " +
                                       std::wstring(kAfter) + L" }, 10)"));
    // The interval's first run replaces the page; the wait ends once the location has changed.
    ASSERT_TRUE(PumpMessagesUntil([&] { return m_page->GetLocation() == PathOf(L"second.html"); }));
    testing_support::PumpMessagesFor(100);
    EXPECT_EQ(Inner(L"out"), L"second");

    // Written as UTF-16 with a byte-order mark, like the pages ShowPage writes.
    WriteBytes(PathOf(L"onload.html"), Utf16File(L"<body onload=\"location.href = 'velaplayer:replace'; " +
                                                 std::wstring(kAfter) + L"\"><p id=\"out\">first</p></body>"));
    ASSERT_TRUE(m_page->Navigate(PathOf(L"onload.html")));
    ASSERT_TRUE(PumpMessagesUntil([&] { return m_page->GetLocation() == PathOf(L"second.html"); }));
    testing_support::PumpMessagesFor(100);
    EXPECT_EQ(Inner(L"out"), L"second");

    // A box's loop runs the thread's messages: the page is replaced meanwhile.
    ShowPage(L"temp.html", L"<body><p id=\"out\">first</p></body>");
    // The box's loop runs the timer that replaces the page while confirm waits.
    g_inBox = [&] { m_page->Navigate(PathOf(L"second.html")); };
    g_inBoxDone = false;
    ASSERT_NE(SetTimer(nullptr, 0, 10, RunInBox), 0u);
    {
        testing_support::MessageBoxAnswerer answerer({IDOK}, [] {
            for (int i = 0; i < 500 && !g_inBoxDone; ++i) {
                Sleep(10);
            }
        });
        // False: the page changed while confirm waited, so the rest of the script is not run.
        EXPECT_FALSE(m_page->ExecScript(L"JavaScript", L"confirm('wait'); " + std::wstring(kAfter)));
        EXPECT_EQ(answerer.Seen().size(), 1u);
    }
    EXPECT_TRUE(g_inBoxDone);
    // The replacement finishes loading from the loop after the box is answered.
    ASSERT_TRUE(PumpMessagesUntil([&] { return m_events.complete.back() == PathOf(L"second.html"); }));
    testing_support::PumpMessagesFor(100);
    EXPECT_EQ(Inner(L"out"), L"second");

    ShowPage(L"temp.html", L"<body><p id=\"out\">first</p></body>");
    ASSERT_TRUE(m_page->ExecScript(L"JavaScript",
                                   L"setInterval(function () { location.href = 'velaplayer:take'; " +
                                       std::wstring(kAfter) + L" }, 10)"));
    // Dropping the page from its own timer leaves m_page null and the host window intact.
    ASSERT_TRUE(PumpMessagesUntil([&] { return m_page == nullptr; }));
    testing_support::PumpMessagesFor(100);
    EXPECT_TRUE(IsWindow(m_host.Get()));
}

TEST_F(EmbeddedPageTest, AnImageOfThePageIsDrawn) {
    // The page shows a solid red bitmap file of 40 by 30 pixels as its image.
    WriteBytes(PathOf(L"thumb.bmp"), SolidBitmapFile(40, 30, RGB(255, 0, 0)));
    ShowPage(L"temp.html", L"<body><img src=\"thumb.bmp\"><p>text</p></body>");
    HWND window = m_page->GetWindow();
    const CWindowDc screen(window);
    const CMemoryDc dc(CreateCompatibleDC(screen.Get()));
    const CGdiObject<HBITMAP> bitmap(CreateCompatibleBitmap(screen.Get(), 400, 300));
    HGDIOBJ old = SelectObject(dc.Get(), bitmap.Get());
    // WM_PRINTCLIENT draws the client area into a 400 by 300 memory bitmap rather than onto the
    // screen.
    SendMessageW(window, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc.Get()), PRF_CLIENT);
    // With the page offset of 8 on each axis, the centre of the 40 by 30 image is at 8+20, 8+15,
    // and 8+45 lies 5 pixels past its right edge.
    EXPECT_EQ(GetPixel(dc.Get(), 8 + 20, 8 + 15), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(dc.Get(), 8 + 45, 8 + 15), RGB(255, 255, 255)) << "the image is as wide as the file";
    // The old bitmap is put back into the memory DC before the DC and bitmap handles are released.
    SelectObject(dc.Get(), old);
}

// Notes the text of a visible tooltip of the thread.
BOOL CALLBACK NoteShownTip(HWND window, LPARAM found) {
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    // Windows that are not visible tooltips are skipped; TRUE keeps the enumeration going.
    if (wcscmp(name, L"tooltips_class32") != 0 || !IsWindowVisible(window)) {
        return TRUE;
    }
    wchar_t buffer[1024] = {};
    TTTOOLINFOW tool{};
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    tool.lpszText = buffer;
    // TTM_ENUMTOOLSW with index 0 fills in the first tool, with its text copied into buffer.
    if (SendMessageW(window, TTM_ENUMTOOLSW, 0, reinterpret_cast<LPARAM>(&tool))) {
        *reinterpret_cast<std::wstring*>(found) = tool.lpszText ? tool.lpszText : L"";
    }
    // FALSE stops at the first visible tooltip, shown text or not.
    return FALSE;
}

// The tip beside a hovered link: its text, empty while none is shown.
std::wstring ShownLinkTip() {
    std::wstring text;
    // Tooltips are looked for only among the current thread's windows.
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
        // A relative link shows the full path it would go to, plain text shows no tip, and coming
        // back to the first link shows its tip again.
        SendMessageW(window, WM_MOUSEMOVE, 0, MAKELPARAM(12, hover.y));
        EXPECT_TRUE(PumpMessagesUntil([&] { return ShownLinkTip() == hover.tip; }))
            << hover.y << ": " << testing::PrintToString(ShownLinkTip());
    }
    // Leaving the window hides the tip.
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
    // The box has a 10-pixel margin and a 3-pixel border, so 11,30 and 30,11 hit the border and
    // 20,15 is in its padding. The right float has a 5-pixel margin and a 2-pixel border, so the
    // 40-pixel picture covers 353 to 392, its left border covers 351 and 352, and 397 is in its
    // margin.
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
    // Nothing is selected before the shortcut.
    EXPECT_EQ(m_page->GetSelectedText(), L"");
    MSG selectAll{m_page->GetWindow(), WM_KEYDOWN, 'A', 0, 0, {}};
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    keys[VK_CONTROL] = 0x80;
    SetKeyboardState(keys);
    // Ctrl+A is fed through the page's shortcut handling, with Control marked as down only around
    // this one call.
    m_page->TranslateAccelerator(selectAll);
    keys[VK_CONTROL] = 0;
    SetKeyboardState(keys);
    EXPECT_EQ(m_page->GetSelectedText(), L"text") << "what display:none hides is no text of the page";
}

}  // namespace
