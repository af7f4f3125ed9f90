#include "app/MainWindow.h"

#include "app/CommandLine.h"
#include "app/MediaPlayback.h"
#include "app/PlayerCommandHost.h"
#include "foundation/CBaseDebug.h"
#include "foundation/MainWindowMessages.h"
#include "foundation/StringUtil.h"
#include "foundation/WindowUtil.h"

// The queue of command lines that WM_COPYDATA brings: each runs after its sender has its answer, one
// after another, never inside another or an open.

namespace {

// A text from any process: exactly cbData bytes, an even count of at least one character, with a
// terminator of its own; anything else is refused.
bool ReadCopyDataText(const COPYDATASTRUCT* data, std::wstring& text) {
    if (data == nullptr || data->dwData != 0 || data->cbData < 2 || data->cbData % 2 != 0 || data->lpData == nullptr) {
        return false;
    }
    text.assign(static_cast<const wchar_t*>(data->lpData), data->cbData / 2);
    const auto end = text.find(L'\0');
    if (end != std::wstring::npos) {
        text.resize(end);
    }
    return true;
}

} // namespace

// Takes a command line; it runs from the queue, so that the sender (another process, a second
// start, a tool window of this thread) is not kept waiting for what it asks, nor runs it nested inside
// its own handler.
LRESULT CMainWindow::OnCopyData(const COPYDATASTRUCT* data) {
    // Taken first: the mark belongs to this message alone, whatever its text.
    const bool pageLink = TakePageLinkMark() && InSendMessageEx(nullptr) == ISMEX_NOSEND;
    std::wstring text;
    if (!ReadCopyDataText(data, text)) {
        DebugLog() << L"WM_COPYDATA : 不正なデータを受け取りました" << EndLine;
        return FALSE;
    }
    // A link of the information page runs before its navigation is cancelled, ahead of the lines
    // queued before it, so that its answer is in the page's exchange element when the page reads it.
    // While a command line or an open runs (the link came from inside their modal loops) it queues like
    // any other: it would otherwise run in the middle of them.
    if (pageLink && CanRunCommandLineNow()) {
        RunCommandLine(text);
        return TRUE;
    }
    m_pendingCommandLines.push_back(text);
    PostMessageW(m_hWnd, kMsgRunPendingCommandLine, 0, 0);
    return TRUE;
}

bool CMainWindow::CanRunCommandLineNow() const {
    return m_createEnded && !m_runningCommandLine && !IsOpeningMedia() && !m_closeWhenIdle;
}

void CMainWindow::RunPendingCommandLine() {
    // Never one inside another, nor inside an open, nor before the window's creation has ended: a
    // request that arrives in the modal loop of a box (the settings upgrade's questions, the comment-file
    // chooser) would otherwise run in the middle of the one that showed it, or on controls not yet made.
    // The end of each posts this message again.
    if (!m_createEnded || m_runningCommandLine || IsOpeningMedia()) {
        return;
    }
    if (m_closeWhenIdle) {
        m_closeWhenIdle = false;
        PostMessageW(m_hWnd, WM_CLOSE, 0, 0);
        return;
    }
    if (m_pendingCommandLines.empty()) {
        return;
    }
    const std::wstring text = m_pendingCommandLines.front();
    m_pendingCommandLines.pop_front();
    RunCommandLine(text);
}

void CMainWindow::RunCommandLine(const std::wstring& text) {
    m_runningCommandLine = true;
    struct RunEnd {
        CMainWindow& window;
        ~RunEnd() {
            window.m_runningCommandLine = false;
            PostMessageW(window.m_hWnd, kMsgRunPendingCommandLine, 0, 0);
        }
    } runEnd{*this};
    const CommandArgs arguments = SplitCommandLine(text);
    if (ContainsString(arguments, L"-echo")) {
        DebugLog() << text << L" exec " << EndLine;
    }
    if (!ContainsString(arguments, L"-inactive") && !IsIconic(m_hWnd) && IsWindowVisible(m_hWnd)) {
        ForceForegroundWindow(m_hWnd);
    }
    ParseCommandLine(arguments, GetPlayerCommandHost());
}
