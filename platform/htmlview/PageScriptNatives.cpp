/*
 * Binds the page's document, location, dialog boxes and timers into a Duktape heap. SetUp runs
 * once on a new heap. It stores the element prototype, the style proxies' handler, the location
 * object and the wrapper and timer tables in the global stash, then defines window, document,
 * location and the timer functions on the global object. Each native finds its engine through the
 * heap's allocator user data and checks through Live that the engine may still run. It then
 * resolves this, or a proxy's target, to a node through the engine's wrapper keys, and reports any
 * document change to the host afterwards. Calls that may wait on the host go through CallHost,
 * which stops the entry's clock with OutsideScript and unwinds the script if the engine was cut
 * off meanwhile.
 */
#include "platform/htmlview/PageScriptNatives.h"

#include "platform/htmlview/HtmlDocument.h"
#include "platform/htmlview/PageScriptEngine.h"
#include "platform/htmlview/PageScriptText.h"
#include "platform/htmlview/PageStyleAttribute.h"

#include <algorithm>
#include <cwchar>
#include <memory>
#include <utility>
#include <vector>

namespace {

// Every timer delay below this many milliseconds, zero included, is raised to it.
constexpr DWORD kMinTimerMs = 4;

// The text of the element's subtree in document order; innerText leaves out scripts and styles.
std::wstring TextOf(const HtmlNode& element, bool rendered) {
    // Walks depth-first with an explicit stack, pushing children in reverse so they pop in
    // document order; text nodes add their text. With rendered set, script and style elements
    // below the element are skipped whole, but the element itself is always walked, so innerText
    // of a script element still gives its code.
    std::wstring text;
    std::vector<const HtmlNode*> stack{&element};
    while (!stack.empty()) {
        const HtmlNode* node = stack.back();
        stack.pop_back();
        if (node->kind == HtmlNode::Kind::Text) {
            text += node->text;
            continue;
        }
        if (rendered && node != &element && (node->tag == L"script" || node->tag == L"style")) {
            continue;
        }
        for (auto it = node->children.rbegin(); it != node->children.rend(); ++it) {
            stack.push_back(it->get());
        }
    }
    return text;
}

// Collects the elements below scope in document order, never scope itself, since the walk starts
// from its children. The tag is compared exactly, so callers lowercase it first, and "*" matches
// every element. Non-element nodes are skipped together with anything under them.
void ElementsByTag(HtmlNode& scope, const std::wstring& tag, std::vector<HtmlNode*>& found) {
    std::vector<HtmlNode*> stack;
    for (auto it = scope.children.rbegin(); it != scope.children.rend(); ++it) {
        stack.push_back(it->get());
    }
    while (!stack.empty()) {
        HtmlNode* node = stack.back();
        stack.pop_back();
        if (node->kind != HtmlNode::Kind::Element) {
            continue;
        }
        if (tag == L"*" || node->tag == tag) {
            found.push_back(node);
        }
        for (auto it = node->children.rbegin(); it != node->children.rend(); ++it) {
            stack.push_back(it->get());
        }
    }
}

}  // namespace

// While the host is called the clock stands: a box may wait for the user, a link's command may run.
class PageScriptEngine::OutsideScript {
public:
    // Saves the time left on a running clock. The signed difference copes with GetTickCount
    // wrapping, and an overdue clock keeps 0: a deadline of 1000 at tick 1300 gives -300, so 0 is
    // saved and the entry resumes with no time left.
    explicit OutsideScript(PageScriptEngine& engine) : m_engine(engine), m_running(engine.m_clockRunning) {
        if (m_running) {
            const LONG left = static_cast<LONG>(engine.m_deadline - GetTickCount());
            m_left = left > 0 ? static_cast<DWORD>(left) : 0;
        }
        engine.m_clockRunning = false;
    }
    // Restarts the clock from the current tick with the saved time, so time spent in the host does
    // not count: 200 ms left before a 5 s box still leaves 200 ms afterwards. A clock that was
    // standing on entry stays standing.
    ~OutsideScript() {
        m_engine.m_clockRunning = m_running;
        if (m_running) {
            m_engine.m_deadline = GetTickCount() + m_left;
        }
    }
    OutsideScript(const OutsideScript&) = delete;
    OutsideScript& operator=(const OutsideScript&) = delete;

private:
    PageScriptEngine& m_engine;
    bool m_running;
    DWORD m_left = 0;
};

// A friend of the engine: it reads and changes the engine's elements, timers and clock.
struct PageScriptNatives {
    // The engine is the allocator's user data the heap was made with. No check is made here
    // whether it may still run, so natives that only clean up or report a change use this rather
    // than Live.
    static PageScriptEngine& Engine(duk_context* ctx) {
        duk_memory_functions functions{};
        duk_get_memory_functions(ctx, &functions);
        return *static_cast<PageScriptEngine*>(functions.udata);
    }

    // The engine, when it may still run and reach its host; else the script unwinds.
    static PageScriptEngine& Live(duk_context* ctx) {
        PageScriptEngine& engine = Engine(ctx);
        engine.ThrowIfCutOff(ctx);
        return engine;
    }

    // When NodeAt resolves no live node it gives null, which every caller treats as an element
    // that reads as empty and changes nothing.
    static HtmlNode* This(duk_context* ctx) {
        PageScriptEngine& engine = Live(ctx);
        duk_push_this(ctx);
        HtmlNode* node = engine.NodeAt(ctx, -1);
        duk_pop(ctx);
        return node;
    }

    // Skipped when the engine no longer has a host.
    static void Changed(PageScriptEngine& engine) {
        if (engine.m_host != nullptr) {
            engine.m_host->ScriptDocumentChanged();
        }
    }

    // Calls the host with the clock standing; afterwards the script goes on only if the engine still
    // runs (the host may have closed it, or another entry run into a bound meanwhile).
    template <typename Call> static auto CallHost(duk_context* ctx, Call&& call) {
        PageScriptEngine& engine = Live(ctx);
        // The lambda scopes OutsideScript so the clock runs again before the check below. The
        // host's result is kept, but it is lost if the engine was cut off, because ThrowIfCutOff
        // then unwinds the script.
        const auto result = [&] {
            PageScriptEngine::OutsideScript outside(engine);
            return call(*engine.m_host);
        }();
        engine.ThrowIfCutOff(ctx);
        return result;
    }

    // Element properties.
    enum Property { Id, ClassName, TagName, InnerHtml, InnerText, TextContent, Style };

    static duk_ret_t GetProperty(duk_context* ctx) {
        // The magic set by DefineAccessor picks the property, so one getter serves all eight
        // accessors, nodeName sharing TagName. Style is handled first because PushStyle copes with
        // a missing node itself.
        const int property = duk_get_current_magic(ctx);
        HtmlNode* node = This(ctx);
        if (property == Style) {
            return PushStyle(ctx, node);
        }
        if (node == nullptr) {
            duk_push_string(ctx, "");
            return 1;
        }
        switch (property) {
        case Id: PushText(ctx, node->Attribute(L"id")); break;
        case ClassName: PushText(ctx, node->Attribute(L"class")); break;
        case TagName:
            // A node with an empty tag reads as BODY.
            PushText(ctx, HtmlUpperCase(node->tag.empty() ? std::wstring(L"body") : node->tag));
            break;
        case InnerHtml: PushText(ctx, HtmlDocument::InnerHtml(*node)); break;
        case InnerText: PushText(ctx, TextOf(*node, true)); break;
        // TextContent: all text below, scripts and styles included.
        default: PushText(ctx, TextOf(*node, false)); break;
        }
        return 1;
    }

    static duk_ret_t SetProperty(duk_context* ctx) {
        const int property = duk_get_current_magic(ctx);
        // The value is converted before the node is looked up, because converting an object runs
        // its toString, which may itself change or free this element. Null becomes an empty string
        // rather than "null".
        const std::wstring value = duk_is_null(ctx, 0) ? std::wstring() : TextAt(ctx, 0);
        HtmlNode* node = This(ctx);
        if (node == nullptr || property == TagName || property == Style) {
            return 0;
        }
        switch (property) {
        case Id: node->SetAttribute(L"id", value); break;
        case ClassName: node->SetAttribute(L"class", value); break;
        case InnerHtml: HtmlDocument::SetInnerHtml(*node, value); break;
        // innerText and textContent: all children are dropped and, unless the value is empty,
        // replaced by one text node. Wrappers of the dropped nodes then read as empty.
        default: {
            node->children.clear();
            if (!value.empty()) {
                auto text = std::make_unique<HtmlNode>();
                text->text = value;
                text->parent = node;
                node->children.push_back(std::move(text));
            }
        }
        }
        Changed(Engine(ctx));
        return 0;
    }

    // element.style: one object per element, whose properties read and write the style attribute.
    static duk_ret_t PushStyle(duk_context* ctx, HtmlNode* node) {
        // The proxy is made once and kept on the wrapper under kStyle, so element.style ===
        // element.style holds. Its target carries a copy of the wrapper's key, which lets StyleGet
        // and StyleSet resolve the element from the target alone. For a missing node a fresh plain
        // object is returned on each read, and writes to it reach nothing.
        if (node == nullptr) {
            duk_push_object(ctx);
            return 1;
        }
        duk_push_this(ctx);
        if (duk_get_prop_string(ctx, -1, kStyle)) {
            return 1;
        }
        duk_pop(ctx);
        duk_push_object(ctx);  // the proxy's target carries the element's key
        duk_get_prop_string(ctx, -2, kKey);
        duk_put_prop_string(ctx, -2, kKey);
        duk_push_global_stash(ctx);
        duk_get_prop_string(ctx, -1, kStyleHandler);
        duk_remove(ctx, -2);
        // Stack here: this, target, handler. duk_push_proxy consumes the last two and leaves the
        // proxy, a copy of which is then stored on this before the proxy is returned.
        duk_push_proxy(ctx, 0);
        duk_dup_top(ctx);
        duk_put_prop_string(ctx, -3, kStyle);
        return 1;
    }

    static duk_ret_t StyleGet(duk_context* ctx) {
        // The proxy's get trap, with the target at 0 and the property key at 1. Symbol and
        // non-string keys yield undefined; cssText reads the whole style attribute, and any other
        // name reads one declaration of it.
        PageScriptEngine& engine = Live(ctx);
        if (!duk_is_string(ctx, 1) || duk_is_symbol(ctx, 1)) {
            return 0;
        }
        const std::wstring name = TextAt(ctx, 1);
        HtmlNode* node = engine.NodeAt(ctx, 0);
        if (node == nullptr) {
            duk_push_string(ctx, "");
            return 1;
        }
        PushText(ctx, name == L"cssText" ? node->Attribute(L"style") : StyleValue(*node, CssPropertyName(name)));
        return 1;
    }

    static duk_ret_t StyleSet(duk_context* ctx) {
        // The proxy's set trap. True is pushed first so that every path, ignored keys and missing
        // elements included, reports the assignment as done; a false result would make the
        // assignment throw in strict code. cssText replaces the whole attribute.
        PageScriptEngine& engine = Live(ctx);
        duk_push_true(ctx);
        if (!duk_is_string(ctx, 1) || duk_is_symbol(ctx, 1)) {
            return 1;
        }
        const std::wstring name = TextAt(ctx, 1);
        const std::wstring value = TextAt(ctx, 2);
        HtmlNode* node = engine.NodeAt(ctx, 0);
        if (node == nullptr) {
            return 1;
        }
        if (name == L"cssText") {
            node->SetAttribute(L"style", value);
        } else {
            SetStyleValue(*node, CssPropertyName(name), value);
        }
        Changed(engine);
        return 1;
    }

    static duk_ret_t GetAttribute(duk_context* ctx) {
        // Names are lowercased, so getAttribute("ID") reads id. An absent attribute gives null,
        // which keeps it apart from an empty value.
        const std::wstring name = HtmlLowerCase(TextAt(ctx, 0));
        HtmlNode* node = This(ctx);
        if (node == nullptr || !node->HasAttribute(name)) {
            duk_push_null(ctx);
        } else {
            PushText(ctx, node->Attribute(name));
        }
        return 1;
    }

    static duk_ret_t HasAttribute(duk_context* ctx) {
        const std::wstring name = HtmlLowerCase(TextAt(ctx, 0));
        HtmlNode* node = This(ctx);
        duk_push_boolean(ctx, node != nullptr && node->HasAttribute(name));
        return 1;
    }

    static duk_ret_t SetAttribute(duk_context* ctx) {
        // An empty name, as from setAttribute("", x), changes nothing.
        const std::wstring name = HtmlLowerCase(TextAt(ctx, 0));
        const std::wstring value = TextAt(ctx, 1);
        HtmlNode* node = This(ctx);
        if (node != nullptr && !name.empty()) {
            node->SetAttribute(name, value);
            Changed(Engine(ctx));
        }
        return 0;
    }

    static duk_ret_t RemoveAttribute(duk_context* ctx) {
        // The host hears of a change even when the attribute was not there.
        const std::wstring name = HtmlLowerCase(TextAt(ctx, 0));
        HtmlNode* node = This(ctx);
        if (node != nullptr) {
            node->RemoveAttribute(name);
            Changed(Engine(ctx));
        }
        return 0;
    }

    static duk_ret_t InsertAdjacentHtml(duk_context* ctx) {
        const std::wstring where = TextAt(ctx, 0);
        const std::wstring html = TextAt(ctx, 1);
        HtmlNode* node = This(ctx);
        if (node == nullptr) {
            return 0;
        }
        // A page without a body element: after "the body" is the end of the page.
        const bool pageEnd = node->parent == nullptr && _wcsicmp(where.c_str(), L"afterend") == 0;
        // A parentless node has nothing after it, so afterend becomes beforeend, which puts the
        // HTML at the end of the node's children. Other positions, and their letter case, are left
        // to HtmlDocument, and a position it rejects throws an Error.
        if (!HtmlDocument::InsertAdjacentHtml(*node, pageEnd ? std::wstring(L"beforeend") : where, html)) {
            return duk_error(ctx, DUK_ERR_ERROR, "insertAdjacentHTML: invalid position");
        }
        Changed(Engine(ctx));
        return 0;
    }

    static void PushElements(duk_context* ctx, const std::vector<HtmlNode*>& nodes) {
        // Builds a plain array in the given order. PushElement keeps one wrapper per node, so two
        // calls that find the same element give the same object.
        PageScriptEngine& engine = Engine(ctx);
        duk_push_array(ctx);
        for (size_t i = 0; i < nodes.size(); ++i) {
            engine.PushElement(ctx, nodes[i]);
            duk_put_prop_index(ctx, -2, static_cast<duk_uarridx_t>(i));
        }
    }

    static duk_ret_t ElementGetElementsByTagName(duk_context* ctx) {
        const std::wstring tag = HtmlLowerCase(TextAt(ctx, 0));
        HtmlNode* node = This(ctx);
        std::vector<HtmlNode*> found;
        if (node != nullptr) {
            ElementsByTag(*node, tag, found);
        }
        PushElements(ctx, found);
        return 1;
    }

    // document.
    static duk_ret_t GetElementById(duk_context* ctx) {
        // The id is converted before Live, so any toString run by the conversion has finished when
        // the engine is checked.
        const std::wstring id = TextAt(ctx, 0);
        PageScriptEngine& engine = Live(ctx);
        engine.PushElement(ctx, engine.m_host->ScriptDocument().FindById(id));
        return 1;
    }

    static duk_ret_t DocumentGetElementsByTagName(duk_context* ctx) {
        const std::wstring tag = HtmlLowerCase(TextAt(ctx, 0));
        PageScriptEngine& engine = Live(ctx);
        std::vector<HtmlNode*> found;
        ElementsByTag(engine.m_host->ScriptDocument().Root(), tag, found);
        PushElements(ctx, found);
        return 1;
    }

    static duk_ret_t GetBody(duk_context* ctx) {
        PageScriptEngine& engine = Live(ctx);
        engine.PushElement(ctx, &engine.m_host->ScriptDocument().Body());
        return 1;
    }

    // location and window.
    static duk_ret_t GetHref(duk_context* ctx) {
        // Reads the host directly, without stopping the clock, unlike SetHref.
        PushText(ctx, Live(ctx).m_host->ScriptLocation());
        return 1;
    }

    static duk_ret_t SetHref(duk_context* ctx) {
        // Serves as the setter of location.href, of location and of document.location, so each
        // assignment asks the host to navigate. If the host closes the engine while navigating,
        // the script unwinds instead of going on.
        const std::wstring href = TextAt(ctx, 0);
        CallHost(ctx, [&](IPageScriptHost& host) {
            host.ScriptNavigate(href);
            return true;
        });
        return 0;
    }

    static duk_ret_t GetLocation(duk_context* ctx) {
        // Every read, through location or document.location, gives the same stashed object.
        duk_push_global_stash(ctx);
        duk_get_prop_string(ctx, -1, kLocation);
        return 1;
    }

    static duk_ret_t Alert(duk_context* ctx) {
        // A missing argument shows an empty box rather than the word undefined.
        const std::wstring text = duk_is_undefined(ctx, 0) ? std::wstring() : TextAt(ctx, 0);
        CallHost(ctx, [&](IPageScriptHost& host) {
            host.ScriptAlert(text);
            return true;
        });
        return 0;
    }

    static duk_ret_t Confirm(duk_context* ctx) {
        const std::wstring text = duk_is_undefined(ctx, 0) ? std::wstring() : TextAt(ctx, 0);
        const bool yes = CallHost(ctx, [&](IPageScriptHost& host) { return host.ScriptConfirm(text); });
        duk_push_boolean(ctx, yes);
        return 1;
    }

    // setTimeout (magic 0) and setInterval (magic 1): (function or code, delay, arguments...).
    static duk_ret_t StartTimer(duk_context* ctx) {
        PageScriptEngine& engine = Live(ctx);
        const duk_idx_t count = duk_get_top(ctx);
        // The limit is checked before anything is converted or stored, so a refused call leaves no
        // trace.
        if (engine.m_timers.size() >= PageScriptEngine::kMaxTimers) {
            return duk_error(ctx, DUK_ERR_RANGE_ERROR, "too many timers");
        }
        const double delay = count > 1 ? duk_to_number(ctx, 1) : 0;
        // Without arguments, the callback is empty code.
        if (count == 0) {
            duk_push_string(ctx, "");
        } else {
            // A callback that is not a function is converted to its string in place, to be run as
            // code when due.
            if (!duk_is_function(ctx, 0)) {
                duk_to_string(ctx, 0);  // code to run
            }
            duk_dup(ctx, 0);
        }
        // Ids start at 1, which ClearTimer's lower bound relies on.
        const uint32_t id = ++engine.m_nextTimer;
        // The array is pushed above the callback copy and the two are swapped, so putting index 0
        // moves the callback into it. Extra arguments from stack index 2 on follow at array index
        // 1, 2 and so on.
        duk_push_array(ctx);  // [callback, arguments...]
        duk_swap_top(ctx, -2);
        duk_put_prop_index(ctx, -2, 0);
        for (duk_idx_t i = 2; i < count; ++i) {
            duk_dup(ctx, i);
            duk_put_prop_index(ctx, -2, static_cast<duk_uarridx_t>(i - 1));
        }
        // The array is kept in the stash's timer table under the timer's id, which keeps the
        // callback and its arguments reachable until the timer is cleared.
        duk_push_global_stash(ctx);
        duk_get_prop_string(ctx, -1, kTimers);
        duk_dup(ctx, -3);
        duk_put_prop_index(ctx, -2, id);
        PageScriptEngine::Timer timer;
        // The delay is truncated to whole milliseconds. NaN, negatives and values from 0x7FFFFFFF
        // up fail the test and become 0, and then the floor applies: 1.7 gives 4, 100 stays 100,
        // and -5 gives 4.
        timer.interval = delay > 0 && delay < 0x7FFFFFFF ? static_cast<DWORD>(delay) : 0;
        timer.interval = std::max(timer.interval, kMinTimerMs);
        timer.repeat = duk_get_current_magic(ctx) == 1;
        timer.due = GetTickCount() + timer.interval;
        engine.m_timers[id] = timer;
        // Lets the host know of the new timer through ScheduleTimers.
        engine.ScheduleTimers();
        duk_push_uint(ctx, id);
        return 1;
    }

    static duk_ret_t ClearTimer(duk_context* ctx) {
        // Uses Engine rather than Live, so it does not throw when the engine is cut off.
        // Non-numbers and values outside 1 to 0xFFFFFFFF are ignored, and a fraction is truncated,
        // so clearTimeout(3.9) clears timer 3. An unknown id changes nothing; a known one loses
        // both its schedule entry and its stashed callback.
        PageScriptEngine& engine = Engine(ctx);
        if (!duk_is_number(ctx, 0)) {
            return 0;
        }
        const double value = duk_get_number(ctx, 0);
        if (value < 1 || value > 0xFFFFFFFF) {
            return 0;
        }
        const uint32_t id = static_cast<uint32_t>(value);
        if (engine.m_timers.erase(id) > 0) {
            duk_push_global_stash(ctx);
            duk_get_prop_string(ctx, -1, kTimers);
            duk_del_prop_index(ctx, -1, id);
            engine.ScheduleTimers();
        }
        return 0;
    }

    // Heap set-up: the global names, the element prototype and the stash's tables.
    static void DefineAccessor(duk_context* ctx, const char* name, duk_c_function getter, duk_c_function setter,
                               int magic) {
        // The object sits just below the name: with a setter the stack is object, name, getter,
        // setter, hence -4, and without one it is -3. Getter and setter carry the same magic,
        // which picks the property in GetProperty and SetProperty.
        duk_push_string(ctx, name);
        duk_push_c_function(ctx, getter, 0);
        duk_set_magic(ctx, -1, magic);
        duk_uint_t flags = DUK_DEFPROP_HAVE_GETTER | DUK_DEFPROP_SET_CONFIGURABLE | DUK_DEFPROP_SET_ENUMERABLE;
        if (setter != nullptr) {
            duk_push_c_function(ctx, setter, 1);
            duk_set_magic(ctx, -1, magic);
            flags |= DUK_DEFPROP_HAVE_SETTER;
        }
        duk_def_prop(ctx, setter != nullptr ? -4 : -3, flags);
    }

    static void DefineFunction(duk_context* ctx, const char* name, duk_c_function function, duk_idx_t arguments,
                               int magic = 0) {
        // Puts the function on the object at the top of the stack; magic defaults to 0.
        duk_push_c_function(ctx, function, arguments);
        duk_set_magic(ctx, -1, magic);
        duk_put_prop_string(ctx, -2, name);
    }

    static duk_ret_t SetUp(duk_context* ctx, void*) {
        // The stash stays at the bottom while the prototype, the style handler and the location
        // object are each built on top of it and stored there; then the global object is filled
        // the same way. Both are popped, so the call leaves the stack as it found it.
        duk_push_global_stash(ctx);
        duk_push_object(ctx);
        duk_put_prop_string(ctx, -2, kWrappers);
        duk_push_object(ctx);
        duk_put_prop_string(ctx, -2, kTimers);

        duk_push_object(ctx);  // the element prototype
        const struct {
            const char* name;
            int property;
            bool writable;
        } properties[] = {
            {"id", Id, true},
            {"className", ClassName, true},
            {"tagName", TagName, false},
            {"nodeName", TagName, false},
            {"innerHTML", InnerHtml, true},
            {"innerText", InnerText, true},
            {"textContent", TextContent, true},
            {"style", Style, false},
        };
        // Read-only entries get no setter, so assigning tagName, nodeName or style is ignored in
        // non-strict code and is a TypeError in strict code.
        for (const auto& property : properties) {
            DefineAccessor(ctx, property.name, GetProperty, property.writable ? SetProperty : nullptr,
                           property.property);
        }
        DefineFunction(ctx, "getAttribute", GetAttribute, 1);
        DefineFunction(ctx, "setAttribute", SetAttribute, 2);
        DefineFunction(ctx, "removeAttribute", RemoveAttribute, 1);
        DefineFunction(ctx, "hasAttribute", HasAttribute, 1);
        DefineFunction(ctx, "insertAdjacentHTML", InsertAdjacentHtml, 2);
        DefineFunction(ctx, "getElementsByTagName", ElementGetElementsByTagName, 1);
        duk_put_prop_string(ctx, -2, kElementProto);

        duk_push_object(ctx);  // the style proxies' handler
        // Trap arguments: get takes target, key and receiver; set adds the value before the
        // receiver.
        DefineFunction(ctx, "get", StyleGet, 3);
        DefineFunction(ctx, "set", StyleSet, 4);
        duk_put_prop_string(ctx, -2, kStyleHandler);

        duk_push_object(ctx);  // location
        DefineAccessor(ctx, "href", GetHref, SetHref, 0);
        // toString returns the href, so location used in a string gives the page's target.
        DefineFunction(ctx, "toString", GetHref, 0);
        duk_put_prop_string(ctx, -2, kLocation);
        duk_pop(ctx);

        duk_push_global_object(ctx);
        duk_push_global_object(ctx);
        // window is the global object itself, so window.alert and alert are one function.
        duk_put_prop_string(ctx, -2, "window");
        duk_push_object(ctx);  // document
        DefineFunction(ctx, "getElementById", GetElementById, 1);
        DefineFunction(ctx, "getElementsByTagName", DocumentGetElementsByTagName, 1);
        DefineAccessor(ctx, "body", GetBody, nullptr, 0);
        // document.location and the global location both read the one stashed object, and both
        // setters navigate.
        DefineAccessor(ctx, "location", GetLocation, SetHref, 0);
        duk_put_prop_string(ctx, -2, "document");
        DefineAccessor(ctx, "location", GetLocation, SetHref, 0);
        DefineFunction(ctx, "alert", Alert, 1);
        DefineFunction(ctx, "confirm", Confirm, 1);
        DefineFunction(ctx, "setTimeout", StartTimer, DUK_VARARGS, 0);
        DefineFunction(ctx, "setInterval", StartTimer, DUK_VARARGS, 1);
        DefineFunction(ctx, "clearTimeout", ClearTimer, 1);
        DefineFunction(ctx, "clearInterval", ClearTimer, 1);
        duk_pop(ctx);
        return 0;
    }
};

duk_ret_t SetUpPageScriptNatives(duk_context* ctx, void* udata) {
    // Forwards to SetUp, which reaches the engine's private members as a friend.
    return PageScriptNatives::SetUp(ctx, udata);
}
