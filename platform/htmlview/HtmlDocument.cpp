/*
 * Builds a tree of HtmlNode elements and text from HTML text, edits it, and writes it back out as
 * HTML. TreeBuilder reads the text once, keeping a stack of open elements whose bottom entry is
 * the node being filled; each tag, text run or entity becomes a child of the stack's top, and p,
 * li, dt/dd, tr, td/th and option are closed implicitly. Serialise and HtmlNode's destructor both
 * walk subtrees with explicit stacks rather than recursion. HtmlDocument's lookups share FindNode,
 * a document-order search over elements. DecodePageBytes turns raw page bytes into the text that
 * Parse takes.
 */
#include "platform/htmlview/HtmlDocument.h"

#include <windows.h>

#include <algorithm>
#include <cwctype>

std::wstring HtmlLowerCase(std::wstring text) {
    for (wchar_t& c : text) {
        if (c >= L'A' && c <= L'Z') {
            c = static_cast<wchar_t>(c - L'A' + L'a');
        }
    }
    return text;
}

std::wstring HtmlUpperCase(std::wstring text) {
    for (wchar_t& c : text) {
        if (c >= L'a' && c <= L'z') {
            c = static_cast<wchar_t>(c - L'a' + L'A');
        }
    }
    return text;
}

namespace {

bool IsOneOf(const std::wstring& tag, std::initializer_list<const wchar_t*> names) {
    for (const wchar_t* name : names) {
        if (tag == name) {
            return true;
        }
    }
    return false;
}

bool IsVoidTag(const std::wstring& tag) {
    return IsOneOf(tag, {L"br", L"img", L"hr", L"meta", L"link", L"input", L"base", L"col", L"area", L"param",
                         L"source", L"wbr", L"embed", L"keygen", L"track"});
}

// Their content is text up to the matching end tag.
bool IsRawTextTag(const std::wstring& tag) {
    return IsOneOf(tag, {L"script", L"style", L"title", L"textarea", L"xmp"});
}

// Content not decoded and not escaped again when serialised.
bool IsVerbatimTag(const std::wstring& tag) { return IsOneOf(tag, {L"script", L"style", L"xmp"}); }

// Start tags that close an open p first when it is the current element (see StartTag).
bool ClosesParagraph(const std::wstring& tag) {
    return IsOneOf(tag, {L"p", L"div", L"h1", L"h2", L"h3", L"h4", L"h5", L"h6", L"ul", L"ol", L"dl", L"table",
                         L"pre", L"blockquote", L"hr", L"form", L"address", L"center"});
}

bool IsSpace(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n' || c == L'\f'; }
bool IsAsciiLetter(wchar_t c) { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'); }

// The output is UTF-16, as wchar_t is on Windows. Zero, surrogate values and anything above
// 0x10FFFF become U+FFFD. For example, 0x1F600 minus 0x10000 gives 0xF600, which is written as the
// pair 0xD83D (0xD800 + 0x3D) and 0xDE00 (0xDC00 + 0x200).
void AppendCodePoint(std::wstring& out, unsigned long code) {
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        out += L'\xFFFD';
    } else if (code >= 0x10000) {
        code -= 0x10000;
        out += static_cast<wchar_t>(0xD800 + (code >> 10));
        out += static_cast<wchar_t>(0xDC00 + (code & 0x3FF));
    } else {
        out += static_cast<wchar_t>(code);
    }
}

struct NamedEntity {
    const wchar_t* name;
    wchar_t value;
};
// Names match exactly and case-sensitively, and each entity decodes to a single UTF-16 unit.
const NamedEntity kEntities[] = {
    {L"amp", L'&'},       {L"lt", L'<'},         {L"gt", L'>'},        {L"quot", L'"'},
    {L"apos", L'\''},     {L"nbsp", L'\xA0'},    {L"copy", L'\xA9'},   {L"reg", L'\xAE'},
    {L"yen", L'\xA5'},    {L"laquo", L'\xAB'},   {L"raquo", L'\xBB'},  {L"middot", L'\xB7'},
    {L"times", L'\xD7'},  {L"hellip", L'\x2026'}, {L"ndash", L'\x2013'}, {L"mdash", L'\x2014'},
    {L"larr", L'\x2190'}, {L"rarr", L'\x2192'},  {L"uarr", L'\x2191'}, {L"darr", L'\x2193'},
};

// Escapes for text (and, with quotes, for attribute values).
std::wstring Escape(const std::wstring& text, bool quotes) {
    std::wstring out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        // Values are always written inside double quotes, so a single quote needs no escape;
        // U+00A0 is written as &nbsp; and DecodeHtmlEntities turns it back.
        switch (c) {
        case L'&': out += L"&amp;"; break;
        case L'<': out += L"&lt;"; break;
        case L'>': out += L"&gt;"; break;
        case L'\xA0': out += L"&nbsp;"; break;
        case L'"':
            if (quotes) {
                out += L"&quot;";
                break;
            }
            out += c;
            break;
        default: out += c;
        }
    }
    return out;
}

// The start tag is written when a node is entered, and the end tag once its next index passes its
// last child. Text children are written by a one-level call that cannot recurse further. Void
// elements get no end tag.
void Serialise(const HtmlNode& node, std::wstring& out) {
    if (node.kind == HtmlNode::Kind::Text) {
        out += node.parent && IsVerbatimTag(node.parent->tag) ? node.text : Escape(node.text, false);
        return;
    }
    // Iterative: a tree may be as deep as the parser allows, and serialising must not be the limit.
    struct Frame {
        const HtmlNode* node;
        size_t next;
    };
    std::vector<Frame> stack{{&node, 0}};
    auto open = [&out](const HtmlNode& element) {
        out += L'<';
        out += HtmlUpperCase(element.tag);
        for (const auto& attribute : element.attributes) {
            out += L' ';
            out += attribute.first;
            out += L"=\"";
            out += Escape(attribute.second, true);
            out += L'"';
        }
        out += L'>';
    };
    open(node);
    while (!stack.empty()) {
        Frame& frame = stack.back();
        // frame refers into stack and is not touched after push_back, which may reallocate; this
        // order must be kept.
        if (frame.next < frame.node->children.size()) {
            const HtmlNode& child = *frame.node->children[frame.next++];
            if (child.kind == HtmlNode::Kind::Text) {
                Serialise(child, out);
            } else {
                open(child);
                stack.push_back({&child, 0});
            }
            continue;
        }
        if (!IsVoidTag(frame.node->tag)) {
            out += L"</";
            out += HtmlUpperCase(frame.node->tag);
            out += L'>';
        }
        stack.pop_back();
    }
}

// m_stack[0] is the node passed in and is never popped: FindOpen and EndTag stop above index 0,
// CloseFrom ignores 0, and the p rule needs more than one entry. The stack holds raw pointers into
// the tree, which owns every node through unique_ptr.
class TreeBuilder {
public:
    explicit TreeBuilder(HtmlNode& parent) : m_stack{&parent} {}

    // Each '<' is tried, in order, as a comment, as a "<!" or "<?" declaration (both dropped), as
    // an end tag, then as a start tag; if none fits, it is literal text. For example, in "a < b"
    // the space after '<' makes it text, and AddText joins "a ", "<" and " b" into a single node.
    void Run(const std::wstring& s) {
        size_t i = 0;
        const size_t n = s.size();
        while (i < n) {
            if (s[i] != L'<') {
                size_t end = s.find(L'<', i);
                if (end == std::wstring::npos) {
                    end = n;
                }
                AddText(DecodeHtmlEntities(s.substr(i, end - i)));
                i = end;
                continue;
            }
            // An unterminated comment swallows the rest of the text.
            if (s.compare(i, 4, L"<!--") == 0) {
                size_t end = s.find(L"-->", i + 4);
                i = end == std::wstring::npos ? n : end + 3;
                continue;
            }
            if (i + 1 < n && (s[i + 1] == L'!' || s[i + 1] == L'?')) {
                size_t end = s.find(L'>', i);
                i = end == std::wstring::npos ? n : end + 1;
                continue;
            }
            if (i + 2 < n && s[i + 1] == L'/' && IsAsciiLetter(s[i + 2])) {
                size_t j = i + 2;
                while (j < n && !IsSpace(s[j]) && s[j] != L'>' && s[j] != L'/') {
                    ++j;
                }
                // Anything after the end tag's name, up to '>', is ignored.
                std::wstring name = HtmlLowerCase(s.substr(i + 2, j - i - 2));
                size_t end = s.find(L'>', j);
                i = end == std::wstring::npos ? n : end + 1;
                EndTag(name);
                continue;
            }
            if (i + 1 < n && IsAsciiLetter(s[i + 1])) {
                i = StartTag(s, i + 1);
                continue;
            }
            AddText(L"<");
            ++i;
        }
    }

private:
    HtmlNode& Current() { return *m_stack.back(); }

    // A run that follows text (for example after a dropped comment, or a stray '<') is appended to
    // it, so adjacent text stays one node.
    void AddText(const std::wstring& text) {
        if (text.empty()) {
            return;
        }
        HtmlNode& current = Current();
        if (!current.children.empty() && current.children.back()->kind == HtmlNode::Kind::Text) {
            current.children.back()->text += text;
            return;
        }
        auto node = std::make_unique<HtmlNode>();
        node->text = text;
        node->parent = &current;
        current.children.push_back(std::move(node));
    }

    // Index in the stack of the innermost open element with one of the tags, searching no further
    // out than a boundary tag; 0 (the fragment's parent, never closed) when none.
    size_t FindOpen(std::initializer_list<const wchar_t*> tags, std::initializer_list<const wchar_t*> boundaries) {
        for (size_t k = m_stack.size() - 1; k > 0; --k) {
            if (IsOneOf(m_stack[k]->tag, tags)) {
                return k;
            }
            if (IsOneOf(m_stack[k]->tag, boundaries)) {
                return 0;
            }
        }
        return 0;
    }

    // Resizing to the found index pops that element and everything above it; for example, [parent,
    // ul, li, b] followed by a new li gives FindOpen index 2 and leaves [parent, ul], so the new
    // li becomes a sibling.
    void CloseFrom(size_t index) {
        if (index > 0) {
            m_stack.resize(index);
        }
    }

    size_t StartTag(const std::wstring& s, size_t i) {
        const size_t n = s.size();
        size_t j = i;
        while (j < n && !IsSpace(s[j]) && s[j] != L'>' && s[j] != L'/') {
            ++j;
        }
        auto node = std::make_unique<HtmlNode>();
        node->kind = HtmlNode::Kind::Element;
        node->tag = HtmlLowerCase(s.substr(i, j - i));
        bool selfClosing = false;
        // selfClosing ends true only when '/' is the last non-space before '>'. With an unquoted
        // value, `<a href=x/>` reads the value "x/" and is not self-closing.
        while (j < n && s[j] != L'>') {
            if (IsSpace(s[j]) || s[j] == L'/') {
                selfClosing = s[j] == L'/';
                ++j;
                continue;
            }
            selfClosing = false;
            size_t nameStart = j;
            while (j < n && !IsSpace(s[j]) && s[j] != L'>' && s[j] != L'=' && !(s[j] == L'/' && j > nameStart)) {
                ++j;
            }
            std::wstring name = HtmlLowerCase(s.substr(nameStart, j - nameStart));
            std::wstring value;
            size_t k = j;
            while (k < n && IsSpace(s[k])) {
                ++k;
            }
            // An attribute with no '=' gets an empty value.
            if (k < n && s[k] == L'=') {
                ++k;
                while (k < n && IsSpace(s[k])) {
                    ++k;
                }
                // An unterminated quote takes the rest of the text as the value.
                if (k < n && (s[k] == L'"' || s[k] == L'\'')) {
                    size_t close = s.find(s[k], k + 1);
                    if (close == std::wstring::npos) {
                        close = n;
                    }
                    value = s.substr(k + 1, close - k - 1);
                    k = close < n ? close + 1 : n;
                } else {
                    size_t start = k;
                    while (k < n && !IsSpace(s[k]) && s[k] != L'>') {
                        ++k;
                    }
                    value = s.substr(start, k - start);
                }
                j = k;
            }
            // An attribute with an empty name (as in `<a ="x">`) is dropped, and for a repeated
            // name the first one wins.
            if (!name.empty() && !node->HasAttribute(name)) {
                node->attributes.emplace_back(name, DecodeHtmlEntities(value));
            }
        }
        size_t next = j < n ? j + 1 : n;
        const std::wstring tag = node->tag;

        // The fragment's parent itself stays open: a block put into a paragraph's inner HTML goes inside it.
        if (ClosesParagraph(tag) && m_stack.size() > 1 && Current().tag == L"p") {
            m_stack.pop_back();
        }
        // For example, with [parent, table, tr, td], a new td gets index 3 and leaves [parent,
        // table, tr]; the boundary stops the search from reaching a cell of an outer table.
        if (tag == L"li") {
            CloseFrom(FindOpen({L"li"}, {L"ul", L"ol", L"table"}));
        } else if (tag == L"dt" || tag == L"dd") {
            CloseFrom(FindOpen({L"dt", L"dd"}, {L"dl", L"table"}));
        } else if (tag == L"tr") {
            CloseFrom(FindOpen({L"tr"}, {L"table"}));
        } else if (tag == L"td" || tag == L"th") {
            CloseFrom(FindOpen({L"td", L"th"}, {L"tr", L"table"}));
        } else if (tag == L"option") {
            CloseFrom(FindOpen({L"option"}, {L"select"}));
        }

        // The pointer is taken before the move, which leaves node empty.
        HtmlNode* element = node.get();
        node->parent = &Current();
        Current().children.push_back(std::move(node));

        // Raw-text elements are never pushed. Their only child is one text node holding everything
        // up to a case-insensitive matching end tag, or up to the end of the text when there is
        // none; parsing resumes after that tag's '>'.
        if (IsRawTextTag(tag)) {
            size_t end = next;
            const std::wstring closing = L"</" + tag;
            while (true) {
                end = s.find(L"</", end);
                if (end == std::wstring::npos) {
                    end = n;
                    break;
                }
                // "</scriptx>" does not end a script: the name must end where the tag's does.
                const size_t after = end + closing.size();
                if (HtmlLowerCase(s.substr(end, closing.size())) == closing &&
                    (after >= n || IsSpace(s[after]) || s[after] == L'/' || s[after] == L'>')) {
                    break;
                }
                // The skip steps past this "</" so the next search moves forward.
                end += 2;
            }
            std::wstring content = s.substr(next, end - next);
            if (!content.empty()) {
                auto text = std::make_unique<HtmlNode>();
                text->text = IsVerbatimTag(tag) ? content : DecodeHtmlEntities(content);
                text->parent = element;
                element->children.push_back(std::move(text));
            }
            size_t close = end < n ? s.find(L'>', end) : std::wstring::npos;
            return close == std::wstring::npos ? n : close + 1;
        }
        // A self-closing "/>" on a non-void element is taken as written (XHTML pages use "<div/>").
        if (!IsVoidTag(tag) && !selfClosing && m_stack.size() < static_cast<size_t>(HtmlDocument::kMaxDepth)) {
            m_stack.push_back(element);
        }
        return next;
    }

    // The search runs down from the top for the same name and closes it and everything above it.
    // For example, with [parent, div, td, b], "</div>" stops at td, so the div stays open. A name
    // that is never found is dropped.
    void EndTag(const std::wstring& name) {
        for (size_t k = m_stack.size() - 1; k > 0; --k) {
            if (m_stack[k]->tag == name) {
                m_stack.resize(k);
                return;
            }
            // An end tag does not close past a table cell or a list item that holds it.
            if (IsOneOf(m_stack[k]->tag, {L"td", L"th", L"table"}) && !IsOneOf(name, {L"tr", L"table", L"tbody",
                                                                                      L"thead", L"tfoot"})) {
                return;
            }
        }
    }

    std::vector<HtmlNode*> m_stack;
};

}  // namespace

// Clearing the handle's cell makes every copy that a script kept read null.
HtmlNode::~HtmlNode() {
    if (m_handle) {
        *m_handle = nullptr;
    }
    // Each node's children are moved to pending before the node itself is freed at the end of its
    // loop turn, so every destructor runs with no live children and nesting depth never deepens
    // the call stack.
    std::vector<std::unique_ptr<HtmlNode>> pending = std::move(children);
    while (!pending.empty()) {
        std::unique_ptr<HtmlNode> node = std::move(pending.back());
        pending.pop_back();
        // Children moved elsewhere leave empty places behind.
        if (!node) {
            continue;
        }
        for (auto& child : node->children) {
            pending.push_back(std::move(child));
        }
        node->children.clear();
    }
}

// Made on first use; every copy returned shares the one cell that the destructor nulls.
std::shared_ptr<HtmlNode*> HtmlNode::Handle() {
    if (!m_handle) {
        m_handle = std::make_shared<HtmlNode*>(this);
    }
    return m_handle;
}

// Replacing a value keeps the attribute's position; only a new name is appended.
void HtmlNode::SetAttribute(const std::wstring& name, const std::wstring& value) {
    for (auto& attribute : attributes) {
        if (attribute.first == name) {
            attribute.second = value;
            return;
        }
    }
    attributes.emplace_back(name, value);
}

// Removes every attribute with the name, not just the first.
void HtmlNode::RemoveAttribute(const std::wstring& name) {
    attributes.erase(std::remove_if(attributes.begin(), attributes.end(),
                                    [&name](const std::pair<std::wstring, std::wstring>& attribute) {
                                        return attribute.first == name;
                                    }),
                     attributes.end());
}

// A missing attribute and an empty value both give an empty string; HasAttribute tells them apart.
std::wstring HtmlNode::Attribute(const std::wstring& name) const {
    for (const auto& attribute : attributes) {
        if (attribute.first == name) {
            return attribute.second;
        }
    }
    return {};
}

bool HtmlNode::HasAttribute(const std::wstring& name) const {
    for (const auto& attribute : attributes) {
        if (attribute.first == name) {
            return true;
        }
    }
    return false;
}

std::wstring DecodeHtmlEntities(const std::wstring& text) {
    // Text with no '&' is returned unchanged.
    if (text.find(L'&') == std::wstring::npos) {
        return text;
    }
    std::wstring out;
    out.reserve(text.size());
    const size_t n = text.size();
    for (size_t i = 0; i < n; ++i) {
        if (text[i] != L'&') {
            out += text[i];
            continue;
        }
        size_t semicolon = text.find(L';', i + 1);
        // The name must end at a ';' within 32 characters of the '&', which allows at most 31
        // characters; a bare '&', or one with no ';', stays literal.
        if (semicolon == std::wstring::npos || semicolon - i > 32) {
            out += text[i];
            continue;
        }
        std::wstring name = text.substr(i + 1, semicolon - i - 1);
        bool decoded = false;
        if (name.size() > 1 && name[0] == L'#') {
            unsigned long code = 0;
            bool hex = name[1] == L'x' || name[1] == L'X';
            size_t start = hex ? 2 : 1;
            bool digits = start < name.size();
            // For example, "&#x3042;" is hex, starts at index 2, and reads 3, 0, 4, 2 to give
            // 0x3042. "&#x;" has no digits and is left as written.
            for (size_t k = start; k < name.size() && digits; ++k) {
                wchar_t c = name[k];
                int value = -1;
                if (c >= L'0' && c <= L'9') {
                    value = c - L'0';
                } else if (hex && c >= L'a' && c <= L'f') {
                    value = c - L'a' + 10;
                } else if (hex && c >= L'A' && c <= L'F') {
                    value = c - L'A' + 10;
                }
                if (value < 0) {
                    digits = false;
                } else if (code <= 0x10FFFF) {
                    code = code * (hex ? 16 : 10) + static_cast<unsigned long>(value);
                }
            }
            if (digits) {
                AppendCodePoint(out, code);
                decoded = true;
            }
        } else {
            for (const NamedEntity& entity : kEntities) {
                if (name == entity.name) {
                    out += entity.value;
                    decoded = true;
                    break;
                }
            }
        }
        if (decoded) {
            i = semicolon;
        } else {
            // Only the '&' is copied here; the scan resumes at the next character, so the rest of
            // the entity follows as text.
            out += text[i];
        }
    }
    return out;
}

void ParseHtmlInto(HtmlNode& parent, const std::wstring& html) { TreeBuilder(parent).Run(html); }

// The root is an element with an empty tag that holds the whole page.
HtmlDocument::HtmlDocument() : m_root(std::make_unique<HtmlNode>()) { m_root->kind = HtmlNode::Kind::Element; }

void HtmlDocument::Parse(const std::wstring& html) {
    // Replacing the root frees the old tree, so handles to its nodes turn null.
    m_root = std::make_unique<HtmlNode>();
    m_root->kind = HtmlNode::Kind::Element;
    ParseHtmlInto(*m_root, html);
}

namespace {
// Children are pushed in reverse so the first child is popped first, giving document order. Text
// nodes are never pushed, and the root itself never matches.
template <typename Visit> HtmlNode* FindNode(const HtmlNode& root, Visit matches) {
    std::vector<const HtmlNode*> stack{&root};
    while (!stack.empty()) {
        const HtmlNode* node = stack.back();
        stack.pop_back();
        if (node != &root && matches(*node)) {
            return const_cast<HtmlNode*>(node);
        }
        for (auto it = node->children.rbegin(); it != node->children.rend(); ++it) {
            if ((*it)->kind == HtmlNode::Kind::Element) {
                stack.push_back(it->get());
            }
        }
    }
    return nullptr;
}
}  // namespace

HtmlNode& HtmlDocument::Body() {
    HtmlNode* body = FindNode(*m_root, [](const HtmlNode& node) { return node.tag == L"body"; });
    return body ? *body : *m_root;
}

HtmlNode* HtmlDocument::FindById(const std::wstring& id) const {
    return FindNode(*m_root, [&id](const HtmlNode& node) { return node.HasAttribute(L"id") && node.Attribute(L"id") == id; });
}

std::wstring HtmlDocument::Title() const {
    HtmlNode* title = FindNode(*m_root, [](const HtmlNode& node) { return node.tag == L"title"; });
    // A title element's only possible child is its raw-text node, so the first child is the whole
    // title; an empty title has no child and gives "".
    return title && !title->children.empty() ? title->children[0]->text : std::wstring();
}

std::wstring HtmlDocument::BaseHref() const {
    // The first base with an href counts, even when the href is empty.
    HtmlNode* base = FindNode(*m_root, [](const HtmlNode& node) { return node.tag == L"base" && node.HasAttribute(L"href"); });
    return base ? base->Attribute(L"href") : std::wstring();
}

std::wstring HtmlDocument::InnerHtml(const HtmlNode& element) {
    std::wstring out;
    for (const auto& child : element.children) {
        Serialise(*child, out);
    }
    return out;
}

void HtmlDocument::SetInnerHtml(HtmlNode& element, const std::wstring& html) {
    // Clearing destroys the old children, so their handles turn null; the fragment is then parsed
    // with this element at the bottom of the stack.
    element.children.clear();
    ParseHtmlInto(element, html);
}

bool HtmlDocument::InsertAdjacentHtml(HtmlNode& element, const std::wstring& where, const std::wstring& html) {
    const std::wstring place = HtmlLowerCase(where);
    // The fragment is parsed into a temporary element and its nodes are then moved to the target.
    // The moves leave null entries in scratch, which its destructor skips.
    HtmlNode scratch;
    scratch.kind = HtmlNode::Kind::Element;
    scratch.tag = element.tag;
    ParseHtmlInto(scratch, html);
    HtmlNode* target = &element;
    size_t at = 0;
    if (place == L"afterbegin" || place == L"beforeend") {
        at = place == L"afterbegin" ? 0 : element.children.size();
    } else if (place == L"beforebegin" || place == L"afterend") {
        target = element.parent;
        if (!target) {
            return false;
        }
        auto it = std::find_if(target->children.begin(), target->children.end(),
                               [&element](const std::unique_ptr<HtmlNode>& child) { return child.get() == &element; });
        // For example, with the parent's children [a, element, c], "afterend" gives 1 + 1 = 2;
        // at++ then inserts the fragment's nodes at 2, 3 and so on, keeping their order.
        at = static_cast<size_t>(it - target->children.begin()) + (place == L"afterend" ? 1 : 0);
    } else {
        return false;
    }
    for (auto& child : scratch.children) {
        child->parent = target;
        target->children.insert(target->children.begin() + static_cast<std::ptrdiff_t>(at++), std::move(child));
    }
    return true;
}

// The name is matched exactly after lower-casing only A to Z; "iso-8859-1" is mapped to 1252.
unsigned CodePageOfCharset(const std::wstring& name) {
    const std::wstring lower = HtmlLowerCase(name);
    struct Known {
        const wchar_t* name;
        unsigned codePage;
    };
    static const Known kKnown[] = {
        {L"shift_jis", 932}, {L"shift-jis", 932}, {L"sjis", 932},       {L"x-sjis", 932},
        {L"windows-31j", 932}, {L"cp932", 932},   {L"ms932", 932},      {L"utf-8", 65001},
        {L"utf8", 65001},     {L"euc-jp", 20932}, {L"x-euc-jp", 20932}, {L"iso-2022-jp", 50220},
        {L"iso-8859-1", 1252}, {L"windows-1252", 1252}, {L"us-ascii", 20127},
    };
    for (const Known& known : kKnown) {
        if (lower == known.name) {
            return known.codePage;
        }
    }
    return 0;
}

namespace {
// The first call measures the output length and the second fills it. The byte count is capped to
// fit an int. An empty result means the conversion failed; with MB_ERR_INVALID_CHARS that includes
// invalid bytes, and DecodePageBytes relies on this.
std::wstring ToWide(const std::string& bytes, size_t offset, unsigned codePage, DWORD flags = 0) {
    if (bytes.size() <= offset) {
        return {};
    }
    const char* data = bytes.data() + offset;
    int size = static_cast<int>(std::min<size_t>(bytes.size() - offset, 0x7FFFFFF0));
    int length = MultiByteToWideChar(codePage, flags, data, size, nullptr, 0);
    if (length <= 0) {
        return {};
    }
    std::wstring text(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(codePage, flags, data, size, &text[0], length);
    return text;
}

// Searches the first 2048 bytes, ASCII-lower-cased, for "charset=" and then "encoding=" (the XML
// declaration form). Leading quotes and spaces are skipped, and letters, digits, '-' and '_' are
// read; for example, `<meta charset="Shift_JIS">` gives "shift_jis". An empty name moves on to the
// next key.
std::wstring DeclaredCharset(const std::string& bytes) {
    std::string head = bytes.substr(0, 2048);
    for (char& c : head) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    for (const char* key : {"charset=", "encoding="}) {
        size_t at = head.find(key);
        if (at == std::string::npos) {
            continue;
        }
        size_t i = at + strlen(key);
        while (i < head.size() && (head[i] == '"' || head[i] == '\'' || head[i] == ' ')) {
            ++i;
        }
        std::wstring name;
        while (i < head.size() && (isalnum(static_cast<unsigned char>(head[i])) || head[i] == '-' || head[i] == '_')) {
            name += static_cast<wchar_t>(head[i++]);
        }
        if (!name.empty()) {
            return name;
        }
    }
    return {};
}
}  // namespace

std::wstring DecodePageBytes(const std::string& bytes) {
    auto starts = [&bytes](const char* mark, size_t size) { return bytes.size() >= size && bytes.compare(0, size, mark, size) == 0; };
    // UTF-16 pairs are assembled by hand; an odd trailing byte is dropped by the halving. For
    // example, FF FE 41 00 gives "A".
    if (starts("\xFF\xFE", 2)) {
        std::wstring text((bytes.size() - 2) / 2, L'\0');
        for (size_t k = 0; k < text.size(); ++k) {
            text[k] = static_cast<wchar_t>(static_cast<unsigned char>(bytes[2 + 2 * k]) |
                                           (static_cast<unsigned char>(bytes[3 + 2 * k]) << 8));
        }
        return text;
    }
    if (starts("\xFE\xFF", 2)) {
        std::wstring text((bytes.size() - 2) / 2, L'\0');
        for (size_t k = 0; k < text.size(); ++k) {
            text[k] = static_cast<wchar_t>((static_cast<unsigned char>(bytes[2 + 2 * k]) << 8) |
                                           static_cast<unsigned char>(bytes[3 + 2 * k]));
        }
        return text;
    }
    if (starts("\xEF\xBB\xBF", 3)) {
        return ToWide(bytes, 3, CP_UTF8);
    }
    unsigned codePage = CodePageOfCharset(DeclaredCharset(bytes));
    if (codePage != 0) {
        std::wstring text = ToWide(bytes, 0, codePage);
        // A declared charset that converts nothing from non-empty bytes falls through to the UTF-8
        // attempt.
        if (!text.empty() || bytes.empty()) {
            return text;
        }
    }
    // With MB_ERR_INVALID_CHARS, any invalid UTF-8 sequence yields an empty result, so such bytes
    // are then read with the ANSI code page.
    std::wstring utf8 = ToWide(bytes, 0, CP_UTF8, MB_ERR_INVALID_CHARS);
    if (!utf8.empty() || bytes.empty()) {
        return utf8;
    }
    return ToWide(bytes, 0, CP_ACP);
}
