// The real download window with its queue online and real item workers against the fake service:
// what the window and the workers do to each other while a question is open.
#include "app/PlayerHost.h"
#include "CWndDownload/CWndDownload.h"

#include "CWndDownload/DownloadCommands.h"
#include "CWndDownload/DownloadListRow.h"
#include "CWndDownload/DownloadQueue.h"
#include "CWndDownload/DownloadResource.h"
#include "client/HttpAccess.h"
#include "foundation/Dialogs.h"
#include "foundation/ListView.h"
#include "foundation/PathUtil.h"
#include "foundation/PrivateMessages.h"
#include "tests/download/DownloadStandIn.h"
#include "tests/fakeservice/FakeService.h"
#include "tests/support/ProgramFolderTest.h"
#include "tests/support/SavedSettings.h"
#include "tests/support/StandInMainWindow.h"
#include "tests/support/TestSupport.h"
#include "windows/PlayerSettings.h"

#include <gtest/gtest.h>

#include <commctrl.h>
#include <shlobj.h>
#include <wininet.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace testing_support;

namespace {

const wchar_t kMainClass[] = L"VelaDownloadWorkersTestMain";
const wchar_t kVideoTitle[] = L"テスト動画 その1";
const size_t kVideoSize = 1000003;
const DWORD kWaiting = static_cast<DWORD>(kDownloadStatusWaiting) << 16;

class DownloadWindowWorkersTest : public ProgramFolderTest {
protected:
    void SetUp() override {
        ProgramFolderTest::SetUp();
        ASSERT_TRUE(m_fake.IsRunning());
        ClearLog();
        m_savedHooks = GetDownloadQueue().Hooks();
        m_main = std::make_unique<ForwardingMainWindow>(kMainClass, L"", WS_OVERLAPPED, 0, 0, 100, 100, &m_window);
        m_window.Init(GetPlayerHost(), L"VelaPlayer", PathOf(L"velaplayer.ini"));
        ASSERT_TRUE(m_window.Show(SW_HIDE));
        ASSERT_TRUE(PumpMessagesUntil([&] { return m_window.IsListLoaded(); }));
        // The window has read its settings by now.
        DownloadSettings& settings = GetDownloadSettings();
        settings.Mail = L"user@example.com";
        settings.Pass = L"pass word&1";
        settings.SavePath = Folder();
        settings.AccessWaitSec = 0;
        settings.GetTitleWaitSec = 0;
        settings.ListAutoSave = false;
        settings.DownBGMs = false;
        settings.DownCompNotifyBeep = false;
        settings.DownCompNotifyFlash = false;
        settings.CommentGetOwner = false;
        settings.DeleteDownCompItem = false;
        settings.AddExcept = false;
        GetAppSettings().ServiceBaseUrl = m_fake.BaseUrl();
        GetAppSettings().OfflineMode = false;
        testing_support::PublishTestSettings();
        GetDownloadQueue().Hooks().isConnected = [] { return true; };
        GetDownloadQueue().Reset();
    }
    void TearDown() override {
        // Nothing new starts; the workers still running end before their window goes.
        GetAppSettings().OfflineMode = true;
        testing_support::PublishTestSettings();
        Release();
        EXPECT_TRUE(PumpMessagesUntil([] { return CountRunningDownloads() == 0; }, 30000));
        m_window.Destroy();
        m_main.reset();
        GetDownloadQueue().Hooks() = m_savedHooks;
        GetDownloadQueue().Reset();
        // The login's cookie would reach the next test's fake, which listens on the same host.
        InternetSetCookieW(m_fake.BaseUrl().c_str(), nullptr, L"user_session=; expires=Sat, 01-Jan-2000 00:00:00 GMT");
        ProgramFolderTest::TearDown();
    }

    HWND List() const { return m_window.GetListView(); }
    // A row through the adding gate (the flags as 37874 takes them), then its status and kinds as given.
    void AddRow(const std::wstring& key, DWORD flags, WORD status = kDownloadStatusWaiting, bool ticked = true,
                const std::wstring& title = L"") {
        const std::vector<std::wstring> add = {key, Folder()};
        ASSERT_EQ(SendMessageW(m_main->Handle(), kMsgDownloadAddItem, reinterpret_cast<WPARAM>(&add), flags), 1);
        const int row = ListView_GetItemCount(List()) - 1;
        SetListItemText(title, kDownloadColumnTitle, List(), row);
        SetDownloadItemStatus(List(), status, row);
        SetDownloadRowTicked(List(), row, ticked);
    }
    std::vector<std::wstring> Keys() const {
        std::vector<std::wstring> keys;
        for (int row = 0; row < ListView_GetItemCount(List()); ++row) {
            keys.push_back(GetListItemText(List(), row, kDownloadColumnId));
        }
        return keys;
    }
    WORD Status(int row) const { return GetItemStatusOf(GetListItemParam(List(), row)); }
    void Select(int row) {
        ListView_SetItemState(List(), -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
        ListView_SetItemState(List(), row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    }
    void Command(UINT id) { SendMessageW(m_window.GetHandle(), WM_COMMAND, id, 0); }

    // The fake's next replies of a kind behave as the query says; a held reply goes once released.
    void SetMode(const std::wstring& kind, const std::wstring& query) {
        std::wstring reply;
        ASSERT_TRUE(GetURLData(reply, m_fake.BaseUrl() + L"_fake/" + kind + L"-mode?" + query)) << query;
    }
    void Release() {
        std::wstring reply;
        GetURLData(reply, m_fake.BaseUrl() + L"_fake/release");
    }
    // Cancels the row once its transfer runs (answering the question Yes); the cancelled worker's thread.
    CWorkerThread CancelOnceTransferring(int row) {
        CWorkerThread cancelled;
        if (!PumpMessagesUntil([&] { return Status(row) == kDownloadStatusVideo; }, 30000)) {
            ADD_FAILURE() << "the transfer did not begin";
            return cancelled;
        }
        {
            CAutoLock guard = LockWorkerThreads();
            cancelled = GetWorkerThread(static_cast<size_t>(FindRunningThreadSlot(row))).thread;
        }
        Select(row);
        MessageBoxAnswerer answerer({IDYES});
        Command(IDM_DL_CANCEL);
        EXPECT_EQ(answerer.Seen().size(), 1u);
        EXPECT_EQ(Status(row), kDownloadStatusCancelled);
        EXPECT_TRUE(cancelled.IsRunning());
        return cancelled;
    }
    // Pumps until began holds (a failure when it never does); whether the cancelled worker still ran then.
    static bool StillRanWhen(CWorkerThread cancelled, const std::function<bool()>& began) {
        bool stillRan = true;
        EXPECT_TRUE(PumpMessagesUntil(
            [&] {
                if (!began()) {
                    return false;
                }
                stillRan = cancelled.IsRunning();
                return true;
            },
            60000));
        return stillRan;
    }
    size_t CountRequests(const std::wstring& prefix) const {
        size_t count = 0;
        for (const FakeRequest& request : m_fake.Requests()) {
            count += request.path.compare(0, prefix.size(), prefix) == 0 ? 1 : 0;
        }
        return count;
    }

    FakeService m_fake;
    CWndDownload m_window;
    std::unique_ptr<ForwardingMainWindow> m_main;

private:
    DownloadQueueHooks m_savedHooks;
};

TEST_F(DownloadWindowWorkersTest, TheEconomyQuestionsAnswerGoesToTheRowAskedAboutThoughARowLeftMeanwhile) {
    // A row that completes while the question is open removes itself, and every later row moves up.
    GetDownloadSettings().DeleteDownCompItem = true;
    const WORD economyDone = kDownloadKindBase | kDownloadKindVideo | kDownloadKindEconomy | kDownloadKindCompleted;
    struct Case {
        const char* name;
        UINT command;
        bool lastRowRunning; // else done
    };
    const Case cases[] = {
        {"remove the selected row", IDM_DL_REMOVE, false},
        {"remove all completed", IDM_DL_REMOVE_COMPLETED, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ListView_DeleteAllItems(m_window.GetListView());
        SetMode(L"watch", L"hold=1");
        const size_t pagesBefore = CountRequests(L"/watch/sm19");
        AddRow(L"sm19", kWaiting | kDownloadKindBase | kDownloadKindComments);
        AddRow(L"sm12", kWaiting | kDownloadKindBase | kDownloadKindVideo, kDownloadStatusDone, false,
               L"エコノミーの動画");
        MakeItemStateText(economyDone, List(), 1);
        AddRow(L"sm103", kWaiting | kDownloadKindBase | kDownloadKindVideo,
               c.lastRowRunning ? kDownloadStatusVideo : kDownloadStatusDone, false);
        // The first row's worker waits for its watch page.
        ASSERT_TRUE(PumpMessagesUntil([&] { return CountRequests(L"/watch/sm19") > pagesBefore; }, 20000));
        std::unique_ptr<StandInWorker> lastRowsWorker;
        if (c.lastRowRunning) {
            lastRowsWorker = std::make_unique<StandInWorker>(2);
        }
        Select(1);
        MessageBoxAnswerer answerer({IDYES}, [&] {
            Release();
            PumpMessagesUntil([&] { return ListView_GetItemCount(List()) == 2; }, 20000);
        });
        Command(c.command);
        ASSERT_EQ(answerer.Seen().size(), 1u);
        EXPECT_EQ(answerer.Seen()[0].text.substr(0, 10), L"エコノミーの動画\n\n");
        EXPECT_EQ(Keys(), std::vector<std::wstring>{L"sm103"});
        if (lastRowsWorker) {
            EXPECT_EQ(lastRowsWorker->Record().rowIndex, 0) << "the running row's worker follows it";
        }
    }
}

TEST_F(DownloadWindowWorkersTest, ARunningRowGoesToTheExceptListWithTheTitleItHasWhenTheUserAgrees) {
    GetDownloadExceptList().Replace({});
    SetMode(L"watch", L"hold=1");
    const size_t pagesBefore = CountRequests(L"/watch/sm19");
    AddRow(L"sm19", kWaiting | kDownloadKindBase | kDownloadKindComments);
    ASSERT_TRUE(PumpMessagesUntil([&] { return CountRequests(L"/watch/sm19") > pagesBefore; }, 20000));
    Select(0);
    // The row's worker reads its title from the watch page while the question is open.
    MessageBoxAnswerer answerer({IDYES}, [&] {
        Release();
        PumpMessagesUntil([&] { return !GetListItemText(List(), 0, kDownloadColumnTitle).empty(); }, 20000);
    });
    Command(IDM_DL_EXCEPT_REMOVE);
    ASSERT_EQ(answerer.Seen().size(), 1u);
    EXPECT_EQ(Keys(), std::vector<std::wstring>{});
    EXPECT_EQ(GetDownloadExceptList().Snapshot(), std::vector<std::wstring>{std::wstring(L"sm19\t# ") + kVideoTitle});
}

TEST_F(DownloadWindowWorkersTest, AReplacingAddTakesThePlaceOfItsRowOnlyWhenThatRowWent) {
    // The row to be replaced runs, so its removal asks; while that question is open another row leaves
    // the list or joins it, and the number of rows says nothing of the replaced one.
    GetDownloadSettings().DeleteDownCompItem = true;
    const std::wstring runningQuestion = L"動画名 : sm103\nタイトル : \n\nこの項目をは現在ダウンロード処理途中です。\n"
                                         L"項目を削除しますか？\n(※処理途中のファイルの削除は行われません)";
    struct Case {
        const char* name;
        bool otherRowRuns; // else another row is added while the question is open
        int answer;
        std::vector<std::wstring> keys;
        LRESULT added;
    };
    const Case cases[] = {
        {"kept, while another row completed and left", true, IDNO, {L"sm103"}, 0},
        {"removed, while another row was added", false, IDYES, {L"sm104", L"sm103"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ListView_DeleteAllItems(List());
        if (c.otherRowRuns) {
            SetMode(L"watch", L"hold=1");
            const size_t pagesBefore = CountRequests(L"/watch/sm19");
            AddRow(L"sm19", kWaiting | kDownloadKindBase | kDownloadKindComments);
            ASSERT_TRUE(PumpMessagesUntil([&] { return CountRequests(L"/watch/sm19") > pagesBefore; }, 20000));
        }
        AddRow(L"sm103", kWaiting | kDownloadKindBase | kDownloadKindVideo, kDownloadStatusVideo);
        StandInWorker running(ListView_GetItemCount(List()) - 1);
        MessageBoxAnswerer answerer({IDYES, c.answer}, [&] {
            if (answerer.Seen().size() < 2) {
                return; // the question whether to replace
            }
            if (c.otherRowRuns) {
                Release();
                PumpMessagesUntil([&] { return Keys() == std::vector<std::wstring>{L"sm103"}; }, 20000);
            } else {
                const std::vector<std::wstring> add = {L"sm104", Folder()};
                SendMessageW(m_main->Handle(), kMsgDownloadAddItem, reinterpret_cast<WPARAM>(&add), kWaiting | 0x3);
            }
        });
        const LRESULT added = SendMessageW(m_main->Handle(), kMsgDownloadAddUrlComment,
                                           reinterpret_cast<WPARAM>(L"sm103"), reinterpret_cast<LPARAM>(Folder().c_str()));
        ASSERT_EQ(answerer.Seen().size(), 2u);
        EXPECT_EQ(answerer.Seen()[1].text, runningQuestion);
        EXPECT_EQ(added, c.added);
        EXPECT_EQ(Keys(), c.keys);
    }
}

TEST_F(DownloadWindowWorkersTest, ACancelledRowsWorkerHoldsItsPlaceUntilItHasEnded) {
    const std::wstring video = PathOf(std::wstring(kVideoTitle) + L"(sm19).flv");
    // With one place the cancelled worker keeps it; with a second place free the row still waits for it.
    for (const int limit : {1, 2}) {
        SCOPED_TRACE(limit);
        GetDownloadSettings().ThreadDownProcessMax = limit;
        ListView_DeleteAllItems(List());
        DeleteFileW(video.c_str());
        const size_t transfersBefore = CountRequests(L"/smile");
        // The transfer stalls after its first bytes, so the cancelled worker notices its cancel only
        // when the stall ends; meanwhile it still holds the partial file.
        SetMode(L"video", L"stall=300000&stall_seconds=4");
        AddRow(L"sm19", kWaiting | kDownloadKindBase | kDownloadKindVideo);
        CWorkerThread cancelled = CancelOnceTransferring(0);
        ASSERT_FALSE(HasFailure());

        // Ticked again at once: the next worker on the row waits for the first.
        SetDownloadRowTicked(List(), 0, true);
        ASSERT_FALSE(StillRanWhen(cancelled, [&] { return CountRequests(L"/smile") >= transfersBefore + 2; }))
            << "the next transfer began beside the cancelled one";
        ASSERT_TRUE(PumpMessagesUntil([&] { return Status(0) == kDownloadStatusDone; }, 60000));
        const std::string file = ReadBytes(video);
        ASSERT_EQ(file.size(), kVideoSize);
        for (size_t i = 0; i < file.size(); ++i) {
            if (static_cast<unsigned char>(file[i]) != i % 251) {
                ADD_FAILURE() << "byte " << i;
                break;
            }
        }
    }
}

TEST_F(DownloadWindowWorkersTest, ACancelledWorkerStillRunningKeepsTheNextRowWaitingAtTheLimit) {
    GetDownloadSettings().ThreadDownProcessMax = 1;
    SetMode(L"video", L"stall=300000&stall_seconds=4");
    AddRow(L"sm19", kWaiting | kDownloadKindBase | kDownloadKindVideo);
    AddRow(L"sm21", kWaiting | kDownloadKindBase | kDownloadKindVideo, kDownloadStatusWaiting, false);
    CWorkerThread cancelled = CancelOnceTransferring(0);
    ASSERT_FALSE(HasFailure());

    // Another row, not the cancelled one's key: only the place the cancelled worker holds keeps it.
    SetDownloadRowTicked(List(), 1, true);
    EXPECT_FALSE(StillRanWhen(cancelled, [&] { return Status(1) != kDownloadStatusWaiting; }))
        << "a second worker began beside the cancelled one, beyond the limit of one";
}

TEST_F(DownloadWindowWorkersTest, AWorkersQuestionsComeUpOnTheWindowsThreadWithTheWindowShown) {
    const std::wstring throttled = L"アクセス制限を確認しました。\n\n全ての待機項目のチェックを外します。\n"
                                   L"時間を置いてから再度ダウンロードして下さい。";
    const std::wstring account = L"ログイン情報を入力して下さい。";
    const std::wstring economy = L"エコノミーモードの動画です。\nダウンロードを続行しますか？\n\n"
                                 L"※エコノミーモード時の通知ダイアログ表示設定は、[設定]メニューから行えます。";
    const auto noAccount = [] {
        GetDownloadSettings().Mail.clear();
        GetDownloadSettings().Pass.clear();
    };
    // Item workers wait for the stand-in's place (the limit is one), title fetches do not.
    std::unique_ptr<StandInWorker> placeTaken;
    struct Case {
        const char* name;
        const wchar_t* key;
        std::function<void()> setUp;
        std::vector<int> buttons; // the question's, then the settings sheet's
        std::wstring question;
        const wchar_t* status; // of the row at its end
        bool otherRowTicked;   // the second waiting row after the question
        std::wstring logLine;
    };
    const Case cases[] = {
        {"the title fetch meets the access restriction",
         L"sm14",
         [&] {
             GetDownloadSettings().GetTitleWaitSec = 1;
             placeTaken = std::make_unique<StandInWorker>(99);
         },
         {IDOK},
         throttled,
         L"待機中",
         false,
         L"sm14 : 動画タイトルの取得に失敗しました"},
        {"the login check meets the access restriction",
         L"sm14",
         [] {},
         {IDOK},
         throttled,
         L"エラー(情報ｳｨﾝﾄﾞｳ参照)",
         false,
         L"短時間での連続アクセスはご遠慮ください"},
        {"the login check lacks the account",
         L"sm19",
         noAccount,
         {IDOK, IDCANCEL},
         account,
         L"エラー(情報ｳｨﾝﾄﾞｳ参照)",
         true,
         L"ログイン情報を入力して下さい。"},
        {"the API data lacks the account",
         L"sm16",
         [&] {
             noAccount();
             std::wstring reply;
             GetURLData(reply, m_fake.BaseUrl() + L"secure/login"); // the session is logged in
         },
         {IDOK, IDCANCEL},
         account,
         L"エラー(情報ｳｨﾝﾄﾞｳ参照)",
         true,
         L"ログイン情報が入力されていません"},
        {"the economy video",
         L"sm12",
         [] { GetDownloadSettings().LowVideoNotify = true; },
         {IDNO},
         economy,
         L"キャンセル",
         true,
         L"エコノミーモードの動画のダウンロードをキャンセルしました : "},
    };
    const DWORD windowThread = GetCurrentThreadId();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DownloadSettings saved = GetDownloadSettings();
        ListView_DeleteAllItems(List());
        ShowWindow(m_window.GetHandle(), SW_HIDE);
        InternetSetCookieW(m_fake.BaseUrl().c_str(), nullptr, L"user_session=; expires=Sat, 01-Jan-2000 00:00:00 GMT");
        GetDownloadQueue().Reset();
        ClearLog();
        // After the first row the next one waits, so it stays as the question leaves it.
        GetDownloadSettings().AccessWaitSec = 60;
        c.setUp();
        bool onWindowThread = false;
        bool windowShown = false;
        MessageBoxAnswerer answerer(c.buttons, [&] {
            if (answerer.Seen().size() == 1) {
                onWindowThread = GetWindowThreadProcessId(FindMessageBox(), nullptr) == windowThread;
                windowShown = IsWindowVisible(m_window.GetHandle()) != FALSE;
            }
        });
        AddRow(c.key, kWaiting | kDownloadKindBase | kDownloadKindVideo);
        AddRow(L"nm10", kWaiting | kDownloadKindBase | kDownloadKindVideo);
        ASSERT_TRUE(PumpMessagesUntil([&] { return answerer.Seen().size() == c.buttons.size(); }, 30000));
        ASSERT_TRUE(PumpMessagesUntil(
            [&] { return CountRunningDownloads() == (placeTaken ? 1 : 0) && FindMessageBox() == nullptr; }, 30000));
        EXPECT_EQ(answerer.Seen()[0].text, c.question);
        EXPECT_TRUE(onWindowThread);
        EXPECT_TRUE(windowShown);
        EXPECT_EQ(GetListItemText(List(), 0, kDownloadColumnStatus), c.status);
        EXPECT_EQ(IsDownloadRowTicked(List(), 1), c.otherRowTicked);
        EXPECT_NE(LogText().find(c.logLine), std::wstring::npos) << LogText();
        placeTaken.reset();
        GetDownloadSettings() = saved;
    }
}

// The texts of a window's children.
BOOL CALLBACK AddChildText(HWND child, LPARAM texts) {
    reinterpret_cast<std::vector<std::wstring>*>(texts)->push_back(WindowText(child));
    return TRUE;
}
std::vector<std::wstring> ChildTexts(HWND window) {
    std::vector<std::wstring> texts;
    EnumChildWindows(window, &AddChildText, reinterpret_cast<LPARAM>(&texts));
    return texts;
}

// Wine's first folder dialogs of a run may stop short of the folder they are to start at (the tree
// shows one of its parents selected); Windows opens every one there. Opens dialogs at the folder until
// one starts there, so that a test sees the start as Windows shows it; false when none did.
bool FolderDialogsStartWhereTold(const std::wstring& folder, const std::wstring& name) {
    for (int attempt = 0; attempt < 5; ++attempt) {
        std::wstring selected;
        MessageBoxAnswerer answerer({IDCANCEL}, [&] {
            PumpMessagesUntil([&] { return (selected = FolderDialogSelection(FindMessageBox())) == name; }, 1000);
        });
        std::atomic<bool> closed{false};
        CWorkerThread dialog = StartWorker(WorkerOptions{L"test folder dialog", true}, [&] {
            std::wstring path;
            ShowFolderDialog(L"", folder, nullptr, path, BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE);
            closed = true;
        });
        PumpMessagesUntil([&] { return closed.load(); }, 20000);
        dialog.Wait(5000);
        if (selected == name) {
            return true;
        }
    }
    return false;
}

TEST_F(DownloadWindowWorkersTest, ARowWithoutAFolderAsksForOneStartingAtTheFolderTakenLast) {
    const std::wstring chosen = PathOf(L"選んだ保存先");
    const std::wstring setting = PathOf(L"設定の保存先");
    ASSERT_TRUE(CreateDirectoryW(chosen.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(setting.c_str(), nullptr));
    ASSERT_TRUE(FolderDialogsStartWhereTold(setting, L"設定の保存先"));
    const std::wstring dialogText =
        L"保存フォルダを選択して下さい。\nキャンセルした場合は設定した保存先フォルダに保存します。";
    struct Case {
        const char* name;
        std::wstring savePath;
        std::wstring choice; // empty: the dialog is cancelled
        const wchar_t* startsAt;
        std::wstring folder; // of the row afterwards
        const wchar_t* status;
        const wchar_t* logLine;
    };
    const Case cases[] = {
        // Nothing taken yet in this run: the dialog starts at the setting's folder.
        {"a folder chosen", setting, chosen, L"設定の保存先", chosen, L"完了", L""},
        {"cancelled", setting, L"", L"選んだ保存先", setting, L"完了", L""},
        {"cancelled without a folder in the settings", L"", L"", L"設定の保存先", L"", L"エラー(情報ｳｨﾝﾄﾞｳ参照)",
         L"保存パスが指定されていません"},
        {"cancelled to a folder that is not there", PathOf(L"無い"), L"", L"設定の保存先", L"",
         L"エラー(情報ｳｨﾝﾄﾞｳ参照)", L"保存先パスが正しくありません"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ListView_DeleteAllItems(List());
        ClearLog();
        GetDownloadSettings().SavePath = c.savePath;
        // The window waits hidden, as it does while the user works in another program.
        ShowWindow(m_window.GetHandle(), SW_HIDE);
        std::wstring startedAt;
        bool titled = false;
        bool inFront = false;
        MessageBoxAnswerer answerer({c.choice.empty() ? IDCANCEL : IDOK}, [&] {
            HWND dialog = FindMessageBox();
            inFront = IsWindowVisible(m_window.GetHandle()) && GetWindow(dialog, GW_OWNER) == m_window.GetHandle() &&
                      GetForegroundWindow() == dialog;
            const std::vector<std::wstring> texts = ChildTexts(dialog);
            titled = std::find(texts.begin(), texts.end(), dialogText) != texts.end();
            // The tree fills and selects the start folder as the dialog comes up.
            PumpMessagesUntil([&] { return (startedAt = FolderDialogSelection(dialog)) == c.startsAt; });
            if (!c.choice.empty()) {
                SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(c.choice.c_str()));
            }
        });
        AddRow(L"sm19", kWaiting | kDownloadKindBase | kDownloadKindComments);
        SetListItemText(L"", kDownloadColumnSaveFolder, List(), 0);
        ASSERT_TRUE(PumpMessagesUntil(
            [&] {
                return answerer.Seen().size() == 1 && CountRunningDownloads() == 0 &&
                       Status(0) != kDownloadStatusWaiting;
            },
            30000));
        EXPECT_TRUE(titled);
        EXPECT_TRUE(inFront) << "the dialog over the shown window, in the foreground";
        EXPECT_EQ(startedAt, c.startsAt);
        EXPECT_EQ(GetListItemText(List(), 0, kDownloadColumnSaveFolder), c.folder);
        EXPECT_EQ(GetListItemText(List(), 0, kDownloadColumnStatus), c.status);
        if (!c.folder.empty()) {
            EXPECT_EQ(GetDirectoryPath(GetListItemText(List(), 0, kDownloadColumnCommentPath)), c.folder + L"\\");
        }
        EXPECT_NE(LogText().find(c.logLine), std::wstring::npos) << LogText();
    }
}

} // namespace
