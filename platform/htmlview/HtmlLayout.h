#pragma once
// A page's body laid out for a given width: HTML elements → styled pieces → lines of runs, and the
// page's text as one string for selecting and copying.
//
// Blocks (p, div, headings, lists, tables, pre, blockquote, hr) start new lines; br breaks one;
// text wraps at blanks, and between any two characters of Japanese text. A table is drawn as rows:
// each tr is a line of cells separated by a gap (a tab in the copied text). The head, scripts and
// styles are not drawn. Links are drawn underlined in blue and carry their href.
//
// The page's style sheet (CssStyle.h) and each element's style attribute set: display (none, block,
// inline, inline-block, list-item), visibility:hidden, color, background-color, font-size,
// font-weight, font-style and text-decoration; a block's margins (adjoining vertical ones collapse,
// as a browser's do), padding and borders; float (left or right) of an image, and the "align"
// attribute that floats one; clear; overflow other than visible, which makes a block contain its
// floats; an image's width, height, margins, padding and border. Lines beside a float are shortened.
// The body's margins default to kPageMargin, its background colours the whole page.
//
// The text of the page (PageLayout::text) holds every text run's characters in reading order, "\r\n"
// at each hard line end (not at soft wraps), and '\t' between table cells; each run knows where its
// characters are in it.
//
// Thread use: one thread at a time.

#include "platform/htmlview/CssStyle.h"
#include "platform/htmlview/HtmlDocument.h"

#include <windows.h>

#include <cstddef>
#include <string>
#include <vector>

struct TextStyle {
    int size = 16;  // pixels
    COLORREF color = RGB(0, 0, 0);
    COLORREF background = CLR_INVALID;  // behind the text of an inline element; CLR_INVALID for none
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool monospace = false;
    bool operator==(const TextStyle& other) const {
        return size == other.size && color == other.color && background == other.background && bold == other.bold &&
               italic == other.italic && underline == other.underline && monospace == other.monospace;
    }
    bool operator!=(const TextStyle& other) const { return !(*this == other); }
};

// What the layout asks of the device that will draw it.
class ILayoutMeasure {
public:
    virtual ~ILayoutMeasure() = default;
    virtual int TextWidth(const TextStyle& style, const wchar_t* text, size_t length) = 0;
    virtual int LineHeight(const TextStyle& style) = 0;
    // The image's own size in pixels; {0, 0} when it cannot be read.
    virtual SIZE ImageSize(const std::wstring& src) = 0;
};

// The widths of a box's four sides.
struct BoxEdges {
    int top = 0;
    int right = 0;
    int bottom = 0;
    int left = 0;
};

// A block's background and border, drawn under the page's text and pictures.
struct LayoutBox {
    RECT rect{};  // page coordinates of the border's outer edge
    COLORREF background = CLR_INVALID;  // CLR_INVALID for none
    BoxEdges border;
    COLORREF borderColor[4] = {};  // top, right, bottom, left
};

struct LayoutRun {
    enum class Kind { Text, Image, Rule };
    Kind kind = Kind::Text;
    int x = 0;
    int width = 0;   // an image's border box: the picture, its padding and its border
    int height = 0;
    int lift = 0;    // pixels between the run's bottom and its line's (an image's bottom margin)
    std::wstring text;
    TextStyle style;
    std::wstring href;  // the link's target as written; empty outside links
    // Where a click on the run goes: the innermost element around it with an onclick handler or an
    // href; null when none. Valid while the document is as it was laid out.
    const HtmlNode* clickTarget = nullptr;
    std::wstring src;   // image source as written
    BoxEdges border;    // an image's border and padding, inside width and height
    BoxEdges padding;
    COLORREF borderColor[4] = {};
    size_t textStart = 0;  // where the run's text lies in PageLayout::text
};

struct LayoutLine {
    int y = 0;
    int height = 0;
    std::vector<LayoutRun> runs;  // left to right; a run stands on the line's bottom, raised by its lift
};

struct PageLayout {
    std::vector<LayoutLine> lines;
    std::vector<LayoutBox> boxes;    // in the order they are drawn, outer blocks first
    std::vector<LayoutLine> floats;  // one floated image each, its line as high as the image
    int width = 0;
    int height = 0;  // of everything laid out, margins included
    COLORREF background = RGB(255, 255, 255);
    std::wstring text;

    // The run under a point of the page (page coordinates); null when none.
    const LayoutRun* RunAt(int x, int y) const;
    // The place in text nearest to a point of the page, for selecting.
    size_t TextIndexAt(ILayoutMeasure& measure, int x, int y) const;
};

// Lays out the element's content for a page of the given width, styled by the sheet (the body's margins
// are kPageMargin unless the sheet says otherwise).
constexpr int kPageMargin = 8;
PageLayout LayoutPage(const HtmlNode& body, int width, ILayoutMeasure& measure, const StyleSheet& sheet = StyleSheet());

// "#rgb", "#rrggbb", "rrggbb", "rgb(r, g, b)" and the common colour names; false when not a colour.
bool ParseHtmlColor(const std::wstring& text, COLORREF& color);
