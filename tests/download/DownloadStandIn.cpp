/*
 * Builds a hidden test window with a real report-style download list, and gives it a procedure
 * that behaves like the download window's. The procedure runs the list's row steps through one
 * CWindowSteps per window, shows a worker's question in a message box, and counts list-save
 * requests in one counter shared by the whole process. StandInDownloadProc tries the row steps
 * first, then the question, then the save count, and passes anything else to DefWindowProcW. Each
 * test supplies its own class name and procedure to CreateStandInDownloadWindow.
 */
#include "tests/download/DownloadStandIn.h"

#include "CWndDownload/DownloadListRow.h"
#include "foundation/PrivateMessages.h"
#include "foundation/WindowSteps.h"
#include "windows/PlayerSettings.h"

#include <commctrl.h>

#include <map>
#include <memory>

namespace testing_support {

std::atomic<int>& StandInSaveRequests() {
    static std::atomic<int> count{0};
    return count;
}

// Returns false for any other message and leaves answer untouched; the box's result, such as IDYES
// or IDNO, becomes the value the worker's SendMessage receives.
bool AnswerStandInQuestion(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& answer) {
    if (message != kMsgDownloadAskUser) {
        return false;
    }
    answer = MessageBoxW(window, reinterpret_cast<const wchar_t*>(wParam), GetAppSettings().appName.c_str(),
                         static_cast<UINT>(lParam));
    return true;
}

bool HandleStandInRowStep(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    // operator[] inserts an empty pointer at a window's first message, and that pointer is filled
    // and opened at once, so the steps exist before any step message is handled.
    static std::map<HWND, std::shared_ptr<CWindowSteps>> steps;
    std::shared_ptr<CWindowSteps>& held = steps[window];
    if (!held) {
        held = std::make_shared<CWindowSteps>();
        held->Open(window);
    }
    const bool handled = held->Handle(window, message, wParam, lParam, result);
    if (message == WM_DESTROY) {
        // The pointer is copied before the erase so the CWindowSteps stays alive until Close has
        // run, even though its map entry is gone.
        const std::shared_ptr<CWindowSteps> closing = held;
        steps.erase(window);
        closing->Close();
    }
    return handled;
}

LRESULT CALLBACK StandInDownloadProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    // Row steps are tried before the question; the save count is reached only when neither of them
    // takes the message.
    if (HandleStandInRowStep(window, message, wParam, lParam, result) ||
        AnswerStandInQuestion(window, message, wParam, lParam, result)) {
        return result;
    }
    if (message == kMsgDownloadScheduleSave) {
        ++StandInSaveRequests();
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

StandInDownloadWindow CreateStandInDownloadWindow(const wchar_t* className, WNDPROC procedure,
                                                  const wchar_t* caption, DWORD listStyles) {
    INITCOMMONCONTROLSEX init = {sizeof(init), ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&init);
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = procedure;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = className;
    RegisterClassExW(&wc); // already registered by an earlier test: fine
    StandInDownloadWindow made;
    made.window = CreateWindowExW(0, className, caption, WS_POPUP, 0, 0, 600, 300, nullptr, nullptr, wc.hInstance,
                                  nullptr);
    if (made.window == nullptr) {
        return {};
    }
    // The list gets control ID 2010 and covers the whole 600×300 popup; listStyles is added to the
    // report style.
    made.list = CreateWindowExW(0, WC_LISTVIEWW, L"", WS_CHILD | WS_VISIBLE | LVS_REPORT | listStyles, 0, 0, 600, 300,
                                made.window, reinterpret_cast<HMENU>(2010), nullptr, nullptr);
    if (made.list == nullptr) {
        DestroyWindow(made.window);
        return {};
    }
    SendMessageW(made.list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
    // Destroying the popup also destroys its child list, so on this failure both handles come back
    // null.
    if (!InsertDownloadListColumns(made.list)) {
        DestroyWindow(made.window);
        return {};
    }
    return made;
}

} // namespace testing_support
