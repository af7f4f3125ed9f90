#include "foundation/InstallJournal.h"

#include "foundation/CBaseDebug.h"
#include "foundation/CCritSec.h"
#include "foundation/PathUtil.h"
#include "foundation/StringUtil.h"

#include <cstdint>
#include <cwchar>
#include <vector>

const wchar_t kInstallJournalName[] = L"update.vela-journal";
const wchar_t kPlayerProgramName[] = L"VelaPlayer.exe";

namespace {

const wchar_t kJournalHead[] = L"VelaPlayer install journal 1";
const wchar_t kJournalEnd[] = L"end";
// The journal as it is written, before it takes the journal's name.
const wchar_t kJournalPending[] = L"update.vela-journal-new";
const wchar_t kNewSuffix[] = L".vela-new";
const wchar_t kOldSuffix[] = L".vela-old";
constexpr DWORD kCopyPiece = 1 << 20;
constexpr DWORD kReplace = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;

struct StepHook {
    CCritSec lock;
    std::function<void(const wchar_t*)> hook;
};

// Never destroyed: a worker may still pass a step while the program ends.
StepHook& GetStepHook() {
    static StepHook* hook = new StepHook;
    return *hook;
}

bool PathExists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Deletes a file the install made, read-only or not; true when it is gone.
bool RemoveMadeFile(const std::wstring& path) {
    if (!PathExists(path)) {
        return true;
    }
    ClearReadOnly(path);
    if (DeleteFileW(path.c_str())) {
        return true;
    }
    LogFileFailure(L"一時ファイルを削除できませんでした", path);
    return false;
}

const wchar_t* StateWord(InstallRecord::State state) {
    switch (state) {
    case InstallRecord::State::kStaging:
        return L"staging";
    case InstallRecord::State::kSwapping:
        return L"swapping";
    case InstallRecord::State::kUndoing:
        return L"undoing";
    }
    return L"";
}

// The order in which the targets are put in place; an undo goes the other way. The player mends an
// interrupted install at its start, while its own file runs, and a running program's file can be
// neither replaced nor put back. Put in place last, that file is new only once every other file is:
// its start then only deletes old copies, and an undo never has to put it back.
std::vector<const InstallFile*> SwapOrder(const InstallRecord& record) {
    std::vector<const InstallFile*> order;
    std::vector<const InstallFile*> player;
    for (const InstallFile& file : record.files) {
        const bool isPlayer = CompareStringOrdinal(file.target.c_str(), -1, kPlayerProgramName, -1, TRUE) == CSTR_EQUAL;
        (isPlayer ? player : order).push_back(&file);
    }
    order.insert(order.end(), player.begin(), player.end());
    return order;
}

// A name below the program folder: relative, without drive, stream or empty parts, and no part that
// ends in a dot or a blank (Windows drops those, which makes ".." of "..." and ". .").
bool IsNameBelowFolder(const std::wstring& name) {
    if (name.empty()) {
        return false;
    }
    for (const std::wstring& part : Split(name, L"\\", false)) {
        if (part.empty() || part.back() == L'.' || part.back() == L' ') {
            return false;
        }
    }
    for (const wchar_t c : name) {
        if (c < 0x20 || std::wcschr(L"/:*?\"<>|", c) != nullptr) {
            return false;
        }
    }
    return true;
}

// A name the install gives beside target: target, the suffix, and nothing or a number.
bool IsCopyNameOf(const std::wstring& name, const std::wstring& target, const wchar_t* suffix) {
    const std::wstring base = target + suffix;
    if (name.compare(0, base.size(), base) != 0) {
        return false;
    }
    for (size_t at = base.size(); at < name.size(); ++at) {
        if (name[at] < L'0' || name[at] > L'9') {
            return false;
        }
    }
    return true;
}

// The journal names only files beside what it installs: text that names anything else is not one.
bool IsInstallFile(const InstallFile& file) {
    return IsNameBelowFolder(file.target) && IsCopyNameOf(file.newCopy, file.target, kNewSuffix) &&
           (file.oldCopy.empty() || IsCopyNameOf(file.oldCopy, file.target, kOldSuffix));
}

// The folder as one text for all of its spellings (case, short names, a trailing backslash).
std::wstring FolderKey(const std::wstring& folder) {
    std::wstring full(MAX_PATH, L'\0');
    DWORD length = GetFullPathNameW(folder.c_str(), static_cast<DWORD>(full.size()), &full[0], nullptr);
    if (length >= full.size()) {
        full.assign(length + 1, L'\0');
        length = GetFullPathNameW(folder.c_str(), static_cast<DWORD>(full.size()), &full[0], nullptr);
    }
    full.resize(length < full.size() ? length : 0);
    if (full.empty()) {
        full = folder;
    }
    std::wstring longForm(full.size() + MAX_PATH, L'\0');
    length = GetLongPathNameW(full.c_str(), &longForm[0], static_cast<DWORD>(longForm.size()));
    if (length > 0 && length < longForm.size()) {
        longForm.resize(length);
        full = longForm;
    }
    full = RemoveTrailingSlash(full);
    if (!full.empty()) {
        CharUpperBuffW(&full[0], static_cast<DWORD>(full.size()));
    }
    return full;
}

} // namespace

void LogFileFailure(const wchar_t* what, const std::wstring& path) {
    // Read before logging can change it.
    const std::wstring reason = GetLastErrorText();
    DebugLog() << what << L" : " << path << EndLine;
    DebugLog() << L"Error : " << reason << EndLine;
}

void SetInstallStepHook(std::function<void(const wchar_t* step)> hook) {
    StepHook& steps = GetStepHook();
    CAutoLock lock(steps.lock);
    steps.hook = std::move(hook);
}

void PassInstallStep(const wchar_t* step) {
    StepHook& steps = GetStepHook();
    std::function<void(const wchar_t*)> hook;
    {
        CAutoLock lock(steps.lock);
        hook = steps.hook;
    }
    if (hook) {
        hook(step);
    }
}

void ClearReadOnly(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    }
}

std::wstring FreeCopyName(const std::wstring& folder, const std::wstring& target, const wchar_t* suffix) {
    for (int number = 1; number < 100; ++number) {
        const std::wstring name = target + suffix + (number == 1 ? L"" : std::to_wstring(number));
        const std::wstring path = folder + L"\\" + name;
        const DWORD attributes = GetFileAttributesW(path.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            return name;
        }
        // What an earlier install left: gone when it can be, else passed by for the next number.
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            ClearReadOnly(path);
            if (DeleteFileW(path.c_str())) {
                return name;
            }
        }
        LogFileFailure(L"以前の更新で残ったファイルを削除できませんでした", path);
    }
    return L"";
}

bool CopyFileFlushed(const std::wstring& source, const std::wstring& target) {
    DWORD error = ERROR_SUCCESS;
    {
        CFileHandle in(CreateFileW(source.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
        CFileHandle out;
        LARGE_INTEGER size = {};
        if (in && GetFileSizeEx(in.Get(), &size)) {
            out.Reset(
                CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        }
        std::vector<char> buffer(kCopyPiece);
        bool copied = static_cast<bool>(out);
        for (LONGLONG done = 0; copied;) {
            DWORD read = 0;
            DWORD written = 0;
            if (!ReadFile(in.Get(), buffer.data(), kCopyPiece, &read, nullptr) ||
                (read > 0 && (!WriteFile(out.Get(), buffer.data(), read, &written, nullptr) || written != read))) {
                copied = false;
                break;
            }
            if (read == 0) {
                break;
            }
            if (done == 0 && read < size.QuadPart) {
                PassInstallStep(L"staging: partly copied");
            }
            done += read;
        }
        FILETIME lastWrite = {};
        if (copied && GetFileTime(in.Get(), nullptr, nullptr, &lastWrite)) {
            SetFileTime(out.Get(), nullptr, nullptr, &lastWrite);
        }
        // Before anything else is done on its strength, the copy is on the disk.
        copied = copied && FlushFileBuffers(out.Get()) && out.Close();
        if (copied) {
            return true;
        }
        error = GetLastError();
    }
    SetLastError(error);
    return false;
}

CInstallLock::CInstallLock(const std::wstring& programFolder) {
    // A mutex name cannot hold a backslash: the folder goes in as a hash of its one spelling.
    uint64_t hash = 1469598103934665603ull;
    for (const wchar_t c : FolderKey(programFolder)) {
        hash = (hash ^ static_cast<uint16_t>(c)) * 1099511628211ull;
    }
    std::wstring name = L"VelaPlayerInstall-";
    for (int shift = 60; shift >= 0; shift -= 4) {
        name += L"0123456789abcdef"[(hash >> shift) & 0xF];
    }
    m_mutex.Reset(CreateMutexW(nullptr, FALSE, name.c_str()));
}

CInstallLock::~CInstallLock() {
    if (m_held) {
        ReleaseMutex(m_mutex.Get());
    }
}

bool CInstallLock::Acquire(DWORD timeoutMs) {
    if (!m_held && m_mutex) {
        const DWORD result = WaitForSingleObject(m_mutex.Get(), timeoutMs);
        // Abandoned: its holder was killed midway; what it left is the journal's to mend.
        m_held = result == WAIT_OBJECT_0 || result == WAIT_ABANDONED;
    }
    return m_held;
}

CInstallJournal::CInstallJournal(std::wstring programFolder) : m_folder(RemoveTrailingSlash(programFolder)) {}

bool CInstallJournal::Exists() const {
    return PathExists(PathOf(kInstallJournalName));
}

bool CInstallJournal::Read(InstallRecord& record) const {
    record = InstallRecord();
    CFileHandle file(CreateFileW(PathOf(kInstallJournalName).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                 OPEN_EXISTING, 0, nullptr));
    LARGE_INTEGER size = {};
    if (!file || !GetFileSizeEx(file.Get(), &size) || size.QuadPart > 64 * 1024 * 1024) {
        return false;
    }
    std::string bytes(static_cast<size_t>(size.QuadPart), '\0');
    DWORD read = 0;
    if (!bytes.empty() &&
        (!ReadFile(file.Get(), &bytes[0], static_cast<DWORD>(bytes.size()), &read, nullptr) || read != bytes.size())) {
        return false;
    }
    const std::vector<std::wstring> lines = Split(Utf8ToWide(bytes), L"\r\n", true);
    if (lines.size() < 3 || lines.front() != kJournalHead || lines.back() != kJournalEnd) {
        return false;
    }
    bool stateSeen = false;
    for (size_t i = 1; i + 1 < lines.size(); ++i) {
        const std::wstring& line = lines[i];
        const size_t equals = line.find(L'=');
        if (equals == std::wstring::npos) {
            return false;
        }
        const std::wstring key = line.substr(0, equals);
        const std::wstring value = line.substr(equals + 1);
        if (key == L"state") {
            const InstallRecord::State states[] = {InstallRecord::State::kStaging, InstallRecord::State::kSwapping,
                                                   InstallRecord::State::kUndoing};
            stateSeen = false;
            for (const InstallRecord::State state : states) {
                if (value == StateWord(state)) {
                    record.state = state;
                    stateSeen = true;
                }
            }
            if (!stateSeen) {
                return false;
            }
        } else if (key == L"folder") {
            if (!IsNameBelowFolder(value)) {
                return false;
            }
            record.folders.push_back(value);
        } else if (key == L"file") {
            const size_t first = value.find(L'|');
            const size_t second = first == std::wstring::npos ? first : value.find(L'|', first + 1);
            if (second == std::wstring::npos) {
                return false;
            }
            InstallFile entry{value.substr(0, first), value.substr(first + 1, second - first - 1),
                              value.substr(second + 1)};
            if (!IsInstallFile(entry)) {
                return false;
            }
            record.files.push_back(std::move(entry));
        } else {
            return false;
        }
    }
    return stateSeen;
}

bool CInstallJournal::Write(const InstallRecord& record) const {
    std::wstring text = std::wstring(kJournalHead) + L"\r\nstate=" + StateWord(record.state) + L"\r\n";
    for (const std::wstring& folder : record.folders) {
        text += L"folder=" + folder + L"\r\n";
    }
    for (const InstallFile& file : record.files) {
        text += L"file=" + file.target + L"|" + file.newCopy + L"|" + file.oldCopy + L"\r\n";
    }
    text += std::wstring(kJournalEnd) + L"\r\n";
    const std::string bytes = WideToUtf8(text);

    const std::wstring pending = PathOf(kJournalPending);
    const std::wstring journal = PathOf(kInstallJournalName);
    bool written = false;
    {
        CFileHandle file(CreateFileW(pending.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr));
        DWORD done = 0;
        written = file && WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr) &&
                  done == bytes.size() && FlushFileBuffers(file.Get()) && file.Close();
    }
    // One rename: the journal is the older whole version or this one, never a part of either.
    if (!written || !MoveFileExW(pending.c_str(), journal.c_str(), kReplace)) {
        LogFileFailure(L"更新の記録を書き込めませんでした", journal);
        return false;
    }
    PassInstallStep(record.state == InstallRecord::State::kStaging    ? L"staging: journal written"
                    : record.state == InstallRecord::State::kSwapping ? L"swapping: journal written"
                                                                      : L"undoing: journal written");
    return true;
}

bool CInstallJournal::PutInPlace(InstallRecord& record) const {
    if (record.state != InstallRecord::State::kSwapping) {
        record.state = InstallRecord::State::kSwapping;
        if (!Write(record)) {
            return false;
        }
    }
    for (const InstallFile* file : SwapOrder(record)) {
        const std::wstring newCopy = PathOf(file->newCopy);
        if (!PathExists(newCopy)) {
            continue; // in place already
        }
        const std::wstring target = PathOf(file->target);
        // Windows refuses to replace a read-only file.
        ClearReadOnly(target);
        if (!MoveFileExW(newCopy.c_str(), target.c_str(), kReplace)) {
            LogFileFailure(L"ファイルを置き換えられませんでした", target);
            return false;
        }
        PassInstallStep(L"swapping: replaced");
    }
    return true;
}

void CInstallJournal::End(const InstallRecord& record) const {
    for (const InstallFile& file : record.files) {
        if (file.oldCopy.empty()) {
            continue;
        }
        const std::wstring old = PathOf(file.oldCopy);
        if (!PathExists(old)) {
            continue;
        }
        ClearReadOnly(old);
        // A file another program holds open stays; the next install passes it by.
        if (!DeleteFileW(old.c_str())) {
            DebugLog() << L"古いファイルを削除できませんでした : " << old << EndLine;
            continue;
        }
        PassInstallStep(L"end: old file deleted");
    }
    DeleteFileW(PathOf(kInstallJournalName).c_str());
    DeleteFileW(PathOf(kJournalPending).c_str());
    PassInstallStep(L"end: journal deleted");
}

bool CInstallJournal::Undo(InstallRecord& record) const {
    const bool staging = record.state == InstallRecord::State::kStaging;
    if (record.state == InstallRecord::State::kSwapping) {
        // Cut off from here on, the next start must go on undoing, not finish.
        record.state = InstallRecord::State::kUndoing;
        Write(record);
    }
    bool whole = true;
    const std::vector<const InstallFile*> order = SwapOrder(record);
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        const InstallFile& file = **it;
        const std::wstring target = PathOf(file.target);
        const std::wstring newCopy = PathOf(file.newCopy);
        const std::wstring old = file.oldCopy.empty() ? std::wstring() : PathOf(file.oldCopy);
        if (staging || PathExists(newCopy)) {
            // The target still holds the old file. Its copy goes first and the new copy stays while it
            // does not: without the new copy, the old copy reads as a file to be put back.
            if (!(old.empty() || RemoveMadeFile(old)) || !RemoveMadeFile(newCopy)) {
                whole = false;
            }
        } else if (!old.empty()) {
            if (PathExists(old) && !MoveFileExW(old.c_str(), target.c_str(), kReplace)) {
                // The install stays mixed here until the next start: the user must know which file.
                DebugLog() << L"元のファイルに戻せませんでした : " << target << L" (元のファイル : " << old << L")"
                           << EndLine;
                whole = false;
            }
        } else if (PathExists(target)) {
            ClearReadOnly(target);
            if (!DeleteFileW(target.c_str())) {
                LogFileFailure(L"追加したファイルを削除できませんでした", target);
                whole = false;
            }
        }
        PassInstallStep(L"undoing: file");
    }
    for (auto it = record.folders.rbegin(); it != record.folders.rend(); ++it) {
        const std::wstring folder = PathOf(*it);
        if (PathExists(folder) && !RemoveDirectoryW(folder.c_str())) {
            LogFileFailure(L"作成したフォルダを削除できませんでした", folder);
            whole = false;
        }
    }
    if (whole) {
        DeleteFileW(PathOf(kInstallJournalName).c_str());
        DeleteFileW(PathOf(kJournalPending).c_str());
        PassInstallStep(L"undoing: journal deleted");
    }
    return whole;
}

CInstallJournal::Outcome CInstallJournal::Recover() const {
    if (!Exists()) {
        // Cut off before its first journal took its name: nothing else was made yet.
        DeleteFileW(PathOf(kJournalPending).c_str());
        return Outcome::kNothing;
    }
    InstallRecord record;
    if (!Read(record)) {
        DebugLog() << L"更新の記録を読み取れませんでした : " << PathOf(kInstallJournalName) << EndLine;
        return Outcome::kFailed;
    }
    if (record.state == InstallRecord::State::kSwapping && PutInPlace(record)) {
        End(record);
        DebugLog() << L"中断された更新を完了しました : " << m_folder << EndLine;
        return Outcome::kFinished;
    }
    if (Undo(record)) {
        DebugLog() << L"中断された更新を元に戻しました : " << m_folder << EndLine;
        return Outcome::kUndone;
    }
    DebugLog() << L"中断された更新を元に戻せませんでした。次回の起動時にもう一度戻します : " << m_folder << EndLine;
    return Outcome::kFailed;
}

CInstallJournal::Outcome RecoverInterruptedInstall(const std::wstring& programFolder, DWORD timeoutMs) {
    const CInstallJournal journal(programFolder);
    // Every start passes here: without a journal it costs two looks at the folder.
    if (!journal.Exists() && !PathExists(journal.PathOf(kJournalPending))) {
        return CInstallJournal::Outcome::kNothing;
    }
    CInstallLock lock(programFolder);
    if (!lock.Acquire(timeoutMs)) {
        DebugLog() << L"更新の実行中のため、中断された更新の確認を見送りました : " << programFolder << EndLine;
        return CInstallJournal::Outcome::kNothing;
    }
    return journal.Recover();
}
