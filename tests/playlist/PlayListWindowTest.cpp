/*
 * Exercises a CWndPlayList window end to end: each test builds it over an ini file in a temporary
 * folder, drives it with the messages, notifications, commands and key states that the list view,
 * the shell and the menus would send, and checks its rows, ticks, menus, status bar and the files
 * it writes. RecordingMainWindow is the owner the playlist talks to. It records every play
 * request, download-window request, rename, page script and notify command, and it answers the
 * download-window handle queries. The playlist's dialogs and message boxes are pressed from
 * another thread by KindDialogAnswerer and the support library's MessageBoxAnswerer. These are
 * made before the call that opens the box, because that call returns only once the box is closed.
 * The fixture's helpers read the cached list view handle, so Open or StartHidden runs first.
 */
#include "app/PlayerHost.h"
#include "windows/CWndPlayList.h"

#include "CWndDownload/DownloadClipboard.h"
#include "CWndDownload/DownloadCommands.h"
#include "client/ServiceUrls.h"
#include "foundation/CIniFile.h"
#include "foundation/Clipboard.h"
#include "foundation/Handles.h"
#include "foundation/ListView.h"
#include "foundation/PathUtil.h"
#include "foundation/PrivateMessages.h"
#include "foundation/StringUtil.h"
#include "foundation/WindowUtil.h"
#include "tests/support/StandInMainWindow.h"
#include "tests/support/SavedSettings.h"
#include "tests/support/TestSupport.h"
#include "windows/FileKindDialog.h"
#include "windows/PlayListResource.h"
#include "windows/PlayerSettings.h"

#include <gtest/gtest.h>

#include <commctrl.h>
#include <dlgs.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace testing_support;

namespace {

// Class names for the recording main window and its download popup; the popup's class is
// registered in the RecordingMainWindow constructor.
const wchar_t kMainClass[] = L"VelaPlayListTestMain";
const wchar_t kDownloadClass[] = L"VelaPlayListTestDownload";

// The main window as the playlist meets it: it records what the playlist sends and answers the
// download block's handle queries with a stand-in download window (a popup with a list).
class RecordingMainWindow : public StandInMainWindow {
public:
    // The main window sits at x 520, right of the playlist, which Open places at Left=0 Top=0 and
    // the drag tests size to 400x280, so a drop on the main window's centre (670,100) never lands
    // on the playlist. The download popup sits below it at (520,300).
    RecordingMainWindow() : StandInMainWindow(kMainClass, L"main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 520, 0, 300, 200) {
        HINSTANCE instance = GetModuleHandleW(nullptr);
        WNDCLASSW wc = {};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = instance;
        wc.lpszClassName = kDownloadClass;
        // Each fixture runs this again; a second registration of the same class fails and the
        // first stays usable, so the result is not checked.
        RegisterClassW(&wc);
        // The popup is a top-level window with no owner, so it outlives nothing by itself and the
        // destructor destroys it explicitly.
        download = CreateWindowW(kDownloadClass, L"download", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 520, 300, 300, 200,
                                 nullptr, nullptr, instance, nullptr);
        // A report-style list view inside the popup; its handle is what a drop on the download
        // window's list is matched against.
        downloadList = CreateWindowW(WC_LISTVIEWW, L"", WS_CHILD | WS_VISIBLE | LVS_REPORT, 0, 0, 280, 150, download,
                                     nullptr, instance, nullptr);
    }
    // Destroying the popup also destroys downloadList, its child.
    ~RecordingMainWindow() override { DestroyWindow(download); }

    HWND download = nullptr;
    HWND downloadList = nullptr;
    // Payloads of WM_COPYDATA, one per play request, each a quoted program path followed by a
    // quoted file path.
    std::vector<std::wstring> copyData;
    // File names sent with kMsgDownloadSetUrlFromFile when rows are dropped on the download list.
    std::vector<std::wstring> urlBoxNames;
    // One pair per file renamed with a row's title, taken from the rename message's wParam and
    // lParam strings.
    std::vector<std::pair<std::wstring, std::wstring>> renames;
    // Pairs of watch URL and target folder from the add-comment and add-info messages, one per
    // selected row that has a video ID.
    std::vector<std::pair<std::wstring, std::wstring>> downloads;
    // The wParam of each WM_COMMAND, which carries the notify command ids Open sets up: 8000 when
    // a load ends, 8800 when the window closes.
    std::vector<WPARAM> commands;
    // Page scripts (0x9BBB): the script and its language.
    std::vector<std::pair<std::wstring, std::wstring>> scripts;
    // Counts kMsgUpdateMenu messages; no test here reads it.
    int menuRefreshes = 0;

private:
    // Answers the playlist's messages synchronously, in the sender's SendMessage call, so the
    // recorded vectors are complete as soon as the playlist's call returns.
    LRESULT Answer(UINT message, WPARAM wParam, LPARAM lParam) override {
        // The playlist passes strings as wide-character pointers in WPARAM (and LPARAM, cast to
        // WPARAM for the same helper); each is copied at once, because the sender's buffer is only
        // known to live for the call.
        const auto text = [](WPARAM value) { return std::wstring(reinterpret_cast<const wchar_t*>(value)); };
        switch (message) {
        case WM_COPYDATA: {
            const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
            // The payload is read as a null-terminated wide string and copied, so the record does
            // not depend on the sender's buffer after the call.
            copyData.emplace_back(static_cast<const wchar_t*>(data->lpData));
            // TRUE tells the sender that the data was taken.
            return TRUE;
        }
        // Handle queries get the popup and its list view, so the playlist can tell a drop on
        // either from a drop on the main window.
        case kMsgDownloadHandle:
            return reinterpret_cast<LRESULT>(download);
        case kMsgDownloadListHandle:
            return reinterpret_cast<LRESULT>(downloadList);
        case kMsgDownloadSetUrlFromFile:
            urlBoxNames.push_back(text(wParam));
            return 1;
        case kMsgDownloadRenamePath:
            renames.emplace_back(text(wParam), text(static_cast<WPARAM>(lParam)));
            return 0;
        case kMsgDownloadAddUrlComment:
        case kMsgDownloadAddUrlInfo:
            downloads.emplace_back(text(wParam), text(static_cast<WPARAM>(lParam)));
            return 1;
        case WM_COMMAND:
            commands.push_back(wParam);
            return 0;
        case kMsgUpdateMenu:
            ++menuRefreshes;
            return 0;
        case kMsgRunScript:
            scripts.emplace_back(text(wParam), text(static_cast<WPARAM>(lParam)));
            return 0;
        default:
            // Every other message goes to the base window's own handling.
            return StandInMainWindow::Answer(message, wParam, lParam);
        }
    }
};

// Presses a button of the file-kind dialog, after typing text into its box (unless text is null);
// records the box's text and the dialog's owner as it first opened.
class KindDialogAnswerer {
public:
    // The lambda captures this and the raw text pointer; the pointer must outlive the answerer,
    // which holds for the string literals and case-table entries passed here.
    KindDialogAnswerer(const wchar_t* text, int button)
        : m_answerer({button}, KindDialog([this, text] { TypeText(text); })) {}
    // How many file-kind dialogs the answerer has found and pressed.
    int Count() const { return static_cast<int>(m_answerer.Seen().size()); }
    // The combo box text of the first dialog as it opened, before anything was typed, which shows
    // what the dialog remembered from the previous confirm.
    std::wstring FirstText() const { return m_firstText; }
    // Read from the atomic, because TypeText writes it on the answerer's thread.
    HWND FirstOwner() const { return m_firstOwner; }

private:
    // Matches the dialog by caption and window class; the same class is looked up at the end of
    // KindDialogMasks.
    static BoxAnswering KindDialog(std::function<void()> beforePress) {
        BoxAnswering answering;
        answering.caption = L"種類の選択";
        answering.className = L"CWndVelaPlayerDlg";
        answering.beforePress = std::move(beforePress);
        return answering;
    }
    // Runs on the answerer's thread just before the button is pressed, finding the dialog again by
    // caption and class within this process.
    void TypeText(const wchar_t* text) {
        HWND dialog = FindMessageBox(GetCurrentProcessId(), L"種類の選択", L"CWndVelaPlayerDlg");
        HWND combo = GetDlgItem(dialog, IDC_SELECT_KIND_COMBO);
        // Only the first dialog's text and owner are kept, so a later dialog answered by the same
        // object does not overwrite them.
        if (m_first) {
            m_first = false;
            m_firstText = WindowText(combo);
            m_firstOwner = GetWindow(dialog, GW_OWNER);
        }
        if (text != nullptr) {
            // WM_SETTEXT on the combo box replaces the text of its edit part; with a null text the
            // box keeps what the dialog filled in.
            SendMessageW(combo, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
        }
    }

    bool m_first = true;
    std::wstring m_firstText;
    std::atomic<HWND> m_firstOwner{nullptr};
    // Last: its thread runs TypeText, which uses the members above.
    MessageBoxAnswerer m_answerer;
};

// Each test gets its own temporary folder; the playlist window and the recording main window are
// made fresh for every test.
class PlayListWindowTest : public TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        // The default list file lands here, not beside the test program.
        GetAppSettings().programFolder = Folder();
        // The ini file lives in the temporary folder, next to the default list file.
        m_ini = PathOf(L"velaplayer.ini");
    }
    void TearDown() override {
        // Destroy comes first: it writes the list file and the settings while programFolder still
        // points at the temporary folder, and before the base TearDown removes that folder. Tests
        // that already destroyed the window reach this second call.
        playlist.Destroy();
        m_savedSettings.Restore();
        TempFolderTest::TearDown();
    }

    // The extra section text is appended after the position keys of the same [playlist] section,
    // so it must be whole "Key=value\r\n" lines.
    void Open(const std::string& section = std::string()) {
        WriteBytes(m_ini, "[playlist]\r\nLeft=0\r\nTop=0\r\n" + section);
        playlist.Init(GetPlayerHost(), L"VelaPlayer", m_ini);
        NotifyTarget closed;
        closed.owner = main.Handle();
        // The close notification reaches the main window as WM_COMMAND 8800, as
        // MiddleClickOnTheListClosesTheWindow checks.
        closed.commandId = 8800;
        playlist.SetNotify(closed);
        NotifyTarget loaded = closed;
        // The end of a load reaches the main window as WM_COMMAND 8000, to the same owner.
        loaded.commandId = 8000;
        playlist.SetLoadEndedNotify(loaded);
        ASSERT_TRUE(playlist.Show(SW_SHOWNOACTIVATE));
        list = playlist.GetListView();
        // Shown without activation, the window loads the list on a worker, so the pump waits until
        // the load has ended and the list view is visible before any helper touches rows.
        ASSERT_TRUE(PumpMessagesUntil([this] { return !playlist.IsLoading() && IsWindowVisible(list); }));
    }
    // The window made hidden over these settings, as the player makes it at its start; the end of the
    // start-up load comes to the main window as command 8000. False when the window was not made.
    bool StartHidden(const std::string& settings) {
        // The settings are written as given, with no section header added, so callers pass the
        // whole file text including "[playlist]".
        WriteBytes(m_ini, settings);
        playlist.Init(GetPlayerHost(), L"VelaPlayer", m_ini);
        NotifyTarget loaded;
        loaded.owner = main.Handle();
        loaded.commandId = 8000;
        playlist.SetLoadEndedNotify(loaded);
        // Unlike Open, this sets no close notification and does not wait for the load; callers
        // pump until command 8000 arrives.
        const bool shown = playlist.Show(SW_HIDE);
        list = playlist.GetListView();
        return shown;
    }
    std::wstring Touch(const std::wstring& name) {
        const std::wstring path = PathOf(name);
        // One byte of content, so the file exists for the commands that rename, delete or filter
        // files.
        WriteBytes(path, "x");
        return path;
    }
    // The result is ignored; tests create each folder once inside the empty temporary folder.
    void MakeFolder(const std::wstring& name) { CreateDirectoryW(PathOf(name).c_str(), nullptr); }
    // Column 0 holds the file name and column 1 the full path, as the tests' expectations show;
    // the row count is read on each pass.
    std::vector<std::wstring> Column(int column) const {
        std::vector<std::wstring> texts;
        for (int row = 0; row < ListView_GetItemCount(list); ++row) {
            texts.push_back(GetListItemText(list, row, column));
        }
        return texts;
    }
    void Select(const std::vector<int>& rows) {
        // Row -1 applies the state to every row, so all selection and focus is cleared first.
        ListView_SetItemState(list, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
        for (int row : rows) {
            // Each listed row gets selection and focus, so the last listed row ends up focused; an
            // empty list leaves nothing selected or focused.
            ListView_SetItemState(list, row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        }
    }
    // Makes the header look as if it came from the list view control and sends it synchronously;
    // callers pass the header of a larger zeroed structure such as NMLISTVIEW, so the handler
    // reads zeros for the rest.
    LRESULT Notify(UINT code, NMHDR* header) {
        header->hwndFrom = list;
        header->idFrom = IDC_PLAYLIST_LIST;
        header->code = code;
        return SendMessageW(playlist.GetHandle(), WM_NOTIFY, IDC_PLAYLIST_LIST, reinterpret_cast<LPARAM>(header));
    }
    // Sent like a menu item, with no control handle in lParam.
    LRESULT Command(UINT id) { return SendMessageW(playlist.GetHandle(), WM_COMMAND, id, 0); }
    // Returns what the playlist returns: 0 when the path was handled and -1 when the folder's kind
    // dialog was cancelled. With refuse set, lParam 1 makes a row of the same video ID block the
    // add instead of being replaced.
    LRESULT AddPath(const std::wstring& path, bool refuse = false) {
        return SendMessageW(playlist.GetHandle(), kMsgPlaylistAddFile, reinterpret_cast<WPARAM>(path.c_str()),
                            refuse ? 1 : 0);
    }
    // A drop of the paths as the shell makes it.
    void Drop(const std::vector<std::wstring>& paths) {
        // The HDROP is built the way the shell lays out a file drop, so the playlist reads it with
        // its usual drop handling.
        SendMessageW(playlist.GetHandle(), WM_DROPFILES, reinterpret_cast<WPARAM>(MakeFileDrop(paths)), 0);
    }
    // A row drag that starts on the list and ends with the mouse over point.
    void DragTo(POINT point) {
        NMLISTVIEW begin = {};
        Notify(LVN_BEGINDRAG, &begin.hdr);
        // LVN_BEGINDRAG must make the playlist capture the mouse; without capture the release
        // below would not reach it.
        ASSERT_EQ(GetCapture(), playlist.GetHandle());
        MoveCursorTo(point);
        // Both mouse messages carry zero coordinates, so the drop target comes from the cursor
        // position set just before.
        SendMessageW(playlist.GetHandle(), WM_MOUSEMOVE, 0, 0);
        SendMessageW(playlist.GetHandle(), WM_LBUTTONUP, 0, 0);
        // The button release ends the drag and gives up the capture.
        EXPECT_EQ(GetCapture(), nullptr);
    }
    std::wstring StatusPart(int part) const {
        wchar_t text[256] = {};
        // Part 0 shows the selected row and the row count, and part 1 shows the list file's name,
        // as StatusBarShowsTheLastSelectedRowAndTheListName checks.
        SendMessageW(playlist.GetStatusBar(), SB_GETTEXTW, part, reinterpret_cast<LPARAM>(text));
        return text;
    }
    // Screen coordinates with integer halves; the main window at (520,0)-(820,200) gives
    // (670,100).
    static POINT CentreOf(HWND window) {
        RECT rect = {};
        GetWindowRect(window, &rect);
        return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    }
    // The middle of a row of the list, on the screen.
    POINT CentreOfRow(int row) const {
        RECT rect = {};
        // LVIR_BOUNDS gives the whole row in list client coordinates; ClientToScreen turns the
        // middle into the point MoveCursorTo needs.
        ListView_GetItemRect(list, row, &rect, LVIR_BOUNDS);
        POINT point = {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
        ClientToScreen(list, &point);
        return point;
    }

    // Declared before playlist, so the owner exists when the playlist window is made and is
    // destroyed after the playlist object.
    RecordingMainWindow main;
    CWndPlayList playlist;
    // Cached by Open, StartHidden and the settings loop; it is only valid for the window made most
    // recently.
    HWND list = nullptr;
    std::wstring m_ini;

private:
    // Its Restore runs in TearDown after the playlist window is gone.
    testing_support::SavedSettings m_savedSettings;
};

TEST_F(PlayListWindowTest, StartUpLoadMarksTheTitleRestoresChecksAndWritesTheListAtTheEnd) {
    // Two entries relative to the list file (one in a subfolder) and one absolute path; the
    // relative ones resolve against the list file's folder, as the expected paths in column 1
    // show.
    const std::wstring canonical = L".\\a.flv\r\n.\\sub\\sm9 b.flv\r\nD:\\x\\c.flv\r\n";
    WriteBytes(PathOf(L"x.m3u"), Utf16FileBytes(canonical));
    // ListCheckState is one digit per row, so "101" ticks rows 0 and 2.
    ASSERT_TRUE(StartHidden("[playlist]\r\nListPath=" + WideToAnsi(PathOf(L"x.m3u")) + "\r\nListCheckState=101\r\n"));
    // The mark is up as soon as the load is started, before the worker has run.
    EXPECT_EQ(WindowText(playlist.GetHandle()), L"VelaPlayer - プレイリスト - 読み込み中...");
    EXPECT_TRUE(playlist.IsLoading());
    // The load-ended command 8000 is the only command sent, because StartHidden sets no close
    // target.
    ASSERT_TRUE(PumpMessagesUntil([&] { return !main.commands.empty(); }));
    EXPECT_EQ(main.commands, std::vector<WPARAM>{8000});
    EXPECT_EQ(WindowText(playlist.GetHandle()), L"VelaPlayer - プレイリスト");
    EXPECT_TRUE(IsWindowEnabled(list));
    EXPECT_EQ(Column(1), (std::vector<std::wstring>{PathOf(L"a.flv"), PathOf(L"sub\\sm9 b.flv"), L"D:\\x\\c.flv"}));
    EXPECT_EQ(Column(0), (std::vector<std::wstring>{L"a.flv", L"sm9 b.flv", L"c.flv"}));
    EXPECT_EQ(playlist.Model().CheckStateText(), L"101");

    // Closing only hides and tells the owner; the list file is written when the window goes.
    WriteBytes(PathOf(L"x.m3u"), "");
    SendMessageW(playlist.GetHandle(), WM_CLOSE, 0, 0);
    // With no close target set, the command list may stay at the single 8000, so the wait accepts
    // one or two entries.
    ASSERT_TRUE(PumpMessagesUntil([&] { return main.commands.size() == 1 || main.commands.size() == 2; }));
    EXPECT_TRUE(IsWindow(playlist.GetHandle()));
    EXPECT_EQ(ReadBytes(PathOf(L"x.m3u")), "");
    playlist.Destroy();
    // Destroy writes the rows back in the same form they were read, byte for byte.
    EXPECT_EQ(ReadBytes(PathOf(L"x.m3u")), Utf16FileBytes(canonical));
    const CIniFile ini(m_ini, L"playlist");
    EXPECT_EQ(ini.ReadString(L"playlist", L"ListCheckState", L""), L"101");
    // The list file lies in the program folder set by SetUp, so its path is stored relative, as
    // ".\x.m3u".
    EXPECT_EQ(ini.ReadString(L"playlist", L"ListPath", L""), L".\\x.m3u");
    // ListDupDelete is written with its default 1 even though the ini never named it.
    EXPECT_EQ(ini.ReadString(L"playlist", L"ListDupDelete", L""), L"1");
}

TEST_F(PlayListWindowTest, AClearWhileTheStartUpLoadRunsKeepsTheListEmpty) {
    std::wstring lines;
    // 1200 entries keep the worker busy long enough for the Clear below to come before the window
    // takes any rows.
    for (int i = 0; i < 1200; ++i) {
        lines += L".\\" + std::to_wstring(i) + L".flv\r\n";
    }
    WriteBytes(PathOf(L"big.m3u"), Utf16FileBytes(lines));
    ASSERT_TRUE(StartHidden("[playlist]\r\nListPath=" + WideToAnsi(PathOf(L"big.m3u")) + "\r\n"));
    // As the command line's clear does, before the window has taken any of the load's rows.
    playlist.Clear(false);
    // The load still reports its end with 8000 after the clear.
    ASSERT_TRUE(PumpMessagesUntil([&] { return !main.commands.empty(); }));
    EXPECT_FALSE(playlist.IsLoading());
    EXPECT_EQ(ListView_GetItemCount(list), 0);
    EXPECT_EQ(playlist.GetFiles().size(), 0u);
}

TEST_F(PlayListWindowTest, AddingAtAPositionKeepsTheOrderAndReplacesDuplicatesAboveIt) {
    Open();
    for (const wchar_t* name : {L"a.flv", L"sm9 b.flv", L"c.flv"}) {
        // Each path is added at the end, in the order given.
        AddPath(PathOf(name));
    }
    WriteBytes(PathOf(L"x.m3u"), Utf16FileBytes(L".\\p.flv\r\n.\\q.flv\r\n"));
    // A path that is not an existing .m3u list is refused with false and leaves the rows alone.
    EXPECT_FALSE(playlist.LoadM3u(PathOf(L"x.flv"), 1));
    // Position 1 puts the list's two rows before sm9 b.flv, in the file's order.
    EXPECT_TRUE(playlist.LoadM3u(PathOf(L"x.m3u"), 1));
    EXPECT_EQ(Column(0), (std::vector<std::wstring>{L"a.flv", L"p.flv", L"q.flv", L"sm9 b.flv", L"c.flv"}));
    // The row of the same video ID above the position goes; the new row still lands before c.flv.
    EXPECT_EQ(playlist.AddFile(PathOf(L"sm9 new.mp4"), 4), 1);
    EXPECT_EQ(Column(0), (std::vector<std::wstring>{L"a.flv", L"p.flv", L"q.flv", L"sm9 new.mp4", L"c.flv"}));
    // The lookup goes by video ID, so a different folder and extension still match the row of sm9.
    EXPECT_TRUE(playlist.IsPathInList(L"D:\\sm9.flv"));
    // Clears the changed mark, so the check below shows that ReplacePath sets it again.
    playlist.NotifyChanged(false);
    EXPECT_EQ(playlist.ReplacePath(PathOf(L"p.flv"), PathOf(L"r.flv")), 1);
    EXPECT_EQ(Column(0)[1], L"r.flv");
    EXPECT_TRUE(playlist.IsChanged());
}

TEST_F(PlayListWindowTest, AnEmptyListStillWritesTheDefaultListFile) {
    Open();
    EXPECT_EQ(playlist.GetListPath(), PathOf(L"default.m3u"));
    playlist.Destroy();
    // An empty list still produces a file holding only the UTF-16 little-endian byte-order mark,
    // FF FE.
    EXPECT_EQ(ReadBytes(PathOf(L"default.m3u")), "\xFF\xFE");
}

// The list view destroys its row images with itself (it has no LVS_SHAREIMAGELISTS); an object that
// destroyed them again at its end would destroy whatever image list the heap has put there since. A
// few lists made after the window are likely to take that place.
TEST_F(PlayListWindowTest, TheRowImagesGoWithTheListAndTheObjectLeavesLaterImageListsAlone) {
    // Declared outside the block, so these image lists exist when the window object's destructor
    // runs at the closing brace.
    std::vector<CImageListHandle> later;
    {
        CWndPlayList other;
        WriteBytes(m_ini, "[playlist]\r\n");
        other.Init(GetPlayerHost(), L"VelaPlayer", m_ini);
        ASSERT_TRUE(other.Show(SW_HIDE));
        HIMAGELIST images = ListView_GetImageList(other.GetListView(), LVSIL_SMALL);
        // Two row images, the plain one (index 0) and the playing mark (index 1) that
        // PlayingMarkByPathOrVideoId checks.
        ASSERT_EQ(ImageList_GetImageCount(images), 2);
        other.Destroy();
        int width = 0;
        int height = 0;
        // The handle no longer answers, because the list view destroyed its image list with
        // itself.
        EXPECT_FALSE(ImageList_GetIconSize(images, &width, &height)) << "the list destroyed its images";
        for (int k = 0; k < 8; ++k) {
            // These are made while the window object still exists, so its destructor runs after
            // they may have taken the freed image list's place.
            later.emplace_back(ImageList_Create(16, 16, ILC_COLOR24 | ILC_MASK, 2, 4));
        }
    }
    for (const CImageListHandle& images : later) {
        int width = 0;
        int height = 0;
        // Every later list still answers, so the destructor left them alone.
        EXPECT_TRUE(ImageList_GetIconSize(images.Get(), &width, &height));
    }
}

TEST_F(PlayListWindowTest, KindDialogMasks) {
    struct Case {
        const wchar_t* typed;
        std::wstring mask;
        std::wstring stored;
    };
    // Each case gives the text typed, the mask DoModal returns and the DirFilter value stored. A
    // label in brackets after a mask is dropped from the mask, and the all-videos label becomes
    // its list of extensions.
    const Case cases[] = {
        {L"*.xml(コメントファイル)", L"*.xml", L"*.xml(コメントファイル)"},
        {L"(全ての動画ファイル)", L"*.flv;*.mp4;*.mpg;*.mpeg;*.avi;*.wmv;*.mov;*.mkv;*.divx;*.ram",
         L"(全ての動画ファイル)"},
        {L"*.mpg;*.mpeg", L"*.mpg;*.mpeg", L"*.mpg;*.mpeg"},
        // An empty box takes every file and leaves the remembered text alone.
        {L"", L"*.*", L"*.mpg;*.mpeg"},
    };
    // An empty ini, so the first dialog opens with an empty box, matching the empty previous.
    WriteBytes(m_ini, "");
    std::wstring previous;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.typed)));
        // A fresh answerer per case types the case's text and presses OK.
        KindDialogAnswerer answerer(c.typed, IDOK);
        EXPECT_EQ(CDlgSelectKind(m_ini).DoModal(main.Handle()), c.mask);
        // Each dialog opens with the text stored by the case before.
        EXPECT_EQ(answerer.FirstText(), previous) << "the last confirmed text comes back";
        EXPECT_EQ(CIniFile(m_ini, L"playlist").ReadString(L"playlist", L"DirFilter", L""), c.stored);
        previous = c.stored;
    }
    // Cancel returns an empty mask and keeps the DirFilter of the last confirmed case.
    KindDialogAnswerer cancel(L"*.flv", IDCANCEL);
    EXPECT_EQ(CDlgSelectKind(m_ini).DoModal(main.Handle()), L"");
    EXPECT_EQ(CIniFile(m_ini, L"playlist").ReadString(L"playlist", L"DirFilter", L""), L"*.mpg;*.mpeg");

    // The dialog class leaves the dialog manager its bytes (Wine keeps them elsewhere and needs none).
    WNDCLASSEXW dialogClass = {};
    dialogClass.cbSize = sizeof(dialogClass);
    ASSERT_TRUE(GetClassInfoExW(GetModuleHandleW(nullptr), L"CWndVelaPlayerDlg", &dialogClass));
    EXPECT_EQ(dialogClass.cbWndExtra, DLGWINDOWEXTRA);
}

TEST_F(PlayListWindowTest, AddMessageAsksForTheKindOfAFolderAndRefusesDuplicates) {
    Open();
    // Hidden, so the owner check below shows that the dialog is owned by the hidden playlist
    // window.
    ShowWindow(playlist.GetHandle(), SW_HIDE);
    MakeFolder(L"tree");
    Touch(L"tree\\sm9 a.flv");
    Touch(L"tree\\b.xml");
    {
        // Cancelling the folder's kind dialog adds nothing and makes AddPath return -1.
        KindDialogAnswerer answerer(nullptr, IDCANCEL);
        EXPECT_EQ(AddPath(PathOf(L"tree")), -1);
        EXPECT_EQ(answerer.Count(), 1);
        EXPECT_EQ(answerer.FirstOwner(), playlist.GetHandle()) << "asked for the hidden playlist window";
        EXPECT_EQ(ListView_GetItemCount(list), 0);
    }
    {
        // The flv mask takes sm9 a.flv and leaves b.xml out.
        KindDialogAnswerer answerer(L"*.flv(flvファイル)", IDOK);
        EXPECT_EQ(AddPath(PathOf(L"tree")), 0);
    }
    EXPECT_EQ(Column(0), std::vector<std::wstring>{L"sm9 a.flv"});
    EXPECT_TRUE(playlist.IsChanged());

    // Clears the log so the search below sees only this add's message.
    ClearLog();
    // With refuse set, the existing sm9 row blocks the add: the call still returns 0, the row
    // count stays 1 and the log names the refused path.
    EXPECT_EQ(AddPath(L"D:\\other\\sm9 copy.mp4", true), 0);
    EXPECT_EQ(ListView_GetItemCount(list), 1);
    EXPECT_NE(LogText().find(L"同じ動画IDの動画が既に登録されています : D:\\other\\sm9 copy.mp4"), std::wstring::npos);
    // Without the test the same ID replaces the row (duplicate delete is on).
    EXPECT_EQ(AddPath(L"D:\\other\\sm9 copy.mp4"), 0);
    // The replacement takes the row's place, so the only row now has the new path.
    EXPECT_EQ(Column(1), std::vector<std::wstring>{L"D:\\other\\sm9 copy.mp4"});
}

TEST_F(PlayListWindowTest, DropsAskOnceForFoldersAndAListFileEndsTheDrop) {
    Open();
    MakeFolder(L"one");
    MakeFolder(L"two");
    Touch(L"one\\a.flv");
    Touch(L"one\\a.xml");
    Touch(L"two\\b.mp4");
    {
        // Two folders in one drop raise one dialog, and its mask applies to both.
        KindDialogAnswerer answerer(L"*.flv;*.mp4", IDOK);
        Drop({PathOf(L"one"), PathOf(L"two")});
        EXPECT_EQ(answerer.Count(), 1);
    }
    EXPECT_EQ(Column(0), (std::vector<std::wstring>{L"a.flv", L"b.mp4"}));
    EXPECT_TRUE(playlist.IsChanged());

    WriteBytes(PathOf(L"x.m3u"), Utf16FileBytes(L".\\listed.flv\r\n"));
    {
        // The changed list is offered for saving first; No leaves the old list file as it is.
        MessageBoxAnswerer answerer({IDNO});
        // The list file in the middle of the drop replaces the rows after the saving question;
        // neither c.flv nor after.flv is added, so only the listed row remains.
        Drop({PathOf(L"c.flv"), PathOf(L"x.m3u"), PathOf(L"after.flv")});
        ASSERT_TRUE(answerer.WaitForCount(1));
        EXPECT_EQ(answerer.Seen()[0].text, L"現在のリストは変更されています。\n変更を保存しますか？");
    }
    EXPECT_EQ(Column(1), std::vector<std::wstring>{PathOf(L"listed.flv")});
    EXPECT_EQ(playlist.GetListPath(), PathOf(L"x.m3u"));
    // The rows now match the opened list file, so the list is not marked changed.
    EXPECT_FALSE(playlist.IsChanged());
}

TEST_F(PlayListWindowTest, RowsDraggedToTheMainWindowPlayToTheDownloadWindowFillItsUrlAndWithinMove) {
    Open();
    // 400x280 at (0,0) keeps the playlist clear of the main window at x 520.
    SetWindowPos(playlist.GetHandle(), HWND_TOP, 0, 0, 400, 280, SWP_NOACTIVATE);
    for (const wchar_t* name : {L"sm9 a.flv", L"b.flv", L"c.flv"}) {
        AddPath(PathOf(name));
    }
    Select({2});
    // Dropping on the main window plays the dragged row: one WM_COPYDATA with the quoted program
    // path and file path.
    DragTo(CentreOf(main.Handle()));
    ASSERT_EQ(main.copyData.size(), 1u);
    EXPECT_EQ(main.copyData[0], L"\"" + GetProgramPath() + L"\" \"" + PathOf(L"c.flv") + L"\"");

    Select({0});
    // Dropping on the download list sends the file name, not the full path.
    DragTo(CentreOf(main.downloadList));
    EXPECT_EQ(main.urlBoxNames, std::vector<std::wstring>{L"sm9 a.flv"});

    // Row 0 dropped on row 2 goes there.
    Select({0});
    const POINT onRow = CentreOfRow(2);
    // Topmost, so the point taken over row 2 is over the playlist and not some other window;
    // SWP_NOMOVE keeps the point valid.
    SetWindowPos(playlist.GetHandle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    DragTo(onRow);
    EXPECT_EQ(Column(0), (std::vector<std::wstring>{L"b.flv", L"c.flv", L"sm9 a.flv"}));
    // A move within the list sends no play request.
    EXPECT_EQ(main.copyData.size(), 1u);
}

TEST_F(PlayListWindowTest, PlayingMarkByPathOrVideoId) {
    Open();
    AddPath(PathOf(L"a.flv"));
    AddPath(PathOf(L"sm9 title.flv"));
    const auto mark = [&](const std::wstring& path) {
        // Returns what the playlist returns for the playing-file message: 0 when a row matched, -1
        // when none did.
        return SendMessageW(playlist.GetHandle(), kMsgPlaylistPlayingFile, reinterpret_cast<WPARAM>(path.c_str()), 0);
    };
    const auto image = [&](int row) {
        LVITEMW item = {};
        item.mask = LVIF_IMAGE;
        item.iItem = row;
        ListView_GetItem(list, &item);
        return item.iImage;
    };
    // Another folder and extension, but the video ID sm9 matches row 1, which gets image 1 and the
    // selection.
    EXPECT_EQ(mark(L"D:\\elsewhere\\sm9.mp4"), 0);
    EXPECT_EQ(image(1), 1);
    EXPECT_EQ(ListView_GetNextItem(list, -1, LVNI_SELECTED), 1);
    // No video ID and a different path match nothing: -1, the mark leaves row 1 and nothing stays
    // selected.
    EXPECT_EQ(mark(L"D:\\elsewhere\\a.flv"), -1);
    EXPECT_EQ(image(1), 0);
    EXPECT_EQ(ListView_GetSelectedCount(list), 0u);
    // The exact path matches row 0 even without a video ID.
    EXPECT_EQ(mark(PathOf(L"a.flv")), 0);
    EXPECT_EQ(image(0), 1);
}

TEST_F(PlayListWindowTest, RenamingTheTitleRenamesTheVideosFilesTogether) {
    Open();
    // The sm9 family, a different ID (sm10), files without an ID sharing the stem 旅行, and 旅行記,
    // whose stem only begins the same way.
    for (const wchar_t* name : {L"旅行(sm9).flv", L"旅行(sm9).xml", L"旅行(sm9)[owner].xml", L"旅行(sm9).txt",
                                L"旅行(sm10).flv", L"旅行.flv", L"旅行.xml", L"旅行記.flv"}) {
        Touch(name);
    }
    AddPath(PathOf(L"旅行(sm9).flv"));
    AddPath(PathOf(L"旅行(sm9).xml"));
    AddPath(PathOf(L"旅行.flv"));
    // Ends a label edit with the new text. The handler returns FALSE, so the list view does not
    // apply the label itself; the row text shown below comes from the playlist.
    const auto endEdit = [&](int row, const std::wstring& text) {
        NMLVDISPINFOW info = {};
        info.item.iItem = row;
        info.item.pszText = const_cast<wchar_t*>(text.c_str());
        return Notify(LVN_ENDLABELEDITW, &info.hdr);
    };
    // The duplicate rule keeps one row per video ID: the comment file's row replaced the video's.
    ASSERT_EQ(Column(0), (std::vector<std::wstring>{L"旅行(sm9).xml", L"旅行.flv"}));
    // The title change renames every file carrying sm9 and leaves the sm10, stem-only and 旅行記
    // files alone.
    EXPECT_EQ(endEdit(0, L"温泉(sm9).xml"), FALSE);
    for (const wchar_t* name : {L"温泉(sm9).flv", L"温泉(sm9).xml", L"温泉(sm9)[owner].xml", L"温泉(sm9).txt",
                                L"旅行(sm10).flv", L"旅行.flv", L"旅行記.flv"}) {
        EXPECT_TRUE(FileExists(PathOf(name))) << testing::PrintToString(std::wstring(name));
    }
    EXPECT_EQ(Column(0), (std::vector<std::wstring>{L"温泉(sm9).xml", L"旅行.flv"}));
    // Four renames, one per sm9 file, are reported to the main window.
    EXPECT_EQ(main.renames.size(), 4u);

    // Without a video ID only the files of the same stem follow: not "旅行記.flv".
    EXPECT_EQ(endEdit(1, L"紅葉.flv"), FALSE);
    EXPECT_TRUE(FileExists(PathOf(L"紅葉.flv")));
    EXPECT_TRUE(FileExists(PathOf(L"紅葉.xml")));
    EXPECT_TRUE(FileExists(PathOf(L"旅行記.flv")));
    EXPECT_TRUE(FileExists(PathOf(L"旅行(sm10).flv")));
    // The row's path follows its renamed file.
    EXPECT_EQ(Column(1)[1], PathOf(L"紅葉.flv"));

    // Only the video ID or the extension changed: nothing is renamed.
    ClearLog();
    // The title part is the same, so nothing is renamed, the row's file keeps its name and the log
    // says so.
    EXPECT_EQ(endEdit(0, L"温泉(sm11).mp4"), FALSE);
    EXPECT_TRUE(FileExists(PathOf(L"温泉(sm9).xml")));
    EXPECT_NE(LogText().find(L"◆ファイル名内のタイトル部分に変更が見つかりません"), std::wstring::npos);
}

TEST_F(PlayListWindowTest, DeletingFilesTakesOnlyTheSameVideoIdOrStem) {
    Open();
    // gone.flv and keep.flv are never created; gone.flv makes one delete fail and keep.flv is not
    // selected.
    for (const wchar_t* name : {L"sm9 a.flv", L"sm9 a.xml", L"sm9 other title.txt", L"sm90 a.flv", L"movie.flv",
                                L"movie.xml", L"movie2.flv", L"my movie.flv"}) {
        Touch(name);
    }
    AddPath(PathOf(L"sm9 a.flv"));
    AddPath(PathOf(L"movie.flv"));
    AddPath(PathOf(L"gone.flv"));
    AddPath(PathOf(L"keep.flv"));
    Select({0, 1, 2});
    // Yes confirms the delete, and OK closes the report of the paths that could not be deleted.
    MessageBoxAnswerer answerer({IDYES, IDOK});
    Command(IDM_PL_DELETE_FILES);
    ASSERT_TRUE(answerer.WaitForCount(2));
    const std::vector<SeenMessageBox> seen = answerer.Seen();
    // Only gone.flv, the missing file, is in the failure report, with a line break after each
    // path.
    EXPECT_EQ(seen[1].text, L"以下のファイルの削除に失敗しました\n\n" + PathOf(L"gone.flv") + L"\n");
    for (const wchar_t* name : {L"sm9 a.flv", L"sm9 a.xml", L"sm9 other title.txt", L"movie.flv", L"movie.xml"}) {
        // Deleted: every file with the video ID sm9, and the files whose stem is exactly movie.
        EXPECT_FALSE(FileExists(PathOf(name))) << testing::PrintToString(std::wstring(name));
    }
    for (const wchar_t* name : {L"sm90 a.flv", L"movie2.flv", L"my movie.flv"}) {
        // Kept: sm90 has a different ID, and movie2 and my movie have different stems.
        EXPECT_TRUE(FileExists(PathOf(name))) << testing::PrintToString(std::wstring(name));
    }
    // The rows whose files went are removed; gone.flv's row stays because its delete failed, and
    // keep.flv was not selected.
    EXPECT_EQ(Column(0), (std::vector<std::wstring>{L"gone.flv", L"keep.flv"}));
}

TEST_F(PlayListWindowTest, FindStepsThroughMatchesAndSelectsAll) {
    Open();
    for (const wchar_t* name : {L"Apple.flv", L"b.flv", L"apple pie.flv", L"c.flv"}) {
        AddPath(PathOf(name));
    }
    // Opens the find dialog without blocking; its handle comes from GetDialogWindow.
    Command(IDM_PL_FIND);
    HWND dialog = playlist.GetDialogWindow();
    ASSERT_NE(dialog, nullptr);
    // chx1 is the select-all box, by its label; edt1 holds the search text and chx2 is match case.
    EXPECT_EQ(WindowText(GetDlgItem(dialog, chx1)), L"一致項目を選択状態にする(&S)");
    SetDlgItemTextW(dialog, edt1, L"apple");
    const auto findNext = [&] { SendMessageW(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0); };
    const auto selected = [&] { return ListView_GetNextItem(list, -1, LVNI_SELECTED); };
    // Matching ignores case by default, so the first find selects Apple.flv in row 0.
    findNext();
    EXPECT_EQ(selected(), 0);
    // Find down steps to the next match below, apple pie.flv in row 2.
    Command(IDM_PL_FIND_DOWN);
    EXPECT_EQ(selected(), 2);
    {
        MessageBoxAnswerer answerer({IDOK}, WithCaption(L"VelaPlayer"));
        // No match below row 2, so the end-of-search message comes and the selection stays.
        Command(IDM_PL_FIND_DOWN);
        ASSERT_TRUE(answerer.WaitForCount(1));
        EXPECT_EQ(answerer.Seen()[0].text, L"最後まで検索しました。");
    }
    // After that message the next find down starts again from the top.
    Command(IDM_PL_FIND_DOWN);
    EXPECT_EQ(selected(), 0);
    // Up from a fresh start begins at the last row and reaches row 0.
    {
        MessageBoxAnswerer answerer({IDOK}, WithCaption(L"VelaPlayer"));
        Command(IDM_PL_FIND_UP);
        ASSERT_TRUE(answerer.WaitForCount(1));
        EXPECT_EQ(answerer.Seen()[0].text, L"先頭まで検索しました。");
    }
    // Up from the bottom finds row 2 first, then row 0.
    Command(IDM_PL_FIND_UP);
    EXPECT_EQ(selected(), 2);
    Command(IDM_PL_FIND_UP);
    EXPECT_EQ(selected(), 0);

    // Match case finds only the capital one; the select-all box selects every match at once.
    CheckDlgButton(dialog, chx2, BST_CHECKED);
    CheckDlgButton(dialog, chx1, BST_CHECKED);
    SetDlgItemTextW(dialog, edt1, L"Apple");
    {
        MessageBoxAnswerer answerer({IDOK}, WithCaption(L"VelaPlayer"));
        findNext();
        ASSERT_TRUE(answerer.WaitForCount(1));
        EXPECT_EQ(answerer.Seen()[0].text, L"一致した1項目を選択状態にしました。");
    }
    EXPECT_EQ(GetSelectedListItems(list), (std::vector<int>{0}));
    CheckDlgButton(dialog, chx2, BST_UNCHECKED);
    {
        MessageBoxAnswerer answerer({IDOK}, WithCaption(L"VelaPlayer"));
        // Match case off: both apple rows are selected in one step.
        findNext();
        ASSERT_TRUE(answerer.WaitForCount(1));
        EXPECT_EQ(answerer.Seen()[0].text, L"一致した2項目を選択状態にしました。");
    }
    EXPECT_EQ(GetSelectedListItems(list), (std::vector<int>{0, 2}));
    EXPECT_FALSE(playlist.GetMatchCase());
    // Cancel closes the dialog, and the playlist forgets its handle.
    SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    EXPECT_TRUE(PumpMessagesUntil([&] { return playlist.GetDialogWindow() == nullptr; }));
}

TEST_F(PlayListWindowTest, RowCommandsAndKeysChangeRowsTicksAndSelection) {
    Open();
    // The key that is pressed instead of a command; None sends the case's command.
    enum Key { None, Delete, ShiftDelete, CtrlA };
    struct Case {
        const char* name;
        UINT command;
        Key key;
        std::wstring ticks;
        std::vector<int> selected;
        int focus;
        std::vector<std::wstring> rowsAfter;
        std::wstring ticksAfter;
        std::vector<int> selectedAfter;
        bool changed;
    };
    const std::vector<std::wstring> abcd = {L"a.flv", L"b.xml", L"c.flv", L"d.xml"};
    // ticks holds one digit per row, with '1' for ticked. For "down", rows a,b,c,d with ticks 0110
    // and a and c selected: the block a,c moves to after b, giving b,a,c,d, ticks 1010 and rows 1
    // and 2 selected. For "remove", rows b and c go and the focused d stays selected at index 1.
    const Case cases[] = {
        {"select all", IDM_PL_SELECT_ALL, None, L"0000", {1}, 1, abcd, L"0000", {0, 1, 2, 3}, false},
        {"Ctrl+A", 0, CtrlA, L"0000", {1}, 1, abcd, L"0000", {0, 1, 2, 3}, false},
        {"select the comment files", IDM_PL_SELECT_COMMENTS, None, L"0000", {0}, 0, abcd, L"0000", {1, 3}, false},
        {"untick all", IDM_PL_UNCHECK_ALL, None, L"0110", {2}, 2, abcd, L"0000", {2}, false},
        {"invert the selection", IDM_PL_INVERT_SELECTION, None, L"0000", {0, 2}, 2, abcd, L"0000", {1, 3}, false},
        // The selected rows move as one block, their ticks with them.
        {"up",
         IDM_PL_MOVE_UP,
         None,
         L"0110",
         {1, 3},
         3,
         {L"b.xml", L"d.xml", L"a.flv", L"c.flv"},
         L"1001",
         {0, 1},
         true},
        {"up with the first row selected", IDM_PL_MOVE_UP, None, L"0110", {0, 2}, 2, abcd, L"0110", {0, 2}, false},
        {"down",
         IDM_PL_MOVE_DOWN,
         None,
         L"0110",
         {0, 2},
         2,
         {L"b.xml", L"a.flv", L"c.flv", L"d.xml"},
         L"1010",
         {1, 2},
         true},
        {"down with the last row selected", IDM_PL_MOVE_DOWN, None, L"0000", {3}, 3, abcd, L"0000", {3}, false},
        // The focused row, not among the removed ones, is selected afterwards.
        {"remove", IDM_PL_REMOVE, None, L"0101", {1, 2}, 3, {L"a.flv", L"d.xml"}, L"01", {1}, true},
        {"Delete", 0, Delete, L"0000", {0, 2}, 1, {L"b.xml", L"d.xml"}, L"00", {0}, true},
        // Shift+Delete asks first; No leaves everything.
        {"Shift+Delete answered No", 0, ShiftDelete, L"0000", {1}, 1, abcd, L"0000", {1}, false},
    };
    // Sets the high bit (0x80) of Shift or Ctrl in this thread's key state, so the list's key
    // handler sees the key as held, then sends the key and releases the modifiers.
    const auto pressKey = [&](Key key) {
        BYTE keys[256] = {};
        keys[VK_SHIFT] = key == ShiftDelete ? 0x80 : 0;
        keys[VK_CONTROL] = key == CtrlA ? 0x80 : 0;
        SetKeyboardState(keys);
        SendMessageW(list, WM_KEYDOWN, key == CtrlA ? 'A' : VK_DELETE, 0);
        keys[VK_SHIFT] = keys[VK_CONTROL] = 0;
        SetKeyboardState(keys);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the same four rows.
        playlist.Clear(false);
        for (const std::wstring& name : abcd) {
            AddPath(PathOf(name));
        }
        for (int row = 0; row < 4; ++row) {
            ListView_SetCheckState(list, row, c.ticks[static_cast<size_t>(row)] == L'1');
        }
        Select(c.selected);
        // Applied after Select, which focuses the last selected row, so the focus can rest on a
        // row outside the selection.
        ListView_SetItemState(list, c.focus, LVIS_FOCUSED, LVIS_FOCUSED);
        // Clears the changed mark, so the check at the end shows only what the command did.
        playlist.NotifyChanged(false);
        if (c.key == ShiftDelete) {
            // Shift+Delete asks before deleting; No ends it with nothing changed.
            MessageBoxAnswerer answerer({IDNO});
            pressKey(c.key);
            ASSERT_TRUE(answerer.WaitForCount(1));
            EXPECT_EQ(answerer.Seen()[0].text,
                      L"選択している項目の削除と関連するファイルをゴミ箱に移動します。\nよろしいですか？"
                      L"\n\n※「関連するファイル」とは同じIDが名前に含まれるファイルです");
        } else if (c.key != None) {
            pressKey(c.key);
        } else {
            Command(c.command);
        }
        EXPECT_EQ(Column(0), c.rowsAfter);
        EXPECT_EQ(playlist.Model().CheckStateText(), c.ticksAfter);
        EXPECT_EQ(GetSelectedListItems(list), c.selectedAfter);
        EXPECT_EQ(playlist.IsChanged(), c.changed);
    }

    // Editing a name starts on the first selected row with the title part selected.
    playlist.Clear(false);
    AddPath(PathOf(L"b.flv"));
    AddPath(PathOf(L"旅行 記(sm9).flv"));
    Select({1});
    Command(IDM_PL_EDIT_NAME);
    HWND edit = ListView_GetEditControl(list);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(WindowText(edit), L"旅行 記(sm9).flv");
    DWORD start = 0;
    DWORD end = 0;
    // The title part 旅行 記 is four characters before (sm9), so the edit selects 0 to 4; the
    // selection is set after the edit box appears, hence the pumping.
    ASSERT_TRUE(PumpMessagesUntil([&] {
        SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        return start == 0 && end == 4;
    })) << start
        << "-" << end;
    SendMessageW(list, LVM_CANCELEDITLABEL, 0, 0);
    EXPECT_EQ(Column(0), (std::vector<std::wstring>{L"b.flv", L"旅行 記(sm9).flv"}));
}

TEST_F(PlayListWindowTest, ListFileCommandsSaveAsAskBeforeClearingStartAndOpenLists) {
    // Saved so the folder can be set back at the end, after the file dialogs have moved it.
    wchar_t current[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, current);
    Open();
    AddPath(PathOf(L"a.flv"));
    AddPath(PathOf(L"b.flv"));
    const std::wstring saved = PathOf(L"saved.m3u");

    // Save as: the name without its extension gets ".m3u"; the list is that file from now on.
    {
        // The name is typed without an extension into the save dialog, and OK is pressed.
        MessageBoxAnswerer answerer({IDOK}, TypingFileNames({PathOf(L"saved")}));
        Command(IDM_PL_SAVE_AS);
        ASSERT_TRUE(answerer.WaitForCount(1));
    }
    // The rows are saved relative to the list file's folder.
    EXPECT_EQ(ReadBytes(saved), Utf16FileBytes(L".\\a.flv\r\n.\\b.flv\r\n"));
    EXPECT_EQ(playlist.GetListPath(), saved);
    // The status bar's second part shows the list file's name after a leading space.
    EXPECT_EQ(StatusPart(1), L" saved.m3u");
    EXPECT_FALSE(playlist.IsChanged());

    // Clear asks with the list's name; No keeps the rows, Yes empties the list (not the file).
    const std::wstring clearQuestion = L"[saved.m3u]\nこのファイルのリストデータを全てクリアしますか？";
    // No first, then Yes, against the same two rows.
    for (int button : {IDNO, IDYES}) {
        SCOPED_TRACE(button);
        MessageBoxAnswerer answerer({button});
        Command(IDM_PL_CLEAR);
        ASSERT_TRUE(answerer.WaitForCount(1));
        EXPECT_EQ(answerer.Seen()[0].text, clearQuestion);
        EXPECT_EQ(answerer.Seen()[0].caption, L"VelaPlayer");
        EXPECT_EQ(ListView_GetItemCount(list), button == IDNO ? 2 : 0);
        EXPECT_EQ(playlist.IsChanged(), button == IDYES);
    }
    // Clearing leaves the list file as it was.
    EXPECT_EQ(ReadBytes(saved), Utf16FileBytes(L".\\a.flv\r\n.\\b.flv\r\n"));

    // New: the changed list is saved on Yes, then the new name is the list, empty and not yet written.
    AddPath(PathOf(L"c.flv"));
    {
        // Yes saves the changed list, then the new name is typed into the file dialog.
        MessageBoxAnswerer answerer({IDYES, IDOK}, TypingFileNames({PathOf(L"new")}));
        Command(IDM_PL_NEW);
        ASSERT_TRUE(answerer.WaitForCount(2));
        EXPECT_EQ(answerer.Seen()[0].text, L"現在のリストは変更されています。\n変更を保存しますか？");
    }
    // The save came after the clear and the add, so saved.m3u now holds only c.flv.
    EXPECT_EQ(ReadBytes(saved), Utf16FileBytes(L".\\c.flv\r\n"));
    EXPECT_EQ(ListView_GetItemCount(list), 0);
    EXPECT_EQ(playlist.GetListPath(), PathOf(L"new.m3u"));
    EXPECT_EQ(StatusPart(1), L" new.m3u");
    // The new list is not written until it is saved.
    EXPECT_FALSE(FileExists(PathOf(L"new.m3u")));

    // Open: No to saving, then the chosen list's rows, unchanged; a cancelled dialog changes nothing.
    {
        MessageBoxAnswerer answerer({IDNO, IDOK}, TypingFileNames({saved}));
        Command(IDM_PL_OPEN);
        ASSERT_TRUE(answerer.WaitForCount(2));
    }
    EXPECT_EQ(Column(1), std::vector<std::wstring>{PathOf(L"c.flv")});
    EXPECT_EQ(playlist.GetListPath(), saved);
    EXPECT_FALSE(playlist.IsChanged());
    EXPECT_FALSE(FileExists(PathOf(L"new.m3u")));
    {
        // Cancel on the file dialog; with the list unchanged, no saving question comes first.
        MessageBoxAnswerer answerer({IDCANCEL});
        Command(IDM_PL_OPEN);
        ASSERT_TRUE(answerer.WaitForCount(1));
        EXPECT_EQ(answerer.Seen().size(), 1u) << "an unchanged list is not offered for saving";
    }
    EXPECT_EQ(Column(1), std::vector<std::wstring>{PathOf(L"c.flv")});
    EXPECT_EQ(playlist.GetListPath(), saved);
    // The file dialogs move the current folder, which would keep the test's folder from being removed.
    SetCurrentDirectoryW(current);
}

TEST_F(PlayListWindowTest, SettingsPlaceTheWindowAndStoreTheListPathRelativeOnlyBelowTheProgramFolder) {
    // prog is the program folder; sub lies below it.
    MakeFolder(L"prog");
    MakeFolder(L"prog\\sub");
    // A neighbour of the program folder whose name begins with the program folder's name.
    MakeFolder(L"progX");
    GetAppSettings().programFolder = PathOf(L"prog");
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    struct Case {
        const wchar_t* list;
        std::string listSetting;
        std::string placement;
        RECT expected;
        std::wstring stored;
    };
    // Worked case: Left=30000 with Width=500 is pulled back so the right edge meets the screen
    // edge, giving left = screen width minus 500. On a 1920x1080 screen the centred case gives
    // (760,400)-(1160,680).
    const Case cases[] = {
        {L"prog\\sub\\a.m3u",
         ".\\sub\\a.m3u",
         "Left=30\r\nTop=40\r\nWidth=500\r\nHeight=300\r\n",
         {30, 40, 530, 340},
         L".\\sub\\a.m3u"},
        // Both position keys unset: centred.
        {L"progX\\b.m3u",
         WideToAnsi(PathOf(L"progX\\b.m3u")),
         "Width=400\r\nHeight=280\r\n",
         {(screenWidth - 400) / 2, (screenHeight - 280) / 2, (screenWidth + 400) / 2, (screenHeight + 280) / 2},
         PathOf(L"progX\\b.m3u")},
        // Off the screen: brought back onto it.
        {L"prog\\c.m3u",
         WideToAnsi(PathOf(L"prog\\c.m3u")),
         "Left=30000\r\nTop=40\r\nWidth=500\r\nHeight=300\r\n",
         {screenWidth - 500, 40, screenWidth, 340},
         L".\\c.m3u"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.list)));
        // One relative entry, which resolves against the list file's own folder.
        WriteBytes(PathOf(c.list), Utf16FileBytes(L".\\x.flv\r\n"));
        WriteBytes(m_ini, "[playlist]\r\nListPath=" + c.listSetting + "\r\n" + c.placement +
                              "ColumnWidthFileName=120\r\nColumnWidthFilePath=240\r\n");
        // The same object is made again on each pass; Destroy at the end of the loop ends the
        // previous window.
        playlist.Init(GetPlayerHost(), L"VelaPlayer", m_ini);
        ASSERT_TRUE(playlist.Show(SW_SHOWNOACTIVATE));
        list = playlist.GetListView();
        ASSERT_TRUE(PumpMessagesUntil([this] { return !playlist.IsLoading() && IsWindowVisible(list); }));
        EXPECT_EQ(playlist.GetListPath(), PathOf(c.list));
        EXPECT_EQ(Column(1), std::vector<std::wstring>{GetDirectoryPath(PathOf(c.list)) + L"x.flv"});
        RECT rect = {};
        GetWindowRect(playlist.GetHandle(), &rect);
        EXPECT_EQ(std::vector<LONG>({rect.left, rect.top, rect.right, rect.bottom}),
                  std::vector<LONG>({c.expected.left, c.expected.top, c.expected.right, c.expected.bottom}));
        // Column widths come from ColumnWidthFileName and ColumnWidthFilePath.
        EXPECT_EQ(ListView_GetColumnWidth(list, 0), 120);
        EXPECT_EQ(ListView_GetColumnWidth(list, 1), 240);

        // The replies: the list view, and the list path's text.
        EXPECT_EQ(reinterpret_cast<HWND>(SendMessageW(playlist.GetHandle(), kMsgPlaylistListHandle, 0, 0)), list);
        const auto* listPath =
            reinterpret_cast<const wchar_t*>(SendMessageW(playlist.GetHandle(), kMsgPlaylistListPath, 0, 0));
        ASSERT_NE(listPath, nullptr);
        // The reply points at the playlist's own path text, which holds the full list path.
        EXPECT_EQ(std::wstring(listPath), PathOf(c.list));

        playlist.Destroy();
        const CIniFile ini(m_ini, L"playlist");
        // Relative only below prog: progX starts with the same letters but is stored as an
        // absolute path.
        EXPECT_EQ(ini.ReadString(L"playlist", L"ListPath", L""), c.stored);
        // The window's place is stored as left, top, width and height; width and height are right
        // minus left and bottom minus top.
        EXPECT_EQ(std::vector<int>({ini.ReadInt(L"playlist", L"left", 0), ini.ReadInt(L"playlist", L"top", 0),
                                    ini.ReadInt(L"playlist", L"width", 0), ini.ReadInt(L"playlist", L"height", 0)}),
                  std::vector<int>({static_cast<int>(c.expected.left), static_cast<int>(c.expected.top),
                                    static_cast<int>(c.expected.right - c.expected.left),
                                    static_cast<int>(c.expected.bottom - c.expected.top)}));
        EXPECT_EQ(ini.ReadInt(L"playlist", L"ColumnWidthFileName", 0), 120);
        EXPECT_EQ(ini.ReadInt(L"playlist", L"ColumnWidthFilePath", 0), 240);
    }
}

TEST_F(PlayListWindowTest, ColumnClicksSortAndMarkTheDirection) {
    Open();
    // The folders b, a and c give name order x,y,z and path order a\z, b\x, c\y, so the two sorts
    // differ.
    for (const wchar_t* name : {L"b\\x.flv", L"a\\z.flv", L"c\\y.flv"}) {
        AddPath(PathOf(name));
    }
    const auto click = [&](int column) {
        NMLISTVIEW info = {};
        info.iSubItem = column;
        Notify(LVN_COLUMNCLICK, &info.hdr);
    };
    const bool changed = playlist.IsChanged();
    // The first click on a column sorts ascending and puts the up arrow on its header.
    click(0);
    EXPECT_EQ(Column(0), (std::vector<std::wstring>{L"x.flv", L"y.flv", L"z.flv"}));
    EXPECT_EQ(GetListColumnText(list, 0), L"ファイル名 ↑");
    // A second click on the same column reverses the order and the arrow.
    click(0);
    EXPECT_EQ(Column(0), (std::vector<std::wstring>{L"z.flv", L"y.flv", L"x.flv"}));
    EXPECT_EQ(GetListColumnText(list, 0), L"ファイル名 ↓");
    // Sorting by path gives z,x,y; the mark moves to column 1 and leaves column 0's header bare.
    click(1);
    EXPECT_EQ(Column(0), (std::vector<std::wstring>{L"z.flv", L"x.flv", L"y.flv"}));
    EXPECT_EQ(GetListColumnText(list, 0), L"ファイル名");
    EXPECT_EQ(GetListColumnText(list, 1), L"パス ↑");
    EXPECT_EQ(playlist.IsChanged(), changed) << "sorting does not mark the list changed";
}

TEST_F(PlayListWindowTest, CopyingJoinsTheSelectedRowsAsTheProgramsOwnCopy) {
    Open();
    for (const wchar_t* name : {L"旅行(sm1).flv", L"no id.flv", L"温泉(sm3).mp4"}) {
        AddPath(PathOf(name));
    }
    Select({0, 1, 2});
    // The watch URL prefix for the configured country; the video ID is appended to it.
    const std::wstring watch = GetWatchUrl(GetAppSettings().Country);
    struct Case {
        UINT command;
        std::wstring text;
    };
    // A row without a video ID gives an empty line for the ID and the URL; no break after the last.
    const Case cases[] = {
        {IDM_PL_COPY_ID, L"sm1\n\nsm3"},
        {IDM_PL_COPY_URL, watch + L"sm1\n\n" + watch + L"sm3"},
        {IDM_PL_COPY_TITLE, L"旅行\nno id\n温泉"},
        {IDM_PL_COPY_NAME, L"旅行(sm1).flv\nno id.flv\n温泉(sm3).mp4"},
        {IDM_PL_COPY_PATH, PathOf(L"旅行(sm1).flv") + L"\n" + PathOf(L"no id.flv") + L"\n" + PathOf(L"温泉(sm3).mp4")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // Reset before each command, so every copy has to set the mark again on its own.
        DownloadOwnClipboardWrite() = false;
        Command(c.command);
        EXPECT_EQ(ClipboardText(), c.text);
        EXPECT_TRUE(DownloadOwnClipboardWrite()) << "the download window's watch skips the program's own copy";
    }
    // Ctrl+C in the list copies the watch URLs.
    Select({2});
    // Ctrl is set held in the thread's key state for the key handler, then released.
    BYTE keys[256] = {};
    keys[VK_CONTROL] = 0x80;
    SetKeyboardState(keys);
    SendMessageW(list, WM_KEYDOWN, 'C', 0);
    keys[VK_CONTROL] = 0;
    SetKeyboardState(keys);
    EXPECT_EQ(ClipboardText(), watch + L"sm3");

    // Another program holds the clipboard: nothing is copied, and the watch's next copy is not skipped.
    DownloadOwnClipboardWrite() = false;
    // The copy fails while another window holds the clipboard, so the mark stays unset and the
    // clipboard keeps the last text.
    WhileClipboardIsHeldElsewhere([&] { Command(IDM_PL_COPY_NAME); });
    EXPECT_FALSE(DownloadOwnClipboardWrite());
    EXPECT_EQ(ClipboardText(), watch + L"sm3");
    // Empties the clipboard so the test's text does not remain there.
    if (OpenClipboard(nullptr)) {
        EmptyClipboard();
        CloseClipboard();
    }
}

TEST_F(PlayListWindowTest, MenuStateFollowsRowsSelectionAndTheList) {
    Open();
    HMENU bar = GetMenu(playlist.GetHandle());
    HMENU popup = GetSubMenu(playlist.GetListPopup(), 0);
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(popup, nullptr);
    // rowItems are on whenever the list has rows; selectedItems need a selection; twoRowItems are
    // on only in the two-row case; alwaysItems are on in every case, even with the list disabled.
    const std::vector<UINT> rowItems = {1040, 1050, 1600, 1150, 1151, 1153};
    const std::vector<UINT> selectedItems = {1100, 1120, 1200, 1210, 1220, 1250, 1260, 1270, 1280, 1290, 1500, 1510};
    const std::vector<UINT> twoRowItems = {1300, 1310, 1400};
    const std::vector<UINT> alwaysItems = {1001, 1010, 1020, 1030, 1090, 1152, 1700, 1710, 1720, 1900, 1910, 1920};
    struct Case {
        const char* name;
        int rows;
        std::vector<int> selected;
        bool listEnabled;
        bool rowsOn, selectedOn, twoOn;
    };
    const Case cases[] = {
        {"no rows", 0, {}, true, false, false, false},
        {"a row, none selected", 1, {}, true, true, false, false},
        {"the only row selected", 1, {0}, true, true, true, false},
        {"one of two rows selected", 2, {1}, true, true, true, true},
        // As while the start-up load runs.
        {"the list disabled", 2, {1}, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        playlist.Clear(false);
        for (int i = 0; i < c.rows; ++i) {
            AddPath(PathOf(L"f" + std::to_wstring(i) + L".flv"));
        }
        Select(c.selected);
        // A disabled list, as during the start-up load, turns off every item that depends on the
        // rows.
        EnableWindow(list, c.listEnabled ? TRUE : FALSE);
        NMLISTVIEW change = {};
        // The item-changed notification makes the playlist update the menu state.
        Notify(LVN_ITEMCHANGED, &change.hdr);
        for (HMENU menu : {bar, popup}) {
            const bool isPopup = menu == popup;
            const auto check = [&](const std::vector<UINT>& ids, bool on) {
                for (UINT id : ids) {
                    const UINT state = GetMenuState(menu, id, MF_BYCOMMAND);
                    // GetMenuState returns -1 for an id the menu lacks; only the context menu may
                    // lack one.
                    if (state == static_cast<UINT>(-1)) {
                        EXPECT_TRUE(isPopup) << id << " is missing from the menu bar";
                        continue;
                    }
                    // The context menu's delete-with-files stays enabled.
                    const bool expected = on || (isPopup && id == IDM_PL_DELETE_FILES);
                    EXPECT_EQ((state & MF_GRAYED) == 0, expected) << id << (isPopup ? " in the context menu" : "");
                }
            };
            check(rowItems, c.rowsOn);
            check(selectedItems, c.selectedOn);
            check(twoRowItems, c.twoOn);
            check(alwaysItems, true);
        }
    }
    // Enabled again for the settings checks below.
    EnableWindow(list, TRUE);

    // The settings items carry check marks; without sorting headers the header is no button.
    const auto checked = [&](UINT id) { return (GetMenuState(bar, id, MF_BYCOMMAND) & MF_CHECKED) != 0; };
    // Defaults: auto save off, duplicate delete on, sorting headers on, so the header has
    // HDS_BUTTONS.
    EXPECT_FALSE(checked(IDM_PL_AUTO_SAVE));
    EXPECT_TRUE(checked(IDM_PL_DUP_DELETE));
    EXPECT_FALSE(checked(IDM_PL_NO_SORT_HEADER));
    HWND header = ListView_GetHeader(list);
    EXPECT_NE(GetWindowLongPtrW(header, GWL_STYLE) & HDS_BUTTONS, 0);
    // Each setting is toggled once.
    for (UINT id : {IDM_PL_AUTO_SAVE, IDM_PL_DUP_DELETE, IDM_PL_NO_SORT_HEADER}) {
        Command(id);
    }
    EXPECT_TRUE(checked(IDM_PL_AUTO_SAVE));
    EXPECT_FALSE(checked(IDM_PL_DUP_DELETE));
    EXPECT_TRUE(checked(IDM_PL_NO_SORT_HEADER));
    EXPECT_NE(GetWindowLongPtrW(list, GWL_STYLE) & LVS_NOSORTHEADER, 0);
    EXPECT_EQ(GetWindowLongPtrW(header, GWL_STYLE) & HDS_BUTTONS, 0);
    // Toggled back, so sorting headers are on again and the stored value is 0.
    Command(IDM_PL_NO_SORT_HEADER);
    EXPECT_EQ(GetWindowLongPtrW(list, GWL_STYLE) & LVS_NOSORTHEADER, 0);
    EXPECT_NE(GetWindowLongPtrW(header, GWL_STYLE) & HDS_BUTTONS, 0);
    playlist.Destroy();
    const CIniFile ini(m_ini, L"playlist");
    // Destroy stores the final state of each setting.
    EXPECT_EQ(ini.ReadString(L"playlist", L"ListAutoSave", L""), L"1");
    EXPECT_EQ(ini.ReadString(L"playlist", L"ListDupDelete", L""), L"0");
    EXPECT_EQ(ini.ReadString(L"playlist", L"ListNoSortHeader", L""), L"0");
}

TEST_F(PlayListWindowTest, StatusBarShowsTheLastSelectedRowAndTheListName) {
    Open();
    // Nothing selected shows a dash in place of the row number, then the row count.
    EXPECT_EQ(StatusPart(0), L"  - / 0");
    EXPECT_EQ(StatusPart(1), L" default.m3u");
    for (const wchar_t* name : {L"a.flv", L"b.flv", L"c.flv"}) {
        AddPath(PathOf(name));
    }
    EXPECT_EQ(StatusPart(0), L"  - / 3");
    Select({0, 2});
    // Rows 0 and 2 selected show 3, the one-based number of the last selected row.
    EXPECT_EQ(StatusPart(0), L" 3 / 3");
    Select({1});
    EXPECT_EQ(StatusPart(0), L" 2 / 3");
    Select({});
    EXPECT_EQ(StatusPart(0), L"  - / 3");
}

TEST_F(PlayListWindowTest, AutoSaveWritesTheListAfterAChangeAndEveryChangeTellsThePage) {
    // Turns auto save on through the ini before the window opens.
    Open("ListAutoSave=1\r\n");
    ASSERT_TRUE(playlist.GetAutoSave());
    const std::wstring listFile = PathOf(L"default.m3u");
    // Clears scripts sent before this point, so only the add's script is counted.
    main.scripts.clear();
    AddPath(PathOf(L"a.flv"));
    EXPECT_TRUE(playlist.IsChanged());
    // Every change sends the page's change script to the main window, with its language.
    EXPECT_EQ(main.scripts, (std::vector<std::pair<std::wstring, std::wstring>>{
                                {L"vp.onChangePlayList();%__SILENT__%", L"JavaScript"}}));
    // The save is delayed, so right after the change the file is not yet there.
    EXPECT_FALSE(FileExists(listFile)) << "the save waits for further changes";
    // Waits up to 10000 ms for the delayed save.
    ASSERT_TRUE(PumpMessagesUntil([&] { return ReadBytes(listFile) == Utf16FileBytes(L".\\a.flv\r\n"); }, 10000));
    EXPECT_FALSE(playlist.IsChanged());

    // A change after the save is saved too: the newest rows end up in the file.
    AddPath(PathOf(L"b.flv"));
    ASSERT_TRUE(
        PumpMessagesUntil([&] { return ReadBytes(listFile) == Utf16FileBytes(L".\\a.flv\r\n.\\b.flv\r\n"); }, 10000));

    // Without the setting a change waits for a save command or the end.
    Command(IDM_PL_AUTO_SAVE);
    AddPath(PathOf(L"c.flv"));
    // Four seconds of pumping show that no delayed save comes.
    PumpMessagesFor(4000);
    EXPECT_EQ(ReadBytes(listFile), Utf16FileBytes(L".\\a.flv\r\n.\\b.flv\r\n"));
    EXPECT_TRUE(playlist.IsChanged());
    // The save command writes at once, in the same call.
    Command(IDM_PL_SAVE);
    EXPECT_EQ(ReadBytes(listFile), Utf16FileBytes(L".\\a.flv\r\n.\\b.flv\r\n.\\c.flv\r\n"));
    EXPECT_FALSE(playlist.IsChanged());
}

TEST_F(PlayListWindowTest, AListFileThatCannotBeWrittenKeepsTheListChangedAndSaysSo) {
    Open();
    const std::wstring listFile = PathOf(L"default.m3u");
    ASSERT_EQ(playlist.GetListPath(), listFile);
    MakeFolder(L"default.m3u"); // the list file's name is taken
    AddPath(PathOf(L"a.flv"));
    const std::wstring failure = listFile + L"\nリストファイルの保存に失敗しました。";
    ClearLog();
    {
        MessageBoxAnswerer answerer({IDOK});
        // Saving fails while a folder has the list file's name: a message names the path, the list
        // stays changed and the log gets the error line.
        Command(IDM_PL_SAVE);
        ASSERT_TRUE(answerer.WaitForCount(1));
        EXPECT_EQ(answerer.Seen()[0].text, failure);
        EXPECT_EQ(answerer.Seen()[0].caption, L"VelaPlayer");
    }
    EXPECT_TRUE(playlist.IsChanged());
    EXPECT_NE(LogText().find(L"Error : SaveM3u " + listFile + L"\r\n"), std::wstring::npos) << WideToUtf8(LogText());

    // New still offers to save; when that fails too, the rows are kept instead of cleared.
    {
        // Yes to saving fails again, so New stops with the rows and the list path kept.
        MessageBoxAnswerer answerer({IDYES, IDOK}, TypingFileNames({PathOf(L"new")}));
        Command(IDM_PL_NEW);
        ASSERT_TRUE(answerer.WaitForCount(2));
        EXPECT_EQ(answerer.Seen()[0].text, L"現在のリストは変更されています。\n変更を保存しますか？");
        EXPECT_EQ(answerer.Seen()[1].text, failure);
    }
    EXPECT_EQ(Column(1), std::vector<std::wstring>{PathOf(L"a.flv")});
    EXPECT_EQ(playlist.GetListPath(), listFile);
    EXPECT_TRUE(playlist.IsChanged());

    // The delayed save's worker fails the same way: the list is marked changed again and the user told.
    Command(IDM_PL_AUTO_SAVE);
    {
        MessageBoxAnswerer answerer({IDOK});
        AddPath(PathOf(L"b.flv"));
        ASSERT_TRUE(answerer.WaitForCount(1));
        EXPECT_EQ(answerer.Seen()[0].text, failure);
    }
    EXPECT_TRUE(playlist.IsChanged());

    // With the folder gone, saving works again and writes both rows.
    RemoveDirectoryW(listFile.c_str());
    Command(IDM_PL_SAVE);
    EXPECT_EQ(ReadBytes(listFile), Utf16FileBytes(L".\\a.flv\r\n.\\b.flv\r\n"));
    EXPECT_FALSE(playlist.IsChanged());
}

TEST_F(PlayListWindowTest, PageAndDownloadCommandsGoByTheVideoIdOfEachSelectedRow) {
    Open();
    MakeFolder(L"sub");
    for (const wchar_t* name : {L"旅行(sm1).flv", L"no id.flv", L"sub\\温泉(sm3).mp4"}) {
        AddPath(PathOf(name));
    }
    const std::wstring watch = GetWatchUrl(GetAppSettings().Country);
    // The message for a selected row without a video ID.
    const std::wstring noId = L"ファイル名内に動画名(sm*****等)が見つかりませんでした。";
    Select({0, 1, 2});

    // The latest comments and information go to the download window, into each file's folder, and the
    // download window is to be shown.
    GetAppSettings().ViewDownloadWindow = false;
    for (UINT command : {IDM_PL_DOWNLOAD_COMMENTS, IDM_PL_DOWNLOAD_INFO}) {
        SCOPED_TRACE(command);
        main.downloads.clear();
        // One message covers the row without an ID; each row with an ID sends its watch URL and
        // its file's folder, with a trailing backslash.
        MessageBoxAnswerer answerer({IDOK});
        Command(command);
        ASSERT_TRUE(answerer.WaitForCount(1));
        EXPECT_EQ(answerer.Seen().size(), 1u);
        EXPECT_EQ(answerer.Seen()[0].text, noId);
        EXPECT_EQ(main.downloads, (std::vector<std::pair<std::wstring, std::wstring>>{
                                      {watch + L"sm1", Folder() + L"\\"}, {watch + L"sm3", PathOf(L"sub\\")}}));
    }
    EXPECT_TRUE(GetAppSettings().ViewDownloadWindow);

    // The page opens with the configured browser command; a row without a video ID is told about.
    const std::wstring recorder = PathOf(L"browser.bat");
    // The batch file appends its arguments, in brackets, to opened.txt in its own folder.
    WriteBytes(recorder, "@echo off\r\n>>\"%~dp0opened.txt\" echo [%*]\r\n");
    GetAppSettings().BrowserPath = recorder;
    GetAppSettings().BrowserCommand = L"%path% %url%";
    // Rows 0 and 1: one page for sm1 and the message for the row without an ID.
    Select({0, 1});
    {
        MessageBoxAnswerer answerer({IDOK});
        Command(IDM_PL_OPEN_PAGE);
        ASSERT_TRUE(answerer.WaitForCount(1));
        EXPECT_EQ(answerer.Seen()[0].text, noId);
    }
    const std::string expected = "[" + WideToAnsi(watch) + "sm1]\r\n";
    // The batch file runs in another process, so the wait allows up to 10000 ms; the recorded line
    // holds only the URL.
    EXPECT_TRUE(PumpMessagesUntil([&] { return ReadBytes(PathOf(L"opened.txt")) == expected; }, 10000))
        << ReadBytes(PathOf(L"opened.txt"));
}

TEST_F(PlayListWindowTest, TheSelectedRowPlaysByCommandEnterAndTheRowUnderTheMouseByDoubleClick) {
    Open();
    // Topmost, so the cursor placed over row 0 is over this window.
    SetWindowPos(playlist.GetHandle(), HWND_TOPMOST, 0, 0, 400, 280, SWP_NOACTIVATE);
    for (const wchar_t* name : {L"a.flv", L"b.flv", L"c.flv"}) {
        AddPath(PathOf(name));
    }
    const auto line = [](const std::wstring& path) { return L"\"" + GetProgramPath() + L"\" \"" + path + L"\""; };
    Select({1, 2});
    // The command and Enter each play b.flv, the first of the two selected rows.
    Command(IDM_PL_PLAY);
    NMHDR header = {};
    Notify(NM_RETURN, &header);
    ASSERT_TRUE(MoveCursorTo(CentreOfRow(0)));
    NMITEMACTIVATE click = {};
    // The double click carries zeroed item data, so the row is the one under the cursor: a.flv.
    Notify(NM_DBLCLK, &click.hdr);
    EXPECT_EQ(main.copyData,
              (std::vector<std::wstring>{line(PathOf(L"b.flv")), line(PathOf(L"b.flv")), line(PathOf(L"a.flv"))}));
}

TEST_F(PlayListWindowTest, MiddleClickOnTheListClosesTheWindow) {
    Open();
    // A middle button release on the list closes the window, so the close command 8800 reaches the
    // main window.
    SendMessageW(list, WM_MBUTTONUP, 0, 0);
    ASSERT_TRUE(PumpMessagesUntil([&] { return !main.commands.empty(); }));
    EXPECT_EQ(main.commands.back(), 8800u);
    // Closing only hides the window; it still exists.
    EXPECT_TRUE(IsWindow(playlist.GetHandle()));
}

} // namespace
