/*
 * Shows the common open and save file dialogs and the shell's folder browser. Both file dialogs go
 * through RunFileDialog, which builds the filter text, fills an OPENFILENAMEW around a MAX_PATH
 * buffer and writes the path back only on success. The folder browser preselects an initial folder
 * through a callback and frees the returned item list through CCoTaskMemory.
 */
#include "foundation/Dialogs.h"

#include "foundation/Handles.h"

#include <commdlg.h>
#include <shlobj.h>

namespace {

// "description\0pattern\0...\0\0", the form the common dialogs read.
std::wstring MakeFilterText(const FileDialogFilter& filter) {
    // With one entry {L"Text", L"*.txt"}, the result is "Text\0*.txt\0\0"; an empty filter gives
    // only the final null.
    std::wstring text;
    for (const auto& entry : filter) {
        text += entry.first;
        text.push_back(L'\0');
        text += entry.second;
        text.push_back(L'\0');
    }
    text.push_back(L'\0');
    return text;
}

int CALLBACK FolderDialogProc(HWND dialog, UINT message, LPARAM, LPARAM data) {
    // data is the initial folder's string, and TRUE tells the browser it is a path rather than an
    // item list.
    if (message == BFFM_INITIALIZED && data != 0) {
        SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE, data);
    }
    return 0;
}

} // namespace

namespace {

using FileDialogFunction = BOOL(WINAPI*)(OPENFILENAMEW*);

bool RunFileDialog(FileDialogFunction run, HWND owner, const FileDialogFilter& filter, const std::wstring& initialName,
                   DWORD flags, std::wstring& path) {
    const std::wstring filterText = MakeFilterText(filter);
    wchar_t buffer[MAX_PATH] = {};
    // At most MAX_PATH - 1 characters are copied, so the zeroed last element stays the terminator;
    // a longer name is cut short.
    initialName.copy(buffer, MAX_PATH - 1);
    OPENFILENAMEW dialog = {};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = filterText.c_str();
    dialog.lpstrFile = buffer;
    dialog.nMaxFile = MAX_PATH;
    dialog.Flags = flags;
    // False on cancel or on a dialog error, and path is left as it was.
    if (!run(&dialog)) {
        return false;
    }
    path = buffer;
    return true;
}

} // namespace

bool ShowOpenFileDialog(HWND owner, std::wstring& path, const FileDialogFilter& filter) {
    return RunFileDialog(GetOpenFileNameW, owner, filter, std::wstring(), OFN_FILEMUSTEXIST, path);
}

bool ShowSaveFileDialog(const std::wstring& initialName, const FileDialogFilter& filter, HWND owner,
                        std::wstring& path) {
    return RunFileDialog(GetSaveFileNameW, owner, filter, initialName, 0, path);
}

bool ShowFolderDialog(const std::wstring& title, const std::wstring& initialFolder, HWND owner, std::wstring& path,
                      UINT flags) {
    BROWSEINFOW info = {};
    info.hwndOwner = owner;
    info.lpszTitle = title.c_str();
    info.ulFlags = flags;
    // The callback is set only when there is a folder to select; the string stays alive until the
    // modal call returns.
    if (!initialFolder.empty()) {
        info.lpfn = FolderDialogProc;
        info.lParam = reinterpret_cast<LPARAM>(initialFolder.c_str());
    }
    const CCoTaskMemory<ITEMIDLIST_ABSOLUTE> chosen(SHBrowseForFolderW(&info));
    // Cancelling gives true with an empty path; a chosen item that has no file-system path gives
    // false.
    if (!chosen) {
        path.clear();
        return true;
    }
    wchar_t buffer[MAX_PATH] = {};
    const bool hasPath = SHGetPathFromIDListW(chosen.Get(), buffer) != FALSE;
    path = hasPath ? buffer : L"";
    return hasPath;
}
