/*
 * Only Submit advances the generation. Every other check compares a build's generation against it,
 * so calls from a superseded build do nothing.
 */
#include "windows/VideoInfoRequests.h"

#include <windows.h>

CVideoInfoRequests::Request CVideoInfoRequests::Submit(const std::wstring& source) {
    CAutoLock lock(m_lock);
    Request request;
    // The same source again returns changed false and generation 0 and leaves a running build
    // alone. Because m_previous starts as a marker, even a first empty source counts as new.
    if (source == m_previous)
        return request;
    m_previous = source;
    request.changed = true;
    request.generation = ++m_generation;
    request.startBuild = !source.empty();
    m_buildRunning = request.startBuild;
    return request;
}

bool CVideoInfoRequests::IsNewSource(const std::wstring& source) const {
    CAutoLock lock(m_lock);
    return source != m_previous;
}

bool CVideoInfoRequests::IsCurrent(unsigned int generation) const {
    CAutoLock lock(m_lock);
    return generation == m_generation;
}

void CVideoInfoRequests::SetLastBuild(unsigned int generation) {
    // Only the current generation's call counts, so a superseded build cannot set or clear its
    // successor's flags.
    CAutoLock lock(m_lock);
    if (generation == m_generation)
        m_lastBuild = true;
}

bool CVideoInfoRequests::IsLastBuild() const {
    CAutoLock lock(m_lock);
    return m_lastBuild;
}

void CVideoInfoRequests::EndBuild(unsigned int generation) {
    CAutoLock lock(m_lock);
    if (generation == m_generation)
        m_buildRunning = false;
}

bool CVideoInfoRequests::IsBuildRunning() const {
    CAutoLock lock(m_lock);
    return m_buildRunning;
}

bool CVideoInfoRequests::BeginStep(unsigned int generation) {
    CAutoLock lock(m_lock);
    if (generation != m_generation)
        return false;
    ++m_stepsRunning;
    return true;
}

void CVideoInfoRequests::EndStep() {
    CAutoLock lock(m_lock);
    --m_stepsRunning;
}

void CVideoInfoRequests::WaitForRunningSteps() const {
    for (;;) {
        {
            CAutoLock lock(m_lock);
            if (m_stepsRunning == 0)
                return;
        }
        // The lock is released before sleeping so that EndStep can take it, and the count is
        // polled every 10 ms.
        Sleep(10);
    }
}
