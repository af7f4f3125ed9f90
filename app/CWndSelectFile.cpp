/*
 * Picks the comment file for a video. FindCommentFiles lists the matching .xml files beside the
 * video, newest first. Choose answers at once when there is nothing to ask; otherwise it shows a
 * dialog built in memory by BuildTemplate. WndProc fills the dialog's list from m_files and writes
 * the answer into m_answer, so Choose must set m_files, m_videoPath and m_offerLatest before the
 * dialog runs. MakeLatestCommentPath names a file that does not exist yet, for the row that
 * fetches the latest comments.
 */
#include "app/CWndSelectFile.h"

#include "foundation/Handles.h"
#include "foundation/PathUtil.h"
#include "foundation/StringUtil.h"
#include "foundation/VideoId.h"
#include "foundation/WindowUtil.h"
#include "windows/PlayerSettings.h"

#include <algorithm>
#include <cstring>
#include <cwchar>

const wchar_t CWndSelectFile::kCancel[] = L"CANCEL";

namespace {

constexpr WORD kListId = 1001;
// The text of the extra last row; its index in the list equals m_files.size().
const wchar_t kLatestRow[] = L"最新のコメントを取得する";

struct Candidate {
    std::wstring path;
    FILETIME written;
};

// An in-memory dialog: a list box and the OK and cancel buttons.
std::vector<WORD> BuildTemplate() {
    // A DLGTEMPLATE is a run of WORDs in which every item header must start on a DWORD boundary.
    // align pads an odd WORD count with a zero, counted from the start of the vector.
    std::vector<WORD> t;
    auto align = [&] {
        if (t.size() % 2 != 0) {
            t.push_back(0);
        }
    };
    auto text = [&](const wchar_t* s) {
        for (; *s != 0; ++s) {
            t.push_back(static_cast<WORD>(*s));
        }
        t.push_back(0);
    };
    // The class is 0xFFFF followed by an atom naming a predefined class: 0x0080 is a button and
    // 0x0083 a list box. The final 0 means the item has no creation data.
    auto item = [&](DWORD style, short x, short y, short cx, short cy, WORD id, WORD classAtom,
                    const wchar_t* caption) {
        align();
        DLGITEMTEMPLATE header = {style | WS_CHILD | WS_VISIBLE, 0, x, y, cx, cy, id};
        const WORD* raw = reinterpret_cast<const WORD*>(&header);
        t.insert(t.end(), raw, raw + sizeof(header) / sizeof(WORD));
        t.push_back(0xFFFF);
        t.push_back(classAtom);
        text(caption);
        t.push_back(0);
    };
    // The frame declares three items and measures 300 by 130 dialog units. Because of DS_SETFONT,
    // a point size (9) and a typeface follow the title.
    DLGTEMPLATE dialog = {
        DS_MODALFRAME | DS_CENTER | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 3, 0, 0, 300, 130};
    const WORD* raw = reinterpret_cast<const WORD*>(&dialog);
    t.insert(t.end(), raw, raw + sizeof(dialog) / sizeof(WORD));
    t.push_back(0); // menu
    t.push_back(0); // class
    text(L"コメントファイルの選択");
    t.push_back(9);
    text(L"MS Shell Dlg");
    item(WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY, 7, 7, 286, 96, kListId, 0x0083, L"");
    item(WS_TABSTOP | BS_DEFPUSHBUTTON, 186, 109, 50, 14, IDOK, 0x0080, L"OK");
    item(WS_TABSTOP, 243, 109, 50, 14, IDCANCEL, 0x0080, L"キャンセル");
    return t;
}

} // namespace

std::vector<std::wstring> CWndSelectFile::FindCommentFiles(const std::wstring& videoPath) {
    // folder has no trailing separator, so joining it with "\\" gives a single backslash.
    const std::wstring folder = RemoveTrailingSlash(GetDirectoryPath(videoPath));
    const std::wstring id = ToLower(GetVideoIdFromFilePath(videoPath));
    const std::wstring baseName = ToLower(RemoveExtension(GetFileName(videoPath)));
    const std::wstring owner = ToLower(GetAppSettings().OwnerCommentFilename);
    std::vector<Candidate> candidates;
    WIN32_FIND_DATAW data;
    CFindHandle find(FindFirstFileW((GetDirectoryPath(videoPath) + L"*.xml").c_str(), &data));
    if (!find) {
        return {};
    }
    do {
        const std::wstring name = data.cFileName;
        const std::wstring lower = ToLower(name);
        // Skips folders, and skips any name that contains the owner-comment file name, ignoring
        // case. An empty setting skips nothing for that reason.
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
            (!owner.empty() && lower.find(owner) != std::wstring::npos)) {
            continue;
        }
        // With an ID, the name's own ID must have the same length and match it ignoring case, so
        // "ab1" does not match "ab12". Without an ID, the name need only contain the video's base
        // name.
        const bool related = !id.empty() ? GetVideoIdFromFileName(name).size() == id.size() &&
                                               ToLower(GetVideoIdFromFileName(name)) == id
                                         : lower.find(baseName) != std::wstring::npos;
        if (related) {
            candidates.push_back({folder + L"\\" + name, data.ftLastWriteTime});
        }
    } while (FindNextFileW(find.Get(), &data));
    // CompareFileTime above 0 means a was written later, so the newest comes first. stable_sort
    // keeps the find order among files with the same time.
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        return CompareFileTime(&a.written, &b.written) > 0;
    });
    std::vector<std::wstring> paths;
    for (const Candidate& candidate : candidates) {
        paths.push_back(candidate.path);
    }
    return paths;
}

// Tries "base.xml", then "base[YYYY-MM-DD hh-mm-ss].xml", then the same name with "(2)", "(3)" and
// so on before ".xml", until a name is free. The time is read once, so every candidate in one
// search carries the same stamp.
std::wstring CWndSelectFile::MakeLatestCommentPath(const std::wstring& videoPath) {
    const std::wstring base = RemoveExtension(videoPath);
    std::wstring path = base + L".xml";
    SYSTEMTIME now = {};
    GetLocalTime(&now);
    wchar_t stamp[32] = {};
    swprintf(stamp, 32, L"[%04u-%02u-%02u %02u-%02u-%02u]", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute,
             now.wSecond);
    // Never in place of a file the user has.
    for (int n = 1; GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; ++n) {
        path = base + stamp + (n > 1 ? L"(" + std::to_wstring(n) + L")" : L"") + L".xml";
    }
    return path;
}

// Clears m_choseLatest on every call. With one file, or with SelectLatestComment set, it returns
// the newest file without showing anything, even when offerLatest is set; the latest row only
// appears when two or more files exist.
std::wstring CWndSelectFile::Choose(HWND owner, const std::wstring& videoPath, bool offerLatest) {
    m_videoPath = videoPath;
    m_offerLatest = offerLatest;
    m_choseLatest = false;
    m_files = FindCommentFiles(videoPath);
    if (m_files.empty()) {
        return std::wstring();
    }
    if (m_files.size() == 1 || GetAppSettings().SelectLatestComment) {
        return m_files.front();
    }
    // The answer stays kCancel unless WndProc sets another one, which also covers a dialog that
    // never opens.
    m_answer = kCancel;
    const std::vector<WORD> dialog = BuildTemplate();
    DialogBoxIndirectParamW(GetModuleHandleW(nullptr), reinterpret_cast<const DLGTEMPLATE*>(dialog.data()), owner,
                            StaticDlgProc, reinterpret_cast<LPARAM>(this));
    return m_answer;
}

LRESULT CWndSelectFile::WndProc(HWND window, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG: {
        HWND list = GetDlgItem(window, kListId);
        for (const std::wstring& path : m_files) {
            SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(GetFileName(path).c_str()));
        }
        if (m_offerLatest) {
            SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(kLatestRow));
        }
        // Selects the first row, which is the newest file.
        SendMessageW(list, LB_SETCURSEL, 0, 0);
        return TRUE;
    }
    case WM_COMMAND: {
        const WORD id = LOWORD(wParam);
        // OK and a double-click in the list both choose the selected row.
        const bool chosen = id == IDOK || (id == kListId && HIWORD(wParam) == LBN_DBLCLK);
        if (chosen) {
            const LRESULT index = SendMessageW(GetDlgItem(window, kListId), LB_GETCURSEL, 0, 0);
            // A row index inside m_files picks that file, and the index just past them is the
            // latest row. LB_ERR (-1, nothing selected) matches neither, so the answer stays
            // kCancel even though the dialog ends with IDOK.
            if (index >= 0 && static_cast<size_t>(index) < m_files.size()) {
                m_answer = m_files[static_cast<size_t>(index)];
            } else if (m_offerLatest && static_cast<size_t>(index) == m_files.size()) {
                m_answer = MakeLatestCommentPath(m_videoPath);
                m_choseLatest = true;
            }
            EndDialog(window, IDOK);
            return TRUE;
        }
        if (id == IDCANCEL) {
            m_answer = kCancel;
            EndDialog(window, IDCANCEL);
            return TRUE;
        }
        break;
    }
    default:
        break;
    }
    // FALSE leaves the message to the dialog manager's default handling.
    return FALSE;
}
