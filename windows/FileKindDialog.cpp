/*
 * Lets the user choose which files are taken from a folder for the play list. The modal dialog
 * offers fixed choices in a combo box, starts from the text last confirmed (the DirFilter key of
 * the play list section) and, on OK, turns the text into a file mask. DoModal gives the mask only
 * when the dialog ended with OK, and empty otherwise.
 */
#include "windows/FileKindDialog.h"

#include "foundation/CIniFile.h"
#include "foundation/StringUtil.h"
#include "foundation/WindowUtil.h"
#include "windows/PlayListResource.h"
#include "windows/PlayerSettings.h"
#include "windows/ToolWindowSections.h"

namespace {

const wchar_t kDialogClass[] = L"CWndVelaPlayerDlg";

} // namespace

const wchar_t* const kFileKindChoices[5] = {L"(全ての動画ファイル)", L"*.flv(flvファイル)", L"*.mp4(mp4ァイル)",
                                            L"*.xml(コメントファイル)", L"*.*(全てのファイル)"};

// An empty text stands for every file and the first choice for the application's movie masks; any
// other text, also one typed by hand, goes through EraseBetween on its brackets.
std::wstring FileKindMask(const std::wstring& text, const std::wstring& movieMasks) {
    if (text.empty()) {
        return L"*.*";
    }
    if (text == kFileKindChoices[0]) {
        return movieMasks;
    }
    std::wstring mask = text;
    EraseBetween(mask, L"(", L")");
    return mask;
}

CDlgSelectKind::CDlgSelectKind(const std::wstring& settingsPath) : m_settingsPath(settingsPath) {}

bool CDlgSelectKind::RegisterWindowClass() {
    WNDCLASSEXW wc = MakeWindowClass(kDialogClass);
    // A dialog whose template uses this class needs DLGWINDOWEXTRA bytes of extra window memory.
    wc.cbWndExtra = DLGWINDOWEXTRA;
    wc.hIcon = LoadIconW(wc.hInstance, MAKEINTRESOURCEW(1000));
    return RegisterWindowClassOnce(wc);
}

std::wstring CDlgSelectKind::DoModal(HWND owner) {
    // Cleared first, so a failed registration or a cancel returns empty and not an earlier run's
    // mask.
    m_mask.clear();
    if (!RegisterWindowClass()) {
        return std::wstring();
    }
    const INT_PTR result =
        DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_SELECT_KIND), owner,
                        reinterpret_cast<DLGPROC>(&CWndBase::StaticWndProc), reinterpret_cast<LPARAM>(this));
    return result == IDOK ? m_mask : std::wstring();
}

void CDlgSelectKind::OnInitDialog(HWND window) {
    HWND combo = GetDlgItem(window, IDC_SELECT_KIND_COMBO);
    // The stored text may be one typed by hand and not among the choices.
    const std::wstring last = CIniFile(m_settingsPath, kPlayListSection).ReadString(kPlayListSection, L"DirFilter", L"");
    for (const wchar_t* choice : kFileKindChoices) {
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(choice));
    }
    SetWindowTextW(combo, last.c_str());
    SetFocus(combo);
}

void CDlgSelectKind::OnOK(HWND window) {
    const std::wstring text = GetWindowTextString(GetDlgItem(window, IDC_SELECT_KIND_COMBO));
    // An empty text is not stored, so the last filter stays saved; it still gives "*.*" for this
    // run.
    if (!text.empty()) {
        CIniFile(m_settingsPath, kPlayListSection).Write(kPlayListSection, L"DirFilter", text);
    }
    m_mask = FileKindMask(text, GetAppSettings().movieFileMask);
    EndDialog(window, IDOK);
}

LRESULT CDlgSelectKind::WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        OnInitDialog(window);
        // The focus is set here.
        return FALSE;
    // Every command returns TRUE, also the combo box's notifications, which change nothing here.
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            OnOK(window);
        } else if (LOWORD(wParam) == IDCANCEL) {
            m_mask.clear();
            EndDialog(window, IDCANCEL);
        }
        return TRUE;
    // Closing the window counts as a cancel.
    case WM_CLOSE:
        m_mask.clear();
        EndDialog(window, IDCANCEL);
        return TRUE;
    default:
        return DefaultProc(window, message, wParam, lParam);
    }
}
