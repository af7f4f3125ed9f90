#pragma once
// The scripts of one loaded page, run on a JavaScript engine (Duktape, built from Debian's
// duktape-dev): the page's script elements, its handler attributes, the program's scripts and the
// page's timers, all against the page's own document, which the host owns.
//
// What a script sees: the global object as window; document.getElementById (ids only, never name
// attributes), document.body and document.getElementsByTagName; on an element id, className,
// tagName, innerHTML, innerText, textContent, style (the element's style attribute, property by
// property: style.display...), getAttribute, setAttribute, removeAttribute, hasAttribute,
// insertAdjacentHTML and getElementsByTagName; location.href (reading gives the page's target,
// writing asks the host to navigate, and returns once the host has decided); alert, confirm,
// setTimeout, clearTimeout, setInterval and clearInterval. An innerHTML that brings in a <script>
// does not run it, as in a browser.
//
// Bounds: each entry (a script, a handler, a timer) may run kTimeLimitMs of script time (time spent in
// the host's calls, such as a box waiting for the user or a navigation running a command, does not
// count), recursion ends where the thread's stack would run short, and the engine's memory is capped
// at kMemoryLimit. A script past the time or the memory bound is stopped, whatever it catches: the
// engine then runs nothing more, its timers end, and the stop is logged once. The time is checked
// between the script's steps and inside a regular expression's backtracking; a built-in that walks an
// array-like object of many millions of entries in one call (indexOf, reverse...) is not cut off.
//
// Lifetime: an element a script keeps is held by its handle (HtmlNode::Handle): once a change of the
// document has freed it, it reads as empty and changes nothing. Close() cuts the engine off from its
// host; a script still running unwinds, and nothing reaches the host again. The host may be called back
// from inside every entry, and may close the engine or change the document from there.
//
// Thread use: the host's thread only (the page window's).

#include "platform/htmlview/HtmlDocument.h"

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

struct duk_hthread;

class IPageScriptHost {
public:
    virtual ~IPageScriptHost() = default;
    virtual HtmlDocument& ScriptDocument() = 0;
    // The page's target, for location.href.
    virtual std::wstring ScriptLocation() = 0;
    // location.href = href (as the script wrote it).
    virtual void ScriptNavigate(const std::wstring& href) = 0;
    // A script changed the document: it is to be laid out and drawn again.
    virtual void ScriptDocumentChanged() = 0;
    virtual void ScriptAlert(const std::wstring& text) = 0;
    virtual bool ScriptConfirm(const std::wstring& text) = 0;
    // RunTimers is wanted in delayMs (replacing an earlier wish); INFINITE when no timer waits.
    virtual void ScriptTimersDue(DWORD delayMs) = 0;
};

class PageScriptEngine {
public:
    static constexpr DWORD kTimeLimitMs = 500;
    static constexpr size_t kMemoryLimit = 64u * 1024 * 1024;
    // Timers waiting at once; more are refused with an error.
    static constexpr size_t kMaxTimers = 10000;

    explicit PageScriptEngine(IPageScriptHost& host);
    ~PageScriptEngine();
    PageScriptEngine(const PageScriptEngine&) = delete;
    PageScriptEngine& operator=(const PageScriptEngine&) = delete;

    // Runs global code (origin names it in errors). False when it does not compile, throws, is
    // stopped, or the engine runs nothing any more.
    bool Run(const std::wstring& code, const std::wstring& origin);
    // Runs the element's handler attribute ("onclick", "onload") with the element as this. False only
    // when the handler returned false: the action it handles is cancelled.
    bool RunHandler(HtmlNode& element, const std::wstring& attribute);
    // Runs the timers that are due.
    void RunTimers();
    // The host goes: nothing runs any more and nothing reaches the host.
    void Close();
    bool IsStopped() const { return m_stopped; }

private:
    friend struct PageScriptNatives;
    enum class StopReason { Time, Memory };
    struct Timer {
        DWORD due = 0;
        DWORD interval = 0;
        bool repeat = false;
    };
    class Entry;
    class OutsideScript;

    // Runs body(ctx) as a protected call; false when it threw.
    template <typename Body> bool Protect(Body&& body);
    bool Usable() const { return m_ctx != nullptr && !m_closed && !m_stopped; }
    void Stop(StopReason reason);
    bool TimedOut();
    void ScheduleTimers();
    // Throws into the calling script unless the engine still runs (after a call of the host).
    void ThrowIfCutOff(duk_hthread* ctx);

    void PushElement(duk_hthread* ctx, HtmlNode* node);
    HtmlNode* NodeAt(duk_hthread* ctx, int index);
    void PruneWrappers(duk_hthread* ctx);

    static void* Allocate(void* udata, size_t size);
    static void* Reallocate(void* udata, void* block, size_t size);
    static void Release(void* udata, void* block);
    friend int VelaScriptTimedOut(void* udata);

    IPageScriptHost* m_host;
    duk_hthread* m_ctx = nullptr;
    size_t m_memoryUsed = 0;
    bool m_closed = false;
    bool m_stopped = false;
    // A fatal error of the engine leaves its heap unsafe to free: it is then left as it is.
    bool m_heapBroken = false;
    // The clock of the innermost entry: it runs while script runs and stands while the host is called.
    DWORD m_deadline = 0;
    bool m_clockRunning = false;

    // Element wrappers: the key a wrapper carries names the node's handle; one wrapper per node.
    uint32_t m_nextKey = 0;
    std::unordered_map<uint32_t, std::shared_ptr<HtmlNode*>> m_handles;
    std::unordered_map<const HtmlNode*, uint32_t> m_keyOfNode;
    size_t m_pruneAt = 256;

    uint32_t m_nextTimer = 0;
    std::map<uint32_t, Timer> m_timers;
};
