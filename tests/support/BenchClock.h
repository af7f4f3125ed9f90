#pragma once
// The clock the benchmark programs time with, and the host's load average they print beside their figures.

#include "foundation/Handles.h"

#include <windows.h>

#include <cstdio>
#include <string>

namespace testing_support {

// Seconds since an arbitrary start, from the performance counter.
inline double Seconds() {
    static const LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

inline std::string ReadWholeFile(const std::wstring& path) {
    const CFileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                       OPEN_EXISTING, 0, nullptr));
    std::string text;
    char buffer[65536];
    DWORD read = 0;
    while (file && ReadFile(file.Get(), buffer, sizeof(buffer), &read, nullptr) && read > 0) {
        text.append(buffer, read);
    }
    return text;
}

// The host's load average over 1, 5 and 15 minutes, "1.52 0.58 0.59", which tells how busy other
// programs kept the machine while the figures beside it were taken; empty when it cannot be read.
inline std::string HostLoadAverage() {
    double minutes[3] = {};
    if (std::sscanf(ReadWholeFile(L"Z:\\proc\\loadavg").c_str(), "%lf %lf %lf", &minutes[0], &minutes[1],
                    &minutes[2]) != 3) {
        return "";
    }
    char text[64];
    std::snprintf(text, sizeof(text), "%.2f %.2f %.2f", minutes[0], minutes[1], minutes[2]);
    return text;
}

} // namespace testing_support
