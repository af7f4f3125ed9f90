#include "CWndMain/InstallTransaction.h"

#include "CWndMain/UpdateException.h"
#include "foundation/CBaseDebug.h"
#include "foundation/PathUtil.h"

#include <windows.h>
#include <shlwapi.h>

namespace {

const wchar_t kStagedSuffix[] = L".vela-new";
const wchar_t kReplacedSuffix[] = L".vela-old";

// Logs the copy's failure lines with the system's reason, read before logging can change it.
void LogCopyFailure() {
    const std::wstring reason = GetLastErrorText();
    DebugLog() << L"CopyFile失敗" << EndLine;
    DebugLog() << L"Error : " << reason << EndLine;
}

} // namespace

CInstallTransaction::~CInstallTransaction() {
    if (!m_committed) {
        Undo();
    }
}

void CInstallTransaction::Stage(const std::wstring& source, const std::wstring& destination) {
    DebugLog() << L"[" << source << L" -> " << destination << L"]" << EndLine;
    std::vector<std::wstring> entries;
    if (!EnumerateFiles(source, L"*", entries, true, true, false)) {
        throw UPDATE_ERROR(L"ソースフォルダの一覧の取得に失敗しました");
    }
    for (const std::wstring& entry : entries) {
        const std::wstring name = GetFileName(entry);
        const std::wstring target = destination + L"\\" + name;
        if (PathIsDirectoryW(entry.c_str())) {
            if (!FileExists(target)) {
                DebugLog() << L"Create : " << target << EndLine;
                if (!CreateDirectoryW(target.c_str(), nullptr)) {
                    const std::wstring reason = GetLastErrorText();
                    DebugLog() << L"Error : " << reason << EndLine;
                    throw UPDATE_ERROR(L"フォルダの作成に失敗しました");
                }
                m_folders.push_back(target);
            }
            Stage(entry, target);
            continue;
        }
        DebugLog() << L"Copy : " << name << EndLine;
        StagedFile file;
        file.target = target;
        file.hadTarget = FileExists(target);
        m_files.push_back(file);
        if (!CopyFileW(entry.c_str(), (target + kStagedSuffix).c_str(), FALSE)) {
            LogCopyFailure();
            throw UPDATE_ERROR(L"フォルダのコピー/上書きに失敗しました");
        }
    }
    DebugLog() << L"-----" << EndLine;
}

void CInstallTransaction::Swap() {
    for (StagedFile& file : m_files) {
        if (file.hadTarget) {
            if (!MoveFileExW(file.target.c_str(), (file.target + kReplacedSuffix).c_str(), MOVEFILE_REPLACE_EXISTING)) {
                LogCopyFailure();
                throw UPDATE_ERROR(L"フォルダのコピー/上書きに失敗しました");
            }
            file.movedAside = true;
        }
        if (!MoveFileExW((file.target + kStagedSuffix).c_str(), file.target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
            LogCopyFailure();
            throw UPDATE_ERROR(L"フォルダのコピー/上書きに失敗しました");
        }
        file.replaced = true;
    }
}

void CInstallTransaction::Commit() {
    m_committed = true;
    for (const StagedFile& file : m_files) {
        const std::wstring old = file.target + kReplacedSuffix;
        // A running program file can be renamed but not deleted; the next update meets it again.
        if (file.movedAside && !DeleteFileW(old.c_str())) {
            DebugLog() << L"古いファイルを削除できませんでした : " << old << EndLine;
        }
    }
}

void CInstallTransaction::Undo() {
    for (auto it = m_files.rbegin(); it != m_files.rend(); ++it) {
        const std::wstring old = it->target + kReplacedSuffix;
        if (it->replaced) {
            DeleteFileW(it->target.c_str());
        }
        DeleteFileW((it->target + kStagedSuffix).c_str());
        // The install stays mixed here: the user must know which file is not the old one.
        if (it->movedAside && !MoveFileExW(old.c_str(), it->target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
            DebugLog() << L"元のファイルに戻せませんでした : " << it->target << L" (元のファイル : " << old << L")"
                       << EndLine;
        }
    }
    for (auto it = m_folders.rbegin(); it != m_folders.rend(); ++it) {
        RemoveDirectoryW(it->c_str());
    }
}
