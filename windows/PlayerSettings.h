#pragma once
// The player's one settings record, for the application and the tool windows: it lives here, below the
// application, which loads, saves and publishes it (app/SettingsFile.h). The layers below them never
// read it: they take what they need as arguments, or as the copies that the application publishes on
// its UI thread whenever it loads or changes the fields they hold (PublishSettings).
//
// Thread use: loaded, changed and saved on the UI thread.

#include "windows/AppSettings.h"

#include <string>

// The process's one record, filled with the defaults for the program folder on first use.
AppSettings& GetAppSettings();

// Opens a URL outside the program with the browser the settings name (RunUserCommand). UI thread.
bool RunUserCommandOfSettings(const std::wstring& url);
