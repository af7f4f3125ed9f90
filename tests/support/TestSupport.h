#pragma once
// Helpers for tests that drive real windows under Wine.

#include "foundation/Handles.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>
#include <atomic>
#include <mutex>

namespace testing_support {

// Pumps the calling thread's messages until condition holds or timeoutMs (stretched fourfold, for a
// busy machine) has passed; returns whether it held. The condition is tested before every wait.
bool PumpMessagesUntil(const std::function<bool()>& condition, DWORD timeoutMs = 5000);
// PumpMessagesUntil with each message handed to dispatch (a program's own loop step) instead of
// TranslateMessage and DispatchMessageW.
bool PumpMessagesThroughUntil(const std::function<void(MSG&)>& dispatch, const std::function<bool()>& condition,
                              DWORD timeoutMs = 5000);
// Pumps messages for the given time (for "nothing further happens" checks).
void PumpMessagesFor(DWORD milliseconds);

// Steps the test program runs after its last test and before it ends COM, the last added first: what
// the programs end themselves before they return (the filter graph), not left to static destruction.
void AddProgramEndStep(std::function<void()> step);
void RunProgramEndSteps();

// A fresh empty folder under the temporary folder, removed with its contents at the end of the test.
class TempFolderTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // The folder (no trailing backslash), and a path inside it.
    const std::wstring& Folder() const { return m_folder; }
    std::wstring PathOf(const std::wstring& name) const { return m_folder + L"\\" + name; }

    static void WriteBytes(const std::wstring& path, const std::string& bytes);
    static std::string ReadBytes(const std::wstring& path);

private:
    std::wstring m_folder;
};

// A message box (a top-level "#32770" dialog) as the answerer saw it.
struct SeenMessageBox {
    std::wstring caption;
    std::wstring text;
    int pressed = 0;
};

// What else a MessageBoxAnswerer does besides pressing its buttons.
struct BoxAnswering {
    DWORD processId = GetCurrentProcessId();
    // Only dialogs with this caption are answered (any when empty): a modeless dialog of the program,
    // such as a Find dialog, stays open.
    std::wstring caption;
    // A file dialog (one with a file-type box) first gets the next of these names typed into its name
    // box, while any are left.
    std::vector<std::wstring> fileNames;
    // Runs on the answering thread while each box is open, before its button is pressed.
    std::function<void()> beforePress;
    // The class of the dialogs answered: a dialog of the program's own class is answered as a box.
    std::wstring className = L"#32770";
};

// Answering that types the names into the file dialogs of the process, in order.
BoxAnswering TypingFileNames(std::vector<std::wstring> names, DWORD processId = GetCurrentProcessId());
// Answering of this process's dialogs with the caption only.
BoxAnswering WithCaption(const std::wstring& caption);

// Answers the message boxes and dialogs of a process on a thread of its own: the first box with the
// first button of the list, the next with the next, the rest with the last. It records caption and
// text. The one way tests answer dialogs.
class MessageBoxAnswerer {
public:
    explicit MessageBoxAnswerer(std::vector<int> buttons, DWORD processId = GetCurrentProcessId());
    // beforePress runs on the answering thread while each box is open, before its button is pressed.
    MessageBoxAnswerer(std::vector<int> buttons, std::function<void()> beforePress);
    MessageBoxAnswerer(std::vector<int> buttons, BoxAnswering answering);
    ~MessageBoxAnswerer();
    MessageBoxAnswerer(const MessageBoxAnswerer&) = delete;
    MessageBoxAnswerer& operator=(const MessageBoxAnswerer&) = delete;

    std::vector<SeenMessageBox> Seen() const;
    // Pumps the calling thread's messages until count boxes were answered and closed, or the deadline.
    bool WaitForCount(size_t count, DWORD timeoutMs = 5000) const;

private:
    void Run();

    std::vector<int> m_buttons;
    BoxAnswering m_answering;
    size_t m_nextFileName = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_finished{false};
    std::atomic<size_t> m_answered{0};
    mutable std::mutex m_lock;
    std::vector<SeenMessageBox> m_seen;
    std::thread m_thread;
};

// A program started by a test; a process still running at the end is terminated.
class ProgramProcess {
public:
    ProgramProcess() = default;
    ~ProgramProcess();
    ProgramProcess(const ProgramProcess&) = delete;
    ProgramProcess& operator=(const ProgramProcess&) = delete;

    // Starts the program with the command-line arguments (after the quoted program path).
    bool Start(const std::wstring& programPath, const std::wstring& arguments = L"");
    DWORD ProcessId() const { return m_processId; }
    // Pumps messages until a top-level window of the process with that class exists, or the deadline.
    HWND WaitForWindow(const std::wstring& className, DWORD timeoutMs = 10000) const;
    // Pumps messages until the process has ended; its exit code, or -1 at the deadline.
    long WaitForExit(DWORD timeoutMs = 10000) const;
    // Ends the process at once (TerminateProcess, exit code 1), as a crash or a power cut would, and
    // waits until it is gone; whether it was running.
    bool Terminate();

private:
    CKernelHandle m_process;
    DWORD m_processId = 0;
};

// The top-level window of a process with that class (visible or not), or null.
HWND FindProcessWindow(DWORD processId, const std::wstring& className);

// Copies a program that is built beside the test program into folder; returns the copy's path.
std::wstring CopyProgramTo(const std::wstring& programName, const std::wstring& folder);

// The visible "#32770" dialog (or one of that class) of a process, with that caption unless it is
// empty, or null.
HWND FindMessageBox(DWORD processId = GetCurrentProcessId(), const std::wstring& caption = L"",
                    const std::wstring& className = L"#32770");
// Types the name into a file dialog's name box, whichever of the two the dialog's style has.
void SetFileDialogName(HWND dialog, const std::wstring& name);
// The text of the folder dialog's selected tree item (the dialog may run on another thread of the
// process); empty when there is none.
std::wstring FolderDialogSelection(HWND dialog);

// A text file's bytes as the program stores text: the mark FF FE, then the units little-endian as given
// (line ends are not converted).
std::string Utf16FileBytes(const std::wstring& text);
// The text's bytes in the code page (CP_UTF8, CP_OEMCP, 932, ...), without a mark.
std::string CodePageBytes(const std::wstring& text, UINT codePage);

// piece repeated up to exactly length characters.
std::wstring RepeatText(const std::wstring& piece, size_t length);

// The window's whole text.
std::wstring WindowText(HWND window);
// A cell's text of a list view of any process of the same bitness (the answer is written into memory
// of the list's process); empty when it cannot be read.
std::wstring ListItemTextOfProcess(HWND list, int row, int column);
// A part's text of a status bar of any process of the same bitness, read the same way.
std::wstring StatusTextOfProcess(HWND statusBar, int part);

// The text of the log window (DebugLog's page), and emptying it.
std::wstring LogText();
void ClearLog();

// Puts the cursor at the screen point and pumps messages until it is there; whether it got there.
bool MoveCursorTo(POINT point);

// A 24-bit BMP file of one colour.
std::string SolidBitmapFile(int width, int height, COLORREF color);

// What a window draws into its client area (WM_PRINTCLIENT), as colours read back pixel by pixel; also
// for a hidden window. A point outside the client area reads as CLR_INVALID.
class ClientPixels {
public:
    explicit ClientPixels(HWND window);
    COLORREF At(int x, int y) const;
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    bool operator==(const ClientPixels& other) const { return m_pixels == other.m_pixels; }

private:
    int m_width = 0;
    int m_height = 0;
    std::vector<COLORREF> m_pixels;
};

// The clipboard's text (CF_UNICODETEXT); empty when it holds none or cannot be opened.
std::wstring ClipboardText();
// Runs action while a thread of its own holds the clipboard open, as another program may.
void WhileClipboardIsHeldElsewhere(const std::function<void()>& action);

// A drop of the paths as the shell hands it with WM_DROPFILES (the receiver frees it with DragFinish).
HDROP MakeFileDrop(const std::vector<std::wstring>& paths);

// Writes a shell shortcut at link that points to target; false when the shell refuses.
bool MakeShortcut(const std::wstring& link, const std::wstring& target);

} // namespace testing_support
