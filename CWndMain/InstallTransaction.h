#pragma once
// Replaces the files of the program folder without leaving a mixed install, also when the process
// ends midway. Stage records the install in the folder's journal (foundation/InstallJournal.h), then
// copies every file of the release beside its target, flushed, and a copy of each old file beside it;
// Swap puts the copies in place, one rename each; Commit deletes the old files and the
// journal. Destroyed before Commit, it puts every old file back and removes the copies and the
// folders it made; a file it cannot put back it names in the log and leaves to the journal. A process
// that ends midway leaves the journal, from which the next start of the updater or of the player
// finishes or undoes the install.
//
// Thread use: one thread, which holds the folder's install lock from Stage until the object goes.

#include "foundation/InstallJournal.h"

#include <memory>
#include <string>
#include <vector>

class CInstallTransaction {
public:
    CInstallTransaction() = default;
    ~CInstallTransaction();
    CInstallTransaction(const CInstallTransaction&) = delete;
    CInstallTransaction& operator=(const CInstallTransaction&) = delete;

    // Copies the files below source beside their targets below destination (making the folders the
    // destination lacks), with the folder copy's log lines; raises utl::exception::Exception.
    void Stage(const std::wstring& source, const std::wstring& destination);
    // Puts every staged copy in place of its target; raises utl::exception::Exception.
    void Swap();
    void Commit();

private:
    // What staging does, in the folder copy's order, planned before the journal names it all.
    struct StageStep {
        enum class Kind { kEnter, kMakeFolder, kCopy, kLeave, kListFailed, kInUse, kNoFreeName };
        Kind kind;
        std::wstring source;      // kEnter: the folder; kCopy: the file
        std::wstring destination; // kEnter, kMakeFolder: the folder; kCopy: the target
        size_t file = 0;          // kCopy: its entry in the record
        unsigned long error = 0;  // kInUse: the system's reason
    };

    bool Plan(const std::wstring& source, const std::wstring& destination, const std::wstring& relative);
    void RunStep(const StageStep& step);

    std::wstring m_folder;
    std::unique_ptr<CInstallLock> m_lock;
    std::unique_ptr<CInstallJournal> m_journal;
    InstallRecord m_record;
    std::vector<StageStep> m_steps;
    bool m_begun = false;
    bool m_committed = false;
};
