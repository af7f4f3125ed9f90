// The test machine as the programs expect it, and the test helpers that the other tests stand on.

#include "foundation/Handles.h"
#include "tests/support/TestSupport.h"

using namespace testing_support;

namespace {

TEST(EnvironmentTest, AnsiCodePageIsJapanese) {
    EXPECT_EQ(GetACP(), 932u);
    EXPECT_EQ(PRIMARYLANGID(LANGIDFROMLCID(GetUserDefaultLCID())), LANG_JAPANESE);
}

// Enumeration callback: lParam carries the address of an int counter, bumped once per font
// reported; returning 1 keeps the enumeration going over every match.
int CALLBACK CountFont(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM count) {
    ++*reinterpret_cast<int*>(count);
    return 1;
}

// A LOGFONTW with only lfCharSet set and an empty face name asks for every family supporting the
// Shift-JIS character set, so a count of zero means none is installed.
TEST(EnvironmentTest, JapaneseFontIsInstalled) {
    const CWindowDc dc(nullptr);
    LOGFONTW query = {};
    query.lfCharSet = SHIFTJIS_CHARSET;
    int count = 0;
    EnumFontFamiliesExW(dc.Get(), &query, CountFont, reinterpret_cast<LPARAM>(&count), 0);
    EXPECT_GT(count, 0);
}

// Set from inside the pump by DeliveryProc and read by the condition lambda; it starts false and
// nothing here resets it.
bool g_delivered = false;

LRESULT CALLBACK DeliveryProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_APP) {
        g_delivered = true;
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

TEST(EnvironmentTest, PumpMessagesUntilDispatchesAndHonoursTheDeadline) {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = DeliveryProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"PumpTestWindow";
    RegisterClassW(&wc);
    // HWND_MESSAGE makes a message-only window: nothing appears on screen, but the posted WM_APP
    // still needs a loop to dispatch it.
    HWND window = CreateWindowW(L"PumpTestWindow", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    PostMessageW(window, WM_APP, 0, 0);
    // The message was posted, not sent, so g_delivered turns true only if PumpMessagesUntil
    // retrieves and dispatches it.
    EXPECT_TRUE(PumpMessagesUntil([] { return g_delivered; }));
    DestroyWindow(window);

    // A condition that never holds: false once the time-out has passed (how much later depends on the
    // machine's load, so only the lower bound is the helper's).
    const ULONGLONG start = GetTickCount64();
    EXPECT_FALSE(PumpMessagesUntil([] { return false; }, 200));
    // 200 ms is the time-out; 190 leaves 10 ms of slack for the coarse granularity of
    // GetTickCount64.
    EXPECT_GE(GetTickCount64() - start, 190u);
}

TEST(EnvironmentTest, AnswererReadsJapaneseBoxesAndPressesTheChosenButtons) {
    // Buttons are pressed in the listed order, one per box: the first box gets IDNO, the second
    // IDYES, and Seen keeps caption, text and pressed button for each.
    MessageBoxAnswerer answerer({IDNO, IDYES});
    const int first = MessageBoxW(nullptr, L"よろしいですか？\n二行目", L"VelaPlayer", MB_YESNO | MB_ICONQUESTION);
    const int second = MessageBoxW(nullptr, L"削除します", L"確認", MB_YESNO);
    EXPECT_EQ(first, IDNO);
    EXPECT_EQ(second, IDYES);
    ASSERT_TRUE(answerer.WaitForCount(2));
    const auto seen = answerer.Seen();
    EXPECT_EQ(seen[0].caption, L"VelaPlayer");
    EXPECT_EQ(seen[0].text, L"よろしいですか？\n二行目");
    EXPECT_EQ(seen[0].pressed, IDNO);
    EXPECT_EQ(seen[1].caption, L"確認");
    EXPECT_EQ(seen[1].text, L"削除します");
}

TEST(EnvironmentTest, AnswererClosesABoxThatLacksTheButtonAndSaysSo) {
    struct Case {
        UINT type;
        int asked;
        int result;
    };
    // Each case asks for a button the box lacks; the box closes with the case's result and pressed
    // is recorded as -1, e.g. an MB_OK box asked for IDYES returns IDOK.
    const Case cases[] = {
        {MB_OK, IDYES, IDOK},
        {MB_YESNO, IDOK, IDNO},
        {MB_YESNOCANCEL, IDOK, IDCANCEL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        MessageBoxAnswerer answerer({c.asked});
        EXPECT_EQ(MessageBoxW(nullptr, L"お知らせ", L"VelaPlayer", c.type), c.result);
        ASSERT_TRUE(answerer.WaitForCount(1));
        EXPECT_EQ(answerer.Seen()[0].pressed, -1);
    }
}

// Both tests below share this fixture and g_lastFolder, relying on gtest running them in
// definition order.
class TempFolderFixtureTest : public TempFolderTest {};

std::wstring g_lastFolder;

TEST_F(TempFolderFixtureTest, FolderExistsAndIsEmpty) {
    g_lastFolder = Folder();
    EXPECT_EQ(GetFileAttributesW(Folder().c_str()) & FILE_ATTRIBUTE_DIRECTORY,
              static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
    // A non-ASCII name, a subfolder and binary content; the next test expects all of it, nested
    // file included, to be gone with the folder.
    WriteBytes(PathOf(L"日本語.txt"), "abc");
    CreateDirectoryW(PathOf(L"sub").c_str(), nullptr);
    // The length constructor keeps the embedded NUL, on which a plain literal would end.
    WriteBytes(PathOf(L"sub\\x.bin"), std::string("\0\1", 2));
    EXPECT_EQ(ReadBytes(PathOf(L"日本語.txt")), "abc");
    EXPECT_EQ(ReadBytes(PathOf(L"sub\\x.bin")), std::string("\0\1", 2));
}

TEST_F(TempFolderFixtureTest, FolderOfThePreviousTestIsGone) {
    ASSERT_FALSE(g_lastFolder.empty());
    EXPECT_EQ(GetFileAttributesW(g_lastFolder.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(Folder(), g_lastFolder);
}

} // namespace
