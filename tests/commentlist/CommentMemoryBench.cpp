// Prints what opening a comment file of 100,000 comments costs the player in memory, and where it goes:
// the file loaded into the process's comment store, frames drawn from it (the text bitmaps the drawing
// keeps), and the store's comments listed by the real (hidden) comment list window, as the player does
// them one after another. The process's private bytes are printed after each step, with the highest
// they reached during the store's load, beside what the store's records and strings add up to.
// Run: scripts/wine-run.sh --prefix build/x86_64/wineprefix build/x86_64/bin/comment_memory_bench.exe

#include "app/PlayerHost.h"
#include "CWndCommentList/CWndCommentList.h"

#include "engine/CommentControl.h"
#include "engine/FrameCommentDrawing.h"
#include "foundation/CBaseDebug.h"
#include "foundation/Handles.h"
#include "tests/engine/CommentFileGenerator.h"
#include "tests/commentlist/BenchPump.h"
#include "tests/support/BenchClock.h"
#include "windows/AppSettings.h"

#include <windows.h>
#include <commctrl.h>
#include <psapi.h>

#include <algorithm>
#include <cstdlib>
#include <cwchar>
#include <atomic>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

// The program's log object, as the player makes it.
CBaseDebug& DebugLog() {
    static CBaseDebug log;
    return log;
}

namespace {

constexpr int32_t kComments = 100000;
constexpr int32_t kLengthMs = 21 * 60 * 1000;

// Private bytes, the commit charge: Windows gives it as PagefileUsage and PrivateUsage alike, Wine only as
// the first (the process's anonymous resident memory).
int64_t PrivateBytes() {
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof(counters);
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters));
    return static_cast<int64_t>(counters.PagefileUsage);
}

double Megabytes(int64_t bytes) {
    return static_cast<double>(bytes) / 1048576.0;
}

// The highest private bytes while it runs, read every few milliseconds on a thread of its own.
class PeakSampler {
public:
    PeakSampler() : m_peak(PrivateBytes()), m_thread([this] {
          while (!m_stop.load()) {
              m_peak = std::max<int64_t>(m_peak.load(), PrivateBytes());
              Sleep(2);
          }
      }) {}
    int64_t Stop() {
        m_stop = true;
        m_thread.join();
        return std::max<int64_t>(m_peak.load(), PrivateBytes());
    }

private:
    std::atomic<bool> m_stop{false};
    std::atomic<int64_t> m_peak;
    std::thread m_thread;
};

// The heap block of a string that does not fit in the string itself: its characters rounded up to the
// heap's 16 bytes, and the block's header.
int64_t StringBlockBytes(const std::wstring& text) {
    constexpr size_t kInPlace = 15 / sizeof(wchar_t);
    if (text.capacity() <= kInPlace) {
        return 0;
    }
    return static_cast<int64_t>(((text.capacity() + 1) * sizeof(wchar_t) + 15) / 16 * 16 + 16);
}

struct Row {
    const char* what;
    int64_t bytes;
    const char* how;
};

constexpr wchar_t kBareListOption[] = L"--bare-list";

// The baseline of the list's rows: the rows of the same chats put into a bare (hidden) report list,
// in a process that has done nothing else; prints the private bytes they added.
int RunBareList() {
    CCommentListRows texts;
    for (const ChatData& chat : GenerateChats(kComments, kLengthMs, 1)) {
        texts.Append(chat);
    }
    HWND list = CreateWindowExW(0, WC_LISTVIEWW, L"", WS_OVERLAPPEDWINDOW | LVS_REPORT, 0, 0, 400, 440, nullptr,
                                nullptr, GetModuleHandleW(nullptr), nullptr);
    for (int column = 0; column < comment_column::kCount; ++column) {
        LVCOLUMNW lvc = {};
        lvc.mask = LVCF_WIDTH;
        lvc.cx = 60;
        SendMessageW(list, LVM_INSERTCOLUMNW, column, reinterpret_cast<LPARAM>(&lvc));
    }
    SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    const int64_t before = PrivateBytes();
    for (int row = 0; row < texts.Count(); ++row) {
        const std::wstring label = texts.CellText(row, 0);
        LVITEMW item = {};
        item.mask = LVIF_TEXT;
        item.iItem = row;
        item.pszText = const_cast<wchar_t*>(label.c_str());
        SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
        for (int column = 1; column <= comment_column::kPremium; ++column) {
            const std::wstring text = texts.CellText(row, column);
            LVITEMW cell = {};
            cell.iSubItem = column;
            cell.pszText = const_cast<wchar_t*>(text.c_str());
            SendMessageW(list, LVM_SETITEMTEXTW, row, reinterpret_cast<LPARAM>(&cell));
        }
    }
    std::printf("%lld\n", static_cast<long long>(PrivateBytes() - before));
    DestroyWindow(list);
    return 0;
}

// RunBareList in a process of its own: the bytes it printed, or -1.
int64_t BareListBytes() {
    SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) {
        return -1;
    }
    const CKernelHandle read(readEnd);
    CKernelHandle write(writeEnd);
    SetHandleInformation(read.Get(), HANDLE_FLAG_INHERIT, 0);
    wchar_t program[MAX_PATH];
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    std::wstring command = L"\"" + std::wstring(program) + L"\" " + kBareListOption;
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = write.Get();
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process = {};
    const bool started =
        CreateProcessW(program, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process) != FALSE;
    const CKernelHandle processHandle(process.hProcess);
    const CKernelHandle threadHandle(process.hThread);
    // The child holds its own copy: the read ends when the child's is closed.
    write.Close();
    std::string output;
    char buffer[256];
    DWORD count = 0;
    while (started && ReadFile(read.Get(), buffer, sizeof(buffer), &count, nullptr) && count > 0) {
        output.append(buffer, count);
    }
    if (!started) {
        return -1;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    return output.empty() ? -1 : std::atoll(output.c_str());
}

} // namespace

int main() {
    if (wcsstr(GetCommandLineW(), kBareListOption) != nullptr) {
        return RunBareList();
    }
    CoInitialize(nullptr);
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring folder = std::wstring(temp) + L"comment_memory_bench";
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring path = folder + L"\\big(sm1).xml";
    const GeneratedCommentFile file = GenerateCommentFile(path, kComments, kLengthMs, 1);
    std::printf("comment file: %d chats, %.1f MB; load average: %s\n", file.count, Megabytes(file.bytes),
                testing_support::HostLoadAverage().c_str());

    CWndCommentList& window = GetCommentListWindow();
    window.Init(GetPlayerHost(), L"VelaPlayer", folder + L"\\velaplayer.ini");
    window.Show(SW_HIDE);
    CommentControl& store = GetCommentControl();
    store.SetFrameSize(1280, 720);
    // The drawing's buffers, made once for any comments.
    std::vector<BYTE> picture(1280 * 720 * 4, 0x40);
    std::vector<BYTE> output(picture.size());
    FrameBits pictureBits{picture.data(), 1280, 720, 1280 * 4, 32};
    FrameBits outputBits{output.data(), 1280, 720, 1280 * 4, 32};
    DrawComments(pictureBits, outputBits, 0, nullptr);

    const int64_t start = PrivateBytes();
    // The shared fonts are made by the first record built.
    ChatData chat;
    chat.text = L"フォント";
    store.BuildCommentRecord(chat);
    const int64_t withFonts = PrivateBytes();

    PeakSampler sampler;
    const double loadBegin = testing_support::Seconds();
    if (!store.LoadCommentFile(path)) {
        std::printf("cannot load the comment file\n");
        return 1;
    }
    const double loadSeconds = testing_support::Seconds() - loadBegin;
    const int64_t loadPeak = sampler.Stop();
    const int64_t loaded = PrivateBytes();
    int64_t records = 0;
    int64_t strings = 0;
    int32_t count = 0;
    {
        CommentControl::Access access(store);
        const std::vector<CommentRecord>& comments = access.Comments();
        count = static_cast<int32_t>(comments.size());
        records = static_cast<int64_t>(comments.capacity() * sizeof(CommentRecord));
        for (const CommentRecord& record : comments) {
            strings += StringBlockBytes(record.chat.text) + StringBlockBytes(record.chat.mail) +
                       StringBlockBytes(record.chat.user_id);
        }
    }

    // Ten seconds of frames at the busiest part: every text on screen drawn into its bitmap.
    for (int32_t time = kLengthMs / 2; time < kLengthMs / 2 + 10000; time += 33) {
        DrawComments(pictureBits, outputBits, time, nullptr);
    }
    const int64_t drawn = PrivateBytes();

    window.LoadAsync(store);
    const HWND list = window.GetListView();
    const auto rows = [list] { return static_cast<int32_t>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0)); };
    PumpMessagesUntil([&] { return window.IsBusy() || rows() == count; }, 120000);
    const bool listed = PumpMessagesUntil([&] { return !window.IsBusy() && rows() == count; }, 600000);
    const int64_t withList = PrivateBytes();

    std::printf("%d comments kept; the store's load took %.2f s; the list %s %d rows\n", count, loadSeconds,
                listed ? "shows" : "did NOT finish, at", rows());
    std::printf("private bytes: %.1f MB before, %.1f MB after (grew by %.1f MB, %.0f bytes a comment; goal: at most "
                "100 MB)\n",
                Megabytes(start), Megabytes(withList), Megabytes(withList - start),
                static_cast<double>(withList - start) / std::max(count, 1));
    const Row table[] = {
        {"the shared fonts", withFonts - start, "grown by the first record built"},
        {"the store's records", records, "counted: the records' array"},
        {"the store's strings", strings, "counted: text, command and ID blocks"},
        {"left by the load", loaded - withFonts - records - strings, "grown by the load beyond the two above"},
        {"the parser and load at their peak", loadPeak - loaded, "highest during the load, above what stayed"},
        {"cached text bitmaps", drawn - loaded, "grown by 10 s of frames at 1280 x 720"},
        {"the comment list's rows", withList - drawn, "grown by the list's load"},
    };
    std::printf("%-36s %10s %12s  %s\n", "where", "MB", "per comment", "measured as");
    for (const Row& row : table) {
        std::printf("%-36s %10.1f %12.0f  %s\n", row.what, Megabytes(row.bytes),
                    static_cast<double>(row.bytes) / std::max(count, 1), row.how);
    }
    const int64_t bareList = BareListBytes();
    std::printf("%-36s %10.1f %12.0f  %s\n", "baseline: a bare list of as many rows", Megabytes(bareList),
                static_cast<double>(bareList) / std::max(count, 1),
                "the same texts in a bare list view, in a process of its own");
    std::fflush(stdout);

    window.Destroy();
    DeleteFileW(path.c_str());
    DeleteFileW((folder + L"\\velaplayer.ini").c_str());
    RemoveDirectoryW(folder.c_str());
    CoUninitialize();
    return 0;
}
