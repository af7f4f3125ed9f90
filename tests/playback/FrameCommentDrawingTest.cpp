#include "engine/FrameCommentDrawing.h"

#include "engine/CCommentFilter.h"
#include "engine/CommentFonts.h"
#include "engine/CommentLayout.h"
#include "engine/FrameCanvas.h"
#include "engine/CommentXml.h"
#include "foundation/PrivateMessages.h"
#include "tests/engine/CommentFileGenerator.h"
#include "tests/engine/EngineSettingsScope.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr BYTE kGuard = 0xEE;
constexpr size_t kGuardBytes = 64;

// A frame in memory with guard bytes round it; bottom-up (negative stride) as the filter's pictures.
class TestFrame {
public:
    TestFrame(int32_t width, int32_t height, WORD bitCount, BYTE fill) {
        const ptrdiff_t stride = ((width * bitCount + 31) / 32) * 4;
        m_bytes.assign(kGuardBytes * 2 + static_cast<size_t>(stride) * height, kGuard);
        std::fill(m_bytes.begin() + kGuardBytes, m_bytes.end() - kGuardBytes, fill);
        m_bits.width = width;
        m_bits.height = height;
        m_bits.bitCount = bitCount;
        m_bits.stride = -stride;
        m_bits.top = m_bytes.data() + kGuardBytes + stride * (height - 1);
    }
    TestFrame(const TestFrame&) = delete;
    TestFrame& operator=(const TestFrame&) = delete;
    const FrameBits& Bits() const { return m_bits; }
    const BYTE* At(int32_t x, int32_t y) const { return m_bits.top + y * m_bits.stride + x * (m_bits.bitCount / 8); }
    bool GuardsIntact() const {
        return std::all_of(m_bytes.begin(), m_bytes.begin() + kGuardBytes, [](BYTE b) { return b == kGuard; }) &&
               std::all_of(m_bytes.end() - kGuardBytes, m_bytes.end(), [](BYTE b) { return b == kGuard; });
    }

private:
    std::vector<BYTE> m_bytes;
    FrameBits m_bits;
};

CommentTextBitmap SolidText(int32_t width, int32_t height, uint32_t pixel) {
    CommentTextBitmap text;
    text.width = width;
    text.height = height;
    text.pixels.assign(static_cast<size_t>(width) * height, pixel);
    text.first.assign(height, 0);
    text.last.assign(height, width);
    return text;
}

TEST(CommentTextBlendTest, PremultipliedPixelsBlendAtTheirPlaceScaledByAlphaAndClipped) {
    struct Case {
        const char* name;
        WORD bitCount;
        uint32_t pixel; // premultiplied BGRA
        uint32_t alpha;
        int32_t x, y; // the comment's top left; the bitmap starts a margin before it
        BYTE blue, green, red;
    };
    // Over a frame of grey 100: opaque red replaces it, half-covered red keeps half of it.
    const Case cases[] = {
        {"opaque 32-bit", 32, 0xFFFF0000, 255, 10, 10, 0, 0, 255},
        {"opaque 24-bit", 24, 0xFFFF0000, 255, 10, 10, 0, 0, 255},
        {"half ink", 32, 0x80800000, 255, 10, 10, 50, 50, 178},
        {"half alpha", 24, 0xFFFF0000, 128, 10, 10, 50, 50, 178},
        {"no alpha", 32, 0xFFFF0000, 0, 10, 10, 100, 100, 100},
        {"off the top left", 32, 0xFFFF0000, 255, -3, -4, 0, 0, 255},
        {"off the bottom right", 24, 0xFFFF0000, 255, 37, 27, 0, 0, 255},
    };
    for (const Case& c : cases) {
        TestFrame frame(41, 31, c.bitCount, 100);
        const CommentTextBitmap text = SolidText(8, 6, c.pixel);
        BlendCommentText(frame.Bits(), text, c.x, c.y, c.alpha);
        EXPECT_TRUE(frame.GuardsIntact()) << c.name;
        const int32_t left = c.x - CommentTextBitmap::kMargin;
        const int32_t top = c.y - CommentTextBitmap::kMargin;
        for (int32_t y = 0; y < 31; ++y) {
            for (int32_t x = 0; x < 41; ++x) {
                const bool inside = x >= left && x < left + 8 && y >= top && y < top + 6;
                const BYTE* pixel = frame.At(x, y);
                const BYTE expected[3] = {inside ? c.blue : BYTE(100), inside ? c.green : BYTE(100),
                                          inside ? c.red : BYTE(100)};
                ASSERT_TRUE(std::equal(expected, expected + 3, pixel))
                    << c.name << " at " << x << "," << y << ": " << int(pixel[0]) << " " << int(pixel[1]) << " "
                    << int(pixel[2]);
            }
        }
    }
}

TEST(CommentTextBlendTest, TheVectorBlendsGiveThePixelByPixelBlendsBytes) {
    // Random premultiplied pixels in blank, opaque and mixed runs (odd widths, ragged ink rows, blank
    // gaps found or not) over random frames, at each alpha and at places that clip on every side; rows
    // long enough for several steps of eight pixels and an odd group after them.
    uint32_t seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    const auto pixel = [&next](uint32_t a) {
        return (a << 24) | ((next() % (a + 1)) << 16) | ((next() % (a + 1)) << 8) | (next() % (a + 1));
    };
    for (int round = 0; round < 60; ++round) {
        const int32_t width = 1 + static_cast<int32_t>(next() % 69);
        const int32_t height = 1 + static_cast<int32_t>(next() % 9);
        CommentTextBitmap text = SolidText(width, height, 0);
        for (size_t i = 0; i < text.pixels.size(); i += 5) {
            const uint32_t run = next() % 3;
            for (size_t j = i; j < std::min(i + 5, text.pixels.size()); ++j) {
                const uint32_t a = run == 0 ? 0 : run == 1 ? 255 : (next() % 3 == 0 ? 0 : next() % 256);
                text.pixels[j] = pixel(a);
            }
        }
        for (int32_t y = 0; y < height; ++y) {
            text.first[y] = static_cast<int32_t>(next() % (width + 1));
            text.last[y] = text.first[y] + static_cast<int32_t>(next() % (width - text.first[y] + 1));
            for (int32_t x = 0; x < width; ++x) {
                if (x < text.first[y] || x >= text.last[y]) {
                    text.pixels[static_cast<size_t>(y) * width + x] = 0;
                }
            }
        }
        if (round % 3 != 0) {
            text.FindGaps();
        }
        const uint32_t alpha = round % 4 == 0 ? 255 : next() % 256;
        const int32_t x = static_cast<int32_t>(next() % 100) - 20;
        const int32_t y = static_cast<int32_t>(next() % 30) - 10;
        constexpr int32_t kWidth = 81;
        TestFrame scalar(kWidth, 23, 32, 0);
        TestFrame fastest(kWidth, 23, 32, 0);
        TestFrame sse2(kWidth, 23, 32, 0);
        for (int32_t row = 0; row < 23; ++row) {
            for (int32_t column = 0; column < kWidth; ++column) {
                const uint32_t value = next();
                for (const TestFrame* frame : {&scalar, &fastest, &sse2}) {
                    memcpy(const_cast<BYTE*>(frame->At(column, row)), &value, 4);
                }
            }
        }
        BlendCommentText(scalar.Bits(), text, x, y, alpha, PixelPath::kScalar);
        for (const auto& [frame, path] : {std::make_pair(&fastest, PixelPath::kFastest),
                                          std::make_pair(&sse2, PixelPath::kSse2)}) {
            BlendCommentText(frame->Bits(), text, x, y, alpha, path);
            ASSERT_TRUE(frame->GuardsIntact()) << round;
            for (int32_t row = 0; row < 23; ++row) {
                ASSERT_EQ(memcmp(frame->At(0, row), scalar.At(0, row), kWidth * 4), 0)
                    << "round " << round << " row " << row << " path " << static_cast<int>(path);
            }
        }
    }
}

class FrameCommentDrawingTest : public testing_support::TempFolderTest {
protected:
    void Load(const std::vector<ChatData>& chats) {
        CommentDocument document;
        document.chats = chats;
        const std::wstring path = PathOf(L"comments.xml");
        ASSERT_TRUE(WriteCommentXml(path, document));
        ASSERT_TRUE(m_store.LoadCommentFile(path));
    }
    static ChatData Chat(const std::wstring& mail, const std::wstring& text) {
        ChatData chat;
        chat.vpos = 100;
        chat.mail = mail;
        chat.text = text;
        return chat;
    }
    std::vector<VisibleComment> Layout(int32_t time) {
        CommentLayout layout;
        layout.SetFrameSize(512, 384);
        std::vector<VisibleComment> visible;
        layout.GetVisibleComments(m_store, time, visible);
        return visible;
    }

    CCommentFilter m_filter;
    CommentControl m_store{m_filter};
    EngineSettings m_settings;
};

struct InkCount {
    int colour = 0; // within 40 of the comment's colour on each channel
    int dark = 0;   // every channel below 64
};

InkCount CountInk(const TestFrame& frame, const VisibleComment& box, COLORREF colour) {
    InkCount count;
    for (int32_t y = std::max(0, box.y); y < std::min(384, box.y + box.height); ++y) {
        for (int32_t x = std::max(0, box.x); x < std::min(512, box.x + box.width); ++x) {
            const BYTE* p = frame.At(x, y);
            if (std::abs(p[0] - GetBValue(colour)) < 40 && std::abs(p[1] - GetGValue(colour)) < 40 &&
                std::abs(p[2] - GetRValue(colour)) < 40) {
                ++count.colour;
            }
            if (p[0] < 64 && p[1] < 64 && p[2] < 64) {
                ++count.dark;
            }
        }
    }
    return count;
}

TEST_F(FrameCommentDrawingTest, TextsAppearOutlinedAtTheLayoutsPlacesAndNowhereElse) {
    Load({Chat(L"ue", L"上のコメント"), Chat(L"shita red", L"下のコメント"), Chat(L"yellow big", L"流れるコメント")});
    const std::vector<VisibleComment> visible = Layout(1500);
    ASSERT_EQ(visible.size(), 3u);
    m_settings.ViewCommentLimit = false;

    // White video: white text must still read through its dark outline.
    TestFrame frame(512, 384, 32, 0xFF);
    CFrameCommentDrawing drawing;
    const POINT onFirst = {visible[0].x + visible[0].width / 2, visible[0].y + visible[0].height / 2};
    EXPECT_EQ(drawing.Draw(m_store, m_settings, frame.Bits(), 1500, &onFirst), visible[0].index);
    EXPECT_TRUE(frame.GuardsIntact());

    auto insideAny = [&](int32_t x, int32_t y) {
        return std::any_of(visible.begin(), visible.end(), [&](const VisibleComment& box) {
            const int32_t margin = CommentTextBitmap::kMargin;
            return x >= box.x - margin && x < box.x + box.width + margin && y >= box.y - margin &&
                   y < box.y + box.height + margin;
        });
    };
    for (const VisibleComment& box : visible) {
        const COLORREF colour = m_store.GetCommentRecord(box.index).color;
        const InkCount ink = CountInk(frame, box, colour);
        EXPECT_GT(ink.dark, 20) << "outline of comment " << box.index;
        if (colour != RGB(0xFF, 0xFF, 0xFF)) {
            EXPECT_GT(ink.colour, 20) << "text of comment " << box.index;
        }
    }
    int changedOutside = 0;
    for (int32_t y = 0; y < 384; ++y) {
        for (int32_t x = 0; x < 512; ++x) {
            const BYTE* p = frame.At(x, y);
            if (!insideAny(x, y) && (p[0] != 0xFF || p[1] != 0xFF || p[2] != 0xFF)) {
                ++changedOutside;
            }
        }
    }
    EXPECT_EQ(changedOutside, 0);

    POINT away = {0, 0};
    while (insideAny(away.x, away.y)) {
        ++away.y;
    }
    EXPECT_EQ(drawing.Draw(m_store, m_settings, frame.Bits(), 1500, &away), -1);
    EXPECT_EQ(drawing.Draw(m_store, m_settings, frame.Bits(), 1500, nullptr), -1);
}

TEST_F(FrameCommentDrawingTest, APictureDrawnIntoAnotherBufferGivesTheBytesOfOneDrawnInPlace) {
    // Texts of every size over a patterned picture whose height is no multiple of the band: the output
    // starts as garbage, so a row the bands miss or an output pixel read back would show. The frame
    // drawn in place has its bands built by the drawing thread alone, the other by the helpers too.
    std::vector<ChatData> chats;
    const wchar_t* const commands[] = {L"ue big", L"shita small", L"red", L"big", L"naka small cyan", L"ue", L"shita"};
    for (int i = 0; i < 21; ++i) {
        chats.push_back(Chat(commands[i % 7], L"帯をまたぐコメント " + std::to_wstring(i)));
    }
    Load(chats);
    m_settings.ViewCommentLimit = false;
    constexpr int32_t kWidth = 512, kHeight = 383;
    TestFrame picture(kWidth, kHeight, 32, 0);
    TestFrame inPlace(kWidth, kHeight, 32, 0);
    for (int32_t y = 0; y < kHeight; ++y) {
        for (int32_t x = 0; x < kWidth; ++x) {
            const uint32_t value = static_cast<uint32_t>(x * 7 + y * 13) * 0x010203u;
            memcpy(const_cast<BYTE*>(picture.At(x, y)), &value, 4);
            memcpy(const_cast<BYTE*>(inPlace.At(x, y)), &value, 4);
        }
    }
    TestFrame output(kWidth, kHeight, 32, 0xA5);
    CFrameCommentDrawing first;
    first.BuildBandsAlone();
    CFrameCommentDrawing second;
    first.Draw(m_store, m_settings, inPlace.Bits(), 1500, nullptr);
    second.Draw(m_store, m_settings, picture.Bits(), output.Bits(), 1500, nullptr);
    ASSERT_TRUE(output.GuardsIntact());
    int rowsWithText = 0;
    for (int32_t y = 0; y < kHeight; ++y) {
        ASSERT_EQ(memcmp(inPlace.At(0, y), output.At(0, y), kWidth * 4), 0) << "row " << y;
        rowsWithText += memcmp(picture.At(0, y), output.At(0, y), kWidth * 4) != 0 ? 1 : 0;
    }
    EXPECT_GT(rowsWithText, 100);
}

// A text wider than any frame (the longest a comment file keeps) is drawn as far as a frame can show it:
// its beginning shows as it comes in.
TEST_F(FrameCommentDrawingTest, ATextWiderThanAnyFrameShowsItsBeginning) {
    Load({Chat(L"red", std::wstring(kMaxChatTextLength, L'\x3042'))});
    // Wider than the widest text bitmap GDI is given (16384 pixels).
    ASSERT_GT(m_store.GetCommentRecord(0).width, 16384);
    m_settings.ViewCommentLimit = false;
    std::vector<VisibleComment> visible;
    int32_t time = 0;
    while (time < 5000 && (visible.empty() || visible[0].x > 300)) {
        time += 10;
        visible = Layout(time);
    }
    ASSERT_EQ(visible.size(), 1u);
    TestFrame frame(512, 384, 32, 0xFF);
    CFrameCommentDrawing drawing;
    drawing.Draw(m_store, m_settings, frame.Bits(), time, nullptr);
    EXPECT_TRUE(frame.GuardsIntact());
    EXPECT_GT(CountInk(frame, visible[0], RGB(0xFF, 0, 0)).colour, 20) << "at " << time << " ms, x " << visible[0].x;
}

// Bands the helper threads build have the bytes of the same bands built by the drawing thread alone;
// frames are drawn until the helpers have taken some, which they do once they wake in time.
TEST_F(FrameCommentDrawingTest, BandsTheHelpersBuildHaveTheBytesOfBandsBuiltAlone) {
    std::vector<ChatData> chats;
    const wchar_t* const commands[] = {L"ue big", L"shita small", L"red", L"big", L"naka small cyan", L"", L""};
    for (int i = 0; i < 140; ++i) {
        ChatData chat = Chat(commands[i % 7], L"手伝いの帯 " + std::to_wstring(i) + L" ｗｗｗ");
        chat.vpos = 100 + i * 2;
        chats.push_back(chat);
    }
    Load(chats);
    m_settings.ViewCommentLimit = false;
    constexpr int32_t kWidth = 1280, kHeight = 719;
    TestFrame picture(kWidth, kHeight, 32, 0);
    for (int32_t y = 0; y < kHeight; ++y) {
        for (int32_t x = 0; x < kWidth; ++x) {
            const uint32_t value = static_cast<uint32_t>(x * 5 + y * 11) * 0x030201u;
            memcpy(const_cast<BYTE*>(picture.At(x, y)), &value, 4);
        }
    }
    CFrameCommentDrawing alone;
    alone.BuildBandsAlone();
    CFrameCommentDrawing helped;
    TestFrame expected(kWidth, kHeight, 32, 0x5A);
    TestFrame output(kWidth, kHeight, 32, 0xA5);
    for (int frame = 0; frame < 200 && helped.HelperBands() == 0; ++frame) {
        const int32_t time = 2000 + frame * 20;
        alone.Draw(m_store, m_settings, picture.Bits(), expected.Bits(), time, nullptr);
        helped.Draw(m_store, m_settings, picture.Bits(), output.Bits(), time, nullptr);
        ASSERT_TRUE(output.GuardsIntact());
        for (int32_t y = 0; y < kHeight; ++y) {
            ASSERT_EQ(memcmp(expected.At(0, y), output.At(0, y), kWidth * 4), 0) << "row " << y << " frame " << frame;
        }
    }
    EXPECT_GT(helped.HelperBands(), 0u);
}

TEST_F(FrameCommentDrawingTest, AMeasuredBoxHoldsEveryPixelOfItsText) {
    // Drawn with room to spare on every side, a text's ink lies within the box the layout got for it:
    // measured and drawn by the same GDI font, also for glyphs that reach before their origin or past
    // their advance, and for texts of several lines.
    const std::wstring texts[] = {L"コメント", L"jfy", L"W", L"ff", L"/j/", L"一行目\n二行目が長い\nj", L"  空白  "};
    const wchar_t* const families[] = {L"ＭＳ Ｐゴシック", L"Tahoma", L"Times New Roman"};
    const CommentFontSizes sizes[] = {CommentFontSizes{}, CommentFontSizes{40, 64, 8}};
    EngineSettingsScope engineSettings;
    for (const wchar_t* family : families) {
        for (const CommentFontSizes& size : sizes) {
            engineSettings.Set([family](EngineSettings& settings) { settings.CommentFont = family; });
            m_store.SetCommentFontSizes(size);
            std::vector<ChatData> chats;
            for (const std::wstring& text : texts) {
                for (const wchar_t* mail : {L"", L"big", L"small"}) {
                    chats.push_back(Chat(mail, text));
                }
            }
            Load(chats);
            CommentControl::Access access(m_store);
            for (const CommentRecord& record : access.Comments()) {
                SCOPED_TRACE(testing::Message()
                             << testing::PrintToString(record.chat.text) << " "
                             << testing::PrintToString(std::wstring(family)) << " " << record.fontSize);
                LOGFONTW logFont;
                std::wstring key;
                ASSERT_TRUE(DescribeCommentGdiFont(*record.font, logFont, key));
                CGdiObject<HFONT> font(CreateFontIndirectW(&logFont));
                constexpr int32_t kPad = 40;
                const int32_t width = record.width + 2 * kPad;
                const int32_t height = record.height + 2 * kPad;
                CFrameCanvas canvas;
                BITMAPINFOHEADER header = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB};
                ASSERT_TRUE(canvas.Prepare(header));
                memset(canvas.Bits(), 0, static_cast<size_t>(width) * height * 4);
                SetBkMode(canvas.Dc(), TRANSPARENT);
                SetTextColor(canvas.Dc(), RGB(255, 255, 255));
                const HGDIOBJ old = SelectObject(canvas.Dc(), font.Get());
                const RECT clip = {0, 0, width, height};
                DrawCommentTextAt(canvas.Dc(), kPad, kPad, record.chat.text, clip);
                SelectObject(canvas.Dc(), old);
                GdiFlush();
                const auto* pixels = reinterpret_cast<const uint32_t*>(canvas.Bits());
                int inkInside = 0;
                int inkOutside = 0;
                for (int32_t y = 0; y < height; ++y) {
                    for (int32_t x = 0; x < width; ++x) {
                        if ((pixels[static_cast<size_t>(y) * width + x] & 0xFFFFFF) == 0) {
                            continue;
                        }
                        const bool inside =
                            x >= kPad && x < kPad + record.width && y >= kPad && y < kPad + record.height;
                        ++(inside ? inkInside : inkOutside);
                    }
                }
                EXPECT_GT(inkInside, 0);
                EXPECT_EQ(inkOutside, 0);
            }
        }
    }
}

TEST_F(FrameCommentDrawingTest, TheFastTextBitmapGivesThePixelByPixelBitmapsBytes) {
    // Widths that end anywhere in a vector, one and several lines, light and dark colours (the outline
    // turns light for dark text), every size.
    std::vector<ChatData> chats;
    for (const wchar_t* text : {L"コメント", L"j", L"wwwwwwwwwwwwwwwwwww", L"一行目\n二行目が長い", L"■ □ ■"}) {
        for (const wchar_t* mail : {L"", L"red big", L"black small", L"#808080 ue", L"purple2 shita"}) {
            chats.push_back(Chat(mail, text));
        }
    }
    Load(chats);
    CommentControl::Access access(m_store);
    CCommentTextRenderer fast;
    CCommentTextRenderer scalar;
    for (const CommentRecord& record : access.Comments()) {
        SCOPED_TRACE(testing::PrintToString(record.chat.text + L" " + record.chat.mail));
        const CommentTextBitmap a = fast.Render(record);
        const CommentTextBitmap b = scalar.Render(record, PixelPath::kScalar);
        ASSERT_FALSE(a.Empty());
        EXPECT_EQ(a.width, b.width);
        EXPECT_EQ(a.height, b.height);
        EXPECT_TRUE(a.pixels == b.pixels);
        EXPECT_EQ(a.first, b.first);
        EXPECT_EQ(a.last, b.last);
        EXPECT_EQ(a.gaps, b.gaps);
    }
}

TEST_F(FrameCommentDrawingTest, CommentAlphaScalesTheText) {
    Load({Chat(L"ue red", L"透明度")});
    const std::vector<VisibleComment> visible = Layout(1500);
    ASSERT_EQ(visible.size(), 1u);
    struct Case {
        int32_t alpha;
        int minRed, maxRed; // the reddest pixel over black video
    };
    const Case cases[] = {{100, 250, 255}, {50, 100, 160}, {0, 0, 0}, {-20, 0, 0}, {250, 250, 255}};
    for (const Case& c : cases) {
        m_settings.CommentAlpha = c.alpha;
        TestFrame frame(512, 384, 24, 0);
        CFrameCommentDrawing drawing;
        drawing.Draw(m_store, m_settings, frame.Bits(), 1500, nullptr);
        int reddest = 0;
        for (int32_t y = visible[0].y; y < visible[0].y + visible[0].height; ++y) {
            for (int32_t x = visible[0].x; x < visible[0].x + visible[0].width; ++x) {
                reddest = std::max<int>(reddest, frame.At(x, y)[2]);
            }
        }
        EXPECT_GE(reddest, c.minRed) << c.alpha;
        EXPECT_LE(reddest, c.maxRed) << c.alpha;
    }
}

// The comment under the mouse is framed, a light line inside a dark one, on a grey picture where the
// text's own ink cannot make either line whole; its chat is copied while the store keeps the records
// that frame showed, and not after another load.
TEST_F(FrameCommentDrawingTest, TheCommentUnderTheMouseIsFramedAndItsChatCopiedWhileItsRecordsLast) {
    ChatData picked = Chat(L"ue", L"マウスの下のコメント");
    picked.user_id = L"picked-user";
    Load({Chat(L"shita", L"ほかのコメント"), picked});
    const std::vector<VisibleComment> visible = Layout(1500);
    ASSERT_EQ(visible.size(), 2u);
    const VisibleComment& box = m_store.GetCommentText(visible[0].index) == picked.text ? visible[0] : visible[1];
    const POINT mouse = {box.x + box.width / 2, box.y + box.height / 2};
    // Every pixel of the line's rectangle (inside the frame) has the colour.
    const auto lineIs = [](const TestFrame& frame, RECT line, BYTE value) {
        int wrong = 0;
        for (int32_t y = std::max<LONG>(line.top, 0); y < std::min<LONG>(line.bottom, 384); ++y) {
            for (int32_t x = std::max<LONG>(line.left, 0); x < std::min<LONG>(line.right, 512); ++x) {
                const bool onEdge = y == line.top || y == line.bottom - 1 || x == line.left || x == line.right - 1;
                const BYTE* p = frame.At(x, y);
                wrong += onEdge && (p[0] != value || p[1] != value || p[2] != value) ? 1 : 0;
            }
        }
        return wrong == 0;
    };
    const RECT inner = {box.x, box.y, box.x + box.width, box.y + box.height};
    const RECT outer = {box.x - 1, box.y - 1, box.x + box.width + 1, box.y + box.height + 1};
    struct Case {
        const char* name;
        const POINT* mouse;
        bool marked;
    };
    const Case cases[] = {{"the mouse over the comment", &mouse, true}, {"no mouse point", nullptr, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestFrame frame(512, 384, 32, 0x80);
        CFrameCommentDrawing drawing;
        EXPECT_EQ(drawing.Draw(m_store, m_settings, frame.Bits(), 1500, c.mouse), c.marked ? box.index : -1);
        EXPECT_TRUE(frame.GuardsIntact());
        EXPECT_EQ(lineIs(frame, inner, 0xFF) && lineIs(frame, outer, 0x00), c.marked);
        ChatData copied;
        ASSERT_EQ(drawing.CopyChatUnderMouse(m_store, copied), c.marked);
        if (c.marked) {
            EXPECT_EQ(copied.user_id, L"picked-user");
            EXPECT_EQ(copied.text, picked.text);
            EXPECT_EQ(copied.mail, L"ue");
            // The records are another load's now: the index the frame found names nothing of it.
            Load({picked});
            EXPECT_FALSE(drawing.CopyChatUnderMouse(m_store, copied));
            Load({Chat(L"shita", L"ほかのコメント"), picked});
        }
    }
}

// The layout over the store keeps the store's draw start and its records' places current.
TEST_F(FrameCommentDrawingTest, TheLayoutOfTheStoreKeepsItsPlacesCurrent) {
    ChatData later = Chat(L"", L"あとのコメント");
    later.vpos = 900;
    Load({Chat(L"", L"ひとつめ"), Chat(L"ue", L"ふたつめ"), later});
    const std::vector<VisibleComment> visible = Layout(1500);
    ASSERT_EQ(visible.size(), 2u);
    for (const VisibleComment& box : visible) {
        const CommentRecord record = m_store.GetCommentRecord(box.index);
        EXPECT_EQ(record.x, box.x) << box.index;
        EXPECT_EQ(record.row, box.y) << box.index;
    }
    EXPECT_EQ(m_store.GetDrawStart(), 0);
    // At 9 s the first two have ended.
    ASSERT_EQ(Layout(9000).size(), 1u);
    EXPECT_EQ(m_store.GetDrawStart(), 2);
}

// The process's drawing places ahead: a first frame far into many comments shows what is placed so far,
// the window given is asked to draw again once all are placed, and that frame has the bytes of one
// drawn by a drawing that placed every comment itself.
TEST_F(FrameCommentDrawingTest, TheProcesssDrawingAsksForAFrameAgainOnceItHasPlacedItsComments) {
    CommentDocument document;
    document.chats = GenerateChats(30000, 600000, 21);
    const std::wstring path = PathOf(L"many.xml");
    ASSERT_TRUE(WriteCommentXml(path, document));
    CommentControl& store = GetCommentControl();
    store.SetFrameSize(512, 384);
    ASSERT_TRUE(store.LoadCommentFile(path));
    m_settings.ViewCommentLimit = false;
    EngineSettingsScope engineSettings;
    SetEngineSettings(m_settings);
    const HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    SetCommentRedrawWindow(window);

    constexpr int32_t kTime = 590000;
    TestFrame picture(512, 384, 32, 0x30);
    TestFrame output(512, 384, 32, 0);
    DrawComments(picture.Bits(), output.Bits(), kTime, nullptr);
    bool asked = false;
    EXPECT_TRUE(testing_support::PumpMessagesThroughUntil(
        [&](MSG& message) {
            asked = asked || (message.hwnd == window && message.message == kMsgRedrawPaused);
            DispatchMessageW(&message);
        },
        [&] { return asked; }, 10000));
    DrawComments(picture.Bits(), output.Bits(), kTime, nullptr);
    TestFrame reference(512, 384, 32, 0x30);
    CFrameCommentDrawing placing;
    placing.Draw(store, m_settings, reference.Bits(), kTime, nullptr);
    int rowsWithText = 0;
    for (int32_t y = 0; y < 384; ++y) {
        ASSERT_EQ(memcmp(output.At(0, y), reference.At(0, y), 512 * 4), 0) << "row " << y;
        rowsWithText += memcmp(output.At(0, y), picture.At(0, y), 512 * 4) != 0 ? 1 : 0;
    }
    EXPECT_GT(rowsWithText, 100);

    SetCommentRedrawWindow(nullptr);
    DestroyWindow(window);
    store.ClearComments();
}

TEST_F(FrameCommentDrawingTest, EachTextIsDrawnOnceWhileItStaysOnScreen) {
    Load({Chat(L"", L"ひとつめ"), Chat(L"", L"ふたつめ"), Chat(L"ue", L"みっつめ")});
    m_settings.ViewCommentLimit = false;
    CFrameCommentDrawing drawing;
    TestFrame frame(512, 384, 32, 0);
    for (int32_t time = 1000; time < 3500; time += 33) {
        drawing.Draw(m_store, m_settings, frame.Bits(), time, nullptr);
    }
    EXPECT_EQ(drawing.RenderedTexts(), 3u);
    // Gone from the screen, a text leaves the cache; back on screen it is drawn again.
    drawing.Draw(m_store, m_settings, frame.Bits(), 9000, nullptr);
    drawing.Draw(m_store, m_settings, frame.Bits(), 1500, nullptr);
    EXPECT_EQ(drawing.RenderedTexts(), 6u);
    // A new generation of the store (a shift) names other records by the same indexes.
    ASSERT_TRUE(m_store.ShiftCommentTimes(100));
    drawing.Draw(m_store, m_settings, frame.Bits(), 1500, nullptr);
    EXPECT_EQ(drawing.RenderedTexts(), 9u);
}

} // namespace
