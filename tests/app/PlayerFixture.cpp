/*
 * Runs the real player from a fresh folder and talks to it over WM_COPYDATA. SetUp copies the
 * program and writes a default ini; StartPlayer rewrites the ini with the settings added since,
 * then waits for the shown main window. Query sends a command line that carries the reply window's
 * handle, then pumps messages until ReplyWindow::Proc appends a new answer. The player's log is
 * the text of child 1 of its debug window, which LogOf, TakeSnapshot and Close read. The free
 * helpers build comment files, count substrings and decode pictures into colours for comparison.
 */
#include "tests/app/PlayerFixture.h"

#include "app/resource.h"
#include "engine/CommentFonts.h"
#include "foundation/Credential.h"
#include "foundation/StringUtil.h"
#include "tests/support/TestWatchdog.h"

#include <gdiplus.h>

using namespace testing_support;

namespace player_testing {

// The class is registered on every construction; if it already exists, RegisterClassW fails and
// CreateWindowW still finds the class.
ReplyWindow::ReplyWindow() {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = Proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"PlayerReplyWindow";
    RegisterClassW(&wc);
    m_window = CreateWindowW(L"PlayerReplyWindow", L"", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
    // The property lets the static Proc reach this object; a message that arrives before it is set
    // finds null and goes to DefWindowProcW.
    SetPropW(m_window, L"reply", this);
}

ReplyWindow::~ReplyWindow() {
    DestroyWindow(m_window);
}

LRESULT CALLBACK ReplyWindow::Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = static_cast<ReplyWindow*>(GetPropW(window, L"reply"));
    if (self != nullptr && message == WM_COPYDATA) {
        const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        // cbData counts bytes, so halving it gives wchar_t units. The text is then cut at its
        // first null, so 12 bytes of "abcde" plus its terminator yield "abcde".
        std::wstring text(static_cast<const wchar_t*>(data->lpData), data->cbData / 2);
        text.resize(text.find(L'\0') == std::wstring::npos ? text.size() : text.find(L'\0'));
        self->replies.push_back(text);
        return TRUE;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT SendText(HWND target, const void* bytes, DWORD size, ULONG_PTR dwData) {
    COPYDATASTRUCT data = {};
    data.dwData = dwData;
    data.cbData = size;
    data.lpData = const_cast<void*>(bytes);
    // A player that stops answering fails the test instead of hanging it.
    DWORD_PTR result = 0;
    // On a timeout, result stays 0, so callers see the same value as an answer of 0.
    SendMessageTimeoutW(target, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_NORMAL, 15000, &result);
    return static_cast<LRESULT>(result);
}

LRESULT SendCommandLine(HWND target, const std::wstring& text) {
    // The size includes the terminator: "x a" is 4 wchar_t, so 8 bytes.
    return SendText(target, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

int CountPlayerWindows() {
    int count = 0;
    // With a null parent, FindWindowExW searches top-level windows after the previous match, so
    // each player's main window is counted once.
    for (HWND window = FindWindowW(L"CVelaPlayer", nullptr); window != nullptr;
         window = FindWindowExW(nullptr, window, L"CVelaPlayer", nullptr)) {
        ++count;
    }
    return count;
}

std::string CommentFileOf(int count) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<packet>\n";
    for (int i = 0; i < count; ++i) {
        // The vpos i * 7 % 3000 stays below 3000; for example, i = 500 gives 3500 % 3000 = 500.
        // The no numbers start at 1.
        xml += "<chat thread=\"1\" no=\"" + std::to_string(i + 1) + "\" vpos=\"" + std::to_string(i * 7 % 3000) +
               "\" mail=\"naka\" user_id=\"u\">comment " + std::to_string(i) + "</chat>\n";
    }
    return xml + "</packet>\n";
}

CommentDocument FakeThreadComments(int32_t count) {
    CommentDocument thread;
    thread.thread = 1000000009;
    thread.last_res = count;
    for (int32_t no = 1; no <= count; ++no) {
        ChatData chat;
        chat.thread = thread.thread;
        chat.no = no;
        // Comment no sits at no * 300, so comment 10 is at 3000.
        chat.vpos = no * 300;
        chat.text = L"保存されたコメント" + std::to_wstring(no);
        thread.chats.push_back(chat);
    }
    return thread;
}

size_t CountOf(const std::wstring& text, const std::wstring& piece) {
    size_t count = 0;
    // Resuming at at + 1 counts overlapping matches: "aa" occurs twice in "aaa".
    for (size_t at = text.find(piece); at != std::wstring::npos; at = text.find(piece, at + 1)) {
        ++count;
    }
    return count;
}

bool DecodeImage(const std::wstring& path, DecodedImage& image) {
    StartGdiplus();
    Gdiplus::Bitmap bitmap(path.c_str());
    if (bitmap.GetLastStatus() != Gdiplus::Ok) {
        return false;
    }
    image.width = static_cast<int>(bitmap.GetWidth());
    image.height = static_cast<int>(bitmap.GetHeight());
    // Pixels are stored row by row, the order DecodedImage::At indexes as y * width + x. Alpha is
    // dropped, so equality compares RGB only.
    image.pixels.clear();
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            Gdiplus::Color colour;
            bitmap.GetPixel(x, y, &colour);
            image.pixels.push_back(RGB(colour.GetR(), colour.GetG(), colour.GetB()));
        }
    }
    return true;
}

void PlayerTest::SetUp() {
    TempFolderTest::SetUp();
    m_program = CopyProgramTo(L"VelaPlayer.exe", Folder());
    ASSERT_FALSE(m_program.empty());
    ResetSettings();
    // The ini is written here with the defaults and again by every StartPlayer, which picks up
    // later AddSettings and AddSection calls.
    WriteIni();
}

void PlayerTest::ResetSettings() {
    // A known user: no first-start greeting, no upgrade questions.
    m_mainSettings = "LastBootVer=128\r\nFirstBoot=0\r\n";
}

void PlayerTest::SetServiceBaseUrl(const std::wstring& url) {
    m_serviceBaseUrl = WideToUtf8(url);
}

void PlayerTest::AddServiceAccount(const std::string& mail, const std::wstring& password,
                                   const std::string& moreLines) {
    // The password is written through ScrambleCredential. WatchClipBoard=0 keeps rows from the
    // shared clipboard out of the queue.
    AddSection("download", "Mail=" + mail + "\r\nPass=" + WideToUtf8(ScrambleCredential(password)) +
                               "\r\nWatchClipBoard=0\r\n" + moreLines);
}

void PlayerTest::WriteIni() const {
    // Kept off the network unless a test gives a fake: opening a video asks the service for its data.
    WriteBytes(PathOf(L"velaplayer.ini"),
               "[main]\r\n" + m_mainSettings + "ServiceBaseUrl=" + m_serviceBaseUrl + "\r\n" + m_sections);
}

HWND PlayerTest::StartPlayer(ProgramProcess& process, const std::wstring& arguments) {
    WriteIni();
    if (!process.Start(m_program, arguments)) {
        ADD_FAILURE() << "the player could not be started, error " << GetLastError();
        return nullptr;
    }
    // The wait's result is not checked, so a window that never shows is still returned; a null
    // handle ends the pump's condition as false until its timeout.
    HWND main = process.WaitForWindow(L"CVelaPlayer");
    // Shown at the end of its creation.
    PumpMessagesUntil([&] { return main != nullptr && IsWindowVisible(main); });
    return main;
}

std::wstring PlayerTest::CopySample(const std::wstring& sample, const std::wstring& name) {
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring source = self;
    source = source.substr(0, source.find_last_of(L'\\')) + L"\\app-samples\\" + sample;
    const std::wstring target = PathOf(name);
    return CopyFileW(source.c_str(), target.c_str(), FALSE) ? target : std::wstring();
}

std::wstring PlayerTest::Query(HWND main, const std::wstring& query, DWORD timeoutMs) {
    // Counting the replies first means that only an answer arriving after this send is taken.
    const size_t before = m_reply.replies.size();
    const std::wstring hwnd = std::to_wstring(reinterpret_cast<uintptr_t>(m_reply.Handle()));
    SendCommandLine(main, L"x " + query + L" hwnd=" + hwnd);
    if (!PumpMessagesUntil([&] { return m_reply.replies.size() > before; }, timeoutMs)) {
        return L"?";
    }
    const std::wstring& reply = m_reply.replies.back();
    // The length of 11 is that of an empty "<PRE></PRE>". "<PRE>Running</PRE>" (18 characters)
    // gives substr(5, 7), which is "Running". An unwrapped reply comes back with a leading "?", so
    // it cannot equal a plain expected value.
    const bool wrapped =
        reply.size() >= 11 && reply.compare(0, 5, L"<PRE>") == 0 && reply.compare(reply.size() - 6, 6, L"</PRE>") == 0;
    return wrapped ? reply.substr(5, reply.size() - 11) : L"?" + reply;
}

std::wstring PlayerTest::LogOf(HWND main) {
    DWORD pid = 0;
    GetWindowThreadProcessId(main, &pid);
    // The debug window is looked up by class within the same process, so another player's log is
    // never read.
    return WindowText(GetDlgItem(FindProcessWindow(pid, L"CBaseDebug"), 1));
}

bool PlayerTest::TakeSnapshot(HWND main, DecodedImage& image, std::wstring* path) {
    const std::wstring saved = L"スクリーンショットを保存しました : ";
    const size_t before = CountOf(LogOf(main), saved);
    SendMessageW(main, WM_COMMAND, IDM_SNAPSHOT, 0);
    const std::wstring log = LogOf(main);
    // The command is sent, so the save is finished on return. Exactly one new "saved" line must
    // appear, or there is no file to read.
    if (CountOf(log, saved) != before + 1) {
        return false;
    }
    // The name runs from the last such line to its CRLF; without a CRLF, find gives npos and
    // substr takes the rest of the log.
    const size_t start = log.rfind(saved) + saved.size();
    const std::wstring file = log.substr(start, log.find(L"\r\n", start) - start);
    if (path != nullptr) {
        *path = file;
    }
    return DecodeImage(file, image);
}

void PlayerTest::Close(ProgramProcess& process, HWND main) {
    PostMessageW(main, WM_CLOSE, 0, 0);
    // The media graph's teardown under Wine can take seconds on a busy machine; a hang still fails.
    const long code = process.WaitForExit(30000);
    EXPECT_EQ(code, 0);
    // A code of -1 is taken as the player not having ended within the 30 s.
    if (code == -1) {
        // What the player was doing: its threads' stacks and, while its log window lasts, its log.
        const std::wstring log = WindowText(GetDlgItem(FindProcessWindow(process.ProcessId(), L"CBaseDebug"), 1));
        // Only the last 4000 characters of the log are kept, so the failure message stays bounded.
        ADD_FAILURE() << "the player did not end after WM_CLOSE\n"
                      << WriteWatchdogReport("closing the player") << "\nits log:\n"
                      << WideToUtf8(log.substr(log.size() > 4000 ? log.size() - 4000 : 0));
    }
}

} // namespace player_testing
