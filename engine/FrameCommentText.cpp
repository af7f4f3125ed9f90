#include "engine/FrameCommentText.h"

#include "engine/CommentFonts.h"

#include <windows.h>
#include <gdiplus.h>

#include <algorithm>
#include <climits>
#include <cstring>

#if defined(__i386__) || defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// Larger pictures GDI may refuse, and no frame shows more of a text anyway.
constexpr int32_t kMaxSide = 16384;
constexpr size_t kMaxFonts = 64;

COLORREF OutlineFor(COLORREF color) {
    const int luminance = (299 * GetRValue(color) + 587 * GetGValue(color) + 114 * GetBValue(color)) / 1000;
    return luminance < 64 ? RGB(200, 200, 200) : RGB(16, 16, 16);
}

inline uint32_t Div255(uint32_t value) {
    value += 128;
    return (value + (value >> 8)) >> 8;
}

#if defined(__i386__) || defined(__x86_64__)
#define VELA_HAVE_SSE2 1

bool HasSse2() {
#if defined(__x86_64__)
    return true;
#else
    static const bool has = __builtin_cpu_supports("sse2");
    return has;
#endif
}

// Div255 of eight 16-bit products of two bytes at once, rounded as the scalar one: (v + 128) × 257 / 65536
// equals (v + 128 + (v + 128) / 256) / 256 for every such product.
__attribute__((target("sse2"))) inline __m128i Div255x8(__m128i value) {
    return _mm_mulhi_epu16(_mm_add_epi16(value, _mm_set1_epi16(128)), _mm_set1_epi16(257));
}

// The processor has AVX2 and the system saves its registers (the runtime checks both).
bool HasAvx2() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}

// Div255x8 of sixteen products at once.
__attribute__((target("avx2"))) inline __m256i Div255x16(__m256i value) {
    return _mm256_mulhi_epu16(_mm256_add_epi16(value, _mm256_set1_epi16(128)), _mm256_set1_epi16(257));
}
#endif

// Whether the SSE2 pixel loops may run.
bool UseVector(PixelPath path) {
#ifdef VELA_HAVE_SSE2
    return path != PixelPath::kScalar && HasSse2();
#else
    (void)path;
    return false;
#endif
}

// Whether the blend may take eight pixels at a time.
bool UseAvx2(PixelPath path) {
#ifdef VELA_HAVE_SSE2
    return path == PixelPath::kFastest && HasAvx2();
#else
    (void)path;
    return false;
#endif
}

} // namespace

// Bytes of one coverage plane: the rows of a text's pixels with a zero border of a row above and below
// and kPad columns on each side, so the 3 × 3 neighbourhood of every pixel can be read without tests,
// and the rows padded to whole vectors.
class CCommentTextRenderer::Plane {
public:
    static constexpr int32_t kPad = 16;

    void Reset(int32_t width, int32_t height) {
        m_width = width;
        m_stride = kPad + (width + 15) / 16 * 16 + kPad;
        m_bytes.assign(static_cast<size_t>(m_stride) * (height + 2), 0);
    }
    int32_t Width() const { return m_width; }
    // Rows -1 and height are the zero border.
    uint8_t* Row(int32_t y) { return m_bytes.data() + static_cast<ptrdiff_t>(y + 1) * m_stride + kPad; }
    // Clears what whole-vector loops wrote past the width, so the border stays zero.
    void ClearTail(int32_t y) {
        uint8_t* row = Row(y);
        std::fill(row + m_width, row + (m_width + 15) / 16 * 16, uint8_t{0});
    }

private:
    std::vector<uint8_t> m_bytes;
    int32_t m_stride = 0;
    int32_t m_width = 0;
};

namespace {

using Plane = CCommentTextRenderer::Plane;

// The text drawn white on black: each pixel's coverage is its brightest channel.
void CoverageRowScalar(const uint32_t* pixels, uint8_t* coverage, int32_t width) {
    for (int32_t x = 0; x < width; ++x) {
        const uint32_t pixel = pixels[x];
        coverage[x] = static_cast<uint8_t>(std::max(pixel & 0xFF, std::max((pixel >> 8) & 0xFF, (pixel >> 16) & 0xFF)));
    }
}

// out = the largest of in over each pixel's 3 × 3 neighbourhood (the zero border stands for no pixel).
void DilateRowScalar(Plane& in, Plane& out, int32_t y) {
    const uint8_t* above = in.Row(y - 1);
    const uint8_t* row = in.Row(y);
    const uint8_t* below = in.Row(y + 1);
    uint8_t* target = out.Row(y);
    for (int32_t x = 0; x < in.Width(); ++x) {
        uint8_t value = 0;
        for (int32_t dx = -1; dx <= 1; ++dx) {
            value = std::max({value, above[x + dx], row[x + dx], below[x + dx]});
        }
        target[x] = value;
    }
}

struct TextColours {
    uint32_t text[3];    // blue, green, red
    uint32_t outline[3]; // blue, green, red
};

// The premultiplied pixels of a row from its text coverage c and its outline rings o1 (one pixel) and
// o2 (two pixels, at half strength): the outline lies under the text. Returns the row's ink [first, last).
void ComposeRowScalar(const uint8_t* c8, const uint8_t* o1, const uint8_t* o2, const TextColours& colours,
                      uint32_t* pixels, int32_t width, int32_t& first, int32_t& last) {
    for (int32_t column = 0; column < width; ++column) {
        const uint32_t c = c8[column];
        const uint32_t o = std::max<uint32_t>(std::max<uint32_t>(o1[column], o2[column] / 2), c);
        const uint32_t under = Div255(o * (255 - c));
        const uint32_t a = c + under;
        if (a == 0) {
            pixels[column] = 0;
            continue;
        }
        uint32_t channels[3];
        for (int i = 0; i < 3; ++i) {
            channels[i] = std::min(a, Div255(colours.text[i] * c) + Div255(colours.outline[i] * under));
        }
        pixels[column] = (a << 24) | (channels[2] << 16) | (channels[1] << 8) | channels[0];
        first = std::min(first, column);
        last = column + 1;
    }
}

#ifdef VELA_HAVE_SSE2

// Lambdas do not take the target of the function they stand in, so the helpers are functions.
__attribute__((target("sse2"))) inline __m128i LoadAt(const uint8_t* row, int32_t x) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
}

// Each of four pixels' brightest channel, in the low byte of its lane.
__attribute__((target("sse2"))) inline __m128i BrightestOfFour(const uint32_t* four) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(four));
    const __m128i m = _mm_max_epu8(v, _mm_max_epu8(_mm_srli_epi32(v, 8), _mm_srli_epi32(v, 16)));
    return _mm_and_si128(m, _mm_set1_epi32(0xFF));
}

__attribute__((target("sse2"))) void CoverageRowSse2(const uint32_t* pixels, uint8_t* coverage, int32_t width) {
    int32_t x = 0;
    for (; x + 16 <= width; x += 16) {
        const __m128i a = _mm_packs_epi32(BrightestOfFour(pixels + x), BrightestOfFour(pixels + x + 4));
        const __m128i b = _mm_packs_epi32(BrightestOfFour(pixels + x + 8), BrightestOfFour(pixels + x + 12));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(coverage + x), _mm_packus_epi16(a, b));
    }
    CoverageRowScalar(pixels + x, coverage + x, width - x);
}

// The largest of three rows at columns x to x + 15.
__attribute__((target("sse2"))) inline __m128i ColumnMax(const uint8_t* above, const uint8_t* row, const uint8_t* below,
                                                         int32_t x) {
    return _mm_max_epu8(LoadAt(above, x), _mm_max_epu8(LoadAt(row, x), LoadAt(below, x)));
}

__attribute__((target("sse2"))) void DilateRowSse2(Plane& in, Plane& out, int32_t y) {
    const uint8_t* above = in.Row(y - 1);
    const uint8_t* row = in.Row(y);
    const uint8_t* below = in.Row(y + 1);
    uint8_t* target = out.Row(y);
    for (int32_t x = 0; x < in.Width(); x += 16) {
        const __m128i value =
            _mm_max_epu8(ColumnMax(above, row, below, x - 1),
                         _mm_max_epu8(ColumnMax(above, row, below, x), ColumnMax(above, row, below, x + 1)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target + x), value);
    }
    out.ClearTail(y);
}

struct TextColoursSse2 {
    __m128i text[3];
    __m128i outline[3];
};

// Eight pixels in 16-bit lanes from their coverages: the premultiplied pixels, four to a vector; returns
// their alphas.
__attribute__((target("sse2"))) inline __m128i ComposeEight(__m128i c, __m128i o, const TextColoursSse2& colours,
                                                            __m128i& pixelsLow, __m128i& pixelsHigh) {
    const __m128i under = Div255x8(_mm_mullo_epi16(o, _mm_sub_epi16(_mm_set1_epi16(255), c)));
    const __m128i a = _mm_add_epi16(c, under);
    __m128i channel[3];
    for (int i = 0; i < 3; ++i) {
        channel[i] = _mm_min_epi16(a, _mm_add_epi16(Div255x8(_mm_mullo_epi16(c, colours.text[i])),
                                                    Div255x8(_mm_mullo_epi16(under, colours.outline[i]))));
    }
    const __m128i blueGreen = _mm_or_si128(channel[0], _mm_slli_epi16(channel[1], 8));
    const __m128i redAlpha = _mm_or_si128(channel[2], _mm_slli_epi16(a, 8));
    pixelsLow = _mm_unpacklo_epi16(blueGreen, redAlpha);
    pixelsHigh = _mm_unpackhi_epi16(blueGreen, redAlpha);
    return a;
}

__attribute__((target("sse2"))) void ComposeRowSse2(const uint8_t* c8, const uint8_t* o1, const uint8_t* o2,
                                                    const TextColours& colours, uint32_t* pixels, int32_t width,
                                                    int32_t& first, int32_t& last) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i halfMask = _mm_set1_epi8(0x7F);
    TextColoursSse2 vectors;
    for (int i = 0; i < 3; ++i) {
        vectors.text[i] = _mm_set1_epi16(static_cast<short>(colours.text[i]));
        vectors.outline[i] = _mm_set1_epi16(static_cast<short>(colours.outline[i]));
    }
    for (int32_t x = 0; x < width; x += 16) {
        const __m128i c = LoadAt(c8, x);
        const __m128i half = _mm_and_si128(_mm_srli_epi16(LoadAt(o2, x), 1), halfMask);
        const __m128i o = _mm_max_epu8(_mm_max_epu8(LoadAt(o1, x), half), c);
        __m128i out[4];
        const __m128i aLow =
            ComposeEight(_mm_unpacklo_epi8(c, zero), _mm_unpacklo_epi8(o, zero), vectors, out[0], out[1]);
        const __m128i aHigh =
            ComposeEight(_mm_unpackhi_epi8(c, zero), _mm_unpackhi_epi8(o, zero), vectors, out[2], out[3]);
        const int32_t count = std::min(16, width - x);
        int ink = ~_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_packus_epi16(aLow, aHigh), zero)) & ((1 << count) - 1);
        if (count == 16) {
            for (int i = 0; i < 4; ++i) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + x + 4 * i), out[i]);
            }
        } else {
            alignas(16) uint32_t rest[16];
            for (int i = 0; i < 4; ++i) {
                _mm_store_si128(reinterpret_cast<__m128i*>(rest + 4 * i), out[i]);
            }
            std::copy(rest, rest + count, pixels + x);
        }
        if (ink != 0) {
            first = std::min(first, x + __builtin_ctz(static_cast<unsigned>(ink)));
            last = x + 32 - __builtin_clz(static_cast<unsigned>(ink));
        }
    }
}

#endif

// The passes that make a text's bitmap, row by row: the SSE2 ones where they may run, else the
// pixel-by-pixel ones, which give the same bytes.
struct RowPasses {
    void (*coverage)(const uint32_t* pixels, uint8_t* coverage, int32_t width);
    void (*dilate)(Plane& in, Plane& out, int32_t y);
    void (*compose)(const uint8_t* c8, const uint8_t* o1, const uint8_t* o2, const TextColours& colours,
                    uint32_t* pixels, int32_t width, int32_t& first, int32_t& last);
};

RowPasses RowPassesFor(PixelPath path) {
#ifdef VELA_HAVE_SSE2
    if (UseVector(path)) {
        return {CoverageRowSse2, DilateRowSse2, ComposeRowSse2};
    }
#endif
    return {CoverageRowScalar, DilateRowScalar, ComposeRowScalar};
}

} // namespace

HFONT CCommentTextRenderer::FontFor(const CommentRecord& record) {
    // Looked up by the description, never by the font's address: a store loaded again frees its
    // fonts, and a new one may take an old one's place.
    std::wstring key;
    LOGFONTW logFont;
    if (!DescribeCommentGdiFont(*record.font, logFont, key)) {
        return nullptr;
    }
    auto found = m_fonts.find(key);
    if (found == m_fonts.end()) {
        if (m_fonts.size() >= kMaxFonts) {
            m_fonts.clear();
        }
        CGdiObject<HFONT> made(CreateFontIndirectW(&logFont));
        if (!made) {
            return nullptr;
        }
        found = m_fonts.emplace(key, std::move(made)).first;
    }
    return found->second.Get();
}

bool CCommentTextRenderer::PrepareScratch(int32_t width, int32_t height) {
    const int32_t presentWidth = ScratchWidth();
    const int32_t presentHeight = -m_scratch.Header().biHeight;
    if (m_scratch.Bits() != nullptr && width <= presentWidth && height <= presentHeight) {
        return true;
    }
    BITMAPINFOHEADER header = {};
    header.biSize = sizeof(BITMAPINFOHEADER);
    header.biWidth = std::max(width, presentWidth);
    header.biHeight = -std::max(height, presentHeight); // top-down
    header.biPlanes = 1;
    header.biBitCount = 32;
    header.biCompression = BI_RGB;
    if (!m_scratch.Prepare(header)) {
        return false;
    }
    SetBkMode(m_scratch.Dc(), TRANSPARENT);
    SetTextColor(m_scratch.Dc(), RGB(255, 255, 255));
    SetTextAlign(m_scratch.Dc(), TA_TOP | TA_LEFT | TA_NOUPDATECP);
    return true;
}

CCommentTextRenderer::CCommentTextRenderer()
    : m_text(std::make_unique<Plane>()), m_outline(std::make_unique<Plane>()), m_wide(std::make_unique<Plane>()) {}

CCommentTextRenderer::~CCommentTextRenderer() = default;

CommentTextBitmap CCommentTextRenderer::Render(const CommentRecord& record, PixelPath path) {
    CommentTextBitmap text;
    if (record.font == nullptr || record.chat.text.empty() || record.width <= 0 || record.height <= 0 ||
        record.height > kMaxSide || record.chat.text.size() > static_cast<size_t>(INT_MAX)) {
        return text;
    }
    const HFONT font = FontFor(record);
    // A text wider than that is drawn as far as it goes: its beginning shows.
    const int32_t width = std::min(record.width, kMaxSide) + 2 * CommentTextBitmap::kMargin;
    const int32_t height = record.height + 2 * CommentTextBitmap::kMargin;
    if (font == nullptr || !PrepareScratch(width, height)) {
        return text;
    }
    for (int32_t y = 0; y < height; ++y) {
        std::fill_n(ScratchBits() + static_cast<size_t>(y) * ScratchWidth(), width, 0u);
    }
    const HGDIOBJ oldFont = SelectObject(m_scratch.Dc(), font);
    // The box the layout placed is the one measured in this font (CommentTextMeasurer).
    const RECT clip = {0, 0, width, height};
    DrawCommentTextAt(m_scratch.Dc(), CommentTextBitmap::kMargin, CommentTextBitmap::kMargin, record.chat.text, clip);
    SelectObject(m_scratch.Dc(), oldFont);
    GdiFlush();

    const RowPasses passes = RowPassesFor(path);
    m_text->Reset(width, height);
    m_outline->Reset(width, height);
    m_wide->Reset(width, height);
    for (int32_t y = 0; y < height; ++y) {
        passes.coverage(ScratchBits() + static_cast<size_t>(y) * ScratchWidth(), m_text->Row(y), width);
    }
    // A ring of one pixel at full strength and a second at half, so the edge is soft.
    for (auto [in, out] :
         {std::make_pair(m_text.get(), m_outline.get()), std::make_pair(m_outline.get(), m_wide.get())}) {
        for (int32_t y = 0; y < height; ++y) {
            passes.dilate(*in, *out, y);
        }
    }

    const COLORREF outline = OutlineFor(record.color);
    const TextColours colours = {{GetBValue(record.color), GetGValue(record.color), GetRValue(record.color)},
                                 {GetBValue(outline), GetGValue(outline), GetRValue(outline)}};
    // Rows of whole groups of four: the columns added are transparent.
    text.width = (width + 3) / 4 * 4;
    text.height = height;
    text.pixels.assign(static_cast<size_t>(text.width) * height, 0);
    text.first.assign(height, 0);
    text.last.assign(height, 0);
    for (int32_t y = 0; y < height; ++y) {
        uint32_t* pixels = text.pixels.data() + static_cast<size_t>(y) * text.width;
        int32_t first = width;
        int32_t last = 0;
        passes.compose(m_text->Row(y), m_outline->Row(y), m_wide->Row(y), colours, pixels, width, first, last);
        text.first[y] = first < last ? first : 0;
        text.last[y] = first < last ? last : 0;
    }
    text.FindGaps();
    return text;
}

void CommentTextBitmap::FindGaps() {
    gaps.clear();
    gapIndex.assign(static_cast<size_t>(height) + 1, 0);
    for (int32_t y = 0; y < height; ++y) {
        gapIndex[y] = static_cast<int32_t>(gaps.size());
        const uint32_t* row = pixels.data() + static_cast<size_t>(y) * width;
        int32_t start = -1;
        for (int32_t g = first[y] / 4; g <= std::min(last[y], width) / 4; ++g) {
            const bool blank =
                4 * g + 4 <= width && (row[4 * g] | row[4 * g + 1] | row[4 * g + 2] | row[4 * g + 3]) == 0;
            if (blank && start < 0) {
                start = g;
            } else if (!blank && start >= 0) {
                gaps.emplace_back(start, g);
                start = -1;
            }
        }
    }
    gapIndex[height] = static_cast<int32_t>(gaps.size());
}

namespace {

// One pixel of the bitmap over a frame pixel: out = source × alpha + target × (1 − source alpha).
inline void BlendPixel(const uint32_t pixel, uint32_t alpha, BYTE* target) {
    uint32_t a = pixel >> 24;
    if (a == 0) {
        return;
    }
    uint32_t b = pixel & 0xFF;
    uint32_t g = (pixel >> 8) & 0xFF;
    uint32_t r = (pixel >> 16) & 0xFF;
    if (alpha != 255) {
        a = Div255(a * alpha);
        b = Div255(b * alpha);
        g = Div255(g * alpha);
        r = Div255(r * alpha);
    }
    if (a == 255) {
        target[0] = static_cast<BYTE>(b);
        target[1] = static_cast<BYTE>(g);
        target[2] = static_cast<BYTE>(r);
        return;
    }
    const uint32_t keep = 255 - a;
    target[0] = static_cast<BYTE>(std::min<uint32_t>(255, b + Div255(target[0] * keep)));
    target[1] = static_cast<BYTE>(std::min<uint32_t>(255, g + Div255(target[1] * keep)));
    target[2] = static_cast<BYTE>(std::min<uint32_t>(255, r + Div255(target[2] * keep)));
}

// A row's pixels [begin, end) one at a time; any frame depth.
void BlendRowScalar(const uint32_t* source, BYTE* target, int32_t count, int bytes, uint32_t alpha) {
    for (int32_t i = 0; i < count; ++i, target += bytes) {
        BlendPixel(source[i], alpha, target);
    }
}

#ifdef VELA_HAVE_SSE2

// Four pixels over four frame pixels, two channels of a pixel to a 32-bit lane at a time (blue and red,
// then green and the fourth byte): each frame channel is scaled by 255 minus the pixel's alpha and the
// pixel added, saturating as the scalar blend's min does; the frame's fourth byte is scaled by 255/255,
// so it stays as it was. alpha scales the pixels first when kScaled.
template <bool kScaled>
__attribute__((target("sse2"))) inline __m128i BlendFour(__m128i pixels, __m128i frame, __m128i alpha) {
    const __m128i evenBytes = _mm_set1_epi16(0x00FF);
    if (kScaled) {
        const __m128i even = Div255x8(_mm_mullo_epi16(_mm_and_si128(pixels, evenBytes), alpha));
        const __m128i odd = Div255x8(_mm_mullo_epi16(_mm_srli_epi16(pixels, 8), alpha));
        pixels = _mm_or_si128(even, _mm_slli_epi16(odd, 8));
    }
    const __m128i keep = _mm_xor_si128(_mm_srli_epi32(pixels, 24), _mm_set1_epi32(0xFF));
    const __m128i keepEven = _mm_or_si128(keep, _mm_slli_epi32(keep, 16));
    const __m128i keepOdd = _mm_or_si128(keep, _mm_set1_epi32(0x00FF0000));
    const __m128i even = Div255x8(_mm_mullo_epi16(_mm_and_si128(frame, evenBytes), keepEven));
    const __m128i odd = Div255x8(_mm_mullo_epi16(_mm_srli_epi16(frame, 8), keepOdd));
    const __m128i colours = _mm_and_si128(pixels, _mm_set1_epi32(0x00FFFFFF));
    return _mm_adds_epu8(_mm_or_si128(even, _mm_slli_epi16(odd, 8)), colours);
}

// Whole groups of four pixels of a row over a 32-bit frame. Every group takes the same steps, blank,
// opaque or partly covered: a test per group costs more in mispredicted branches than it saves.
template <bool kScaled>
__attribute__((target("sse2"))) void BlendGroupsSse2(const uint32_t* source, BYTE* target, int32_t groups,
                                                     uint32_t alpha) {
    const __m128i alphas = _mm_set1_epi16(static_cast<short>(alpha));
    for (int32_t g = 0; g < groups; ++g) {
        __m128i* place = reinterpret_cast<__m128i*>(target + static_cast<size_t>(g) * 16);
        const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 4 * g));
        _mm_storeu_si128(place, BlendFour<kScaled>(pixels, _mm_loadu_si128(place), alphas));
    }
}

// BlendFour on eight pixels: the same steps in lanes twice as wide, so the same bytes.
template <bool kScaled>
__attribute__((target("avx2"))) inline __m256i BlendEight(__m256i pixels, __m256i frame, __m256i alpha) {
    const __m256i evenBytes = _mm256_set1_epi16(0x00FF);
    if (kScaled) {
        const __m256i even = Div255x16(_mm256_mullo_epi16(_mm256_and_si256(pixels, evenBytes), alpha));
        const __m256i odd = Div255x16(_mm256_mullo_epi16(_mm256_srli_epi16(pixels, 8), alpha));
        pixels = _mm256_or_si256(even, _mm256_slli_epi16(odd, 8));
    }
    const __m256i keep = _mm256_xor_si256(_mm256_srli_epi32(pixels, 24), _mm256_set1_epi32(0xFF));
    const __m256i keepEven = _mm256_or_si256(keep, _mm256_slli_epi32(keep, 16));
    const __m256i keepOdd = _mm256_or_si256(keep, _mm256_set1_epi32(0x00FF0000));
    const __m256i even = Div255x16(_mm256_mullo_epi16(_mm256_and_si256(frame, evenBytes), keepEven));
    const __m256i odd = Div255x16(_mm256_mullo_epi16(_mm256_srli_epi16(frame, 8), keepOdd));
    const __m256i colours = _mm256_and_si256(pixels, _mm256_set1_epi32(0x00FFFFFF));
    return _mm256_adds_epu8(_mm256_or_si256(even, _mm256_slli_epi16(odd, 8)), colours);
}

// BlendGroupsSse2 two groups at a time; an odd last group takes the four-pixel step.
template <bool kScaled>
__attribute__((target("avx2"))) void BlendGroupsAvx2(const uint32_t* source, BYTE* target, int32_t groups,
                                                     uint32_t alpha) {
    const __m256i alphas = _mm256_set1_epi16(static_cast<short>(alpha));
    int32_t g = 0;
    for (; g + 2 <= groups; g += 2) {
        __m256i* place = reinterpret_cast<__m256i*>(target + static_cast<size_t>(g) * 16);
        const __m256i pixels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + 4 * g));
        _mm256_storeu_si256(place, BlendEight<kScaled>(pixels, _mm256_loadu_si256(place), alphas));
    }
    if (g < groups) {
        BlendGroupsSse2<kScaled>(source + 4 * g, target + static_cast<size_t>(g) * 16, groups - g, alpha);
    }
}

// Streaming stores need 16-byte aligned targets: the bytes before the first such place and after the
// last whole vector are copied as usual. The fence orders the streamed bytes before what follows.
__attribute__((target("sse2"))) void CopyOutputRowSse2(BYTE* target, const BYTE* source, size_t bytes) {
    const size_t head = std::min(bytes, (16 - reinterpret_cast<uintptr_t>(target) % 16) % 16);
    std::memcpy(target, source, head);
    size_t i = head;
    for (; i + 16 <= bytes; i += 16) {
        _mm_stream_si128(reinterpret_cast<__m128i*>(target + i),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i)));
    }
    std::memcpy(target + i, source + i, bytes - i);
    _mm_sfence();
}

using BlendGroups = void (*)(const uint32_t* source, BYTE* target, int32_t groups, uint32_t alpha);

BlendGroups BlendGroupsFor(PixelPath path, uint32_t alpha) {
    if (UseAvx2(path)) {
        return alpha == 255 ? BlendGroupsAvx2<false> : BlendGroupsAvx2<true>;
    }
    return alpha == 255 ? BlendGroupsSse2<false> : BlendGroupsSse2<true>;
}
#endif

} // namespace

void BlendCommentText(const FrameBits& frame, const CommentTextBitmap& text, int32_t x, int32_t y, uint32_t alpha,
                      PixelPath path) {
    if (text.Empty() || frame.top == nullptr || alpha == 0 || (frame.bitCount != 24 && frame.bitCount != 32)) {
        return;
    }
    alpha = std::min<uint32_t>(alpha, 255);
    const int32_t left = x - CommentTextBitmap::kMargin;
    const int32_t top = y - CommentTextBitmap::kMargin;
    const int32_t rowBegin = std::max(0, -top);
    const int32_t rowEnd = std::min(text.height, frame.height - top);
    const int32_t columnMin = std::max(0, -left);
    const int32_t columnMax = std::min(text.width, frame.width - left);
    const int bytes = frame.bitCount / 8;
    const bool vector = bytes == 4 && UseVector(path);
#ifdef VELA_HAVE_SSE2
    const BlendGroups blend = vector ? BlendGroupsFor(path, alpha) : nullptr;
#endif
    const int32_t perRow = text.width / 4;
    const bool gapped = text.gapIndex.size() == static_cast<size_t>(text.height) + 1;
    for (int32_t row = rowBegin; row < rowEnd; ++row) {
        int32_t begin = std::max(columnMin, text.first[row]);
        int32_t end = std::min(columnMax, text.last[row]);
        if (begin >= end) {
            continue;
        }
        const uint32_t* source = text.pixels.data() + static_cast<size_t>(row) * text.width;
        BYTE* target = frame.top + (top + row) * frame.stride + static_cast<ptrdiff_t>(left) * bytes;
#ifdef VELA_HAVE_SSE2
        if (vector) {
            // Whole groups where the frame allows (what lies outside the ink is transparent), single
            // pixels where it cuts a group.
            begin = std::max(columnMin, begin / 4 * 4);
            end = std::min(columnMax, (end + 3) / 4 * 4);
            const int32_t groupBegin = (begin + 3) / 4;
            const int32_t groupEnd = std::max(groupBegin, std::min(end / 4, perRow));
            const int32_t vectorBegin = std::min(groupBegin * 4, end);
            BlendRowScalar(source + begin, target + begin * 4, vectorBegin - begin, 4, alpha);
            int32_t group = groupBegin;
            if (gapped) {
                for (int32_t i = text.gapIndex[row]; i < text.gapIndex[row + 1] && group < groupEnd; ++i) {
                    const std::pair<int32_t, int32_t>& gap = text.gaps[i];
                    if (gap.first > group) {
                        const int32_t until = std::min(gap.first, groupEnd);
                        blend(source + 4 * group, target + 16 * group, until - group, alpha);
                    }
                    group = std::max(group, gap.second);
                }
            }
            if (group < groupEnd) {
                blend(source + 4 * group, target + 16 * group, groupEnd - group, alpha);
            }
            const int32_t vectorEnd = std::max(vectorBegin, groupEnd * 4);
            BlendRowScalar(source + vectorEnd, target + vectorEnd * 4, end - vectorEnd, 4, alpha);
            continue;
        }
#endif
        BlendRowScalar(source + begin, target + static_cast<ptrdiff_t>(begin) * bytes, end - begin, bytes, alpha);
    }
}

void CopyOutputRow(BYTE* target, const BYTE* source, size_t bytes) {
#ifdef VELA_HAVE_SSE2
    if (HasSse2() && bytes >= 64) {
        CopyOutputRowSse2(target, source, bytes);
        return;
    }
#endif
    std::memcpy(target, source, bytes);
}
