// The latest-comments refresh against the fake service: a comment posted to the thread comes into the
// store after the comments it holds, and into the comment list when the list shows the playing comment
// file, and the video-information page hears the counters of the reply; comments of another thread
// are left alone.

#include "app/PlayerHost.h"
#include "app/CommentRefresh.h"

#include "app/MediaPlayback.h"
#include "client/Account.h"
#include "client/FlvData.h"
#include "client/MessageServer.h"
#include "CWndCommentList/CWndCommentList.h"
#include "CWndCommentList/CommentListRows.h"
#include "engine/CCommentFilter.h"
#include "engine/CommentLayout.h"
#include "engine/CommentXml.h"
#include "foundation/ListView.h"
#include "foundation/MainWindowMessages.h"
#include "foundation/PathUtil.h"
#include "tests/fakeservice/FakeService.h"
#include "tests/support/SavedSettings.h"
#include "tests/support/StandInMainWindow.h"
#include "tests/support/TestSupport.h"
#include "windows/CWndInfo.h"
#include "windows/PlayerSettings.h"

#include <gtest/gtest.h>

#include <commctrl.h>
#include <wininet.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace testing_support;

namespace {

// The fake's thread of sm9 as a saved comment file holds it.
CommentDocument Sm9Thread() {
    CommentDocument document;
    document.thread = 1000000009;
    document.last_res = 5;
    const wchar_t* texts[] = {L"最初のコメント", L"二つ目", L"三つ目", L"四つ目", L"最後のコメント"};
    const int32_t vpos[] = {100, 250, 400, 1200, 3000};
    for (int32_t i = 0; i < 5; ++i) {
        ChatData chat;
        chat.thread = document.thread;
        chat.no = i + 1;
        chat.vpos = vpos[i];
        chat.text = texts[i];
        document.chats.push_back(chat);
    }
    return document;
}

class CommentRefreshTest : public TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        GetAppSettings().EnableFilter = false;
        testing_support::PublishTestSettings();
        GetAppSettings().CommentTimeShift = 0;
        ASSERT_TRUE(m_fake.IsRunning());
        GetAppSettings().ServiceBaseUrl = m_fake.BaseUrl();
        testing_support::PublishTestSettings();
        ASSERT_TRUE(Login(L"user@example.com", L"pass word&1"));
        m_comments = PathOf(L"テスト動画(sm9).xml");
        ASSERT_TRUE(WriteCommentXml(m_comments, Sm9Thread()));
        ASSERT_TRUE(m_store.LoadCommentFile(m_comments));
        m_store.SetFetchArguments(MakeRefreshArguments(PathOf(L"テスト動画(sm9).mp4"), m_store.GetThread()));
    }
    void TearDown() override {
        if (m_list.GetHandle() != nullptr) {
            m_list.Destroy();
        }
        GetPlayingMedia().commentPath.clear();
        m_saved.Restore();
        TempFolderTest::TearDown();
    }
    void Post(const std::wstring& comment, const std::wstring& command, int vpos) {
        std::wstring detail;
        ASSERT_TRUE(PostComment(detail, comment, command, vpos, GetFlvData(L"sm9", L"", INTERNET_FLAG_RELOAD)))
            << detail;
    }
    CommentRefreshOutcome Refresh() {
        m_log.clear();
        return RefreshLatestComments(m_store, m_store.GetFetchArguments(), L"",
                                     [this](const std::wstring& line) { m_log.push_back(line); });
    }
    std::vector<std::wstring> StoreTexts() const {
        std::vector<std::wstring> texts;
        for (int32_t i = 0; i < m_store.GetCommentCount(); ++i) {
            texts.push_back(m_store.GetCommentText(i));
        }
        return texts;
    }
    int Rows() const { return static_cast<int>(SendMessageW(m_list.GetListView(), LVM_GETITEMCOUNT, 0, 0)); }
    void ShowList(const std::wstring& path, int rows) {
        m_list.Init(GetPlayerHost(), L"VelaPlayer", PathOf(L"velaplayer.ini"));
        ASSERT_TRUE(m_list.Show(SW_SHOWNOACTIVATE));
        m_list.LoadFileAsync(path);
        ASSERT_TRUE(PumpMessagesUntil([&] { return !m_list.IsBusy() && Rows() == rows; }));
    }

    FakeService m_fake;
    CCommentFilter m_filter; // empty
    CommentControl m_store{m_filter};
    CWndCommentList m_list;
    std::wstring m_comments;
    std::vector<std::wstring> m_log;

private:
    testing_support::SavedSettings m_saved;
};

TEST_F(CommentRefreshTest, APostedCommentComesIntoTheStoreAndTheListOfThePlayingFile) {
    ASSERT_EQ(m_store.GetFetchArguments().texts, (std::vector<std::wstring>{L"sm9", L"1000000009"}));
    ASSERT_TRUE(m_store.IsRefreshable());
    ASSERT_NO_FATAL_FAILURE(Post(L"届いた &lt;コメント&gt;", L"ue red", 1500));
    // What the frames show at 15.5 s, before and after: the layout of the drawing places the new record.
    CommentLayout layout;
    layout.SetFrameSize(512, 384);
    std::vector<VisibleComment> visible;
    layout.GetVisibleComments(m_store, 15500, visible);
    EXPECT_TRUE(visible.empty());

    CommentRefreshOutcome outcome = Refresh();
    EXPECT_TRUE(outcome.fetched);
    ASSERT_EQ(outcome.appended.size(), 1u);
    EXPECT_EQ(outcome.appended[0].no, 6);
    EXPECT_EQ(outcome.appended[0].text, L"届いた <コメント>");
    EXPECT_EQ(m_log,
              (std::vector<std::wstring>{L"最新コメントを取得しています...", L"最新コメントを追加しました : 1件"}));
    // Shown from 15 s, after the comment of 12 s and before the one of 30 s.
    EXPECT_EQ(StoreTexts(), (std::vector<std::wstring>{L"最初のコメント", L"二つ目", L"三つ目", L"四つ目",
                                                       L"届いた <コメント>", L"最後のコメント"}));
    const CommentRecord record = m_store.GetCommentRecord(4);
    EXPECT_EQ(record.start, 15000);
    EXPECT_EQ(record.color, RGB(0xFF, 0, 0));
    layout.GetVisibleComments(m_store, 15500, visible);
    ASSERT_EQ(visible.size(), 1u);
    EXPECT_EQ(visible[0].index, 4);
    EXPECT_EQ(visible[0].y, 0);
    EXPECT_EQ(m_store.GetLastRes(), 6);
    EXPECT_EQ(MakeReceiveCommentScript(m_store), L"vp.onReceiveComment(1234,6,56)");

    // Nothing newer: nothing more.
    EXPECT_TRUE(Refresh().appended.empty());
    EXPECT_EQ(m_log.back(), L"新しいコメントはありませんでした");
    EXPECT_EQ(m_store.GetCommentCount(), 6);

    // The list that shows the playing file gets the row, at the time the list shows (shifted by 2 s).
    ASSERT_NO_FATAL_FAILURE(ShowList(m_comments, 5));
    GetPlayingMedia().commentPath = m_comments;
    GetAppSettings().CommentTimeShift = 2000;
    ASSERT_TRUE(m_list.ApplyTimeShift(2000));
    ASSERT_TRUE(AppendRefreshedToCommentList(m_list, outcome.appended, m_comments));
    ASSERT_EQ(Rows(), 6);
    EXPECT_EQ(GetListItemText(m_list.GetListView(), 5, comment_column::kText), L"届いた <コメント>");
    EXPECT_EQ(GetListItemText(m_list.GetListView(), 5, comment_column::kTime), L"0:17");
    EXPECT_EQ(GetListItemText(m_list.GetListView(), 5, comment_column::kNo), L"6");
    EXPECT_EQ(GetListItemText(m_list.GetListView(), 5, comment_column::kCommand), L"ue red");
    // A list of another file, or one not idle, is left as it is.
    EXPECT_FALSE(AppendRefreshedToCommentList(m_list, outcome.appended, PathOf(L"other.xml")));
    EXPECT_EQ(Rows(), 6);
}

// The refresh asks the thread for the count the player keeps, and the store keeps that many of the
// newest unless the old comments are left; the comment list of the store lists what the store holds
// after it, not the dropped comments beside the new ones.
TEST_F(CommentRefreshTest, ARefreshAsksForTheCountAndLeavesTheOldCommentsOnlyWhenAsked) {
    ASSERT_NO_FATAL_FAILURE(Post(L"六つ目", L"", 100));
    ASSERT_NO_FATAL_FAILURE(Post(L"七つ目", L"", 200));
    ASSERT_NO_FATAL_FAILURE(ShowList(m_comments, 5));
    GetPlayingMedia().commentPath = m_comments;
    const auto sorted = [](std::vector<std::wstring> texts) {
        std::sort(texts.begin(), texts.end());
        return texts;
    };
    struct Case {
        int32_t count;
        bool leaveOld;
        std::vector<std::wstring> texts;
    };
    const Case cases[] = {
        // Asked for the newest one only, the thread gives the seventh and not the sixth.
        {1, true, {L"七つ目", L"三つ目", L"四つ目", L"最後のコメント"}},
        {-1, false, {L"六つ目", L"七つ目", L"最後のコメント"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        ASSERT_TRUE(m_store.LoadCommentFile(m_comments, 3));
        m_store.SetFetchArguments(MakeRefreshArguments(PathOf(L"テスト動画(sm9).mp4"), m_store.GetThread()));
        m_list.LoadAsync(m_store);
        ASSERT_TRUE(PumpMessagesUntil([&] { return m_list.IsIdle() && Rows() == 3; }));
        m_log.clear();
        const CommentRefreshOutcome outcome = RefreshLatestComments(
            m_store, m_store.GetFetchArguments(), L"", [this](const std::wstring& line) { m_log.push_back(line); },
            c.count, c.leaveOld);
        EXPECT_TRUE(outcome.fetched);
        EXPECT_EQ(StoreTexts(), c.texts);
        DeliverRefreshedComments(outcome, m_store, m_list, m_comments);
        ASSERT_TRUE(PumpMessagesUntil([&] { return m_list.IsIdle(); }));
        EXPECT_EQ(sorted(m_list.ColumnTexts(comment_column::kText)), sorted(c.texts));
    }
}

// Comments a refresh fetched while the list was about to load, or loading, come into the list once the
// load has ended, and only once: a load of the store made after them lists them already.
TEST_F(CommentRefreshTest, CommentsRefreshedDuringALoadOfTheListFollowItsEnd) {
    ASSERT_NO_FATAL_FAILURE(ShowList(m_comments, 5));
    GetPlayingMedia().commentPath = m_comments;
    ASSERT_NO_FATAL_FAILURE(Post(L"読み込み中に届いた", L"", 100));
    const CommentRefreshOutcome outcome = Refresh();
    ASSERT_EQ(outcome.appended.size(), 1u);
    struct Case {
        const char* name;
        bool fromStore;
    };
    for (const Case& c : {Case{"the file, which lacks them", false}, Case{"the store, which has them", true}}) {
        SCOPED_TRACE(c.name);
        if (c.fromStore) {
            m_list.LoadAsync(m_store);
        } else {
            m_list.LoadFileAsync(m_comments);
        }
        EXPECT_TRUE(AppendRefreshedToCommentList(m_list, outcome.appended, m_comments));
        ASSERT_TRUE(PumpMessagesUntil([&] { return m_list.IsIdle(); }));
        PumpMessagesFor(100);
        const std::vector<std::wstring> numbers = m_list.ColumnTexts(comment_column::kNo);
        EXPECT_EQ(std::count(numbers.begin(), numbers.end(), L"6"), 1);
        EXPECT_EQ(Rows(), 6);
    }
}

// The main window as far as page scripts go: it passes them on to the information window, as it
// forwards that window's block.
class ScriptForwarder : public StandInMainWindow {
public:
    explicit ScriptForwarder(CWndInfo& info)
        : StandInMainWindow(L"CommentRefreshTestMain", L"", WS_OVERLAPPED, 0, 0, 10, 10), m_info(info) {}

private:
    LRESULT Answer(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == kMsgRunScript) {
            return SendMessageW(m_info.GetHandle(), message, wParam, lParam);
        }
        return StandInMainWindow::Answer(message, wParam, lParam);
    }

    CWndInfo& m_info;
};

TEST_F(CommentRefreshTest, ThePageHearsTheCountersOfTheServersReplyAfterARefresh) {
    GetAppSettings().videoInfoFolder = PathOf(L"videoinfo");
    CWndInfo info;
    struct DestroyAtEnd {
        CWndInfo& window;
        ~DestroyAtEnd() { window.Destroy(); }
    } destroyAtEnd{info};
    info.Init(GetPlayerHost(), L"VelaPlayer", PathOf(L"velaplayer.ini"));
    ASSERT_TRUE(info.Show(SW_HIDE));
    WriteBytes(PathOf(L"page.html"), "<p>page</p>");
    ASSERT_TRUE(info.Move(PathOf(L"page.html")));
    ASSERT_TRUE(PumpMessagesUntil([&] { return !info.IsPageLoading(); }));
    ScriptForwarder main(info);
    const size_t scriptsBefore = info.GetPage()->Scripts().size();

    // Nothing new: the page hears nothing.
    DeliverRefreshedComments({}, m_store, m_list, m_comments);
    EXPECT_EQ(info.GetPage()->Scripts().size(), scriptsBefore);

    // The saved file had no counters: the view and mylist counts are the reply's, with its last number.
    ASSERT_NO_FATAL_FAILURE(Post(L"ページにも知らせる", L"", 100));
    const CommentRefreshOutcome outcome = Refresh();
    ASSERT_EQ(outcome.appended.size(), 1u);
    DeliverRefreshedComments(outcome, m_store, m_list, m_comments);
    ASSERT_EQ(info.GetPage()->Scripts().size(), scriptsBefore + 1);
    EXPECT_EQ(info.GetPage()->Scripts().back(), L"try{vp.onReceiveComment(1234,6,56)}catch(e){}");
}

TEST_F(CommentRefreshTest, CommentsOfAnotherThreadAreNotRefreshed) {
    ASSERT_NO_FATAL_FAILURE(Post(L"届かない", L"", 100));
    const size_t requestsBefore = m_fake.Requests().size();
    CommentRefreshOutcome outcome = RefreshLatestComments(m_store, {{L"sm9", L"1000000010"}}, L"",
                                                          [this](const std::wstring& line) { m_log.push_back(line); });
    EXPECT_FALSE(outcome.fetched);
    EXPECT_TRUE(outcome.appended.empty());
    EXPECT_EQ(m_log.back(), kPostNotShownLine);
    EXPECT_EQ(m_store.GetCommentCount(), 5);
    // Only the video's data was asked for, not the thread.
    const std::vector<FakeRequest> requests = m_fake.Requests();
    ASSERT_EQ(requests.size(), requestsBefore + 1);
    EXPECT_EQ(requests.back().path.find(L"/api/getflv/sm9"), 0u) << requests.back().path;

    // Without an ID in the video's name, or a thread in the file, the comments cannot be refreshed.
    EXPECT_TRUE(MakeRefreshArguments(PathOf(L"名前だけ.mp4"), 1000000009).texts.empty());
    EXPECT_TRUE(MakeRefreshArguments(PathOf(L"テスト動画(sm9).mp4"), 0).texts.empty());
}

} // namespace
