#include "tests/support/TestSupport.h"

#include "foundation/CBaseDebug.h"
#include "tests/support/TestWatchdog.h"

#include <commctrl.h>
#include <dlgs.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
#include <wrl/client.h>

#include <algorithm>
#include <fstream>
#include <iterator>

namespace testing_support {

// A deadline only ends a wait that is failing anyway; a machine busy with a parallel build runs Wine
// programs several times slower (a start of the player alone can take longer than 10 s), so every
// deadline is stretched by this much. A wait that never ends is the watchdog's.
constexpr ULONGLONG kDeadlineStretch = 4;

namespace {

void TranslateAndDispatch(MSG& msg) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
}

bool PumpUntilDeadline(const std::function<bool()>& condition, ULONGLONG deadline,
                       const std::function<void(MSG&)>& dispatch = TranslateAndDispatch) {
    for (;;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            dispatch(msg);
        }
        if (condition()) {
            return true;
        }
        const ULONGLONG now = GetTickCount64();
        if (now >= deadline) {
            return false;
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(std::min<ULONGLONG>(deadline - now, 10)),
                                  QS_ALLINPUT);
    }
}

} // namespace

bool PumpMessagesUntil(const std::function<bool()>& condition, DWORD timeoutMs) {
    return PumpUntilDeadline(condition, GetTickCount64() + timeoutMs * kDeadlineStretch);
}

bool PumpMessagesThroughUntil(const std::function<void(MSG&)>& dispatch, const std::function<bool()>& condition,
                              DWORD timeoutMs) {
    return PumpUntilDeadline(condition, GetTickCount64() + timeoutMs * kDeadlineStretch, dispatch);
}

namespace {

std::vector<std::function<void()>>& ProgramEndSteps() {
    static std::vector<std::function<void()>> steps;
    return steps;
}

} // namespace

void AddProgramEndStep(std::function<void()> step) {
    ProgramEndSteps().push_back(std::move(step));
}

void RunProgramEndSteps() {
    auto& steps = ProgramEndSteps();
    while (!steps.empty()) {
        std::function<void()> step = std::move(steps.back());
        steps.pop_back();
        step();
    }
}

void PumpMessagesFor(DWORD milliseconds) {
    PumpUntilDeadline([] { return false; }, GetTickCount64() + milliseconds);
}

void TempFolderTest::SetUp() {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::wstring base = std::wstring(temp) + L"vela-test-" + std::to_wstring(GetCurrentProcessId()) + L"-";
    for (const char* p = info->name(); *p != '\0'; ++p) {
        base += (isalnum(static_cast<unsigned char>(*p)) ? static_cast<wchar_t>(*p) : L'_');
    }
    for (int i = 0;; ++i) {
        m_folder = base + L"-" + std::to_wstring(i);
        if (CreateDirectoryW(m_folder.c_str(), nullptr)) {
            break;
        }
        ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS)) << "cannot create the temporary folder";
    }
}

void TempFolderTest::TearDown() {
    if (m_folder.empty()) {
        return;
    }
    std::wstring from = m_folder;
    from.push_back(L'\0');
    SHFILEOPSTRUCTW op = {};
    op.wFunc = FO_DELETE;
    op.pFrom = from.c_str();
    op.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI | FOF_NOCONFIRMMKDIR;
    SHFileOperationW(&op);
}

void TempFolderTest::WriteBytes(const std::wstring& path, const std::string& bytes) {
    std::ofstream out(path.c_str(), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << "cannot write the test file";
}

std::string TempFolderTest::ReadBytes(const std::wstring& path) {
    std::ifstream in(path.c_str(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Utf16FileBytes(const std::wstring& text) {
    std::string bytes = "\xFF\xFE";
    for (const wchar_t unit : text) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>((unit >> 8) & 0xFF);
    }
    return bytes;
}

std::string CodePageBytes(const std::wstring& text, UINT codePage) {
    const int size =
        WideCharToMultiByte(codePage, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(codePage, 0, text.c_str(), static_cast<int>(text.size()), &bytes[0], size, nullptr, nullptr);
    return bytes;
}

std::wstring RepeatText(const std::wstring& piece, size_t length) {
    std::wstring text;
    while (!piece.empty() && text.size() < length) {
        text += piece;
    }
    text.resize(length);
    return text;
}

std::wstring WindowText(HWND window) {
    // WM_GETTEXT itself: GetWindowTextW does not ask the controls of another process.
    const LRESULT length = SendMessageW(window, WM_GETTEXTLENGTH, 0, 0);
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    const LRESULT copied = SendMessageW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(&text[0]));
    text.resize(copied > 0 ? static_cast<size_t>(copied) : 0);
    return text;
}

namespace {

constexpr int kRemoteChars = 4096;

// Sends the control a message whose lParam points at memory in the control's process: header bytes
// (made by makeHeader for the address of the text buffer behind them), then a text buffer of
// kRemoteChars characters that the control fills; lengthOf reads the text's length from the answer.
// Empty when the text cannot be read.
std::wstring TextOfProcess(HWND control, UINT message, WPARAM wParam, size_t headerSize,
                           const std::function<std::string(wchar_t* remoteText)>& makeHeader,
                           const std::function<size_t(LRESULT)>& lengthOf) {
    DWORD processId = 0;
    GetWindowThreadProcessId(control, &processId);
    CKernelHandle process(OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, processId));
    if (!process) {
        return std::wstring();
    }
    const SIZE_T size = headerSize + kRemoteChars * sizeof(wchar_t);
    auto* remote = static_cast<BYTE*>(VirtualAllocEx(process.Get(), nullptr, size, MEM_COMMIT, PAGE_READWRITE));
    if (remote == nullptr) {
        return std::wstring();
    }
    auto* remoteText = reinterpret_cast<wchar_t*>(remote + headerSize);
    const std::string header = makeHeader(remoteText);
    std::wstring text(kRemoteChars, L'\0');
    SIZE_T moved = 0;
    if (!header.empty() && !WriteProcessMemory(process.Get(), remote, header.data(), header.size(), &moved)) {
        text.clear();
    } else {
        const LRESULT result = SendMessageW(control, message, wParam, reinterpret_cast<LPARAM>(remote));
        const size_t length = std::min<size_t>(lengthOf(result), kRemoteChars);
        if (length == 0 || !ReadProcessMemory(process.Get(), remoteText, &text[0], length * sizeof(wchar_t), &moved)) {
            text.clear();
        } else {
            text.resize(length);
        }
    }
    VirtualFreeEx(process.Get(), remote, 0, MEM_RELEASE);
    return text;
}

} // namespace

std::wstring ListItemTextOfProcess(HWND list, int row, int column) {
    return TextOfProcess(
        list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), sizeof(LVITEMW),
        [column](wchar_t* remoteText) {
            LVITEMW item = {};
            item.iSubItem = column;
            item.pszText = remoteText;
            item.cchTextMax = kRemoteChars;
            return std::string(reinterpret_cast<const char*>(&item), sizeof(item));
        },
        [](LRESULT result) { return result > 0 ? static_cast<size_t>(result) : 0; });
}

std::wstring StatusTextOfProcess(HWND statusBar, int part) {
    // The low word of the answer is the text's length.
    return TextOfProcess(
        statusBar, SB_GETTEXTW, static_cast<WPARAM>(part), 0, [](wchar_t*) { return std::string(); },
        [](LRESULT result) { return static_cast<size_t>(LOWORD(result)); });
}

namespace {

struct FindWindowOfClass {
    DWORD processId;
    const wchar_t* className;
    bool visibleOnly;
    HWND found;
    // Any caption when empty.
    std::wstring caption;
};

BOOL CALLBACK FindWindowOfClassProc(HWND window, LPARAM param) {
    auto* find = reinterpret_cast<FindWindowOfClass*>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    wchar_t className[256] = {};
    GetClassNameW(window, className, 256);
    if (pid == find->processId && wcscmp(className, find->className) == 0 &&
        (!find->visibleOnly || IsWindowVisible(window)) &&
        (find->caption.empty() || WindowText(window) == find->caption)) {
        find->found = window;
        return FALSE;
    }
    return TRUE;
}

HWND FindTopLevelWindow(DWORD processId, const wchar_t* className, bool visibleOnly) {
    FindWindowOfClass find = {processId, className, visibleOnly, nullptr, L""};
    EnumWindows(FindWindowOfClassProc, reinterpret_cast<LPARAM>(&find));
    return find.found;
}

} // namespace

HWND FindMessageBox(DWORD processId, const std::wstring& caption, const std::wstring& className) {
    FindWindowOfClass find = {processId, className.c_str(), true, nullptr, caption};
    EnumWindows(FindWindowOfClassProc, reinterpret_cast<LPARAM>(&find));
    return find.found;
}

std::wstring FolderDialogSelection(HWND dialog) {
    HWND tree = FindWindowExW(dialog, nullptr, WC_TREEVIEWW, nullptr);
    for (HWND child = nullptr; tree == nullptr && (child = FindWindowExW(dialog, child, nullptr, nullptr)) != nullptr;) {
        tree = FindWindowExW(child, nullptr, WC_TREEVIEWW, nullptr);
    }
    if (tree == nullptr) {
        return std::wstring();
    }
    const auto item = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
    if (item == nullptr) {
        return std::wstring();
    }
    wchar_t text[MAX_PATH] = {};
    TVITEMW tv = {};
    tv.mask = TVIF_TEXT;
    tv.hItem = item;
    tv.pszText = text;
    tv.cchTextMax = MAX_PATH;
    SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv));
    return text;
}

void SetFileDialogName(HWND dialog, const std::wstring& name) {
    // The explorer-style dialog's name box is a combo box (cmb13), the old style's an edit (edt1).
    for (int id : {cmb13, edt1}) {
        if (HWND box = GetDlgItem(dialog, id)) {
            SendMessageW(box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(name.c_str()));
        }
    }
}

HWND FindProcessWindow(DWORD processId, const std::wstring& className) {
    return FindTopLevelWindow(processId, className.c_str(), false);
}

std::wstring CopyProgramTo(const std::wstring& programName, const std::wstring& folder) {
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring source = self;
    source = source.substr(0, source.find_last_of(L'\\') + 1) + programName;
    const std::wstring target = folder + L"\\" + programName;
    return CopyFileW(source.c_str(), target.c_str(), FALSE) ? target : std::wstring();
}

ProgramProcess::~ProgramProcess() {
    UnwatchProcess(m_process.Get());
    if (m_process && WaitForSingleObject(m_process.Get(), 0) == WAIT_TIMEOUT) {
        TerminateProcess(m_process.Get(), 1);
        WaitForSingleObject(m_process.Get(), 5000);
    }
}

bool ProgramProcess::Start(const std::wstring& programPath, const std::wstring& arguments) {
    std::wstring commandLine = L"\"" + programPath + L"\"";
    if (!arguments.empty()) {
        commandLine += L" " + arguments;
    }
    const std::wstring folder = programPath.substr(0, programPath.find_last_of(L'\\'));
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info = {};
    if (!CreateProcessW(programPath.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(),
                        &startup, &info)) {
        return false;
    }
    CKernelHandle(info.hThread).Close();
    UnwatchProcess(m_process.Get());
    m_process.Reset(info.hProcess);
    m_processId = info.dwProcessId;
    // A test stuck waiting for the program has the watchdog write the program's stacks too.
    WatchProcess(m_process.Get(), programPath.substr(programPath.find_last_of(L'\\') + 1));
    return true;
}

HWND ProgramProcess::WaitForWindow(const std::wstring& className, DWORD timeoutMs) const {
    HWND found = nullptr;
    PumpMessagesUntil([&] { return (found = FindProcessWindow(m_processId, className)) != nullptr; }, timeoutMs);
    return found;
}

long ProgramProcess::WaitForExit(DWORD timeoutMs) const {
    if (!m_process ||
        !PumpMessagesUntil([&] { return WaitForSingleObject(m_process.Get(), 0) == WAIT_OBJECT_0; }, timeoutMs)) {
        return -1;
    }
    DWORD code = 0;
    GetExitCodeProcess(m_process.Get(), &code);
    return static_cast<long>(code);
}

bool ProgramProcess::Terminate() {
    if (!m_process || WaitForSingleObject(m_process.Get(), 0) != WAIT_TIMEOUT ||
        !TerminateProcess(m_process.Get(), 1)) {
        return false;
    }
    return WaitForExit() == 1;
}

BoxAnswering TypingFileNames(std::vector<std::wstring> names, DWORD processId) {
    BoxAnswering answering;
    answering.processId = processId;
    answering.fileNames = std::move(names);
    return answering;
}

BoxAnswering WithCaption(const std::wstring& caption) {
    BoxAnswering answering;
    answering.caption = caption;
    return answering;
}

MessageBoxAnswerer::MessageBoxAnswerer(std::vector<int> buttons, DWORD processId)
    : MessageBoxAnswerer(std::move(buttons), BoxAnswering{processId, L"", {}, nullptr, L"#32770"}) {}

MessageBoxAnswerer::MessageBoxAnswerer(std::vector<int> buttons, std::function<void()> beforePress)
    : MessageBoxAnswerer(std::move(buttons),
                         BoxAnswering{GetCurrentProcessId(), L"", {}, std::move(beforePress), L"#32770"}) {}

MessageBoxAnswerer::MessageBoxAnswerer(std::vector<int> buttons, BoxAnswering answering)
    : m_buttons(std::move(buttons)), m_answering(std::move(answering)), m_thread([this] {
          Run();
          m_finished = true;
      }) {}

MessageBoxAnswerer::~MessageBoxAnswerer() {
    m_stop = true;
    // The answerer may be sending a window of this thread WM_GETTEXT as it looks for boxes: a bare join
    // would wait for it while it waits for this thread. Sent messages are taken meanwhile; posted ones
    // stay for the test.
    while (!m_finished) {
        MSG msg;
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_SENDMESSAGE);
    }
    m_thread.join();
}

std::vector<SeenMessageBox> MessageBoxAnswerer::Seen() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_seen;
}

bool MessageBoxAnswerer::WaitForCount(size_t count, DWORD timeoutMs) const {
    return PumpMessagesUntil([&] { return m_answered >= count; }, timeoutMs);
}

void MessageBoxAnswerer::Run() {
    while (!m_stop) {
        HWND box = FindMessageBox(m_answering.processId, m_answering.caption, m_answering.className);
        if (box == nullptr) {
            Sleep(20);
            continue;
        }
        SeenMessageBox seen;
        seen.caption = WindowText(box);
        seen.text = WindowText(GetDlgItem(box, 0xFFFF));
        size_t index;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            index = m_seen.size();
        }
        const int wanted = m_buttons.empty() ? IDOK : m_buttons[std::min(index, m_buttons.size() - 1)];
        HWND button = GetDlgItem(box, wanted);
        seen.pressed = wanted;
        if (button == nullptr) {
            // The box has no such button: close it anyway so the test does not hang, and say so. A
            // Yes/No box has neither Cancel nor OK.
            seen.pressed = -1;
            for (const int fallback : {IDCANCEL, IDNO, IDOK}) {
                if ((button = GetDlgItem(box, fallback)) != nullptr) {
                    break;
                }
            }
        }
        {
            // Recorded before the press: the owner's wait for the box may end at the press, and a test
            // that reads what was seen then must find it.
            std::lock_guard<std::mutex> guard(m_lock);
            m_seen.push_back(seen);
        }
        // Only the file dialogs have a file-type box.
        if (GetDlgItem(box, cmb1) != nullptr && m_nextFileName < m_answering.fileNames.size()) {
            SetFileDialogName(box, m_answering.fileNames[m_nextFileName++]);
        }
        if (m_answering.beforePress) {
            m_answering.beforePress();
        }
        SendMessageW(button, BM_CLICK, 0, 0);
        for (int i = 0; i < 250 && IsWindow(box) && IsWindowVisible(box); ++i) {
            Sleep(20);
        }
        ++m_answered;
    }
}

std::wstring LogText() {
    return WindowText(DebugLog().GetEditControl());
}

void ClearLog() {
    SetWindowTextW(DebugLog().GetEditControl(), L"");
}

bool MoveCursorTo(POINT point) {
    SetCursorPos(point.x, point.y);
    return PumpMessagesUntil([&] {
        POINT now = {};
        GetCursorPos(&now);
        return now.x == point.x && now.y == point.y;
    });
}

std::string SolidBitmapFile(int width, int height, COLORREF color) {
    const int stride = (width * 3 + 3) & ~3;
    BITMAPFILEHEADER file = {};
    BITMAPINFOHEADER info = {};
    info.biSize = sizeof(info);
    info.biWidth = width;
    info.biHeight = height;
    info.biPlanes = 1;
    info.biBitCount = 24;
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof(file) + sizeof(info);
    file.bfSize = file.bfOffBits + stride * height;
    std::string bytes(reinterpret_cast<const char*>(&file), sizeof(file));
    bytes.append(reinterpret_cast<const char*>(&info), sizeof(info));
    std::string row(static_cast<size_t>(stride), '\0');
    for (int x = 0; x < width; ++x) {
        row[x * 3] = static_cast<char>(GetBValue(color));
        row[x * 3 + 1] = static_cast<char>(GetGValue(color));
        row[x * 3 + 2] = static_cast<char>(GetRValue(color));
    }
    for (int y = 0; y < height; ++y) {
        bytes += row;
    }
    return bytes;
}

ClientPixels::ClientPixels(HWND window) {
    RECT client = {};
    GetClientRect(window, &client);
    m_width = client.right;
    m_height = client.bottom;
    if (m_width <= 0 || m_height <= 0) {
        m_width = m_height = 0;
        return;
    }
    HDC screen = GetDC(window);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = m_width;
    info.bmiHeader.biHeight = -m_height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    SendMessageW(window, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(memory), PRF_CLIENT);
    GdiFlush();
    const auto* pixels = static_cast<const DWORD*>(bits);
    m_pixels.resize(static_cast<size_t>(m_width) * m_height);
    for (size_t k = 0; k < m_pixels.size(); ++k) {
        // The section holds 0x00RRGGBB; a COLORREF is 0x00BBGGRR.
        m_pixels[k] = RGB((pixels[k] >> 16) & 0xFF, (pixels[k] >> 8) & 0xFF, pixels[k] & 0xFF);
    }
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(window, screen);
}

COLORREF ClientPixels::At(int x, int y) const {
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) {
        return CLR_INVALID;
    }
    return m_pixels[static_cast<size_t>(y) * m_width + x];
}

std::wstring ClipboardText() {
    std::wstring text;
    if (OpenClipboard(nullptr)) {
        if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
            text = static_cast<const wchar_t*>(GlobalLock(data));
            GlobalUnlock(data);
        }
        CloseClipboard();
    }
    return text;
}

void WhileClipboardIsHeldElsewhere(const std::function<void()>& action) {
    CKernelHandle opened(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    CKernelHandle release(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    std::thread holder([&] {
        OpenClipboard(nullptr);
        SetEvent(opened.Get());
        WaitForSingleObject(release.Get(), 10000);
        CloseClipboard();
    });
    WaitForSingleObject(opened.Get(), 10000);
    action();
    SetEvent(release.Get());
    holder.join();
}

HDROP MakeFileDrop(const std::vector<std::wstring>& paths) {
    std::wstring list;
    for (const std::wstring& path : paths) {
        list += path;
        list += L'\0';
    }
    list += L'\0';
    HGLOBAL memory = GlobalAlloc(GHND, sizeof(DROPFILES) + list.size() * sizeof(wchar_t));
    auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = TRUE;
    memcpy(reinterpret_cast<BYTE*>(drop) + sizeof(DROPFILES), list.data(), list.size() * sizeof(wchar_t));
    GlobalUnlock(memory);
    return static_cast<HDROP>(memory);
}

bool MakeShortcut(const std::wstring& link, const std::wstring& target) {
    Microsoft::WRL::ComPtr<IShellLinkW> shell;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&shell)))) {
        return false;
    }
    Microsoft::WRL::ComPtr<IPersistFile> file;
    return SUCCEEDED(shell->SetPath(target.c_str())) && SUCCEEDED(shell.As(&file)) &&
           SUCCEEDED(file->Save(link.c_str(), TRUE));
}

} // namespace testing_support
