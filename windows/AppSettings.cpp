/*
 * Resets the settings record to its defaults, derives every path and the version number from the
 * program folder, and centers the main window on the primary screen.
 */
#include "windows/AppSettings.h"

#include "foundation/StringUtil.h"

#include <windows.h>

namespace {

// "1.28" gives 128.
int32_t VersionNumber(const std::wstring& version) {
    std::wstring digits = version;
    ReplaceAll(digits, L".", L"");
    return ToIntOrZero(digits);
}

} // namespace

void AppSettings::InitSettings(const std::wstring& folder) {
    *this = AppSettings();
    programFolder = folder;
    iniPath = GetSettingsFilePath();
    archiveFolder = programFolder + L"\\archive";
    defaultArchiveFolder = programFolder + L"\\archive\\default";
    settingsDatPath = archiveFolder + L"\\settings.dat";
    filterFolder = programFolder + L"\\filter";
    videoInfoFolder = programFolder + L"\\videoinfo";
    versionNumber = VersionNumber(version);
    // A 1920-pixel screen with Width 400 gives Left (1920 - 400) / 2 = 760.
    Left = (GetSystemMetrics(SM_CXSCREEN) - Width) / 2;
    Top = (GetSystemMetrics(SM_CYSCREEN) - Height) / 2;
}

std::wstring AppSettings::GetSettingsFilePath() const { return programFolder + L"\\velaplayer.ini"; }
