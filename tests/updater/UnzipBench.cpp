// Prints the throughput of unzip32.dll, called as the updater calls it (UnzipFile: load, unpack,
// release), on a release-sized archive, beside the throughput of the unzip command on the same archive
// in the same run, and their ratio against the goal of 0.8. The unzip command runs natively under
// Linux (the script times it, three runs); the DLL runs under Wine (three runs here). The best run of
// each counts; every file the DLL wrote is compared with unzip's.
// Run: scripts/bench-unzip.sh (it makes the archive with the zip command)
//
// Arguments: the archive, an empty folder for our runs, unzip's output folder (Linux paths), and
// unzip's best time in seconds.

#include "CWndMain/UpdateException.h"
#include "CWndMain/UpdaterUtil.h"
#include "CWndMain/unzip/unzipfunc.h"
#include "foundation/CBaseDebug.h"
#include "foundation/Handles.h"
#include "foundation/PathUtil.h"
#include "foundation/Shell.h"
#include "foundation/StringUtil.h"
#include "tests/support/BenchClock.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

CBaseDebug& DebugLog() {
    static CBaseDebug log(L"");
    return log;
}

namespace {

constexpr int kRuns = 3;
constexpr double kGoal = 0.8;

std::wstring WindowsPath(const std::wstring& unixPath) {
    std::wstring path = L"Z:" + unixPath;
    std::replace(path.begin(), path.end(), L'/', L'\\');
    return path;
}

std::string ReadAll(const std::wstring& path) {
    const CFileHandle file(
        CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    std::string bytes;
    LARGE_INTEGER size = {};
    if (!file || !GetFileSizeEx(file.Get(), &size)) {
        return bytes;
    }
    bytes.resize(static_cast<size_t>(size.QuadPart));
    DWORD read = 0;
    if (!bytes.empty() && !ReadFile(file.Get(), &bytes[0], static_cast<DWORD>(bytes.size()), &read, nullptr)) {
        bytes.clear();
    }
    return bytes;
}

} // namespace

int main() {
    const std::vector<std::wstring> args = GetProgramArguments();
    if (args.size() != 4) {
        std::printf("usage: unzip_bench ARCHIVE OUR_FOLDER UNZIP_FOLDER UNZIP_SECONDS (Linux paths)\n");
        return 2;
    }
    const std::wstring archive = WindowsPath(args[0]);
    const std::wstring ours = WindowsPath(args[1]);
    const std::wstring theirs = WindowsPath(args[2]);
    const double unzipSeconds = std::wcstod(args[3].c_str(), nullptr);

    double best = 1e9;
    for (int run = 0; run < kRuns; ++run) {
        DeletePath(ours, 0x614, nullptr);
        CreateDirectoryW(ours.c_str(), nullptr);
        const double start = testing_support::Seconds();
        try {
            UnzipFile(archive, ours);
        } catch (const std::exception& error) {
            std::printf("unzip32.dll failed: %s\n", WideToUtf8(GetExceptionText(error)).c_str());
            return 1;
        }
        best = std::min(best, testing_support::Seconds() - start);
    }

    // The same files with the same bytes as unzip's output.
    std::vector<std::wstring> files;
    EnumerateFiles(theirs, L"*", files, true, false, true);
    uint64_t bytes = 0;
    size_t differing = 0;
    for (const std::wstring& path : files) {
        const std::wstring name = path.substr(theirs.size() + 1);
        const std::string expected = ReadAll(path);
        bytes += expected.size();
        if (ReadAll(ours + L"\\" + name) != expected) {
            ++differing;
            std::printf("differs: %s\n", WideToUtf8(name).c_str());
        }
    }
    std::vector<std::wstring> written;
    EnumerateFiles(ours, L"*", written, true, false, true);

    const double megabytes = static_cast<double>(bytes) / (1024.0 * 1024.0);
    const double unzipRate = megabytes / unzipSeconds;
    const double ourRate = megabytes / best;
    const double ratio = ourRate / unzipRate;
    std::printf("Unpacking %zu files, %.1f MB unpacked, best of %d runs each:\n", files.size(), megabytes, kRuns);
    std::printf("  unzip command (Linux, native)        %7.3f s  %7.1f MB/s  (baseline)\n", unzipSeconds, unzipRate);
    std::printf("  unzip32.dll via UnzipFile (Wine)     %7.3f s  %7.1f MB/s\n", best, ourRate);
    std::printf("  ratio %.2f of unzip's throughput; goal at least %.2f: %s\n", ratio, kGoal,
                ratio >= kGoal ? "met" : "NOT met");
    std::printf("  output: %zu files written, %zu differ from unzip's\n", written.size(), differing);
    return differing == 0 && written.size() == files.size() ? 0 : 1;
}
