#include "platform/htmlview/PageScriptEngine.h"

#include "foundation/CBaseDebug.h"
#include "platform/htmlview/duktape/DuktapeConfig.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <cwctype>
#include <utility>
#include <vector>

static_assert(sizeof(wchar_t) == 2, "page texts are UTF-16");

namespace {

// A script level may need this much stack: recursion deeper than the thread's stack minus this is
// refused. The layout and parser that the script's host calls run within it too.
constexpr uintptr_t kStackReserve = 512 * 1024;
// Each block carries its size ahead of it, so that the cap counts what is freed; the block keeps the
// allocator's alignment.
constexpr size_t kBlockHeader = 16;
static_assert(kBlockHeader >= sizeof(size_t) && kBlockHeader % alignof(double) == 0, "a block header keeps alignment");
constexpr DWORD kMinTimerMs = 4;

const char kKey[] = DUK_HIDDEN_SYMBOL("key");
const char kStyle[] = DUK_HIDDEN_SYMBOL("style");
const char kWrappers[] = DUK_HIDDEN_SYMBOL("wrappers");
const char kElementProto[] = DUK_HIDDEN_SYMBOL("elementProto");
const char kStyleHandler[] = DUK_HIDDEN_SYMBOL("styleHandler");
const char kTimers[] = DUK_HIDDEN_SYMBOL("timers");
const char kLocation[] = DUK_HIDDEN_SYMBOL("location");

// Texts go into the engine as CESU-8: each UTF-16 unit on its own, so that a script sees the
// surrogate pairs it would see in a browser.
std::string ToEngineText(const std::wstring& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 2);
    for (wchar_t c : text) {
        const unsigned u = static_cast<unsigned>(static_cast<uint16_t>(c));
        if (u < 0x80) {
            out += static_cast<char>(u);
        } else if (u < 0x800) {
            out += static_cast<char>(0xC0 | (u >> 6));
            out += static_cast<char>(0x80 | (u & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (u >> 12));
            out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    return out;
}

std::wstring FromEngineText(const char* bytes, size_t size) {
    std::wstring out;
    out.reserve(size);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    size_t i = 0;
    while (i < size) {
        const unsigned b = p[i];
        size_t length = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        bool valid = length > 0 && i + length <= size;
        for (size_t k = 1; valid && k < length; ++k) {
            valid = (p[i + k] & 0xC0) == 0x80;
        }
        if (!valid) {
            out += L'\xFFFD';
            ++i;
            continue;
        }
        unsigned long code = length == 1 ? b : length == 2 ? (b & 0x1F) : length == 3 ? (b & 0x0F) : (b & 0x07);
        for (size_t k = 1; k < length; ++k) {
            code = (code << 6) | (p[i + k] & 0x3F);
        }
        if (code >= 0x10000 && code <= 0x10FFFF) {
            code -= 0x10000;
            out += static_cast<wchar_t>(0xD800 + (code >> 10));
            out += static_cast<wchar_t>(0xDC00 + (code & 0x3FF));
        } else {
            out += code > 0x10FFFF ? L'\xFFFD' : static_cast<wchar_t>(code);
        }
        i += length;
    }
    return out;
}

void PushText(duk_context* ctx, const std::wstring& text) {
    const std::string bytes = ToEngineText(text);
    duk_push_lstring(ctx, bytes.data(), bytes.size());
}

// The value as a script's String() gives it (which may run the value's own toString).
std::wstring TextAt(duk_context* ctx, duk_idx_t index) {
    duk_size_t size = 0;
    const char* bytes = duk_to_lstring(ctx, index, &size);
    return FromEngineText(bytes, size);
}

std::wstring Trim(const std::wstring& text) {
    size_t begin = 0, end = text.size();
    while (begin < end && iswspace(text[begin])) {
        ++begin;
    }
    while (end > begin && iswspace(text[end - 1])) {
        --end;
    }
    return text.substr(begin, end - begin);
}

// A style property as a script names it ("backgroundColor") to the name in the attribute.
std::wstring CssPropertyName(const std::wstring& name) {
    if (name == L"cssFloat" || name == L"styleFloat") {
        return L"float";
    }
    std::wstring css;
    for (wchar_t c : name) {
        if (c >= L'A' && c <= L'Z') {
            css += L'-';
            css += static_cast<wchar_t>(c - L'A' + L'a');
        } else {
            css += c;
        }
    }
    return css;
}

// The declarations of a style attribute, in order, as written.
std::vector<std::pair<std::wstring, std::wstring>> StyleDeclarations(const std::wstring& style) {
    std::vector<std::pair<std::wstring, std::wstring>> declarations;
    size_t start = 0;
    while (start <= style.size()) {
        size_t end = style.find(L';', start);
        if (end == std::wstring::npos) {
            end = style.size();
        }
        const std::wstring part = style.substr(start, end - start);
        const size_t colon = part.find(L':');
        if (colon != std::wstring::npos) {
            const std::wstring name = HtmlLowerCase(Trim(part.substr(0, colon)));
            if (!name.empty()) {
                declarations.emplace_back(name, Trim(part.substr(colon + 1)));
            }
        }
        start = end + 1;
    }
    return declarations;
}

std::wstring StyleValue(const HtmlNode& element, const std::wstring& property) {
    std::wstring value;
    for (const auto& declaration : StyleDeclarations(element.Attribute(L"style"))) {
        if (declaration.first == property) {
            value = declaration.second;
        }
    }
    return value;
}

// An empty value removes the property, as a browser does.
void SetStyleValue(HtmlNode& element, const std::wstring& property, const std::wstring& value) {
    std::wstring style;
    for (const auto& declaration : StyleDeclarations(element.Attribute(L"style"))) {
        if (declaration.first != property) {
            style += declaration.first + L": " + declaration.second + L"; ";
        }
    }
    if (!Trim(value).empty()) {
        style += property + L": " + Trim(value) + L";";
    }
    style = Trim(style);
    if (style.empty()) {
        element.RemoveAttribute(L"style");
    } else {
        element.SetAttribute(L"style", style);
    }
}

// The text of the element's subtree in document order; innerText leaves out scripts and styles.
std::wstring TextOf(const HtmlNode& element, bool rendered) {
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

} // namespace

int VelaScriptTimedOut(void* udata) {
    return static_cast<PageScriptEngine*>(udata)->TimedOut() ? 1 : 0;
}

int VelaScriptMustUnwind(void* udata) {
    static thread_local uintptr_t floor = 0;
    volatile char here = 0;
    const uintptr_t at = reinterpret_cast<uintptr_t>(&here);
    if (floor == 0) {
        MEMORY_BASIC_INFORMATION info{};
        VirtualQuery(const_cast<char*>(&here), &info, sizeof(info));
        floor = reinterpret_cast<uintptr_t>(info.AllocationBase) + kStackReserve;
    }
    return at < floor || VelaScriptTimedOut(udata) != 0 ? 1 : 0;
}

// The clock of one entry: it starts with the entry, and the one it interrupted goes on afterwards.
class PageScriptEngine::Entry {
public:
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

// While the host is called the clock stands: a box may wait for the user, a link's command may run.
class PageScriptEngine::OutsideScript {
public:
    explicit OutsideScript(PageScriptEngine& engine) : m_engine(engine), m_running(engine.m_clockRunning) {
        if (m_running) {
            const LONG left = static_cast<LONG>(engine.m_deadline - GetTickCount());
            m_left = left > 0 ? static_cast<DWORD>(left) : 0;
        }
        engine.m_clockRunning = false;
    }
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

// The functions and accessors a script calls; each finds its engine through the heap's user data.
struct PageScriptNatives {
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

    static HtmlNode* This(duk_context* ctx) {
        PageScriptEngine& engine = Live(ctx);
        duk_push_this(ctx);
        HtmlNode* node = engine.NodeAt(ctx, -1);
        duk_pop(ctx);
        return node;
    }

    static void Changed(PageScriptEngine& engine) {
        if (engine.m_host != nullptr) {
            engine.m_host->ScriptDocumentChanged();
        }
    }

    // Calls the host with the clock standing; afterwards the script goes on only if the engine still
    // runs (the host may have closed it, or another entry run into a bound meanwhile).
    template <typename Call> static auto CallHost(duk_context* ctx, Call&& call) {
        PageScriptEngine& engine = Live(ctx);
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
            PushText(ctx, HtmlUpperCase(node->tag.empty() ? std::wstring(L"body") : node->tag));
            break;
        case InnerHtml: PushText(ctx, HtmlDocument::InnerHtml(*node)); break;
        case InnerText: PushText(ctx, TextOf(*node, true)); break;
        default: PushText(ctx, TextOf(*node, false)); break;
        }
        return 1;
    }

    static duk_ret_t SetProperty(duk_context* ctx) {
        const int property = duk_get_current_magic(ctx);
        const std::wstring value = duk_is_null(ctx, 0) ? std::wstring() : TextAt(ctx, 0);
        HtmlNode* node = This(ctx);
        if (node == nullptr || property == TagName || property == Style) {
            return 0;
        }
        switch (property) {
        case Id: node->SetAttribute(L"id", value); break;
        case ClassName: node->SetAttribute(L"class", value); break;
        case InnerHtml: HtmlDocument::SetInnerHtml(*node, value); break;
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
        duk_push_proxy(ctx, 0);
        duk_dup_top(ctx);
        duk_put_prop_string(ctx, -3, kStyle);
        return 1;
    }

    static duk_ret_t StyleGet(duk_context* ctx) {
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
        if (!HtmlDocument::InsertAdjacentHtml(*node, pageEnd ? std::wstring(L"beforeend") : where, html)) {
            return duk_error(ctx, DUK_ERR_ERROR, "insertAdjacentHTML: invalid position");
        }
        Changed(Engine(ctx));
        return 0;
    }

    static void PushElements(duk_context* ctx, const std::vector<HtmlNode*>& nodes) {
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
        PushText(ctx, Live(ctx).m_host->ScriptLocation());
        return 1;
    }

    static duk_ret_t SetHref(duk_context* ctx) {
        const std::wstring href = TextAt(ctx, 0);
        CallHost(ctx, [&](IPageScriptHost& host) {
            host.ScriptNavigate(href);
            return true;
        });
        return 0;
    }

    static duk_ret_t GetLocation(duk_context* ctx) {
        duk_push_global_stash(ctx);
        duk_get_prop_string(ctx, -1, kLocation);
        return 1;
    }

    static duk_ret_t Alert(duk_context* ctx) {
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
        if (engine.m_timers.size() >= PageScriptEngine::kMaxTimers) {
            return duk_error(ctx, DUK_ERR_RANGE_ERROR, "too many timers");
        }
        const double delay = count > 1 ? duk_to_number(ctx, 1) : 0;
        if (count == 0) {
            duk_push_string(ctx, "");
        } else {
            if (!duk_is_function(ctx, 0)) {
                duk_to_string(ctx, 0);  // code to run
            }
            duk_dup(ctx, 0);
        }
        const uint32_t id = ++engine.m_nextTimer;
        duk_push_array(ctx);  // [callback, arguments...]
        duk_swap_top(ctx, -2);
        duk_put_prop_index(ctx, -2, 0);
        for (duk_idx_t i = 2; i < count; ++i) {
            duk_dup(ctx, i);
            duk_put_prop_index(ctx, -2, static_cast<duk_uarridx_t>(i - 1));
        }
        duk_push_global_stash(ctx);
        duk_get_prop_string(ctx, -1, kTimers);
        duk_dup(ctx, -3);
        duk_put_prop_index(ctx, -2, id);
        PageScriptEngine::Timer timer;
        timer.interval = delay > 0 && delay < 0x7FFFFFFF ? static_cast<DWORD>(delay) : 0;
        timer.interval = std::max(timer.interval, kMinTimerMs);
        timer.repeat = duk_get_current_magic(ctx) == 1;
        timer.due = GetTickCount() + timer.interval;
        engine.m_timers[id] = timer;
        engine.ScheduleTimers();
        duk_push_uint(ctx, id);
        return 1;
    }

    static duk_ret_t ClearTimer(duk_context* ctx) {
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
        duk_push_c_function(ctx, function, arguments);
        duk_set_magic(ctx, -1, magic);
        duk_put_prop_string(ctx, -2, name);
    }

    static duk_ret_t SetUp(duk_context* ctx, void*) {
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
        DefineFunction(ctx, "get", StyleGet, 3);
        DefineFunction(ctx, "set", StyleSet, 4);
        duk_put_prop_string(ctx, -2, kStyleHandler);

        duk_push_object(ctx);  // location
        DefineAccessor(ctx, "href", GetHref, SetHref, 0);
        DefineFunction(ctx, "toString", GetHref, 0);
        duk_put_prop_string(ctx, -2, kLocation);
        duk_pop(ctx);

        duk_push_global_object(ctx);
        duk_push_global_object(ctx);
        duk_put_prop_string(ctx, -2, "window");
        duk_push_object(ctx);  // document
        DefineFunction(ctx, "getElementById", GetElementById, 1);
        DefineFunction(ctx, "getElementsByTagName", DocumentGetElementsByTagName, 1);
        DefineAccessor(ctx, "body", GetBody, nullptr, 0);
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

PageScriptEngine::PageScriptEngine(IPageScriptHost& host) : m_host(&host) {
    m_ctx = duk_create_heap(Allocate, Reallocate, Release, this, nullptr);
    if (m_ctx == nullptr) {
        return;
    }
    try {
        if (duk_safe_call(m_ctx, PageScriptNatives::SetUp, nullptr, 0, 1) != DUK_EXEC_SUCCESS) {
            m_stopped = true;
        }
        duk_pop(m_ctx);
    } catch (const std::exception&) {
        m_stopped = m_heapBroken = true;
    }
}

PageScriptEngine::~PageScriptEngine() {
    if (m_ctx != nullptr && !m_heapBroken) {
        duk_destroy_heap(m_ctx);
    }
}

template <typename Body> bool PageScriptEngine::Protect(Body&& body) {
    if (!Usable()) {
        return false;
    }
    struct Call {
        Body* body;
    } call{&body};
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
        PushText(ctx, origin);
        duk_compile_lstring_filename(ctx, 0, source.data(), source.size());
        duk_call(ctx, 0);
    });
}

bool PageScriptEngine::RunHandler(HtmlNode& element, const std::wstring& attribute) {
    if (!element.HasAttribute(attribute)) {
        return true;
    }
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
        goOn = !(duk_is_boolean(ctx, -1) && !duk_get_boolean(ctx, -1));
    });
    return goOn;
}

void PageScriptEngine::RunTimers() {
    if (!Usable()) {
        return;
    }
    const DWORD now = GetTickCount();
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
        if (!Usable() || found == m_timers.end()) {
            continue;
        }
        const bool repeat = found->second.repeat;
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
                duk_del_prop_index(ctx, -2, id);
            }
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
                duk_size_t size = 0;
                const char* code = duk_to_lstring(ctx, -1, &size);
                const std::string source(code, size);
                duk_push_string(ctx, "setTimeout");
                duk_compile_lstring_filename(ctx, 0, source.data(), source.size());
                duk_call(ctx, 0);
            }
        });
    }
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
    LONG next = LONG_MAX;
    for (const auto& timer : m_timers) {
        next = std::min(next, static_cast<LONG>(timer.second.due - now));
    }
    m_host->ScriptTimersDue(static_cast<DWORD>(std::max<LONG>(next, 0)));
}

void PageScriptEngine::Close() {
    m_closed = true;
    m_host = nullptr;
    m_timers.clear();
}

void PageScriptEngine::Stop(StopReason reason) {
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
    if (m_clockRunning && static_cast<LONG>(GetTickCount() - m_deadline) >= 0) {
        Stop(StopReason::Time);
        return true;
    }
    return false;
}

void PageScriptEngine::ThrowIfCutOff(duk_context* ctx) {
    if (m_closed || m_stopped || m_host == nullptr) {
        duk_error(ctx, DUK_ERR_RANGE_ERROR, m_closed ? "the page is gone" : "execution timeout");
    }
}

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
    if (m_handles.size() >= m_pruneAt) {
        PruneWrappers(ctx);
    }
    const uint32_t key = ++m_nextKey;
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
    if (size > kMemoryLimit - std::min(engine->m_memoryUsed, kMemoryLimit)) {
        engine->Stop(StopReason::Memory);
        return nullptr;
    }
    auto* block = static_cast<unsigned char*>(malloc(size + kBlockHeader));
    if (block == nullptr) {
        return nullptr;
    }
    *reinterpret_cast<size_t*>(block) = size;
    engine->m_memoryUsed += size;
    return block + kBlockHeader;
}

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
    engine->m_memoryUsed = engine->m_memoryUsed - oldSize + size;
    return grown + kBlockHeader;
}

void PageScriptEngine::Release(void* udata, void* block) {
    if (block == nullptr) {
        return;
    }
    auto* engine = static_cast<PageScriptEngine*>(udata);
    unsigned char* start = static_cast<unsigned char*>(block) - kBlockHeader;
    engine->m_memoryUsed -= *reinterpret_cast<size_t*>(start);
    free(start);
}
