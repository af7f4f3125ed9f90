// The comment post window in this process: its controls as its settings and histories set them, the
// option area, the buttons that edit the command text, Enter, the close notice and what it saves.

#include "app/PlayerHost.h"
#include "windows/CWndCommentPost.h"

#include "app/MediaPlayback.h"
#include "engine/CDirectShow.h"
#include "foundation/CSectionFile.h"
#include "foundation/PathUtil.h"
#include "foundation/WindowUtil.h"
#include "tests/post/ColorBitmaps.h"
#include "tests/support/SavedSettings.h"
#include "tests/support/TestSupport.h"
#include "windows/CommentPostCommand.h"
#include "windows/CommentPostResource.h"
#include "windows/PlayerSettings.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <map>
#include <string>
#include <vector>

using namespace testing_support;

namespace {

// As the player does before it returns.
const bool g_endRegistered = (AddProgramEndStep([] { GetDirectShow().ShutdownDirectShow(); }), true);

// The owner of the window's close notice: it records the commands posted to it.
class NoticeWindow {
public:
    // Registers the class and makes a small overlapped window that is never shown, then stores the
    // object's address in GWLP_USERDATA so the static procedure can reach it. A second
    // NoticeWindow in the same process gets a failed RegisterClassW, because the class already
    // exists, but CreateWindowW still finds the first registration, whose procedure is the same.
    NoticeWindow() {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = &NoticeWindow::Procedure;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"VelaPostNoticeWindow";
        RegisterClassW(&wc);
        m_window =
            CreateWindowW(wc.lpszClassName, L"", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, wc.hInstance, nullptr);
        // The pointer is stored only after CreateWindowW returns, so the messages sent during
        // creation find no object; that is why Procedure checks for nullptr.
        SetWindowLongPtrW(m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    ~NoticeWindow() { DestroyWindow(m_window); }
    HWND Handle() const { return m_window; }
    // The wParam of each WM_COMMAND, in arrival order; the close-notice test expects exactly the
    // 8840 passed to SetNotify in Open.
    std::vector<WPARAM> commands;

private:
    // Records only WM_COMMAND once the object is attached and returns 0 for it; every other
    // message, and any message that arrives before the pointer is set, goes to DefWindowProcW.
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        auto* self = reinterpret_cast<NoticeWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (self != nullptr && message == WM_COMMAND) {
            self->commands.push_back(wParam);
            return 0;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }
    HWND m_window = nullptr;
};

// Reads the drop-down entries of a combo box in list order; the edit text is not among them, so
// the tests check it apart. If CB_GETCOUNT fails it returns CB_ERR, which is negative, so the loop
// does not run and the result is empty.
std::vector<std::wstring> ComboList(HWND combo) {
    std::vector<std::wstring> entries;
    const LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        wchar_t text[256] = {};
        SendMessageW(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
        entries.push_back(text);
    }
    return entries;
}

// Drives a CWndCommentPost inside the test process, with its settings.dat and colour bitmaps
// placed in the test's temporary folder.
class CommentPostWindowTest : public TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        // Histories are read from and written to this file, so each test starts from the history
        // it writes itself.
        GetAppSettings().settingsDatPath = PathOf(L"settings.dat");
        // The window loads its colour button images from here; the missing-bitmap test deletes one
        // of them before Open.
        WriteColorBitmaps(PathOf(L"color"));
    }
    void TearDown() override {
        // Destroying the window is what writes velaplayer.ini and settings.dat, as the first test
        // shows, so it runs before the saved settings are put back. Some tests have already called
        // Destroy by this point, so this is a second call.
        m_window.Destroy();
        m_savedSettings.Restore();
        TempFolderTest::TearDown();
    }
    // Init reads the ini before Show creates the dialog, so a test writes the ini first. Open
    // asserts, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
    void Open() {
        m_window.Init(GetPlayerHost(), L"VelaPlayer", PathOf(L"velaplayer.ini"));
        // The window's close notice is delivered to m_notice as WM_COMMAND with 8840 as its
        // wParam.
        m_window.SetNotify({m_notice.Handle(), nullptr, WM_COMMAND, 8840, 1});
        ASSERT_TRUE(m_window.Show(SW_SHOWNOACTIVATE));
        m_dialog = m_window.GetHandle();
    }
    HWND Item(int id) const { return GetDlgItem(m_dialog, id); }
    bool Checked(int id) const { return IsDlgButtonChecked(m_dialog, id) == BST_CHECKED; }
    std::wstring Text(int id) const { return GetWindowTextString(Item(id)); }
    void Click(int id) { SendMessageW(Item(id), BM_CLICK, 0, 0); }
    // The checked buttons among the colour, size, position, 184 and sage buttons.
    std::vector<int> CheckedButtons() const {
        std::vector<int> ids;
        for (int id = IDC_POST_COLOR_FIRST; id <= 2499; ++id) {
            if (Item(id) != nullptr && Checked(id)) {
                ids.push_back(id);
            }
        }
        return ids;
    }
    // The edit control inside the comment combo box, or nullptr if GetComboBoxInfo fails.
    HWND CommentEdit() const {
        COMBOBOXINFO info = {};
        info.cbSize = sizeof(info);
        return GetComboBoxInfo(Item(IDC_POST_COMMENT), &info) ? info.hwndItem : nullptr;
    }
    // The tooltip window the window made, and the text of each of its tools by the control it covers.
    std::map<HWND, std::wstring> ToolTexts() const {
        // The loop has an empty body: it steps through the top-level tooltip windows until it
        // finds the one owned by the dialog. If there is none, tips ends as nullptr, the count is
        // 0 and the map comes back empty.
        HWND tips = nullptr;
        while ((tips = FindWindowExW(nullptr, tips, TOOLTIPS_CLASSW, nullptr)) != nullptr &&
               GetWindow(tips, GW_OWNER) != m_dialog) {
        }
        std::map<HWND, std::wstring> texts;
        const LRESULT count = tips != nullptr ? SendMessageW(tips, TTM_GETTOOLCOUNT, 0, 0) : 0;
        for (LRESULT i = 0; i < count; ++i) {
            TOOLINFOW info = {};
            info.cbSize = TTTOOLINFOW_V2_SIZE;
            if (!SendMessageW(tips, TTM_ENUMTOOLSW, i, reinterpret_cast<LPARAM>(&info))) {
                continue;
            }
            // TTM_GETTEXTW takes the buffer length in wParam. The string is then cut at the first
            // null, so its size matches the tip text.
            std::wstring text(1024, L'\0');
            info.lpszText = &text[0];
            SendMessageW(tips, TTM_GETTEXTW, text.size(), reinterpret_cast<LPARAM>(&info));
            text.resize(wcslen(text.c_str()));
            // Keyed by the tool's window, so two tools in the same window would leave only the
            // later text.
            texts[info.hwnd] = text;
        }
        return texts;
    }
    // The outer height, which includes the caption and frame, and the height that
    // kPostWindowFoldedHeight is compared with.
    int Height() const {
        RECT rect = {};
        GetWindowRect(m_dialog, &rect);
        return rect.bottom - rect.top;
    }

    CWndCommentPost m_window;
    HWND m_dialog = nullptr;
    NoticeWindow m_notice;
    testing_support::SavedSettings m_savedSettings;
};

TEST_F(CommentPostWindowTest, SettingsAndHistoriesFillTheControlsAndAreSavedAgain) {
    // ViewExtend=0 folds the option area. Always184=0 together with AlwaysSage=1 decides which of
    // the 184 and sage boxes are enabled later on.
    WriteBytes(PathOf(L"velaplayer.ini"), "[comment_post]\r\nleft=40\r\ntop=50\r\nViewExtend=0\r\nAlways184=0\r\n"
                                          "AlwaysSage=1\r\nNeedCtrl=1\r\n");
    // The first value becomes the edit text and the rest become the list entries; the file stores
    // them as lines with the edit text first, as the checks at the end show.
    ASSERT_TRUE(WritePostHistory(PathOf(L"settings.dat"), L"Command", {L"red", {L"ue", L"big"}}));
    ASSERT_TRUE(WritePostHistory(PathOf(L"settings.dat"), L"Comment", {L"", {L"一つ目", L"二つ目"}}));
    ASSERT_NO_FATAL_FAILURE(Open());

    EXPECT_EQ(WindowText(m_dialog), L"VelaPlayer - コメント投稿ウィンドウ");
    EXPECT_EQ(GetWindowClassName(m_dialog), L"CWndCommentPost");
    // The class is registered with the extra window bytes that a window of dialog class needs.
    EXPECT_EQ(GetClassLongPtrW(m_dialog, GCL_CBWNDEXTRA), DLGWINDOWEXTRA);
    RECT rect = {};
    GetWindowRect(m_dialog, &rect);
    EXPECT_EQ(rect.left, 40);
    EXPECT_EQ(rect.top, 50);
    // The option area is folded away.
    EXPECT_EQ(Height(), kPostWindowFoldedHeight);
    EXPECT_FALSE(IsWindowVisible(Item(IDC_POST_OPTION_FRAME)));
    EXPECT_TRUE(IsWindowVisible(Item(IDC_POST_SHOW_OPTIONS)));
    EXPECT_EQ(Text(IDC_POST_OPTION_TOGGLE), L"+");
    EXPECT_FALSE(IsWindowEnabled(Item(IDC_POST_COLOR_RED)));
    EXPECT_FALSE(IsWindowEnabled(Item(IDC_POST_NEED_CTRL)));

    EXPECT_FALSE(Checked(IDC_POST_ALWAYS_184));
    EXPECT_TRUE(Checked(IDC_POST_ALWAYS_SAGE));
    EXPECT_TRUE(Checked(IDC_POST_NEED_CTRL));
    EXPECT_EQ(Text(IDC_POST_COMMAND), L"red");
    EXPECT_EQ(ComboList(Item(IDC_POST_COMMAND)), (std::vector<std::wstring>{L"ue", L"big"}));
    // The empty first line is the empty edit text, not an entry.
    EXPECT_EQ(Text(IDC_POST_COMMENT), L"");
    EXPECT_EQ(ComboList(Item(IDC_POST_COMMENT)), (std::vector<std::wstring>{L"一つ目", L"二つ目"}));
    // Red is ticked from the stored command "red". The medium size and the naka position are
    // ticked because the command names neither.
    EXPECT_EQ(CheckedButtons(), (std::vector<int>{IDC_POST_COLOR_RED, IDC_POST_SIZE_MEDIUM, IDC_POST_POS_NAKA}));
    for (int id : {IDC_POST_MINUTES, IDC_POST_SECONDS, IDC_POST_HUNDREDTHS}) {
        EXPECT_EQ(Text(id), L"0");
    }
    COMBOBOXINFO info = {};
    info.cbSize = sizeof(info);
    ASSERT_TRUE(GetComboBoxInfo(Item(IDC_POST_COMMAND), &info));
    // The command's edit box is limited to 128 characters.
    EXPECT_EQ(SendMessageW(info.hwndItem, EM_GETLIMITTEXT, 0, 0), 128);
    for (const CommentPostColorButton& button : GetCommentPostColorButtons()) {
        EXPECT_NE(SendMessageW(Item(button.id), BM_GETIMAGE, IMAGE_BITMAP, 0), 0) << button.id;
    }
    // Nothing plays in this process: there is nothing to post to.
    EXPECT_FALSE(IsWindowEnabled(Item(IDC_POST_SUBMIT)));
    HWND tips = nullptr;
    while ((tips = FindWindowExW(nullptr, tips, TOOLTIPS_CLASSW, nullptr)) != nullptr &&
           GetWindow(tips, GW_OWNER) != m_dialog) {
    }
    ASSERT_NE(tips, nullptr);
    // One tool for each control of the tip table plus one for each colour button; the tip-text
    // test counts the same total.
    EXPECT_EQ(SendMessageW(tips, TTM_GETTOOLCOUNT, 0, 0), 22 + 17);
    EXPECT_EQ(static_cast<COLORREF>(SendMessageW(tips, TTM_GETTIPBKCOLOR, 0, 0)), 0xAC7859u);

    // The option area opens to the full height, with its boxes enabled as their "always" boxes allow.
    Click(IDC_POST_OPTION_TOGGLE);
    EXPECT_GT(Height(), kPostWindowFoldedHeight);
    EXPECT_EQ(Text(IDC_POST_OPTION_TOGGLE), L"-");
    EXPECT_TRUE(IsWindowVisible(Item(IDC_POST_OPTION_FRAME)));
    EXPECT_FALSE(IsWindowVisible(Item(IDC_POST_SHOW_OPTIONS)));
    // The 184 box is enabled because Always184 is off, and the sage box is disabled because
    // AlwaysSage is on. The time boxes stay disabled until "at time" is ticked.
    EXPECT_TRUE(IsWindowEnabled(Item(IDC_POST_COLOR_RED)));
    EXPECT_TRUE(IsWindowEnabled(Item(IDC_POST_184)));
    EXPECT_FALSE(IsWindowEnabled(Item(IDC_POST_SAGE)));
    EXPECT_FALSE(IsWindowEnabled(Item(IDC_POST_MINUTES)));
    EXPECT_FALSE(IsWindowEnabled(Item(IDC_POST_TAKE_POSITION)));
    Click(IDC_POST_AT_TIME);
    EXPECT_TRUE(IsWindowEnabled(Item(IDC_POST_MINUTES)));
    EXPECT_TRUE(IsWindowEnabled(Item(IDC_POST_HUNDREDTHS)));

    // The close box only tells the owner.
    SendMessageW(m_dialog, WM_CLOSE, 0, 0);
    // The messages are pumped because the notice may come through the queue rather than during the
    // WM_CLOSE call.
    ASSERT_TRUE(PumpMessagesUntil([&] { return !m_notice.commands.empty(); }));
    EXPECT_EQ(m_notice.commands, std::vector<WPARAM>{8840});
    // Closing is left to the owner: the dialog still exists.
    EXPECT_TRUE(IsWindow(m_dialog));

    // The window is moved and a comment is typed just before Destroy, so the saved values must
    // come from the window's state when it is destroyed. ViewExtend is saved as 1 because the
    // option area was opened earlier.
    SetWindowPos(m_dialog, nullptr, 70, 80, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    SetWindowTextW(Item(IDC_POST_COMMENT), L"書きかけ");
    m_window.Destroy();
    const std::wstring ini = PathOf(L"velaplayer.ini");
    const auto saved = [&](const wchar_t* key) {
        // The default of -99 makes a missing key show up, where a missing key read as 0 would pass
        // for a real value.
        return static_cast<int>(GetPrivateProfileIntW(L"comment_post", key, -99, ini.c_str()));
    };
    EXPECT_EQ(saved(L"left"), 70);
    EXPECT_EQ(saved(L"top"), 80);
    EXPECT_EQ(saved(L"ViewExtend"), 1);
    EXPECT_EQ(saved(L"Always184"), 0);
    EXPECT_EQ(saved(L"AlwaysSage"), 1);
    EXPECT_EQ(saved(L"NeedCtrl"), 1);
    const CSectionFile dat(PathOf(L"settings.dat"));
    EXPECT_EQ(dat.ReadSection(L"Command", L"?"), L"red\nue\nbig");
    // The unposted comment in the box is saved as the first line, ahead of the history entries.
    EXPECT_EQ(dat.ReadSection(L"Comment", L"?"), L"書きかけ\n一つ目\n二つ目");
}

TEST_F(CommentPostWindowTest, ButtonsEditTheCommandAndFollowIt) {
    ASSERT_NO_FATAL_FAILURE(Open());
    // Without a stored place the window stands in the middle of the primary screen, options shown.
    RECT rect = {};
    GetWindowRect(m_dialog, &rect);
    // With no stored place the window is centred, using integer division. For example, a
    // 1920-pixel screen and a 400-pixel window give (1920 - 400) / 2 = 760.
    EXPECT_EQ(rect.left, (GetSystemMetrics(SM_CXSCREEN) - (rect.right - rect.left)) / 2);
    EXPECT_EQ(rect.top, (GetSystemMetrics(SM_CYSCREEN) - (rect.bottom - rect.top)) / 2);
    EXPECT_TRUE(m_window.IsExtendedView());
    EXPECT_TRUE(Checked(IDC_POST_ALWAYS_184));
    // Always184 is on by default, so the single 184 box is disabled.
    EXPECT_FALSE(IsWindowEnabled(Item(IDC_POST_184)));

    // SetWindowTextW raises no CBN_EDITCHANGE, yet the click keeps "ue" and ticks the ue position,
    // so the button reads the command text as it is when clicked.
    SetWindowTextW(Item(IDC_POST_COMMAND), L"ue");
    Click(IDC_POST_COLOR_RED);
    EXPECT_EQ(Text(IDC_POST_COMMAND), L"ue red");
    EXPECT_EQ(CheckedButtons(), (std::vector<int>{IDC_POST_COLOR_RED, IDC_POST_SIZE_MEDIUM, IDC_POST_POS_UE}));
    // Clicking the ticked colour again removes it from the text, leaving "ue " with its space, and
    // white becomes the ticked colour.
    Click(IDC_POST_COLOR_RED);
    EXPECT_EQ(Text(IDC_POST_COMMAND), L"ue ");
    EXPECT_EQ(CheckedButtons(), (std::vector<int>{IDC_POST_COLOR_WHITE, IDC_POST_SIZE_MEDIUM, IDC_POST_POS_UE}));
    Click(IDC_POST_SIZE_BIG);
    Click(IDC_POST_COLOR_PURPLE2);
    Click(IDC_POST_SAGE);
    EXPECT_EQ(Text(IDC_POST_COMMAND), L"ue big purple2 sage");
    EXPECT_EQ(CheckedButtons(),
              (std::vector<int>{IDC_POST_COLOR_PURPLE2, IDC_POST_SIZE_BIG, IDC_POST_POS_UE, IDC_POST_SAGE}));

    // Typed text, and an entry chosen from the list, tick the buttons too.
    HWND command = Item(IDC_POST_COMMAND);
    SetWindowTextW(command, L"shita blue 184");
    // This time the change notice is sent by hand, because setting the text does not raise it.
    SendMessageW(m_dialog, WM_COMMAND, MAKEWPARAM(IDC_POST_COMMAND, CBN_EDITCHANGE), reinterpret_cast<LPARAM>(command));
    EXPECT_EQ(CheckedButtons(),
              (std::vector<int>{IDC_POST_COLOR_BLUE, IDC_POST_SIZE_MEDIUM, IDC_POST_POS_SHITA, IDC_POST_184}));
    SendMessageW(command, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"small green"));
    // CB_SETCURSEL sends no notification, so CBN_SELENDOK is sent by hand. The buttons follow only
    // after messages are pumped, so the choice is handled after the notice returns.
    SendMessageW(command, CB_SETCURSEL, 0, 0);
    SendMessageW(m_dialog, WM_COMMAND, MAKEWPARAM(IDC_POST_COMMAND, CBN_SELENDOK), reinterpret_cast<LPARAM>(command));
    ASSERT_TRUE(PumpMessagesUntil([&] { return Checked(IDC_POST_COLOR_GREEN); }));
    EXPECT_EQ(CheckedButtons(), (std::vector<int>{IDC_POST_COLOR_GREEN, IDC_POST_SIZE_SMALL, IDC_POST_POS_NAKA}));

    // Shift+Enter in the comment box puts a line-break mark at the caret, also in Ctrl+Enter mode.
    Click(IDC_POST_NEED_CTRL);
    COMBOBOXINFO info = {};
    info.cbSize = sizeof(info);
    ASSERT_TRUE(GetComboBoxInfo(Item(IDC_POST_COMMENT), &info));
    SetWindowTextW(info.hwndItem, L"上下");
    // The caret sits between the two characters, so the mark goes in at index 1 and gives
    // "上<br>下".
    SendMessageW(info.hwndItem, EM_SETSEL, 1, 1);
    SetFocus(info.hwndItem);
    ASSERT_EQ(GetFocus(), info.hwndItem);
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    const BYTE savedShift = keys[VK_SHIFT];
    // SetKeyboardState changes this thread's key state, which GetKeyState reads while the window
    // handles Enter; the earlier Shift state is put back right after.
    keys[VK_SHIFT] = 0x80;
    SetKeyboardState(keys);
    // Enter reaches the window as the message loop hands it to the dialog manager.
    MSG enter = {info.hwndItem, WM_KEYDOWN, VK_RETURN, 0x001C0001};
    // IsDialogMessageW returns nonzero when it handled the message, as the message loop would see
    // it.
    EXPECT_TRUE(IsDialogMessageW(m_dialog, &enter));
    keys[VK_SHIFT] = savedShift;
    SetKeyboardState(keys);
    EXPECT_EQ(Text(IDC_POST_COMMENT), L"上<br>下");
    // The comment makes the post button no less disabled while nothing plays.
    EXPECT_FALSE(IsWindowEnabled(Item(IDC_POST_SUBMIT)));
}

TEST_F(CommentPostWindowTest, EveryControlTellsItsOwnTip) {
    ASSERT_NO_FATAL_FAILURE(Open());
    const std::map<HWND, std::wstring> texts = ToolTexts();
    COMBOBOXINFO command = {};
    command.cbSize = sizeof(command);
    ASSERT_TRUE(GetComboBoxInfo(Item(IDC_POST_COMMAND), &command));
    struct Case {
        HWND control;
        const wchar_t* text;
    };
    // Each case pairs a control with its tip. The combo boxes and their inner edit controls each
    // have their own tool.
    const Case cases[] = {
        {Item(IDC_POST_COMMAND), L"過去に投稿したコマンドを表示"},
        {command.hwndItem, L"コマンドを入力して下さい"},
        {Item(IDC_POST_COMMENT), L"過去に投稿したコメントを表示"},
        {CommentEdit(),
         L"コメントを入力して下さい\n改行は<br>と入力することで置き換えられます\n( <br>はShift+Enterキーを"
         L"押すことで挿入できます )"},
        {Item(IDC_POST_SUBMIT), L"コメントを投稿します"},
        {Item(IDC_POST_OPTION_TOGGLE), L"オプションの表示を切り換えます"},
        {Item(IDC_POST_SIZE_MEDIUM), L"普通"},
        {Item(IDC_POST_POS_NAKA), L"普通"},
        {Item(IDC_POST_POS_UE), L"上"},
        {Item(IDC_POST_184), L"184(匿名)コメント"},
        {Item(IDC_POST_ALWAYS_184), L"184コマンドを常に自動で追加"},
        {Item(IDC_POST_SAGE), L"タグ一覧及び検索時の最新コメント順表示で上げない"},
        {Item(IDC_POST_ALWAYS_SAGE), L"sageコマンドを常に自動で追加"},
        {Item(IDC_POST_AT_TIME), L"時間を指定して投稿する\n(チェックしない場合は再生中の動画時間に投稿)"},
        {Item(IDC_POST_HUNDREDTHS), L"指定する時間(1/100秒)を入力して下さい"},
        {Item(IDC_POST_TAKE_POSITION), L"現在再生中の時間を入力します"},
        {Item(IDC_POST_NEED_CTRL),
         L"Ctrl+Enterキーでコメントの投稿を行うようにします\r\n(初期状態ではEnterキーのみで投稿できます)"},
        {Item(IDC_POST_COLOR_CYAN), L"水色"},
        {Item(IDC_POST_COLOR_BLACK), L"黒"},
        {Item(IDC_POST_COLOR_WHITE2), L"ベラベラホワイト\n※プレミアム専用"},
        {Item(IDC_POST_COLOR_PURPLE2), L"ノーブルバイオレット\n※プレミアム専用"},
    };
    for (const Case& c : cases) {
        // The loop stops on a missing control or a missing tool instead of reading the map's end.
        ASSERT_NE(c.control, nullptr) << testing::PrintToString(std::wstring(c.text));
        const auto found = texts.find(c.control);
        ASSERT_NE(found, texts.end()) << testing::PrintToString(std::wstring(c.text));
        EXPECT_EQ(found->second, c.text);
    }
    // One tool for each control of the table and each colour; the option frame and its label have none.
    EXPECT_EQ(texts.size(), 22u + 17u);
    EXPECT_EQ(texts.count(Item(IDC_POST_OPTION_FRAME)), 0u);
}

// Enter in the comment box as the dialog manager hands it over, with a video open in this process: a
// post that starts meets the offline mode and says so, which shows that Enter posted.
TEST_F(CommentPostWindowTest, EnterPostsOrBreaksTheLineByItsKeysAndTheCtrlSetting) {
    ASSERT_NO_FATAL_FAILURE(Open());
    CDirectShow& graph = GetDirectShow();
    // A real movie is opened and the playing media is set to a name that holds an ID, so that
    // posting is possible. Offline mode then stops the post at its first check, with a box and no
    // network traffic.
    ASSERT_NO_THROW(graph.OpenMovie(GetProgramFolder() + L"\\app-samples\\short.mp4", m_notice.Handle()));
    PlayingMedia& media = GetPlayingMedia();
    const PlayingMedia savedMedia = media;
    media.videoPath = PathOf(L"動画(sm9).mp4");
    media.open = true;
    GetAppSettings().OfflineMode = true;
    testing_support::PublishTestSettings();
    // The destructor closes the graph and restores the media state even when an ASSERT leaves the
    // test early.
    struct Restore {
        PlayingMedia& media;
        PlayingMedia saved;
        ~Restore() {
            GetDirectShow().CloseFilterGraph();
            media = saved;
        }
    } restore{media, savedMedia};

    struct Case {
        const char* name;
        bool needCtrl;
        bool shift;
        bool control;
        bool inComment; // the focus is in the comment box, else in the command box
        const wchar_t* comment;
        bool posts;
        const wchar_t* after; // the comment afterwards
    };
    // For example, "Shift+Ctrl+Enter" neither posts nor inserts the mark, and Enter with focus in
    // the command box does not post either.
    const Case cases[] = {
        {"Enter", false, false, false, true, L"コメント", true, L"コメント"},
        {"Ctrl+Enter without the setting", false, false, true, true, L"コメント", false, L"コメント"},
        {"Shift+Enter", false, true, false, true, L"上下", false, L"上<br>下"},
        {"Shift+Ctrl+Enter", false, true, true, true, L"上下", false, L"上下"},
        {"Enter in the command box", false, false, false, false, L"コメント", false, L"コメント"},
        {"Enter without a comment", false, false, false, true, L"", false, L""},
        {"Enter with the setting", true, false, false, true, L"コメント", false, L"コメント"},
        {"Ctrl+Enter with the setting", true, false, true, true, L"コメント", true, L"コメント"},
        {"Shift+Enter with the setting", true, true, false, true, L"上下", false, L"上<br>下"},
    };
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    const BYTE savedShift = keys[VK_SHIFT];
    const BYTE savedControl = keys[VK_CONTROL];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // CheckDlgButton sends no click, yet the results depend on it, so the window reads the
        // Ctrl setting when Enter arrives.
        CheckDlgButton(m_dialog, IDC_POST_NEED_CTRL, c.needCtrl ? BST_CHECKED : BST_UNCHECKED);
        HWND edit = CommentEdit();
        SetWindowTextW(edit, c.comment);
        // With the caret after the first character, Shift+Enter turns "上下" into "上<br>下". For the
        // empty comment the call just leaves the caret at the start.
        SendMessageW(edit, EM_SETSEL, 1, 1);
        // Setting the edit text gives no change notice, so the state is refreshed by hand. With
        // media open, the post button is enabled exactly when the comment is not empty.
        m_window.UpdateControlState();
        ASSERT_EQ(IsWindowEnabled(Item(IDC_POST_SUBMIT)) != FALSE, c.comment[0] != L'\0');
        HWND focus = c.inComment ? edit : Item(IDC_POST_COMMAND);
        SetFocus(focus);
        // The answerer must exist before Enter is handled, because the offline box is modal and
        // would block this thread.
        MessageBoxAnswerer answerer({IDOK});
        keys[VK_SHIFT] = c.shift ? 0x80 : 0;
        keys[VK_CONTROL] = c.control ? 0x80 : 0;
        SetKeyboardState(keys);
        MSG enter = {GetFocus(), WM_KEYDOWN, VK_RETURN, 0x001C0001};
        IsDialogMessageW(m_dialog, &enter);
        keys[VK_SHIFT] = savedShift;
        keys[VK_CONTROL] = savedControl;
        SetKeyboardState(keys);
        if (c.posts) {
            ASSERT_TRUE(answerer.WaitForCount(1));
            EXPECT_EQ(answerer.Seen()[0].text,
                      L"インターネットへ接続していません。\nまたは、オフラインモードに設定されています。");
        } else {
            // A case that does not post is judged after 100 ms of pumping, so a box that came
            // later than that would go unseen.
            PumpMessagesFor(100);
            EXPECT_TRUE(answerer.Seen().empty());
        }
        // A refused post keeps the comment in the box.
        EXPECT_EQ(WindowText(edit), c.after);
    }
}

TEST_F(CommentPostWindowTest, MissingBitmapsAreToldOncePerProcess) {
    DeleteFileW(PathOf(L"color\\red.bmp").c_str());
    // The answerer is made before Open, because the missing-image box appears while the window is
    // created.
    MessageBoxAnswerer answerer({IDOK});
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_EQ(answerer.Seen().size(), 1u);
    EXPECT_EQ(answerer.Seen()[0].text, L"Error : カラーボタンのイメージが見つかりませんでした。");
    EXPECT_EQ(answerer.Seen()[0].caption, L"VelaPlayer");
    EXPECT_EQ(SendMessageW(Item(IDC_POST_COLOR_RED), BM_GETIMAGE, IMAGE_BITMAP, 0), 0);
    // Only the button whose file is missing has no image; the others still load theirs.
    EXPECT_NE(SendMessageW(Item(IDC_POST_COLOR_BLUE), BM_GETIMAGE, IMAGE_BITMAP, 0), 0);

    CWndCommentPost second;
    second.Init(GetPlayerHost(), L"VelaPlayer", PathOf(L"velaplayer.ini"));
    ASSERT_TRUE(second.Show(SW_SHOWNOACTIVATE));
    PumpMessagesFor(200);
    // A second window in the same process shows no new box, so the notice is shown only once per
    // process.
    EXPECT_EQ(answerer.Seen().size(), 1u);
    second.Destroy();
    // A window asked to stay hidden before it exists is not made.
    CWndCommentPost hidden;
    // A window that has never been created is not made by Show(SW_HIDE), which returns false and
    // leaves the handle null.
    EXPECT_FALSE(hidden.Show(SW_HIDE));
    EXPECT_EQ(hidden.GetHandle(), nullptr);
}

} // namespace
