/*
 * Helpers behind the download window's commands: planning a move of the selected rows, checking
 * the URL box's text and its log= option, building copy lines and row colours, and keeping worker
 * threads tied to rows. The flags are function-local statics returned by reference, so every
 * caller reads and sets the same value. Each worker-thread function holds the worker list's lock
 * for its whole walk, so row indexes and states are read and changed together. A given-up worker
 * is kept with its row's key until its thread stops.
 */
#include "CWndDownload/DownloadCommands.h"

#include "CWndDownload/DownloadAdd.h"
#include "CWndDownload/DownloadListRow.h"
#include "CWndDownload/DownloadResource.h"
#include "client/ServiceUrls.h"
#include "client/VideoUrls.h"
#include "foundation/CBaseDebug.h"
#include "foundation/CWorkerThread.h"
#include "foundation/ListView.h"
#include "foundation/PathUtil.h"
#include "foundation/Regex.h"
#include "foundation/Shell.h"
#include "foundation/StringUtil.h"
#include "windows/PlayerSettings.h"

#include <algorithm>

namespace {

// %02d only sets a minimum width: 7 gives "07", but 100 stays "100".
std::wstring TwoDigits(int value) {
    wchar_t text[8] = {};
    swprintf(text, 8, L"%02d", value);
    return text;
}

} // namespace

// Keeps the unselected rows in their order and puts the selected block among them at the target
// position. Example: selected {F,T,F,F} and target 2 give remaining {0,2,3} and taken {1}; at is
// 2, so the order is {0,2,1,3} and firstPlaced is 2. With no selection the order is unchanged and
// firstPlaced keeps its default.
DownloadRowMove PlanDownloadRowMove(const std::vector<bool>& selected, int target) {
    DownloadRowMove move;
    const int count = static_cast<int>(selected.size());
    std::vector<int> taken;
    std::vector<int> remaining;
    for (int i = 0; i < count; ++i) {
        (selected[i] ? taken : remaining).push_back(i);
    }
    move.order = remaining;
    move.movedCount = static_cast<int>(taken.size());
    if (taken.empty()) {
        return move;
    }
    int at;
    // A target on the last row means after every remaining row: the same rows with target 3 give
    // {0,2,3,1}.
    if (target + 1 == count) {
        at = static_cast<int>(remaining.size());
    } else {
        const int lastRemaining = static_cast<int>(remaining.size()) - 1;
        at = target > lastRemaining ? lastRemaining : target;
        // This happens when every row is selected: remaining is empty, lastRemaining is -1, and
        // the block starts at 0.
        if (at < 0) {
            at = 0;
        }
    }
    move.order.insert(move.order.begin() + at, taken.begin(), taken.end());
    move.firstPlaced = at;
    return move;
}

// An absent or empty log= value passes. Otherwise ParseLogDate must return a positive time.
bool IsPastLogOptionValid(const std::wstring& options, bool quiet) {
    const std::wstring value = GetArgValue(SplitCommandLine(L"AddData: " + options), L"log=", L"");
    if (value.empty() || ParseLogDate(value) > 0) {
        return true;
    }
    if (!quiet) {
        DebugLog() << L"log=の値が正しくありません" << EndLine;
    }
    return false;
}

UrlBoxCheck CheckUrlBoxText(const std::wstring& text) {
    UrlBoxCheck check;
    const size_t blank = text.find(L' ');
    std::wstring url = text.substr(0, blank);
    const std::wstring options = blank == std::wstring::npos ? std::wstring() : text.substr(blank + 1);
    if (url.find_first_of(L"\r\n") != std::wstring::npos) {
        ReplaceAll(url, L"\r", L"");
        ReplaceAll(url, L"\n", L"");
        check.replaceText = true;
        check.replacement = url;
    }
    const bool urlUsable = IsVideoIdText(url) || RegexMatch(url, L"http://.+");
    check.addEnabled = urlUsable && IsPastLogOptionValid(options, true);
    return check;
}

// Builds the same date form that ParseLogDate reads: 2009-03-05 08:04:09 gives log="2009/03/05
// 08:04:09".
std::wstring MakePastLogOption(const SYSTEMTIME& t) {
    wchar_t year[8] = {};
    swprintf(year, 8, L"%04d", t.wYear);
    return std::wstring(L"log=\"") + year + L"/" + TwoDigits(t.wMonth) + L"/" + TwoDigits(t.wDay) + L" " +
           TwoDigits(t.wHour) + L":" + TwoDigits(t.wMinute) + L":" + TwoDigits(t.wSecond) + L"\"";
}

// A quoted log= value already in the text is overwritten; otherwise the option is appended after a
// single blank. The selection then covers only the value between the quotes. Example: "sm9"
// becomes "sm9 log=\"…\"", with at 4 and the selection starting at 9.
PastLogEdit ApplyPastLogOption(const std::wstring& text, const std::wstring& option) {
    PastLogEdit edit;
    const wchar_t kQuotedLog[] = L"log=\"[^\"]+\"";
    edit.text = text;
    size_t at;
    std::vector<std::wstring> found;
    if (RegexSearch(text, kQuotedLog, found)) {
        // The option holds no "$" or "\", so it is its own replacement format.
        RegexReplace(edit.text, kQuotedLog, option);
        at = edit.text.find(option);
    } else {
        if (!edit.text.empty() && edit.text.back() != L' ') {
            edit.text += L' ';
        }
        at = edit.text.size();
        edit.text += option;
    }
    // 5 is the length of log=" itself.
    const size_t start = at + 5; // after log="
    const size_t end = edit.text.find(L'"', start);
    edit.selectionStart = static_cast<int>(start);
    edit.selectionEnd = static_cast<int>(end == std::wstring::npos ? edit.text.size() : end);
    return edit;
}

// A key that is a bare ID (the ID prefix, or none, followed by digits) becomes a watch URL for the
// row's country. Any other key is copied as it stands. A title still holding the placeholder
// copies as an empty line.
std::wstring MakeDownloadCopyLine(UINT command, const DownloadCopyRow& row) {
    const bool bareId =
        RegexMatch(row.key, GetAppSettings().MovieIdInitialRegex + L"[0-9]+") || RegexMatch(row.key, L"[0-9]+");
    switch (command) {
    case IDM_DL_COPY_ID:
        return bareId ? row.key : std::wstring();
    case IDM_DL_COPY_URL:
    case IDM_DL_COPY_URL_KEY:
        return bareId ? GetWatchUrl(row.country) + row.key : row.key;
    case IDM_DL_COPY_TITLE:
        return row.title == DownloadTitlePlaceholder() ? std::wstring() : row.title;
    case IDM_DL_COPY_FILE_NAME:
        return GetFileName(row.savePath);
    case IDM_DL_COPY_FILE_PATH:
        return row.savePath;
    default:
        return std::wstring();
    }
}

// Set by PutOwnTextOnClipboard before its write and cleared by the watch at the next notice, so
// the program's own copy is never analysed.
bool& DownloadOwnClipboardWrite() {
    static bool flag = false;
    return flag;
}

// The economy kind wins over any status. Error rows that are deleted get a stronger pair than
// other error rows. Rows that are neither done nor in error get the default-constructed colour.
DownloadRowColour GetDownloadRowColour(WORD status, WORD flags, bool deleted) {
    if ((flags & kDownloadKindEconomy) != 0) {
        return {true, 0xB4FFB4, 0x509B50};
    }
    if (status == kDownloadStatusDone) {
        return {true, 0xEBD9D2, 0x87756E};
    }
    if (status == kDownloadStatusError) {
        return deleted ? DownloadRowColour{true, 0xAAAAFF, 0x46469B} : DownloadRowColour{true, 0xDCDCFF, 0x78789B};
    }
    return {};
}

bool IsTitleUsableInFileName(const std::wstring& title) {
    return !title.empty() && title.find_first_of(L"\\/:*?\"<>|") == std::wstring::npos &&
           title.find_first_of(std::wstring(L"\r\n\t")) == std::wstring::npos;
}

// A single door is built on first use and shared by every caller. Its two calls run a command line
// and run the user's command from the settings.
DownloadShellDoor& GetDownloadShellDoor() {
    static DownloadShellDoor door = {
        [](const std::wstring& commandLine) { return ExecuteCommandLine(commandLine); },
        [](const std::wstring& url) { return RunUserCommandOfSettings(url); },
    };
    return door;
}

// Gives the slot of the running worker on this row, or -1 when there is none.
int FindRunningThreadSlot(int row) {
    CAutoLock guard = LockWorkerThreads();
    for (size_t i = 0; i < GetWorkerThreadCount(); ++i) {
        const WorkerThreadRecord& record = GetWorkerThread(i);
        if (record.state == WorkerThreadRecord::kRunning && record.rowIndex == row) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Called for a row being removed. Running workers on rows below it move up one, so each still
// names its own row. Abandoned workers hold -1 and are skipped.
void ShiftThreadSlotItems(int row) {
    CAutoLock guard = LockWorkerThreads();
    for (size_t i = 0; i < GetWorkerThreadCount(); ++i) {
        WorkerThreadRecord& record = GetWorkerThread(i);
        if (record.state == WorkerThreadRecord::kRunning && record.rowIndex != -1 && record.rowIndex > row) {
            --record.rowIndex;
        }
    }
}

namespace {

// The given-up workers whose thread may still run, with their rows' keys; guarded by the worker list's
// lock.
struct EndingWorker {
    size_t slot;
    std::wstring key;
};
std::vector<EndingWorker>& EndingWorkers() {
    static std::vector<EndingWorker> workers;
    return workers;
}

} // namespace

// Detaches the slot from its row, sets cancelled and clears paused. The key is recorded so that
// IsRowKeyHeldByEndingWorker can match a row with that key while the thread still runs.
void AbandonWorkerThread(int slot, const std::wstring& key) {
    CAutoLock guard = LockWorkerThreads();
    WorkerThreadRecord& record = GetWorkerThread(static_cast<size_t>(slot));
    record.state = WorkerThreadRecord::kAbandoned;
    record.rowIndex = -1;
    record.signals->cancelled = true;
    record.signals->paused = false;
    EndingWorkers().push_back({static_cast<size_t>(slot), key});
}

// First drops the entries whose thread has stopped. The row's ID text is read only when some entry
// is left, and it is then compared with the keys of the remaining entries.
bool IsRowKeyHeldByEndingWorker(HWND list, int row) {
    CAutoLock guard = LockWorkerThreads();
    std::vector<EndingWorker>& workers = EndingWorkers();
    workers.erase(std::remove_if(workers.begin(), workers.end(),
                                 [](const EndingWorker& worker) {
                                     return !GetWorkerThread(worker.slot).thread.IsRunning();
                                 }),
                  workers.end());
    if (workers.empty()) {
        return false;
    }
    const std::wstring key = GetListItemText(list, row, kDownloadColumnId);
    return std::any_of(workers.begin(), workers.end(), [&](const EndingWorker& worker) { return worker.key == key; });
}

bool& DownloadSkipNextCheckChange() {
    static bool flag = false;
    return flag;
}

bool& DownloadRowsRewriting() {
    static bool flag = false;
    return flag;
}
