// Linked into a build of the updater of its own for the tests (never into the one that ships): it
// stops that updater at a step of its install, where the test kills it or lets it go on.
//   VELA_INSTALL_STOP    the step to stop at: its number (from 1), or its name (the first such step);
//   VELA_INSTALL_EVENTS  a name N: at the stop it sets the event "N-reached" and waits for "N-go";
//   VELA_INSTALL_STEPS   a file that each step's name is appended to (UTF-8, one line each), so that
//                        the test can tell where it stopped.

#include "foundation/InstallJournal.h"
#include "foundation/Handles.h"
#include "foundation/StringUtil.h"

#include <windows.h>

#include <string>

namespace {

std::wstring Environment(const wchar_t* name) {
    wchar_t value[1024] = {};
    const DWORD length = GetEnvironmentVariableW(name, value, 1024);
    return length > 0 && length < 1024 ? std::wstring(value, length) : std::wstring();
}

void Note(const std::wstring& path, const wchar_t* step) {
    const CFileHandle file(CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                       OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        return;
    }
    const std::string line = WideToUtf8(step) + "\n";
    DWORD written = 0;
    WriteFile(file.Get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

void PassStep(const wchar_t* step) {
    static const std::wstring stopAt = Environment(L"VELA_INSTALL_STOP");
    static const std::wstring events = Environment(L"VELA_INSTALL_EVENTS");
    static const std::wstring notes = Environment(L"VELA_INSTALL_STEPS");
    static int count = 0;
    static bool stopped = false;
    ++count;
    if (!notes.empty()) {
        Note(notes, step);
    }
    const bool here = stopAt == std::to_wstring(count) || stopAt == step;
    if (stopped || !here || events.empty()) {
        return;
    }
    stopped = true;
    CEventHandle reached(OpenEventW(EVENT_MODIFY_STATE, FALSE, (events + L"-reached").c_str()));
    const CEventHandle go(OpenEventW(SYNCHRONIZE, FALSE, (events + L"-go").c_str()));
    if (reached) {
        SetEvent(reached.Get());
        reached.Close();
    }
    if (go) {
        WaitForSingleObject(go.Get(), INFINITE);
    }
}

const bool g_hooked = (SetInstallStepHook(PassStep), true);

} // namespace
