/*
 * Copies a source folder tree into a destination folder as one transaction that can be undone.
 * Stage takes the folder's lock, lets the journal first recover an earlier cut-off install, and
 * plans every step. It writes the record, then runs the steps, copying each file beside its target
 * under a free ".vela-new" name and keeping an existing target under a ".vela-old" name. Swap asks
 * the journal to put the files in place, and Commit ends it. A transaction that has begun but is
 * destroyed without Commit is undone through the journal, so the calls must run Stage, Swap, then
 * Commit.
 */
#include "CWndMain/InstallTransaction.h"

#include "CWndMain/UpdateException.h"
#include "foundation/CBaseDebug.h"
#include "foundation/Handles.h"
#include "foundation/PathUtil.h"

#include <windows.h>
#include <shlwapi.h>

namespace {

// Whether another program holds the file open so that it cannot be replaced: found before anything is
// copied, rather than halfway through the swap. The error is set.
bool CanReplace(const std::wstring& path) {
    // The read-only attribute is cleared first, so that it does not make a replaceable file look
    // in use.
    ClearReadOnly(path);
    // DELETE access with every share mode fails only when another opener forbids sharing.
    // FILE_FLAG_BACKUP_SEMANTICS also lets a folder be opened.
    return CFileHandle(CreateFileW(path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr))
        .IsValid();
}

} // namespace

// m_begun is set only after the journal record is written, so a failure before that leaves nothing
// to undo.
CInstallTransaction::~CInstallTransaction() {
    if (m_begun && !m_committed) {
        m_journal->Undo(m_record);
    }
}

// Throws on any failure. Failures before m_begun have changed nothing; later ones are undone by
// the destructor.
void CInstallTransaction::Stage(const std::wstring& source, const std::wstring& destination) {
    m_folder = RemoveTrailingSlash(destination);
    m_lock = std::make_unique<CInstallLock>(m_folder);
    if (!m_lock->Acquire(kInstallLockWait)) {
        DebugLog() << L"他の更新が実行中です : " << m_folder << EndLine;
        throw UPDATE_ERROR(L"フォルダのコピー/上書きに失敗しました");
    }
    m_journal = std::make_unique<CInstallJournal>(m_folder);
    // The journal of an install cut off earlier is what mends it: it is never written over.
    if (m_journal->Recover() == CInstallJournal::Outcome::kFailed) {
        throw UPDATE_ERROR(L"フォルダのコピー/上書きに失敗しました");
    }
    // Plan's result is not checked here. A failed plan ends m_steps with a step whose RunStep
    // throws, after m_begun is set, so the destructor undoes what earlier steps made.
    Plan(source, m_folder, L"");
    if (!m_journal->Write(m_record)) {
        throw UPDATE_ERROR(L"フォルダのコピー/上書きに失敗しました");
    }
    m_begun = true;
    for (const StageStep& step : m_steps) {
        RunStep(step);
    }
}

// Walks the source tree depth first and appends steps. Paths in m_record are relative to m_folder,
// for example "sub\\a.dll". It returns false at the first problem, after appending a step that
// describes it.
bool CInstallTransaction::Plan(const std::wstring& source, const std::wstring& destination,
                               const std::wstring& relative) {
    m_steps.push_back({StageStep::Kind::kEnter, source, destination});
    std::vector<std::wstring> entries;
    // Directory entries come back in the same list, and each is told apart below with
    // PathIsDirectoryW.
    if (!EnumerateFiles(source, L"*", entries, true, true, false)) {
        m_steps.push_back({StageStep::Kind::kListFailed, L"", L""});
        return false;
    }
    for (const std::wstring& entry : entries) {
        const std::wstring name = GetFileName(entry);
        const std::wstring target = destination + L"\\" + name;
        const std::wstring targetName = relative.empty() ? name : relative + L"\\" + name;
        if (PathIsDirectoryW(entry.c_str())) {
            // Only folders that do not exist yet are made and recorded, so an existing folder is
            // never listed as created.
            if (!FileExists(target)) {
                m_steps.push_back({StageStep::Kind::kMakeFolder, L"", target});
                m_record.folders.push_back(targetName);
            }
            if (!Plan(entry, target, targetName)) {
                return false;
            }
            continue;
        }
        const bool hadTarget = FileExists(target);
        // A file in use stops the plan; the error code is kept in the step so that it can be
        // reported when RunStep reaches it.
        if (hadTarget && !CanReplace(target)) {
            m_steps.push_back({StageStep::Kind::kInUse, entry, target, 0, GetLastError()});
            return false;
        }
        InstallFile file;
        file.target = targetName;
        // The ".vela-new" name is needed for every file, and a ".vela-old" name only when a target
        // already exists, to hold the original.
        file.newCopy = FreeCopyName(m_folder, targetName, L".vela-new");
        if (hadTarget) {
            file.oldCopy = FreeCopyName(m_folder, targetName, L".vela-old");
        }
        if (file.newCopy.empty() || (hadTarget && file.oldCopy.empty())) {
            m_steps.push_back({StageStep::Kind::kNoFreeName, entry, target});
            return false;
        }
        m_record.files.push_back(file);
        // The step refers to its file by index into m_record.files, which this push_back has just
        // made the last entry.
        m_steps.push_back({StageStep::Kind::kCopy, entry, target, m_record.files.size() - 1});
    }
    m_steps.push_back({StageStep::Kind::kLeave, L"", L""});
    return true;
}

// Carries out one planned step and throws the update error for a failing copy or folder, and for
// the three failure kinds that Plan recorded.
void CInstallTransaction::RunStep(const StageStep& step) {
    switch (step.kind) {
    case StageStep::Kind::kEnter:
        DebugLog() << L"[" << step.source << L" -> " << step.destination << L"]" << EndLine;
        return;
    case StageStep::Kind::kMakeFolder:
        DebugLog() << L"Create : " << step.destination << EndLine;
        if (!CreateDirectoryW(step.destination.c_str(), nullptr)) {
            const std::wstring reason = GetLastErrorText();
            DebugLog() << L"Error : " << reason << EndLine;
            throw UPDATE_ERROR(L"フォルダの作成に失敗しました");
        }
        PassInstallStep(L"staging: folder made");
        return;
    case StageStep::Kind::kCopy: {
        const InstallFile& file = m_record.files[step.file];
        DebugLog() << L"Copy : " << GetFileName(step.source) << EndLine;
        // The new file goes to the journal's path for the free name, beside the target; the target
        // itself is not touched during staging.
        const std::wstring newCopy = m_journal->PathOf(file.newCopy);
        if (!CopyFileFlushed(step.source, newCopy)) {
            LogFileFailure(L"CopyFile失敗", newCopy);
            throw UPDATE_ERROR(L"フォルダのコピー/上書きに失敗しました");
        }
        PassInstallStep(L"staging: copied");
        // The existing target is copied, not moved, so it stays in place until Swap.
        if (!file.oldCopy.empty()) {
            if (!CopyFileFlushed(step.destination, m_journal->PathOf(file.oldCopy))) {
                LogFileFailure(L"元のファイルを残せませんでした", step.destination);
                throw UPDATE_ERROR(L"フォルダのコピー/上書きに失敗しました");
            }
            PassInstallStep(L"staging: old file kept");
        }
        return;
    }
    case StageStep::Kind::kLeave:
        DebugLog() << L"-----" << EndLine;
        return;
    case StageStep::Kind::kListFailed:
        throw UPDATE_ERROR(L"ソースフォルダの一覧の取得に失敗しました");
    case StageStep::Kind::kInUse:
        // Restores the error captured when CanReplace failed during planning, so that it is the
        // last error again when the failure is logged.
        SetLastError(step.error);
        LogFileFailure(L"使用中のファイルは置き換えられません", step.destination);
        throw UPDATE_ERROR(L"フォルダのコピー/上書きに失敗しました");
    case StageStep::Kind::kNoFreeName:
        DebugLog() << L"一時ファイルの名前を決められませんでした : " << step.destination << EndLine;
        throw UPDATE_ERROR(L"フォルダのコピー/上書きに失敗しました");
    }
}

// Must follow Stage; the record it uses is the one Stage wrote to the journal.
void CInstallTransaction::Swap() {
    if (!m_journal->PutInPlace(m_record)) {
        throw UPDATE_ERROR(L"フォルダのコピー/上書きに失敗しました");
    }
}

void CInstallTransaction::Commit() {
    // Set before End, so the destructor will not undo once Commit has been entered.
    m_committed = true;
    m_journal->End(m_record);
}
