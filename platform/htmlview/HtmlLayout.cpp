/*
 * Lays out a parsed HTML tree as a PageLayout: positioned lines of text, rule and image runs,
 * drawn block boxes, floated images, and the page's plain text. LayoutPage builds one Layouter and
 * calls Run once. Run walks the tree through Children and Element, which give each element its tag
 * defaults, then its cascaded CSS. Each element is then skipped, flowed inline, set as a table
 * cell, or laid out as a block whose edges BlockStart narrows and BlockEnd restores. Text becomes
 * pieces that AddPiece places, wrapping with SoftBreak and EndLine. Vertical margins collapse in
 * m_pendingSpace until a line or a drawn edge uses them, and later lines flow around float
 * rectangles.
 */
#include "platform/htmlview/HtmlLayout.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>

namespace {

// Exact, case-sensitive comparison against each name in turn, so callers must pass tags already in
// the parser's case.
bool IsOneOf(const std::wstring& tag, std::initializer_list<const wchar_t*> names) {
    for (const wchar_t* name : names) {
        if (tag == name) {
            return true;
        }
    }
    return false;
}

// Tags laid out as blocks when CSS gives no display that says otherwise; Element lets display
// override this list.
bool IsBlock(const std::wstring& tag) {
    return IsOneOf(tag, {L"p", L"div", L"h1", L"h2", L"h3", L"h4", L"h5", L"h6", L"ul", L"ol", L"li", L"dl", L"dt",
                         L"dd", L"table", L"tr", L"pre", L"blockquote", L"hr", L"form", L"address", L"center",
                         L"body", L"html", L"caption", L"thead", L"tbody", L"tfoot", L"fieldset"});
}

// Elements dropped with all their content before any style is cascaded, so their children never
// reach the page or its text.
bool IsHidden(const std::wstring& tag) {
    return IsOneOf(tag, {L"head", L"script", L"style", L"title", L"meta", L"link", L"select", L"input", L"button",
                         L"textarea", L"iframe", L"object", L"embed", L"applet", L"template", L"map"});
}

// True for code units from 0x2E80 up to but not including 0xFF61, leaving out the surrogate range
// 0xD800 to 0xDFFF. AddText gives each such character its own piece, so a line may wrap between
// any two of them.
bool IsWide(wchar_t c) { return c >= 0x2E80 && !(c >= 0xD800 && c <= 0xDFFF) && c < 0xFF61; }

// Maps the size attribute of font to a pixel size. An absolute value picks an entry directly, and
// a signed one is taken relative to 3.
int FontSizeOfHtmlSize(const std::wstring& value, int current) {
    static const int kSizes[] = {10, 13, 16, 18, 24, 32, 48};
    if (value.empty()) {
        return current;
    }
    // Text that is not a number gives 0, which the clamp below turns into the smallest entry.
    int n = _wtoi(value.c_str());
    if (value[0] == L'+' || value[0] == L'-') {
        // Example: "+1" reads as 1, becomes 4 and gives kSizes[3] = 18; "-5" becomes -2 and is
        // clamped to 1, giving 10.
        n = 3 + n;
    }
    n = std::clamp(n, 1, 7);
    return kSizes[n - 1];
}

// The size a font-size value gives inside a parent of parentSize; current when it gives none.
int CssFontSize(const std::wstring& value, int parentSize, int current) {
    struct Keyword {
        const wchar_t* name;
        int size;
    };
    static const Keyword kKeywords[] = {{L"xx-small", 9}, {L"x-small", 10}, {L"small", 13}, {L"medium", 16},
                                        {L"large", 18},   {L"x-large", 24}, {L"xx-large", 32}};
    for (const Keyword& keyword : kKeywords) {
        if (value == keyword.name) {
            return keyword.size;
        }
    }
    // Relative keywords scale the parent's size: 16 gives 13 for smaller (never below 6) and 19
    // for larger.
    if (value == L"smaller") {
        return std::max(6, parentSize * 5 / 6);
    }
    if (value == L"larger") {
        return parentSize * 6 / 5;
    }
    // Any other value goes to CssLength with the parent size as both font and reference size. A
    // result of zero or less (-1 is passed as the default) keeps current; any other result is held
    // to 6..96.
    const int size = CssLength(value, parentSize, parentSize, -1);
    return size > 0 ? std::clamp(size, 6, 96) : current;
}

// An absent property yields a reference to one static empty string, so callers test empty() for
// absence. The reference to a found value lives only as long as css.
const std::wstring& Value(const CssValues& css, const wchar_t* property) {
    static const std::wstring none;
    auto found = css.find(property);
    return found == css.end() ? none : found->second;
}

// A colour of a CSS value: the whole value, or else the first of its words that is one ("url(x)
// no-repeat #fff"). False for none, transparent and what names no colour.
bool CssColor(const std::wstring& value, COLORREF& color) {
    // None of these words names a colour; returning false leaves the caller's preset colour to
    // stand, as callers set their fallback before calling.
    if (value.empty() || value == L"transparent" || value == L"none" || value == L"inherit") {
        return false;
    }
    if (ParseHtmlColor(value, color)) {
        return true;
    }
    // Otherwise the value is split at single blanks and each word is tried in order, stopping at
    // the first that parses.
    size_t start = 0;
    while (start < value.size()) {
        size_t end = value.find(L' ', start);
        if (end == std::wstring::npos) {
            end = value.size();
        }
        // A word with a bracket (url(...)) is no colour of ours unless it is rgb(...), which has no blank.
        if (end > start && value.compare(start, 4, L"url(") != 0 && ParseHtmlColor(value.substr(start, end - start), color)) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

// Names indexed 0 to 3 in the same order that Side maps indexes to edges.
const wchar_t* const kSideNames[] = {L"top", L"right", L"bottom", L"left"};
// Index 0 gives top, 1 right, 2 bottom; any other index gives left.
int& Side(BoxEdges& edges, int side) {
    return side == 0 ? edges.top : side == 1 ? edges.right : side == 2 ? edges.bottom : edges.left;
}

// The box of an element: margins, border and padding from its style, over the defaults given.
struct Box {
    BoxEdges margin;
    BoxEdges border;
    BoxEdges padding;
    COLORREF borderColor[4] = {};
    COLORREF background = CLR_INVALID;
};

// For each side the properties are looked up by built names such as margin-left or
// border-top-width. A missing property keeps the default in box, since that default is passed to
// CssLength.
Box BoxOf(const CssValues& css, const TextStyle& style, int containerWidth, Box box) {
    // Margins and paddings use the font size and containerWidth as references.
    for (int side = 0; side < 4; ++side) {
        const std::wstring name = kSideNames[side];
        int& margin = Side(box.margin, side);
        // A negative margin is taken as none: it would draw the block over what came before it.
        margin = std::max(0, CssLength(Value(css, (L"margin-" + name).c_str()), style.size, containerWidth, margin));
        int& padding = Side(box.padding, side);
        padding = std::max(0, CssLength(Value(css, (L"padding-" + name).c_str()), style.size, containerWidth, padding));
        const std::wstring& borderStyle = Value(css, (L"border-" + name + L"-style").c_str());
        int& border = Side(box.border, side);
        // A border width is read only when that side has a border style. none and hidden give 0,
        // and a style with no width gives a default of 3 through CssLength.
        if (!borderStyle.empty()) {
            border = borderStyle == L"none" || borderStyle == L"hidden"
                         ? 0
                         : std::max(0, CssLength(Value(css, (L"border-" + name + L"-width").c_str()), style.size, 0, 3));
        }
        // Border colours start as the text colour, and the element's border colour property
        // replaces it when present.
        box.borderColor[side] = style.color;
        CssColor(Value(css, (L"border-" + name + L"-color").c_str()), box.borderColor[side]);
    }
    // The background stays CLR_INVALID unless background-color names a colour, and BlockStart
    // draws a box only for a valid background or a nonzero border.
    CssColor(Value(css, L"background-color"), box.background);
    return box;
}

// True when any side is positive; negative edges count as none.
bool HasEdges(const BoxEdges& edges) { return edges.top > 0 || edges.right > 0 || edges.bottom > 0 || edges.left > 0; }

// Holds the whole layout state for one page: the current block's edges, the open line, the pen
// position, pending margins and the floats placed so far. Run moves the result out, so each
// instance is used for a single Run.
class Layouter {
public:
    // The right edge is at least kMinLineWidth, so a zero or tiny width still leaves room for
    // lines.
    Layouter(int width, ILayoutMeasure& measure, const StyleSheet& sheet) : m_measure(measure), m_sheet(sheet) {
        m_page.width = width;
        m_right = std::max(width, kMinLineWidth);
    }

    PageLayout Run(const HtmlNode& body) {
        TextStyle style;
        const CssValues css = m_sheet.Cascade(body);
        // The legacy text and bgcolor attributes are read first so the body's CSS, applied next,
        // takes precedence over them.
        if (body.tag == L"body") {
            ParseHtmlColor(body.Attribute(L"text"), style.color);
            ParseHtmlColor(body.Attribute(L"bgcolor"), m_page.background);
        }
        ApplyTextStyle(css, style.size, style);
        // The body's background is the page's.
        CssColor(Value(css, L"background-color"), m_page.background);
        Box defaults;
        defaults.margin = BoxEdges{kPageMargin, kPageMargin, kPageMargin, kPageMargin};
        Box box = BoxOf(css, style, m_right, defaults);
        // The body's background already went to the page, so its block draws no box of its own for
        // it.
        box.background = CLR_INVALID;
        // The body is laid out as an ordinary block with the page margin as its default, so its
        // padding and border narrow every line inside.
        const OpenBlock block = BlockStart(box, L"", false);
        Children(body, style, L"");
        BlockEnd(block, box);
        // The last line's end is no text to copy.
        while (m_page.text.size() >= 2 && m_page.text.compare(m_page.text.size() - 2, 2, L"\r\n") == 0) {
            m_page.text.erase(m_page.text.size() - 2);
        }
        // Margins still pending after the last block and floats reaching below the last line both
        // count toward the page height.
        m_page.height = std::max(m_y + m_pendingSpace, FloatsBottom(0, L"both"));
        return std::move(m_page);
    }

private:
    // The narrowest room a line is given. Block edges never squeeze the content below it, and
    // StartLine moves a line down past floats until it has this much width.
    static constexpr int kMinLineWidth = 40;

    // A placed float's rectangle; LineEdges and PlaceBesideFloats narrow or push down every later
    // line that overlaps it vertically.
    struct FloatBox {
        bool left = true;
        RECT rect{};  // the margin box, page coordinates
    };

    // What a block started, for its end.
    struct OpenBlock {
        // The content edges from before the block, restored by BlockEnd.
        int savedLeft = 0;
        int savedRight = 0;
        size_t box = SIZE_MAX;  // its LayoutBox, when it draws one
        // Index into m_floats where this block's floats begin, so BlockEnd can extend the block
        // past only the floats placed inside it.
        size_t floatsAtStart = 0;
        bool containsFloats = false;
    };

    // ordinal counts li children in order, including ones later hidden. It is passed on only when
    // this node is an ol, so a list item under ul or any other parent gets 0 and a bullet mark.
    void Children(const HtmlNode& node, const TextStyle& style, const std::wstring& href) {
        int ordinal = 0;
        for (const auto& child : node.children) {
            if (child->kind == HtmlNode::Kind::Text) {
                AddText(child->text, style, href);
            } else {
                if (child->tag == L"li") {
                    ++ordinal;
                }
                Element(*child, style, href, node.tag == L"ol" ? ordinal : 0);
            }
        }
    }

    // Changes only the properties the element's CSS names. parentSize is the inherited size, so
    // relative font sizes use the parent and not sizes already set from the tag.
    void ApplyTextStyle(const CssValues& css, int parentSize, TextStyle& style) {
        if (css.empty()) {
            return;
        }
        CssColor(Value(css, L"color"), style.color);
        const std::wstring& size = Value(css, L"font-size");
        if (!size.empty()) {
            style.size = CssFontSize(size, parentSize, style.size);
        }
        const std::wstring& weight = Value(css, L"font-weight");
        if (!weight.empty()) {
            // Any weight of 600 or more, bold or bolder sets bold; any other value, such as
            // normal, clears it.
            style.bold = weight == L"bold" || weight == L"bolder" || _wtoi(weight.c_str()) >= 600;
        }
        const std::wstring& fontStyle = Value(css, L"font-style");
        if (!fontStyle.empty()) {
            style.italic = fontStyle == L"italic" || fontStyle == L"oblique";
        }
        const std::wstring& decoration = Value(css, L"text-decoration");
        if (!decoration.empty()) {
            // A decoration that contains underline anywhere turns it on; any other value,
            // including none, turns it off.
            style.underline = decoration.find(L"underline") != std::wstring::npos;
        }
    }

    // style and href are taken by value so each element's changes reach only its own descendants.
    void Element(const HtmlNode& element, TextStyle style, std::wstring href, int ordinal) {
        const std::wstring& tag = element.tag;
        // Fragments put into deep elements can nest past the parser's limit; the stack sets this one.
        if (m_depth > 2 * HtmlDocument::kMaxDepth) {
            return;
        }
        // Counts nesting for the check above; the destructor undoes the increment on every return
        // path.
        struct DepthGuard {
            int& depth;
            explicit DepthGuard(int& d) : depth(++d) {}
            ~DepthGuard() { --depth; }
        } guard(m_depth);
        if (IsHidden(tag)) {
            return;
        }
        const CssValues css = m_sheet.Cascade(element);
        const std::wstring& display = Value(css, L"display");
        if (display == L"none" || Value(css, L"visibility") == L"hidden") {
            return;
        }
        // Restores the enclosing click target when this element returns, so only its own
        // descendants' runs record it as theirs.
        struct TargetGuard {
            const HtmlNode*& target;
            const HtmlNode* saved;
            ~TargetGuard() { target = saved; }
        } target{m_clickTarget, m_clickTarget};
        if (element.HasAttribute(L"onclick") || (tag == L"a" && element.HasAttribute(L"href"))) {
            m_clickTarget = &element;
        }
        // A line break ends the current line hard; with no runs on the line it still makes an
        // empty line as tall as the inherited font.
        if (tag == L"br") {
            EndLine(true, style);
            return;
        }
        // A horizontal rule is its own block with fixed 8-pixel margins; of its CSS only clear is
        // used.
        if (tag == L"hr") {
            Box box;
            box.margin.top = box.margin.bottom = 8;
            const OpenBlock block = BlockStart(box, Value(css, L"clear"), false);
            StartLine();
            LayoutRun rule;
            rule.kind = LayoutRun::Kind::Rule;
            rule.x = m_lineLeft;
            rule.width = m_lineRight - m_lineLeft;
            rule.height = 2;
            // The rule adds no text to the page, so textStart is only the position it sits at in
            // the text.
            rule.textStart = m_page.text.size();
            m_line.runs.push_back(rule);
            m_line.height = std::max(m_line.height, rule.height);
            EndLine(false);
            BlockEnd(block, box);
            return;
        }

        // Styles.
        const int parentSize = style.size;
        // Indexed by the heading digit: h1 gets the first entry, h6 the last.
        static const int kHeadingSizes[] = {32, 24, 19, 16, 13, 11};
        const bool heading = tag.size() == 2 && tag[0] == L'h' && tag[1] >= L'1' && tag[1] <= L'6';
        if (heading) {
            style.size = kHeadingSizes[tag[1] - L'1'];
            style.bold = true;
        } else if (IsOneOf(tag, {L"b", L"strong", L"th"})) {
            style.bold = true;
        } else if (IsOneOf(tag, {L"i", L"em", L"cite", L"var", L"dfn", L"address"})) {
            style.italic = true;
        } else if (IsOneOf(tag, {L"u", L"ins"})) {
            style.underline = true;
        } else if (IsOneOf(tag, {L"pre", L"tt", L"code", L"kbd", L"samp", L"xmp"})) {
            style.monospace = true;
        } else if (tag == L"big") {
            style.size = style.size * 6 / 5;
        } else if (tag == L"small") {
            style.size = std::max(6, style.size * 5 / 6);
        } else if (tag == L"font") {
            style.size = FontSizeOfHtmlSize(element.Attribute(L"size"), style.size);
            ParseHtmlColor(element.Attribute(L"color"), style.color);
        } else if (tag == L"a" && element.HasAttribute(L"href")) {
            href = element.Attribute(L"href");
            style.underline = true;
            style.color = RGB(0, 0, 238);
        }
        ApplyTextStyle(css, parentSize, style);

        if (tag == L"img") {
            AddImage(element, css, style, href);
            return;
        }
        // The tag list decides first, then display overrides it. Other display values, such as
        // table-cell or flex, leave the tag's answer.
        bool block = IsBlock(tag);
        if (display == L"block" || display == L"list-item" || display == L"table") {
            block = true;
        } else if (display == L"inline" || display == L"inline-block") {
            block = false;
        }
        // A table cell without a display value is neither inline nor block. It shares the row's
        // line; from the second cell on it starts a gap to the right, after a tab in the page
        // text. Its box CSS is not used.
        if ((tag == L"td" || tag == L"th") && display.empty()) {
            StartLine();
            if (m_cellsInRow++ > 0) {
                m_x = std::max(m_x, m_lineLeft) + kCellGap;
                m_page.text += L'\t';
                m_lastWasSpace = true;
            }
            Children(element, style, href);
            return;
        }
        // Inline elements pass their background colour to the runs of their text and draw no box.
        if (!block) {
            CssColor(Value(css, L"background-color"), style.background);
            Children(element, style, href);
            return;
        }
        // A block draws its own background; its text has none of an inline parent's.
        style.background = CLR_INVALID;

        Box defaults;
        // Default vertical margins follow the font: 16-pixel text gets 16 / 2 + 2 = 10, an h1 at
        // 32 gets 18.
        if (IsOneOf(tag, {L"p", L"pre", L"blockquote", L"ul", L"ol", L"dl", L"table"}) || heading) {
            defaults.margin.top = defaults.margin.bottom = style.size / 2 + 2;
        }
        // Lists indent their items by 24 pixels of padding, which leaves room for the item marks
        // placed to the left of the content.
        if (IsOneOf(tag, {L"ul", L"ol"})) {
            defaults.padding.left = 24;
        } else if (IsOneOf(tag, {L"blockquote", L"dd"})) {
            defaults.margin.left = 24;
        }
        const Box box = BoxOf(css, style, m_right - m_left, defaults);
        const std::wstring& overflow = Value(css, L"overflow");
        // A block whose overflow is anything but visible encloses the floats started inside it, so
        // BlockEnd extends its bottom past them.
        const OpenBlock open = BlockStart(box, Value(css, L"clear"), !overflow.empty() && overflow != L"visible");
        // The preformatted flag and the cell count are saved and restored so they cover only this
        // element's content.
        const bool savedPre = m_pre;
        const int savedCells = m_cellsInRow;
        if (tag == L"pre") {
            m_pre = true;
        }
        if (tag == L"tr") {
            m_cellsInRow = 0;
        }
        if (tag == L"li" && display != L"block") {
            // Ordered items are marked with their number and a dot, as in "3. ". Other items get a
            // fixed one-character mark.
            std::wstring bullet = ordinal > 0 ? std::to_wstring(ordinal) + L". " : std::wstring(L"\x30FB");
            TextStyle bulletStyle = style;
            bulletStyle.underline = false;
            StartLine();
            // The mark hangs into the list's left padding, ending at the content edge but never
            // left of 0. With lineLeft 64 and a 14-pixel mark it starts at 50.
            m_x = std::max(m_lineLeft - m_measure.TextWidth(bulletStyle, bullet.c_str(), bullet.size()), 0);
            AddPiece(bullet, bulletStyle, L"");
            // The item's text begins at the content edge even when the mark was narrower than the
            // space left of it.
            m_x = std::max(m_x, m_lineLeft);
        }
        Children(element, style, href);
        m_pre = savedPre;
        m_cellsInRow = savedCells;
        BlockEnd(open, box);
    }

    // Starts a block: its clearance, its top margin (collapsed with those before it when nothing of
    // the block lies between them), its border and padding, and the narrower lines inside it.
    OpenBlock BlockStart(const Box& box, const std::wstring& clear, bool containsFloats) {
        // Any open inline line is closed first, since the edges change below and a line must keep
        // the edges it was laid out with.
        EndLine(false);
        bool cleared = false;
        // Clearing uses the lowest float on the named side; a float that ends above the pending
        // position changes nothing.
        if (!clear.empty() && clear != L"none") {
            const int bottom = FloatsBottom(0, clear);
            if (bottom > m_y + m_pendingSpace) {
                // Cleared below a float: the margin lies beside the float, not under it.
                m_y = bottom;
                m_pendingSpace = 0;
                cleared = true;
            }
        }
        if (!cleared) {
            // Collapsing: adjoining margins take the larger, not the sum. A pending 10 from the
            // block above and a top margin of 18 leave 18.
            m_pendingSpace = std::max(m_pendingSpace, box.margin.top);
        }
        const bool drawn = box.background != CLR_INVALID || HasEdges(box.border);
        // Pending space goes onto the page only when something of this block separates it from its
        // content. Otherwise it stays pending and may collapse with the first child's top margin.
        if (drawn || containsFloats || box.border.top + box.padding.top > 0) {
            m_y += m_pendingSpace;
            m_pendingSpace = 0;
        }
        OpenBlock open;
        open.savedLeft = m_left;
        open.savedRight = m_right;
        open.floatsAtStart = m_floats.size();
        open.containsFloats = containsFloats;
        // Outer edges of the border box; the right edge never falls left of the left one.
        const int outerLeft = m_left + box.margin.left;
        const int outerRight = std::max(m_right - box.margin.right, outerLeft);
        if (drawn) {
            LayoutBox drawnBox;
            // A drawn box starts with zero height at the current top; BlockEnd fills in its bottom
            // through the saved index.
            drawnBox.rect = RECT{outerLeft, m_y, outerRight, m_y};
            drawnBox.background = box.background;
            drawnBox.border = box.border;
            std::copy(std::begin(box.borderColor), std::end(box.borderColor), drawnBox.borderColor);
            open.box = m_page.boxes.size();
            m_page.boxes.push_back(drawnBox);
        }
        m_y += box.border.top + box.padding.top;
        // However wide the edges, some room is left for the text.
        const int left = std::max(m_left, std::min(outerLeft + box.border.left + box.padding.left, m_right - kMinLineWidth));
        // Example: edges 0..100 with 90 pixels of left border and padding give left = min(90, 100
        // - 40) = 60 and right = max(100 - right edges, 60 + 40) = 100.
        m_right = std::max(outerRight - box.border.right - box.padding.right, left + kMinLineWidth);
        m_left = left;
        return open;
    }

    // Must be called with the OpenBlock and Box that BlockStart got for the same element, after
    // all its content has been laid out.
    void BlockEnd(const OpenBlock& open, const Box& box) {
        EndLine(false);
        // When the block draws or has bottom padding or border, the last child's bottom margin is
        // set down inside it instead of collapsing through.
        if (open.box != SIZE_MAX || open.containsFloats || box.padding.bottom + box.border.bottom > 0) {
            m_y += m_pendingSpace;
            m_pendingSpace = 0;
        }
        // Only floats placed since this block began extend it; earlier floats may still hang below
        // its end.
        if (open.containsFloats) {
            m_y = std::max(m_y, FloatsBottom(open.floatsAtStart, L"both"));
        }
        m_y += box.padding.bottom + box.border.bottom;
        if (open.box != SIZE_MAX) {
            m_page.boxes[open.box].rect.bottom = m_y;
        }
        // The bottom margin is left pending, to collapse with the next block's top margin or be
        // consumed by the next line.
        m_pendingSpace = std::max(m_pendingSpace, box.margin.bottom);
        m_left = open.savedLeft;
        m_right = open.savedRight;
    }

    // The lowest bottom of the floats from index first on that side ("left", "right" or "both").
    int FloatsBottom(size_t first, const std::wstring& side) const {
        int bottom = 0;
        for (size_t k = first; k < m_floats.size(); ++k) {
            if (side == L"both" || (side == L"left") == m_floats[k].left) {
                bottom = std::max(bottom, static_cast<int>(m_floats[k].rect.bottom));
            }
        }
        return bottom;
    }

    // The room a line whose top is at y has beside the floats.
    void LineEdges(int y, int& left, int& right) const {
        // Starts from the current block's content edges; a float can only narrow them, never widen
        // them.
        left = m_left;
        right = m_right;
        for (const FloatBox& box : m_floats) {
            if (y >= box.rect.top && y < box.rect.bottom) {
                if (box.left) {
                    left = std::max(left, static_cast<int>(box.rect.right));
                } else {
                    right = std::min(right, static_cast<int>(box.rect.left));
                }
            }
        }
    }

    // The highest top at or below y where a line has width pixels beside the floats, and its edges.
    int PlaceBesideFloats(int y, int width, int& left, int& right) const {
        LineEdges(y, left, right);
        // While the room is too narrow, y moves to the highest bottom among the floats covering it
        // and the edges are measured again.
        while (right - left < width) {
            int next = INT_MAX;
            for (const FloatBox& box : m_floats) {
                if (y >= box.rect.top && y < box.rect.bottom) {
                    next = std::min(next, static_cast<int>(box.rect.bottom));
                }
            }
            // No float covers y, so nothing lower can widen the room; y is returned even though
            // the width does not fit.
            if (next == INT_MAX) {
                break;
            }
            y = next;
            LineEdges(y, left, right);
        }
        return y;
    }

    // Opens the line that text goes into: its top (after the margins waiting above it) and its edges.
    void StartLine() {
        // Calling again while a line is open changes nothing, so callers may call it before every
        // piece.
        if (m_lineOpen) {
            return;
        }
        m_lineOpen = true;
        // Pending margins are consumed here, and the line then moves down past floats until it has
        // at least kMinLineWidth of room.
        m_y = PlaceBesideFloats(m_y + m_pendingSpace, kMinLineWidth, m_lineLeft, m_lineRight);
        m_pendingSpace = 0;
        m_line.y = m_y;
        m_x = m_lineLeft;
    }

    // Finishes the line being filled. A hard end (br) makes a line even when it is empty.
    void EndLine(bool hard, const TextStyle& style = TextStyle()) {
        // A soft end of an empty line only closes it. When soft wraps made lines since the last
        // line end in the text, the text is given its line end now.
        if (m_line.runs.empty() && !hard) {
            m_lineOpen = false;
            if (m_hadLine) {
                EndText();
            }
            return;
        }
        StartLine();
        // An empty hard line (a br with nothing before it) takes the height of a line in the given
        // style.
        if (m_line.runs.empty()) {
            m_line.height = m_measure.LineHeight(style);
        }
        m_y = m_line.y + m_line.height;
        m_page.lines.push_back(std::move(m_line));
        m_line = LayoutLine();
        m_lineOpen = false;
        // Blanks at the start of the next line are dropped by AddText.
        m_lastWasSpace = true;
        m_hadLine = true;
        EndText();
    }

    // A hard line end in the page's text, once.
    void EndText() {
        // Adds a line end unless the text is empty or already ends in one, so several line ends in
        // a row add only one.
        if (!m_page.text.empty() && m_page.text.back() != L'\n') {
            m_page.text += L"\r\n";
        }
        m_hadLine = false;
    }

    void AddText(const std::wstring& raw, const TextStyle& style, const std::wstring& href) {
        if (m_pre) {
            size_t start = 0;
            // Preformatted text keeps its blanks: each newline ends the line hard, carriage
            // returns are removed and a tab is one blank. "a\n\nb" gives a, an empty line, then b.
            // A trailing newline ends with an empty part and stops.
            while (start <= raw.size()) {
                size_t end = raw.find(L'\n', start);
                std::wstring part = raw.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
                part.erase(std::remove(part.begin(), part.end(), L'\r'), part.end());
                std::replace(part.begin(), part.end(), L'\t', L' ');
                if (!part.empty()) {
                    AddPiece(part, style, href);
                }
                if (end == std::wstring::npos) {
                    break;
                }
                EndLine(true, style);
                start = end + 1;
            }
            return;
        }
        // Blanks collapse to one; a piece is a word with its following blank, or one wide character.
        std::wstring piece;
        // "foo  bar" gives the pieces "foo " and "bar". m_lastWasSpace carries across calls, so a
        // blank after a blank in the previous text node is dropped.
        for (wchar_t c : raw) {
            const bool space = c == L' ' || c == L'\t' || c == L'\r' || c == L'\n' || c == L'\f';
            if (space) {
                if (m_lastWasSpace && piece.empty()) {
                    continue;
                }
                if (!piece.empty() && piece.back() == L' ') {
                    continue;
                }
                piece += L' ';
                AddPiece(piece, style, href);
                piece.clear();
                m_lastWasSpace = true;
                continue;
            }
            // A pending word is placed before the wide character so each remains its own piece and
            // a line may wrap between them.
            if (IsWide(c)) {
                if (!piece.empty()) {
                    AddPiece(piece, style, href);
                    piece.clear();
                }
                AddPiece(std::wstring(1, c == L'\xA0' ? L' ' : c), style, href);
                m_lastWasSpace = false;
                continue;
            }
            // A non-breaking space becomes a plain blank inside the word, so it is neither
            // collapsed nor a wrap point.
            piece += c == L'\xA0' ? L' ' : c;
            m_lastWasSpace = false;
        }
        if (!piece.empty()) {
            AddPiece(piece, style, href);
        }
    }

    // Places one piece on the open line: wraps before it when it does not fit, cuts it when it is
    // wider than any line, and merges it into the previous run when that run continues it.
    void AddPiece(const std::wstring& piece, const TextStyle& style, const std::wstring& href) {
        // A blank opens no line: it would take the margins waiting above the next block.
        if (m_line.runs.empty() && piece == L" ") {
            return;
        }
        StartLine();
        // width advances the pen; fitWidth, which leaves out a trailing blank, decides whether the
        // piece fits.
        int width = m_measure.TextWidth(style, piece.c_str(), piece.size());
        const int height = m_measure.LineHeight(style);
        // A blank that ends a piece may hang over the right edge.
        int fitWidth = width;
        if (!piece.empty() && piece.back() == L' ') {
            fitWidth = m_measure.TextWidth(style, piece.c_str(), piece.size() - 1);
        }
        // Preformatted text never wraps; otherwise a piece that would pass the right edge moves to
        // a new line, unless it is the line's first piece.
        if (!m_pre && m_x + fitWidth > m_lineRight && !m_line.runs.empty()) {
            SoftBreak();
            // A lone blank that caused a wrap is dropped rather than starting the new line.
            if (piece == L" ") {
                return;
            }
            StartLine();
        }
        if (!m_pre && m_x + fitWidth > m_lineRight && piece.size() > 1) {
            // Wider than a whole line: cut it where it fills each line. Only a line's worth is measured
            // for each cut; measuring the whole rest again for every line made a long word (a page's
            // text of a few hundred thousand letters without a blank) hold the window for minutes.
            // The blank that ends it hangs over the edge of its last line, as above.
            const size_t end = piece.back() == L' ' ? piece.size() - 1 : piece.size();
            size_t start = 0;
            for (;;) {
                const size_t fit = FitOnLine(piece, start, end, style);
                // Each cut part is placed by a recursive call that needs no further cut, since
                // FitOnLine measured that it fits or it is a single letter.
                if (start + fit >= end) {
                    AddPiece(piece.substr(start, end - start), style, href);
                    if (end < piece.size()) {
                        AddPiece(L" ", style, href);
                    }
                    return;
                }
                AddPiece(piece.substr(start, fit), style, href);
                start += fit;
                SoftBreak();
                StartLine();
            }
        }
        // A piece continues the last run when kind, style, link, click target and position all
        // match. The merged text is measured again as a whole rather than adding widths.
        LayoutRun* last = m_line.runs.empty() ? nullptr : &m_line.runs.back();
        if (last && last->kind == LayoutRun::Kind::Text && last->style == style && last->href == href &&
            last->clickTarget == m_clickTarget && last->x + last->width == m_x) {
            last->text += piece;
            last->width = m_measure.TextWidth(style, last->text.c_str(), last->text.size());
            m_x = last->x + last->width;
        } else {
            LayoutRun run;
            run.x = m_x;
            run.width = width;
            run.height = height;
            run.text = piece;
            run.style = style;
            run.href = href;
            run.clickTarget = m_clickTarget;
            // Offset of the run's text within m_page.text, which receives each piece in the same
            // order.
            run.textStart = m_page.text.size();
            m_line.runs.push_back(std::move(run));
            m_x += width;
        }
        m_page.text += piece;
        m_line.height = std::max(m_line.height, height);
    }

    // How many letters of the piece from start (up to end) fit on the rest of the line, at least one. A
    // letter is taken to be a pixel wide at least, so no more than the line's pixels are ever measured.
    size_t FitOnLine(const std::wstring& piece, size_t start, size_t end, const TextStyle& style) {
        // room is the pixels left on the line, at least 1.
        const size_t room = static_cast<size_t>(std::max(m_lineRight - m_x, 1));
        // The search is over letter counts from 1 to the smaller of the letters left and room.
        // Example: 300 pixels of room in a word of 100000 letters gives high = 300, about nine
        // measures.
        size_t low = 1, high = std::min(end - start, room);
        while (low < high) {
            const size_t middle = low + (high - low + 1) / 2;
            if (m_x + m_measure.TextWidth(style, piece.c_str() + start, middle) <= m_lineRight) {
                low = middle;
            } else {
                high = middle - 1;
            }
        }
        // At least one letter even when none fits, so the cutting loop in AddPiece always moves
        // forward.
        return low;
    }

    // A wrap inside a paragraph: the page's text goes on without a line end.
    void SoftBreak() {
        // Unlike EndLine it adds no line end to the text and leaves m_lastWasSpace as it is;
        // m_hadLine makes the next empty EndLine add the line end.
        m_y = m_line.y + m_line.height;
        m_page.lines.push_back(std::move(m_line));
        m_line = LayoutLine();
        m_lineOpen = false;
        m_hadLine = true;
    }

    // Sizes an image, wraps it in its CSS box, then either floats it left or right or places it
    // inline on the current line.
    void AddImage(const HtmlNode& element, const CssValues& css, const TextStyle& style, const std::wstring& href) {
        const std::wstring src = element.Attribute(L"src");
        SIZE size = src.empty() ? SIZE{0, 0} : m_measure.ImageSize(src);
        // CSS width and height are used first, then the width and height attributes, which
        // non-numeric values turn to 0.
        int width = CssLength(Value(css, L"width"), style.size, m_right - m_left,
                              _wtoi(element.Attribute(L"width").c_str()));
        int height = CssLength(Value(css, L"height"), style.size, 0, _wtoi(element.Attribute(L"height").c_str()));
        // With only one dimension given, the other keeps the image's aspect ratio: width 200 for a
        // 400 by 300 image gives height 150. The product is taken in 64 bits.
        if (width > 0 && height <= 0 && size.cx > 0) {
            height = static_cast<int>(static_cast<long long>(size.cy) * width / size.cx);
        } else if (height > 0 && width <= 0 && size.cy > 0) {
            width = static_cast<int>(static_cast<long long>(size.cx) * height / size.cy);
        }
        // Without a dimension or a known image size, 16 pixels is used.
        if (width <= 0) width = size.cx > 0 ? size.cx : 16;
        if (height <= 0) height = size.cy > 0 ? size.cy : 16;
        width = std::min(width, 4096);
        height = std::min(height, 4096);

        const Box box = BoxOf(css, style, m_right - m_left, Box());
        LayoutRun run;
        run.kind = LayoutRun::Kind::Image;
        run.border = box.border;
        run.padding = box.padding;
        std::copy(std::begin(box.borderColor), std::end(box.borderColor), run.borderColor);
        run.style.background = box.background;
        // The run's size includes border and padding; margins are added only to the outer size
        // used for placement.
        run.width = width + box.border.left + box.padding.left + box.padding.right + box.border.right;
        run.height = height + box.border.top + box.padding.top + box.padding.bottom + box.border.bottom;
        run.src = src;
        run.href = href;
        run.clickTarget = m_clickTarget;
        // The alt text is kept on the run but not added to the page text; textStart only records
        // where the image sits in it.
        run.text = element.Attribute(L"alt");
        run.textStart = m_page.text.size();
        const int outerWidth = run.width + box.margin.left + box.margin.right;
        const int outerHeight = run.height + box.margin.top + box.margin.bottom;

        // CSS float decides first; otherwise the align attribute, lowercased, is used.
        std::wstring side = Value(css, L"float");
        if (side.empty()) {
            side = HtmlLowerCase(element.Attribute(L"align"));
        }
        if (side == L"left" || side == L"right") {
            // Beside the line being filled, or where the next one would start.
            const int wanted = m_lineOpen ? m_line.y : m_y + m_pendingSpace;
            int left = 0, right = 0;
            // The float goes at or below wanted, where its outer width fits beside earlier floats:
            // a left float at the left edge of that room, a right float at the right edge.
            const int top = PlaceBesideFloats(wanted, outerWidth, left, right);
            FloatBox placed;
            placed.left = side == L"left";
            placed.rect.top = top;
            placed.rect.bottom = top + outerHeight;
            placed.rect.left = placed.left ? left : right - outerWidth;
            placed.rect.right = placed.rect.left + outerWidth;
            m_floats.push_back(placed);
            run.x = placed.rect.left + box.margin.left;
            LayoutLine line;
            // A float is stored as a line of its own in m_page.floats, not on the line being
            // filled.
            line.y = top + box.margin.top;
            line.height = run.height;
            line.runs.push_back(std::move(run));
            m_page.floats.push_back(std::move(line));
            // The line being filled makes room for it.
            if (m_lineOpen && top == m_line.y) {
                if (placed.left) {
                    // A left float that overlaps the open line moves that line's runs and pen
                    // right by the overlap, for example 30 pixels when the float's right edge is
                    // at 94 and the line starts at 64.
                    const int shift = std::max(0, static_cast<int>(placed.rect.right) - m_lineLeft);
                    for (LayoutRun& moved : m_line.runs) {
                        moved.x += shift;
                    }
                    m_x += shift;
                    m_lineLeft += shift;
                } else {
                    m_lineRight = std::min(m_lineRight, static_cast<int>(placed.rect.left));
                }
            }
            return;
        }

        // A block image closes the line before it and ends its own line after, so it stands alone.
        const bool ownLine = Value(css, L"display") == L"block";
        if (ownLine) {
            EndLine(false);
        }
        StartLine();
        // An image wraps like a word when it passes the right edge, unless it is the line's first
        // run.
        if (m_x + outerWidth > m_lineRight && !m_line.runs.empty()) {
            SoftBreak();
            StartLine();
        }
        run.x = m_x + box.margin.left;
        // The run's lift records the image's bottom margin, and the line's height includes both
        // margins.
        run.lift = box.margin.bottom;
        m_line.runs.push_back(std::move(run));
        m_line.height = std::max(m_line.height, outerHeight);
        m_x += outerWidth;
        // Not a blank, so a blank in the text after the image is kept.
        m_lastWasSpace = false;
        if (ownLine) {
            EndLine(false);
        }
    }

    // Horizontal gap added before each table cell after the first in a row.
    static constexpr int kCellGap = 16;
    ILayoutMeasure& m_measure;
    const StyleSheet& m_sheet;
    PageLayout m_page;
    LayoutLine m_line;
    std::vector<FloatBox> m_floats;
    // Content edges of the current block, narrowed by BlockStart and restored by BlockEnd.
    int m_left = 0;
    int m_right = 0;
    // Edges of the open line after floats have narrowed it; set by StartLine and moved by a float
    // placed beside the line.
    int m_lineLeft = 0;
    int m_lineRight = 0;
    bool m_lineOpen = false;
    // Pen position on the open line.
    int m_x = 0;
    // Top of the open line, or where the next line or block starts once margins pending are added.
    int m_y = 0;
    // Collapsed vertical margin not yet added to m_y; StartLine, drawn block edges, clearing and
    // the final page height consume it.
    int m_pendingSpace = 0;
    // Cells seen so far in the current table row; each tr resets it and restores the outer row's
    // count after.
    int m_cellsInRow = 0;
    // Element nesting depth; Element stops descending past twice the parser's nesting limit.
    int m_depth = 0;
    const HtmlNode* m_clickTarget = nullptr;
    bool m_pre = false;
    bool m_lastWasSpace = true;
    // True when lines were made since the last line end was added to the page text.
    bool m_hadLine = false;
};

}  // namespace

// Each call lays out a fresh page with its own Layouter; width is the page width in the same units
// as the measured text.
PageLayout LayoutPage(const HtmlNode& body, int width, ILayoutMeasure& measure, const StyleSheet& sheet) {
    return Layouter(width, measure, sheet).Run(body);
}
