#include "foundation/WindowSteps.h"

#include "foundation/CBaseDebug.h"
#include "foundation/PrivateMessages.h"
#include "foundation/WaitDispatching.h"
#include "foundation/WindowUtil.h"

#include <cstdint>

namespace {

// The open steps by their windows, for senders that know only a handle. Never destroyed: a worker
// may look a window up while the program ends.
struct Registry {
    CCritSec lock;
    std::map<HWND, std::weak_ptr<CWindowSteps>> windows;
};
Registry& GetRegistry() {
    static Registry* registry = new Registry;
    return *registry;
}

// Keys follow one another by an odd stride from a start no other program sees, so that one it makes
// up names a step handed out only by a rare chance.
constexpr uint64_t kKeyStride = 0x9E3779B97F4A7C15ull;
// Odd in the width of a key on both targets, so that the keys of one window repeat only after all of them.
static_assert((static_cast<WPARAM>(kKeyStride) & 1) == 1, "the stride of the keys is odd");

uint64_t MixBits(uint64_t value) {
    value ^= value >> 30;
    value *= 0xBF58476D1CE4E5B9ull;
    value ^= value >> 27;
    value *= 0x94D049BB133111EBull;
    return value ^ (value >> 31);
}

WPARAM FirstKey(const void* steps) {
    LARGE_INTEGER counter = {};
    QueryPerformanceCounter(&counter);
    return static_cast<WPARAM>(MixBits(static_cast<uint64_t>(counter.QuadPart) ^
                                       static_cast<uint64_t>(reinterpret_cast<uintptr_t>(steps)) ^
                                       (static_cast<uint64_t>(GetCurrentProcessId()) << 32)));
}

} // namespace

CWindowSteps::~CWindowSteps() {
    HWND window = nullptr;
    {
        CAutoLock lock(m_lock);
        window = m_window;
        m_window = nullptr;
    }
    if (window != nullptr) {
        Registry& registry = GetRegistry();
        CAutoLock lock(registry.lock);
        const auto found = registry.windows.find(window);
        if (found != registry.windows.end() && found->second.expired()) {
            registry.windows.erase(found);
        }
    }
}

void CWindowSteps::Open(HWND window) {
    {
        CAutoLock lock(m_lock);
        m_window = window;
        m_threadId = GetWindowThreadProcessId(window, nullptr);
        m_lastKey = FirstKey(this);
    }
    Registry& registry = GetRegistry();
    CAutoLock lock(registry.lock);
    registry.windows[window] = weak_from_this();
}

void CWindowSteps::Close() {
    HWND window = nullptr;
    {
        CAutoLock lock(m_lock);
        window = m_window;
        m_window = nullptr;
    }
    if (window == nullptr) {
        return;
    }
    {
        Registry& registry = GetRegistry();
        CAutoLock lock(registry.lock);
        const auto found = registry.windows.find(window);
        if (found != registry.windows.end() && found->second.lock().get() == this) {
            registry.windows.erase(found);
        }
    }
    // A sender that took its key before the close is answered here, while the window still exists.
    WaitDispatchingSentMessagesUntil(
        [this] {
            CAutoLock lock(m_lock);
            return m_sent.empty();
        },
        kCloseWaitMs);
}

bool CWindowSteps::IsOpen() const {
    return GetWindow() != nullptr;
}

HWND CWindowSteps::GetWindow() const {
    CAutoLock lock(m_lock);
    return m_window;
}

WPARAM CWindowSteps::NextKey() {
    do {
        m_lastKey += static_cast<WPARAM>(kKeyStride);
    } while (m_lastKey == 0 || m_sent.count(m_lastKey) != 0);
    return m_lastKey;
}

bool CWindowSteps::Run(const std::function<void()>& step) {
    HWND window = nullptr;
    WPARAM key = 0;
    bool here = false;
    {
        CAutoLock lock(m_lock);
        window = m_window;
        if (window == nullptr) {
            return false;
        }
        here = m_threadId == GetCurrentThreadId();
        if (!here) {
            key = NextKey();
            m_sent.emplace(key, &step);
        }
    }
    if (here) {
        step();
        return true;
    }
    const bool ran = SendMessageW(window, kMsgWindowStep, key, 0) == 1;
    CAutoLock lock(m_lock);
    m_sent.erase(key);
    return ran;
}

bool CWindowSteps::Handle(HWND window, UINT message, WPARAM wParam, LPARAM, LRESULT& result) {
    if (message != kMsgWindowStep) {
        return false;
    }
    result = 0;
    const std::function<void()>* step = nullptr;
    bool unknown = false;
    {
        CAutoLock lock(m_lock);
        const auto found = m_sent.find(wParam);
        if (found == m_sent.end()) {
            unknown = !m_loggedUnknown;
            m_loggedUnknown = true;
        } else if (m_window == window && found->second != nullptr) {
            // Taken: a second message with the same key runs it no more.
            step = found->second;
            found->second = nullptr;
        }
    }
    if (unknown) {
        DebugLog() << L"Error : " << GetWindowClassName(window) << L" : 渡していない処理の要求を無視しました" << EndLine;
    }
    if (step == nullptr) {
        return true;
    }
    (*step)();
    result = 1;
    return true;
}

std::shared_ptr<CWindowSteps> CWindowSteps::Of(HWND window) {
    if (window == nullptr) {
        return nullptr;
    }
    Registry& registry = GetRegistry();
    CAutoLock lock(registry.lock);
    const auto found = registry.windows.find(window);
    return found != registry.windows.end() ? found->second.lock() : nullptr;
}
