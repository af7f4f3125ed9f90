#include "tests/support/StandInMainWindow.h"

#include "foundation/CBaseDebug.h"
#include "foundation/CWndBase.h"
#include "foundation/MainWindowMessages.h"
#include "foundation/PrivateMessages.h"

namespace testing_support {

StandInMainWindow::StandInMainWindow(const wchar_t* className, const wchar_t* title, DWORD style, int x, int y,
                                     int width, int height) {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = &StandInMainWindow::Procedure;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = className;
    RegisterClassW(&wc); // already registered by an earlier test: fine
    m_window = CreateWindowW(className, title, style, x, y, width, height, nullptr, nullptr, wc.hInstance, nullptr);
    SetWindowLongPtrW(m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    m_savedMain = GetMainWindow();
    SetMainWindow(m_window);
}

StandInMainWindow::~StandInMainWindow() {
    SetMainWindow(m_savedMain);
    // The test's part of the object is gone: the last messages get the default answer.
    SetWindowLongPtrW(m_window, GWLP_USERDATA, 0);
    DestroyWindow(m_window);
}

LRESULT StandInMainWindow::Answer(UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(m_window, message, wParam, lParam);
}

LRESULT CALLBACK StandInMainWindow::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<StandInMainWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self == nullptr) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    return self->Answer(message, wParam, lParam);
}

ForwardingMainWindow::ForwardingMainWindow(const wchar_t* className, const wchar_t* title, DWORD style, int x, int y,
                                           int width, int height, const CWndBase* download, const CWndBase* playlist)
    : StandInMainWindow(className, title, style, x, y, width, height), m_download(download), m_playlist(playlist) {}

LRESULT ForwardingMainWindow::Answer(UINT message, WPARAM wParam, LPARAM lParam) {
    const auto forwardTo = [&](const CWndBase* target, UINT block) -> HWND {
        if (target == nullptr || message < block || message >= block + kBlockSize) {
            return nullptr;
        }
        return target->GetWindowHandle();
    };
    if (HWND target = forwardTo(m_download, kDownloadBlock)) {
        return SendMessageW(target, message, wParam, lParam);
    }
    if (HWND target = forwardTo(m_playlist, kPlaylistBlock)) {
        return SendMessageW(target, message, wParam, lParam);
    }
    switch (message) {
    case kMsgLogLine:
        DebugLog() << reinterpret_cast<const wchar_t*>(wParam) << EndLine;
        return 0;
    case WM_COPYDATA: {
        const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        commandLines.emplace_back(static_cast<const wchar_t*>(data->lpData));
        return 1;
    }
    default:
        return StandInMainWindow::Answer(message, wParam, lParam);
    }
}

} // namespace testing_support
