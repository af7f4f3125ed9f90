/*
 * PaintPage draws a laid-out page into a bitmap the size of the client area, then copies that
 * bitmap to the window in one step. It fills the client with the page background, then draws the
 * block boxes, the floated pictures and the lines in that order, shifted up by scroll and skipping
 * anything wholly outside the client. DrawRun draws a single run, which is a rule, a picture
 * inside its border and padding, or text with the selected part drawn over a highlight. The
 * CGdiMeasure supplies the fonts and the current frame of each picture, so the painting matches
 * what the layout measured.
 */
#include "platform/htmlview/PagePaint.h"

#include <algorithm>

namespace {

void FillColor(HDC dc, const RECT& rect, COLORREF color) {
    // A new solid brush is made for each fill.
    CGdiObject<HBRUSH> brush(CreateSolidBrush(color));
    FillRect(dc, &rect, brush.Get());
}

// A border inside the rectangle, each side in its own colour.
void DrawEdges(HDC dc, const RECT& rect, const BoxEdges& border, const COLORREF (&colors)[4]) {
    // The top and bottom sides span the full width and the left and right sides the full height,
    // so each corner is filled twice and the side drawn later (right, then bottom, then left)
    // colours it.
    const RECT sides[4] = {
        {rect.left, rect.top, rect.right, rect.top + border.top},
        {rect.right - border.right, rect.top, rect.right, rect.bottom},
        {rect.left, rect.bottom - border.bottom, rect.right, rect.bottom},
        {rect.left, rect.top, rect.left + border.left, rect.bottom},
    };
    const int widths[4] = {border.top, border.right, border.bottom, border.left};
    for (int side = 0; side < 4; ++side) {
        if (widths[side] > 0) {
            FillColor(dc, sides[side], colors[side]);
        }
    }
}

// y is the run's top in client coordinates.
void DrawRun(HDC dc, const LayoutRun& run, int y, size_t selStart, size_t selEnd, CGdiMeasure& measure) {
    if (run.kind == LayoutRun::Kind::Rule) {
        RECT rule{run.x, y, run.x + run.width, y + run.height};
        // Rules always use the system grey-text colour, not the run's style.
        FillRect(dc, &rule, GetSysColorBrush(COLOR_GRAYTEXT));
        return;
    }
    const RECT outer{run.x, y, run.x + run.width, y + run.height};
    if (run.style.background != CLR_INVALID) {
        FillColor(dc, outer, run.style.background);
    }
    if (run.kind == LayoutRun::Kind::Image) {
        DrawEdges(dc, outer, run.border, run.borderColor);
        // The picture goes in the content box: for example, a width of 50 with border 2 and
        // padding 3 on each side leaves 40 pixels.
        const RECT inner{outer.left + run.border.left + run.padding.left, outer.top + run.border.top + run.padding.top,
                         outer.right - run.border.right - run.padding.right,
                         outer.bottom - run.border.bottom - run.padding.bottom};
        Gdiplus::Bitmap* image = run.src.empty() ? nullptr : measure.Image(run.src);
        if (image) {
            Gdiplus::Graphics graphics(dc);
            graphics.DrawImage(image, static_cast<INT>(inner.left), static_cast<INT>(inner.top),
                               static_cast<INT>(inner.right - inner.left), static_cast<INT>(inner.bottom - inner.top));
        } else {
            // A picture without an src, or one that cannot be read, is shown as an empty grey
            // frame of its content box.
            FrameRect(dc, &inner, GetSysColorBrush(COLOR_GRAYTEXT));
        }
        return;
    }
    SelectObject(dc, measure.Font(run.style));
    SetTextColor(dc, run.style.color);
    // The whole run is drawn in its own colour first; the selected part is then drawn again over
    // the highlight.
    TextOutW(dc, run.x, y, run.text.c_str(), static_cast<int>(run.text.size()));
    const size_t runEnd = run.textStart + run.text.size();
    // The selection [selStart, selEnd) is compared with the run's own span in the page text; they
    // may not overlap at all.
    if (selEnd <= run.textStart || selStart >= runEnd) {
        return;
    }
    // For example, a 10-character run at textStart 100 with the selection 104..120 gives from 4
    // and to 10, so the last six characters are marked.
    const size_t from = std::max(selStart, run.textStart) - run.textStart;
    const size_t to = std::min(selEnd, runEnd) - run.textStart;
    // Prefix widths place the highlight's edges on character boundaries, using the same measure
    // the layout used.
    const int x1 = run.x + measure.TextWidth(run.style, run.text.c_str(), from);
    const int x2 = run.x + measure.TextWidth(run.style, run.text.c_str(), to);
    RECT mark{x1, y, x2, y + run.height};
    FillRect(dc, &mark, GetSysColorBrush(COLOR_HIGHLIGHT));
    SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    TextOutW(dc, x1, y, run.text.c_str() + from, static_cast<int>(to - from));
}

}  // namespace

void PaintPage(HDC windowDc, const RECT& client, const PageLayout& layout, int scroll, size_t selStart, size_t selEnd,
               CGdiMeasure& measure) {
    CMemoryDc dc(CreateCompatibleDC(windowDc));
    // Each side is kept at least 1 pixel, so a bitmap is still created when the client is empty.
    CGdiObject<HBITMAP> bitmap(CreateCompatibleBitmap(windowDc, std::max<LONG>(client.right, 1),
                                                      std::max<LONG>(client.bottom, 1)));
    HGDIOBJ oldBitmap = SelectObject(dc.Get(), bitmap.Get());
    // The whole client is filled, so space below the end of the page also shows the page
    // background.
    FillColor(dc.Get(), client, layout.background);
    // Text leaves its background untouched; run and box backgrounds are painted by FillColor.
    SetBkMode(dc.Get(), TRANSPARENT);
    // Blocks' backgrounds and borders, then floated pictures, then the lines, as a browser stacks them.
    for (const LayoutBox& box : layout.boxes) {
        RECT rect = box.rect;
        OffsetRect(&rect, 0, -scroll);
        // A box is skipped only when it lies wholly above or wholly below the client.
        if (rect.bottom >= 0 && rect.top <= client.bottom) {
            if (box.background != CLR_INVALID) {
                FillColor(dc.Get(), rect, box.background);
            }
            DrawEdges(dc.Get(), rect, box.border, box.borderColor);
        }
    }
    for (const std::vector<LayoutLine>* group : {&layout.floats, &layout.lines}) {
        for (const LayoutLine& line : *group) {
            const int top = line.y - scroll;
            if (top + line.height < 0 || top > client.bottom) {
                continue;
            }
            for (const LayoutRun& run : line.runs) {
                // Runs stand on the line's bottom, raised by their lift, the same geometry RunAt
                // uses for hit testing.
                DrawRun(dc.Get(), run, top + line.height - run.height - run.lift, selStart, selEnd, measure);
            }
        }
    }
    // Selecting the stock font leaves no font from the measure's cache selected in this DC when it
    // goes.
    SelectObject(dc.Get(), GetStockObject(SYSTEM_FONT));
    BitBlt(windowDc, 0, 0, client.right, client.bottom, dc.Get(), 0, 0, SRCCOPY);
    // The bitmap is deselected before it and the DC are released at the end of the scope.
    SelectObject(dc.Get(), oldBitmap);
}
