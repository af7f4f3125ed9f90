/*
 * Tests the HTML layout engine end to end. Each case parses markup into an HtmlDocument, lays out
 * its body with LayoutPage against a fixed-metric ILayoutMeasure and an optional StyleSheet, and
 * checks the PageLayout that comes back. The checks cover lines and runs, the copied text with its
 * \r\n line ends and tabs, styles from attributes and the cascade, block boxes with collapsing
 * margins, floated pictures, and hit tests through RunAt and TextIndexAt. Positions are easy to
 * predict because FixedMeasure makes every width and height simple arithmetic on the font size.
 */
#include "platform/htmlview/HtmlLayout.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// Every character half the font size wide; lines the size and 4 pixels high.
class FixedMeasure : public ILayoutMeasure {
public:
    // At the default 16 px each character is 8 px wide, so 10 characters fill 80 px; the text
    // pointer is ignored because only the count matters.
    int TextWidth(const TextStyle& style, const wchar_t*, size_t length) override {
        return static_cast<int>(length) * style.size / 2;
    }
    // A 16 px line is 20 px high and a 24 px line is 28 px, the heights the box, float and style
    // tests add up.
    int LineHeight(const TextStyle& style) override { return style.size + 4; }
    // A source not entered in images reports 0 by 0, so tests can see what the layout does with a
    // picture of unknown size.
    SIZE ImageSize(const std::wstring& src) override {
        auto found = images.find(src);
        return found == images.end() ? SIZE{0, 0} : found->second;
    }
    std::map<std::wstring, SIZE> images;
};

struct Laid {
    HtmlDocument document;
    PageLayout page;
};

// Lays out one snippet: the width defaults to 400, a null measure falls back to a local
// FixedMeasure, and the sheet text goes into a fresh StyleSheet before layout.
PageLayout Layout(const std::wstring& html, int width = 400, FixedMeasure* measure = nullptr,
                  const std::wstring& sheet = L"") {
    FixedMeasure fixed;
    HtmlDocument document;
    document.Parse(html);
    StyleSheet styles;
    styles.Add(sheet);
    return LayoutPage(document.Body(), width, measure ? *measure : fixed, styles);
}

// Flattens each line into one string so whole pages compare as vectors; image runs read as [img]
// and rule runs as [hr] because they carry no text.
std::vector<std::wstring> LineTexts(const PageLayout& page) {
    std::vector<std::wstring> texts;
    for (const LayoutLine& line : page.lines) {
        std::wstring text;
        for (const LayoutRun& run : line.runs) {
            text += run.kind == LayoutRun::Kind::Image ? L"[img]" : run.kind == LayoutRun::Kind::Rule ? L"[hr]" : run.text;
        }
        texts.push_back(text);
    }
    return texts;
}

// The drawn lines and the copied text differ on purpose: a double <br> draws an empty line that
// the text leaves out, table cells share a line but copy with a tab between them, and a rule draws
// a line with no text.
TEST(HtmlLayout, BlocksBreaksListsAndTablesMakeTheLinesAndTheCopiedText) {
    struct Case {
        const wchar_t* html;
        std::vector<std::wstring> lines;
        const wchar_t* text;
    } cases[] = {
        {L"<p>one  two\n three</p><p>four</p>", {L"one two three", L"four"}, L"one two three\r\nfour"},
        {L"a<br>b<br><br>c", {L"a", L"b", L"", L"c"}, L"a\r\nb\r\nc"},
        {L"<h1>Title</h1>text", {L"Title", L"text"}, L"Title\r\ntext"},
        {L"<ul><li>x<li>y</ul><ol><li>p<li>q</ol>", {L"\x30FBx", L"\x30FBy", L"1. p", L"2. q"},
         L"\x30FBx\r\n\x30FBy\r\n1. p\r\n2. q"},
        {L"<table><tr><th>k</th><td>v</td></tr><tr><td>a</td><td>b</td></tr></table>", {L"kv", L"ab"},
         L"k\tv\r\na\tb"},
        {L"<pre>x  y\n  z</pre>", {L"x  y", L"  z"}, L"x  y\r\n  z"},
        {L"shown<div id=\"exchange\" style=\"display: none;\">hidden</div><script>code()</script>", {L"shown"},
         L"shown"},
        {L"<head><title>t</title><style>p{}</style></head><body>b</body>", {L"b"}, L"b"},
        {L"x<hr>y", {L"x", L"[hr]", L"y"}, L"x\r\ny"},
    };
    for (const Case& c : cases) {
        PageLayout page = Layout(c.html);
        EXPECT_EQ(LineTexts(page), c.lines) << c.html;
        EXPECT_EQ(page.text, c.text) << c.html;
    }
}

TEST(HtmlLayout, StylesOfHeadingsFontsBoldAndLinks) {
    PageLayout page = Layout(L"<body text=\"#202020\" bgcolor=\"#ffffee\"><h2>H</h2><b>B</b><font size=5 color=red>F</font>"
                             L"<span style=\"color:#00f; font-size: 12pt\">S</span><a href=\"velaplayer:x\">L</a></body>");
    ASSERT_EQ(page.lines.size(), 2u);
    const LayoutRun& heading = page.lines[0].runs[0];
    EXPECT_TRUE(heading.style.bold);
    EXPECT_EQ(heading.style.size, 24);
    ASSERT_EQ(page.lines[1].runs.size(), 4u);
    const auto& runs = page.lines[1].runs;
    EXPECT_TRUE(runs[0].style.bold);
    // The bold run has no color of its own, so it takes the body's text attribute #202020.
    EXPECT_EQ(runs[0].style.color, RGB(0x20, 0x20, 0x20));
    EXPECT_EQ(runs[1].style.size, 24);
    EXPECT_EQ(runs[1].style.color, RGB(255, 0, 0));
    // 12pt becomes 16 px at 4/3 px per point.
    EXPECT_EQ(runs[2].style.size, 16);
    EXPECT_EQ(runs[2].style.color, RGB(0, 0, 255));
    EXPECT_EQ(runs[3].href, L"velaplayer:x");
    EXPECT_TRUE(runs[3].style.underline);
    EXPECT_EQ(page.background, RGB(255, 255, 0xee));
    EXPECT_EQ(runs[1].x, runs[0].x + runs[0].width) << "runs follow each other";
    // The font size=5 run is 24 px, so LineHeight gives 24 + 4 = 28 for the whole line.
    EXPECT_EQ(page.lines[1].height, 28) << "a line is as high as its highest run";
}

TEST(HtmlLayout, TextWrapsAtBlanksAndBetweenJapaneseCharacters) {
    // 16 px text: 8 px a character; 100 px page = 84 px of line = 10 characters.
    PageLayout words = Layout(L"aaaa bbbb cccc dddd", 100);
    // "aaaa bbbb " is 10 characters, or 80 px. Adding "cccc" would need 120 of the 84 px, so the
    // break falls after the blank, which stays at the end of the first line.
    EXPECT_EQ(LineTexts(words), (std::vector<std::wstring>{L"aaaa bbbb ", L"cccc dddd"}));
    EXPECT_EQ(words.text, L"aaaa bbbb cccc dddd") << "a soft wrap is no line end";

    // Twelve kana with no blank between them still break, after the tenth character, the most that
    // fits in 84 px.
    PageLayout japanese = Layout(L"\x3042\x3044\x3046\x3048\x304A\x304B\x304D\x304F\x3051\x3053\x3055\x3057", 100);
    ASSERT_EQ(japanese.lines.size(), 2u);
    EXPECT_EQ(japanese.lines[0].runs[0].text.size(), 10u);

    // The 25-letter word does not fit beside "x ", so it moves to its own line and is then cut
    // into 10, 10 and 5 letters.
    PageLayout longWord = Layout(L"x " + std::wstring(25, L'w'), 100);
    EXPECT_EQ(LineTexts(longWord), (std::vector<std::wstring>{L"x ", std::wstring(10, L'w'), std::wstring(10, L'w'),
                                                              std::wstring(5, L'w')}));
    for (const LayoutLine& line : longWord.lines) {
        for (const LayoutRun& run : line.runs) {
            // Every run must end inside the right margin, the pieces of the cut word included.
            EXPECT_LE(run.x + run.width, 100 - kPageMargin);
        }
    }

    // A word of a service's text may run for hundreds of thousands of letters: each cut measures about a
    // line's worth, not the whole rest again.
    struct CountingMeasure : FixedMeasure {
        int TextWidth(const TextStyle& style, const wchar_t* text, size_t length) override {
            measured += length;
            return FixedMeasure::TextWidth(style, text, length);
        }
        size_t measured = 0;
    } counting;
    const size_t kLetters = 200000;
    PageLayout huge = Layout(L"<p>" + std::wstring(kLetters, L'w') + L" end</p>", 100, &counting);
    // 200000 letters at 10 a line make 20000 lines, plus one line for "end": 20001.
    ASSERT_EQ(huge.lines.size(), kLetters / 10 + 1);
    EXPECT_EQ(LineTexts(huge).front(), std::wstring(10, L'w'));
    EXPECT_EQ(LineTexts(huge).back(), L"end");
    // The copied text keeps the blank and has no line ends, because every break inside the
    // paragraph is soft.
    EXPECT_EQ(huge.text, std::wstring(kLetters, L'w') + L" end");
    // Measuring the whole remainder at each cut would add up to about 20000 cuts times 100000
    // letters, some 2 billion; the bound allows 10 million.
    EXPECT_LT(counting.measured, 50 * kLetters);
}

TEST(HtmlLayout, ImagesTakeTheirSizeOrTheGivenOne) {
    FixedMeasure measure;
    measure.images[L"thumb.jpg"] = SIZE{130, 100};
    PageLayout page = Layout(L"<a href=\"http://x/\"><img src=\"thumb.jpg\"></a><img src=thumb.jpg width=65>"
                             L"<img src=\"missing.png\">", 400, &measure);
    ASSERT_EQ(page.lines.size(), 1u);
    const auto& runs = page.lines[0].runs;
    ASSERT_EQ(runs.size(), 3u);
    // The 130 by 100 size comes from the measure. Given only width 65, the second picture scales
    // its height to 65 * 100 / 130 = 50.
    EXPECT_EQ(runs[0].width, 130);
    EXPECT_EQ(runs[0].height, 100);
    EXPECT_EQ(runs[0].href, L"http://x/");
    EXPECT_EQ(runs[1].width, 65);
    EXPECT_EQ(runs[1].height, 50);
    // The missing picture measures 0 by 0, yet its run comes out 16 wide.
    EXPECT_EQ(runs[2].width, 16);
    // The line takes the height of its tallest run, the 100 px picture.
    EXPECT_EQ(page.lines[0].height, 100);
}

TEST(HtmlLayout, PointsFindRunsAndPlacesInTheText) {
    FixedMeasure measure;
    HtmlDocument document;
    document.Parse(L"<p>hello <a href=\"next.html\">link</a></p><p>second</p>");
    PageLayout page = LayoutPage(document.Body(), 400, measure);
    ASSERT_EQ(page.lines.size(), 2u);
    // Adding 5 to each line's top puts the point inside the line's 20 px height.
    const int y0 = page.lines[0].y + 5, y1 = page.lines[1].y + 5;
    // "hello " is 6 characters, or 48 px, so 3 px past that lands inside the link.
    const LayoutRun* link = page.RunAt(kPageMargin + 6 * 8 + 3, y0);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->href, L"next.html");
    EXPECT_EQ(page.RunAt(kPageMargin + 2, y0)->href, L"");
    // x 390 lies right of the line's last run, where there is no run.
    EXPECT_EQ(page.RunAt(390, y0), nullptr);

    EXPECT_EQ(page.TextIndexAt(measure, 0, 0), 0u);
    // 17 px into the line is 1 px into the third character, which gives index 2, the place before
    // it.
    EXPECT_EQ(page.TextIndexAt(measure, kPageMargin + 2 * 8 + 1, y0), 2u);
    EXPECT_EQ(page.TextIndexAt(measure, 390, y0), 10u) << "right of a line: its end";
    // "hello link" is 10 characters and \r\n adds 2, so "second" starts at 12; 24 px in is 3
    // characters further, giving 15.
    EXPECT_EQ(page.TextIndexAt(measure, kPageMargin + 3 * 8, y1), 15u);
    // A point below every line maps to the end of the text.
    EXPECT_EQ(page.TextIndexAt(measure, 0, 10000), page.text.size());
    EXPECT_EQ(page.text.substr(12, 6), L"second");
}

TEST(HtmlLayout, TheStyleSheetCascadesBySpecificityOrderAndImportance) {
    const std::wstring sheet =
        L"/* the page's */ p { color: red; font-weight: bold } .note { color: #00ff00 } #main p.note { color: blue }"
        L"div > span { font-size: 20px } a:link { text-decoration: none } a:hover { color: red }"
        L"@media print { p { color: black } } .imp { color: rgb(1, 2, 3) !important } .later { font-weight: normal }"
        L"em, strong { font-style: italic; font-size: 1.5em }";
    PageLayout page = Layout(L"<div id=\"main\"><p class=\"note\">A</p><p class=\"later\">B</p><span>C</span>"
                             L"<b><span>D</span></b><a href=\"x\">E</a><strong>F</strong>"
                             L"<p class=\"imp\" style=\"color:#123456\">G</p><p style=\"color:#123456\">H</p></div>",
                             400, nullptr, sheet);
    // Runs are keyed by their one-letter text, so each of A to H must come out as a run of its
    // own.
    std::map<std::wstring, TextStyle> styles;
    for (const LayoutLine& line : page.lines) {
        for (const LayoutRun& run : line.runs) {
            styles[run.text] = run.style;
        }
    }
    ASSERT_EQ(styles.size(), 8u) << page.text;
    EXPECT_EQ(styles[L"A"].color, RGB(0, 0, 255)) << "an id and a class outweigh a class";
    EXPECT_TRUE(styles[L"A"].bold);
    // B stays red even though the later @media print rule sets p to black with the same
    // specificity, so the print rules do not reach this layout.
    EXPECT_EQ(styles[L"B"].color, RGB(255, 0, 0));
    EXPECT_FALSE(styles[L"B"].bold) << "a class outweighs a type";
    // C's span is a direct child of the div, so div > span gives it 20 px.
    EXPECT_EQ(styles[L"C"].size, 20);
    EXPECT_EQ(styles[L"D"].size, 16) << "not a child of the div";
    EXPECT_FALSE(styles[L"E"].underline);
    EXPECT_EQ(styles[L"E"].color, RGB(0, 0, 238)) << ":hover never holds for a drawn page";
    // The italic comes from the sheet's em, strong rule; the bold is what strong has without it.
    EXPECT_TRUE(styles[L"F"].italic && styles[L"F"].bold);
    EXPECT_EQ(styles[L"F"].size, 24) << "em of the parent's size";
    EXPECT_EQ(styles[L"G"].color, RGB(1, 2, 3)) << "important outweighs the style attribute";
    EXPECT_EQ(styles[L"H"].color, RGB(0x12, 0x34, 0x56)) << "the style attribute outweighs the sheet";

    // A deep page and a long selector: each element costs the depth once per part.
    std::wstring deep;
    // 180 nested spans with no div anywhere above them, so the six-part descendant selector fails
    // on every span and the text stays black.
    for (int i = 0; i < 180; ++i) {
        deep += L"<span>";
    }
    PageLayout deepPage = Layout(deep + L"x", 400, nullptr, L"div span span span span span span { color: red }");
    ASSERT_EQ(deepPage.lines.size(), 1u);
    EXPECT_EQ(deepPage.lines[0].runs[0].style.color, RGB(0, 0, 0));
    // The inner span's parent is b, and b's parent is a span under the div, so the first selector
    // matches and makes it red. div > span makes only the outer span blue, and the inner span's
    // own rule wins over that inherited color.
    PageLayout matched = Layout(L"<div><p><span><b><span>x</span></b></span></p></div>", 400, nullptr,
                                L"div span > b > span { color: red } div > span { color: blue }");
    EXPECT_EQ(matched.lines[0].runs[0].style.color, RGB(255, 0, 0));
}

TEST(HtmlLayout, BlocksTakeMarginsBordersAndPaddingAndCollapseTheirMargins) {
    const std::wstring sheet = L"body { margin: 0 } #box { margin: 10px 0 0 20px; padding: 5px;"
                               L"border: 2px solid black; border-left-color: red; background: url(x.png) #ffff00 }"
                               L".a { margin: 12px 0 } .b { margin: 20px 0 } .c { margin: 20px 0; border-top: 1px dashed }";
    PageLayout page = Layout(L"<body><div id=\"box\">x</div><p class=\"a\">a</p><p class=\"b\">b</p>"
                             L"<p class=\"c\">c</p>",
                             200, nullptr, sheet);
    ASSERT_EQ(page.lines.size(), 4u);
    ASSERT_EQ(page.boxes.size(), 2u);
    // The two boxes are the #box div and the bordered .c paragraph; .a and .b, with no border or
    // background, make none.
    const LayoutBox& box = page.boxes[0];
    EXPECT_EQ(box.rect.left, 20);
    EXPECT_EQ(box.rect.top, 10);
    // The box has no right margin and the body has none, so it reaches the 200 px page edge.
    EXPECT_EQ(box.rect.right, 200);
    EXPECT_EQ(box.rect.bottom, 10 + 2 + 5 + 20 + 5 + 2);
    EXPECT_EQ(box.background, RGB(255, 255, 0));
    EXPECT_EQ(box.border.top, 2);
    // Index 3 is the left side, made red by border-left-color; index 0, the top, keeps the black
    // of the border shorthand.
    EXPECT_EQ(box.borderColor[3], RGB(255, 0, 0));
    EXPECT_EQ(box.borderColor[0], RGB(0, 0, 0));
    // The line starts inside the top margin, border and padding at 10 + 2 + 5 = 17, and its run
    // starts at 20 + 2 + 5 = 27.
    EXPECT_EQ(page.lines[0].y, 17);
    EXPECT_EQ(page.lines[0].runs[0].x, 27);
    // Adjoining margins collapse to the larger; a border keeps the one above it apart.
    EXPECT_EQ(page.lines[1].y, 44 + 12);
    // Line a ends at 56 + 20 = 76. Its 12 px bottom margin and b's 20 px top margin collapse to
    // 20, giving 96.
    EXPECT_EQ(page.lines[2].y, 44 + 12 + 20 + 20);
    // Line b ends at 116. Its bottom margin and c's top margin, both 20, collapse to 20, so c's
    // box starts at 136.
    EXPECT_EQ(page.boxes[1].rect.top, 96 + 20 + 20);
    EXPECT_EQ(page.boxes[1].border.top, 1);
    EXPECT_EQ(page.boxes[1].border.left, 0) << "a side without a style has no border";
    // The 1 px top border moves c's line down to 137.
    EXPECT_EQ(page.lines[3].y, 137);
    // The page ends after c's 20 px line and its 20 px bottom margin.
    EXPECT_EQ(page.height, 137 + 20 + 20);
}

TEST(HtmlLayout, AFloatedPictureShortensTheLinesBesideIt) {
    FixedMeasure measure;
    measure.images[L"t.png"] = SIZE{40, 50};
    // With its 1 px border the .pic picture is 42 by 52, and its 10 px right margin starts text
    // beside it at x 52.
    const std::wstring sheet = L"body { margin: 0 } .pic { float: left; margin-right: 10px; border: 1px solid red }"
                               L"p { margin: 0 } .clear { clear: both } .box { overflow: hidden }";
    struct Case {
        const wchar_t* html;
        // For the right-aligned picture, which has no class and so no border, x is 200 - 40 = 160,
        // below the first paragraph's 20 px line.
        int pictureX, pictureY;
        std::vector<int> lineX, lineY;  // of each line
    } cases[] = {
        // Beside the picture, then below its bottom (52 with its border) the whole width again.
        {L"<img class=\"pic\" src=\"t.png\"><p>aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj</p>", 0, 0,
         {52, 52, 52, 0}, {0, 20, 40, 60}},
        // A block that clears, or one after a block that contains its floats, starts below the picture.
        {L"<img class=\"pic\" src=\"t.png\"><p class=\"clear\">after</p>", 0, 0, {0}, {52}},
        {L"<div class=\"box\"><img class=\"pic\" src=\"t.png\">x</div><p>after</p>", 0, 0, {52, 0}, {0, 52}},
        // The align attribute floats a picture too; right against the right edge.
        {L"<p>text</p><img src=\"t.png\" align=\"right\"><p>beside</p>", 160, 20, {0, 0}, {0, 20}},
    };
    for (const Case& c : cases) {
        PageLayout page = Layout(std::wstring(L"<body>") + c.html, 200, &measure, sheet);
        ASSERT_EQ(page.floats.size(), 1u) << c.html;
        EXPECT_EQ(page.floats[0].runs[0].x, c.pictureX) << c.html;
        EXPECT_EQ(page.floats[0].y, c.pictureY) << c.html;
        std::vector<int> xs, ys;
        for (const LayoutLine& line : page.lines) {
            // A line without runs records -1 as its x.
            xs.push_back(line.runs.empty() ? -1 : line.runs[0].x);
            ys.push_back(line.y);
        }
        EXPECT_EQ(xs, c.lineX) << c.html;
        EXPECT_EQ(ys, c.lineY) << c.html;
    }
    // A click on the floated picture finds it and its link.
    PageLayout linked = Layout(L"<body><a href=\"big.png\"><img class=\"pic\" src=\"t.png\"></a>", 200, &measure, sheet);
    // (20, 20) lies inside the 42 by 52 picture at the top left.
    const LayoutRun* picture = linked.RunAt(20, 20);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->href, L"big.png");
    EXPECT_EQ(picture->border.left, 1);
    // The width counts both 1 px border sides around the 40 px picture.
    EXPECT_EQ(picture->width, 42);
    // The floated picture alone still makes the page at least as high as its 52 px.
    EXPECT_GE(linked.height, 52);
}

TEST(HtmlLayout, DisplayMakesBlocksInlineAndInlinesBlocks) {
    const std::wstring sheet = L".gone { display: none } span.block { display: block } div.inline { display: inline }"
                               L"li { display: inline } .hl { background-color: #ff0 }";
    PageLayout page = Layout(L"<span class=\"block\">a</span>b<div class=\"inline\">c</div>d<p class=\"gone\">e</p>"
                             L"<ul><li>f</li><li>g</li></ul><span class=\"hl\">h<b>i</b></span>",
                             400, nullptr, sheet);
    // span.block puts "a" on its own line, the inline div joins b, c and d, the hidden paragraph
    // vanishes, and the inline list items run together as "fg" with no markers.
    EXPECT_EQ(LineTexts(page), (std::vector<std::wstring>{L"a", L"bcd", L"fg", L"hi"}));
    const LayoutLine& last = page.lines.back();
    ASSERT_EQ(last.runs.size(), 2u);
    EXPECT_EQ(last.runs[0].style.background, RGB(255, 255, 0));
    EXPECT_EQ(last.runs[1].style.background, RGB(255, 255, 0)) << "an inline's background lies under its children";
}

TEST(HtmlLayout, FragmentsNestedIntoTheDeepestElementAgainAndAgainStillLayOut) {
    HtmlDocument document;
    document.Parse(L"<p id=\"d0\">top</p>");
    // Each of the twelve rounds nests kMaxDepth spans inside the previous round's b, so the depth
    // grows past the limit every round.
    for (int round = 0; round < 12; ++round) {
        std::wstring fragment;
        for (int i = 0; i < HtmlDocument::kMaxDepth; ++i) {
            fragment += L"<span>";
        }
        fragment += L"<b id=\"d" + std::to_wstring(round + 1) + L"\">deep</b>";
        HtmlNode* deepest = document.FindById(L"d" + std::to_wstring(round));
        ASSERT_NE(deepest, nullptr);
        HtmlDocument::SetInnerHtml(*deepest, fragment);
    }
    FixedMeasure measure;
    PageLayout page = LayoutPage(document.Body(), 400, measure);
    // Twelve copies of "deep" would make 48 characters; fewer shows that the deepest copies are
    // not drawn.
    EXPECT_LT(page.text.size(), 4u * 12) << "text nested past the drawing depth is not drawn; nothing crashes";
    EXPECT_FALSE(HtmlDocument::InnerHtml(document.Root()).empty());
}

}  // namespace
