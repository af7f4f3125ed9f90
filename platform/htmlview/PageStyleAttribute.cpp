/*
 * Reads and rewrites an element's style attribute one property at a time. StyleDeclarations splits
 * the attribute text on ';' and then on the first ':' into trimmed, lowercased names with trimmed
 * values. StyleValue scans those pairs for the property. SetStyleValue rebuilds the attribute
 * without the property and appends its new value. CssPropertyName maps a script's camel-case name
 * to the attribute's hyphenated one. Nothing is cached: each call parses the attribute as it
 * stands.
 */
#include "platform/htmlview/PageStyleAttribute.h"

#include <cwctype>
#include <utility>
#include <vector>

namespace {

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

// The declarations of a style attribute, in order, as written.
std::vector<std::pair<std::wstring, std::wstring>> StyleDeclarations(const std::wstring& style) {
    std::vector<std::pair<std::wstring, std::wstring>> declarations;
    size_t start = 0;
    // The loop runs while start <= size so that the text after the last ';' is read; so is the
    // whole attribute when it has no ';'. A trailing ';' or an empty attribute yields one empty
    // part, which has no colon and is dropped; start then passes the end and the loop stops.
    while (start <= style.size()) {
        size_t end = style.find(L';', start);
        if (end == std::wstring::npos) {
            end = style.size();
        }
        const std::wstring part = style.substr(start, end - start);
        const size_t colon = part.find(L':');
        if (colon != std::wstring::npos) {
            const std::wstring name = HtmlLowerCase(Trim(part.substr(0, colon)));
            // A part like ": red" has an empty name and is skipped.
            if (!name.empty()) {
                declarations.emplace_back(name, Trim(part.substr(colon + 1)));
            }
        }
        start = end + 1;
    }
    return declarations;
}

}  // namespace

std::wstring CssPropertyName(const std::wstring& name) {
    if (name == L"cssFloat" || name == L"styleFloat") {
        return L"float";
    }
    std::wstring css;
    for (wchar_t c : name) {
        // Each ASCII capital becomes '-' and its lowercase: "backgroundColor" gives
        // "background-color". Every other character, non-ASCII ones included, is copied unchanged.
        if (c >= L'A' && c <= L'Z') {
            css += L'-';
            css += static_cast<wchar_t>(c - L'A' + L'a');
        } else {
            css += c;
        }
    }
    return css;
}

std::wstring StyleValue(const HtmlNode& element, const std::wstring& property) {
    std::wstring value;
    for (const auto& declaration : StyleDeclarations(element.Attribute(L"style"))) {
        // The loop does not stop at the first match, so the last declaration wins: "color: red;
        // color: blue" gives "blue".
        if (declaration.first == property) {
            value = declaration.second;
        }
    }
    return value;
}

void SetStyleValue(HtmlNode& element, const std::wstring& property, const std::wstring& value) {
    std::wstring style;
    for (const auto& declaration : StyleDeclarations(element.Attribute(L"style"))) {
        // Every declaration of the property is dropped, duplicates too. The others are rewritten
        // as "name: value; ", so the attribute's original spacing is not kept.
        if (declaration.first != property) {
            style += declaration.first + L": " + declaration.second + L"; ";
        }
    }
    if (!Trim(value).empty()) {
        style += property + L": " + Trim(value) + L";";
    }
    // Trimming removes the space left after the final "; " when no new value was appended. An
    // attribute left with nothing is removed rather than kept empty.
    style = Trim(style);
    if (style.empty()) {
        element.RemoveAttribute(L"style");
    } else {
        element.SetAttribute(L"style", style);
    }
}
