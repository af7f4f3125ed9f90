// A stand-in for VelaPlayer.exe in the updater's tests. Each start appends its command line (UTF-8)
// to "fake-player-starts.txt" beside the program. Unless its arguments hold "other" (the updater's
// restart), it keeps a top-level window of class "CVelaPlayer" that closes on WM_CLOSE; with
// "hold=NAME" the process lives on after its window is gone until the event NAME is set (at most
// 60 s), as a player does that is still letting go of its files.

#include <windows.h>

#include <string>

namespace {

std::wstring OwnFolder() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder = path;
    return folder.substr(0, folder.find_last_of(L'\\'));
}

void RecordStart(const std::wstring& commandLine) {
    const std::wstring path = OwnFolder() + L"\\fake-player-starts.txt";
    const HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return;
    }
    const std::wstring line = commandLine + L"\n";
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()), &bytes[0], size, nullptr, nullptr);
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
}

// The value of the argument that begins with "name="; empty when there is none.
std::wstring ArgumentValue(const std::wstring& commandLine, const std::wstring& name) {
    const size_t at = commandLine.find(L" " + name);
    if (at == std::wstring::npos) {
        return L"";
    }
    const size_t start = at + 1 + name.size();
    return commandLine.substr(start, commandLine.find(L' ', start) - start);
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    const std::wstring commandLine = GetCommandLineW();
    RecordStart(commandLine);
    if (commandLine.find(L" other") != std::wstring::npos) {
        return 0;
    }
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = L"CVelaPlayer";
    RegisterClassW(&windowClass);
    if (CreateWindowW(L"CVelaPlayer", L"VelaPlayer", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr, instance,
                      nullptr) == nullptr) {
        return 1;
    }
    MSG msg = {};
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        DispatchMessageW(&msg);
    }
    const std::wstring hold = ArgumentValue(commandLine, L"hold=");
    if (!hold.empty()) {
        const HANDLE release = OpenEventW(SYNCHRONIZE, FALSE, hold.c_str());
        if (release != nullptr) {
            WaitForSingleObject(release, 60000);
            CloseHandle(release);
        }
    }
    return 0;
}
