/*
 * Keeps the process's single settings record, filled on first use with the defaults for the
 * program folder, and opens URLs with the browser path and command that record holds.
 */
#include "windows/PlayerSettings.h"

#include "foundation/PathUtil.h"
#include "foundation/Shell.h"

AppSettings& GetAppSettings() {
    static AppSettings settings = [] {
        AppSettings initial;
        initial.InitSettings(GetProgramFolder());
        return initial;
    }();
    return settings;
}

bool RunUserCommandOfSettings(const std::wstring& url) {
    const AppSettings& settings = GetAppSettings();
    return RunUserCommand(url, settings.BrowserPath, settings.BrowserCommand);
}
