/*
 * Drives the real download window (CWndDownload), hidden, on the test thread, with a
 * RecordingMainWindow that forwards the download message block to it and records WM_COMMAND
 * notices. Tests send block messages from worker threads through SendFromWorker and
 * AskTextFromWorker, and pump messages until the list has loaded. They then check rows, cells,
 * tick states, the files written at Destroy and the queue timer. The fixture's Open must run
 * first: it creates the main window, initialises the download window against velaplayer.ini, sets
 * the close-notice target and shows the window hidden. TearDown destroys the download window
 * before the main window.
 */
#include "app/PlayerHost.h"
#include "CWndDownload/CWndDownload.h"
#include "CWndDownload/DownloadQueue.h"

#include "CWndDownload/DownloadListRow.h"
#include "CWndDownload/DownloadResource.h"
#include "client/DownloadFileNameFormats.h"
#include "client/FlvData.h"
#include "client/ServiceUrls.h"
#include "foundation/CSectionFile.h"
#include "foundation/ListView.h"
#include "foundation/MainWindowMessages.h"
#include "foundation/PathUtil.h"
#include "foundation/PrivateMessages.h"
#include "foundation/StringUtil.h"
#include "foundation/TextFile.h"
#include "foundation/WindowUtil.h"
#include "tests/fakeservice/FakeService.h"
#include "tests/support/SavedSettings.h"
#include "tests/support/StandInMainWindow.h"
#include "tests/support/ProgramFolderTest.h"
#include "tests/support/TestSupport.h"
#include "windows/DownloadAccount.h"
#include "windows/PlayerSettings.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace testing_support;

namespace {

// The class name the recording main window registers under.
const wchar_t kMainClass[] = L"VelaDownloadWindowTestMain";

// The main window as the download window meets it: it forwards the download block, appends the log
// lines of other threads and records the commands posted to it.
class RecordingMainWindow : public ForwardingMainWindow {
public:
    // The download window is passed in so its message block is forwarded there; the main window
    // itself is a 100×100 overlapped window.
    explicit RecordingMainWindow(CWndDownload& download)
        : ForwardingMainWindow(kMainClass, L"", WS_OVERLAPPED, 0, 0, 100, 100, &download) {}

    // Each WM_COMMAND's wParam and lParam, in arrival order; the close notice arrives here as the
    // pair (8810, 77) set in Open.
    std::vector<std::pair<WPARAM, LPARAM>> commands;

private:
    // WM_COMMAND is recorded and swallowed; every other message, including the forwarded block,
    // goes on to the base class.
    LRESULT Answer(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_COMMAND) {
            commands.emplace_back(wParam, lParam);
            return 0;
        }
        return ForwardingMainWindow::Answer(message, wParam, lParam);
    }
};

// Written by the worker and read by the caller only after Wait has returned.
struct SentAnswer {
    LRESULT value = 0;
};

// Sends from a worker thread, as the download threads do, while this thread answers only sent
// messages (posted ones, such as the end of a list load, stay queued).
SentAnswer SendFromWorker(HWND target, UINT message, WPARAM wParam, LPARAM lParam) {
    SentAnswer answer;
    // The lambda writes answer by reference; Wait keeps answer in scope until the thread has
    // ended, or until 20 s have passed and the test fails.
    CWorkerThread worker = StartWorker(WorkerOptions{L"test sender"},
                                       [&] { answer.value = SendMessageW(target, message, wParam, lParam); });
    EXPECT_TRUE(worker.Wait(20000));
    return answer;
}

// A text of the download block as a worker asks for it, through the main window.
std::wstring AskTextFromWorker(UINT message) {
    std::wstring text;
    // AskDownloadText runs on the worker and goes through the main window; its text is copied into
    // this local, which the lambda holds by reference until Wait returns.
    CWorkerThread worker = StartWorker(WorkerOptions{L"test asker"}, [&] { text = AskDownloadText(message); });
    EXPECT_TRUE(worker.Wait(20000));
    return text;
}

std::wstring FileText(const std::wstring& path) {
    std::wstring text;
    // A read failure leaves the text empty, so a missing file compares equal to an empty string.
    ReadTextFile(path, text);
    return text;
}

std::wstring Cell(HWND list, int row, int column) {
    return GetListItemText(list, row, column);
}

bool IsRowTicked(HWND list, int row) {
    // With LVS_EX_CHECKBOXES, state image 2 is the checked box and 1 the unchecked one.
    return ListView_GetItemState(list, row, LVIS_STATEIMAGEMASK) == INDEXTOSTATEIMAGEMASK(2);
}

class DownloadWindowTest : public ProgramFolderTest {
protected:
    void SetUp() override {
        ProgramFolderTest::SetUp();
        // ClearLog runs after the base SetUp, so LogText holds only the lines written during the
        // current test.
        ClearLog();
    }
    void TearDown() override {
        // The download window goes first, while the main window that forwards to it still exists;
        // the main window is released after it.
        m_window.Destroy();
        m_main.reset();
        ProgramFolderTest::TearDown();
    }

    // The window made hidden, with the main window that forwards its block.
    void Open() {
        // The main window is made before Init so that the notice owner set below is a live handle.
        m_main = std::make_unique<RecordingMainWindow>(m_window);
        m_window.Init(GetPlayerHost(), L"VelaPlayer", PathOf(L"velaplayer.ini"));
        NotifyTarget notice;
        notice.owner = m_main->Handle();
        // The command and lParam that the close notice must post; the close check expects exactly
        // this pair.
        notice.commandId = 8810;
        notice.lParam = 77;
        m_window.SetNotify(notice);
        // SW_HIDE creates the dialog without showing it; if creation fails, this assertion ends
        // the helper with a fatal failure.
        ASSERT_TRUE(m_window.Show(SW_HIDE));
    }
    void WaitUntilLoaded() {
        // The end of the load is posted to this thread, so IsListLoaded can only turn true while
        // messages are being pumped here.
        ASSERT_TRUE(PumpMessagesUntil([&] { return m_window.IsListLoaded(); }));
    }
    HWND List() const { return m_window.GetListView(); }
    int RowCount() const { return ListView_GetItemCount(List()); }

    CWndDownload m_window;
    std::unique_ptr<RecordingMainWindow> m_main;
};

TEST_F(DownloadWindowTest, HiddenWindowHasItsColumnsControlsAndStoredKeys) {
    // Written before Open so the window reads these keys when it is created: Url fills the edit,
    // the Check keys set two boxes, ColumnTitle sets column 0's width to 123, and ColumnOrderArray
    // swaps the first two columns.
    WriteTextFile(PathOf(L"velaplayer.ini"), L"[download]\nUrl=sm109 -thumbnail\nCheckComment=1\nCheckMovie=0\n"
                                             L"ColumnTitle=123\nColumnOrderArray=1,0,2,3,4,5,6,7,8,9,10,\n");
    Open();
    HWND window = m_window.GetHandle();
    EXPECT_EQ(GetWindowClassName(window), L"CWndDownload");
    WaitUntilLoaded();
    EXPECT_EQ(GetWindowTextString(window), L"VelaPlayer - ダウンロードウィンドウ");
    EXPECT_FALSE(IsWindowVisible(window));
    EXPECT_NE(m_window.GetAccelerator(), nullptr);

    const wchar_t* headers[] = {L"タイトル",       L"動画ID/URL", L"状態",           L"サイズ",     L"%", L"種類",
                                L"保存先フォルダ", L"動画保存先", L"コメント保存先", L"追加データ", L""};
    HWND header = ListView_GetHeader(List());
    // Exactly 11 columns are expected; column 10 has an empty header and, with no stored width, is
    // 70 pixels wide.
    ASSERT_EQ(Header_GetItemCount(header), 11);
    for (int column = 0; column < 11; ++column) {
        EXPECT_EQ(GetListColumnText(List(), column), headers[column]) << column;
    }
    EXPECT_EQ(ListView_GetColumnWidth(List(), 0), 123);
    EXPECT_EQ(ListView_GetColumnWidth(List(), 10), 70);
    // Only the first two entries are compared, because those are the ones ColumnOrderArray
    // swapped.
    int order[11] = {};
    ListView_GetColumnOrderArray(List(), 11, order);
    EXPECT_EQ(order[0], 1);
    EXPECT_EQ(order[1], 0);
    const DWORD extended = ListView_GetExtendedListViewStyle(List());
    EXPECT_EQ(extended & (LVS_EX_GRIDLINES | LVS_EX_CHECKBOXES | LVS_EX_HEADERDRAGDROP | LVS_EX_FULLROWSELECT),
              DWORD(LVS_EX_GRIDLINES | LVS_EX_CHECKBOXES | LVS_EX_HEADERDRAGDROP | LVS_EX_FULLROWSELECT));

    struct Control {
        int id;
        const wchar_t* className;
        const wchar_t* text;
        int checked; // -1: not a check box
    };
    // Movie and Comment take 0 and 1 from the ini; the other boxes' states come from defaults,
    // because the ini names none of them.
    const Control controls[] = {
        {IDC_DOWNLOAD_URL, L"Edit", L"sm109 -thumbnail", -1},
        {IDC_DOWNLOAD_CHECK_MOVIE, L"Button", L"動画(&M)", 0},
        {IDC_DOWNLOAD_CHECK_COMMENT, L"Button", L"コメント(&C)", 1},
        {IDC_DOWNLOAD_PAST_LOG, L"Button", L"log(&L)", -1},
        {IDC_DOWNLOAD_CHECK_VIDEO_INFO, L"Button", L"動画情報(&I)", 0},
        {IDC_DOWNLOAD_CHECK_PLAY_AFTER, L"Button", L"DL後再生(&P)", 1},
        {IDC_DOWNLOAD_CHECK_ADD_PLAYLIST, L"Button", L"プレイリストに追加(&A)", 1},
        {IDC_DOWNLOAD_ADD, L"Button", L"ダウンロード(&D)", -1},
        {IDC_DOWNLOAD_FRAME, L"Button", L"", -1},
        {IDC_DOWNLOAD_LIST, L"SysListView32", L"", -1},
    };
    for (const Control& c : controls) {
        HWND control = GetDlgItem(window, c.id);
        ASSERT_NE(control, nullptr) << c.id;
        EXPECT_EQ(GetWindowClassName(control), c.className) << c.id;
        EXPECT_EQ(GetWindowTextString(control), c.text) << c.id;
        if (c.checked >= 0) {
            EXPECT_EQ(SendMessageW(control, BM_GETCHECK, 0, 0), c.checked) << c.id;
        }
    }
    // The URL edit must carry WS_BORDER.
    EXPECT_NE(GetWindowLongPtrW(GetDlgItem(window, IDC_DOWNLOAD_URL), GWL_STYLE) & WS_BORDER, 0);
    // Comment, play after and add to playlist ticked, the video not; waiting in the high word.
    EXPECT_EQ(m_window.GetDownloadKindFlags(), 0x1001Du);

    // The menu bar and the keys of its items.
    wchar_t item[128] = {};
    GetMenuStringW(GetMenu(window), IDM_DL_COPY_URL, item, 128, MF_BYCOMMAND);
    EXPECT_EQ(std::wstring(item), L"URL(&U)\tCtrl+C");

    // The window cannot be made narrower than it was made, nor lower than 200 pixels.
    MINMAXINFO info = {};
    SendMessageW(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    RECT rect = {};
    GetWindowRect(window, &rect);
    // Only the height is checked exactly; for the width, any positive value passes.
    EXPECT_EQ(info.ptMinTrackSize.y, 200);
    EXPECT_GT(info.ptMinTrackSize.x, 0);

    // The close box hides nothing by itself: it posts the close notice to the main window.
    SendMessageW(window, WM_CLOSE, 0, 0);
    // WM_CLOSE leads to a posted notice, so it arrives only while messages are pumped, and the
    // window is still alive afterwards.
    ASSERT_TRUE(PumpMessagesUntil([&] { return !m_main->commands.empty(); }));
    EXPECT_EQ(m_main->commands[0], std::make_pair(WPARAM(8810), LPARAM(77)));
    EXPECT_TRUE(IsWindow(window));

    // The keys go back into the file when the window is destroyed.
    SetWindowTextW(GetDlgItem(window, IDC_DOWNLOAD_URL), L"sm10");
    // Destroy writes the keys back, so the edited URL shows up in the ini as Url=sm10.
    m_window.Destroy();
    EXPECT_NE(FileText(PathOf(L"velaplayer.ini")).find(L"Url=sm10"), std::wstring::npos);
}

TEST_F(DownloadWindowTest, BlockMessagesFromAnotherThread) {
    // Every message in this test is sent to the main window, which forwards the block to the
    // download window.
    Open();
    HWND main = m_main->Handle();
    // These settings supply the cases' default folder C:\Saved, the text answers below, and the
    // owner-comments answer of 1.
    DownloadSettings& settings = GetDownloadSettings();
    settings.SavePath = L"C:\\Saved";
    settings.Mail = L"user@example.com";
    settings.Pass = L"secret";
    settings.CommentGetOwner = true;

    // An add kept until the saved list is loaded, and then made through the main window.
    const std::vector<std::wstring> pending = {L"sm101", L"C:\\Pending"};
    // While the list is still loading, the add answers 1 but makes no row yet; the row appears
    // only after the load has ended.
    EXPECT_EQ(SendFromWorker(main, kMsgDownloadQueueAddItem, reinterpret_cast<WPARAM>(&pending), 0x10003).value, 1);
    EXPECT_FALSE(m_window.IsListLoaded());
    EXPECT_EQ(RowCount(), 0);
    WaitUntilLoaded();
    ASSERT_TRUE(PumpMessagesUntil([&] { return RowCount() == 1; }));
    EXPECT_EQ(Cell(List(), 0, kDownloadColumnId), L"sm101");
    EXPECT_EQ(Cell(List(), 0, kDownloadColumnSaveFolder), L"C:\\Pending");

    // The trailing backslash is dropped in the row's folder, as the first case expects.
    const std::vector<std::wstring> add = {L"sm102", L"C:\\Folder\\"};
    // A single empty text makes no row and answers 0.
    const std::vector<std::wstring> empty = {L""};
    const std::wstring folder = L"C:\\Url";
    struct Case {
        const char* name;
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        LRESULT result;
        // The new last row: its key, folder, kind text, item data and add data.
        const wchar_t* key = nullptr;
        const wchar_t* rowFolder = nullptr;
        const wchar_t* kinds = nullptr;
        LPARAM data = 0;
        const wchar_t* addData = nullptr;
    };
    // The cases run in order against one growing list: row 2 is the 'checked kinds' row with
    // folder C:\Url, which the 'rename' case later changes to D:\Moved. Each case's lParam kind
    // flags become the new row's item data.
    const Case cases[] = {
        {"queued after the load", kMsgDownloadQueueAddItem, reinterpret_cast<WPARAM>(&add), 0x10007, 1, L"sm102",
         L"C:\\Folder", L" 動画 xml", 0x10007, L""},
        {"empty text", kMsgDownloadAddItem, reinterpret_cast<WPARAM>(&empty), 0x10003, 0},
        {"checked kinds", kMsgDownloadAddUrl, reinterpret_cast<WPARAM>(L"sm103 log=\"2010/01/01\""),
         reinterpret_cast<LPARAM>(folder.c_str()), 1, L"sm103", L"C:\\Url", L" 動画 xml 再生 追加", 0x1001F,
         L"log=\"2010/01/01\""},
        {"comment only", kMsgDownloadAddUrlComment, reinterpret_cast<WPARAM>(L"sm104"), 0, 1, L"sm104", L"C:\\Saved",
         L" xml 再生 追加", 0x1001D, L""},
        {"video only", kMsgDownloadAddUrlVideo, reinterpret_cast<WPARAM>(L"sm105"), 0, 1, L"sm105", L"C:\\Saved",
         L" 動画 再生 追加", 0x1001B, L""},
        {"information only", kMsgDownloadAddUrlInfo, reinterpret_cast<WPARAM>(L"sm106"), 0, 1, L"sm106", L"C:\\Saved",
         L" 情報", 0x10021, L""}, // nothing to play or list from the information alone
        {"rename", kMsgDownloadRenamePath, reinterpret_cast<WPARAM>(L"C:\\Url"), reinterpret_cast<LPARAM>(L"D:\\Moved"),
         0},
        {"schedule a save", kMsgDownloadScheduleSave, 0, 0, 0},
        {"sheet open", kMsgDownloadIsSettingsOpen, 0, 0, 0},
        {"owner comments", kMsgDownloadGetCommentOwner, 0, 0, 1},
        {"outside the table", kDownloadBlock + 999, 0, 0, 0},
        {"file name to URL", kMsgDownloadSetUrlFromFile, reinterpret_cast<WPARAM>(L"C:\\v\\title(sm109).mp4"), 0, 1},
    };
    // A case without a key must leave the row count unchanged; a case with a key must add exactly
    // one row at the end, waiting and ticked.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = RowCount();
        EXPECT_EQ(SendFromWorker(main, c.message, c.wParam, c.lParam).value, c.result);
        if (c.key == nullptr) {
            EXPECT_EQ(RowCount(), before);
            continue;
        }
        ASSERT_EQ(RowCount(), before + 1);
        const int row = before;
        EXPECT_EQ(Cell(List(), row, kDownloadColumnId), c.key);
        EXPECT_EQ(Cell(List(), row, kDownloadColumnSaveFolder), c.rowFolder);
        EXPECT_EQ(Cell(List(), row, kDownloadColumnKind), c.kinds);
        EXPECT_EQ(Cell(List(), row, kDownloadColumnStatus), L"待機中");
        EXPECT_EQ(Cell(List(), row, kDownloadColumnAddData), c.addData);
        EXPECT_EQ(GetListItemParam(List(), row), c.data);
        EXPECT_TRUE(IsRowTicked(List(), row));
    }
    // The rename case has moved row 2's folder from C:\Url to D:\Moved.
    EXPECT_EQ(Cell(List(), 2, kDownloadColumnSaveFolder), L"D:\\Moved");
    // The 'file name to URL' case took sm109 from the file name title(sm109).mp4 and put its watch
    // URL in the edit.
    EXPECT_EQ(GetWindowTextString(GetDlgItem(m_window.GetHandle(), IDC_DOWNLOAD_URL)), GetWatchUrl(L"jp") + L"sm109");
    // Rows were added, so the queue timer is armed.
    EXPECT_TRUE(m_window.IsQueueTimerArmed());

    struct Handle {
        UINT message;
        HWND expected;
    };
    // Each handle query returns its window handle as the sent message's result.
    for (const Handle& h : {Handle{kMsgDownloadHandle, m_window.GetHandle()}, Handle{kMsgDownloadListHandle, List()}}) {
        EXPECT_EQ(reinterpret_cast<HWND>(SendFromWorker(main, h.message, 0, 0).value), h.expected) << h.message;
    }
    struct Text {
        UINT message;
        std::wstring expected;
    };
    // The comment-format answers are compared against the live settings record rather than fixed
    // strings.
    const Text texts[] = {
        {kMsgDownloadGetSavePath, L"C:\\Saved"},
        {kMsgDownloadGetCommentFormat, settings.FileNameFormatXML},
        {kMsgDownloadGetOwnerCommentFormat, settings.FileNameFormatOwnerXML},
        {kMsgDownloadGetPass, L"secret"},
        {kMsgDownloadGetMail, L"user@example.com"},
    };
    for (const Text& t : texts) {
        EXPECT_EQ(AskTextFromWorker(t.message), t.expected) << t.message;
    }
}

TEST_F(DownloadWindowTest, QueueTimerFollowsTheRowsAndAWorkerAsksThroughTheWindow) {
    // The timer arms on the first add. Once every row is deleted directly on the list, an
    // EN_CHANGE from the URL edit is enough for the window to disarm it.
    Open();
    WaitUntilLoaded();
    HWND window = m_window.GetHandle();
    EXPECT_FALSE(m_window.IsQueueTimerArmed());
    const std::vector<std::wstring> add = {L"sm101", L""};
    SendMessageW(m_main->Handle(), kMsgDownloadAddItem, reinterpret_cast<WPARAM>(&add), 0x10003);
    EXPECT_TRUE(m_window.IsQueueTimerArmed());
    ListView_DeleteAllItems(List());
    SendMessageW(window, WM_COMMAND, MAKEWPARAM(IDC_DOWNLOAD_URL, EN_CHANGE), 0);
    EXPECT_FALSE(m_window.IsQueueTimerArmed());

    // A worker's question: the window comes forward for it and the answer goes back.
    MessageBoxAnswerer answerer({IDNO});
    const SentAnswer answer =
        SendFromWorker(window, kMsgDownloadAskUser, reinterpret_cast<WPARAM>(L"続けますか？"), MB_YESNO | MB_TOPMOST);
    EXPECT_EQ(answer.value, IDNO);
    // The hidden window has become visible by the time the answer returns.
    EXPECT_TRUE(IsWindowVisible(window));
    const auto seen = answerer.Seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].text, L"続けますか？");
    EXPECT_EQ(seen[0].caption, L"VelaPlayer");
}

TEST_F(DownloadWindowTest, TheQueuesTimerTakesATickedRowAndLeavesAnUntickedOne) {
    Open();
    WaitUntilLoaded();
    // The service cannot be reached: the row's worker fails at its first step.
    GetAppSettings().ServiceBaseUrl = L"http://127.0.0.1:9/";
    // Offline mode must be off for the queue to start work. Both changes are published, and the
    // queue is reset before the rows go in.
    GetAppSettings().OfflineMode = false;
    testing_support::PublishTestSettings();
    GetDownloadQueue().Reset();
    const std::vector<std::wstring> unticked = {L"sm101", L""};
    const std::vector<std::wstring> ticked = {L"sm102", L""};
    // lParam 0x10002 adds the row unticked and 0x10003 adds it ticked, as the tick checks below
    // show; both adds answer 1.
    ASSERT_EQ(SendMessageW(m_main->Handle(), kMsgDownloadAddItem, reinterpret_cast<WPARAM>(&unticked), 0x10002), 1);
    ASSERT_EQ(SendMessageW(m_main->Handle(), kMsgDownloadAddItem, reinterpret_cast<WPARAM>(&ticked), 0x10003), 1);
    ASSERT_TRUE(m_window.IsQueueTimerArmed());
    // Allows up to 20 s for the ticked row's worker to fail; that row then holds the title
    // placeholder and is no longer ticked.
    EXPECT_TRUE(PumpMessagesUntil(
        [&] { return GetItemStatusOf(GetListItemParam(List(), 1)) == kDownloadStatusError; }, 20000));
    EXPECT_FALSE(IsRowTicked(List(), 1)) << "a failed row waits for the user";
    EXPECT_EQ(Cell(List(), 1, 0), DownloadTitlePlaceholder());
    EXPECT_EQ(GetItemStatusOf(GetListItemParam(List(), 0)), kDownloadStatusWaiting);
    EXPECT_EQ(Cell(List(), 0, 0), L"") << "an unticked row gets no title fetch";
    // Waits for the failed worker to end before offline mode is restored.
    EXPECT_TRUE(PumpMessagesUntil([] { return CountRunningDownloads() == 0; }, 10000));
    GetAppSettings().OfflineMode = true;
    testing_support::PublishTestSettings();
}

TEST_F(DownloadWindowTest, ListFileOfTheCommandLineIsLoadedIntoTheList) {
    // A missing file answers false and its path is logged; an existing file answers true, and its
    // rows arrive later, through pumped messages, in file order.
    Open();
    WaitUntilLoaded();
    EXPECT_FALSE(m_window.AddListFromCommandLine(PathOf(L"missing.txt")));
    EXPECT_NE(LogText().find(PathOf(L"missing.txt")), std::wstring::npos) << LogText();
    WriteTextFile(PathOf(L"list.txt"), L"sm105\nsm106\n");
    EXPECT_TRUE(m_window.AddListFromCommandLine(PathOf(L"list.txt")));
    ASSERT_TRUE(PumpMessagesUntil([&] { return RowCount() == 2; }));
    EXPECT_EQ(Cell(List(), 0, kDownloadColumnId), L"sm105");
    EXPECT_EQ(Cell(List(), 1, kDownloadColumnId), L"sm106");
}

TEST_F(DownloadWindowTest, SavedRowsComeBackAsTheyWereAndTheCloseWritesThemAgain) {
    // Ticked, unticked, done and deleted rows, one whose ID went on the except list after it was added,
    // one with no kind to fetch and a second row of one ID: the saved list is the user's own and comes
    // back whole (the adding gate's tests guard new additions).
    const std::wstring saved = L"sm11,7,.\\save,ticked\\\\COMMA\\\\title,.\\save\\v.mp4,,\n"
                               L"sm12,6,D:\\dl,unticked,,,\n"
                               L"sm13,2055,D:\\done,done,D:\\done\\v.mp4,D:\\done\\c.xml,\n"
                               L"sm14,6,D:\\dl,deleted,,,-deleted\n"
                               L"sm15,7,D:\\dl,excluded later,,,\n"
                               L"sm17,1,D:\\dl,no kinds,,,\n"
                               L"sm12,6,D:\\again,same ID,,,\n";
    // Tab-separated ID and comment lines, as the ExceptDownload section holds them; sm15 is also a
    // saved row, and sm99 is refused later.
    const std::wstring except = L"sm15\t# excluded later\nsm99\t# other";
    ASSERT_TRUE(WriteTextFile(PathOf(L"DownList.dat"), saved));
    ASSERT_TRUE(CSectionFile(PathOf(L"settings.dat")).SetSection(L"ExceptDownload", except));
    Open();
    WaitUntilLoaded();
    struct Expected {
        const wchar_t* id;
        const wchar_t* title;
        const wchar_t* status;
        bool ticked;
    };
    // The fourth saved field becomes the title, so the escaped comma in sm11's title comes back as
    // a real comma.
    const Expected rows[] = {
        {L"sm11", L"ticked,title", L"待機中", true},
        {L"sm12", L"unticked", L"待機中", false},
        {L"sm13", L"done", L"完了", true},
        {L"sm14", L"deleted", L"エラー(削除済み)", false},
        {L"sm15", L"excluded later", L"待機中", true},
        {L"sm17", L"no kinds", L"待機中", true},
        {L"sm12", L"same ID", L"待機中", false},
    };
    const int savedRows = static_cast<int>(std::size(rows));
    ASSERT_EQ(RowCount(), savedRows);
    for (int row = 0; row < savedRows; ++row) {
        SCOPED_TRACE(rows[row].id);
        EXPECT_EQ(Cell(List(), row, kDownloadColumnId), rows[row].id);
        EXPECT_EQ(Cell(List(), row, kDownloadColumnTitle), rows[row].title);
        EXPECT_EQ(Cell(List(), row, kDownloadColumnStatus), rows[row].status);
        EXPECT_EQ(IsRowTicked(List(), row), rows[row].ticked);
    }
    // The relative .\save folder comes back as an absolute path under the program folder.
    EXPECT_EQ(Cell(List(), 0, kDownloadColumnSaveFolder), Folder() + L"\\save");

    // A list file's rows are new additions: the except list refuses its excluded ID. Options given
    // after an ID stay with the row.
    ASSERT_TRUE(WriteTextFile(PathOf(L"list.txt"), L"sm99\nsm16 log=\"2010/01/02\"\n"));
    ASSERT_TRUE(m_window.AddListFromCommandLine(PathOf(L"list.txt")));
    // Waits both for the one new row and for the list loader to go idle.
    ASSERT_TRUE(PumpMessagesUntil([&] { return RowCount() == savedRows + 1 && !IsDownloadListLoading(); }));
    EXPECT_EQ(Cell(List(), savedRows, kDownloadColumnId), L"sm16");
    EXPECT_EQ(Cell(List(), savedRows, kDownloadColumnAddData), L"log=\"2010/01/02\"");
    // sm99 is refused with a log line that names it, and sm16 keeps its options in the add-data
    // column.
    EXPECT_NE(LogText().find(L"> sm99\r\n除外リストに指定されている動画IDです。"), std::wstring::npos) << LogText();

    m_window.Destroy();
    const std::wstring written = FileText(PathOf(L"DownList.dat"));
    // The saved rows are written back unchanged and in order, and the new sm16 row follows them.
    EXPECT_EQ(written.substr(0, saved.size()), saved);
    EXPECT_EQ(written.compare(saved.size(), 5, L"sm16,"), 0) << written;
    // The except section is written back unchanged.
    EXPECT_EQ(CSectionFile(PathOf(L"settings.dat")).ReadSection(L"ExceptDownload", L""), except);
}

TEST_F(DownloadWindowTest, WithoutASavedListTheExceptListIsStillKeptAtTheClose) {
    // The add of an excluded ID answers 0 and makes no row; at Destroy the except section stays as
    // it was and the list file reads as empty.
    const std::wstring except = L"sm15\t# one\nsm16\t# two";
    ASSERT_TRUE(CSectionFile(PathOf(L"settings.dat")).SetSection(L"ExceptDownload", except));
    Open();
    WaitUntilLoaded();
    const std::vector<std::wstring> add = {L"sm15", L""};
    EXPECT_EQ(SendMessageW(m_main->Handle(), kMsgDownloadAddItem, reinterpret_cast<WPARAM>(&add), 0x10003), 0);
    m_window.Destroy();
    EXPECT_EQ(CSectionFile(PathOf(L"settings.dat")).ReadSection(L"ExceptDownload", L""), except);
    EXPECT_EQ(FileText(PathOf(L"DownList.dat")), L"");
}

TEST_F(DownloadWindowTest, ChangesMadeWhileAListLoadsAreSavedOnceTheLoadEnds) {
    // With ListAutoSave on, 3.5 s of pumping after the load must write no list file.
    GetDownloadSettings().ListAutoSave = true;
    Open();
    WaitUntilLoaded();
    PumpMessagesFor(3500);
    EXPECT_FALSE(FileExists(m_window.GetListFilePath())) << "the saved list coming back is no change";

    // A list file's rows, and the user's add made while it loads (this thread has not let the loader
    // in yet), are saved with no later change to start the save.
    ASSERT_TRUE(WriteTextFile(PathOf(L"list.txt"), L"sm105\nsm106\n"));
    ASSERT_TRUE(m_window.AddListFromCommandLine(PathOf(L"list.txt")));
    const std::vector<std::wstring> add = {L"sm77", L"D:\\dl"};
    ASSERT_EQ(SendMessageW(m_main->Handle(), kMsgDownloadAddItem, reinterpret_cast<WPARAM>(&add), 0x10003), 1);
    // The file appears with no change after the load and the add; the wait is up to 10 s.
    ASSERT_TRUE(PumpMessagesUntil([&] { return FileExists(m_window.GetListFilePath()); }, 10000));
    // Running workers are allowed to end before the file is read.
    PumpMessagesUntil([&] { return GetRunningWorkers().empty(); });
    const std::wstring written = FileText(m_window.GetListFilePath());
    for (const wchar_t* key : {L"sm77,", L"sm105,", L"sm106,"}) {
        EXPECT_NE(written.find(key), std::wstring::npos) << key << written;
    }
}

TEST_F(DownloadWindowTest, StoredListsHeldOpenByAnotherProgramAtTheStartAreNotWrittenOver) {
    // Another program (a backup, a scanner) holds both files while the window reads them; it lets go
    // before the close, which must not replace them with what this run could not read, and keeps the
    // IDs this run put on the except list.
    const std::wstring saved = L"sm11,7,D:\\dl,one,,,\nsm12,6,D:\\dl,two,,,\n";
    const std::wstring except = L"sm15\t# one\nsm16\t# two";
    ASSERT_TRUE(WriteTextFile(PathOf(L"DownList.dat"), saved));
    ASSERT_TRUE(CSectionFile(PathOf(L"settings.dat")).SetSection(L"ExceptDownload", except));
    const auto holdOpen = [](const std::wstring& path) {
        // A share mode of 0 keeps the window from opening either file while these handles are
        // held.
        return CFileHandle(CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    };
    CFileHandle list = holdOpen(PathOf(L"DownList.dat"));
    CFileHandle settings = holdOpen(PathOf(L"settings.dat"));
    ASSERT_TRUE(list.IsValid() && settings.IsValid());
    Open();
    WaitUntilLoaded();
    // The list that could not be read gives no rows.
    EXPECT_EQ(RowCount(), 0);
    // Both handles are let go before any change, so the files could be written at the close.
    list.Reset();
    settings.Reset();
    const std::vector<std::wstring> add = {L"sm77", L"D:\\dl"};
    ASSERT_EQ(SendMessageW(m_main->Handle(), kMsgDownloadAddItem, reinterpret_cast<WPARAM>(&add), 0x10003), 1);
    const std::vector<std::wstring> excluded = {L"sm78", L"D:\\dl"};
    ASSERT_EQ(SendMessageW(m_main->Handle(), kMsgDownloadAddItem, reinterpret_cast<WPARAM>(&excluded), 0x10003), 1);
    // Row 1 (sm78) is selected, and IDM_DL_EXCEPT_REMOVE takes it off the list and puts its ID on
    // the except list, leaving one row.
    ListView_SetItemState(List(), 1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    SendMessageW(m_window.GetHandle(), WM_COMMAND, IDM_DL_EXCEPT_REMOVE, 0);
    ASSERT_EQ(RowCount(), 1);
    m_window.Destroy();
    // The stored list is left exactly as it was, even though sm77 was added during this run.
    EXPECT_EQ(FileText(PathOf(L"DownList.dat")), saved);
    std::vector<std::wstring> lines =
        Split(CSectionFile(PathOf(L"settings.dat")).ReadSection(L"ExceptDownload", L""), L"\n", true);
    std::sort(lines.begin(), lines.end());
    // The old lines are kept and sm78 is added with an empty comment; sorting makes the check
    // independent of order.
    EXPECT_EQ(lines, (std::vector<std::wstring>{L"sm15\t# one", L"sm16\t# two", L"sm78\t# "}));
    EXPECT_NE(LogText().find(L"ダウンロードリストを読み込めなかったため保存しません : "), std::wstring::npos) << LogText();
}

TEST_F(DownloadWindowTest, ACloseDuringTheLoadOfTheSavedListWaitsForItThenSavesEveryRow) {
    std::wstring saved;
    // 3000 saved rows keep the load going long enough that the add and Destroy both come while it
    // runs.
    for (int i = 0; i < 3000; ++i) {
        saved += L"sm" + std::to_wstring(100000 + i) + L",7,.\\save,t" + std::to_wstring(i) + L",,,\n";
    }
    ASSERT_TRUE(WriteTextFile(PathOf(L"DownList.dat"), saved));
    Open();
    // The user's add comes in before the loader's first row (this thread has not let it in yet).
    const std::vector<std::wstring> add = {L"sm77", L"D:\\dl"};
    // The add is made before any pumping, so it lands ahead of every loaded row.
    ASSERT_EQ(SendMessageW(m_main->Handle(), kMsgDownloadAddItem, reinterpret_cast<WPARAM>(&add), 0x10003), 1);
    ASSERT_TRUE(IsDownloadListLoading());
    // Destroy waits for the load to end; sm77 is then written first, followed by all 3000 saved
    // rows.
    m_window.Destroy();
    EXPECT_FALSE(IsDownloadListLoading());
    EXPECT_EQ(FileText(PathOf(L"DownList.dat")), L"sm77,3,D:\\dl,,,,\n" + saved);
}

TEST_F(DownloadWindowTest, TextAnswerIsCopiedIntoTheAskersOwnString) {
    Open();
    GetDownloadSettings().Mail = L"first@example.com";
    // The asker copies after its send has returned, while the window's thread may already answer the
    // next request and the settings sheet replace the record: the answer lives in the asker's string.
    std::wstring first;
    // wParam carries the asker's own string, and the result is a pointer into that string's
    // buffer, as the comparison with first.c_str() checks.
    const LRESULT answer =
        SendFromWorker(m_main->Handle(), kMsgDownloadGetMail, reinterpret_cast<WPARAM>(&first), 0).value;
    EXPECT_EQ(first, L"first@example.com");
    EXPECT_EQ(reinterpret_cast<const wchar_t*>(answer), first.c_str());
    DownloadSettings replaced;
    replaced.Mail = L"other@example.org";
    // Replacing the whole settings record after the first answer leaves first untouched.
    GetDownloadSettings() = replaced;
    EXPECT_EQ(AskTextFromWorker(kMsgDownloadGetMail), replaced.Mail);
    EXPECT_EQ(first, L"first@example.com");

    // Asked without a string, on the window's own thread, the answer is the setting's text.
    const auto* own = reinterpret_cast<const wchar_t*>(SendMessageW(m_main->Handle(), kMsgDownloadGetMail, 0, 0));
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(std::wstring(own), replaced.Mail);
}

TEST_F(DownloadWindowTest, AutoSaveWritesOnceAfterTheLastChange) {
    Open();
    WaitUntilLoaded();
    const std::vector<std::wstring> add = {L"sm109", L""};
    ASSERT_EQ(SendMessageW(m_main->Handle(), kMsgDownloadAddItem, reinterpret_cast<WPARAM>(&add), 0x10003), 1);
    const std::wstring path = m_window.GetListFilePath();
    ULONGLONG lastChange = 0;
    for (int i = 0; i < 3; ++i) {
        // Each request comes from a worker and restarts the wait: three requests 400 ms apart
        // write nothing.
        SendFromWorker(m_main->Handle(), kMsgDownloadScheduleSave, 0, 0);
        lastChange = GetTickCount64();
        PumpMessagesFor(400);
        EXPECT_FALSE(FileExists(path)) << i;
    }
    ASSERT_TRUE(PumpMessagesUntil([&] { return FileExists(path); }, 15000));
    // The file must appear no sooner than 2900 ms after the last request.
    EXPECT_GE(GetTickCount64() - lastChange, 2900u);
    PumpMessagesUntil([&] { return GetRunningWorkers().empty(); });
    WIN32_FILE_ATTRIBUTE_DATA first = {};
    GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &first);
    EXPECT_NE(FileText(path).find(L"sm109,"), std::wstring::npos);
    // No second save follows.
    PumpMessagesFor(4000);
    WIN32_FILE_ATTRIBUTE_DATA later = {};
    GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &later);
    // An unchanged last-write time shows the file was not written again during the 4 s.
    EXPECT_EQ(CompareFileTime(&first.ftLastWriteTime, &later.ftLastWriteTime), 0);
}

LRESULT CALLBACK RefuseDownloadWindow(int code, WPARAM wParam, LPARAM lParam) {
    // A CBT hook: returning nonzero for HCBT_CREATEWND cancels the creation of a CWndDownload
    // window; every other event is passed on.
    if (code == HCBT_CREATEWND && GetWindowClassName(reinterpret_cast<HWND>(wParam)) == L"CWndDownload") {
        return 1;
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

TEST_F(DownloadWindowTest, ShowAfterAFailedCreationTriesAgain) {
    WriteTextFile(PathOf(L"velaplayer.ini"), L"[download]\nUrl=sm77\n");
    // Init is called without Open's main window. The hook is installed for this thread only, and
    // both Show calls fail while it is in place.
    m_window.Init(GetPlayerHost(), L"VelaPlayer", PathOf(L"velaplayer.ini"));
    // A hook that refuses the dialog's creation.
    HHOOK hook = SetWindowsHookExW(WH_CBT, &RefuseDownloadWindow, nullptr, GetCurrentThreadId());
    ASSERT_NE(hook, nullptr);
    EXPECT_FALSE(m_window.Show(SW_HIDE));
    EXPECT_FALSE(m_window.Show(SW_HIDE));
    EXPECT_EQ(m_window.GetHandle(), nullptr);
    UnhookWindowsHookEx(hook);

    // After the unhook, Show creates the window, and the ini's Url fills the edit.
    EXPECT_TRUE(m_window.Show(SW_HIDE));
    ASSERT_NE(m_window.GetHandle(), nullptr);
    EXPECT_EQ(GetWindowTextString(GetDlgItem(m_window.GetHandle(), IDC_DOWNLOAD_URL)), L"sm77");
    WaitUntilLoaded();
}

TEST_F(DownloadWindowTest, DownloadRunsOnlyWithATickedRowAndARunningWorker) {
    Open();
    WaitUntilLoaded();
    // IsDownloadRunning needs both a ticked row and a worker record in the running state; each
    // step below removes or adds one of them.
    EXPECT_FALSE(m_window.IsDownloadRunning()) << "empty list";

    std::atomic<bool> release{false};
    WorkerThreadRecord running;
    // The thread spins until release is set, so its record stays running for as long as the test
    // needs.
    running.thread = StartWorker(WorkerOptions{L"test item"}, [&] {
        while (!release) {
            Sleep(10);
        }
    });
    running.state = WorkerThreadRecord::kRunning;
    WorkerThreadRecord& record = AddWorkerThread(running);
    EXPECT_FALSE(m_window.IsDownloadRunning()) << "empty list, worker running";

    const std::vector<std::wstring> unticked = {L"sm101", L""};
    ASSERT_EQ(SendMessageW(m_main->Handle(), kMsgDownloadAddItem, reinterpret_cast<WPARAM>(&unticked), 0x10002), 1);
    EXPECT_FALSE(IsRowTicked(List(), 0));
    EXPECT_FALSE(m_window.IsDownloadRunning()) << "no row ticked";

    const std::vector<std::wstring> ticked = {L"sm102", L""};
    ASSERT_EQ(SendMessageW(m_main->Handle(), kMsgDownloadAddItem, reinterpret_cast<WPARAM>(&ticked), 0x10003), 1);
    EXPECT_TRUE(m_window.IsDownloadRunning()) << "a row ticked, worker running";

    {
        // The state is changed while the worker-thread lock is held.
        CAutoLock guard = LockWorkerThreads();
        record.state = WorkerThreadRecord::kAbandoned;
    }
    // The thread is released only after its record is marked abandoned, and the Wait confirms that
    // it ended.
    release = true;
    EXPECT_TRUE(record.thread.Wait(10000));
    EXPECT_FALSE(m_window.IsDownloadRunning()) << "a row ticked, no worker";
}

// The system calls the queue's timer procedure straight from the message loop: what it throws is logged
// there, and the loop and the window go on.
TEST_F(DownloadWindowTest, AnExceptionInTheQueuesTimerIsLoggedAndTheProgramGoesOn) {
    Open();
    WaitUntilLoaded();
    // The hooks are saved here and put back at the end, so later tests get the real connection
    // check.
    const DownloadQueueHooks saved = GetDownloadQueue().Hooks();
    GetAppSettings().OfflineMode = false;
    testing_support::PublishTestSettings();
    GetDownloadQueue().Reset();
    // Shared so that the count lives as long as the hook copy that captures it.
    auto checks = std::make_shared<std::atomic<int>>(0);
    // The hook throws on every call; the count shows it ran exactly once before the log line
    // appeared.
    GetDownloadQueue().Hooks().isConnected = [checks]() -> bool {
        ++*checks;
        throw std::runtime_error("connection check failed");
    };
    // An unticked row arms the timer and starts nothing.
    const std::vector<std::wstring> unticked = {L"sm101", L""};
    ASSERT_EQ(SendMessageW(m_main->Handle(), kMsgDownloadAddItem, reinterpret_cast<WPARAM>(&unticked), 0x10002), 1);
    ASSERT_TRUE(m_window.IsQueueTimerArmed());
    EXPECT_TRUE(PumpMessagesUntil(
        [] { return LogText().find(L"Error : DownloadQueueTimerProc : connection check failed\r\n") != std::wstring::npos; },
        20000))
        << LogText();
    EXPECT_EQ(*checks, 1);
    // After the exception, the timer stays armed and the window still answers a block message.
    EXPECT_TRUE(m_window.IsQueueTimerArmed());
    EXPECT_EQ(SendMessageW(m_main->Handle(), kMsgDownloadHandle, 0, 0), reinterpret_cast<LRESULT>(m_window.GetHandle()));
    GetAppSettings().OfflineMode = true;
    testing_support::PublishTestSettings();
    GetDownloadQueue().Hooks() = saved;
}

// An item worker uses the process's settings and log: the window's end waits for it, and it ends at its
// next row step once the list is gone.
TEST_F(DownloadWindowTest, TheWindowsEndWaitsForItsItemWorkers) {
    Open();
    WaitUntilLoaded();
    const DownloadQueueHooks saved = GetDownloadQueue().Hooks();
    struct Progress {
        std::atomic<int> reports{0};
        std::atomic<bool> ended{false};
    };
    auto progress = std::make_shared<Progress>();
    // The loop runs while RunRecordRowStep returns true, with one report per step and a 300 ms
    // pause between steps.
    GetDownloadQueue().Hooks().itemWorker = [progress](const DownloadItemStart& start) -> unsigned {
        // As a download that reports its progress between reads from the network.
        while (RunRecordRowStep(start.list, start.recordIndex, [&](int) { ++progress->reports; })) {
            Sleep(300);
        }
        // The record is free for the next worker, as a worker leaves it.
        {
            CAutoLock guard = LockWorkerThreads();
            WorkerThreadRecord& record = GetWorkerThread(start.recordIndex);
            record.rowIndex = -1;
            record.state = WorkerThreadRecord::kFree;
        }
        progress->ended = true;
        return 0;
    };
    const std::vector<std::wstring> ticked = {L"sm102", L""};
    ASSERT_EQ(SendMessageW(m_main->Handle(), kMsgDownloadAddItem, reinterpret_cast<WPARAM>(&ticked), 0x10003), 1);
    // Starts an item worker for row 0, which runs the itemWorker hook set above.
    ASSERT_TRUE(GetDownloadQueue().StartDownloadItemThread(List(), 0));
    // Just after a report: the worker reads from the network as the window goes.
    const int reports = progress->reports;
    // Waits for a report newer than the one seen, so the worker is inside its loop when Destroy
    // runs.
    ASSERT_TRUE(PumpMessagesUntil([&] { return progress->reports > reports; }));
    m_window.Destroy();
    // ended is already true when Destroy returns, so Destroy waited for the worker.
    EXPECT_TRUE(progress->ended);
    GetDownloadQueue().Hooks() = saved;
}

// What the dialog's own procedure receives: commands sent to it by its list, kept from the window so
// that the keys' removals and copies do not run.
std::vector<WPARAM> g_commands;
// The dialog's previous procedure, through which every non-command message still passes.
WNDPROC g_dialogProc = nullptr;
// Every WM_COMMAND is recorded by its wParam and swallowed.
LRESULT CALLBACK RecordCommands(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND) {
        g_commands.push_back(wParam);
        return 0;
    }
    return CallWindowProcW(g_dialogProc, window, message, wParam, lParam);
}

TEST_F(DownloadWindowTest, ListKeysAndFocus) {
    Open();
    WaitUntilLoaded();
    for (const wchar_t* id : {L"sm101", L"sm102"}) {
        const std::vector<std::wstring> add = {id, L""};
        SendMessageW(m_main->Handle(), kMsgDownloadAddItem, reinterpret_cast<WPARAM>(&add), 0x10003);
    }
    HWND window = m_window.GetHandle();
    g_commands.clear();
    // Subclasses the dialog so the commands its list sends are recorded instead of run; the old
    // procedure is restored at the end.
    g_dialogProc =
        reinterpret_cast<WNDPROC>(SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&RecordCommands)));

    // Only VK_CONTROL is ever set here; 0x80 marks the key as down in the state that
    // SetKeyboardState installs.
    BYTE keys[256] = {};
    struct Case {
        const char* name;
        bool control;
        bool shift;
        WPARAM key;
        std::vector<WPARAM> commands;
    };
    const Case cases[] = {
        {"Delete", false, false, VK_DELETE, {IDM_DL_REMOVE}},
        {"Shift+Delete", false, true, VK_DELETE, {IDM_DL_REMOVE_WITH_FILES}},
        {"Ctrl+C", true, false, 'C', {IDM_DL_COPY_URL_KEY}},
        {"Ctrl+A", true, false, 'A', {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_commands.clear();
        keys[VK_CONTROL] = c.control ? 0x80 : 0;
        SetKeyboardState(keys);
        // Shift is pressed through SendInput, and the loop waits until GetAsyncKeyState reports it
        // down before the key is sent.
        if (c.shift) {
            INPUT input = {};
            input.type = INPUT_KEYBOARD;
            input.ki.wVk = VK_SHIFT;
            SendInput(1, &input, sizeof(input));
            PumpMessagesUntil([] { return (GetAsyncKeyState(VK_SHIFT) & 0x8000) != 0; });
        }
        // The key goes straight to the list. Ctrl+A sends no command, but it selects both rows, as
        // the count of 2 below shows.
        SendMessageW(List(), WM_KEYDOWN, c.key, 0);
        if (c.shift) {
            INPUT input = {};
            input.type = INPUT_KEYBOARD;
            input.ki.wVk = VK_SHIFT;
            input.ki.dwFlags = KEYEVENTF_KEYUP;
            SendInput(1, &input, sizeof(input));
            PumpMessagesUntil([] { return (GetAsyncKeyState(VK_SHIFT) & 0x8000) == 0; });
        }
        EXPECT_EQ(g_commands, c.commands);
    }
    keys[VK_CONTROL] = 0;
    SetKeyboardState(keys);
    EXPECT_EQ(ListView_GetSelectedCount(List()), 2u);
    // A lost focus is kept from the list, so the selection keeps its highlight.
    EXPECT_EQ(SendMessageW(List(), WM_KILLFOCUS, 0, 0), 0);
    SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_dialogProc));
}

TEST_F(DownloadWindowTest, CommentLogWarningOncePerRun) {
    // With comment auto-acquire on, the Comment box is clicked three times, yet only one warning
    // box is met.
    GetAppSettings().AutoAcquireComment = true;
    Open();
    HWND comment = GetDlgItem(m_window.GetHandle(), IDC_DOWNLOAD_CHECK_COMMENT);
    MessageBoxAnswerer answerer({IDOK});
    // Ticked, unticked, ticked again.
    for (int i = 0; i < 3; ++i) {
        SendMessageW(comment, BM_CLICK, 0, 0);
    }
    PumpMessagesFor(300);
    const auto seen = answerer.Seen();
    ASSERT_EQ(seen.size(), 1u);
    // Only the first 25 characters of the warning are compared.
    EXPECT_EQ(seen[0].text.substr(0, 25), L"現在コメントを自動更新する設定となっています。\n動");
    EXPECT_EQ(seen[0].caption, L"VelaPlayer");
}

// The login's question for the account, answered through the real download window and its sheet.
class DownloadWindowLoginTest : public DownloadWindowTest {
protected:
    void SetUp() override {
        // Each login test starts with the window open and loaded and with no stored account, so
        // the login has to ask.
        DownloadWindowTest::SetUp();
        Open();
        WaitUntilLoaded();
        GetDownloadSettings().Mail.clear();
        GetDownloadSettings().Pass.clear();
    }

    std::wstring FetchOnWorkerAnsweringTheSheet(const std::wstring& mail, const std::wstring& password, int button) {
        // The fake service is started and the settings are pointed at it for this fetch.
        FakeService fake;
        EXPECT_TRUE(fake.IsRunning());
        GetAppSettings().ServiceBaseUrl = fake.BaseUrl();
        testing_support::PublishTestSettings();
        // The sheet is a top-level dialog as a message box is: the answerer meets it second, fills in the
        // account while it is open and presses the button.
        std::atomic<bool> sheetOpen{false};
        // IDOK answers the first box, the login's question, and button answers the sheet; the
        // callback fills in the account only while the box met is titled as the sheet.
        MessageBoxAnswerer answerer({IDOK, button}, [&] {
            HWND sheet = FindMessageBox(GetCurrentProcessId());
            if (GetWindowTextString(sheet) != L"設定") {
                return;
            }
            sheetOpen = m_window.IsSettingsSheetOpen();
            // Page index 5 is selected, and its mail and password edits are filled.
            SendMessageW(sheet, PSM_SETCURSEL, 5, 0);
            HWND page = reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
            SendDlgItemMessageW(page, IDC_DOWNLOAD_ACCOUNT_MAIL, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(mail.c_str()));
            SendDlgItemMessageW(page, IDC_DOWNLOAD_ACCOUNT_PASS, WM_SETTEXT, 0,
                                reinterpret_cast<LPARAM>(password.c_str()));
        });
        std::wstring data;
        std::atomic<bool> done{false};
        CWorkerThread worker = StartWorker(WorkerOptions{L"test login"}, [&] {
            // The worker's account asks through the main window, so the question and the sheet are
            // shown on this thread while it pumps.
            CAccountAsking account(GetPlayerHost().GetAccount(), m_main->Handle());
            data = GetFlvDataFromHtml(L"nm10", L"jp", account);
            done = true;
        });
        // Pumps for up to 20 s so that the boxes are answered while the worker waits.
        EXPECT_TRUE(PumpMessagesUntil([&] { return done.load(); }, 20000));
        worker.Wait(5000);
        EXPECT_TRUE(sheetOpen.load());
        // The sheet is closed again once the fetch has ended.
        EXPECT_FALSE(m_window.IsSettingsSheetOpen());
        const auto seen = answerer.Seen();
        EXPECT_EQ(seen.size(), 2u);
        if (seen.size() == 2) {
            EXPECT_EQ(seen[0].text, L"ログイン情報を入力して下さい。");
            EXPECT_EQ(seen[1].caption, L"設定");
        }
        return data;
    }
};

TEST_F(DownloadWindowLoginTest, AccountEnteredInTheSheetLetsTheLoginGoOn) {
    const std::wstring data = FetchOnWorkerAnsweringTheSheet(L"user@example.com", L"pass word&1", IDOK);
    // With the login done, the fake's data carries the thread ID 1000000010, and the account typed
    // in the sheet is stored in the settings.
    EXPECT_EQ(GetThreadId(data), L"1000000010");
    EXPECT_EQ(GetDownloadSettings().Mail, L"user@example.com");
    EXPECT_EQ(GetDownloadSettings().Pass, L"pass word&1");
    EXPECT_NE(LogText().find(L"ログインに成功しました"), std::wstring::npos) << LogText();
}

TEST_F(DownloadWindowLoginTest, SheetClosedWithoutTheAccountEndsTheLogin) {
    const std::wstring data = FetchOnWorkerAnsweringTheSheet(L"user@example.com", L"pass word&1", IDCANCEL);
    EXPECT_EQ(data, L"");
    // Cancelling leaves both settings empty and the login logs its message.
    EXPECT_EQ(GetDownloadSettings().Mail, L"");
    EXPECT_NE(LogText().find(L"ログイン情報が入力されていません"), std::wstring::npos) << LogText();
}

} // namespace
