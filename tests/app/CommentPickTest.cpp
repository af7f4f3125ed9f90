// Comments picked with the mouse on the video of the real player: the sample paused where the layout
// puts one comment at the top, the real cursor over it. A left click has the comment list select that
// user's rows; a right click opens the comment's popup, whose items copy the text or add the user ID,
// text or command to the NG files. Off the comments a right click opens the video's menu as before.

#include "app/resource.h"
#include "engine/CommentXml.h"
#include "foundation/CSectionFile.h"
#include "foundation/PrivateMessages.h"
#include "foundation/StringUtil.h"
#include "tests/app/PlayerFixture.h"

#include <commctrl.h>

#include <set>

using namespace testing_support;
using namespace player_testing;

namespace {

ChatData Chat(int32_t no, int32_t vpos, const std::wstring& mail, const std::wstring& user, const std::wstring& text) {
    ChatData chat;
    chat.thread = 1;
    chat.no = no;
    chat.vpos = vpos;
    chat.mail = mail;
    chat.user_id = user;
    chat.text = text;
    return chat;
}

// The renderer's window among the main window's children: the one that is none of the bars.
HWND FindVideoWindow(HWND main) {
    const std::set<int> bars = {IDC_STATUS_BAR, IDC_MUTE_BUTTON, IDC_TOOL_BAR, IDC_SEEK_BAR, IDC_VOLUME_BAR};
    for (HWND child = GetWindow(main, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        if (IsWindowVisible(child) && bars.count(GetDlgCtrlID(child)) == 0) {
            return child;
        }
    }
    return nullptr;
}

class CommentPickTest : public PlayerTest {
protected:
    // The popup menu the player shows, while one is shown.
    HWND OpenMenu() const {
        HWND menu = FindProcessWindow(m_player.ProcessId(), L"#32768");
        return menu != nullptr && IsWindowVisible(menu) ? menu : nullptr;
    }
    // Puts the cursor at the frame point (512 × 384 pixels) over the video and tells the player of it.
    bool PointAt(POINT frame) {
        RECT video = {};
        GetWindowRect(m_video, &video);
        const POINT screen = {video.left + frame.x * (video.right - video.left) / 512,
                              video.top + frame.y * (video.bottom - video.top) / 384};
        if (!MoveCursorTo(screen)) {
            return false;
        }
        m_screen = MAKELPARAM(screen.x, screen.y);
        POINT client = screen;
        ScreenToClient(m_main, &client);
        m_client = MAKELPARAM(client.x, client.y);
        PostMessageW(m_main, WM_MOUSEMOVE, 0, m_client);
        return true;
    }
    // The context menu asked for where the cursor is, as a right click asks for it, then the popup's item
    // reached by that many downward keys.
    void ChooseFromPopup(int downs) {
        PostMessageW(m_main, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(m_main), m_screen);
        HWND menu = nullptr;
        ASSERT_TRUE(PumpMessagesUntil([&] { return (menu = OpenMenu()) != nullptr; }));
        for (int i = 0; i < downs; ++i) {
            PostMessageW(menu, WM_KEYDOWN, VK_DOWN, 0);
        }
        PostMessageW(menu, WM_KEYDOWN, VK_RETURN, 0);
        ASSERT_TRUE(PumpMessagesUntil([&] { return OpenMenu() == nullptr; }));
    }
    // Pauses at 2 s, where only the picked comment lies at the top of the picture.
    void PauseAtTwoSeconds() {
        SendMessageW(m_main, kMsgPause, 0, 0);
        SendMessageW(m_main, kMsgSeek, 2000, 0);
    }
    std::vector<int> SelectedRows() const {
        std::vector<int> rows;
        for (int row = -1; (row = static_cast<int>(SendMessageW(m_list, LVM_GETNEXTITEM, row, LVNI_SELECTED))) >= 0;) {
            rows.push_back(row);
        }
        return rows;
    }

    ProgramProcess m_player;
    HWND m_main = nullptr;
    HWND m_video = nullptr;
    HWND m_list = nullptr;
    LPARAM m_client = 0;
    LPARAM m_screen = 0;
};

TEST_F(CommentPickTest, TheCommentUnderTheMouseIsPickedAndItsPopupActsOnIt) {
    CommentDocument document;
    document.thread = 1;
    document.chats = {
        Chat(1, 100, L"ue big", L"pickme", L"拾うコメント"), Chat(2, 150, L"shita", L"other", L"下のコメント"),
        Chat(3, 1000, L"", L"other", L"流れるコメント"), Chat(4, 2500, L"shita", L"pickme", L"同じ人のコメント")};
    ASSERT_TRUE(WriteCommentXml(PathOf(L"ピック.xml"), document));
    const std::wstring video = CopySample(L"sample(sm9).mp4", L"ピック.mp4");
    // In front of every window, so that the cursor is over its video.
    AddSettings("WindowTopmost=1\r\n");
    m_main = StartPlayer(m_player, L"\"" + video + L"\"");
    ASSERT_NE(m_main, nullptr);
    ASSERT_TRUE(PumpMessagesUntil([&] { return SendMessageW(m_main, kMsgPlayState, 0, 0) == 2; }, 30000))
        << LogOf(m_main);
    // The comment list is made hidden and lists the loaded comments.
    m_list = reinterpret_cast<HWND>(SendMessageW(m_main, kMsgCommentListListHandle, 0, 0));
    ASSERT_TRUE(PumpMessagesUntil([&] { return SendMessageW(m_list, LVM_GETITEMCOUNT, 0, 0) == 4; }, 15000));
    m_video = FindVideoWindow(m_main);
    ASSERT_NE(m_video, nullptr);
    PauseAtTwoSeconds();

    // Off the comments the right click opens the video's menu, whose first item plays.
    ASSERT_TRUE(PointAt({256, 190}));
    ASSERT_NO_FATAL_FAILURE(ChooseFromPopup(1));
    ASSERT_TRUE(PumpMessagesUntil([&] { return SendMessageW(m_main, kMsgPlayState, 0, 0) == 2; }));
    PauseAtTwoSeconds();

    // Over the top comment a left click picks it: the list selects its user's rows. The paused picture
    // is drawn again for the point before the player knows what lies under it, so a click that came
    // first picks nothing and the next one is sent.
    ASSERT_TRUE(PointAt({256, 12}));
    bool picked = false;
    for (int click = 0; click < 10 && !picked; ++click) {
        PostMessageW(m_main, WM_MOUSEMOVE, 0, m_client);
        PostMessageW(m_main, WM_LBUTTONDOWN, MK_LBUTTON, m_client);
        PostMessageW(m_main, WM_LBUTTONUP, 0, m_client);
        picked = PumpMessagesUntil([&] { return SelectedRows().size() == 2; }, 1500);
    }
    ASSERT_TRUE(picked) << LogOf(m_main);
    for (int row : SelectedRows()) {
        EXPECT_EQ(ListItemTextOfProcess(m_list, row, 2), L"pickme") << row;
    }

    // The popup's items act on the comment: its text to the clipboard, its ID, text and command into
    // the NG files, each entry in its kind's section.
    ASSERT_NO_FATAL_FAILURE(ChooseFromPopup(1));
    EXPECT_TRUE(PumpMessagesUntil([] { return ClipboardText() == L"拾うコメント"; })) << WideToUtf8(ClipboardText());
    struct Case {
        int downs;
        const wchar_t* file;
        const wchar_t* section;
        const wchar_t* value;
    };
    const Case cases[] = {{2, L"NG ID.txt", L"Exclude ID", L"pickme"},
                          {3, L"NG ワード.txt", L"Exclude Word", L"拾うコメント"},
                          {4, L"NG コマンド.txt", L"Exclude Command", L"ue big"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.file));
        ASSERT_NO_FATAL_FAILURE(ChooseFromPopup(c.downs));
        EXPECT_TRUE(PumpMessagesUntil([&] {
            return CSectionFile(PathOf(std::wstring(L"filter\\") + c.file)).ReadSection(c.section, L"") == c.value;
        })) << LogOf(m_main);
    }
    Close(m_player, m_main);
}

} // namespace
