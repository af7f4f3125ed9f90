#pragma once
// The file-kind dialog: when a folder is added to the playlist it asks which files of the folder tree
// to take and answers with a mask (one pattern, or several separated by ";"). The last confirmed text
// is kept under DirFilter in the section "playlist" of the settings file and offered again.
//
// Thread use: UI thread; one object lives on its caller's stack for one question.

#include "foundation/CWndBase.h"

#include <string>

// The choices of the combo box, in their order.
extern const wchar_t* const kFileKindChoices[5];

// The mask of a confirmed text: "*.*" for an empty text, the movie masks for the first choice, else the
// text without its first "(...)" ("*.flv(flvファイル)" gives "*.flv").
std::wstring FileKindMask(const std::wstring& text, const std::wstring& movieMasks);

class CDlgSelectKind : public CWndBase {
public:
    explicit CDlgSelectKind(const std::wstring& settingsPath);
    // The chosen mask; empty when the user cancels or the dialog cannot be shown.
    std::wstring DoModal(HWND owner);
    static bool RegisterWindowClass();

    LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void OnInitDialog(HWND window);
    void OnOK(HWND window);

    std::wstring m_settingsPath;
    std::wstring m_className = L"CWndVelaPlayerDlg";
    std::wstring m_mask;
};
