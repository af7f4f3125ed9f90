/*
 * Reads and writes the AppSettings record to and from velaplayer.ini through one table of section,
 * key and member pointer. Loading, saving, clearing and comparing all walk that table with
 * std::visit, so a row added there is handled by each of them without further code. Before
 * reading, LoadSettings runs the one-time upgrade steps when the stored LastBootVer differs from
 * the running version and saving is allowed. PublishSettings and the functions ending in Of copy
 * chosen fields into the settings objects of the video-id, engine and service layers.
 */
#include "app/SettingsFile.h"

#include "client/ServiceSettings.h"
#include "engine/EngineSettings.h"
#include "foundation/CBaseDebug.h"
#include "foundation/CIniFile.h"
#include "foundation/CSectionFile.h"
#include "foundation/Network.h"
#include "foundation/PathUtil.h"
#include "foundation/StringUtil.h"
#include "foundation/VideoId.h"
#include "foundation/WindowUtil.h"
#include "windows/PlayerSettings.h"

#include <variant>

namespace {

const wchar_t kMain[] = L"main";
const wchar_t kInfo[] = L"info";

using Field =
    std::variant<bool AppSettings::*, int32_t AppSettings::*, int64_t AppSettings::*, std::wstring AppSettings::*>;

// One row of the table: the ini section and key, and the member that holds the value. The member's
// type, picked from Field's four alternatives, decides which CIniFile reader loads it.
struct StoredKey {
    const wchar_t* section;
    const wchar_t* key;
    Field field;
};

// Every key of velaplayer.ini that the record keeps, in the order they are written.
const StoredKey kKeys[] = {
    {kMain, L"DebugMode", &AppSettings::DebugMode},
    {kMain, L"Country", &AppSettings::Country},
    {kMain, L"Left", &AppSettings::Left},
    {kMain, L"Top", &AppSettings::Top},
    {kMain, L"Width", &AppSettings::Width},
    {kMain, L"Height", &AppSettings::Height},
    {kMain, L"Minimize", &AppSettings::Minimize},
    {kMain, L"Maximize", &AppSettings::Maximize},
    {kInfo, L"Left", &AppSettings::InfoLeft},
    {kInfo, L"Top", &AppSettings::InfoTop},
    {kInfo, L"Width", &AppSettings::InfoWidth},
    {kInfo, L"Height", &AppSettings::InfoHeight},
    {kInfo, L"Buffer", &AppSettings::InfoBuffer},
    {kInfo, L"View", &AppSettings::InfoView},
    {kMain, L"RecentOpenFileNotMemorize", &AppSettings::RecentOpenFileNotMemorize},
    {kMain, L"ViewComment", &AppSettings::ViewComment},
    {kMain, L"EnableFilter", &AppSettings::EnableFilter},
    {kMain, L"EnableLocalFilter", &AppSettings::EnableLocalFilter},
    {kMain, L"FilterFile", &AppSettings::FilterFile},
    {kMain, L"ViewCommentOwner", &AppSettings::ViewCommentOwner},
    {kMain, L"ViewCommentLoadWait", &AppSettings::ViewCommentLoadWait},
    {kMain, L"ViewCommentRect", &AppSettings::ViewCommentRect},
    {kMain, L"ViewCommentNum", &AppSettings::ViewCommentNum},
    {kMain, L"ViewCommentAutoLess5m", &AppSettings::ViewCommentAutoLess5m},
    {kMain, L"ViewCommentAutoLess10m", &AppSettings::ViewCommentAutoLess10m},
    {kMain, L"ViewCommentAutoMore", &AppSettings::ViewCommentAutoMore},
    {kMain, L"ViewCommentLimit", &AppSettings::ViewCommentLimit},
    {kMain, L"ViewCommentLimitNum", &AppSettings::ViewCommentLimitNum},
    {kMain, L"ViewPlayList", &AppSettings::ViewPlayList},
    {kMain, L"ViewVideoInfoWindow", &AppSettings::ViewVideoInfoWindow},
    {kMain, L"ViewDownloadWindow", &AppSettings::ViewDownloadWindow},
    {kMain, L"ViewCommentList", &AppSettings::ViewCommentList},
    {kMain, L"ViewCommentPost", &AppSettings::ViewCommentPost},
    {kMain, L"MovieSizeFitWindow", &AppSettings::MovieSizeFitWindow},
    {kMain, L"MovieSizeAuto", &AppSettings::MovieSizeAuto},
    {kMain, L"MovieSizeFixComment", &AppSettings::MovieSizeFixComment},
    {kMain, L"WindowTopmost", &AppSettings::WindowTopmost},
    {kMain, L"TopmostOnlyPlaying", &AppSettings::TopmostOnlyPlaying},
    {kMain, L"Mute", &AppSettings::Mute},
    {kMain, L"Volume", &AppSettings::Volume},
    {kMain, L"DefaultAvgTimePerFrame", &AppSettings::DefaultAvgTimePerFrame},
    {kMain, L"MinAvgTimePerFrame", &AppSettings::MinAvgTimePerFrame},
    {kMain, L"MaxAvgTimePerFrame", &AppSettings::MaxAvgTimePerFrame},
    {kMain, L"VideoPlayQuality", &AppSettings::VideoPlayQuality},
    {kMain, L"VideoHalfTone", &AppSettings::VideoHalfTone},
    {kMain, L"PlayWay", &AppSettings::PlayWay},
    {kMain, L"CommentAlpha", &AppSettings::CommentAlpha},
    {kMain, L"SimpleMode", &AppSettings::SimpleMode},
    {kMain, L"SelectLatestComment", &AppSettings::SelectLatestComment},
    {kMain, L"LeaveOldComment", &AppSettings::LeaveOldComment},
    {kMain, L"AutoAcquireComment", &AppSettings::AutoAcquireComment},
    {kMain, L"AutoAcquireCommentShortSec", &AppSettings::AutoAcquireCommentShortSec},
    {kMain, L"AutoAcquireCommentLongSec", &AppSettings::AutoAcquireCommentLongSec},
    {kMain, L"UpdateSeeking", &AppSettings::UpdateSeeking},
    {kMain, L"CommentMouseSelect", &AppSettings::CommentMouseSelect},
    {kMain, L"PriorityLatestVideoInfo", &AppSettings::PriorityLatestVideoInfo},
    {kMain, L"PriorityHigh", &AppSettings::PriorityHigh},
    {kMain, L"CheckMultiBoot", &AppSettings::CheckMultiBoot},
    {kMain, L"OfflineMode", &AppSettings::OfflineMode},
    {kMain, L"NotifyVerup", &AppSettings::NotifyVerup},
    {kMain, L"MinimizeTaskTray", &AppSettings::MinimizeTaskTray},
    {kMain, L"AlwaysTaskTray", &AppSettings::AlwaysTaskTray},
    {kMain, L"XButtonMinimize", &AppSettings::XButtonMinimize},
    {kMain, L"SeekSecond", &AppSettings::SeekSecond},
    {kMain, L"OwnerCommentFilename", &AppSettings::OwnerCommentFilename},
    {kMain, L"BrowserPath", &AppSettings::BrowserPath},
    {kMain, L"BrowserCommand", &AppSettings::BrowserCommand},
    {kMain, L"ScreenShotFilenameFormat", &AppSettings::ScreenShotFilenameFormat},
    {kMain, L"UserAgent", &AppSettings::UserAgent},
    {kMain, L"PingUrl", &AppSettings::PingUrl},
    {kMain, L"ServiceBaseUrl", &AppSettings::ServiceBaseUrl},
    {kMain, L"CommentFont", &AppSettings::CommentFont},
    {kMain, L"MovieIdInitialRegex", &AppSettings::MovieIdInitialRegex},
    {kMain, L"FilenameTitleRegex", &AppSettings::FilenameTitleRegex},
    {kMain, L"FilenameCategoryRegex", &AppSettings::FilenameCategoryRegex},
    {kMain, L"CommonDir", &AppSettings::CommonDir},
    {kMain, L"NextBootCommandLine", &AppSettings::NextBootCommandLine},
    {kMain, L"LastNotifyUpdate", &AppSettings::LastNotifyUpdate},
};

// Written over MovieIdInitialRegex by the step for a stored version below 86, whatever value was
// there.
const wchar_t kMovieIdInitialRegexV86[] = L"(s[mko]|f[zx]|c[aw]|ax|y[ok]|ig|om|n[aml]|z[a-e])";
const wchar_t kOldFilenameTitleRegex[] = L"(.+)\\([:id:]\\)\\.+?";
const wchar_t kFilenameTitleRegex[] = L"(.+)\\([:id:]\\).+?";
const wchar_t kFilterAdded[] = L"フィルタの追加を行いました";

// With no owner window, MB_TOPMOST and MB_SETFOREGROUND keep the box in front. Returns the button
// id that MessageBoxW gives.
int Notice(const std::wstring& caption, const std::wstring& text, UINT buttons) {
    return MessageBoxW(nullptr, text.c_str(), caption.c_str(), buttons | MB_TOPMOST | MB_SETFOREGROUND);
}

// True only when the user picks Yes.
bool Ask(const std::wstring& caption, const std::wstring& text) {
    return Notice(caption, text, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

void DeleteFileIfPresent(const std::wstring& path) {
    if (FileExists(path)) {
        DeleteFileW(path.c_str());
    }
}

// Copies a filter file shipped in the default archive into the program's filter folder. A file of that
// name already there may hold the user's own entries, so it is kept.
void AddFilterFromArchive(const AppSettings& settings, const std::wstring& name) {
    const std::wstring source = settings.defaultArchiveFolder + L"\\filter\\" + name;
    const std::wstring target = settings.filterFolder + L"\\" + name;
    // The folder is created first so the copy has a target. When it already exists the call fails
    // and nothing changes.
    CreateDirectoryW(settings.filterFolder.c_str(), nullptr);
    if (FileExists(target)) {
        return;
    }
    // bFailIfExists set to TRUE also refuses to overwrite, matching the check above. A source
    // missing from the archive only logs an error.
    if (CopyFileW(source.c_str(), target.c_str(), TRUE)) {
        DebugLog() << kFilterAdded << EndLine;
    } else {
        DebugLog() << L"Error : CopyFile " << source << EndLine;
    }
}

// Each step runs when the stored version is older than the version it belongs to, so a jump over
// several versions runs every step in between in ascending order. A stored 85 runs the steps for
// 86 through 119 but not those for 76 and 81. The steps write the ini directly before LoadSettings
// reads its keys, so their values are what the record loads.
void RunUpgradeSteps(AppSettings& settings, int32_t storedVersion) {
    CIniFile ini(settings.iniPath, kMain);
    if (storedVersion < 76) {
        Notice(settings.appName,
               L"Ver.0.76(test)～Ver.0.79で再生に関わる処理を大幅に変更しました。\n"
               L"以前のバージョンからの更新では再生品質の設定が全てデフォルトの設定にリセットされます。\n\n"
               L"(内容はメニューバーの[設定]->[再生]->[品質]から確認できます)",
               MB_OK | MB_ICONINFORMATION);
        // The empty VideoPlayQuality text is what the record loads next, and half-tone is forced
        // on.
        ini.Write(kMain, L"VideoPlayQuality", L"");
        ini.Write(kMain, L"VideoHalfTone", true);
    }
    if (storedVersion < 81) {
        CSectionFile settingsDat(settings.settingsDatPath);
        CreateDirectoryW(settings.archiveFolder.c_str(), nullptr);
        // Moves the numbered keys RecentOpen0, RecentOpen1 and onward into settings.dat in order,
        // stopping at the first missing or empty one. With keys 0 and 1 set and key 2 absent, two
        // paths move.
        for (int i = 0;; ++i) {
            const std::wstring key = L"RecentOpen" + std::to_wstring(i);
            const std::wstring path = ini.ReadString(kMain, key, L"");
            if (path.empty()) {
                break;
            }
            // The old key goes only once its path is safe in settings.dat.
            if (!settingsDat.AppendLine(L"RecentOpenFile", path)) {
                DebugLog() << L"Error : AppendLine " << settings.settingsDatPath << EndLine;
                // A failed append stops the loop, leaving that key and all later ones in the ini.
                break;
            }
            ini.DeleteKey(kMain, key);
            DebugLog() << L"Recent Open : " << path << EndLine;
        }
    }
    if (storedVersion < 86) {
        ini.Write(kMain, L"MovieIdInitialRegex", kMovieIdInitialRegexV86);
        DebugLog() << L"MovieIdInitialRegex値を書き換えました" << EndLine;
    }
    if (storedVersion < 88) {
        AddFilterFromArchive(settings, L"通常コメントを黒色表示.txt");
    }
    // Short-circuit evaluation asks the question only for a stored version below 90. Answering No
    // keeps accel.ini.
    if (storedVersion < 90 &&
        Ask(settings.appName, L"Ver.0.90でショットカットキーに関する変更を行いました。\n"
                              L"変更を有効にするためにaccel.iniを一度削除します。\nよろしいですか？")) {
        DeleteFileIfPresent(settings.programFolder + L"\\accel.ini");
    }
    if (storedVersion < 94) {
        // This key belongs to the download section, outside the record's table.
        ini.Write(L"download", L"CheckComment", true);
        Notice(settings.appName,
               L"Ver.0.94でコメントの自動更新機能を追加しました。\n"
               L"ダウンロード時に新しいコメントを確認する設定を有効にしました。\n\n"
               L"(設定はダウンロードウィンドウの設定から変更できます)",
               MB_OK | MB_ICONINFORMATION);
    }
    // The pattern is replaced only while it still equals the old text exactly, so a pattern the
    // user changed is left alone.
    if (storedVersion < 100 && ini.ReadString(kMain, L"FilenameTitleRegex", L"") == kOldFilenameTitleRegex) {
        ini.Write(kMain, L"FilenameTitleRegex", kFilenameTitleRegex);
        DebugLog() << L"FilenameTitleRegex文字列を修正しました" << EndLine;
    }
    if (storedVersion < 106 && Ask(settings.appName, L"Ver.1.06で動画情報ウィンドウのスクリプトを更新しました。\n"
                                                     L"古いvelaplayer.jsを削除します。\nよろしいですか？")) {
        DeleteFileIfPresent(settings.videoInfoFolder + L"\\velaplayer.js");
    }
    // The filter below is added whether or not the template files were deleted.
    if (storedVersion < 117) {
        if (Ask(settings.appName, L"Ver.1.17で動画情報ウィンドウのテンプレートを更新しました。\n"
                                  L"古いtemplate.html、template_off.html、style.cssを削除します。\nよろしいですか？")) {
            DeleteFileIfPresent(settings.videoInfoFolder + L"\\template.html");
            DeleteFileIfPresent(settings.videoInfoFolder + L"\\template_off.html");
            DeleteFileIfPresent(settings.videoInfoFolder + L"\\style.css");
        }
        AddFilterFromArchive(settings, L"世界の新着動画のコメントを表示しない.txt");
    }
    // Only a notice: no setting changes here.
    if (storedVersion < 118) {
        Notice(settings.appName,
               L"Ver.1.18から、動画はサイトの標準サイズに自動でリサイズされなくなりました。\n"
               L"(以前の動作に戻すには、終了後にvelaplayer.iniの[main]にMovieSizeAuto=1と書いてください)",
               MB_OK | MB_ICONINFORMATION);
    }
    if (storedVersion < 119 && Ask(settings.appName, L"Ver.1.19で動画情報ウィンドウのテンプレートを更新しました。\n"
                                                     L"古いtemplate.htmlを削除します。\nよろしいですか？")) {
        DeleteFileIfPresent(settings.videoInfoFolder + L"\\template.html");
    }
}

} // namespace

void LoadSettings(AppSettings& settings) {
    CIniFile ini(settings.iniPath, kMain);
    // A missing LastBootVer defaults to the running version, so a start with no stored version
    // runs no upgrade steps.
    const int32_t storedVersion = ini.ReadInt(kMain, L"LastBootVer", settings.versionNumber);
    // An instance that hands its command line over (or may not save for another reason) leaves the
    // upgrade to the instance that stays.
    if (storedVersion != settings.versionNumber && settings.maySave) {
        RunUpgradeSteps(settings, storedVersion);
        // Recorded at once: after a crash or a hand-off the steps must not run again.
        ini.Write(kMain, L"LastBootVer", settings.versionNumber);
    }
    // FirstBoot sits outside the table. It is read with the record's value as default, and
    // SaveSettings always writes false, so it stays true only until the first save.
    settings.FirstBoot = ini.ReadBool(kMain, L"FirstBoot", settings.FirstBoot);
    for (const StoredKey& stored : kKeys) {
        // The visited alternative is a member pointer whose pointee type picks the matching reader
        // at compile time. The record's current value is the default, so a missing key leaves the
        // field as it was.
        std::visit(
            [&](auto member) {
                using T = std::decay_t<decltype(settings.*member)>;
                T& value = settings.*member;
                if constexpr (std::is_same_v<T, bool>) {
                    value = ini.ReadBool(stored.section, stored.key, value);
                } else if constexpr (std::is_same_v<T, int32_t>) {
                    value = ini.ReadInt(stored.section, stored.key, value);
                } else if constexpr (std::is_same_v<T, int64_t>) {
                    value = ini.ReadInt64(stored.section, stored.key, value);
                } else {
                    value = ini.ReadString(stored.section, stored.key, value);
                }
            },
            stored.field);
    }
    if (settings.DebugMode) {
        DebugLog() << L"[デバッグモード]" << EndLine;
    }
    if (settings.OfflineMode) {
        DebugLog() << L"[オフラインモード]" << EndLine;
    }
}

void SaveSettings(AppSettings& settings, HWND mainWindow, HWND infoWindow) {
    // An instance that may not save writes nothing, and does not even copy the window positions
    // into the record.
    if (!settings.maySave) {
        return;
    }
    WINDOWPLACEMENT placement = {};
    placement.length = sizeof(placement);
    // rcNormalPosition is the restored rectangle, so a minimized or maximized window still records
    // its normal size; left 100 and right 900 give a Width of 800.
    if (mainWindow != nullptr && GetWindowPlacement(mainWindow, &placement)) {
        const RECT& r = placement.rcNormalPosition;
        settings.Left = r.left, settings.Top = r.top, settings.Width = r.right - r.left,
        settings.Height = r.bottom - r.top;
        settings.Minimize = placement.showCmd == SW_SHOWMINIMIZED;
        // A window minimized from the maximized state keeps Maximize true through
        // WPF_RESTORETOMAXIMIZED.
        settings.Maximize = placement.showCmd == SW_SHOWMAXIMIZED ||
                            (settings.Minimize && (placement.flags & WPF_RESTORETOMAXIMIZED) != 0);
    }
    RECT r = {};
    // When the information window's rectangle is not available, the stored Info values stay as
    // they are.
    if (GetNormalWindowRect(infoWindow, r)) {
        settings.InfoLeft = r.left, settings.InfoTop = r.top, settings.InfoWidth = r.right - r.left,
        settings.InfoHeight = r.bottom - r.top;
    }

    CIniFile ini(settings.iniPath, kMain);
    // LastBootVer and FirstBoot are written ahead of the table, and the keys follow in table
    // order.
    ini.Write(kMain, L"LastBootVer", settings.versionNumber);
    ini.Write(kMain, L"FirstBoot", false);
    for (const StoredKey& stored : kKeys) {
        std::visit([&](auto member) { ini.Write(stored.section, stored.key, settings.*member); }, stored.field);
    }
}

void PublishSettings(const AppSettings& settings) {
    // Pushes the record into the global settings of each layer, so the layers see a change only
    // after this call.
    SetVideoIdPatterns(VideoIdPatternsOf(settings));
    SetOfflineSwitch(settings.OfflineMode);
    SetEngineSettings(EngineSettingsOf(settings));
    SetServiceSettings(ServiceSettingsOf(settings));
}

VideoIdPatterns VideoIdPatternsOf(const AppSettings& settings) {
    VideoIdPatterns patterns;
    patterns.MovieIdInitialRegex = settings.MovieIdInitialRegex;
    patterns.FilenameTitleRegex = settings.FilenameTitleRegex;
    return patterns;
}

EngineSettings EngineSettingsOf(const AppSettings& settings) {
    EngineSettings copy;
    copy.DebugMode = settings.DebugMode;
    copy.MovieSizeFixComment = settings.MovieSizeFixComment;
    copy.MovieSizeFitWindow = settings.MovieSizeFitWindow;
    copy.ViewComment = settings.ViewComment;
    copy.ViewCommentOwner = settings.ViewCommentOwner;
    copy.ViewCommentRect = settings.ViewCommentRect;
    copy.VideoHalfTone = settings.VideoHalfTone;
    copy.CommentMouseSelect = settings.CommentMouseSelect;
    copy.ViewCommentLimit = settings.ViewCommentLimit;
    copy.ViewCommentLimitNum = settings.ViewCommentLimitNum;
    copy.CommentAlpha = settings.CommentAlpha;
    copy.CommentFont = settings.CommentFont;
    copy.EnableFilter = settings.EnableFilter;
    copy.EnableLocalFilter = settings.EnableLocalFilter;
    return copy;
}

ServiceSettings ServiceSettingsOf(const AppSettings& settings) {
    ServiceSettings copy;
    copy.UserAgent = settings.UserAgent;
    copy.Country = settings.Country;
    copy.ServiceBaseUrl = settings.ServiceBaseUrl;
    return copy;
}

// Unlike the three copies above, this one is not part of PublishSettings.
FrameTimeSettings FrameTimeSettingsOf(const AppSettings& settings) {
    FrameTimeSettings copy;
    copy.DefaultAvgTimePerFrame = settings.DefaultAvgTimePerFrame;
    copy.MinAvgTimePerFrame = settings.MinAvgTimePerFrame;
    copy.MaxAvgTimePerFrame = settings.MaxAvgTimePerFrame;
    copy.VideoPlayQuality = settings.VideoPlayQuality;
    return copy;
}

// Empties every string field of the table and the derived paths and names. Bool and integer fields
// keep their values.
void ClearSettings(AppSettings& settings) {
    for (const StoredKey& stored : kKeys) {
        std::visit(
            [&](auto member) {
                if constexpr (std::is_same_v<std::decay_t<decltype(settings.*member)>, std::wstring>) {
                    (settings.*member).clear();
                }
            },
            stored.field);
    }
    for (std::wstring* derived :
         {&settings.appName, &settings.version, &settings.iniPath, &settings.movieFileMask, &settings.closingTitle,
          &settings.programFolder, &settings.archiveFolder, &settings.defaultArchiveFolder, &settings.settingsDatPath,
          &settings.filterFolder, &settings.videoInfoFolder}) {
        derived->clear();
    }
}

// Compares each table field with ==, stopping at the first difference, then FirstBoot. Derived
// paths and names are not compared, so records that differ only there count as the same.
bool SameStoredValues(const AppSettings& a, const AppSettings& b) {
    for (const StoredKey& stored : kKeys) {
        const bool same = std::visit([&](auto member) { return a.*member == b.*member; }, stored.field);
        if (!same) {
            return false;
        }
    }
    return a.FirstBoot == b.FirstBoot;
}
