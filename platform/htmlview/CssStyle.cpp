#include "platform/htmlview/CssStyle.h"

#include "foundation/StringUtil.h"

#include <algorithm>
#include <cmath>
#include <cwchar>

namespace {

bool IsSpace(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n' || c == L'\f'; }

std::wstring WithoutComments(const std::wstring& text) {
    std::wstring out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        if (text.compare(i, 2, L"/*") == 0) {
            size_t end = text.find(L"*/", i + 2);
            i = end == std::wstring::npos ? text.size() : end + 2;
            out += L' ';
            continue;
        }
        out += text[i++];
    }
    return out;
}

// Splits at the separator where no bracket or quote is open ("rgb(1, 2, 3)" stays one piece).
std::vector<std::wstring> SplitOutside(const std::wstring& text, bool (*isSeparator)(wchar_t)) {
    std::vector<std::wstring> pieces;
    std::wstring piece;
    int depth = 0;
    wchar_t quote = 0;
    for (wchar_t c : text) {
        if (quote != 0) {
            quote = c == quote ? 0 : quote;
        } else if (c == L'"' || c == L'\'') {
            quote = c;
        } else if (c == L'(') {
            ++depth;
        } else if (c == L')' && depth > 0) {
            --depth;
        } else if (depth == 0 && isSeparator(c)) {
            pieces.push_back(piece);
            piece.clear();
            continue;
        }
        piece += c;
    }
    pieces.push_back(piece);
    return pieces;
}

std::vector<std::wstring> Words(const std::wstring& value) {
    std::vector<std::wstring> words;
    for (const std::wstring& word : SplitOutside(value, IsSpace)) {
        if (!word.empty()) {
            words.push_back(word);
        }
    }
    return words;
}

const wchar_t* const kSides[] = {L"top", L"right", L"bottom", L"left"};

// One to four values for top, right, bottom, left, as CSS repeats them.
bool FourSides(const std::wstring& value, std::wstring (&sides)[4]) {
    const std::vector<std::wstring> words = Words(value);
    if (words.empty() || words.size() > 4) {
        return false;
    }
    sides[0] = words[0];
    sides[1] = words.size() > 1 ? words[1] : sides[0];
    sides[2] = words.size() > 2 ? words[2] : sides[0];
    sides[3] = words.size() > 3 ? words[3] : sides[1];
    return true;
}

bool IsBorderStyle(const std::wstring& word) {
    for (const wchar_t* style : {L"none", L"hidden", L"dotted", L"dashed", L"solid", L"double", L"groove", L"ridge",
                                 L"inset", L"outset"}) {
        if (word == style) {
            return true;
        }
    }
    return false;
}

bool IsBorderWidth(const std::wstring& word) {
    return word == L"thin" || word == L"medium" || word == L"thick" || (word[0] >= L'0' && word[0] <= L'9') ||
           word[0] == L'.';
}

void Add(std::vector<CssDeclaration>& out, const std::wstring& property, const std::wstring& value, bool important) {
    out.push_back(CssDeclaration{property, value, important});
}

// A border side shorthand: what it leaves out goes back to its initial value.
void AddBorderSide(std::vector<CssDeclaration>& out, const wchar_t* side, const std::wstring& value, bool important) {
    std::wstring width = L"medium", style = L"none", color = L"currentcolor";
    for (const std::wstring& word : Words(value)) {
        if (IsBorderStyle(word)) {
            style = word;
        } else if (IsBorderWidth(word)) {
            width = word;
        } else {
            color = word;
        }
    }
    const std::wstring prefix = std::wstring(L"border-") + side;
    Add(out, prefix + L"-width", width, important);
    Add(out, prefix + L"-style", style, important);
    Add(out, prefix + L"-color", color, important);
}

void Expand(std::vector<CssDeclaration>& out, const std::wstring& property, const std::wstring& value, bool important) {
    std::wstring sides[4];
    if (property == L"margin" || property == L"padding") {
        if (FourSides(value, sides)) {
            for (int k = 0; k < 4; ++k) {
                Add(out, property + L"-" + kSides[k], sides[k], important);
            }
        }
    } else if (property == L"border-width" || property == L"border-style" || property == L"border-color") {
        if (FourSides(value, sides)) {
            const std::wstring what = property.substr(6); // "-width"...
            for (int k = 0; k < 4; ++k) {
                Add(out, std::wstring(L"border-") + kSides[k] + what, sides[k], important);
            }
        }
    } else if (property == L"border") {
        for (const wchar_t* side : kSides) {
            AddBorderSide(out, side, value, important);
        }
    } else if (property == L"border-top" || property == L"border-right" || property == L"border-bottom" ||
               property == L"border-left") {
        AddBorderSide(out, property.c_str() + 7, value, important);
    } else if (property == L"background") {
        // Only a colour of it is drawn; which word that is, the reader of the colour finds.
        Add(out, L"background-color", value, important);
    } else {
        Add(out, property, value, important);
    }
}

std::vector<std::wstring> ClassesOf(const HtmlNode& element) {
    std::vector<std::wstring> classes;
    const std::wstring names = element.Attribute(L"class");
    std::wstring name;
    for (wchar_t c : names + L" ") {
        if (IsSpace(c)) {
            if (!name.empty()) {
                classes.push_back(name);
            }
            name.clear();
        } else {
            name += c;
        }
    }
    return classes;
}

bool IsNameCharacter(wchar_t c) {
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || c == L'-' ||
           c == L'_' || c >= 0x80;
}

} // namespace

std::vector<CssDeclaration> ParseCssDeclarations(const std::wstring& text) {
    std::vector<CssDeclaration> declarations;
    for (const std::wstring& piece : SplitOutside(WithoutComments(text), [](wchar_t c) { return c == L';'; })) {
        const size_t colon = piece.find(L':');
        if (colon == std::wstring::npos) {
            continue;
        }
        const std::wstring property = ToLower(TrimBlanks(piece.substr(0, colon)));
        std::wstring value = ToLower(TrimBlanks(piece.substr(colon + 1)));
        bool important = false;
        const size_t bang = value.rfind(L'!');
        if (bang != std::wstring::npos && TrimBlanks(value.substr(bang + 1)) == L"important") {
            important = true;
            value = TrimBlanks(value.substr(0, bang));
        }
        if (!property.empty() && !value.empty()) {
            Expand(declarations, property, value, important);
        }
    }
    return declarations;
}

bool StyleSheet::ParseSelector(const std::wstring& raw, Selector& selector) {
    const std::wstring text = TrimBlanks(raw);
    if (text.empty()) {
        return false;
    }
    Compound compound;
    bool haveCompound = false;
    bool pendingChild = false;
    int ids = 0, classes = 0, tags = 0;
    const auto finish = [&] {
        if (!haveCompound) {
            return;
        }
        if (!selector.parts.empty()) {
            selector.childOf.push_back(pendingChild);
        }
        selector.parts.push_back(compound);
        compound = Compound();
        haveCompound = false;
        pendingChild = false;
    };
    for (size_t i = 0; i < text.size();) {
        const wchar_t c = text[i];
        if (IsSpace(c) || c == L'>') {
            finish();
            if (c == L'>') {
                if (selector.parts.empty() || pendingChild) {
                    return false;
                }
                pendingChild = true;
            }
            ++i;
            continue;
        }
        if (c == L'*') {
            haveCompound = true;
            ++i;
            continue;
        }
        if (c == L'#' || c == L'.' || c == L':') {
            size_t end = i + 1;
            while (end < text.size() && IsNameCharacter(text[end])) {
                ++end;
            }
            const std::wstring name = text.substr(i + 1, end - i - 1);
            if (name.empty()) {
                return false;
            }
            if (c == L'#') {
                compound.id = name;
                ++ids;
            } else if (c == L'.') {
                compound.classes.push_back(name);
                ++classes;
            } else if (ToLower(name) == L"link" || ToLower(name) == L"visited") {
                compound.link = true;
                ++classes;
            } else {
                return false; // :hover and the like never hold for a page that is only drawn
            }
            haveCompound = true;
            i = end;
            continue;
        }
        if (IsNameCharacter(c) && !haveCompound) {
            size_t end = i;
            while (end < text.size() && IsNameCharacter(text[end])) {
                ++end;
            }
            compound.tag = ToLower(text.substr(i, end - i));
            ++tags;
            haveCompound = true;
            i = end;
            continue;
        }
        return false; // attribute selectors, sibling combinators
    }
    finish();
    if (selector.parts.empty() || pendingChild) {
        return false;
    }
    selector.specificity = ids * 10000 + classes * 100 + tags;
    return true;
}

void StyleSheet::Add(const std::wstring& sheet) {
    const std::wstring text = WithoutComments(sheet);
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && IsSpace(text[i])) {
            ++i;
        }
        // The markers that hide a style element's text from old browsers.
        if (text.compare(i, 4, L"<!--") == 0 || text.compare(i, 3, L"-->") == 0) {
            i += text[i] == L'<' ? 4 : 3;
            continue;
        }
        if (i >= text.size()) {
            break;
        }
        const size_t open = text.find(L'{', i);
        if (text[i] == L'@') {
            const size_t semicolon = text.find(L';', i);
            if (open == std::wstring::npos || (semicolon != std::wstring::npos && semicolon < open)) {
                i = semicolon == std::wstring::npos ? text.size() : semicolon + 1;
                continue;
            }
            // A block at-rule, nested blocks and all.
            int depth = 0;
            size_t k = open;
            for (; k < text.size(); ++k) {
                if (text[k] == L'{') {
                    ++depth;
                } else if (text[k] == L'}' && --depth == 0) {
                    break;
                }
            }
            i = k < text.size() ? k + 1 : text.size();
            continue;
        }
        if (open == std::wstring::npos) {
            break;
        }
        size_t close = text.find(L'}', open);
        if (close == std::wstring::npos) {
            close = text.size();
        }
        const std::vector<CssDeclaration> declarations = ParseCssDeclarations(text.substr(open + 1, close - open - 1));
        for (const std::wstring& group : SplitOutside(text.substr(i, open - i), [](wchar_t c) { return c == L','; })) {
            Rule rule;
            if (ParseSelector(group, rule.selector)) {
                rule.declarations = declarations;
                m_rules.push_back(std::move(rule));
            }
        }
        i = close < text.size() ? close + 1 : text.size();
    }
}

bool StyleSheet::Matches(const Compound& compound, const HtmlNode& element) {
    if (element.kind != HtmlNode::Kind::Element || element.tag.empty()) {
        return false;
    }
    if (!compound.tag.empty() && compound.tag != element.tag) {
        return false;
    }
    if (!compound.id.empty() && element.Attribute(L"id") != compound.id) {
        return false;
    }
    if (compound.link && !(element.tag == L"a" && element.HasAttribute(L"href"))) {
        return false;
    }
    if (!compound.classes.empty()) {
        const std::vector<std::wstring> classes = ClassesOf(element);
        for (const std::wstring& name : compound.classes) {
            if (std::find(classes.begin(), classes.end(), name) == classes.end()) {
                return false;
            }
        }
    }
    return true;
}

bool StyleSheet::Matches(const Selector& selector, const HtmlNode& element) {
    const size_t last = selector.parts.size() - 1;
    if (!Matches(selector.parts[last], element)) {
        return false;
    }
    if (last == 0) {
        return true;
    }
    // Over the element and its ancestors, one row per part, left to right: a row marks where the parts up
    // to it match. A deep page costs its depth once per part, not its depth to the power of the parts
    // (as trying each ancestor in turn for each part would).
    std::vector<const HtmlNode*> chain;  // the element, its parent, ...
    for (const HtmlNode* up = &element; up != nullptr; up = up->parent) {
        chain.push_back(up);
    }
    const size_t depth = chain.size();
    std::vector<char> matched(depth + 1, 0);  // of the part before: at chain[i]
    std::vector<char> above(depth + 1, 0);    // of the part before: at chain[i] or further up
    for (size_t k = 0; k <= last; ++k) {
        std::vector<char> row(depth + 1, 0);
        // The last part stands at the element itself (matched above); the others at its ancestors.
        for (size_t i = 0; i < (k == last ? 1 : depth); ++i) {
            bool ok = k == last || Matches(selector.parts[k], *chain[i]);
            if (ok && k > 0) {
                ok = (selector.childOf[k - 1] ? matched[i + 1] : above[i + 1]) != 0;
            }
            row[i] = ok ? 1 : 0;
        }
        matched.swap(row);
        above.assign(depth + 1, 0);
        for (size_t i = depth; i-- > 0;) {
            above[i] = static_cast<char>(matched[i] || above[i + 1]);
        }
    }
    return matched[0] != 0;
}

CssValues StyleSheet::Cascade(const HtmlNode& element) const {
    struct Hit {
        bool important;
        int specificity;
        size_t order;
        const CssDeclaration* declaration;
    };
    std::vector<Hit> hits;
    size_t order = 0;
    for (const Rule& rule : m_rules) {
        const bool matches = Matches(rule.selector, element);
        for (const CssDeclaration& declaration : rule.declarations) {
            ++order;
            if (matches) {
                hits.push_back(Hit{declaration.important, rule.selector.specificity, order, &declaration});
            }
        }
    }
    const std::vector<CssDeclaration> inlineStyle = ParseCssDeclarations(element.Attribute(L"style"));
    for (const CssDeclaration& declaration : inlineStyle) {
        hits.push_back(Hit{declaration.important, 1 << 30, ++order, &declaration});
    }
    std::sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) {
        if (a.important != b.important) {
            return !a.important;
        }
        if (a.specificity != b.specificity) {
            return a.specificity < b.specificity;
        }
        return a.order < b.order;
    });
    CssValues values;
    for (const Hit& hit : hits) {
        values[hit.declaration->property] = hit.declaration->value;
    }
    return values;
}

int CssLength(const std::wstring& raw, int fontSize, int percentOf, int fallback) {
    const std::wstring value = ToLower(TrimBlanks(raw));
    if (value == L"thin") return 1;
    if (value == L"medium") return 3;
    if (value == L"thick") return 5;
    if (value.empty()) {
        return fallback;
    }
    wchar_t* end = nullptr;
    const double number = wcstod(value.c_str(), &end);
    if (end == value.c_str() || !std::isfinite(number)) {
        return fallback;
    }
    const std::wstring unit = TrimBlanks(end);
    double pixels = number;
    if (unit == L"pt") {
        pixels = number * 4 / 3;
    } else if (unit == L"em") {
        pixels = number * fontSize;
    } else if (unit == L"ex") {
        pixels = number * fontSize / 2;
    } else if (unit == L"%") {
        pixels = number * percentOf / 100;
    } else if (unit == L"in") {
        pixels = number * 96;
    } else if (unit == L"cm") {
        pixels = number * 96 / 2.54;
    } else if (unit == L"mm") {
        pixels = number * 96 / 25.4;
    } else if (unit != L"px" && !unit.empty()) {
        return fallback;
    }
    // A page cannot be wider or higher than this view ever draws; a huge number is no reason to overflow.
    pixels = std::clamp(pixels, -10000.0, 10000.0);
    return static_cast<int>(std::lround(pixels));
}
