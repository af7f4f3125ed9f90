/*
 * Each UI-thread message is offered first to the accelerator tables, then to dialog navigation,
 * and is translated and dispatched only when neither stage takes it. A message a stage consumes
 * goes no further.
 */
#include "app/MessageLoop.h"

#include "app/Accelerators.h"
#include "foundation/MainWindowMessages.h"
#include "windows/ToolWindows.h"

bool TranslateAppAccelerators(MSG& message) {
    HWND active = GetActiveWindow();
    if (active == nullptr) {
        return false;
    }
    HWND main = GetMainWindow();
    // The main table applies only while the main window is active. Other active windows try their
    // own keys first. In both cases the shared table, translated against the main window, is the
    // last chance.
    if (GetMainAccelerator() != nullptr && active == main) {
        if (TranslateAcceleratorW(main, GetMainAccelerator(), &message)) {
            return true;
        }
    } else if (GetToolWindows().TranslateKeys(active, message)) {
        return true;
    }
    return GetSharedAccelerator() != nullptr && TranslateAcceleratorW(main, GetSharedAccelerator(), &message) != 0;
}

bool RouteDialogMessage(MSG& message) {
    HWND main = GetMainWindow();
    if (message.message == WM_KEYDOWN && message.wParam == VK_TAB && main != nullptr &&
        IsDialogMessageW(main, &message)) {
        return true;
    }
    return GetToolWindows().RouteDialogMessage(message);
}

void DispatchAppMessage(MSG& message) {
    if (TranslateAppAccelerators(message) || RouteDialogMessage(message)) {
        return;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
}
