/*
 * Runs one update of the player on the worker thread: RunUpdateSteps calls the steps in order, and
 * the first one that throws ends the run with its log lines. The steps share the command-line
 * values, the settings file that LoadUpdateSettings opens before any step reads a URL from it, and
 * the module folder, where the archive is downloaded and unzipped. The program folder is changed
 * only inside InstallGate().Run, once to settle an interrupted install and once to copy the
 * release over through CInstallTransaction. A one-argument Exception ends the run early without
 * being logged as an error.
 */
#include "CWndMain/Update.h"

#include "CWndMain/InstallTransaction.h"
#include "CWndMain/UpdateException.h"
#include "CWndMain/UpdatePattern.h"
#include "CWndMain/UpdateWeb.h"
#include "CWndMain/UpdaterUtil.h"
#include "CWndMain/unzip/unzipfunc.h"
#include "foundation/CBaseDebug.h"
#include "foundation/Handles.h"
#include "foundation/InstallJournal.h"
#include "foundation/PathUtil.h"
#include "foundation/Shell.h"
#include "foundation/StringUtil.h"
#include "foundation/WaitDispatching.h"

#include <shellapi.h>

const wchar_t kUpdaterName[] = L"VelaPlayerUpdate";
const wchar_t kUpdaterVersion[] = L"1.40";
const wchar_t kArchiveName[] = L"new_velaplayer.zip";

namespace {

// The flags passed to every DeletePath and RenamePath call in this file.
constexpr FILEOP_FLAGS kSilent = 0x614;
const wchar_t kPlayerClass[] = L"CVelaPlayer";

CBaseDebug& Log() {
    return DebugLog();
}

// Names on NTFS are matched without regard to case: two that differ only so name one folder.
bool IsSamePath(const std::wstring& a, const std::wstring& b) {
    // Ordinal comparison with case ignored, and lengths must match: "C:\\a\\Player" and
    // "c:\\A\\player" are equal, while "C:\\a\\Player\\" is not.
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

} // namespace

CWndMain::CWndMain(HWND window, std::vector<std::wstring> args, std::wstring moduleFolder)
    : m_window(window), m_ini(L"", L""), m_args(std::move(args)), m_moduleFolder(std::move(moduleFolder)) {}

// The event is manual-reset and starts set, so Close on a gate that never ran a step returns at
// once.
CInstallGate::CInstallGate() : m_idle(CreateEventW(nullptr, TRUE, TRUE, nullptr)) {}

bool CInstallGate::Run(const std::function<void()>& step) {
    {
        // Testing m_closed and resetting the event under the lock Close takes means Close either
        // refuses this step or waits on an event that is already reset.
        CAutoLock lock(m_lock);
        if (m_closed) {
            return false;
        }
        ResetEvent(m_idle.Get());
    }
    // The guard sets the event on every way out of step, also when step throws, so a failed step
    // never leaves Close waiting.
    struct Done {
        CInstallGate& gate;
        ~Done() {
            CAutoLock lock(gate.m_lock);
            SetEvent(gate.m_idle.Get());
        }
    } done{*this};
    step();
    return true;
}

void CInstallGate::Close() {
    {
        CAutoLock lock(m_lock);
        // Set before the wait, so no new step can start while Close waits for the running one.
        m_closed = true;
    }
    WaitDispatchingSentMessages(m_idle.Get());
}

void CInstallGate::Reopen() {
    CAutoLock lock(m_lock);
    // Only later calls run again; a step refused while the gate was closed is not run again.
    m_closed = false;
}

CInstallGate& CWndMain::InstallGate() {
    // Never destroyed: the worker may still ask for it while the program ends.
    static CInstallGate& gate = *new CInstallGate;
    return gate;
}

int CWndMain::Run() {
    // The player has exited before the interrupted install is settled and before the new release
    // is fetched, and a refused path ends the run before the player is asked to close.
    RunUpdateSteps([this] {
        CheckCommandLine();
        CheckUnzipFolder();
        WaitForPlayerExit();
        FinishInterruptedInstall();
        LoadUpdateSettings();
        CheckUpdateMessage();
        CheckVersion();
        DownloadLatest();
        InstallUpdate();
        ShowHistory();
        StartPlayer();
        // Reached only when no step threw; an up-to-date player already ended the run in
        // CheckVersion.
        Log() << L"■全ての処理が完了しました" << EndLine;
    });
    return 0;
}

unsigned __stdcall UpdateThreadProc(void* state) {
    // The worker's entry point: state must be the CWndMain, and that object must outlive the
    // thread.
    return static_cast<unsigned>(static_cast<CWndMain*>(state)->Run());
}

void CWndMain::CheckCommandLine() {
    // Any argument is enough here; the dir= and ver= values are checked only when later steps read
    // them.
    if (m_args.empty()) {
        Log() << L"コマンドライン指定が見つかりません" << EndLine;
        MessageBoxW(m_window,
                    L"このファイルはVelaPlayerの自動更新を行うためのものです。\n"
                    L"更新時にVelaPlayerから呼び出されるので単体で実行する必要はありません。",
                    kUpdaterName, MB_OK | MB_TOPMOST | MB_SETFOREGROUND);
        // Hiding the window and posting WM_CLOSE ends the program, and the information exception
        // stops the remaining steps without an error line.
        ShowWindow(m_window, SW_HIDE);
        PostMessageW(m_window, WM_CLOSE, 0, 0);
        throw utl::exception::Exception(L"終了します...");
    }
    Log() << L"VelaPlayerの更新を開始します" << EndLine;
}

void CWndMain::CheckUnzipFolder() {
    // A non-empty library path for the module folder lets the update go on; an empty one is
    // refused with the box below.
    if (!LibraryPath(m_moduleFolder).empty()) {
        return;
    }
    // The box shows the dir= value, or the module folder when the command line has none.
    const std::wstring folder = GetCommandLineValue(L"dir=", m_args, m_moduleFolder);
    const std::wstring text =
        L"VelaPlayerのフォルダのパスに、ファイルの解凍で扱えない文字が含まれているため、更新できません。\n\n" + folder +
        L"\n\nVelaPlayerを、パスに英数字だけを使ったフォルダに移してから、もう一度更新して下さい。";
    MessageBoxW(m_window, text.c_str(), kUpdaterName, MB_OK | MB_ICONERROR | MB_TOPMOST | MB_SETFOREGROUND);
    throw UPDATE_ERROR(kUnzipPathRefused);
}

void CWndMain::WaitForPlayerExit() {
    Log() << L"VelaPlayerの終了をチェックしています" << EndLine;
    // The player is found by its window class; no window means there is nothing to wait for.
    HWND player = FindWindowW(kPlayerClass, nullptr);
    if (player == nullptr) {
        Log() << L"VelaPlayerが起動していないことを確認しました" << EndLine;
        return;
    }
    Log() << L"VelaPlayerを終了させています..." << EndLine;
    Log() << L"保存のダイアログ等が出ている場合は、ダイアログを閉じて終了させて下さい" << EndLine;
    // processId stays 0 if the lookup fails, and then, as for this process's own ID, no handle is
    // opened and only the window is waited for.
    DWORD processId = 0;
    GetWindowThreadProcessId(player, &processId);
    // Opened before the close request, so that the process cannot vanish and its ID be reused.
    CKernelHandle process(
        processId != 0 && processId != GetCurrentProcessId() ? OpenProcess(SYNCHRONIZE, FALSE, processId) : nullptr);
    PostMessageW(player, WM_CLOSE, 0, 0);
    // Polled every 500 ms with no limit: a player that never closes its window keeps the run here.
    while (FindWindowW(kPlayerClass, nullptr) != nullptr) {
        Sleep(500);
    }
    // The window goes before the process lets go of its files. Bounded, so that a player that hangs on
    // cannot hold the update for good; a file it still holds fails the install, which then undoes itself.
    if (process && WaitForSingleObject(process.Get(), m_playerExitWait) == WAIT_TIMEOUT) {
        Log() << L"VelaPlayerのプロセスが終了しないまま待ち時間を過ぎました。更新を続けます" << EndLine;
    }
    Log() << L"VelaPlayerの終了を確認しました" << EndLine;
}

void CWndMain::FinishInterruptedInstall() {
    // Without the folder the install step ends the run with its own error.
    const std::wstring folder = GetCommandLineValue(L"dir=", m_args, L"");
    // Run's result is ignored: a closed gate skips the recovery and the run goes on.
    if (!folder.empty()) {
        InstallGate().Run([&] { RecoverInterruptedInstall(folder, kInstallLockWait); });
    }
}

void CWndMain::LoadUpdateSettings() {
    // The settings file is read from the module folder, not from the player folder.
    const std::wstring path = m_moduleFolder + L"\\" + L"VelaPlayerUpdate.ini";
    Log() << L"設定を読み込みます : " << path << EndLine;
    if (!FileExists(path)) {
        throw UPDATE_ERROR(L"設定ファイルが見つかりません");
    }
    // Missing keys then read as empty strings, which each caller turns into its own error.
    m_ini = CIniFile(path, L"Update");
}

std::wstring CWndMain::ReadSetting(const wchar_t* key) const {
    return m_ini.Read(L"", key, L"");
}

void CWndMain::CheckUpdateMessage() {
    const std::wstring url = ReadSetting(L"UrlMessage");
    if (url.empty()) {
        throw UPDATE_ERROR(L"メッセージ取得先URLが設定ファイルから読み取れませんでした");
    }
    Log() << L"更新メッセージの確認を行っています..." << EndLine;
    std::wstring page;
    if (!GetURLData(page, url)) {
        throw UPDATE_ERROR(L"更新メッセージの確認に失敗しました");
    }
    // Each group is the text between "name={" and the next "}", with one optional newline dropped
    // at each end; for example, "action={dialog exit}" gives "dialog exit", so the box is shown
    // and then the run ends.
    const std::wstring action = FindPatternGroup(page, L"action=\\{\\n?([^\\}]+)\\n?\\}");
    const std::wstring dialog = FindPatternGroup(page, L"dialog=\\{\\n?([^\\}]+)\\n?\\}");
    std::wstring exitText = FindPatternGroup(page, L"exit=\\{\\n?([^\\}]+)\\n?\\}");
    // The page writes line breaks as a backslash and a letter; they become real breaks before the
    // text is shown.
    ReplaceAll(exitText, L"\\r", L"\r");
    ReplaceAll(exitText, L"\\n", L"\n");
    // regex_match needs the whole text to match, hence the ".*" on both sides: any action that
    // contains "dialog".
    if (MatchPattern(action, L".*dialog.*")) {
        MessageBoxW(m_window, dialog.c_str(), kUpdaterName, MB_OK | MB_TOPMOST | MB_SETFOREGROUND);
    }
    if (MatchPattern(action, L".*exit.*")) {
        // Information, not an error: the run ends with exitText as its last log line.
        throw utl::exception::Exception(exitText);
    }
    Log() << L"更新メッセージの確認を完了しました" << EndLine;
}

void CWndMain::CheckVersion() {
    const std::wstring current = GetCurrentVersion();
    Log() << L"現在のバージョン : " << current << EndLine;
    const std::wstring url = ReadSetting(L"UrlVersion");
    if (url.empty()) {
        throw UPDATE_ERROR(L"バージョン情報取得先URLが設定ファイルから読み取れませんでした");
    }
    Log() << L"最新バージョンの確認を行います..." << EndLine;
    std::wstring latest;
    if (!GetURLData(latest, url)) {
        throw UPDATE_ERROR(L"最新バージョンの取得(URLアクセス)に失敗しました");
    }
    Log() << L"最新バージョン : " << latest << EndLine;
    // The strings are compared character by character, not as numbers: "1.39" < "1.40" because '3'
    // < '4', so the update goes on; an equal or greater current version ends the run.
    if (!(current < latest)) {
        throw UPDATE_ERROR(L"既に最新バージョンを使用しています");
    }
}

void CWndMain::DownloadLatest() {
    const std::wstring base = ReadSetting(L"UrlDownloadLink");
    if (base.empty()) {
        throw UPDATE_ERROR(L"ダウンロードリンクURLが設定ファイルから読み取れませんでした");
    }
    Log() << L"最新版のダウンロードURLを取得しています..." << EndLine;
    std::wstring page;
    if (!GetURLData(page, base)) {
        throw UPDATE_ERROR(L"ダウンロードリンクURLへのアクセスに失敗しました");
    }
    // The group is the archive's file name, for example href="archive/velaplayer140.zip" gives
    // "velaplayer140.zip".
    const std::wstring name = FindPatternGroup(page, L"<a href=\"archive/(velaplayer\\d+.zip)\">");
    if (name.empty()) {
        throw UPDATE_ERROR(L"最新版のファイルの位置が見つかりませんでした");
    }
    // The page URL is used as the base, so it must end with "/" for this join to give a valid
    // address.
    const std::wstring url = base + L"archive/" + name;
    Log() << L"ダウンロードURL : " << url << EndLine;
    Log() << L"ダウンロードURLにアクセスしています..." << EndLine;
    utl::wininet::CWinInetDownload download(L"", url);
    Log() << L"ダウンロードしています..." << EndLine;
    // Always the same name in the module folder; InstallUpdate unzips it from there and deletes it
    // at the end.
    const std::wstring archive = m_moduleFolder + L"\\" + kArchiveName;
    if (!download.DownloadToFile(archive)) {
        throw UPDATE_ERROR(L"最新版のダウンロードに失敗しました");
    }
    Log() << L"ダウンロードが完了しました : " << archive << EndLine;
}

namespace {

std::wstring GetShortPath(const std::wstring& path) {
    // Starts at 260 characters, which is enough for most paths.
    std::wstring buffer(260, L'\0');
    DWORD length = GetShortPathNameW(path.c_str(), &buffer[0], static_cast<DWORD>(buffer.size()));
    // When the buffer is too small, the call returns the size it needs, terminator included; on
    // success it returns the length without the terminator, which is always less than the buffer
    // size.
    if (length >= buffer.size()) {
        // Too long for the buffer: the call gave the size it needs.
        buffer.assign(length + 1, L'\0');
        length = GetShortPathNameW(path.c_str(), &buffer[0], static_cast<DWORD>(buffer.size()));
    }
    // Zero is a failure, for example a missing file; a second too-long result means the path
    // changed between the calls.
    if (length == 0 || length >= buffer.size()) {
        throw UPDATE_ERROR(L"ショートパスへの変換に失敗しました");
    }
    // Drops the unused tail of the buffer.
    buffer.resize(length);
    return buffer;
}

} // namespace

void CWndMain::InstallUpdate() {
    const std::wstring archive = m_moduleFolder + L"\\" + kArchiveName;
    const std::wstring unzipFolder = m_moduleFolder + L"\\unzip";
    // What an earlier run left there could be listed before this release and installed instead.
    if (FileExists(unzipFolder) && DeletePath(unzipFolder, kSilent, m_window) != 0) {
        throw UPDATE_ERROR(L"既に存在している一時フォルダの削除に失敗しました");
    }
    Log() << L"解凍出力先フォルダの作成を行います" << EndLine;
    // Fails also on an existing folder, which the deletion above rules out.
    if (!CreateDirectoryW(unzipFolder.c_str(), nullptr)) {
        throw UPDATE_ERROR(L"解凍出力先フォルダの作成に失敗しました");
    }
    Log() << L"フォルダを作成しました : " << unzipFolder << EndLine;
    Log() << L"ダウンロードしたファイルを解凍しています..." << EndLine;
    Log() << L"-sPathNewZip = " << archive << EndLine;
    Log() << L"-sPathUnzip = " << unzipFolder << EndLine;
    // Only the archive's path is shortened; the output folder is passed as it is.
    const std::wstring shortArchive = GetShortPath(archive);
    Log() << L"-sShortZipPath = " << shortArchive << EndLine;
    UnzipFile(shortArchive, unzipFolder);
    Log() << L"ファイルの解凍が完了しました" << EndLine;
    Log() << L"-解凍フォルダの取得中..." << EndLine;
    Log() << L"-PathUnzip : " << unzipFolder << EndLine;
    std::vector<std::wstring> entries;
    if (!EnumerateFiles(unzipFolder, L"*", entries, false, true, false) || entries.empty()) {
        throw UPDATE_ERROR(L"解凍先フォルダ内にvelaplayerxxxフォルダが見つかりません");
    }
    Log() << L"-解凍フォルダの取得完了" << EndLine;
    // The first listed entry is taken as the release's folder; any further entries are ignored.
    const std::wstring folderName = entries.front();
    Log() << L"-FolderName : " << folderName << EndLine;
    Log() << L"-コマンドラインからVelaPlayerのディレクトリを取得..." << EndLine;
    const std::wstring playerFolder = GetPlayerDirectory();
    Log() << L"-DirVelaPlayer : " << playerFolder << EndLine;
    Log() << L"VelaPlayerを更新しています..." << EndLine;
    const std::wstring released = unzipFolder + L"\\" + folderName;
    const std::wstring renamed = unzipFolder + L"\\" + GetFileName(playerFolder);
    Log() << L"-DirUnzip : " << released << EndLine;
    Log() << L"-DirUnzipNew : " << renamed << EndLine;
    Log() << L"-リネーム先フォルダが存在するかチェック中..." << EndLine;
    // Deleting a "leftover" that is the release itself under another case would lose the release.
    if (!IsSamePath(released, renamed)) {
        if (FileExists(renamed)) {
            Log() << L"既に存在している一時フォルダを削除しています" << EndLine;
            if (DeletePath(renamed, kSilent, m_window) != 0) {
                throw UPDATE_ERROR(L"既に存在している一時フォルダの削除に失敗しました");
            }
        }
        Log() << L"-リネームしています..." << EndLine;
        if (RenamePath(released, renamed, kSilent, m_window) != 0) {
            Log() << L"以前の一時ファイルが残っていた可能性があります。その場合は再度VelaPlayerから更新を実行して下さい"
                  << EndLine;
            throw UPDATE_ERROR(L"解凍したフォルダの一時的なリネームに失敗しました");
        }
    }
    Log() << L"-DirUnzip : " << renamed << EndLine;
    bool copied = false;
    try {
        Log() << L"-フォルダの上書きを開始します..." << EndLine;
        // Run returns false only when the gate was already closed; errors from the copy come as
        // exceptions instead.
        copied = InstallGate().Run([&] { CopyFolder(renamed, playerFolder); });
    } catch (const utl::exception::Exception& error) {
        // Only this exception type is wrapped, with the original text appended; any other kind
        // passes unchanged to RunUpdateSteps.
        throw UPDATE_ERROR(L"ファイルの更新に失敗しました / " + GetExceptionText(error));
    }
    if (!copied) {
        // The window was closed before the copy began: the program is ending, the old install stays.
        throw utl::exception::Exception(L"終了します...");
    }
    Log() << L"ファイルの更新が完了しました" << EndLine;
    Log() << L"ダウンロードした一時ファイルの削除をしています" << EndLine;
    // Only the archive is deleted here; the unzip folder stays until the next run removes it
    // before unzipping.
    if (DeletePath(archive, kSilent, m_window) != 0) {
        throw UPDATE_ERROR(L"ダウンロードした一時ファイルの削除に失敗しました");
    }
    Log() << L"不要なファイルの削除を完了しました" << EndLine;
}

void CWndMain::CopyFolder(const std::wstring& source, const std::wstring& destination) {
    // If Stage or Swap throws, Commit is skipped and the destructor of install undoes the change
    // while the exception leaves.
    CInstallTransaction install;
    install.Stage(source, destination);
    install.Swap();
    install.Commit();
}

void CWndMain::ShowHistory() {
    // Every failure here is only logged, so a missing history never stops the player's restart.
    try {
        const std::wstring url = ReadSetting(L"UrlHistory");
        if (url.empty()) {
            throw UPDATE_ERROR(L"更新履歴取得URLが設定ファイルから読み取れませんでした");
        }
        Log() << L"更新内容を取得しています..." << EndLine;
        std::wstring page;
        if (!GetURLData(page, url)) {
            throw UPDATE_ERROR(L"更新履歴の取得に失敗しました");
        }
        // The history entry is the text that follows a version such as "v1.40" and ends at the
        // newline before a date of four, two and two digits.
        std::wstring entry = FindPatternGroup(page, L"^v\\d\\.\\d\\d(.*?)\\n\\d\\d\\d\\d/\\d\\d/\\d\\d");
        if (entry.empty()) {
            throw UPDATE_ERROR(L"更新履歴の抽出に失敗しました");
        }
        entry = ReplacePattern(entry, L"^\\t", L"");
        entry = L"【更新内容】\n\n" + entry;
        // The change to CRLF comes after the heading is added, so the heading's breaks change too.
        ReplaceAll(entry, L"\n", L"\r\n");
        const std::wstring rule(68, L'-');
        Log() << rule << EndLine;
        Log() << entry << EndLine;
        Log() << rule << EndLine;
    } catch (const std::exception& error) {
        Log() << GetExceptionText(error) << EndLine;
    }
}

void CWndMain::StartPlayer() {
    // The player is started from the dir= folder with the arguments "other -deletetemp".
    const std::wstring program = GetPlayerDirectory() + L"\\" + kPlayerProgramName;
    Log() << L"VelaPlayerを起動しています..." << EndLine;
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", program.c_str(), L"other -deletetemp", nullptr, SW_SHOWNORMAL));
    // ShellExecuteW reports success with a value above 32; 32 or less is an error code.
    if (result <= 32) {
        throw UPDATE_ERROR(L"VelaPlayerの起動に失敗しました");
    }
    Log() << L"VelaPlayerを起動しました" << EndLine;
}

std::wstring CWndMain::GetPlayerDirectory() const {
    // Read again from the command line on each call; an empty or missing value is an error.
    const std::wstring folder = GetCommandLineValue(L"dir=", m_args, L"");
    if (folder.empty()) {
        throw UPDATE_ERROR(L"コマンドラインにVelaPlayerのディレクトリが見つかりません");
    }
    return folder;
}

std::wstring CWndMain::GetCurrentVersion() const {
    const std::wstring version = GetCommandLineValue(L"ver=", m_args, L"");
    if (version.empty()) {
        throw UPDATE_ERROR(L"コマンドラインにバージョン指定が見つかりません");
    }
    return version;
}
