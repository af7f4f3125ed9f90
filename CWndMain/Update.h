#pragma once
// One update run of the player: the nine steps from the command-line check to the player's restart,
// run in order on one worker thread; the first failing step ends the run with its error line.
//
// Thread use: built on the UI thread, then used by the update worker only. The install step changes
// the program folder inside InstallGate(), which the program's end and the session's end close, so
// that neither comes midway through the change.

#include "foundation/CCritSec.h"
#include "foundation/CIniFile.h"
#include "foundation/Handles.h"

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

extern const wchar_t kUpdaterName[];    // "VelaPlayerUpdate"
extern const wchar_t kUpdaterVersion[]; // "1.40"
extern const wchar_t kArchiveName[];    // "new_velaplayer.zip"

// Lets one step at a time run until it is closed; closing waits for a running step and refuses all
// later ones. Any thread.
class CInstallGate {
public:
    CInstallGate();
    // Runs step unless the gate is closed; false when it was (the step did not run). What step throws
    // passes on.
    bool Run(const std::function<void()>& step);
    // Waits for a running step while answering the messages sent to the calling thread, since the step
    // logs through the window of the thread that closes the gate.
    void Close();
    // Lets steps run again: the session end that closed the gate was called off.
    void Reopen();

private:
    CCritSec m_lock;
    bool m_closed = false;
    CEventHandle m_idle; // set while no step runs
};

class CWndMain {
public:
    // moduleFolder: where the settings file, the archive, the unzip folder and the library are.
    CWndMain(HWND window, std::vector<std::wstring> args, std::wstring moduleFolder);
    CWndMain(const CWndMain&) = delete;
    CWndMain& operator=(const CWndMain&) = delete;

    // All steps and the outcome lines; returns 0.
    int Run();

    void CheckCommandLine();
    // Refuses, with a box, a program folder whose path the unzip library cannot be given: before the
    // player is asked to close.
    void CheckUnzipFolder();
    void WaitForPlayerExit();
    // Finishes or undoes an install of the program folder that an earlier run left midway.
    void FinishInterruptedInstall();
    void LoadUpdateSettings();
    void CheckUpdateMessage();
    void CheckVersion();
    void DownloadLatest();
    void InstallUpdate();
    void ShowHistory();
    void StartPlayer();
    std::wstring GetPlayerDirectory() const;
    std::wstring GetCurrentVersion() const;

    // Copies the contents of source over destination without leaving a mixed install, also when the
    // process ends midway (CInstallTransaction): every file is first copied beside its target, then the
    // targets are replaced; any failure puts back the old files and removes the folders it created.
    // Raises on failure.
    void CopyFolder(const std::wstring& source, const std::wstring& destination);

    // The gate of the program folder's change; the entry point closes it after its message loop.
    static CInstallGate& InstallGate();
    // How long the player's process is waited for after its window is gone (15 s unless set).
    void SetPlayerExitWait(DWORD milliseconds) { m_playerExitWait = milliseconds; }

private:
    std::wstring ReadSetting(const wchar_t* key) const;

    HWND m_window;
    CIniFile m_ini;
    std::vector<std::wstring> m_args;
    std::wstring m_moduleFolder;
    DWORD m_playerExitWait = 15000;
};

unsigned __stdcall UpdateThreadProc(void* state);
