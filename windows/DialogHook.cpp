#include "windows/DialogHook.h"

#include "foundation/CBaseDebug.h"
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

struct TextSearch {
    const std::wstring* pattern;
    bool found;
};

BOOL CALLBACK DialogTextEnumProc(HWND child, LPARAM parameter) {
    auto* search = reinterpret_cast<TextSearch*>(parameter);
    if (RegexMatch(GetWindowTextString(child), *search->pattern)) {
        search->found = true;
        return FALSE;
    }
    return TRUE;
}

LRESULT CALLBACK DialogSuppressHookProc(int code, WPARAM wParam, LPARAM lParam) {
    const DialogHookState& state = HookState();
    if (code == HC_ACTION) {
        const auto* call = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
        if (call->message == WM_INITDIALOG && IsSuppressedDialog(call->hwnd, state.captionPattern, state.textPattern)) {
            DebugLog() << L"ダイアログ抑制 : " << state.captionPattern << L", " << state.textPattern << EndLine;
            EndDialog(call->hwnd, kDialogAnswer);
        }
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
    state.hook = SetWindowsHookExW(WH_CALLWNDPROCRET, DialogSuppressHookProc, nullptr, GetCurrentThreadId());
    if (state.hook != nullptr) {
        std::atexit(RemoveDialogHook);
    }
    return state.hook != nullptr;
}
