/*
 * Keeps each download's record in one list-view row and reads and changes it through list-view
 * messages. The text helpers build the status, kind and add-data texts from the item data and
 * column 9. Every read-modify-write of a row goes through RunDownloadRowStep. On the list's thread
 * it runs at once; from another thread it runs as one step through the parent's CWindowSteps.
 * WriteStatus and WriteFlags keep each half of the item data matched to its column text, and each
 * preserves the other half.
 */
#include "CWndDownload/DownloadListRow.h"

#include "CWndDownload/DownloadSettings.h"
#include "foundation/ListView.h"
#include "foundation/WindowSteps.h"
#include "foundation/StringUtil.h"
#include "windows/PlayerSettings.h"

#include <commctrl.h>

#include <iterator>

namespace {

// Sent as idFrom and as the WM_NOTIFY wParam by SendListNotify, so the parent takes the
// notification as coming from the list.
constexpr int kDownloadListId = 2010;
// State image 1 counts as unticked; IsDownloadRowTicked treats every other state, including no
// state image (0), as ticked.
constexpr UINT kUncheckedState = INDEXTOSTATEIMAGEMASK(1);

// Indexed by the status word, with 14 entries for 0 to 13; a status of 14 or more gets empty text
// from GetDownloadStatusText.
const wchar_t* const kStatusTexts[] = {
    L"×",
    L"待機中",
    L"一時停止中",
    L"エラー(情報ｳｨﾝﾄﾞｳ参照)",
    L"キャンセル",
    L"URLを抽出中",
    L"URLにアクセス中...",
    L"タイトル取得中...",
    L"動画情報取得中...",
    L"ダウンロード中(xml)...",
    L"動画データに接続中...",
    L"ダウンロード中(動画)...",
    L"サムネイル取得中...",
    L"完了",
};
// Shown in place of whatever status the row holds once its add data carries the deleted mark as an
// argument.
const wchar_t kDeletedStatusText[] = L"エラー(削除済み)";

// Pairs one kind bit with the word MakeDownloadKindText appends for it.
struct KindWord {
    WORD bit;
    const wchar_t* word;
};
// The column's fixed order, which is not the order of the bits.
const KindWord kKindWords[] = {
    {kDownloadKindVideo, L" 動画"},      {kDownloadKindComments, L" xml"},      {kDownloadKindInfo, L" 情報"},
    {kDownloadKindThumbnail, L" ｻﾑﾈ"},   {kDownloadKindPlay, L" 再生"},         {kDownloadKindPlaylist, L" 追加"},
    {kDownloadKindEconomy, L" (ｴｺﾉﾐｰ)"}, {kDownloadKindMyMemory, L" (ﾏｲﾒﾓﾘｰ)"},
};

bool IsOnListThread(HWND list) {
    return GetWindowThreadProcessId(list, nullptr) == GetCurrentThreadId();
}

// Both halves are written together: whoever changes one half keeps the other as it is now.
bool WriteStatus(HWND list, WORD status, int row) {
    const std::wstring addData = GetListItemText(list, row, kDownloadColumnAddData);
    if (!SetListItemText(GetDownloadStatusText(status, addData), kDownloadColumnStatus, list, row)) {
        return false;
    }
    const WORD flags = GetItemFlagsOf(GetListItemParam(list, row));
    return SetListItemParam(list, row, MakeItemData(status, flags));
}

// Same pattern for the low half, e.g. status 1 with flags 0x6 leaves the param 0x00010006. If
// setting the column 5 text fails, the param is left untouched.
bool WriteFlags(WORD flags, HWND list, int row) {
    if (!SetListItemText(MakeDownloadKindText(flags), kDownloadColumnKind, list, row)) {
        return false;
    }
    const WORD status = GetItemStatusOf(GetListItemParam(list, row));
    return SetListItemParam(list, row, MakeItemData(status, flags));
}

// An empty path returns false without a file-system call; folders and unreadable paths also give
// false.
bool IsExistingFile(const std::wstring& path) {
    if (path.empty()) {
        return false;
    }
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

} // namespace

// Function-local static, built on first use and shared by every caller.
const std::wstring& DownloadDeletedMark() {
    static const std::wstring mark = L"-deleted";
    return mark;
}

const std::wstring& DownloadTitlePlaceholder() {
    static const std::wstring placeholder = L"[取得失敗] \u3000 \u3000  ";
    return placeholder;
}

const std::vector<DownloadColumn>& GetDownloadColumns() {
    static const std::vector<DownloadColumn> columns = {
        {L"タイトル", 220, false},       {L"動画ID/URL", 80, false}, {L"状態", 140, false},
        {L"サイズ", 120, true},          {L"%", 40, true},           {L"種類", 140, false},
        {L"保存先フォルダ", 200, false}, {L"動画保存先", 50, false}, {L"コメント保存先", 55, false},
        {L"追加データ", 55, false},      {L"", 70, false},
    };
    return columns;
}

std::wstring GetDownloadStatusText(WORD status) {
    // The bound check uses the table's own size, so adding entries needs no other change here.
    return status < std::size(kStatusTexts) ? kStatusTexts[status] : L"";
}

std::wstring GetDownloadStatusText(WORD status, const std::wstring& addData) {
    return HasItemAddDataWord(addData, DownloadDeletedMark()) ? kDeletedStatusText : GetDownloadStatusText(status);
}

// Walks kKindWords, not the bits, e.g. 0x206 gives " 動画 xml (ｴｺﾉﾐｰ)". Bits with no table entry
// (0x1, 0x400, 0x800) add nothing.
std::wstring MakeDownloadKindText(WORD flags) {
    std::wstring text;
    for (const KindWord& kind : kKindWords) {
        if (flags & kind.bit) {
            text += kind.word;
        }
    }
    return text;
}

std::vector<std::wstring> SplitItemAddData(const std::wstring& addData) {
    return SplitCommandLine(L"AddData: " + addData);
}

bool HasItemAddDataWord(const std::wstring& addData, const std::wstring& word) {
    if (word.empty()) {
        return false;
    }
    // A word ending in "=" matches by prefix: "title=" matches the argument "title=abc". Any other
    // word must equal a whole argument. An empty word never matches.
    const bool takesValue = word.back() == L'=';
    for (const std::wstring& argument : SplitItemAddData(addData)) {
        if (takesValue ? argument.compare(0, word.size(), word) == 0 : argument == word) {
            return true;
        }
    }
    return false;
}

std::wstring QuoteItemOptionValue(const std::wstring& value) {
    std::wstring quoted = L"\"";
    size_t backslashes = 0;
    for (const wchar_t c : value) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') {
            quoted.append(backslashes * 2 + 1, L'\\');
        } else {
            quoted.append(backslashes, L'\\');
        }
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, L'\\');
    quoted += L'"';
    return quoted;
}

bool InsertDownloadListColumns(HWND list) {
    const auto& columns = GetDownloadColumns();
    // Stops at the first failed insert and leaves the columns inserted before it. The right
    // alignment is applied after the insert, and its result is not checked.
    for (int index = 0; index < static_cast<int>(columns.size()); ++index) {
        if (!InsertListColumn(columns[index].header, list, index, columns[index].width)) {
            return false;
        }
        if (columns[index].alignRight) {
            LVCOLUMNW column = {};
            column.mask = LVCF_FMT;
            column.fmt = LVCFMT_RIGHT;
            SendMessageW(list, LVM_SETCOLUMNW, index, reinterpret_cast<LPARAM>(&column));
        }
    }
    return true;
}

bool RunDownloadRowStep(HWND list, const std::function<void()>& step) {
    // On the list's own thread the step runs directly, since sending to itself would only add a
    // round trip.
    if (IsOnListThread(list)) {
        step();
        return true;
    }
    // Two separate sends (read, then write) would let the UI thread change the row in between.
    const std::shared_ptr<CWindowSteps> steps = CWindowSteps::Of(GetParent(list));
    // Without open steps on the parent, the step never runs and the result is false.
    return steps != nullptr && steps->Run(step);
}

bool SetDownloadItemStatus(HWND list, WORD status, int row) {
    bool done = false;
    // done is captured by reference, which holds only because the step has finished when
    // RunDownloadRowStep returns. The result is true only if the step ran and both writes
    // succeeded.
    return RunDownloadRowStep(list, [&] { done = WriteStatus(list, status, row); }) && done;
}

bool MakeItemStateText(WORD flags, HWND list, int row) {
    bool done = false;
    return RunDownloadRowStep(list, [&] { done = WriteFlags(flags, list, row); }) && done;
}

bool AddDownloadItemFlags(HWND list, int row, WORD bits) {
    bool done = false;
    // The flags are read and written inside the same step, so a change made on the UI thread
    // between them cannot be lost.
    return RunDownloadRowStep(list,
                              [&] {
                                  const WORD flags = GetItemFlagsOf(GetListItemParam(list, row));
                                  done = WriteFlags(static_cast<WORD>(flags | bits), list, row);
                              }) &&
           done;
}

bool RemoveDownloadItemFlags(HWND list, int row, WORD bits) {
    bool done = false;
    return RunDownloadRowStep(list,
                              [&] {
                                  const WORD flags = GetItemFlagsOf(GetListItemParam(list, row));
                                  done = WriteFlags(static_cast<WORD>(flags & ~bits), list, row);
                              }) &&
           done;
}

bool IsDownloadItemDeleted(HWND list, int row, const std::wstring& mark) {
    return ContainsString(GetItemAddOptions(list, row), mark);
}

bool HasItemOptionText(HWND list, int row) {
    return IsDownloadItemDeleted(list, row);
}

bool AddItemOptionWord(const std::wstring& word, HWND list, int row, const std::wstring& value) {
    bool added = false;
    // The check for an existing word and the append share one step, so two callers cannot add the
    // same word twice. The result stays false when the word exists, the step did not run, or the
    // write failed.
    RunDownloadRowStep(list, [&] {
        std::wstring addData = GetListItemText(list, row, kDownloadColumnAddData);
        if (HasItemAddDataWord(addData, word)) {
            return;
        }
        // A space separates the new word only from existing text; the value is appended as given.
        if (!addData.empty()) {
            addData += L' ';
        }
        addData += word + value;
        added = SetListItemText(addData, kDownloadColumnAddData, list, row);
    });
    return added;
}

bool MarkDownloadItemDeleted(HWND list, int row) {
    return AddItemOptionWord(DownloadDeletedMark(), list, row, L"");
}

std::vector<std::wstring> GetItemAddOptions(HWND list, int row) {
    return SplitItemAddData(GetListItemText(list, row, kDownloadColumnAddData));
}

std::wstring GetItemOption(HWND list, int row, const std::wstring& prefix) {
    return GetArgValue(GetItemAddOptions(list, row), prefix, L"");
}

std::wstring GetItemSavePath(HWND list, int row) {
    const std::wstring video = GetListItemText(list, row, kDownloadColumnVideoPath);
    const std::wstring comments = GetListItemText(list, row, kDownloadColumnCommentPath);
    // My-memory rows prefer the comment path; other rows prefer the video path. Each falls back to
    // the other when its first choice is empty.
    if (GetItemFlagsOf(GetListItemParam(list, row)) & kDownloadKindMyMemory) {
        return comments.empty() ? video : comments;
    }
    return video.empty() ? comments : video;
}

std::wstring GetItemSaveFolder(HWND list, int row) {
    if (GetDownloadSettings().SaveCommonDir) {
        return GetAppSettings().CommonDir;
    }
    return GetListItemText(list, row, kDownloadColumnSaveFolder);
}

std::wstring GetItemFolderFormat(HWND list, int row) {
    const DownloadSettings& settings = GetDownloadSettings();
    const bool ownFolder = (GetItemFlagsOf(GetListItemParam(list, row)) & kDownloadKindFolder) != 0;
    if (ownFolder || (settings.SaveCommonDir && settings.CreateFolderEveryVideo)) {
        return settings.FoldernameFormat;
    }
    return L"";
}

std::wstring GetItemFilePath(HWND list, int row) {
    const LPARAM data = GetListItemParam(list, row);
    // A finished row gives its save path; an unfinished economy row gives column 7 as it stands;
    // any other row gives empty.
    if (GetItemStatusOf(data) == kDownloadStatusDone) {
        return GetItemSavePath(list, row);
    }
    if (GetItemFlagsOf(data) & kDownloadKindEconomy) {
        return GetListItemText(list, row, kDownloadColumnVideoPath);
    }
    return L"";
}

std::wstring FindItemFile(HWND list, int row) {
    // The scan includes the title and status columns, so the first column whose text names an
    // existing file wins.
    for (int column = 0; column < kDownloadColumnCount; ++column) {
        std::wstring text = GetListItemText(list, row, column);
        if (IsExistingFile(text)) {
            return text;
        }
    }
    return L"";
}

int FindRowById(HWND list, const std::wstring& id) {
    return FindListItemByPath(list, id);
}

bool IsDownloadRowTicked(HWND list, int row) {
    return SendMessageW(list, LVM_GETITEMSTATE, row, LVIS_STATEIMAGEMASK) != kUncheckedState;
}

void SetDownloadRowTicked(HWND list, int row, bool ticked) {
    LVITEMW item = {};
    item.stateMask = LVIS_STATEIMAGEMASK;
    // State image 2 is the ticked one, the counterpart of kUncheckedState.
    item.state = ticked ? INDEXTOSTATEIMAGEMASK(2) : kUncheckedState;
    SendMessageW(list, LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&item));
}

bool UncheckWaitingItems(HWND list) {
    // Reading the count and every row in one step keeps the count valid during the loop. The
    // step's own result is ignored, so true comes back even when it could not run.
    RunDownloadRowStep(list, [&] {
        const int count = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
        for (int row = 0; row < count; ++row) {
            if (GetItemStatusOf(GetListItemParam(list, row)) == kDownloadStatusWaiting) {
                SetDownloadRowTicked(list, row, false);
            }
        }
    });
    return true;
}

LRESULT SendListNotify(HWND edit, UINT code) {
    const HWND list = GetParent(edit);
    NMLVDISPINFOW info = {};
    info.hdr.hwndFrom = list;
    info.hdr.idFrom = kDownloadListId;
    info.hdr.code = code;
    info.item.mask = LVIF_PARAM;
    // The focused row, or -1 when none has focus; the edit's parent is taken to be the list.
    info.item.iItem = static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
    info.item.lParam = reinterpret_cast<LPARAM>(edit);
    return SendMessageW(GetParent(list), WM_NOTIFY, kDownloadListId, reinterpret_cast<LPARAM>(&info));
}
