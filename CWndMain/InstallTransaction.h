#pragma once
// Replaces the files of a folder without leaving a mixed install: Stage copies every file of the
// release beside its target, Swap puts the copies in place and keeps each old file aside, Commit
// deletes the old ones. Destroyed before Commit, it puts every old file back and removes the copies
// and the folders it made; a file it cannot put back, or an old one it cannot delete, it names in
// the log.
//
// Thread use: one thread at a time.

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
    struct StagedFile {
        std::wstring target;
        bool hadTarget = false;
        bool movedAside = false; // the old file lies beside the target
        bool replaced = false;   // the copy is at the target
    };

    void Undo();

    std::vector<StagedFile> m_files;
    std::vector<std::wstring> m_folders;
    bool m_committed = false;
};
