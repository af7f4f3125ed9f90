/*
 * PageScriptEngine runs page scripts in a Duktape heap whose allocator counts every byte against
 * kMemoryLimit, and whose interrupt hooks end a script that passes its deadline or comes near the
 * end of the thread's stack. Each entry point (Run, RunHandler, RunTimers) starts an Entry clock
 * and calls through Protect, which wraps the body in duk_safe_call and treats any C++ exception as
 * having broken the heap. Elements reach scripts as wrapper objects kept in the global stash under
 * numeric keys; m_handles and m_keyOfNode map keys to node handles and back, so a living node
 * keeps one wrapper. Timer records sit in the stash under kTimers; ScheduleTimers tells the host
 * when the next one falls due.
 */
#include "platform/htmlview/PageScriptEngine.h"

#include "foundation/CBaseDebug.h"
#include "platform/htmlview/PageScriptNatives.h"
#include "platform/htmlview/PageScriptText.h"
#include "platform/htmlview/duktape/DuktapeConfig.h"

#include <algorithm>
#include <climits>
#include <utility>
#include <vector>

namespace {

// A script level may need this much stack: recursion deeper than the thread's stack minus this is
// refused. The layout and parser that the script's host calls run within it too.
constexpr uintptr_t kStackReserve = 512 * 1024;
// Each block carries its size ahead of it, so that the cap counts what is freed; the block keeps the
// allocator's alignment.
constexpr size_t kBlockHeader = 16;
// The pointer handed out is the block plus 16 bytes, so the header must fit a size_t and keep
// double alignment.
static_assert(kBlockHeader >= sizeof(size_t) && kBlockHeader % alignof(double) == 0, "a block header keeps alignment");

}  // namespace

// A nonzero return makes the engine interrupt the script; TimedOut may stop the engine along the
// way.
int VelaScriptTimedOut(void* udata) {
    return static_cast<PageScriptEngine*>(udata)->TimedOut() ? 1 : 0;
}

// The floor is worked out once per thread, at the stack's lowest address plus kStackReserve. The
// stack grows down, so a local below the floor means less than the reserve remains; a timeout also
// returns 1.
int VelaScriptMustUnwind(void* udata) {
    static thread_local uintptr_t floor = 0;
    volatile char here = 0;
    const uintptr_t at = reinterpret_cast<uintptr_t>(&here);
    if (floor == 0) {
        MEMORY_BASIC_INFORMATION info{};
        // VirtualQuery on a local's address describes the stack's reserved region, and
        // AllocationBase is that region's lowest address.
        VirtualQuery(const_cast<char*>(&here), &info, sizeof(info));
        floor = reinterpret_cast<uintptr_t>(info.AllocationBase) + kStackReserve;
    }
    return at < floor || VelaScriptTimedOut(udata) != 0 ? 1 : 0;
}

// The clock of one entry: it starts with the entry, and the one it interrupted goes on afterwards. It
// stands while the host is called (OutsideScript, PageScriptNatives.cpp).
class PageScriptEngine::Entry {
public:
    // The outer deadline and running flag are saved and put back by the destructor, so a nested
    // entry (script, host, then script again) gets a full limit of its own while the outer one
    // resumes with its deadline unchanged.
    explicit Entry(PageScriptEngine& engine)
        : m_engine(engine), m_deadline(engine.m_deadline), m_running(engine.m_clockRunning) {
        engine.m_deadline = GetTickCount() + kTimeLimitMs;
        engine.m_clockRunning = true;
    }
    ~Entry() {
        m_engine.m_deadline = m_deadline;
        m_engine.m_clockRunning = m_running;
    }
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;

private:
    PageScriptEngine& m_engine;
    DWORD m_deadline;
    bool m_running;
};

PageScriptEngine::PageScriptEngine(IPageScriptHost& host) : m_host(&host) {
    // Each allocator callback receives this engine as udata.
    m_ctx = duk_create_heap(Allocate, Reallocate, Release, this, nullptr);
    if (m_ctx == nullptr) {
        return;
    }
    try {
        // A failed setup stops the engine but leaves the heap fit to destroy; an exception instead
        // marks the heap broken.
        if (duk_safe_call(m_ctx, SetUpPageScriptNatives, nullptr, 0, 1) != DUK_EXEC_SUCCESS) {
            m_stopped = true;
        }
        // duk_safe_call leaves one result on the stack, and popping it keeps the stack balanced.
        duk_pop(m_ctx);
    } catch (const std::exception&) {
        m_stopped = m_heapBroken = true;
    }
}

PageScriptEngine::~PageScriptEngine() {
    // A heap marked broken is not passed to duk_destroy_heap.
    if (m_ctx != nullptr && !m_heapBroken) {
        duk_destroy_heap(m_ctx);
    }
}

// The result is true only if the call succeeded and the engine was neither stopped nor closed
// during it; the body's own result is dropped.
template <typename Body> bool PageScriptEngine::Protect(Body&& body) {
    if (!Usable()) {
        return false;
    }
    struct Call {
        Body* body;
    } call{&body};
    // A lambda without captures converts to the plain function pointer duk_safe_call needs; the
    // body is reached through udata.
    const auto trampoline = [](duk_context* ctx, void* udata) -> duk_ret_t {
        (*static_cast<Call*>(udata)->body)(ctx);
        return 0;
    };
    try {
        const duk_int_t result = duk_safe_call(m_ctx, trampoline, &call, 0, 1);
        duk_pop(m_ctx);
        return result == DUK_EXEC_SUCCESS && !m_stopped && !m_closed;
    } catch (const std::exception&) {
        // Only an error outside every protected call is fatal; the heap is not to be used again.
        m_stopped = m_heapBroken = true;
        return false;
    }
}

bool PageScriptEngine::Run(const std::wstring& code, const std::wstring& origin) {
    Entry entry(*this);
    return Protect([&](duk_context* ctx) {
        const std::string source = ToEngineText(code);
        // The origin pushed here becomes the compiled code's file name; the program is called with
        // no arguments and its result is popped by Protect.
        PushText(ctx, origin);
        duk_compile_lstring_filename(ctx, 0, source.data(), source.size());
        duk_call(ctx, 0);
    });
}

bool PageScriptEngine::RunHandler(HtmlNode& element, const std::wstring& attribute) {
    // A missing handler counts as letting the default action go on.
    if (!element.HasAttribute(attribute)) {
        return true;
    }
    // The attribute's text becomes the body of a one-parameter function; it is called with the
    // element as this and no arguments, so event is undefined.
    const std::string source = ToEngineText(L"function (event) {\n" + element.Attribute(attribute) + L"\n}");
    // Held by its handle: the handler's own compilation may not free it, but the script must not find
    // it freed through a stale pointer either.
    const std::shared_ptr<HtmlNode*> handle = element.Handle();
    bool goOn = true;
    Entry entry(*this);
    Protect([&](duk_context* ctx) {
        PushText(ctx, attribute);
        duk_compile_lstring_filename(ctx, DUK_COMPILE_FUNCTION, source.data(), source.size());
        PushElement(ctx, *handle);
        duk_call_method(ctx, 0);
        // Only a boolean false stops the default action: "return false" gives false, while
        // undefined, other values or an error leave goOn true.
        goOn = !(duk_is_boolean(ctx, -1) && !duk_get_boolean(ctx, -1));
    });
    return goOn;
}

void PageScriptEngine::RunTimers() {
    if (!Usable()) {
        return;
    }
    const DWORD now = GetTickCount();
    // Each due timer is stored as (due − now, id); as a signed number that is zero or negative,
    // and more negative the longer overdue, so an ascending sort puts the longest overdue first,
    // then sorts by id.
    std::vector<std::pair<DWORD, uint32_t>> due;
    for (const auto& timer : m_timers) {
        if (static_cast<LONG>(now - timer.second.due) >= 0) {
            due.emplace_back(timer.second.due - now, timer.first);
        }
    }
    // The longest overdue first, then in the order they were set.
    std::sort(due.begin(), due.end(), [](const auto& a, const auto& b) {
        return static_cast<LONG>(a.first) < static_cast<LONG>(b.first) || (a.first == b.first && a.second < b.second);
    });
    for (const auto& entry : due) {
        const uint32_t id = entry.second;
        auto found = m_timers.find(id);
        // A callback may clear timers or stop the engine, so each entry is looked up again.
        if (!Usable() || found == m_timers.end()) {
            continue;
        }
        const bool repeat = found->second.repeat;
        // A repeating timer is re-armed from now before it runs, and a one-shot one is erased
        // first, so clearing it inside its own callback does nothing more.
        if (repeat) {
            found->second.due = GetTickCount() + found->second.interval;
        } else {
            m_timers.erase(found);
        }
        Entry clock(*this);
        Protect([&](duk_context* ctx) {
            duk_push_global_stash(ctx);
            duk_get_prop_string(ctx, -1, kTimers);
            if (!duk_get_prop_index(ctx, -1, id)) {
                return;
            }
            if (!repeat) {
                // A one-shot timer's record is removed from the stash's timer object, which sits
                // under the record.
                duk_del_prop_index(ctx, -2, id);
            }
            // A record holds either a function or code at index 0, then the arguments; [f, 1, 2]
            // has length 3 and calls f with the global object as this and the arguments 1 and 2.
            const duk_idx_t record = duk_get_top_index(ctx);
            const duk_idx_t length = static_cast<duk_idx_t>(duk_get_length(ctx, record));
            duk_get_prop_index(ctx, record, 0);
            if (duk_is_function(ctx, -1)) {
                duk_push_global_object(ctx);
                for (duk_idx_t i = 1; i < length; ++i) {
                    duk_get_prop_index(ctx, record, static_cast<duk_uarridx_t>(i));
                }
                duk_call_method(ctx, length - 1);
            } else {
                // A non-function is turned into a string and run as a program under the file name
                // "setTimeout".
                duk_size_t size = 0;
                const char* code = duk_to_lstring(ctx, -1, &size);
                const std::string source(code, size);
                duk_push_string(ctx, "setTimeout");
                duk_compile_lstring_filename(ctx, 0, source.data(), source.size());
                duk_call(ctx, 0);
            }
        });
    }
    // The host is told the new next due time after this round, unless the engine stopped or was
    // closed.
    if (Usable()) {
        ScheduleTimers();
    }
}

void PageScriptEngine::ScheduleTimers() {
    if (m_host == nullptr) {
        return;
    }
    if (m_timers.empty() || !Usable()) {
        m_host->ScriptTimersDue(INFINITE);
        return;
    }
    const DWORD now = GetTickCount();
    // An overdue timer gives a negative wait, clamped to 0; one due in 40 ms gives 40.
    LONG next = LONG_MAX;
    for (const auto& timer : m_timers) {
        next = std::min(next, static_cast<LONG>(timer.second.due - now));
    }
    m_host->ScriptTimersDue(static_cast<DWORD>(std::max<LONG>(next, 0)));
}

void PageScriptEngine::Close() {
    // Dropping the host ends callbacks to it; the heap is kept, and TimedOut reports true from
    // then on.
    m_closed = true;
    m_host = nullptr;
    m_timers.clear();
}

void PageScriptEngine::Stop(StopReason reason) {
    // Only the first stop clears timers, interrupts and logs; later calls return at once.
    if (m_stopped) {
        return;
    }
    m_stopped = true;
    m_timers.clear();
    // A refused allocation may be caught and tried again without end; the script ends at its next step.
    if (m_ctx != nullptr) {
        VelaScriptInterruptNow(m_ctx);
    }
    if (m_host != nullptr) {
        m_host->ScriptTimersDue(INFINITE);
    }
    DebugLog() << (reason == StopReason::Time ? L"スクリプトを停止しました : 実行時間が上限を超えました"
                                              : L"スクリプトを停止しました : 使用メモリが上限を超えました")
               << EndLine;
}

bool PageScriptEngine::TimedOut() {
    if (m_stopped || m_closed) {
        return true;
    }
    // Time counts only while an Entry runs; the signed difference keeps the test right across tick
    // wrapping.
    if (m_clockRunning && static_cast<LONG>(GetTickCount() - m_deadline) >= 0) {
        Stop(StopReason::Time);
        return true;
    }
    return false;
}

void PageScriptEngine::ThrowIfCutOff(duk_context* ctx) {
    if (m_closed || m_stopped || m_host == nullptr) {
        // duk_error throws into the script and does not return.
        duk_error(ctx, DUK_ERR_RANGE_ERROR, m_closed ? "the page is gone" : "execution timeout");
    }
}

// Leaves one value on the stack: null for no node, otherwise the node's wrapper, reused when its
// key is known, the handle still points at this node, and the stash still holds the wrapper.
void PageScriptEngine::PushElement(duk_context* ctx, HtmlNode* node) {
    if (node == nullptr) {
        duk_push_null(ctx);
        return;
    }
    duk_push_global_stash(ctx);
    duk_get_prop_string(ctx, -1, kWrappers);
    duk_remove(ctx, -2);
    const auto known = m_keyOfNode.find(node);
    if (known != m_keyOfNode.end()) {
        const auto handle = m_handles.find(known->second);
        // Comparing the address alone is not enough: a new node can sit at a freed node's address,
        // and only the handle tells them apart.
        if (handle != m_handles.end() && *handle->second == node) {
            if (duk_get_prop_index(ctx, -1, known->second)) {
                duk_remove(ctx, -2);
                return;
            }
            duk_pop(ctx);
        }
        // The wrapper went, or the node at this address is a new one.
        if (handle != m_handles.end()) {
            duk_del_prop_index(ctx, -1, handle->first);
            m_handles.erase(handle);
        }
        m_keyOfNode.erase(known);
    }
    // The stash's wrapper object is on top here, as PruneWrappers expects; after a prune the
    // threshold is twice the survivors, at least 256, so 300 survivors move the next prune to 600.
    if (m_handles.size() >= m_pruneAt) {
        PruneWrappers(ctx);
    }
    const uint32_t key = ++m_nextKey;
    // The new object gets the element prototype and its key, is stored in the wrappers object at
    // that key, and the wrappers object is removed, leaving the wrapper on top.
    duk_push_object(ctx);
    duk_push_global_stash(ctx);
    duk_get_prop_string(ctx, -1, kElementProto);
    duk_remove(ctx, -2);
    duk_set_prototype(ctx, -2);
    duk_push_uint(ctx, key);
    duk_put_prop_string(ctx, -2, kKey);
    duk_dup_top(ctx);
    duk_put_prop_index(ctx, -3, key);
    m_handles[key] = node->Handle();
    m_keyOfNode[node] = key;
    duk_remove(ctx, -2);
}

// Null when the value is not an object, has no numeric key or an unknown key, or its node has been
// freed, since the handle then holds null.
HtmlNode* PageScriptEngine::NodeAt(duk_context* ctx, int index) {
    if (!duk_is_object(ctx, index)) {
        return nullptr;
    }
    duk_get_prop_string(ctx, index, kKey);
    const bool isKey = duk_is_number(ctx, -1) != 0;
    const uint32_t key = isKey ? duk_get_uint(ctx, -1) : 0;
    duk_pop(ctx);
    const auto found = m_handles.find(key);
    return found == m_handles.end() ? nullptr : *found->second;
}

// Wrappers of freed nodes go; those of living nodes stay, so a node keeps its one wrapper.
void PageScriptEngine::PruneWrappers(duk_context* ctx) {
    // Entries whose key lost its handle, or whose node is freed, go first; then freed nodes'
    // wrappers are deleted from the wrappers object at the stack's top.
    for (auto it = m_keyOfNode.begin(); it != m_keyOfNode.end();) {
        const auto handle = m_handles.find(it->second);
        it = handle == m_handles.end() || *handle->second == nullptr ? m_keyOfNode.erase(it) : std::next(it);
    }
    for (auto it = m_handles.begin(); it != m_handles.end();) {
        if (*it->second != nullptr) {
            ++it;
            continue;
        }
        duk_del_prop_index(ctx, -1, it->first);
        it = m_handles.erase(it);
    }
    m_pruneAt = std::max<size_t>(256, m_handles.size() * 2);
}

void* PageScriptEngine::Allocate(void* udata, size_t size) {
    auto* engine = static_cast<PageScriptEngine*>(udata);
    // The room left is the limit minus the amount used (capped at the limit); a larger request
    // stops the engine. For example, with 1000 bytes left a 1500-byte request is refused.
    if (size > kMemoryLimit - std::min(engine->m_memoryUsed, kMemoryLimit)) {
        engine->Stop(StopReason::Memory);
        return nullptr;
    }
    auto* block = static_cast<unsigned char*>(malloc(size + kBlockHeader));
    // A failed malloc returns null without stopping the engine or counting anything.
    if (block == nullptr) {
        return nullptr;
    }
    *reinterpret_cast<size_t*>(block) = size;
    engine->m_memoryUsed += size;
    return block + kBlockHeader;
}

// A null old block becomes an allocation and a size of 0 a release; only the growth of a block is
// checked against the limit.
void* PageScriptEngine::Reallocate(void* udata, void* old, size_t size) {
    auto* engine = static_cast<PageScriptEngine*>(udata);
    if (old == nullptr) {
        return Allocate(udata, size);
    }
    if (size == 0) {
        Release(udata, old);
        return nullptr;
    }
    unsigned char* block = static_cast<unsigned char*>(old) - kBlockHeader;
    const size_t oldSize = *reinterpret_cast<size_t*>(block);
    if (size > oldSize && size - oldSize > kMemoryLimit - std::min(engine->m_memoryUsed, kMemoryLimit)) {
        engine->Stop(StopReason::Memory);
        return nullptr;
    }
    auto* grown = static_cast<unsigned char*>(realloc(block, size + kBlockHeader));
    if (grown == nullptr) {
        return nullptr;
    }
    *reinterpret_cast<size_t*>(grown) = size;
    // A block shrunk from 100 bytes to 80 lowers the count by 20.
    engine->m_memoryUsed = engine->m_memoryUsed - oldSize + size;
    return grown + kBlockHeader;
}

void PageScriptEngine::Release(void* udata, void* block) {
    if (block == nullptr) {
        return;
    }
    auto* engine = static_cast<PageScriptEngine*>(udata);
    unsigned char* start = static_cast<unsigned char*>(block) - kBlockHeader;
    // The header written at allocation gives the size to take off the count.
    engine->m_memoryUsed -= *reinterpret_cast<size_t*>(start);
    free(start);
}
