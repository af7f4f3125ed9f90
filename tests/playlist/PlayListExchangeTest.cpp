// The playlist and the real download window side by side, joined by a main window that forwards their
// blocks as the player's does: rows dragged from one to the other, and files renamed in either.

#include "app/PlayerHost.h"
#include "CWndDownload/CWndDownload.h"
#include "CWndDownload/DownloadCommands.h"
#include "CWndDownload/DownloadListFile.h"
#include "CWndDownload/DownloadListRow.h"
#include "CWndDownload/DownloadResource.h"
#include "CWndDownload/DownloadSettings.h"
#include "client/ServiceUrls.h"
#include "foundation/ListView.h"
#include "foundation/PathUtil.h"
#include "foundation/PrivateMessages.h"
#include "foundation/WindowUtil.h"
#include "tests/support/StandInMainWindow.h"
#include "tests/support/ProgramFolderTest.h"
#include "tests/support/TestSupport.h"
#include "windows/CWndPlayList.h"
#include "windows/PlayListResource.h"
#include "windows/PlayerSettings.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <string>
#include <vector>

using namespace testing_support;

namespace {

// Passed as the class name of the forwarding main window built in SetUp.
const wchar_t kExchangeMainClass[] = L"VelaPlayListExchangeMain";

// Each test builds three real windows in this order: the forwarding main window, then the download
// window, then the playlist. TearDown destroys them in the reverse order, so neither child window
// outlives the main window it forwards through.
class PlayListExchangeTest : public ProgramFolderTest {
protected:
    void SetUp() override {
        ProgramFolderTest::SetUp();
        // Starts from an empty except list, so no entries left by another test carry over;
        // TearDown empties it again.
        GetDownloadExceptList().Replace({});
        const std::wstring ini = PathOf(L"velaplayer.ini");
        // The ini is shared by both windows' Init and gives the playlist a saved position at the
        // screen origin.
        WriteBytes(ini, "[playlist]\r\nLeft=0\r\nTop=0\r\n");

        // Forwards the download and playlist blocks to the two windows and records the command lines to play.
        m_main = std::make_unique<ForwardingMainWindow>(kExchangeMainClass, L"main", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                                        0, 560, 300, 150, &m_download, &m_playlist);
        m_download.Init(GetPlayerHost(), L"VelaPlayer", ini);
        ASSERT_TRUE(m_download.Show(SW_SHOWNOACTIVATE));
        // Messages are pumped until the download window reports its list loaded, and the settings
        // below are set only after that.
        ASSERT_TRUE(PumpMessagesUntil([&] { return m_download.IsListLoaded(); }));
        // Auto-save is off, and the save path is the test folder, where AddFinishedDownload puts
        // its rows and the renames happen.
        GetDownloadSettings().ListAutoSave = false;
        GetDownloadSettings().SavePath = Folder();
        // Both windows are made topmost without activation, with the download window at x 420
        // beside the 400-pixel-wide playlist. This keeps the screen points the drag tests aim at
        // on these windows and not on any other.
        SetWindowPos(m_download.GetHandle(), HWND_TOPMOST, 420, 0, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);

        m_playlist.Init(GetPlayerHost(), L"VelaPlayer", ini);
        NotifyTarget closed;
        closed.owner = m_main->Handle();
        closed.commandId = 8800;
        // The playlist's notify target is the main window with command 8800.
        m_playlist.SetNotify(closed);
        ASSERT_TRUE(m_playlist.Show(SW_SHOWNOACTIVATE));
        // The playlist counts as ready only once its list view is visible, because the drags below
        // need it on screen.
        ASSERT_TRUE(PumpMessagesUntil([&] { return IsWindowVisible(m_playlist.GetListView()) != FALSE; }));
        SetWindowPos(m_playlist.GetHandle(), HWND_TOPMOST, 0, 0, 400, 280, SWP_NOACTIVATE);
    }
    void TearDown() override {
        m_playlist.Destroy();
        m_download.Destroy();
        m_main.reset();
        GetDownloadExceptList().Replace({});
        ProgramFolderTest::TearDown();
    }

    HWND PlayList() const { return m_playlist.GetListView(); }
    HWND DownloadList() const { return m_download.GetListView(); }
    HWND UrlBox() const { return GetDlgItem(m_download.GetHandle(), IDC_DOWNLOAD_URL); }

    LRESULT AddToPlayList(const std::wstring& path) {
        // Sent to the main window rather than to the playlist, so each add passes through the same
        // forwarding the player uses.
        return SendMessageW(m_main->Handle(), kMsgPlaylistAddFile, reinterpret_cast<WPARAM>(path.c_str()), 0);
    }
    // A finished download row of the video whose file is at videoPath.
    int AddFinishedDownload(const std::wstring& id, const std::wstring& title, const std::wstring& videoPath) {
        const std::vector<std::wstring> add = {id, Folder()};
        // The waiting status goes in the high word and the kind bits in the low word.
        const DWORD flags = (static_cast<DWORD>(kDownloadStatusWaiting) << 16) | kDownloadKindBase | kDownloadKindVideo;
        EXPECT_EQ(SendMessageW(m_main->Handle(), kMsgDownloadAddItem, reinterpret_cast<WPARAM>(&add), flags), 1);
        // The accepted row is taken to be the last one. Its title and video path are written
        // straight into the list and its status is set to done, so no download ever runs.
        const int row = ListView_GetItemCount(DownloadList()) - 1;
        SetListItemText(title, kDownloadColumnTitle, DownloadList(), row);
        SetListItemText(videoPath, kDownloadColumnVideoPath, DownloadList(), row);
        SetDownloadItemStatus(DownloadList(), kDownloadStatusDone, row);
        return row;
    }
    static void SelectOnly(HWND list, int row) {
        // Row -1 clears selection and focus from every row first, so only row is selected when the
        // drag begins.
        ListView_SetItemState(list, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
        ListView_SetItemState(list, row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    }
    static POINT ScreenPointIn(HWND window, int x, int y) {
        POINT point = {x, y};
        ClientToScreen(window, &point);
        return point;
    }
    std::vector<std::wstring> PlayListPaths() const {
        std::vector<std::wstring> paths;
        for (int row = 0; row < ListView_GetItemCount(PlayList()); ++row) {
            // Column 1 holds each row's full path; column 0 holds only the file name.
            paths.push_back(GetListItemText(PlayList(), row, 1));
        }
        return paths;
    }

    CWndDownload m_download;
    CWndPlayList m_playlist;
    std::unique_ptr<ForwardingMainWindow> m_main;
};

TEST_F(PlayListExchangeTest, RowsDraggedBetweenThePlayListTheDownloadWindowAndTheMainWindow) {
    // One name carries the video ID sm19 and the other has none, so the drop onto the URL box can
    // be checked against the ID.
    AddToPlayList(PathOf(L"旅行(sm19).flv"));
    AddToPlayList(PathOf(L"no id.flv"));

    // A playlist row let go over the download window puts its watch URL into the URL box.
    SelectOnly(PlayList(), 0);
    NMLISTVIEW begin = {};
    begin.hdr = {PlayList(), IDC_PLAYLIST_LIST, LVN_BEGINDRAG};
    // The begin-drag notification is sent directly, and the playlist must take mouse capture for
    // the drag to go on.
    SendMessageW(m_playlist.GetHandle(), WM_NOTIFY, IDC_PLAYLIST_LIST, reinterpret_cast<LPARAM>(&begin));
    ASSERT_EQ(GetCapture(), m_playlist.GetHandle());
    RECT box = {};
    GetWindowRect(UrlBox(), &box);
    MoveCursorTo({(box.left + box.right) / 2, (box.top + box.bottom) / 2});
    // The mouse messages carry zero coordinates, so the result depends on the cursor position set
    // by MoveCursorTo, not on lParam.
    SendMessageW(m_playlist.GetHandle(), WM_MOUSEMOVE, 0, 0);
    EXPECT_NE(GetCursor(), LoadCursorW(nullptr, IDC_NO)) << "the download window takes the row";
    SendMessageW(m_playlist.GetHandle(), WM_LBUTTONUP, 0, 0);
    EXPECT_EQ(GetCapture(), nullptr);
    // The URL box receives the watch URL for the configured country followed by the ID taken from
    // the file name.
    EXPECT_EQ(GetWindowTextString(UrlBox()), GetWatchUrl(GetAppSettings().Country) + L"sm19");

    // Over the main window the row plays.
    SelectOnly(PlayList(), 1);
    SendMessageW(m_playlist.GetHandle(), WM_NOTIFY, IDC_PLAYLIST_LIST, reinterpret_cast<LPARAM>(&begin));
    RECT main = {};
    GetWindowRect(m_main->Handle(), &main);
    MoveCursorTo({(main.left + main.right) / 2, (main.top + main.bottom) / 2});
    // No move message comes first: the release alone decides the drop, and the main window gets a
    // command line of the quoted program path and the quoted file.
    SendMessageW(m_playlist.GetHandle(), WM_LBUTTONUP, 0, 0);
    EXPECT_EQ(m_main->commandLines,
              std::vector<std::wstring>{L"\"" + GetProgramPath() + L"\" \"" + PathOf(L"no id.flv") + L"\""});

    // Elsewhere the drag shows the "no" cursor.
    SendMessageW(m_playlist.GetHandle(), WM_NOTIFY, IDC_PLAYLIST_LIST, reinterpret_cast<LPARAM>(&begin));
    // The test takes this point to lie over none of the three windows.
    MoveCursorTo({1000, 900});
    SendMessageW(m_playlist.GetHandle(), WM_MOUSEMOVE, 0, 0);
    EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_NO));
    SendMessageW(m_playlist.GetHandle(), WM_LBUTTONUP, 0, 0);
    // A refused drop leaves the playlist's two rows as they were.
    EXPECT_EQ(PlayListPaths().size(), 2u);

    // A finished download row let go over the playlist's list is added to the playlist.
    const int row = AddFinishedDownload(L"sm15", L"温泉", PathOf(L"温泉(sm15).mp4"));
    SelectOnly(DownloadList(), row);
    NMLISTVIEW downloadBegin = {};
    downloadBegin.hdr = {DownloadList(), IDC_DOWNLOAD_LIST, LVN_BEGINDRAG};
    SendMessageW(m_download.GetHandle(), WM_NOTIFY, IDC_DOWNLOAD_LIST, reinterpret_cast<LPARAM>(&downloadBegin));
    ASSERT_EQ(GetCapture(), m_download.GetHandle());
    RECT listRect = {};
    GetClientRect(PlayList(), &listRect);
    // This point is centred horizontally and 10 pixels above the bottom of the playlist's list,
    // below its two rows. It is converted to the download window's client coordinates because,
    // unlike the playlist, the download window is given the point in lParam.
    POINT drop = ScreenPointIn(PlayList(), listRect.right / 2, listRect.bottom - 10);
    ScreenToClient(m_download.GetHandle(), &drop);
    SendMessageW(m_download.GetHandle(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(drop.x, drop.y));
    EXPECT_NE(GetCursor(), LoadCursorW(nullptr, IDC_NO)) << "the playlist takes the row";
    SendMessageW(m_download.GetHandle(), WM_LBUTTONUP, 0, MAKELPARAM(drop.x, drop.y));
    // The dropped file is appended after the existing rows.
    EXPECT_EQ(PlayListPaths(),
              (std::vector<std::wstring>{PathOf(L"旅行(sm19).flv"), PathOf(L"no id.flv"), PathOf(L"温泉(sm15).mp4")}));
    EXPECT_TRUE(m_playlist.IsChanged());
}

TEST_F(PlayListExchangeTest, AFileRenamedInEitherWindowIsFollowedByTheOther) {
    for (const wchar_t* name : {L"旅行(sm19).flv", L"旅行(sm19).xml", L"温泉(sm15).mp4"}) {
        // Real files are needed, because the renames move files on disk; the .xml shares the
        // .flv's base name.
        WriteBytes(PathOf(name), "x");
    }
    AddToPlayList(PathOf(L"旅行(sm19).flv"));
    AddToPlayList(PathOf(L"温泉(sm15).mp4"));
    const int travel = AddFinishedDownload(L"sm19", L"旅行", PathOf(L"旅行(sm19).flv"));
    const int spa = AddFinishedDownload(L"sm15", L"温泉", PathOf(L"温泉(sm15).mp4"));

    // The title edited in the playlist: the files, and the download row's path and title, follow.
    NMLVDISPINFOW edit = {};
    edit.hdr = {PlayList(), IDC_PLAYLIST_LIST, LVN_ENDLABELEDITW};
    edit.item.iItem = 0;
    std::wstring text = L"紅葉(sm19).flv";
    // pszText points into text's buffer, which stays alive through the synchronous SendMessage.
    edit.item.pszText = &text[0];
    SendMessageW(m_playlist.GetHandle(), WM_NOTIFY, IDC_PLAYLIST_LIST, reinterpret_cast<LPARAM>(&edit));
    EXPECT_TRUE(FileExists(PathOf(L"紅葉(sm19).flv")));
    EXPECT_TRUE(FileExists(PathOf(L"紅葉(sm19).xml")));
    // The download row's path follows the rename. Its title becomes the new name without the ID
    // and the extension, so 紅葉(sm19).flv gives 紅葉.
    EXPECT_EQ(GetListItemText(DownloadList(), travel, kDownloadColumnVideoPath), PathOf(L"紅葉(sm19).flv"));
    EXPECT_EQ(GetListItemText(DownloadList(), travel, kDownloadColumnTitle), L"紅葉");
    EXPECT_EQ(GetListItemText(PlayList(), 0, 0), L"紅葉(sm19).flv");

    // The title edited in the download window: the playlist's row follows.
    m_download.RenameItemFiles(spa, L"雪景色");
    EXPECT_TRUE(FileExists(PathOf(L"雪景色(sm15).mp4")));
    EXPECT_EQ(PlayListPaths(), (std::vector<std::wstring>{PathOf(L"紅葉(sm19).flv"), PathOf(L"雪景色(sm15).mp4")}));
    EXPECT_EQ(GetListItemText(PlayList(), 1, 0), L"雪景色(sm15).mp4");
}

} // namespace
