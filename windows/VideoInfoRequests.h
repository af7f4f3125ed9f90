#pragma once
// Which page build is current. Each request that changes the page source takes a new generation; a
// build checks its generation before every step that shows itself (page writes, navigation, flag
// changes), so a superseded build ends quietly on its own and is never killed or waited for on the UI
// thread. An empty source supersedes a running build too, though it starts none.
//
// Steps that a build runs on its own thread (file writes, the template's command) are bracketed by
// BeginStep and EndStep; a new build waits, on its own thread, until the steps its predecessors had
// begun have ended, so none of theirs can overtake it. Steps on the window's thread need no bracket:
// they check IsCurrent on the thread that makes the requests.
//
// Thread use: any thread (one lock).

#include "foundation/CCritSec.h"

#include <string>

class CVideoInfoRequests {
public:
    // The outcome of one request from the main window.
    struct Request {
        bool changed = false;    // false: the same source as before, nothing happens
        bool startBuild = false; // true: start a build with this generation
        unsigned int generation = 0;
    };
    Request Submit(const std::wstring& source);
    // Whether a request with this source would change anything (it differs from the previous one).
    bool IsNewSource(const std::wstring& source) const;

    // The build of this generation is still the current one.
    bool IsCurrent(unsigned int generation) const;
    // A build has completed with the last-build flag: no further builds in this process.
    void SetLastBuild(unsigned int generation);
    bool IsLastBuild() const;

    // The current build has ended (no build runs until the next request starts one).
    void EndBuild(unsigned int generation);
    // A started build of the current generation has not ended yet.
    bool IsBuildRunning() const;

    // False, beginning nothing, when the generation is no longer current.
    bool BeginStep(unsigned int generation);
    void EndStep();
    // Waits (sleeping, on a build's own thread) until no step begun by any build is running.
    void WaitForRunningSteps() const;

private:
    mutable CCritSec m_lock;
    std::wstring m_previous = L"__empty__";
    unsigned int m_generation = 0;
    bool m_lastBuild = false;
    bool m_buildRunning = false;
    int m_stepsRunning = 0;
};

// Runs a build's step on its own thread only while its generation is current; see the header above.
class CVideoInfoStep {
public:
    CVideoInfoStep(CVideoInfoRequests& requests, unsigned int generation)
        : m_requests(requests), m_begun(requests.BeginStep(generation)) {}
    ~CVideoInfoStep() {
        if (m_begun)
            m_requests.EndStep();
    }
    CVideoInfoStep(const CVideoInfoStep&) = delete;
    CVideoInfoStep& operator=(const CVideoInfoStep&) = delete;
    explicit operator bool() const { return m_begun; }

private:
    CVideoInfoRequests& m_requests;
    bool m_begun;
};
