/*
 * Builds the download settings property sheet, with one page per dialog resource, and moves values
 * between its controls and DownloadSettings. Fixed tables drive the pages: kBindings ties controls
 * to settings, kEnablingRules ties check boxes to the controls they enable, and kTips holds the
 * tooltips. ShowDownloadSettings creates a CSettingsPage for each resource, and each page's first
 * dialog procedure attaches that object. It then runs the sheet modally through PropertySheetW. A
 * page fills its controls from GetDownloadSettings on WM_INITDIALOG and writes them back on
 * PSN_APPLY. g_sheetOpen and g_sheetWindow let a second call bring the open sheet to the front
 * instead of opening another.
 */
#include "CWndDownload/DownloadSettingsSheet.h"

#include "CWndDownload/DownloadResource.h"
#include "foundation/CToolTip.h"
#include "foundation/CWndBase.h"
#include "foundation/Dialogs.h"
#include "foundation/PathUtil.h"
#include "foundation/Shell.h"
#include "foundation/StringUtil.h"
#include "foundation/WindowUtil.h"
#include "windows/PlayerSettings.h"

#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>

#include <atomic>
#include <cstring>

// The sheet's pages in tab order; ShowDownloadSettings pairs entry i with the i-th page procedure,
// so the two orders must stay in step.
const int kDownloadSettingsPages[6] = {IDD_DOWNLOAD_SETTINGS_GENERAL1,   IDD_DOWNLOAD_SETTINGS_GENERAL2,
                                       IDD_DOWNLOAD_SETTINGS_VIDEO,      IDD_DOWNLOAD_SETTINGS_COMMENT,
                                       IDD_DOWNLOAD_SETTINGS_VIDEO_INFO, IDD_DOWNLOAD_SETTINGS_LOGIN};

namespace {

// Passed as TTM_SETTIPBKCOLOR and TTM_SETTIPTEXTCOLOR to each page's tooltip once it is created.
const COLORREF kTipBackground = 0xAC7859;
const COLORREF kTipText = 0xFFFFFF;

// Stays true for the whole of ShowDownloadSettings, from before the sheet is built until after
// PropertySheetW returns; IsDownloadSettingsSheetOpen reads it.
std::atomic<bool> g_sheetOpen{false};
// Known from the sheet's callback once it exists; UI thread.
HWND g_sheetWindow = nullptr;

using Flag = bool DownloadSettings::*;
using Text = std::wstring DownloadSettings::*;

// A control and the setting it shows. A radio button standing for "neither" has both flags of its
// group and no setting of its own.
struct Binding {
    int page;
    int control;
    // For a check box or radio button, the setting it shows; null on text rows.
    Flag flag;
    Flag neitherOf;
    // For an edit control, the string setting it shows; on these rows flag and neitherOf are null.
    Text text;
};

// Each row has either a flag or a text member, never both. One setting may appear on several rows:
// LowVideoNotify drives the "ask" radio button and is also one of the two flags of the "download"
// radio button.
const Binding kBindings[] = {
    {IDD_DOWNLOAD_SETTINGS_GENERAL1, IDC_DOWNLOAD_SET_SAVE_PATH, nullptr, nullptr, &DownloadSettings::SavePath},
    {IDD_DOWNLOAD_SETTINGS_GENERAL1, IDC_DOWNLOAD_SET_SELECT_PATH, &DownloadSettings::SelectPath, nullptr, nullptr},
    {IDD_DOWNLOAD_SETTINGS_GENERAL1, IDC_DOWNLOAD_SET_WATCH_CLIPBOARD, &DownloadSettings::WatchClipBoard, nullptr,
     nullptr},
    {IDD_DOWNLOAD_SETTINGS_GENERAL1, IDC_DOWNLOAD_SET_FOLDER_EVERY_VIDEO, &DownloadSettings::CreateFolderEveryVideo,
     nullptr, nullptr},
    {IDD_DOWNLOAD_SETTINGS_GENERAL1, IDC_DOWNLOAD_SET_SAVE_COMMON_DIR, &DownloadSettings::SaveCommonDir, nullptr,
     nullptr},
    {IDD_DOWNLOAD_SETTINGS_GENERAL1, IDC_DOWNLOAD_SET_SAVE_THUMBNAIL, &DownloadSettings::VideoInfoSaveThumbnail,
     nullptr, nullptr},
    {IDD_DOWNLOAD_SETTINGS_GENERAL2, IDC_DOWNLOAD_SET_DELETE_COMPLETED, &DownloadSettings::DeleteDownCompItem, nullptr,
     nullptr},
    {IDD_DOWNLOAD_SETTINGS_GENERAL2, IDC_DOWNLOAD_SET_ADD_EXCEPT, &DownloadSettings::AddExcept, nullptr, nullptr},
    {IDD_DOWNLOAD_SETTINGS_GENERAL2, IDC_DOWNLOAD_SET_ECONOMY_NOT_DELETE, &DownloadSettings::EconomyNotDelete, nullptr,
     nullptr},
    {IDD_DOWNLOAD_SETTINGS_GENERAL2, IDC_DOWNLOAD_SET_NOTIFY_BEEP, &DownloadSettings::DownCompNotifyBeep, nullptr,
     nullptr},
    {IDD_DOWNLOAD_SETTINGS_GENERAL2, IDC_DOWNLOAD_SET_NOTIFY_FLASH, &DownloadSettings::DownCompNotifyFlash, nullptr,
     nullptr},
    {IDD_DOWNLOAD_SETTINGS_GENERAL2, IDC_DOWNLOAD_SET_NOTIFY_NONE, &DownloadSettings::DownCompNotifyBeep,
     &DownloadSettings::DownCompNotifyFlash, nullptr},
    {IDD_DOWNLOAD_SETTINGS_GENERAL2, IDC_DOWNLOAD_SET_TITLE_FIX, &DownloadSettings::TitleFixEnable, nullptr, nullptr},
    {IDD_DOWNLOAD_SETTINGS_GENERAL2, IDC_DOWNLOAD_SET_TITLE_FIX_SUBDIR, &DownloadSettings::TitleFixSearchIncludeSubDir,
     nullptr, nullptr},
    {IDD_DOWNLOAD_SETTINGS_GENERAL2, IDC_DOWNLOAD_SET_LIST_AUTO_SAVE, &DownloadSettings::ListAutoSave, nullptr,
     nullptr},
    {IDD_DOWNLOAD_SETTINGS_VIDEO, IDC_DOWNLOAD_SET_ECONOMY_ASK, &DownloadSettings::LowVideoNotify, nullptr, nullptr},
    {IDD_DOWNLOAD_SETTINGS_VIDEO, IDC_DOWNLOAD_SET_ECONOMY_DOWNLOAD, &DownloadSettings::LowVideoNotify,
     &DownloadSettings::LowVideoNoDownload, nullptr},
    {IDD_DOWNLOAD_SETTINGS_VIDEO, IDC_DOWNLOAD_SET_ECONOMY_SKIP, &DownloadSettings::LowVideoNoDownload, nullptr,
     nullptr},
    {IDD_DOWNLOAD_SETTINGS_VIDEO, IDC_DOWNLOAD_SET_DOWN_BGMS, &DownloadSettings::DownBGMs, nullptr, nullptr},
    {IDD_DOWNLOAD_SETTINGS_COMMENT, IDC_DOWNLOAD_SET_OWNER_COMMENT, &DownloadSettings::CommentGetOwner, nullptr,
     nullptr},
    {IDD_DOWNLOAD_SETTINGS_VIDEO_INFO, IDC_DOWNLOAD_SET_SAVE_FILTER, &DownloadSettings::VideoInfoSaveFilter, nullptr,
     nullptr},
    {IDD_DOWNLOAD_SETTINGS_VIDEO_INFO, IDC_DOWNLOAD_SET_SAVE_FILTER_ALWAYS,
     &DownloadSettings::VideoInfoSaveFilterAlways, nullptr, nullptr},
    {IDD_DOWNLOAD_SETTINGS_VIDEO_INFO, IDC_DOWNLOAD_SET_ADD_TAG, &DownloadSettings::VideoInfoAddTag, nullptr, nullptr},
    {IDD_DOWNLOAD_SETTINGS_VIDEO_INFO, IDC_DOWNLOAD_SET_WORLD_TAGS, &DownloadSettings::VideoInfoSaveWorldTags, nullptr,
     nullptr},
    {IDD_DOWNLOAD_SETTINGS_LOGIN, IDC_DOWNLOAD_ACCOUNT_MAIL, nullptr, nullptr, &DownloadSettings::Mail},
    {IDD_DOWNLOAD_SETTINGS_LOGIN, IDC_DOWNLOAD_ACCOUNT_PASS, nullptr, nullptr, &DownloadSettings::Pass},
};

// A check box and the controls enabled only while it is checked (or, inverted, while it is not).
struct EnablingRule {
    int page;
    int trigger;
    bool inverted;
    // Unused slots hold 0, and GetSettingsPageEnabling skips them.
    int dependents[2];
};

// Rules are looked up by page and trigger, so one page may have several rules.
const EnablingRule kEnablingRules[] = {
    // With a folder asked for at each download, the typed one is not used.
    {IDD_DOWNLOAD_SETTINGS_GENERAL1,
     IDC_DOWNLOAD_SET_SELECT_PATH,
     true,
     {IDC_DOWNLOAD_SET_SAVE_PATH, IDC_DOWNLOAD_SET_BROWSE}},
    {IDD_DOWNLOAD_SETTINGS_GENERAL2,
     IDC_DOWNLOAD_SET_DELETE_COMPLETED,
     false,
     {IDC_DOWNLOAD_SET_ADD_EXCEPT, IDC_DOWNLOAD_SET_ECONOMY_NOT_DELETE}},
    {IDD_DOWNLOAD_SETTINGS_GENERAL2, IDC_DOWNLOAD_SET_TITLE_FIX, false, {IDC_DOWNLOAD_SET_TITLE_FIX_SUBDIR, 0}},
    {IDD_DOWNLOAD_SETTINGS_VIDEO_INFO, IDC_DOWNLOAD_SET_SAVE_FILTER, false, {IDC_DOWNLOAD_SET_SAVE_FILTER_ALWAYS, 0}},
};

// One tooltip row. The text points at a literal in kTips, and GetSettingsPageTips copies it into a
// std::wstring.
struct Tip {
    int page;
    int control;
    const wchar_t* text;
};

// Only controls listed here get a tooltip; OnInitDialog adds the rows whose page matches.
const Tip kTips[] = {
    {IDD_DOWNLOAD_SETTINGS_GENERAL1, IDC_DOWNLOAD_SET_SAVE_PATH,
     L"保存先パスを指定します\nウィンドウにフォルダをD＆Dすることでも指定できます"},
    {IDD_DOWNLOAD_SETTINGS_GENERAL1, IDC_DOWNLOAD_SET_BROWSE, L"保存先パスをダイアログから選択します"},
    {IDD_DOWNLOAD_SETTINGS_GENERAL1, IDC_DOWNLOAD_SET_SELECT_PATH, L"動画ごとに保存先をダイアログから指定できます"},
    {IDD_DOWNLOAD_SETTINGS_GENERAL1, IDC_DOWNLOAD_SET_SAVE_THUMBNAIL,
     L"動画のサムネイルを保存します\nダウンロードURL指定の後に\" -thumbnail\"として指定することもできます"},
    {IDD_DOWNLOAD_SETTINGS_GENERAL1, IDC_DOWNLOAD_SET_FOLDER_EVERY_VIDEO,
     L"動画ごとにフォルダを作成し、その中に各種ファイルを保存します\nダウンロードURL指定の後に\" "
     L"-createdir\"として指定することもできます\nフォルダ名のフォーマットはvelaplayer.iniのFoldernameFormat="
     L"で指定できます"},
    {IDD_DOWNLOAD_SETTINGS_GENERAL1, IDC_DOWNLOAD_SET_SAVE_COMMON_DIR,
     L"動画以外のファイルは全て共通フォルダに保存するようにします\n初期状態では./"
     L"commonフォルダに保存されます\n共通フォルダはvelaplayer.iniのCommonDir=で指定できます"},
    {IDD_DOWNLOAD_SETTINGS_GENERAL1, IDC_DOWNLOAD_SET_WATCH_CLIPBOARD,
     L"クリップボードに動画やマイリストURLが見つかった場合に、確認を取ってダウンロードリストに追加します"},
    {IDD_DOWNLOAD_SETTINGS_GENERAL2, IDC_DOWNLOAD_SET_DELETE_COMPLETED,
     L"ダウンロードが完了した項目をリストから削除します"},
    {IDD_DOWNLOAD_SETTINGS_GENERAL2, IDC_DOWNLOAD_SET_ADD_EXCEPT,
     L"同じ項目をダウンロードしないようにダウンロード除外リストへ追加して削除します"},
    {IDD_DOWNLOAD_SETTINGS_GENERAL2, IDC_DOWNLOAD_SET_ECONOMY_NOT_DELETE, L"エコノミーモードの動画はリストに残します"},
    {IDD_DOWNLOAD_SETTINGS_GENERAL2, IDC_DOWNLOAD_SET_NOTIFY_BEEP, L"ダウンロード完了時に音を鳴らします"},
    {IDD_DOWNLOAD_SETTINGS_GENERAL2, IDC_DOWNLOAD_SET_NOTIFY_FLASH, L"ダウンロード完了時にウィンドウを点滅させます"},
    {IDD_DOWNLOAD_SETTINGS_GENERAL2, IDC_DOWNLOAD_SET_NOTIFY_NONE, L"ダウンロード完了時の通知を行いません"},
    {IDD_DOWNLOAD_SETTINGS_GENERAL2, IDC_DOWNLOAD_SET_TITLE_FIX,
     L"同じIDのファイルが既に保存されている場合、タイトルを既存のファイル名と合わせます"},
    {IDD_DOWNLOAD_SETTINGS_GENERAL2, IDC_DOWNLOAD_SET_TITLE_FIX_SUBDIR,
     L"同じIDの動画を検索する際に下位フォルダも対象にします"},
    {IDD_DOWNLOAD_SETTINGS_GENERAL2, IDC_DOWNLOAD_SET_LIST_AUTO_SAVE,
     L"リストに変更があった場合に内容を自動的に保存します\n(通常はソフト終了時のみ保存動作を行います)"},
    {IDD_DOWNLOAD_SETTINGS_VIDEO, IDC_DOWNLOAD_SET_ECONOMY_ASK, L"ダイアログを表示して確認します"},
    {IDD_DOWNLOAD_SETTINGS_VIDEO, IDC_DOWNLOAD_SET_ECONOMY_DOWNLOAD, L"ダウンロード処理を続行します"},
    {IDD_DOWNLOAD_SETTINGS_VIDEO, IDC_DOWNLOAD_SET_ECONOMY_SKIP, L"ダウンロード処理をキャンセルします"},
    {IDD_DOWNLOAD_SETTINGS_VIDEO, IDC_DOWNLOAD_SET_DOWN_BGMS, L"@CM, @BGM動画を保存します"},
    {IDD_DOWNLOAD_SETTINGS_COMMENT, IDC_DOWNLOAD_SET_OWNER_COMMENT, L"投稿者コメントを保存します"},
    {IDD_DOWNLOAD_SETTINGS_VIDEO_INFO, IDC_DOWNLOAD_SET_SAVE_FILTER,
     L"投稿者が設定したフィルタを保存します\n([Replace "
     L"Word]セクションに保存されます。また、この情報はローカルフィルタとして使用されます。)"},
    {IDD_DOWNLOAD_SETTINGS_VIDEO_INFO, IDC_DOWNLOAD_SET_SAVE_FILTER_ALWAYS,
     L"フィルタが設定されている動画は、動画情報がダウンロード指定されていない場合でも保存を行います\n("
     L"動画がダウンロード指定されている場合のみ有効になります)"},
    {IDD_DOWNLOAD_SETTINGS_VIDEO_INFO, IDC_DOWNLOAD_SET_ADD_TAG,
     L"動画情報ファイルが既に存在していて情報を更新する場合に、以前のタグ情報を残して追記します"},
    {IDD_DOWNLOAD_SETTINGS_VIDEO_INFO, IDC_DOWNLOAD_SET_WORLD_TAGS, L"海外タグを保存します"},
    {IDD_DOWNLOAD_SETTINGS_LOGIN, IDC_DOWNLOAD_ACCOUNT_MAIL, L"メールアドレス"},
    {IDD_DOWNLOAD_SETTINGS_LOGIN, IDC_DOWNLOAD_ACCOUNT_PASS, L"パスワード"},
};

// Relative only when the string is non-empty, does not begin with a slash or backslash and has no
// colon second. For example, "down\\x" is relative, while "\\x", "C:\\x", "C:" and "" are not.
bool IsRelativePath(const std::wstring& path) {
    const bool rooted = !path.empty() && (path[0] == L'\\' || path[0] == L'/');
    const bool drive = path.size() >= 2 && path[1] == L':';
    return !path.empty() && !rooted && !drive;
}

// Also used for radio buttons; BST_INDETERMINATE counts as not checked.
bool IsChecked(HWND page, int control) {
    return SendDlgItemMessageW(page, control, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

// What the page's controls hold, for the controls the settings set.
SettingsPageValues ReadControls(HWND page, int resource) {
    // The defaults only supply the set of control ids for the page; each entry is then overwritten
    // with what the control actually shows.
    SettingsPageValues values = GetSettingsPageValues(resource, DownloadSettings{});
    for (auto& check : values.checks) {
        check.second = IsChecked(page, check.first);
    }
    for (auto& text : values.texts) {
        text.second = GetWindowTextString(GetDlgItem(page, text.first));
    }
    return values;
}

// Reads the controls afresh each time, so the result follows the current, unsaved check states
// rather than the stored settings.
void ApplyEnabling(HWND page, int resource) {
    for (const auto& state : GetSettingsPageEnabling(resource, ReadControls(page, resource))) {
        EnableWindow(GetDlgItem(page, state.first), state.second ? TRUE : FALSE);
    }
}

// Linear scan of kEnablingRules; OnCommand uses it so that only trigger clicks redo the enabling.
bool IsEnablingTrigger(int page, int control) {
    for (const EnablingRule& rule : kEnablingRules) {
        if (rule.page == page && rule.trigger == control) {
            return true;
        }
    }
    return false;
}

// Used on the edit controls of the text rows as OnInitDialog fills them.
void AddBorder(HWND control) {
    SetWindowLongPtrW(control, GWL_STYLE, GetWindowLongPtrW(control, GWL_STYLE) | WS_BORDER);
    // SWP_FRAMECHANGED makes the window recompute its frame, without which the new WS_BORDER would
    // not be drawn.
    SetWindowPos(control, nullptr, 0, 0, 0, 0,
                 SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED | SWP_NOOWNERZORDER);
}

} // namespace

// Maps a settings object onto control states for one page. Text rows go into texts and flag rows
// into checks, and rows of other pages are skipped.
SettingsPageValues GetSettingsPageValues(int page, const DownloadSettings& settings) {
    SettingsPageValues values;
    for (const Binding& binding : kBindings) {
        if (binding.page != page) {
            continue;
        }
        if (binding.text != nullptr) {
            values.texts[binding.control] = settings.*binding.text;
        } else if (binding.neitherOf != nullptr) {
            // A "neither" radio button is checked only when both of its flags are false. For
            // example, with DownCompNotifyBeep and DownCompNotifyFlash both false, NOTIFY_NONE is
            // checked, and with either one true it is not.
            values.checks[binding.control] = !(settings.*binding.flag) && !(settings.*binding.neitherOf);
        } else {
            values.checks[binding.control] = settings.*binding.flag;
        }
    }
    return values;
}

// Inverse of GetSettingsPageValues. A control missing from values leaves its setting as it was.
void ApplySettingsPageValues(int page, const SettingsPageValues& values, const std::wstring& programFolder,
                             DownloadSettings& settings) {
    for (const Binding& binding : kBindings) {
        // A "neither" button has no setting of its own: checking it leaves both sibling buttons
        // unchecked, and their own rows write both flags as false.
        if (binding.page != page || binding.neitherOf != nullptr) {
            continue;
        }
        if (binding.text != nullptr) {
            const auto text = values.texts.find(binding.control);
            if (text == values.texts.end()) {
                continue;
            }
            std::wstring value = text->second;
            // Only SavePath is resolved, and only when relative, against the program folder;
            // absolute, rooted and empty paths are stored as typed.
            if (binding.text == &DownloadSettings::SavePath && IsRelativePath(value)) {
                value = GetAbsolutePath(programFolder, value, true);
            }
            settings.*binding.text = value;
        } else {
            const auto check = values.checks.find(binding.control);
            if (check != values.checks.end()) {
                settings.*binding.flag = check->second;
            }
        }
    }
}

// Lists each dependent control with its wanted enabled state, in rule order; rules of other pages
// contribute nothing.
std::vector<std::pair<int, bool>> GetSettingsPageEnabling(int page, const SettingsPageValues& values) {
    std::vector<std::pair<int, bool>> states;
    for (const EnablingRule& rule : kEnablingRules) {
        if (rule.page != page) {
            continue;
        }
        const auto trigger = values.checks.find(rule.trigger);
        // A trigger missing from values counts as unchecked.
        const bool checked = trigger != values.checks.end() && trigger->second;
        for (const int dependent : rule.dependents) {
            if (dependent != 0) {
                // Enabled is checked XOR inverted. For example, with SELECT_PATH checked on an
                // inverted rule, true != true gives false, so SAVE_PATH and BROWSE are disabled.
                states.emplace_back(dependent, checked != rule.inverted);
            }
        }
    }
    return states;
}

// Returns the page's tooltips in table order, as control id and text pairs.
std::vector<std::pair<int, std::wstring>> GetSettingsPageTips(int page) {
    std::vector<std::pair<int, std::wstring>> tips;
    for (const Tip& tip : kTips) {
        if (tip.page == page) {
            tips.emplace_back(tip.control, tip.text);
        }
    }
    return tips;
}

// Returns the folder a drop stands for, or an empty string when it is neither a folder nor a
// shortcut to one.
std::wstring GetDroppedSaveFolder(const std::wstring& path) {
    std::wstring folder = path;
    // Compared in lower case, so ".LNK" also counts as a shortcut.
    if (ToLower(GetFileExtension(path)) == L".lnk") {
        folder = GetShortcutTarget(path);
    }
    return !folder.empty() && IsFolder(folder) ? folder : std::wstring();
}

// Removes DS_CONTEXTHELP, the style that puts a "?" button in the sheet's caption. It edits the
// template in place, whichever of the two layouts it uses.
void ClearContextHelpStyle(void* dialogTemplate) {
    auto* bytes = static_cast<unsigned char*>(dialogTemplate);
    WORD version = 0;
    WORD signature = 0;
    std::memcpy(&version, bytes, sizeof(version));
    std::memcpy(&signature, bytes + 2, sizeof(signature));
    // The extended form begins with its version 1 and the signature 0xFFFF where the plain form has its
    // style: clearing the bit there would leave the real style alone and damage the header.
    const size_t styleOffset = version == 1 && signature == 0xFFFF ? 12 : 0;
    DWORD style = 0;
    std::memcpy(&style, bytes + styleOffset, sizeof(style));
    style &= ~static_cast<DWORD>(DS_CONTEXTHELP);
    std::memcpy(bytes + styleOffset, &style, sizeof(style));
}

// One page of the sheet. Every page procedure has the same shape; what differs is the page's table
// rows, its commands and (page 1) dropped folders.
class CSettingsPage : public CWndBase {
public:
    // The procedure is a member pointer chosen per page, so one class serves every page.
    CSettingsPage(int resource, SettingsPageProc procedure) : m_resource(resource), m_procedure(procedure) {}

    // Sends each message on to the per-page handler chosen at construction.
    LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override {
        return (this->*m_procedure)(window, message, wParam, lParam);
    }

    // Only the save path page takes WM_DROPFILES, since OnInitDialog calls DragAcceptFiles only on
    // GENERAL1; everything else goes to the shared handler.
    LRESULT SavePathPageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_DROPFILES) {
            OnDropFiles(window, reinterpret_cast<HDROP>(wParam));
            return Handled(window);
        }
        return PageProc(window, message, wParam, lParam, true);
    }
    LRESULT AfterDownloadPageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        return PageProc(window, message, wParam, lParam, true);
    }
    LRESULT ConfirmPageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        return PageProc(window, message, wParam, lParam, true);
    }
    LRESULT OwnerCommentPageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        return PageProc(window, message, wParam, lParam, true);
    }
    LRESULT VideoInfoPageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        return PageProc(window, message, wParam, lParam, true);
    }
    // The login page ignores WM_COMMAND, as it has no browse button and no enabling rule, but it
    // still applies its text fields on PSN_APPLY.
    LRESULT LoginDlgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        return PageProc(window, message, wParam, lParam, false);
    }

    // The pages' dialog procedure until the object is attached: the object comes with the page's
    // creation data, not as the dialog parameter CWndBase expects.
    static INT_PTR CALLBACK FirstDlgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        // Messages that arrive before WM_INITDIALOG get FALSE, the default dialog handling.
        if (message != WM_INITDIALOG || lParam == 0) {
            return FALSE;
        }
        // For a property sheet page, WM_INITDIALOG's lParam is the PROPSHEETPAGEW, and its lParam
        // is the CSettingsPage that CreateSettingsPage stored there.
        auto* page = reinterpret_cast<CSettingsPage*>(reinterpret_cast<const PROPSHEETPAGEW*>(lParam)->lParam);
        if (page == nullptr || !CWndBase::Attach(window, page)) {
            return FALSE;
        }
        // Once attached, WM_INITDIALOG itself goes through CWndBase, so it reaches WndProc and
        // OnInitDialog.
        return CWndBase::StaticDlgProc(window, message, wParam, lParam);
    }

private:
    // Shared handling for all pages. It returns TRUE for the messages it handles and FALSE to
    // leave the rest to the default dialog handling.
    LRESULT PageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool handlesCommands) {
        switch (message) {
        case WM_INITDIALOG:
            OnInitDialog(window);
            return TRUE;
        case WM_COMMAND:
            if (!handlesCommands) {
                return FALSE;
            }
            OnCommand(window, LOWORD(wParam));
            return Handled(window);
        case WM_NOTIFY:
            // The sheet sends PSN_APPLY to each page when OK is pressed, and each page writes only
            // its own rows of the shared settings.
            if (reinterpret_cast<const NMHDR*>(lParam)->code == static_cast<UINT>(PSN_APPLY)) {
                ApplySettingsPageValues(m_resource, ReadControls(window, m_resource), GetAppSettings().programFolder,
                                        GetDownloadSettings());
            }
            // Every WM_NOTIFY, not only PSN_APPLY, is answered with PSNRET_NOERROR and TRUE.
            return Handled(window);
        default:
            return FALSE;
        }
    }

    // A dialog procedure returns its real result through DWLP_MSGRESULT, and returning TRUE makes
    // the system read it from there.
    static LRESULT Handled(HWND window) {
        SetWindowLongPtrW(window, DWLP_MSGRESULT, PSNRET_NOERROR);
        return TRUE;
    }

    // Fills the page from the stored settings, then sets enabling, drag and drop, and tooltips.
    void OnInitDialog(HWND window) {
        const SettingsPageValues values = GetSettingsPageValues(m_resource, GetDownloadSettings());
        for (const auto& check : values.checks) {
            CheckDlgButton(window, check.first, check.second ? BST_CHECKED : BST_UNCHECKED);
        }
        for (const auto& text : values.texts) {
            // Text rows are edit controls, which get a border before their text is set.
            HWND edit = GetDlgItem(window, text.first);
            AddBorder(edit);
            SetWindowTextW(edit, text.second.c_str());
        }
        // Enabling is read back from the controls just set, so dependents match the stored
        // settings from the start.
        ApplyEnabling(window, m_resource);
        if (m_resource == IDD_DOWNLOAD_SETTINGS_GENERAL1) {
            DragAcceptFiles(window, TRUE);
        }
        // The rules run once more when the page is up.
        for (const EnablingRule& rule : kEnablingRules) {
            // For pages other than GENERAL1, each rule's trigger id is posted as a command. When
            // it arrives, OnCommand sees an enabling trigger (LOWORD of the id is the id) and runs
            // ApplyEnabling again after the page is shown.
            if (rule.page == m_resource && m_resource != IDD_DOWNLOAD_SETTINGS_GENERAL1) {
                PostMessageW(window, WM_COMMAND, rule.trigger, 0);
            }
        }
        // The tooltip colours and tools are set only when the tooltip window was created;
        // otherwise the page works without tips.
        if (m_tip.Create(window)) {
            SendMessageW(m_tip.GetWindowHandle(), TTM_SETTIPBKCOLOR, kTipBackground, 0);
            SendMessageW(m_tip.GetWindowHandle(), TTM_SETTIPTEXTCOLOR, kTipText, 0);
            for (const auto& tip : GetSettingsPageTips(m_resource)) {
                m_tip.AddWindowTool(GetDlgItem(window, tip.first), tip.second);
            }
        }
    }

    // Handles the browse button on GENERAL1; on any page, a click on an enabling trigger redoes
    // that page's enabling.
    void OnCommand(HWND window, int control) {
        if (m_resource == IDD_DOWNLOAD_SETTINGS_GENERAL1 && control == IDC_DOWNLOAD_SET_BROWSE) {
            HWND edit = GetDlgItem(window, IDC_DOWNLOAD_SET_SAVE_PATH);
            std::wstring folder;
            // The current edit text seeds the folder dialog. The edit changes only when the dialog
            // succeeds with a non-empty folder, so a cancel keeps what was typed.
            if (ShowFolderDialog(L"保存フォルダを選択して下さい。", GetWindowTextString(edit), window, folder,
                                 BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE) &&
                !folder.empty()) {
                SetWindowTextW(edit, folder.c_str());
            }
        } else if (IsEnablingTrigger(m_resource, control)) {
            ApplyEnabling(window, m_resource);
        }
    }

    // Only the first dropped item is used. A drop that is not a folder, or a shortcut to one,
    // leaves the save path unchanged.
    void OnDropFiles(HWND window, HDROP drop) {
        const std::wstring folder = GetDroppedSaveFolder(GetDroppedFileName(drop, 0));
        // Called after the name is read, since DragFinish releases the drop handle.
        DragFinish(drop);
        if (!folder.empty()) {
            SetDlgItemTextW(window, IDC_DOWNLOAD_SET_SAVE_PATH, folder.c_str());
        }
    }

    int m_resource;
    SettingsPageProc m_procedure;
    CToolTip m_tip;
};

SettingsPageList::SettingsPageList() = default;

// A handle that was passed to PropertySheetW belongs to the sheet, which destroys its pages; only
// handles that never reached it are destroyed here.
SettingsPageList::~SettingsPageList() {
    if (!handedOver) {
        for (HPROPSHEETPAGE handle : handles) {
            DestroyPropertySheetPage(handle);
        }
    }
}

// Returns false, and adds nothing to pages, when the page handle cannot be created; the page
// object then dies with the unique_ptr.
bool CreateSettingsPage(int resourceId, SettingsPageProc procedure, SettingsPageList& pages) {
    auto page = std::make_unique<CSettingsPage>(resourceId, procedure);
    PROPSHEETPAGEW info = {};
    // The first version's size: the pages need none of the later fields, and every version of the
    // common controls takes it.
    info.dwSize = PROPSHEETPAGEW_V1_SIZE;
    info.dwFlags = PSP_DEFAULT;
    info.hInstance = GetModuleHandleW(nullptr);
    info.pszTemplate = MAKEINTRESOURCEW(resourceId);
    info.pfnDlgProc = &CSettingsPage::FirstDlgProc;
    // A raw pointer into the object that pages.pages keeps below. The object must outlive the
    // sheet, which holds as long as the SettingsPageList outlives ShowSettingsSheet.
    info.lParam = reinterpret_cast<LPARAM>(page.get());
    HPROPSHEETPAGE handle = CreatePropertySheetPageW(&info);
    if (handle == nullptr) {
        return false;
    }
    // handles and pages grow together, so index i of each belongs to the same page.
    pages.handles.push_back(handle);
    pages.pages.push_back(std::move(page));
    return true;
}

// Sheet callback: PSCB_PRECREATE gets the dialog template in lParam, and PSCB_INITIALIZED gets the
// sheet window.
int CALLBACK SettingsSheetCallback(HWND window, UINT message, LPARAM lParam) {
    if (message == PSCB_PRECREATE && lParam != 0) {
        ClearContextHelpStyle(reinterpret_cast<void*>(lParam));
    } else if (message == PSCB_INITIALIZED) {
        // Recorded so that ShowDownloadSettings can bring this window forward; it is cleared again
        // when PropertySheetW returns.
        g_sheetWindow = window;
    }
    return 0;
}

// Runs the sheet modally over all pages and returns false when there are no pages or
// PropertySheetW fails with -1. OK and Cancel both count as success.
bool ShowSettingsSheet(const std::wstring& caption, SettingsPageList& pages, HWND owner) {
    if (pages.handles.empty()) {
        return false;
    }
    PROPSHEETHEADERW header = {};
    header.dwSize = PROPSHEETHEADERW_V1_SIZE;
    // PSH_NOAPPLYNOW removes the Apply button, so settings are written only through the PSN_APPLY
    // that OK sends.
    header.dwFlags = PSH_USECALLBACK | PSH_NOAPPLYNOW;
    header.hwndParent = owner;
    header.hInstance = GetModuleHandleW(nullptr);
    header.pszCaption = caption.c_str();
    header.nPages = static_cast<UINT>(pages.handles.size());
    header.nStartPage = 0;
    header.phpage = pages.handles.data();
    header.pfnCallback = &SettingsSheetCallback;
    // Set before the call, so the destructor leaves the handles to the sheet even if
    // PropertySheetW fails.
    pages.handedOver = true;
    const INT_PTR result = PropertySheetW(&header);
    // PropertySheetW returns only after the sheet has closed, so the stored window handle is stale
    // from here on.
    g_sheetWindow = nullptr;
    return result != -1;
}

// The flag alone; the window may not exist yet, because the flag is set before the sheet is built.
bool IsDownloadSettingsSheetOpen() {
    return g_sheetOpen.load();
}

HWND GetDownloadSettingsSheetWindow() {
    return g_sheetWindow;
}

// Opens the settings sheet, or raises the one already open. It blocks until the sheet closes and
// keeps the page objects alive until then.
void ShowDownloadSettings(HWND owner) {
    if (g_sheetOpen) {
        // While the sheet is still being built its window is not yet known, and the call just
        // returns.
        if (g_sheetWindow != nullptr && IsWindow(g_sheetWindow)) {
            if (IsIconic(g_sheetWindow)) {
                ShowWindow(g_sheetWindow, SW_RESTORE);
            }
            ForceForegroundWindow(g_sheetWindow);
        }
        return;
    }
    // Set before the sheet exists: a login asking at once must see it open.
    g_sheetOpen = true;
    // Clears the flag on every way out of this function, including an exception.
    struct ClearAfterwards {
        ~ClearAfterwards() { g_sheetOpen = false; }
    } clearAfterwards;
    // Registers the common control classes that the sheet, its pages and the tooltips need.
    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
    SettingsPageList pages;
    const SettingsPageProc procedures[] = {
        &CSettingsPage::SavePathPageProc,     &CSettingsPage::AfterDownloadPageProc, &CSettingsPage::ConfirmPageProc,
        &CSettingsPage::OwnerCommentPageProc, &CSettingsPage::VideoInfoPageProc,     &CSettingsPage::LoginDlgProc,
    };
    // A page that fails to be created is left out, and the sheet shows the rest; with none
    // created, ShowSettingsSheet returns at once.
    for (size_t i = 0; i < 6; ++i) {
        CreateSettingsPage(kDownloadSettingsPages[i], procedures[i], pages);
    }
    ShowSettingsSheet(L"設定", pages, owner);
}
