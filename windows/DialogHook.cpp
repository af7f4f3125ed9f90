#include "windows/DialogHook.h"

#include "foundation/CBaseDebug.h"
#include "foundation/Guarded.h"
#include "foundation/Regex.h"
#include "foundation/WindowUtil.h"

#include <cstdlib>

namespace {

constexpr INT_PTR kDialogAnswer = IDYES;

struct DialogHookState {
    HHOOK hook = nullptr;
    std::wstring captionPattern;
    std::wstring textPattern;
};

DialogHookState& HookState() {
    static DialogHookState state;
    return state;
}

bool IsDialogWindow(HWND window) {
    wchar_t className[8] = {};
    return GetClassNameW(window, className, 8) > 0 && lstrcmpW(className, L"#32770") == 0;
}

struct TextSearch {
    const std::wstring* pattern;
    bool found;
};

BOOL CALLBACK DialogTextEnumProc(HWND child, LPARAM parameter) {
    auto* search = reinterpret_cast<TextSearch*>(parameter);
    // Called by the system: nothing may unwind into it (a failed match ends the search).
    RunGuarded(L"DialogTextEnumProc",
               [&] { search->found = RegexMatch(GetWindowTextString(child), *search->pattern); });
    return search->found ? FALSE : TRUE;
}

// The hook sees a dialog when it is first activated, after WM_INITDIALOG and before the user can
// answer it. A WH_CALLWNDPROCRET hook on WM_INITDIALOG would see it a moment earlier, but it is called
// for every message sent on the thread, and under Wine each such call is a round trip to the server:
// filling the comment list with 30,000 rows then took over 30 s instead of about 1.5 s.
LRESULT CALLBACK DialogSuppressHookProc(int code, WPARAM wParam, LPARAM lParam) {
    const DialogHookState& state = HookState();
    if (code == HCBT_ACTIVATE) {
        // The system calls the hook inside its own activation: nothing may unwind into it, and the
        // next hook is called whatever happened here.
        RunGuarded(L"DialogSuppressHookProc", [&] {
            const HWND window = reinterpret_cast<HWND>(wParam);
            if (IsDialogWindow(window) && IsSuppressedDialog(window, state.captionPattern, state.textPattern)) {
                DebugLog() << L"ダイアログ抑制 : " << state.captionPattern << L", " << state.textPattern << EndLine;
                EndDialog(window, kDialogAnswer);
            }
        });
    }
    return CallNextHookEx(state.hook, code, wParam, lParam);
}

void RemoveDialogHook() {
    if (HookState().hook != nullptr) {
        UnhookWindowsHookEx(HookState().hook);
        HookState().hook = nullptr;
    }
}

} // namespace

bool IsSuppressedDialog(HWND dialog, const std::wstring& captionPattern, const std::wstring& textPattern) {
    if (!RegexMatch(GetWindowTextString(dialog), captionPattern)) {
        return false;
    }
    TextSearch search{&textPattern, false};
    EnumChildWindows(dialog, DialogTextEnumProc, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

bool InstallDialogHook(const std::wstring& captionPattern, const std::wstring& textPattern) {
    static bool tried = false;
    DialogHookState& state = HookState();
    if (tried) {
        return state.hook != nullptr;
    }
    tried = true;
    state.captionPattern = captionPattern;
    state.textPattern = textPattern;
    state.hook = SetWindowsHookExW(WH_CBT, DialogSuppressHookProc, nullptr, GetCurrentThreadId());
    if (state.hook != nullptr) {
        std::atexit(RemoveDialogHook);
    }
    return state.hook != nullptr;
}
