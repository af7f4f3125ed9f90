/*
 * StartUpdateCheck hands CheckForUpdate to a worker. The worker reads the version page's URL from
 * the updater's ini in the archive folder, fetches the page, and asks the user only when the page
 * is newer and a day has passed since the last question. Answering yes runs StartUpdater, which
 * replaces the updater folder in the program folder with the archive's copy and launches its
 * executable there.
 */
#include "app/UpdateCheck.h"

#include "client/HttpAccess.h"
#include "foundation/CBaseDebug.h"
#include "foundation/CIniFile.h"
#include "foundation/CWorkerThread.h"
#include "foundation/MainWindowMessages.h"
#include "foundation/Network.h"
#include "foundation/PathUtil.h"
#include "foundation/Shell.h"
#include "foundation/StringUtil.h"
#include "windows/PlayerSettings.h"

#include <ctime>

namespace {

// One day in seconds, compared with std::time values.
constexpr int64_t kAskInterval = 24 * 60 * 60;
constexpr FILEOP_FLAGS kSilent = 0x614;

void CheckForUpdate() {
    AppSettings& settings = GetAppSettings();
    if (!IsInternetConnected()) {
        return;
    }
    const std::wstring updaterIni = settings.archiveFolder + L"\\VelaPlayerUpdate\\VelaPlayerUpdate.ini";
    // Without that key, the default "" ends the check without a log line.
    const std::wstring url = CIniFile(updaterIni, L"Update").Read(L"", L"UrlVersion", L"");
    if (url.empty()) {
        return;
    }
    std::wstring latest;
    if (!GetURLData(latest, url)) {
        DebugLog() << L"最新バージョンの取得に失敗しました : " << url << EndLine;
        return;
    }
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    // With LastNotifyUpdate at 1000 and now at 50000, the difference is under 86400, so no
    // question is asked.
    if (!IsNewerVersion(latest, settings.version) || now - settings.LastNotifyUpdate < kAskInterval) {
        return;
    }
    // Stamped before the question is shown, so answering "No" also waits a day.
    settings.LastNotifyUpdate = now;
    const std::wstring question = L"新しいバージョン(Ver." + latest + L")が公開されています。\n更新しますか？";
    if (MessageBoxW(GetMainWindow(), question.c_str(), settings.appName.c_str(),
                    MB_YESNO | MB_ICONQUESTION | MB_TOPMOST | MB_SETFOREGROUND) == IDYES) {
        StartUpdater();
    }
}

} // namespace

bool IsNewerVersion(const std::wstring& latest, const std::wstring& running) {
    // A page that ends with a line break must not read as newer than the same version; a blank page is
    // never newer, since no text sorts before the empty one.
    return running < TrimBlanks(latest);
}

bool StartUpdater() {
    const AppSettings& settings = GetAppSettings();
    const std::wstring target = settings.programFolder + L"\\VelaPlayerUpdate";
    const std::wstring source = settings.archiveFolder + L"\\VelaPlayerUpdate";
    // A folder that stays would take the copy into itself: an updater of two releases.
    if (FileExists(target) && (DeletePath(target, kSilent, GetMainWindow()) != 0 || FileExists(target))) {
        DebugLog() << L"更新プログラムのフォルダの削除に失敗しました : " << target << EndLine;
        return false;
    }
    if (!FileExists(source) || CopyPath(source, settings.programFolder, kSilent, GetMainWindow()) != 0) {
        DebugLog() << L"更新プログラムのフォルダのコピーに失敗しました : " << source << EndLine;
        return false;
    }
    const std::wstring program = target + L"\\VelaPlayerUpdate.exe";
    // The folder is quoted so a path with spaces stays one parameter.
    const std::wstring parameters = L"ver=" + settings.version + L" dir=\"" + settings.programFolder + L"\"";
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", program.c_str(), parameters.c_str(), target.c_str(), SW_SHOWNORMAL));
    // ShellExecuteW returns a value above 32 on success.
    if (result <= 32) {
        DebugLog() << L"更新プログラムの起動に失敗しました : " << program << EndLine;
        return false;
    }
    return true;
}

void StartUpdateCheck() {
    const AppSettings& settings = GetAppSettings();
    if (!settings.NotifyVerup || settings.OfflineMode) {
        return;
    }
    GetProgramWorkers().Start({L"UpdateCheck", false}, CheckForUpdate);
}
