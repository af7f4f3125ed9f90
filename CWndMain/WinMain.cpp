// Start-up of the updater: its log window is its only window; closing it ends the program.

#include "CWndMain/Update.h"
#include "CWndMain/UpdaterUtil.h"
#include "foundation/CBaseDebug.h"
#include "foundation/CWorkerThread.h"
#include "foundation/WindowUtil.h"

#include <windows.h>
#include <objbase.h>

CBaseDebug& DebugLog() {
    // Never destroyed: the update worker is not joined and may still log while the program ends.
    static CBaseDebug& log = *new CBaseDebug(L"ウィンドウのバッファをクリアしました");
    return log;
}

namespace {

// Built before the entry point, so that the window exists, hidden, from the start.
CBaseDebug& g_log = DebugLog();

void BringToFront(HWND window) {
    const DWORD foregroundThread = GetWindowThreadProcessId(GetForegroundWindow(), nullptr);
    const DWORD thisThread = GetCurrentThreadId();
    const bool attached = foregroundThread != 0 && foregroundThread != thisThread &&
                          AttachThreadInput(thisThread, foregroundThread, TRUE);
    SetForegroundWindow(window);
    if (attached) {
        AttachThreadInput(thisThread, foregroundThread, FALSE);
    }
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    CoInitialize(nullptr);
    HWND window = CBaseDebug::GetWindow();
    if (window == nullptr) {
        return 1;
    }
    const std::wstring title = std::wstring(kUpdaterName) + L" " + kUpdaterVersion;
    SetWindowTextW(window, title.c_str());
    SetWindowPos(window, nullptr, 0, 0, 400, 440, SWP_NOMOVE | SWP_NOZORDER);
    CenterWindow(window);
    ShowWindow(window, SW_SHOW);
    BringToFront(window);
    // A change of the program folder under way is let finish before the session ends, and none begins
    // after it; a session end called off lets the run go on.
    CBaseDebug::SetSessionEndSteps([] { CWndMain::InstallGate().Close(); }, [] { CWndMain::InstallGate().Reopen(); });

    // Never destroyed: the worker is not joined and may still use it while the program ends, also
    // after the exit code is returned, when static objects are destroyed.
    CWndMain* run = new CWndMain(window, GetProgramArguments(), GetModuleDirectory());
    const CWorkerThread worker = StartWorker({L"UpdateThreadProc"}, [run] { return UpdateThreadProc(run); });
    if (!worker.IsStarted()) {
        DebugLog() << L"更新処理を開始できませんでした" << EndLine;
    }

    MSG msg = {};
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    // Closed while the program folder is being replaced: that step finishes (or rolls back) first, and
    // none begins after it, since the worker is not waited for.
    CWndMain::InstallGate().Close();
    CoUninitialize();
    return static_cast<int>(msg.wParam);
}
