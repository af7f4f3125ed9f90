#pragma once
// Style sheets as the page view applies them: the rules of <style> texts and linked files, matched to
// elements, and the declarations that hold for one element once the cascade has run.
//
// Selectors: a type or "*", "#id", ".class" (any number), ":link" and ":visited" (an a element with
// an href); compounds joined by blanks (descendant) or ">" (child); groups separated by ",". Other
// pseudo-classes (:hover...) and attribute selectors never match, so their rules are left out rather
// than applied everywhere. At-rules (@media, @import...) are skipped whole.
// Shorthands (margin, padding, border and its sides, widths, styles and colours, background) are
// expanded into their longhands as they are read, so a later longhand overrides part of an earlier
// shorthand and the reverse. Property names and values are lower case, values trimmed.
//
// Thread use: one thread at a time.

#include "platform/htmlview/HtmlDocument.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

// Property → value.
using CssValues = std::map<std::wstring, std::wstring>;

// The declarations of a style attribute or rule body ("color: red; margin: 0 4px"), shorthands
// expanded, in order; a declaration marked "!important" has its flag set.
struct CssDeclaration {
    std::wstring property;
    std::wstring value;
    bool important = false;
};
std::vector<CssDeclaration> ParseCssDeclarations(const std::wstring& text);

class StyleSheet {
public:
    // Adds the rules of one sheet after those already added.
    void Add(const std::wstring& text);
    bool IsEmpty() const { return m_rules.empty(); }
    // What holds for the element: the matching rules by specificity, then order, then its style
    // attribute; "!important" declarations over all others.
    CssValues Cascade(const HtmlNode& element) const;

private:
    struct Compound {
        std::wstring tag; // empty for any
        std::wstring id;
        std::vector<std::wstring> classes;
        bool link = false;
    };
    struct Selector {
        std::vector<Compound> parts;   // left to right
        std::vector<bool> childOf;     // childOf[k]: parts[k + 1] is a child (not any descendant) of parts[k]
        int specificity = 0;
    };
    struct Rule {
        Selector selector;
        std::vector<CssDeclaration> declarations;
    };
    static bool ParseSelector(const std::wstring& text, Selector& selector);
    static bool Matches(const Compound& compound, const HtmlNode& element);
    static bool Matches(const Selector& selector, const HtmlNode& element);

    std::vector<Rule> m_rules;
};

// A CSS length in pixels: "12px", "9pt", "1.5em" (of fontSize), "50%" (of percentOf), "0", a plain
// number (as pixels), and for border widths "thin", "medium", "thick". fallback when it is none of these.
int CssLength(const std::wstring& value, int fontSize, int percentOf, int fallback);
