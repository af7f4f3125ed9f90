#pragma once
// A value that one thread replaces while other threads read it: both go through its lock, and a reader
// gets a copy of its own, which later replacements leave as it is.
//
// Thread use: any thread.

#include "foundation/CCritSec.h"

#include <utility>

template <typename T> class CLockedCopy {
public:
    CLockedCopy() = default;
    explicit CLockedCopy(T value) : m_value(std::move(value)) {}
    CLockedCopy(const CLockedCopy&) = delete;
    CLockedCopy& operator=(const CLockedCopy&) = delete;

    T Get() const {
        CAutoLock guard(m_lock);
        return m_value;
    }
    // The value replaced is freed after the lock is left.
    void Set(T value) {
        CAutoLock guard(m_lock);
        std::swap(m_value, value);
    }

private:
    mutable CCritSec m_lock;
    T m_value;
};
