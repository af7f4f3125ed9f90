#include "app/PlayerHost.h"
#include "CWndCommentList/CWndCommentList.h"

#include "CWndCommentList/CommentListResource.h"
#include "app/MainWindow.h"
#include "app/MediaPlayback.h"
#include "engine/CCommentFilter.h"
#include "engine/CommentControl.h"
#include "foundation/CBaseDebug.h"
#include "foundation/CIniFile.h"
#include "foundation/CWorkerThread.h"
#include "foundation/ListView.h"
#include "foundation/MainWindowMessages.h"
#include "foundation/WindowUtil.h"
#include "tests/support/SavedSettings.h"
#include "tests/support/StandInMainWindow.h"
#include "tests/support/TestSupport.h"
#include "windows/PlayerSettings.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <commctrl.h>
#include <dlgs.h>

#include <memory>
#include <string>
#include <vector>

using namespace testing_support;

namespace {

const wchar_t kMainClass[] = L"VelaCommentListTestMain";

// The main window as the comment list meets it: it records seeks, NG entries, log lines and commands.
class RecordingMainWindow : public StandInMainWindow {
public:
    // A 100 by 100 overlapped window with an empty title; it only has to exist and receive
    // messages.
    RecordingMainWindow() : StandInMainWindow(kMainClass, L"", WS_OVERLAPPED, 0, 0, 100, 100) {}

    // wParam of each kMsgSeek in arrival order; the seek test expects play positions in
    // milliseconds.
    std::vector<WPARAM> seeks;
    // Kind, file and value of each entry; "reload" for wParam 0.
    std::vector<std::wstring> entries;
    // Text of each kMsgLogLine, copied into a wstring when the message arrives.
    std::vector<std::wstring> log;
    // wParam of each WM_COMMAND; the notify set in Open makes a close arrive as 8830.
    std::vector<WPARAM> commands;

private:
    LRESULT Answer(UINT message, WPARAM wParam, LPARAM lParam) override {
        switch (message) {
        case kMsgSeek:
            seeks.push_back(wParam);
            return 0;
        case kMsgFilterEntry:
            // A zero wParam carries no record and stands for a request to reload the filters.
            if (wParam == 0) {
                entries.push_back(L"reload");
            } else {
                // wParam points to the list's record only for the duration of the send, so its
                // fields are joined into a string at once, as "kind|file|value" with "|now" added
                // when reloadNow is nonzero.
                const auto* record = reinterpret_cast<const FilterEntryRecord*>(wParam);
                entries.push_back(record->kind + L"|" + record->fileName + L"|" + record->value +
                                  (record->reloadNow != 0 ? L"|now" : L""));
            }
            return 0;
        case kMsgLogLine:
            // wParam is a wide string; it is copied so the test can read it after the send
            // returns.
            log.push_back(reinterpret_cast<const wchar_t*>(wParam));
            return 0;
        case WM_COMMAND:
            commands.push_back(wParam);
            return 0;
        default:
            return StandInMainWindow::Answer(message, wParam, lParam);
        }
    }
};

// The titles given to one window of this thread, in order, as they are set (a load's steps come and go
// between two looks at the title).
class TitleRecorder {
public:
    // The hook procedure is static and gets no user data, so the watched window and the titles
    // live in statics; the list is cleared before the hook goes in, and only one recorder should
    // exist at a time.
    explicit TitleRecorder(HWND window) {
        s_window = window;
        s_titles.clear();
        // A WH_CALLWNDPROC hook limited to this thread sees each message sent to this thread's
        // windows before the window procedure runs, so every title set during a load is caught,
        // even those replaced before the test looks.
        m_hook = SetWindowsHookExW(WH_CALLWNDPROC, Hook, nullptr, GetCurrentThreadId());
    }
    // After unhooking no more calls arrive; the titles are left in place and cleared by the next
    // recorder.
    ~TitleRecorder() {
        UnhookWindowsHookEx(m_hook);
        s_window = nullptr;
    }
    TitleRecorder(const TitleRecorder&) = delete;
    TitleRecorder& operator=(const TitleRecorder&) = delete;
    const std::vector<std::wstring>& Titles() const { return s_titles; }

private:
    // Keeps the text of each WM_SETTEXT sent to the watched window, skipping a null text, and
    // always passes the call on to the next hook.
    static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam) {
        const auto* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
        if (code == HC_ACTION && sent->hwnd == s_window && sent->message == WM_SETTEXT && sent->lParam != 0) {
            s_titles.emplace_back(reinterpret_cast<const wchar_t*>(sent->lParam));
        }
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }

    // Shared by the static hook procedure and the instance that installed it.
    static inline HWND s_window = nullptr;
    static inline std::vector<std::wstring> s_titles;
    HHOOK m_hook = nullptr;
};

// One chat element: number, vpos in hundredths of a second (1000 shows as "0:10"), user id, text
// and mail, which the list shows as the command column.
struct Chat {
    int no;
    int vpos;
    const char* user;
    const char* text;
    const char* mail;
};

// Values are pasted in without escaping, so texts must hold no markup characters. For {1, 500,
// "u2", "bravo", "184 red"} it writes a chat with thread 1, no 1, vpos 500, the fixed date,
// user_id u2 and mail "184 red" around "bravo"; an empty mail leaves the attribute out.
std::string CommentXml(const std::vector<Chat>& chats) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><packet>";
    for (const Chat& c : chats) {
        xml += "<chat thread=\"1\" no=\"" + std::to_string(c.no) + "\" vpos=\"" + std::to_string(c.vpos) +
               "\" date=\"1300000000\" user_id=\"" + c.user + "\"" +
               (c.mail[0] != 0 ? std::string(" mail=\"") + c.mail + "\"" : std::string()) + ">" + c.text + "</chat>";
    }
    return xml + "</packet>";
}

// Each test gets its own temporary folder, and the settings the tests change are restored in
// TearDown.
class CommentListWindowTest : public TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        // Filtering is off so every chat written to a file becomes a row.
        GetAppSettings().EnableFilter = false;
        testing_support::PublishTestSettings();
        // Shift and comment path are set after publishing the test settings, so tests that need
        // another shift or path set it themselves.
        GetAppSettings().CommentTimeShift = 0;
        GetPlayingMedia().commentPath.clear();
        // The ini file lives in the temporary folder, so saved window settings never leak between
        // tests.
        iniPath = PathOf(L"velaplayer.ini");
    }
    void TearDown() override {
        // Some tests destroy the window themselves; it is destroyed here, before the settings are
        // restored and the folder is removed.
        if (window.GetHandle() != nullptr) {
            window.Destroy();
        }
        m_savedSettings.Restore();
        GetPlayingMedia().commentPath.clear();
        TempFolderTest::TearDown();
    }
    void Open() {
        // The list writes its settings to iniPath and uses "VelaPlayer" as the start of its title
        // and the caption of its message boxes.
        window.Init(GetPlayerHost(), L"VelaPlayer", iniPath);
        // The notify target is the recording main window with WM_COMMAND and 8830, which the close
        // test expects to find in main.commands.
        window.SetNotify({main.Handle(), nullptr, WM_COMMAND, 8830, 7});
        ASSERT_TRUE(window.Show(SW_SHOW));
    }
    std::wstring WriteComments(const std::wstring& name, const std::vector<Chat>& chats) {
        const std::wstring path = PathOf(name);
        WriteBytes(path, CommentXml(chats));
        return path;
    }
    // Row count straight from the list control.
    int Rows() const { return static_cast<int>(SendMessageW(window.GetListView(), LVM_GETITEMCOUNT, 0, 0)); }
    // Loads the file and waits until the list is idle with its rows.
    void Load(const std::wstring& path, int rows) {
        window.LoadFileAsync(path);
        // Idle alone is not enough and neither is the count: the test waits for both, then pumps
        // 50 ms more so messages still queued after the last rows are handled before it looks.
        ASSERT_TRUE(PumpMessagesUntil([&] { return !window.IsBusy() && Rows() == rows; }));
        PumpMessagesFor(50);
    }
    // The text of one column for every row, top to bottom.
    std::vector<std::wstring> Column(int column) const {
        std::vector<std::wstring> texts;
        for (int row = 0; row < Rows(); ++row) {
            texts.push_back(GetListItemText(window.GetListView(), row, column));
        }
        return texts;
    }
    void Select(std::initializer_list<int> rows) {
        LVITEMW clear = {};
        clear.stateMask = LVIS_SELECTED;
        // Item index -1 makes LVM_SETITEMSTATE apply to all rows, so every selection is cleared
        // before the listed rows are selected; an empty list leaves nothing selected.
        SendMessageW(window.GetListView(), LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&clear));
        for (int row : rows) {
            LVITEMW item = {};
            item.state = item.stateMask = LVIS_SELECTED;
            SendMessageW(window.GetListView(), LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&item));
        }
        // Pumps so the notifications the selection change causes, such as menu and status bar
        // updates, are handled.
        PumpMessagesFor(20);
    }
    void Command(UINT id) {
        // Sent as a menu command, with lParam 0.
        SendMessageW(window.GetHandle(), WM_COMMAND, id, 0);
        PumpMessagesFor(20);
    }
    // GetMenuState returns -1 for an id missing from the menu, which reads as grayed when masked
    // with MF_GRAYED.
    UINT MenuState(UINT id) const { return GetMenuState(GetMenu(window.GetHandle()), id, MF_BYCOMMAND); }
    // Fakes the LVN_COLUMNCLICK the list control sends its parent for a header click, with iItem
    // -1; the send is synchronous, so the sort is done when it returns.
    void ClickHeader(int column) {
        NMLISTVIEW click = {};
        click.hdr.hwndFrom = window.GetListView();
        click.hdr.idFrom = IDC_COMMENTLIST_LIST;
        click.hdr.code = LVN_COLUMNCLICK;
        click.iItem = -1;
        click.iSubItem = column;
        SendMessageW(window.GetHandle(), WM_NOTIFY, IDC_COMMENTLIST_LIST, reinterpret_cast<LPARAM>(&click));
    }

    RecordingMainWindow main;
    CWndCommentList window;
    std::wstring iniPath;

private:
    testing_support::SavedSettings m_savedSettings;
};

// File order gives numbers 3, 1, 2, 5, 4 and times 0:10, 0:05, 1:00, 9:59, 0:01; number 2 has an
// empty text and only a command, and number 1 has the command "184 red".
const std::vector<Chat> kFive = {
    {3, 1000, "u1", "alpha", ""}, {1, 500, "u2", "bravo", "184 red"}, {2, 6000, "u1", "", "shita"},
    {5, 59900, "u3", "delta", ""}, {4, 100, "u1", "echo", ""},
};

} // namespace

TEST_F(CommentListWindowTest, AFileLoadShowsItsRowsAndFollowsTheSortKey) {
    Open();
    EXPECT_EQ(WindowText(window.GetHandle()), L"VelaPlayer - コメントリスト");
    const std::wstring path = WriteComments(L"sm9.xml", kFive);
    // Load fails the test unless exactly five rows arrive and the load ends.
    Load(path, 5);
    // No key: the rows stay in file order.
    EXPECT_EQ(Column(4), (std::vector<std::wstring>{L"3", L"1", L"2", L"5", L"4"}));
    // vpos 59900 is 599 seconds, shown as 9:59; seconds are cut, not rounded.
    EXPECT_EQ(Column(0), (std::vector<std::wstring>{L"0:10", L"0:05", L"1:00", L"9:59", L"0:01"}));
    EXPECT_EQ(Column(5)[1], L"184 red");
    // The first log line names the loaded file.
    EXPECT_EQ(main.log.front(), L"(WCL)ファイル = " + path);
    EXPECT_EQ(window.GetLoadedFiles(), std::vector<std::wstring>{path});
    // The first part shows no selection out of five rows.
    EXPECT_EQ(WindowText(window.GetStatusBar()), L"  - / 5");
    EXPECT_EQ(LOWORD(SendMessageW(window.GetStatusBar(), SB_GETTEXTLENGTHW, 1, 0)), 8); // " sm9.xml"

    // Three clicks on "No.": ascending, descending, then the order stays with no mark.
    const std::vector<std::wstring> ascending = {L"1", L"2", L"3", L"4", L"5"};
    ClickHeader(4);
    EXPECT_EQ(Column(4), ascending);
    EXPECT_EQ(GetListColumnText(window.GetListView(), 4), L"No. ↑");
    ClickHeader(4);
    EXPECT_EQ(Column(4), (std::vector<std::wstring>{L"5", L"4", L"3", L"2", L"1"}));
    EXPECT_EQ(GetListColumnText(window.GetListView(), 4), L"No. ↓");
    ClickHeader(4);
    EXPECT_EQ(Column(4), (std::vector<std::wstring>{L"5", L"4", L"3", L"2", L"1"}));
    EXPECT_EQ(GetListColumnText(window.GetListView(), 4), L"No.");
    // The time column sorts by value; column 8 cannot be sorted.
    ClickHeader(0);
    EXPECT_EQ(Column(0), (std::vector<std::wstring>{L"0:01", L"0:05", L"0:10", L"1:00", L"9:59"}));
    // Column 8 is not sortable, so the time key and its mark stay.
    ClickHeader(8);
    EXPECT_EQ(GetListColumnText(window.GetListView(), 0), L"表示 ↑");
    // A later load is ordered by the key.
    Load(WriteComments(L"sm10.xml", {{1, 9000, "a", "x", ""}, {2, 200, "b", "y", ""}}), 2);
    // vpos 200 is 2 seconds and 9000 is 90 seconds, so ascending time puts the second chat first.
    EXPECT_EQ(Column(0), (std::vector<std::wstring>{L"0:02", L"1:30"}));
}

TEST_F(CommentListWindowTest, SortingCarriesTheSelectionAndTheFocusWithTheirRows) {
    Open();
    Load(WriteComments(L"sm9.xml", kFive), 5);
    HWND list = window.GetListView();
    // Rows 1 and 3 in file order hold numbers 1 and 5.
    Select({1, 3});
    LVITEMW focus = {};
    focus.state = focus.stateMask = LVIS_FOCUSED;
    // Focus goes to the row holding number 5, separate from the selection.
    SendMessageW(list, LVM_SETITEMSTATE, 3, reinterpret_cast<LPARAM>(&focus));
    // Sorted so the check holds whatever order the selected rows take after a sort.
    const auto selectedNumbers = [&] {
        std::vector<std::wstring> numbers;
        for (int row : GetSelectedListItems(list)) {
            numbers.push_back(GetListItemText(list, row, 4));
        }
        std::sort(numbers.begin(), numbers.end());
        return numbers;
    };
    const auto focusedNumber = [&] {
        const int row = static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
        return GetListItemText(list, row, 4);
    };
    ASSERT_EQ(selectedNumbers(), (std::vector<std::wstring>{L"1", L"5"}));
    // Ascending and descending number, then time, then column 1: after each sort the same two
    // comments stay selected and number 5 keeps the focus.
    for (int column : {4, 4, 0, 1}) {
        ClickHeader(column);
        EXPECT_EQ(selectedNumbers(), (std::vector<std::wstring>{L"1", L"5"})) << column;
        EXPECT_EQ(focusedNumber(), L"5") << column;
    }
}

TEST_F(CommentListWindowTest, TheLastOfTwoLoadsStartedTogetherFillsTheList) {
    Open();
    std::vector<Chat> many;
    for (int i = 0; i < 3000; ++i) {
        // 3000 rows with user id "many", so any row of the first load that reached the list would
        // show in column 2.
        many.push_back({i + 1, i, "many", "old", ""});
    }
    const std::wstring big = WriteComments(L"big.xml", many);
    const std::wstring small = WriteComments(L"small.xml", kFive);
    window.LoadFileAsync(big);
    window.LoadFileAsync(small);
    ASSERT_TRUE(PumpMessagesUntil([&] { return !window.IsBusy() && Rows() == 5; }));
    // Pumps 300 ms more so rows of the first load arriving late would still be seen.
    PumpMessagesFor(300);
    EXPECT_EQ(Rows(), 5);
    EXPECT_EQ(Column(2), (std::vector<std::wstring>{L"u1", L"u2", L"u1", L"u3", L"u1"}));
    EXPECT_FALSE(window.IsBusy());
}

TEST_F(CommentListWindowTest, AFileWithoutChatsIsLoggedAndStopsTheLoad) {
    Open();
    const std::wstring empty = PathOf(L"empty.xml");
    WriteBytes(empty, "<packet></packet>");
    // The empty file comes first in the batch; its failure must keep the second file from loading.
    window.LoadFilesAsync({empty, WriteComments(L"sm9.xml", kFive)});
    ASSERT_TRUE(PumpMessagesUntil([&] {
        return !main.log.empty() && main.log.back() == L"コメントデータが見つかりません : " + empty && !window.IsBusy();
    }));
    // Pumping on shows that nothing of the second file arrives later.
    PumpMessagesFor(200);
    EXPECT_EQ(Rows(), 0);
    // The list is usable again after the stopped load.
    EXPECT_TRUE(IsWindowEnabled(window.GetListView()));
}

TEST_F(CommentListWindowTest, RowsFollowTheTimeShiftAndAStoreLoadStartsFromNone) {
    Open();
    const std::wstring path = WriteComments(L"sm9.xml", kFive);
    GetPlayingMedia().commentPath = path;
    Load(path, 5);
    // True when the rows are re-timed: 0:10 plus 1500 ms is 11.5 seconds, shown as 0:11; the same
    // shift again changes nothing and returns false.
    EXPECT_TRUE(window.ApplyTimeShift(1500));
    EXPECT_EQ(Column(0)[0], L"0:11");
    EXPECT_FALSE(window.ApplyTimeShift(1500));
    // A list of another file is not re-timed.
    GetPlayingMedia().commentPath = PathOf(L"other.xml");
    // The playing media's comment path no longer matches the list's file, so no shift is applied.
    EXPECT_FALSE(window.ApplyTimeShift(3000));

    // The store's chats carry their times before the shift: the list starts from none and applies the
    // present shift, so shifting back gives the first texts again.
    GetPlayingMedia().commentPath = path;
    GetAppSettings().CommentTimeShift = 2000;
    CCommentFilter filter;
    CommentControl store(filter);
    // The store holds its own copy of the chats, loaded with a fresh filter.
    ASSERT_TRUE(store.LoadCommentFile(path));
    {
        // The load shows that it runs, from its start to its end.
        TitleRecorder titles(window.GetHandle());
        window.LoadAsync(store);
        // Waits for at least one recorded title as well as idle, so the title checks have
        // something to look at.
        ASSERT_TRUE(PumpMessagesUntil([&] { return !titles.Titles().empty() && !window.IsBusy(); }));
        EXPECT_EQ(titles.Titles().front(), L"リストデータ読み込み中...");
        EXPECT_EQ(titles.Titles().back(), window.GetTitle());
    }
    EXPECT_EQ(Rows(), 5);
    EXPECT_EQ(window.GetListTimeShift(), 2000);
    // Store loads without a key come in number order, with no mark.
    EXPECT_EQ(Column(4), (std::vector<std::wstring>{L"1", L"2", L"3", L"4", L"5"}));
    // With a 2000 ms shift in number order: number 2's 60 seconds give 1:02 and number 5's 599
    // seconds give 10:01.
    EXPECT_EQ(Column(0), (std::vector<std::wstring>{L"0:07", L"1:02", L"0:12", L"0:03", L"10:01"}));
    EXPECT_EQ(GetListColumnText(window.GetListView(), 4), L"No.");
    EXPECT_TRUE(window.ApplyTimeShift(0));
    // A zero shift gives back the file's own times in number order.
    EXPECT_EQ(Column(0), (std::vector<std::wstring>{L"0:05", L"1:00", L"0:10", L"0:01", L"9:59"}));
}

TEST_F(CommentListWindowTest, AShiftDuringALoadIsAppliedOnceByTheLoadsEnd) {
    std::vector<Chat> many;
    for (int i = 0; i < 5000; ++i) {
        // All 5000 rows have vpos 1000, so each shows 0:10 before the shift and 0:13 after one
        // 3000 ms shift.
        many.push_back({i + 1, 1000, "u", "t", ""});
    }
    Open();
    const std::wstring path = WriteComments(L"sm9.xml", many);
    GetPlayingMedia().commentPath = path;
    GetAppSettings().CommentTimeShift = 0;
    CCommentFilter filter;
    CommentControl store(filter);
    ASSERT_TRUE(store.LoadCommentFile(path));
    window.LoadAsync(store);
    // Between two batches of rows the player's shift changes, as "player -shift" does it.
    ASSERT_TRUE(PumpMessagesUntil([&] { return window.IsBusy() && Rows() > 0; }));
    GetAppSettings().CommentTimeShift = 3000;
    // Both the player's setting and the list are changed, as a shift from the player does.
    window.ApplyTimeShift(3000);
    ASSERT_TRUE(PumpMessagesUntil([&] { return !window.IsBusy() && Rows() == 5000; }, 20000));
    const std::vector<std::wstring> times = Column(0);
    // A row shifted twice would show 0:16 and one not shifted 0:10.
    EXPECT_EQ(std::count(times.begin(), times.end(), L"0:13"), 5000) << "every row shifted once";
    EXPECT_EQ(window.GetListTimeShift(), 3000);
}

TEST_F(CommentListWindowTest, AutoScrollFollowsPlaybackOnlyBySortedTime) {
    std::vector<Chat> many;
    for (int i = 0; i < 300; ++i) {
        // Row i is at i seconds, so a play position of 250 seconds belongs to row 250.
        many.push_back({i + 1, i * 100, "u", "t", ""});
    }
    Open();
    Load(WriteComments(L"sm9.xml", many), 300);
    HWND list = window.GetListView();
    // Turning auto-scroll on asks to sort by time; No leaves the rows as they are.
    {
        // Answers No to the question about sorting by time.
        MessageBoxAnswerer answer({IDNO});
        Command(IDM_CL_AUTO_SCROLL);
        ASSERT_TRUE(answer.WaitForCount(1));
        EXPECT_EQ(answer.Seen()[0].text, L"自動スクロールを有効にするには、リスト項目を表示時間順に並び替える必要があります。\n"
                                         L"並び替えを行いますか？");
    }
    EXPECT_TRUE(window.GetAutoScroll());
    // The load ended with the last row in view.
    EXPECT_GT(SendMessageW(list, LVM_GETTOPINDEX, 0, 0), 200);
    // Scrolls to the top so any later movement shows in the top index.
    SendMessageW(list, LVM_ENSUREVISIBLE, 0, FALSE);
    // The rows are not sorted by time, so the play position moves nothing.
    window.ScrollToPlayPosition(250000);
    EXPECT_EQ(SendMessageW(list, LVM_GETTOPINDEX, 0, 0), 0);
    // Turns auto-scroll off, so the next command turns it on again and asks once more.
    Command(IDM_CL_AUTO_SCROLL);
    {
        MessageBoxAnswerer answer({IDYES});
        Command(IDM_CL_AUTO_SCROLL);
        ASSERT_TRUE(answer.WaitForCount(1));
    }
    // Yes sorted the rows by time ascending, with the mark on the time column.
    EXPECT_EQ(GetListColumnText(list, 0), L"表示 ↑");
    window.ScrollToPlayPosition(250000);
    PumpMessagesFor(50);
    const int top = static_cast<int>(SendMessageW(list, LVM_GETTOPINDEX, 0, 0));
    const int perPage = static_cast<int>(SendMessageW(list, LVM_GETCOUNTPERPAGE, 0, 0));
    // One row of slack allows a partly shown row at the bottom of the page.
    EXPECT_TRUE(top <= 250 && 250 < top + perPage + 1) << top << " " << perPage;
    // Following playback scrolls but selects no row.
    EXPECT_EQ(SendMessageW(list, LVM_GETSELECTEDCOUNT, 0, 0), 0);
    // Positions come many times a second: the rows are looked at again only when the shown second changes.
    SendMessageW(list, LVM_ENSUREVISIBLE, 0, FALSE);
    // 250900 ms is still second 250, already handled, so the list stays at the top; 251000 is a
    // new second and the list scrolls.
    window.ScrollToPlayPosition(250900);
    EXPECT_EQ(SendMessageW(list, LVM_GETTOPINDEX, 0, 0), 0);
    window.ScrollToPlayPosition(251000);
    EXPECT_GT(SendMessageW(list, LVM_GETTOPINDEX, 0, 0), 200);
    // Sorted by ID, the play position moves nothing.
    ClickHeader(2);
    SendMessageW(list, LVM_ENSUREVISIBLE, 0, FALSE);
    window.ScrollToPlayPosition(10000);
    EXPECT_EQ(SendMessageW(list, LVM_GETTOPINDEX, 0, 0), 0);
}

TEST_F(CommentListWindowTest, TheBusyTitleDropsCommandsAndTheMenuFollowsRowsAndSelection) {
    Open();
    // With no rows, commands that need rows are grayed while Find stays available.
    EXPECT_TRUE(MenuState(IDM_CL_CLEAR) & MF_GRAYED);
    EXPECT_TRUE(MenuState(IDM_CL_GROUP_BY_ID) & MF_GRAYED);
    EXPECT_TRUE(MenuState(IDM_CL_SELECT_ALL) & MF_GRAYED);
    EXPECT_FALSE(MenuState(IDM_CL_FIND) & MF_GRAYED);
    Load(WriteComments(L"sm9.xml", kFive), 5);
    // Rows but no selection: commands on selected rows stay grayed.
    for (UINT id : {IDM_CL_SEEK, IDM_CL_COPY_COMMENT, IDM_CL_NG_ID, IDM_CL_SELECT_SAME_ID, IDM_CL_SORT_SELECTED}) {
        EXPECT_TRUE(MenuState(id) & MF_GRAYED) << id;
    }
    EXPECT_FALSE(MenuState(IDM_CL_GROUP_BY_ID) & MF_GRAYED);
    EXPECT_FALSE(MenuState(IDM_CL_SELECT_ALL) & MF_GRAYED);

    // A title the window shows while busy; a command sent under it is dropped.
    SetWindowTextW(window.GetHandle(), L"ソート中...");
    Command(IDM_CL_SELECT_ALL);
    EXPECT_EQ(SendMessageW(window.GetListView(), LVM_GETSELECTEDCOUNT, 0, 0), 0);
    EXPECT_TRUE(MenuState(IDM_CL_SEEK) & MF_GRAYED);
    // The window's own title again, so commands are accepted.
    SetWindowTextW(window.GetHandle(), window.GetTitle().c_str());
    Command(IDM_CL_SELECT_ALL);
    EXPECT_EQ(SendMessageW(window.GetListView(), LVM_GETSELECTEDCOUNT, 0, 0), 5);
    // The menu is updated after the selection change, so the test waits for it.
    ASSERT_TRUE(PumpMessagesUntil([&] { return !(MenuState(IDM_CL_SEEK) & MF_GRAYED); }));
    EXPECT_EQ(WindowText(window.GetStatusBar()), L" 5 / 5");

    // Closing only tells the main window; clearing keeps the key and the loaded files.
    Command(IDM_CL_CLOSE);
    ASSERT_TRUE(PumpMessagesUntil([&] { return !main.commands.empty(); }));
    EXPECT_EQ(main.commands.back(), 8830u);
    EXPECT_TRUE(IsWindow(window.GetHandle()));
    // Sets the number key just before clearing, to show that clearing keeps it.
    ClickHeader(4);
    Command(IDM_CL_CLEAR);
    // Goes to the last line of an empty list.
    Command(IDM_CL_VIEW_LAST_LINE);
    EXPECT_EQ(Rows(), 0);
    EXPECT_EQ(window.GetSortKeys().CurrentKey(), 4);
    EXPECT_EQ(window.GetLoadedFiles().size(), 1u);
}

TEST_F(CommentListWindowTest, GroupingAndSelectingOneUsersComments) {
    Open();
    Load(WriteComments(L"sm9.xml", {{1, 0, "u1", "a", ""},
                                    {2, 0, "u2", "b", ""},
                                    {3, 0, "u1", "c", ""},
                                    {4, 0, "u3", "d", ""},
                                    {5, 0, "u2", "e", ""},
                                    {6, 0, "u1", "f", ""}}),
         6);
    // Rows of one user come together, users in order of first appearance and each user's rows in
    // their earlier order.
    Command(IDM_CL_GROUP_BY_ID);
    EXPECT_EQ(Column(2), (std::vector<std::wstring>{L"u1", L"u1", L"u1", L"u2", L"u2", L"u3"}));
    EXPECT_EQ(Column(4), (std::vector<std::wstring>{L"1", L"3", L"6", L"2", L"5", L"4"}));

    // Asked for while a load runs, the selection waits for the new rows and brings them to the top.
    std::vector<Chat> later;
    for (int i = 0; i < 2000; ++i) {
        // i % 100 == 7 holds for 20 of the 2000 rows, which get the id "pick".
        later.push_back({i + 1, i, i % 100 == 7 ? "pick" : "other", "x", ""});
    }
    window.LoadFileAsync(WriteComments(L"sm10.xml", later));
    ASSERT_TRUE(PumpMessagesUntil([&] { return window.IsBusy(); }, 3000));
    const std::wstring id = L"pick";
    // Sent while the load runs; the selection is made only once the new rows are all in.
    SendMessageW(window.GetHandle(), kMsgCommentListSelectId, reinterpret_cast<WPARAM>(id.c_str()), 0);
    ASSERT_TRUE(PumpMessagesUntil(
        [&] { return !window.IsBusy() && SendMessageW(window.GetListView(), LVM_GETSELECTEDCOUNT, 0, 0) == 20; }, 10000));
    PumpMessagesFor(100);
    const std::vector<std::wstring> ids = Column(2);
    // The 20 selected rows are moved to the top, rows 0 to 19.
    EXPECT_EQ(std::count(ids.begin(), ids.begin() + 20, L"pick"), 20);
    EXPECT_EQ(GetSelectedListItems(window.GetListView()).back(), 19);
    // The move to the top is kept as the selection sort key, direction 1.
    EXPECT_EQ(window.GetSortKeys().Direction(CSortKeyTable::kSelectionKey), 1);
}

TEST_F(CommentListWindowTest, FindStepsWrapsAndSelectsEveryMatch) {
    Open();
    Load(WriteComments(L"sm9.xml", kFive), 5);
    Command(IDM_CL_FIND);
    HWND dialog = window.GetDialogWindow();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(WindowText(GetDlgItem(dialog, chx1)), L"一致項目を選択状態にする(&S)");
    // rad1 is the up button and rad2 the down button; chx1 selects every match; OK runs one search
    // with the dialog's current settings.
    const auto press = [&](const wchar_t* text, bool up, bool selectAll) {
        SetDlgItemTextW(dialog, edt1, text);
        SendDlgItemMessageW(dialog, rad1, BM_SETCHECK, up ? BST_CHECKED : BST_UNCHECKED, 0);
        SendDlgItemMessageW(dialog, rad2, BM_SETCHECK, up ? BST_UNCHECKED : BST_CHECKED, 0);
        SendDlgItemMessageW(dialog, chx1, BM_SETCHECK, selectAll ? BST_CHECKED : BST_UNCHECKED, 0);
        SendMessageW(dialog, WM_COMMAND, IDOK, reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
        PumpMessagesFor(20);
    };
    const auto selected = [&] { return GetSelectedListItems(window.GetListView()); };
    // Searching down from no selection finds row 0; "bravo" and "echo" hold no "l", so the next
    // match is row 3.
    press(L"l", false, false);
    EXPECT_EQ(selected(), std::vector<int>{0}); // "alpha"
    press(L"l", false, false);
    EXPECT_EQ(selected(), std::vector<int>{3}); // "delta"
    {
        // The search's boxes only: the Find dialog stays open.
        MessageBoxAnswerer answer({IDOK}, WithCaption(L"VelaPlayer"));
        // No match below row 3: the end is reported and the selection stays.
        press(L"l", false, false);
        ASSERT_TRUE(answer.WaitForCount(1));
        EXPECT_EQ(answer.Seen()[0].text, L"最後まで検索しました。");
        EXPECT_EQ(answer.Seen()[0].caption, L"VelaPlayer");
    }
    // Up from the last row; an up search off row 0 reports the top and starts again at the bottom.
    press(L"u1", true, false);
    EXPECT_EQ(selected(), std::vector<int>{4});
    press(L"u1", true, false);
    press(L"u1", true, false);
    // Two more up searches step through rows 2 and 0.
    EXPECT_EQ(selected(), std::vector<int>{0});
    {
        MessageBoxAnswerer answer({IDOK}, WithCaption(L"VelaPlayer"));
        press(L"u1", true, false);
        ASSERT_TRUE(answer.WaitForCount(1));
        EXPECT_EQ(answer.Seen()[0].text, L"先頭まで検索しました。");
    }
    press(L"u1", true, false);
    // After the top is reported, the next up search starts again at the bottom.
    EXPECT_EQ(selected(), std::vector<int>{4});
    // Select-all mode finds a text that only the command column holds.
    {
        MessageBoxAnswerer answer({IDOK}, WithCaption(L"VelaPlayer"));
        // Only row 2's command column holds "shita"; its text is empty.
        press(L"shita", false, true);
        ASSERT_TRUE(answer.WaitForCount(1));
        EXPECT_EQ(answer.Seen()[0].text, L"一致した1項目を選択状態にしました。");
    }
    EXPECT_EQ(selected(), std::vector<int>{2});
    {
        MessageBoxAnswerer answer({IDOK}, WithCaption(L"VelaPlayer"));
        press(L"zzz", false, true);
        ASSERT_TRUE(answer.WaitForCount(1));
        EXPECT_EQ(answer.Seen()[0].text, L"一致する項目は見つかりませんでした。");
    }
}

// The window's last message forgets the handles of what went with it: a window made again has its own
// list, status bar and Find dialog.
TEST_F(CommentListWindowTest, AWindowMadeAgainOpensItsOwnFindDialog) {
    Open();
    Command(IDM_CL_FIND);
    const HWND first = window.GetDialogWindow();
    ASSERT_NE(first, nullptr);
    // Destroying the window also closes the Find dialog and forgets all three handles.
    window.Destroy();
    EXPECT_FALSE(IsWindow(first));
    EXPECT_EQ(window.GetDialogWindow(), nullptr);
    EXPECT_EQ(window.GetListView(), nullptr);
    EXPECT_EQ(window.GetStatusBar(), nullptr);

    // The same object makes a new window with a new list, status bar and dialog.
    ASSERT_TRUE(window.Show(SW_SHOW));
    Command(IDM_CL_FIND);
    EXPECT_TRUE(IsWindow(window.GetDialogWindow()));
    EXPECT_TRUE(IsWindow(window.GetStatusBar()));
}

TEST_F(CommentListWindowTest, AWindowMadeAgainShowsOnlyTheRowsGivenToIt) {
    Open();
    Load(WriteComments(L"sm9.xml", kFive), 5);
    window.Destroy();
    ASSERT_TRUE(window.Show(SW_SHOW));
    // Rows of the earlier window are not carried into the new list.
    EXPECT_EQ(Rows(), 0);
    // Comments the main window appends are the only rows of the new list.
    ASSERT_TRUE(window.LoadCommentXml(L"<chat no=\"9\" vpos=\"100\" user_id=\"new\">later</chat>", -1, -1));
    EXPECT_EQ(Rows(), 1);
    EXPECT_EQ(Column(1), std::vector<std::wstring>{L"later"});
}

TEST_F(CommentListWindowTest, RowsSeekCopyAndBecomeNgEntries) {
    Open();
    Load(WriteComments(L"sm9.xml", {{1, -200, "u1", "first", ""},
                                    {2, 1234, "u1", "", ""},
                                    {3, 500, "u2", "third", "184"}}),
         3);
    // Row 0 is seeked by the menu command and row 1 by a double click on the list.
    Select({0});
    Command(IDM_CL_SEEK);
    Select({1});
    NMHDR dbl = {window.GetListView(), IDC_COMMENTLIST_LIST, static_cast<UINT>(NM_DBLCLK)};
    SendMessageW(window.GetHandle(), WM_NOTIFY, IDC_COMMENTLIST_LIST, reinterpret_cast<LPARAM>(&dbl));
    // vpos -200 gives position 0 and vpos 1234 gives 12000, so positions are whole seconds in
    // milliseconds.
    EXPECT_EQ(main.seeks, (std::vector<WPARAM>{0, 12000}));

    Select({0, 1, 2});
    Command(IDM_CL_COPY_COMMENT);
    // Row 1's empty text is left out of the copied lines.
    EXPECT_EQ(ClipboardText(), L"first\nthird");
    Select({});
    Command(IDM_CL_COPY_ID);
    // With no selection the copy leaves the clipboard as it was.
    EXPECT_EQ(ClipboardText(), L"first\nthird");
    Select({0, 2});
    Command(IDM_CL_COPY_COMMAND);
    // Row 0 has no command, so only row 2's "184" is copied.
    EXPECT_EQ(ClipboardText(), L"184");

    Select({0, 1});
    Command(IDM_CL_NG_ID);
    // Both selected rows belong to u1, giving one entry each and a single reload at the end.
    EXPECT_EQ(main.entries, (std::vector<std::wstring>{L"Exclude ID|NG ID.txt|u1", L"Exclude ID|NG ID.txt|u1",
                                                       L"reload"}));
    main.entries.clear();
    ClearLog();
    Select({1});
    Command(IDM_CL_NG_COMMAND);
    EXPECT_TRUE(main.entries.empty());
    // Row 1 has no command, so no entry is sent and the missing filter text is logged.
    EXPECT_NE(LogText().find(L"フィルタ文字列が指定されていません"), std::wstring::npos);
    Select({1, 2});
    Command(IDM_CL_NG_WORD);
    // Row 1's empty text gives no entry; only "third" and the reload are sent.
    EXPECT_EQ(main.entries, (std::vector<std::wstring>{L"Exclude Word|NG ワード.txt|third", L"reload"}));
}

TEST_F(CommentListWindowTest, SettingsAreSavedAndOnlyKnownSortKeysRestored) {
    CIniFile ini(iniPath, L"comment_list");
    // The column order is written with a trailing comma, the same form the window saves.
    ini.Write(L"comment_list", L"ColumnOrderArray", L"0,2,1,3,4,5,6,7,8,");
    // Column 8 cannot be sorted, so this saved key is not restored and the key stays -1.
    ini.Write(L"comment_list", L"SortSubItem", int32_t(8));
    ini.Write(L"comment_list", L"SortDirection", int32_t(1));
    ini.Write(L"comment_list", L"ColumnWidthID", int32_t(123));
    ini.Write(L"comment_list", L"AutoViewLastLine", false);
    Open();
    std::vector<int> order(9);
    SendMessageW(window.GetListView(), LVM_GETCOLUMNORDERARRAY, 9, reinterpret_cast<LPARAM>(order.data()));
    EXPECT_EQ(order, (std::vector<int>{0, 2, 1, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(window.GetSortKeys().CurrentKey(), -1);
    EXPECT_EQ(SendMessageW(window.GetListView(), LVM_GETCOLUMNWIDTH, 2, 0), 123);
    EXPECT_FALSE(window.GetAutoViewLastLine());
    EXPECT_TRUE(MenuState(IDM_CL_VIEW_LAST_LINE) == 0 || !(MenuState(IDM_CL_VIEW_LAST_LINE) & MF_CHECKED));
    // Two clicks give a descending key on column 5, saved as direction 2.
    ClickHeader(5);
    ClickHeader(5);
    window.Destroy();
    EXPECT_EQ(ini.ReadInt(L"comment_list", L"SortSubItem", -1), 5);
    EXPECT_EQ(ini.ReadInt(L"comment_list", L"SortDirection", 0), 2);
    EXPECT_EQ(ini.ReadString(L"comment_list", L"ColumnOrderArray", L""), L"0,2,1,3,4,5,6,7,8,");
    EXPECT_EQ(ini.ReadInt(L"comment_list", L"ColumnWidthID", 0), 123);
    EXPECT_FALSE(ini.ReadBool(L"comment_list", L"AutoViewLastLine", true));
    // The window saves MatchCase on destroy; it reads back true here.
    EXPECT_TRUE(ini.ReadBool(L"comment_list", L"MatchCase", false));

    // A key outside the table restores nothing; a saved one comes back with its mark.
    ini.Write(L"comment_list", L"SortSubItem", int32_t(42));
    CWndCommentList second;
    second.Init(GetPlayerHost(), L"VelaPlayer", iniPath);
    // A hidden window is enough to read the saved settings.
    ASSERT_TRUE(second.Show(SW_HIDE));
    EXPECT_EQ(second.GetSortKeys().CurrentKey(), -1);
    second.Destroy();
    ini.Write(L"comment_list", L"SortSubItem", int32_t(5));
    CWndCommentList third;
    third.Init(GetPlayerHost(), L"VelaPlayer", iniPath);
    ASSERT_TRUE(third.Show(SW_HIDE));
    EXPECT_EQ(third.GetSortKeys().Direction(5), 2);
    // The restored key shows its descending mark on the column header.
    EXPECT_EQ(GetListColumnText(third.GetListView(), 5), L"コマンド ↓");
    third.Destroy();
}

TEST_F(CommentListWindowTest, ClosingDuringALoadOfTenThousandRowsEndsTheLoadWithoutWaitingForIt) {
    std::vector<Chat> many;
    for (int i = 0; i < 10000; ++i) {
        many.push_back({i + 1, i * 10, "u", "row", ""});
    }
    const std::wstring big = WriteComments(L"big.xml", many);
    Open();
    const auto midLoad = [&](CWndCommentList& list) {
        const int rows = static_cast<int>(SendMessageW(list.GetListView(), LVM_GETITEMCOUNT, 0, 0));
        // Mid-load means busy with some rows, but not all 10000, in the list.
        return list.IsBusy() && rows > 0 && rows < 10000;
    };
    window.LoadFileAsync(big);
    ASSERT_TRUE(PumpMessagesUntil([&] { return midLoad(window); }, 20000));
    const DWORD start = GetTickCount();
    window.Destroy();
    // Destroy must stop the load rather than wait for all rows to be added.
    EXPECT_LT(GetTickCount() - start, 5000u);
    EXPECT_EQ(window.GetHandle(), nullptr);
    // No worker of this window runs after Destroy returns.
    EXPECT_EQ(window.GetWorkerCount(), 0);
    // The settings were still saved, here the default column order.
    EXPECT_EQ(CIniFile(iniPath, L"comment_list").ReadString(L"comment_list", L"ColumnOrderArray", L""),
              L"0,1,2,3,4,5,6,7,8,");
    // The same object's next window is its own: nothing of the stopped load reaches it.
    ASSERT_TRUE(window.Show(SW_SHOW));
    // Time for anything of the stopped load that might still arrive.
    PumpMessagesFor(300);
    EXPECT_EQ(Rows(), 0);
    EXPECT_FALSE(window.IsBusy());

    // An object that goes with its window while the load and a selection waiting for it run.
    auto other = std::make_unique<CWndCommentList>();
    other->Init(GetPlayerHost(), L"VelaPlayer", iniPath);
    ASSERT_TRUE(other->Show(SW_SHOW));
    other->LoadFileAsync(big);
    ASSERT_TRUE(PumpMessagesUntil([&] { return midLoad(*other); }, 20000));
    const std::wstring id = L"u";
    // A selection that waits for the running load to end.
    SendMessageW(other->GetHandle(), kMsgCommentListSelectId, reinterpret_cast<WPARAM>(id.c_str()), 0);
    // Destroying the object also destroys its window while the load and the waiting selection run.
    other.reset();
    const auto listWorkers = [] {
        int count = 0;
        for (const RunningWorker& worker : GetRunningWorkers()) {
            // Counts only workers whose names start with the list's class prefix.
            count += worker.name.rfind(L"CWndCommentList::", 0) == 0 ? 1 : 0;
        }
        return count;
    };
    EXPECT_TRUE(PumpMessagesUntil([&] { return listWorkers() == 0; }, 2000));
    PumpMessagesFor(200);
    // The fixture's own window still has no rows: nothing from the other object's load reached it.
    EXPECT_EQ(Rows(), 0);
}
