/*
 * Carries out the per-row steps of a download worker for one video. Each step reaches its row
 * through RunItemRowStep. That call runs a lambda on the list's thread with the record's current
 * row index, or throws DownloadItemEnded when the record has left the row. There the step sets the
 * row's status and reads or writes columns; the network and file work then runs on the worker's
 * thread, using settings copied by CopyDownloadSettings. Waits go through WaitForDownloadItem or
 * CheckDownloadItemSignals, so a pause holds them and a cancel ends them by exception. Every
 * worker shares one lock-guarded remembered save folder.
 */
#include "CWndDownload/DownloadItemSteps.h"

#include "CWndDownload/DownloadSettingsSheet.h"
#include "CWndDownload/DownloadCallbacks.h"
#include "CWndDownload/DownloadItemWorker.h"
#include "CWndDownload/DownloadListRow.h"
#include "CWndDownload/DownloadResource.h"
#include "CWndDownload/DownloadSettings.h"
#include "client/Account.h"
#include "client/CommentDownload.h"
#include "client/HttpAccess.h"
#include "client/ServiceUrls.h"
#include "client/Thumbnail.h"
#include "client/VideoDownload.h"
#include "client/VideoInfoFile.h"
#include "client/VideoUrls.h"
#include "client/WatchPage.h"
#include "foundation/CBaseDebug.h"
#include "foundation/CCritSec.h"
#include "foundation/Dialogs.h"
#include "foundation/ListView.h"
#include "foundation/PathUtil.h"
#include "foundation/PrivateMessages.h"
#include "foundation/VideoId.h"
#include "windows/PlayerSettings.h"

#include <shlobj.h>

namespace {

// Poll period while a settings sheet is open; each poll is a WaitForDownloadItem, so a pause or
// cancel is seen between polls.
const DWORD kSheetPollMs = 500;
const DWORD kBoxFlags = MB_SETFOREGROUND | MB_TOPMOST;
const wchar_t kEnterAccountText[] = L"ログイン情報を入力して下さい。";
const wchar_t kFolderDialogText[] =
    L"保存フォルダを選択して下さい。\nキャンセルした場合は設定した保存先フォルダに保存します。";
const wchar_t kEconomyQuestion[] = L"エコノミーモードの動画です。\nダウンロードを続行しますか？\n\n"
                                   L"※エコノミーモード時の通知ダイアログ表示設定は、[設定]メニューから行えます。";
// Extra attribute given to DownloadPastLog for the uploader's comment pass; the ordinary pass
// gives an empty string.
const wchar_t kOwnerThreadAttribute[] = L"fork=\"1\" ";
// The item flags of an accompanying video's row: waiting, with the base and video kinds.
const DWORD kCmBgmItemFlags = 0x10003;

void LogLine(const std::wstring& line) {
    DebugLog() << line << EndLine;
}

// The folder chosen last in the save-folder dialog, shared by the workers.
struct RememberedFolder {
    CCritSec lock;
    std::wstring path;
};
// Allocated once and never freed, so no static destructor runs on it while a worker thread may
// still lock it.
RememberedFolder& GetRememberedFolder() {
    static RememberedFolder* folder = new RememberedFolder;
    return *folder;
}

// An account counts only when both mail and password are non-empty; a half-filled one is treated
// as none.
bool HasAccount(const DownloadSettings& settings) {
    return !settings.Mail.empty() && !settings.Pass.empty();
}

// Waits while the settings sheet is open and the account is not complete; the account as it is then.
DownloadSettings WaitForAccount(HWND list, size_t recordIndex) {
    // When no sheet is open on entry, the current settings come back at once with no wait;
    // otherwise the loop ends when the sheet closes or the account becomes complete.
    DownloadSettings settings = CopyDownloadSettings(list);
    while (IsDownloadSettingsSheetOpen() && !HasAccount(settings)) {
        WaitForDownloadItem(recordIndex, kSheetPollMs);
        settings = CopyDownloadSettings(list);
    }
    return settings;
}

} // namespace

// When several options share the prefix, the last one wins, and none gives an empty string. For
// example, {"country=jp", "country=us"} with "country=" gives "us".
std::wstring DownloadItemRow::Option(const std::wstring& prefix) const {
    std::wstring value;
    for (const std::wstring& option : addOptions) {
        if (option.compare(0, prefix.size(), prefix) == 0) {
            value = option.substr(prefix.size());
        }
    }
    return value;
}

// Every column, the item data and the add options are read in a single list-thread step, so they
// all describe the same row even if rows move between steps.
DownloadItemRow ReadItemRow(HWND list, size_t recordIndex) {
    DownloadItemRow item;
    RunItemRowStep(list, recordIndex, [&](int row) {
        for (int column = 0; column < kDownloadColumnCount; ++column) {
            item.texts.push_back(GetListItemText(list, row, column));
        }
        item.data = GetListItemParam(list, row);
        item.addOptions = GetItemAddOptions(list, row);
    });
    return item;
}

bool OpenItemUrl(HWND list, size_t recordIndex, std::wstring& page) {
    DownloadItemRow item;
    // Only the ID column is read here, so item.Text(0) is that column; the status is set before
    // the fetch, which runs on the worker's thread.
    RunItemRowStep(list, recordIndex, [&](int row) {
        SetRecordRowStatus(list, recordIndex, row, kDownloadStatusOpening);
        item.texts = {GetListItemText(list, row, kDownloadColumnId)};
        item.addOptions = GetItemAddOptions(list, row);
    });
    return OpenUrlChecked(page, MakeAbsoluteUrl(item.Text(0), item.Option(L"country=")));
}

bool CheckLoginInfo(HWND list, size_t recordIndex, std::wstring& page, bool quiet) {
    HWND owner = GetParent(list);
    // One login per check: a page that still asks for it after one is not going to change.
    bool loggedIn = false;
    // The user is asked for the account once per check.
    bool asked = false;
    // Each pass first checks the signals, so a cancel during a login or refetch stops the loop.
    for (;;) {
        CheckDownloadItemSignals(recordIndex);
        if (!quiet && HasPlayerSwf(page)) {
            return true;
        }
        // A page that CheckLoginPage accepts passes at once when quiet. Otherwise it fails the
        // row, and when it is the throttling notice, every waiting row is unticked and the user is
        // told.
        if (CheckLoginPage(page)) {
            if (quiet) {
                return true;
            }
            GetServiceMessage(page);
            if (IsAccessThrottled(page)) {
                UncheckWaitingItems(list);
                TellAccessThrottled(list);
            }
            return false;
        }
        // Reached only after one login and refetch: the page still does not pass, so the check
        // gives up instead of logging in again.
        if (loggedIn) {
            return false;
        }
        DownloadSettings settings = CopyDownloadSettings(list);
        if (!HasAccount(settings)) {
            // Another row's sheet is open. After it closes, AccessWaitSec seconds pass before the
            // refetch; a negative value is clamped to 0, and 5 waits 5000 ms. The next pass then
            // logs in if the account is now complete.
            if (IsDownloadSettingsSheetOpen()) {
                // Another row asked for the account: its sheet is waited for, then the page read again.
                WaitForAccount(list, recordIndex);
                WaitForDownloadItem(recordIndex, static_cast<DWORD>(std::max(0, settings.AccessWaitSec)) * 1000);
                if (!OpenItemUrl(list, recordIndex, page)) {
                    return false;
                }
                continue;
            }
            // The sheet is opened through a WM_COMMAND sent to the window, then waited for; a
            // later pass with asked already set skips straight to the account check.
            if (!asked) {
                asked = true;
                AskDownloadUser(list, kEnterAccountText, kBoxFlags);
                SendMessageW(owner, WM_COMMAND, IDM_DL_SETTINGS, 0);
                settings = WaitForAccount(list, recordIndex);
            }
            // The sheet was closed without it: an empty account is not sent to the service.
            if (!HasAccount(settings)) {
                LogLine(kEnterAccountText);
                return false;
            }
        }
        // Set before Login, so a successful login whose refetched page still does not pass ends on
        // the next pass rather than looping.
        loggedIn = true;
        if (!Login(settings.Mail, settings.Pass)) {
            return false;
        }
        if (!OpenItemUrl(list, recordIndex, page)) {
            return false;
        }
    }
}

bool UpdateItemTitle(HWND list, size_t recordIndex, std::wstring& page) {
    DownloadItemRow item;
    RunItemRowStep(list, recordIndex, [&](int row) {
        SetRecordRowStatus(list, recordIndex, row, kDownloadStatusTitle);
        // Read in this order, so Text(0), Text(1) and Text(2) are the title, the ID and the save
        // folder.
        item.texts = {GetListItemText(list, row, kDownloadColumnTitle), GetListItemText(list, row, kDownloadColumnId),
                      GetListItemText(list, row, kDownloadColumnSaveFolder)};
    });
    const std::wstring& title = item.Text(0);
    const std::wstring id = GetVideoIdFromUrl(item.Text(1));
    const std::wstring& folder = item.Text(2);
    const DownloadSettings settings = CopyDownloadSettings(list);

    // Without a save folder yet there is nothing to look in (an empty folder would list the current one).
    if (settings.TitleFixEnable && !folder.empty()) {
        std::vector<std::wstring> files;
        // The pattern "*id*" also matches longer IDs that contain this one, for example sm12
        // inside sm123. That is why the ID parsed from each file name is compared again below.
        EnumerateFiles(folder, L"*" + id + L"*", files, true, false, settings.TitleFixSearchIncludeSubDir);
        for (const std::wstring& file : files) {
            const std::wstring name = GetFileName(file);
            if (GetVideoIdFromFileName(name) != id) {
                continue;
            }
            const std::wstring fileTitle = GetTitleFromFileName(name);
            const std::wstring pageTitle = GetTitle(page);
            // The file's title is used only when it is non-empty, differs from the page's title
            // and GetRawTitle accepts it for the page. The page's title is then kept quoted as
            // raw_title=.
            if (!fileTitle.empty() && fileTitle != pageTitle && GetRawTitle(page, fileTitle)) {
                LogLine(L"タイトル修正 : " + pageTitle + L" -> " + fileTitle);
                RunItemRowStep(list, recordIndex, [&](int row) {
                    AddItemOptionWord(L"raw_title=", list, row, QuoteItemOptionValue(pageTitle));
                    SetListItemText(fileTitle, kDownloadColumnTitle, list, row);
                });
                NotifyDownloadListChanged(list);
                return true;
            }
            // Only the first file whose ID matches is considered, whether or not it changed the
            // title.
            break;
        }
    }
    // A row that already has a title keeps it, and the page's title is not needed.
    if (!title.empty()) {
        return true;
    }
    const std::wstring pageTitle = GetTitle(page);
    if (pageTitle.empty()) {
        return false;
    }
    RunItemRowStep(list, recordIndex, [&](int row) { SetListItemText(pageTitle, kDownloadColumnTitle, list, row); });
    NotifyDownloadListChanged(list);
    return true;
}

bool SelectSaveFolder(HWND list, size_t recordIndex) {
    if (!ReadItemRow(list, recordIndex).Text(kDownloadColumnSaveFolder).empty()) {
        return true;
    }
    const DownloadSettings settings = CopyDownloadSettings(list);
    RememberedFolder& remembered = GetRememberedFolder();
    std::wstring start;
    {
        CAutoLock guard(remembered.lock);
        // The first dialog of the process starts at SavePath if that folder exists. Otherwise it
        // starts at the programFolder setting, or else the program's own folder.
        if (remembered.path.empty()) {
            const std::wstring& base = GetAppSettings().programFolder;
            remembered.path = !settings.SavePath.empty() && FileExists(settings.SavePath) ? settings.SavePath
                              : !base.empty()                                             ? base
                                                                                          : GetProgramFolder();
        }
        start = remembered.path;
    }
    std::wstring path;
    // The dialog stays on this thread (the window's thread goes on answering the other rows); it is
    // owned by the window, which is shown and put in front first, or a hidden owner would leave the
    // dialog behind the program the user is in, with no button in the task bar to find it by.
    BringDownloadWindowForward(list);
    // A cancelled dialog fails the row; a confirmed but empty choice falls back to SavePath below.
    if (!ShowFolderDialog(kFolderDialogText, start, GetParent(list), path, BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE)) {
        return false;
    }
    if (path.empty()) {
        path = settings.SavePath;
        if (path.empty()) {
            LogLine(L"保存パスが指定されていません");
            return false;
        }
    }
    // A folder that does not exist fails the row and is not remembered for the next dialog.
    if (!FileExists(path)) {
        LogLine(L"保存先パスが正しくありません");
        return false;
    }
    {
        CAutoLock guard(remembered.lock);
        remembered.path = path;
    }
    RunItemRowStep(list, recordIndex, [&](int row) { SetListItemText(path, kDownloadColumnSaveFolder, list, row); });
    return true;
}

bool DownloadItemInfo(HWND list, size_t recordIndex, const std::wstring& page, const std::wstring& flvData,
                      const std::wstring& country) {
    std::wstring folder;
    std::wstring folderTemplate;
    std::wstring rawTitle;
    // The save folder, folder format and raw title are read in one step, so they match the same
    // row as GetVideoInfo writes.
    RunItemRowStep(list, recordIndex, [&](int row) {
        SetRecordRowStatus(list, recordIndex, row, kDownloadStatusVideoInfo);
        folder = GetItemSaveFolder(list, row);
        folderTemplate = GetItemFolderFormat(list, row);
        rawTitle = GetItemOption(list, row, L"raw_title=");
    });
    const DownloadSettings settings = CopyDownloadSettings(list);
    return GetVideoInfo(page, flvData, country, folder, folderTemplate, settings.FileNameFormatTXT, rawTitle,
                        settings.VideoInfoSaveFilter, settings.VideoInfoSaveWorldTags, settings.VideoInfoAddTag);
}

bool DownloadItemComments(HWND list, size_t recordIndex, const std::wstring& page, const std::wstring& flvData,
                          const std::wstring& country) {
    std::wstring id;
    std::wstring folder;
    std::wstring folderTemplate;
    int64_t logDate = 0;
    RunItemRowStep(list, recordIndex, [&](int row) {
        SetRecordRowStatus(list, recordIndex, row, kDownloadStatusComments);
        id = GetVideoIdFromUrl(GetListItemText(list, row, kDownloadColumnId));
        folder = GetItemSaveFolder(list, row);
        folderTemplate = GetItemFolderFormat(list, row);
        logDate = GetItemLogDate(list, row);
    });
    const DownloadSettings settings = CopyDownloadSettings(list);
    // One callback serves both the ordinary and the uploader's pass.
    CGetVelaXmlCB callback(list, recordIndex);
    if (!DownloadPastLog(id, callback, page, flvData, country, folder, settings.FileNameFormatXML, folderTemplate,
                         logDate, L"")) {
        return false;
    }
    if (settings.CommentGetOwner && HasOwnerThread(page)) {
        std::wstring commentPath;
        // Read before the owner pass and written back after it, so column 8 ends up naming the
        // ordinary comment file.
        RunItemRowStep(list, recordIndex,
                       [&](int row) { commentPath = GetListItemText(list, row, kDownloadColumnCommentPath); });
        LogLine(L"投稿者コメントのダウンロード中...");
        CheckDownloadItemSignals(recordIndex);
        if (!DownloadPastLog(id, callback, page, flvData, country, folder, settings.FileNameFormatOwnerXML,
                             folderTemplate, logDate, kOwnerThreadAttribute)) {
            return false;
        }
        RunItemRowStep(list, recordIndex,
                       [&](int row) { SetListItemText(commentPath, kDownloadColumnCommentPath, list, row); });
    }
    return true;
}

bool DownloadItemVideo(HWND list, size_t recordIndex, const std::wstring& page, const std::wstring& flvData) {
    const DownloadSettings settings = CopyDownloadSettings(list);
    std::wstring folder;
    WORD flags = 0;
    RunItemRowStep(list, recordIndex, [&](int row) {
        SetRecordRowStatus(list, recordIndex, row, kDownloadStatusConnecting);
        folder = GetListItemText(list, row, kDownloadColumnSaveFolder);
        flags = GetItemFlagsOf(GetListItemParam(list, row));
    });
    // With SaveCommonDir the video stays in the row's folder while the other files go to the common one.
    const std::wstring folderTemplate =
        (flags & kDownloadKindFolder) != 0 && !settings.SaveCommonDir ? settings.FoldernameFormat : L"";
    EconomyOptions economy;
    economy.ask = settings.LowVideoNotify;
    economy.refuse = settings.LowVideoNoDownload;
    // Tells DownloadVideo whether this row was already marked as economy; asking and refusing
    // follow LowVideoNotify and LowVideoNoDownload.
    economy.rowHadEconomy = (flags & kDownloadKindEconomy) != 0;
    economy.text = kEconomyQuestion;
    economy.boxFlags = MB_YESNO | MB_SETFOREGROUND | MB_TOPMOST;
    economy.askUser = [list](const std::wstring& text, UINT type) { return AskDownloadUser(list, text, type); };
    CGetVelaFlvCB callback(list, recordIndex);
    // TimeOutSecond is converted to milliseconds, so 30 becomes 30000.
    return DownloadVideo(flvData, folder, page, callback, folderTemplate, economy, settings.TimeOutSecond * 1000);
}

bool SearchCmBgm(HWND list, size_t recordIndex, const std::wstring& page, const std::wstring& country) {
    std::wstring folder;
    RunItemRowStep(list, recordIndex, [&](int row) { folder = GetDirectoryPath(GetItemSavePath(list, row)); });
    LogLine(L"@CM, @BGM検索中...");
    std::vector<std::wstring> urls;
    GetBgmList(page, urls, country);
    // A page listing no @CM/@BGM videos is not a failure; the row goes on.
    if (urls.empty()) {
        LogLine(L"見つかりませんでした");
        return true;
    }
    for (const std::wstring& url : urls) {
        // A pause holds the adds, and a row cancelled or removed meanwhile adds nothing more.
        CheckDownloadItemSignals(recordIndex);
        LogLine(L"追加 : " + url);
        const std::vector<std::wstring> texts = {url, folder};
        // Each add is sent only while the record still holds its row. The texts vector stays alive
        // because SendMessage blocks until the window has handled it.
        RunItemRowStep(list, recordIndex, [&](int) {
            SendDownloadBlockMessage(list, kMsgDownloadAddItem, reinterpret_cast<WPARAM>(&texts), kCmBgmItemFlags);
        });
    }
    return true;
}

bool DownloadItemThumbnail(HWND list, size_t recordIndex, const std::wstring& page, const std::wstring& flvData) {
    std::wstring folder;
    std::wstring folderTemplate;
    // Status, save folder and folder format are set and read together, before the possibly retried
    // fetch starts off the list's thread.
    RunItemRowStep(list, recordIndex, [&](int row) {
        SetRecordRowStatus(list, recordIndex, row, kDownloadStatusThumbnail);
        folder = GetItemSaveFolder(list, row);
        folderTemplate = GetItemFolderFormat(list, row);
    });
    // The waits between attempts look at the signals, so that a cancel does not wait for the retries.
    return DownloadThumbnail(folder, page, flvData, folderTemplate, kThumbnailRetryWaitMs,
                             [recordIndex](DWORD milliseconds) { WaitForDownloadItem(recordIndex, milliseconds); });
}
