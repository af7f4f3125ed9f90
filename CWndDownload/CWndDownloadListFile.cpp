#include "CWndDownload/CWndDownload.h"

#include "CWndDownload/DownloadListFile.h"
#include "foundation/CBaseDebug.h"
// The destructor here ends the tool tip too.
#include "foundation/CToolTip.h"
#include "foundation/CWorkerThread.h"
#include "foundation/Guarded.h"
#include "foundation/PathUtil.h"
#include "windows/PlayerSettings.h"

#include <atomic>
#include <memory>

// The download window's list file: loading it, saving it at the close and the auto-save on a worker.

namespace {

// The window whose auto-save timer is pending (a thread timer carries no window).
CWndDownload* g_autoSaveOwner = nullptr;

DownloadListTarget MakeListTarget(HWND window, HWND list, const std::wstring& caption) {
    const AppSettings& app = GetAppSettings();
    DownloadListTarget target;
    target.window = window;
    target.list = list;
    target.caption = caption;
    target.programFolder = app.programFolder;
    target.settingsDatPath = app.settingsDatPath;
    target.debugMode = app.DebugMode;
    return target;
}

} // namespace

CWndDownload::~CWndDownload() {
    if (g_autoSaveOwner == this) {
        g_autoSaveOwner = nullptr;
    }
}

bool CWndDownload::SaveList(const std::wstring& path) {
    return SaveDownloadList(MakeListTarget(GetHandle(), m_list, GetTitle()), path, false);
}

void CWndDownload::StartListLoad(const std::wstring& path, DownloadListSource source) {
    // A missing list file changes nothing: not even the caption for a moment.
    if (!IsDownloadListLoading() && GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
        PostMessageW(GetHandle(), kMsgDownloadListLoaded, 0, 0);
        return;
    }
    DownloadListTarget target = MakeListTarget(GetHandle(), m_list, GetTitle());
    // The adding gate's context for the rows of one batch: the check boxes cannot change within one
    // step on this thread, and reading them for every row would cost more than the row.
    struct BatchContext {
        bool made = false;
        DownloadAddContext context;
    };
    const auto batch = std::make_shared<BatchContext>();
    target.addRow = [this, batch](const std::vector<std::wstring>& texts, DWORD flags, DownloadListSource from) {
        if (m_list == nullptr) {
            return false;
        }
        if (!batch->made) {
            batch->context = MakeAddContext();
        }
        // The saved list is the user's own: its rows come back as they were saved, also those whose
        // ID was put on the except list later (the list guards new additions). Coming back, they are
        // no change to save; a list file's rows are.
        const bool saveAfterLoad = m_saveAfterLoad;
        batch->context.savedRow = from == DownloadListSource::SavedList;
        const bool added = ::AddItemFromArgs(batch->context, texts, flags);
        batch->context.savedRow = false;
        if (from == DownloadListSource::SavedList) {
            m_saveAfterLoad = saveAfterLoad;
        }
        return Added(added) == 1;
    };
    target.runBatch = [this, batch](const std::function<void()>& rows) {
        batch->context = MakeAddContext();
        batch->made = true;
        {
            CRowsChanging changing(*this);
            rows();
        }
        batch->made = false;
    };
    auto load = std::make_unique<CDownloadListLoad>(target);
    WorkerOptions options;
    options.name = L"LoadListThread";
    StartWorker(options, [load = std::move(load), path, source] { load->Run(path, source); });
}

bool CWndDownload::AddListFromCommandLine(const std::wstring& path) {
    m_commandLineList = path;
    if (!FileExists(path)) {
        DebugLog() << L"リストファイルが見つかりません : " << path << EndLine;
        return false;
    }
    if (GetHandle() == nullptr && !Show(SW_HIDE)) {
        return false;
    }
    StartListLoad(m_commandLineList);
    return true;
}

void CWndDownload::ScheduleListAutoSave() {
    if (!GetDownloadSettings().ListAutoSave) {
        return;
    }
    // A save would be refused while a list is loading: the end of the last load makes it.
    if (IsDownloadListLoading()) {
        m_saveAfterLoad = true;
        return;
    }
    if (m_autoSaveTimer != 0) {
        KillTimer(nullptr, m_autoSaveTimer);
    }
    g_autoSaveOwner = this;
    m_autoSaveTimer = SetTimer(nullptr, 0, kDownloadAutoSaveDelayMs, &CWndDownload::ListAutoSaveTimerProc);
}

void CALLBACK CWndDownload::ListAutoSaveTimerProc(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    CWndDownload* self = g_autoSaveOwner;
    if (self == nullptr || self->m_autoSaveTimer != id) {
        return;
    }
    self->m_autoSaveTimer = 0;
    // The system calls this straight from the message loop: nothing may unwind into it.
    RunGuarded(L"ListAutoSaveTimerProc", [self] { self->StartAutoSave(); });
}

void CWndDownload::StartAutoSave() {
    StopRunningSave();
    if (GetHandle() == nullptr) {
        return;
    }
    const DownloadListTarget target = MakeListTarget(GetHandle(), m_list, GetTitle());
    auto stop = std::make_shared<std::atomic<bool>>(false);
    m_saveStop = stop;
    WorkerOptions options;
    options.name = L"SaveListThread";
    const std::wstring path = m_listFilePath;
    m_saveThread = StartWorker(options, [target, path, stop]() -> unsigned {
        SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_LOWEST);
        if (SaveDownloadList(target, path, true, stop.get())) {
            return 1;
        }
        // Refused by a load that began meanwhile: asked for again, it is made after the load.
        PostMessageW(target.window, kMsgDownloadScheduleSave, 0, 0);
        return 0;
    });
}

void CWndDownload::StopRunningSave() {
    if (m_saveStop) {
        m_saveStop->store(true);
    }
    // The save reads the list by messages to this thread, so they are answered while it ends.
    m_saveThread.Wait(INFINITE);
    m_saveThread = CWorkerThread();
    m_saveStop.reset();
}

void CWndDownload::StopAutoSave() {
    if (m_autoSaveTimer != 0) {
        KillTimer(nullptr, m_autoSaveTimer);
        m_autoSaveTimer = 0;
    }
    StopRunningSave();
}
