/*
 * Creates and closes the main window. OnCreate first decides whether to pass its command line to
 * an instance already running, with WM_COPYDATA; if it does, the first load runs with saving off
 * and this window closes. Otherwise OnCreate builds the menus, controls and tool windows, places
 * and shows the windows, and starts the one-second timer. It then runs the kept next-boot command
 * line and this start's own. Only after that does it set m_createEnded and post
 * kMsgRunPendingCommandLine, so lines queued meanwhile run afterwards. OnClose waits while an open
 * or a command line runs, may be refused, and otherwise hides, releases and saves; settings are
 * saved only after a full creation.
 */
#include "app/MainWindow.h"

#include "app/Accelerators.h"
#include "app/CloseRules.h"
#include "app/CommandLine.h"
#include "app/ControlBars.h"
#include "app/FilterMenu.h"
#include "app/FullScreen.h"
#include "app/MainWindowParts.h"
#include "app/MediaPlayback.h"
#include "app/PlayerCommandHost.h"
#include "app/PlayerHost.h"
#include "app/RecentFiles.h"
#include "app/SettingsFile.h"
#include "app/TrayIcon.h"
#include "app/UpdateCheck.h"
#include "app/resource.h"
#include "CWndDownload/CWndDownload.h"
#include "engine/CDirectShow.h"
#include "foundation/CBaseDebug.h"
#include "foundation/CIniFile.h"
#include "foundation/MainWindowMessages.h"
#include "foundation/StringUtil.h"
#include "foundation/WindowUtil.h"
#include "windows/CWndPlayList.h"
#include "windows/PlayerSettings.h"
#include "windows/ToolWindows.h"

#include <commctrl.h>
#include <shellapi.h>

// The main window's creation and close.

namespace {

void ShowFirstBootNotice(HWND window) {
    const AppSettings& settings = GetAppSettings();
    std::wstring text;
    // The version string decides the text: one holding "Test" gets a warning about a test build in
    // place of the codec notice.
    if (settings.version.find(L"Test") != std::wstring::npos) {
        text = L"このバージョンはテストバージョンです。予期しないバグが含まれている可能性がありますのでご注意下さい。\n"
               L"通常は以前のバージョンをお使い下さい。\n"
               L"デバッグに協力して頂ける場合は動作確認や不具合の報告をして頂けると助かります。\n";
    } else {
        text = L"(※このダイアログは初回起動時のみ表示されます)\n\n"
               L"flv,mp4ファイルの再生にはフィルタ(コーデック)を別途導入する必要があります。\n"
               L"詳しくはreadme.txtをお読み下さい。\n\n"
               L"既にこれらのファイルをWindows Media Playerで再生できる環境であれば導入は不要です。\n";
    }
    MainWindowBox(window, text, MB_OK | MB_ICONINFORMATION);
}

void PlaceWindows(HWND window) {
    const AppSettings& settings = GetAppSettings();
    // The volume bar and the mute button take the saved values. The main window goes to its saved
    // rectangle and is then fitted to a monitor.
    SendMessageW(GetMainControls().volumeBar, TBM_SETPOS, TRUE, settings.Volume);
    UpdateMuteButton(settings.Mute);
    SetWindowPos(window, nullptr, settings.Left, settings.Top, settings.Width, settings.Height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    FitWindowToMonitor(window);
    HWND info = CBaseDebug::GetWindow();
    SetWindowPos(info, nullptr, settings.InfoLeft, settings.InfoTop, settings.InfoWidth, settings.InfoHeight,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    // The information window is refitted only when no monitor holds it at all, since
    // MONITOR_DEFAULTTONULL gives null then. A buffer setting of 0 leaves the limit as it is.
    if (MonitorFromWindow(info, MONITOR_DEFAULTTONULL) == nullptr) {
        FitWindowToMonitor(info);
    }
    if (settings.InfoBuffer != 0) {
        CBaseDebug::SetBufferLimitKilobytes(settings.InfoBuffer);
    }
    ShowWindow(info, settings.InfoView ? SW_SHOWNOACTIVATE : SW_HIDE);
}

// Runs the command text kept for this start; it is cleared first, so a failure that keeps it runs once.
void RunNextBootCommandLine() {
    AppSettings& settings = GetAppSettings();
    if (settings.NextBootCommandLine.empty()) {
        return;
    }
    // The text gets the same ". " prefix that information-file commands get before
    // SplitCommandLine.
    const std::wstring text = L". " + settings.NextBootCommandLine;
    settings.NextBootCommandLine.clear();
    ParseCommandLine(SplitCommandLine(text), GetPlayerCommandHost());
}

} // namespace

void ApplyProcessPriority(bool high) {
    SetPriorityClass(GetCurrentProcess(), high ? HIGH_PRIORITY_CLASS : NORMAL_PRIORITY_CLASS);
}

// The settings that the running instance is asked to honour: read before the settings are loaded,
// since an instance that hands over must not run the upgrade steps.
bool CMainWindow::WillHandOver(const CommandArgs& arguments) const {
    // There is no hand-over without a running instance, or when -multi asks for a second one.
    // Otherwise the CheckMultiBoot value is read straight from the ini file (default true),
    // because the settings are not loaded yet.
    if (m_runningInstance == nullptr || ContainsString(arguments, L"-multi")) {
        return false;
    }
    return CIniFile(GetAppSettings().iniPath, L"main").ReadBool(L"main", L"CheckMultiBoot", true);
}

bool CMainWindow::HandOver() {
    // If the running instance's window is gone, this instance starts on its own.
    if (!IsWindow(m_runningInstance)) {
        return false;
    }
    const std::wstring commandLine = GetCommandLineW();
    DWORD_PTR answer = 0;
    COPYDATASTRUCT data = {};
    data.dwData = 0;
    // cbData counts the terminator. A 10-character line gives 22 bytes, which passes the
    // receiver's even and at-least-2 checks; the receiver then cuts the text at the first null.
    data.cbData = static_cast<DWORD>((commandLine.size() + 1) * sizeof(wchar_t));
    data.lpData = const_cast<wchar_t*>(commandLine.c_str());
    // A hung instance fails the send after 30 s, and this one starts instead. The receiver answers
    // nonzero only when it accepted the text.
    if (!SendMessageTimeoutW(m_runningInstance, WM_COPYDATA, reinterpret_cast<WPARAM>(m_hWnd),
                             reinterpret_cast<LPARAM>(&data), SMTO_NORMAL, 30000, &answer)) {
        return false;
    }
    return answer != 0;
}

LRESULT CMainWindow::OnCreate() {
    HWND window = m_hWnd;
    AppSettings& settings = GetAppSettings();
    DebugLog() << settings.appName << L" Ver." << settings.version << EndLine;
    SetMainWindow(window);
    InitCommonControls();
    DragAcceptFiles(window, TRUE);

    // Split once: used for the hand-over decision here and run at the end of creation.
    const CommandArgs arguments = SplitCommandLine(GetCommandLineW());
    const bool handOver = WillHandOver(arguments);
    // The first LoadSettings then runs with saving off.
    if (handOver) {
        settings.maySave = false;
    }
    LoadSettings(settings);
    PublishSettings(settings);

    GetToolWindows().InitAll(GetPlayerHost(), settings.appName, settings.iniPath);

    if (handOver) {
        if (HandOver()) {
            // The posted close reaches OnClose while m_fullyCreated is still false, so nothing is
            // saved by this instance.
            PostMessageW(window, WM_CLOSE, 0, 0);
            return 0;
        }
        // The running instance did not take the request: this one starts instead, with the steps it skipped.
        m_runningInstance = nullptr;
        settings.maySave = true;
        LoadSettings(settings);
        PublishSettings(settings);
    }

    ApplyProcessPriority(settings.PriorityHigh);
    SetMainMenuBar(GetMenu(window));
    BuildFilterMenu(GetMainMenuBar());
    ReloadFilters();
    HINSTANCE instance = GetModuleHandleW(nullptr);
    m_popupMenu.Reset(LoadMenuW(instance, L"MAIN_POPUP"));
    m_selectCommentPopup.Reset(LoadMenuW(instance, L"MAIN_POPUP_SELECTCOMMENT"));
    CreateMainControls(window);

    GetToolWindows().SetOwner(window, GetMainMenuBar());
    // The playlist reports its load's end to this window as IDM_PLAYLIST_LOADED.
    NotifyTarget loaded;
    loaded.owner = window;
    loaded.menu = GetMainMenuBar();
    loaded.commandId = IDM_PLAYLIST_LOADED;
    GetPlayListWindow().SetLoadEndedNotify(loaded);
    // Closing the information window sends WM_COMMAND IDM_VIEW_INFORMATION with
    // kToolWindowClosedNotice. OnButtonOrMenu passes that to OnToolWindowClosed, which clears its
    // setting.
    CBaseDebug::SetCloseNotification(window, WM_COMMAND, IDM_VIEW_INFORMATION, kToolWindowClosedNotice);
    if (CBaseDebug::GetPageCount() == 0) {
        DebugLog().AddPage(DebugLog().GetEditControl());
    }
    // Made owned by the main window, the information window stays above it and is hidden with it
    // when the main window is minimized.
    SetWindowLongPtrW(CBaseDebug::GetWindow(), GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(window));

    GetRecentFiles().Load(settings.settingsDatPath);
    GetRecentFiles().ShowIn(FindRecentFilesMenu(GetMainMenuBar()));
    StartBuildingAccelerators(settings.programFolder);
    GetToolWindows().MakeAtStart();

    PlaceWindows(window);
    if (settings.AlwaysTaskTray) {
        AddTrayIcon(window);
    }
    if (settings.Minimize) {
        // Minimize and maximize are posted, so they run after creation returns.
        PostMessageW(window, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    } else {
        ShowWindow(window, SW_SHOW);
        if (settings.Maximize) {
            PostMessageW(window, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
        }
    }
    // Topmost and then not topmost brings the window to the front of the z-order.
    SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetWindowPos(window, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    // The raise above ends on not topmost; a window kept topmost stays so, as its menu says.
    ApplyTopmost(window, settings);
    GetToolWindows().ShowThoseLeftOpen();
    SetTimer(window, kSecondTimer, 1000, nullptr);
    GetMainControls().statusBarObject.onPartClick = [this](int part, bool right) { OnStatusPartClick(part, right); };
    // From here OnClose saves settings, so a close asked for by the command lines below still
    // saves.
    m_fullyCreated = true;
    FollowDockedWindows();

    // The kept next-boot text runs before this start's own arguments.
    RunNextBootCommandLine();
    ParseCommandLine(arguments, GetPlayerCommandHost());
    // The notice's modal loop can receive WM_COPYDATA. Those lines queue, because m_createEnded is
    // still false.
    if (settings.FirstBoot) {
        ShowFirstBootNotice(window);
    }
    StartUpdateCheck();
    UpdateMainMenuAndState();
    // Command lines handed over meanwhile (in the loop of a box above) run now, after the program's own.
    m_createEnded = true;
    PostMessageW(window, kMsgRunPendingCommandLine, 0, 0);
    return 0;
}

bool CMainWindow::OnClose() {
    HWND window = m_hWnd;
    // A close asked for while an open or a command line runs (the updater's, say) comes after it.
    if (m_runningCommandLine || IsOpeningMedia()) {
        // RunPendingCommandLine sees this flag once idle and posts WM_CLOSE. Returning true keeps
        // the window; the false at the end lets the close go on.
        m_closeWhenIdle = true;
        return true;
    }
    AppSettings& settings = GetAppSettings();
    CWndDownload& download = GetDownloadWindow();
    // The refusal weighs a running download, a forced exit and an open settings sheet.
    if (IsCloseRefused({download.IsDownloadRunning(), IsExitForced(), download.IsSettingsSheetOpen()}, window,
                       download)) {
        return true;
    }
    // The windowed placement is the one saved.
    SetFullScreen(false);
    SetWindowTextW(window, settings.closingTitle.c_str());
    GetToolWindows().HideAll();
    ShowWindow(CBaseDebug::GetWindow(), SW_HIDE);
    ShowWindow(window, SW_HIDE);
    // The icon would otherwise stay in the tray after the program is gone.
    RemoveTrayIcon();
    if (GetDirectShow().IsGraphReady()) {
        CloseMediaFile();
    }
    DestroyAccelerators();
    m_popupMenu.Close();
    m_selectCommentPopup.Close();
    // A close during an unfinished creation saves nothing. Recent files are saved only when
    // maySave allows it.
    if (m_fullyCreated) {
        SaveSettings(settings, window, CBaseDebug::GetWindow());
        if (settings.maySave) {
            GetRecentFiles().Save(settings.settingsDatPath);
        }
    }
    // The tool windows are destroyed last, after SaveSettings has run.
    GetToolWindows().DestroyAll();
    return false;
}
