/*
 * Keeps two atomic flags, the offline switch and the last online finding, readable and settable
 * from any thread, and combines the switch with WinINet's checks.
 */
#include "foundation/Network.h"

#include "foundation/CBaseDebug.h"

#include <windows.h>
#include <wininet.h>

#include <atomic>

namespace {
std::atomic<bool> g_offlineSwitch{false};
}

void SetOfflineSwitch(bool offline) {
    g_offlineSwitch = offline;
}

bool IsInternetConnected() {
    if (g_offlineSwitch.load()) {
        return false;
    }
    if (InternetAttemptConnect(0) != ERROR_SUCCESS) {
        return false;
    }
    DWORD state = 0;
    if (!InternetGetConnectedState(&state, 0)) {
        return false;
    }
    if ((state & INTERNET_CONNECTION_OFFLINE) != 0) {
        // The exchange lets only the first caller that finds the system set to work offline write
        // the log line, even when threads race.
        static std::atomic<bool> logged{false};
        if (!logged.exchange(true)) {
            DebugLog() << L"インターネットオプションでオフライン作業に設定されています" << EndLine;
        }
        return false;
    }
    return true;
}

namespace {
std::atomic<bool> g_internetOnline{false};
}

bool IsInternetOnline() {
    return g_internetOnline.load();
}

void SetInternetOnline(bool online) {
    g_internetOnline = online;
}
