#pragma once
// The record of an install in progress, kept beside the program it changes, so that an install cut
// off midway (killed, crashed, logged off, power cut) is finished or undone by the next start of the
// updater or of the player: the program folder then holds the whole old release or the whole new one.
//
// An install copies each new file beside its target and flushes it, keeps a flushed copy of each old
// file beside it, and only then replaces the targets one by one, each in a single rename written
// through, so that a target's name always holds a whole file. The old copies are files of their own,
// not hard links: a program that runs from a target (the player mending its own install) holds every
// name of its file, so a link could not be deleted while it runs. The journal
// names every file and folder the install makes and how far it got:
// - staging: no target was touched yet; undoing deletes the copies and the folders made;
// - swapping: every new copy is whole; finishing puts the rest in place and deletes the old files;
// - undoing: the install failed; undoing puts every old file back and deletes what the install made.
// The journal itself is replaced in one rename after it was written through, so it is always whole.
//
// Thread use: any thread. One install of a program folder at a time, across processes: the journal's
// steps are taken while holding that folder's CInstallLock.

#include "foundation/Handles.h"

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

// How long an updater waits for another process (a player mending the same folder) to let it go.
constexpr DWORD kInstallLockWait = 60000;

// The journal's name in the program folder.
extern const wchar_t kInstallJournalName[]; // "update.vela-journal"
// The player's program file in the program folder, which the player's start mends while it runs: of
// all targets it is put in place last.
extern const wchar_t kPlayerProgramName[]; // "VelaPlayer.exe"

// One file of an install; the names are relative to the program folder and lie in the target's folder.
struct InstallFile {
    std::wstring target;
    std::wstring newCopy; // the release's copy until it is put in place
    std::wstring oldCopy; // the old file's copy; empty when there was no old file
};

struct InstallRecord {
    enum class State { kStaging, kSwapping, kUndoing };
    State state = State::kStaging;
    std::vector<std::wstring> folders; // made by the install, each after its parent
    std::vector<InstallFile> files;
};

// Holds the install of one program folder against every other process. A holder that ends without
// letting go (killed) lets the next one in, which then finds that holder's journal.
class CInstallLock {
public:
    explicit CInstallLock(const std::wstring& programFolder);
    ~CInstallLock();
    CInstallLock(const CInstallLock&) = delete;
    CInstallLock& operator=(const CInstallLock&) = delete;

    // True when this object holds the lock within the time (at once when it holds it already).
    bool Acquire(DWORD timeoutMs);

private:
    CKernelHandle m_mutex;
    bool m_held = false;
};

class CInstallJournal {
public:
    explicit CInstallJournal(std::wstring programFolder);

    std::wstring PathOf(const std::wstring& relative) const { return m_folder + L"\\" + relative; }
    bool Exists() const;
    // False when there is none, or it is not whole, or a name in it is not one an install gives.
    bool Read(InstallRecord& record) const;
    // Writes the record through to the disk and puts it in place; false (logged) when it cannot.
    bool Write(const InstallRecord& record) const;

    // Swapping: puts every new copy that is not in place yet over its target (writing the state
    // first), the player's program last. False at the first target that cannot be replaced (logged, with its name); the record
    // is then to be undone.
    bool PutInPlace(InstallRecord& record) const;
    // Deletes the old files (read-only ones too; one held open stays, named in the log) and the journal.
    void End(const InstallRecord& record) const;
    // Puts the folder back as it was before the install (writing the state undoing first when the
    // record is swapping). The journal is deleted when everything went back, and kept for the next
    // start when a file could not be (named in the log); false then.
    bool Undo(InstallRecord& record) const;

    enum class Outcome { kNothing, kFinished, kUndone, kFailed };
    // What the next start does with a journal it finds (the caller holds the lock): undo a staging or
    // undoing record, finish a swapping one (undoing it when a target cannot be replaced).
    Outcome Recover() const;

private:
    std::wstring m_folder;
};

// The start of the updater and of the player: finishes or undoes the install the program folder's
// journal records, waiting up to timeoutMs for an install of another process to end. kNothing when
// there is no journal or the install is still running.
CInstallJournal::Outcome RecoverInterruptedInstall(const std::wstring& programFolder, DWORD timeoutMs);

// "<file>.vela-new" and "<file>.vela-old", or the same with a number when that name is taken by a
// leftover that cannot be deleted (read-only ones are deleted); the name relative to the folder.
std::wstring FreeCopyName(const std::wstring& folder, const std::wstring& target, const wchar_t* suffix);

// Copies the file's bytes to target (made anew) and flushes them to the disk; false with the error
// set. The install's step "partly copied" is passed after the first piece of a file of several.
bool CopyFileFlushed(const std::wstring& source, const std::wstring& target);
// Logs "<what> : <path>" and then "Error : " with the system's reason for the last error.
void LogFileFailure(const wchar_t* what, const std::wstring& path);
// Clears the read-only bit, so that a later replace or delete is not refused for it.
void ClearReadOnly(const std::wstring& path);

// Each point of an install at which its process may end (after each file written, renamed or deleted
// and each change of the journal) is passed through this hook; a test build of the updater stops there.
// Set it before an install begins.
void SetInstallStepHook(std::function<void(const wchar_t* step)> hook);
void PassInstallStep(const wchar_t* step);
