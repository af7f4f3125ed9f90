/*
 * CGdiMeasure gives the layout text widths, line heights and picture sizes, and gives the painter
 * fonts and the current frame of each picture. Fonts are cached by the parts of a style that
 * change the face, and text is measured in the class's own memory DC. Pictures are resolved
 * against the base set by SetBase, read once per file path into bitmaps of their own, one per
 * frame, and cached until the next SetBase. Animate moves each animated picture's shown frame on
 * by its delays, and Image always returns whichever frame is shown at that moment.
 */
#include "platform/htmlview/PageMeasure.h"

#include "platform/htmlview/PageTarget.h"

namespace {

// A frame delay below the least is taken as the default, as browsers do: 0 would spin the processor.
const UINT kMinFrameDelayMs = 20;
// Used for a frame the file gives no delay for, and for any delay under kMinFrameDelayMs.
const UINT kDefaultFrameDelayMs = 100;
// The frames of one picture are kept as bitmaps of their own: a file of many large frames keeps its
// first ones up to this many pixels.
const unsigned long long kMaxFramePixels = 32ull * 1024 * 1024;
// {6AEDBD6D-3FB5-418A-83A6-7F45229DC872}: MinGW's GDI+ headers declare it without a definition.
const GUID kFrameDimensionTime = {0x6aedbd6d, 0x3fb5, 0x418a, {0x83, 0xa6, 0x7f, 0x45, 0x22, 0x9d, 0xc8, 0x72}};

// GDI+ is started once for the process and left running: pages come and go, and shutting it down
// while another page still holds images would break them.
bool StartGdiPlus() {
    // A function-local static, so startup runs once per process; the token is dropped, so GDI+ is
    // never shut down, and a failed start is remembered and not tried again.
    static const bool started = [] {
        Gdiplus::GdiplusStartupInput input;
        ULONG_PTR token = 0;
        return Gdiplus::GdiplusStartup(&token, &input, nullptr) == Gdiplus::Ok;
    }();
    return started;
}

// Returning 0 ends the enumeration at the first font found.
int CALLBACK NoteFontFound(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
    *reinterpret_cast<bool*>(found) = true;
    return 0;
}

// With DEFAULT_CHARSET and a face name set, only fonts of that face are enumerated, so found stays
// false when none is installed.
bool FontExists(const wchar_t* face) {
    const CWindowDc dc(nullptr);
    LOGFONTW font{};
    font.lfCharSet = DEFAULT_CHARSET;
    wcsncpy_s(font.lfFaceName, face, _TRUNCATE);
    bool found = false;
    EnumFontFamiliesExW(dc.Get(), &font, NoteFontFound, reinterpret_cast<LPARAM>(&found), 0);
    return found;
}

// The first installed face of a list: Japanese text needs a face that has it.
const std::wstring& FaceName(bool monospace) {
    // Each face is looked up once per process, and the first one of the list that is installed is
    // kept; the last name is also used when none of them is found.
    static const std::wstring proportional = [] {
        for (const wchar_t* face : {L"\xFF2D\xFF33 \xFF30\x30B4\x30B7\x30C3\x30AF", L"MS UI Gothic", L"IPAPGothic",
                                    L"IPAGothic", L"Tahoma"}) {
            if (FontExists(face)) {
                return std::wstring(face);
            }
        }
        return std::wstring(L"Tahoma");
    }();
    static const std::wstring fixed = [] {
        for (const wchar_t* face : {L"\xFF2D\xFF33 \x30B4\x30B7\x30C3\x30AF", L"IPAGothic", L"Courier New"}) {
            if (FontExists(face)) {
                return std::wstring(face);
            }
        }
        return std::wstring(L"Courier New");
    }();
    return monospace ? fixed : proportional;
}

}  // namespace

HFONT CGdiMeasure::Font(const TextStyle& style) {
    // Colour and background are left out of the key because they are set on the DC when drawing,
    // so styles that differ only in colour share one font.
    auto key = std::make_tuple(style.size, style.bold, style.italic, style.underline, style.monospace);
    auto found = m_fonts.find(key);
    if (found != m_fonts.end()) {
        return found->second.Get();
    }
    LOGFONTW font{};
    // A negative height asks GDI for the character height in pixels rather than the cell height,
    // so size 16 gives glyphs about 16 pixels tall.
    font.lfHeight = -style.size;
    font.lfWeight = style.bold ? FW_BOLD : FW_NORMAL;
    font.lfItalic = style.italic;
    font.lfUnderline = style.underline;
    font.lfCharSet = DEFAULT_CHARSET;
    wcsncpy_s(font.lfFaceName, FaceName(style.monospace).c_str(), _TRUNCATE);
    HFONT handle = CreateFontIndirectW(&font);
    // The map keeps the font, so later calls with the same key return this same handle.
    m_fonts.emplace(key, CGdiObject<HFONT>(handle));
    return handle;
}

int CGdiMeasure::TextWidth(const TextStyle& style, const wchar_t* text, size_t length) {
    if (length == 0) {
        return 0;
    }
    SelectObject(m_dc.Get(), Font(style));
    SIZE size{};
    // GDI takes an int count; text longer than 0x7FFF characters is measured only up to that many.
    GetTextExtentPoint32W(m_dc.Get(), text, static_cast<int>(std::min<size_t>(length, 0x7FFF)), &size);
    return size.cx;
}

int CGdiMeasure::LineHeight(const TextStyle& style) {
    SelectObject(m_dc.Get(), Font(style));
    TEXTMETRICW metrics{};
    GetTextMetricsW(m_dc.Get(), &metrics);
    // Two pixels are added to the font's height and external leading; for example, tmHeight 19
    // with leading 0 gives 21.
    return metrics.tmHeight + metrics.tmExternalLeading + 2;
}

SIZE CGdiMeasure::ImageSize(const std::wstring& src) {
    Gdiplus::Bitmap* image = Image(src);
    // This is the size of the stored frame, which ReadPicture caps at 4096 in each direction, so a
    // larger picture reports the capped size.
    return image ? SIZE{static_cast<LONG>(image->GetWidth()), static_cast<LONG>(image->GetHeight())} : SIZE{0, 0};
}

Gdiplus::Bitmap* CGdiMeasure::Image(const std::wstring& src) {
    // An src that does not resolve to a file gives an empty path and no picture; a file that fails
    // to read is still cached, as an empty Picture, so it is not read again until SetBase.
    const std::wstring path = FilePathOfTarget(ResolvePageTarget(m_base, src));
    if (path.empty()) {
        return nullptr;
    }
    auto found = m_images.find(path);
    if (found == m_images.end()) {
        found = m_images.emplace(path, ReadPicture(path)).first;
    }
    const Picture& picture = found->second;
    // shown is moved on by Animate, so the pointer returned depends on when this is called.
    return picture.frames.empty() ? nullptr : picture.frames[picture.shown].get();
}

// Pictures with fewer than two frames neither change nor shorten next.
bool CGdiMeasure::Animate(DWORD now, DWORD& next) {
    bool changed = false;
    next = INFINITE;
    for (auto& entry : m_images) {
        Picture& picture = entry.second;
        if (picture.frames.size() < 2) {
            continue;
        }
        // Behind by more than a whole loop (a window that was not painted): on from now.
        for (int steps = 0; static_cast<LONG>(now - picture.due) >= 0 && steps < 1000; ++steps) {
            picture.shown = (picture.shown + 1) % picture.frames.size();
            picture.due += picture.delays[picture.shown];
            changed = true;
        }
        // Still behind after 1000 steps: the clock restarts from now instead of replaying the
        // missed frames.
        if (static_cast<LONG>(now - picture.due) >= 0) {
            picture.due = now + picture.delays[picture.shown];
        }
        // Tick differences are taken as signed, so the comparisons hold across GetTickCount
        // wrapping; next ends as the shortest wait among all the pictures.
        next = std::min<DWORD>(next, picture.due - now);
    }
    return changed;
}

void CGdiMeasure::SetBase(const std::wstring& base) {
    m_base = base;
    // Clearing the cache destroys every frame bitmap, so any pointer Image returned earlier must
    // not be used after this.
    m_images.clear();
}

CGdiMeasure::Picture CGdiMeasure::ReadPicture(const std::wstring& path) {
    Picture picture;
    // If GDI+ could not start, the picture stays empty and Image returns null for it.
    if (!StartGdiPlus()) {
        return picture;
    }
    Gdiplus::Bitmap file(path.c_str());
    if (file.GetLastStatus() != Gdiplus::Ok || file.GetWidth() == 0 || file.GetHeight() == 0) {
        return picture;
    }
    // DrawImage below stretches the whole file into these sizes, so a picture over 4096 pixels on
    // a side is scaled down, not cropped.
    const UINT width = std::min<UINT>(file.GetWidth(), 4096), height = std::min<UINT>(file.GetHeight(), 4096);
    GUID dimension = kFrameDimensionTime;
    UINT count = file.GetFrameCount(&dimension);
    std::vector<UINT> delays;
    // Delays are read only for files with more than one frame; the tag holds hundredths of a
    // second, so 5 becomes 50 ms.
    const UINT size = count > 1 ? file.GetPropertyItemSize(PropertyTagFrameDelay) : 0;
    // The buffer must at least hold the PropertyItem header before its fields are read.
    if (size >= sizeof(Gdiplus::PropertyItem)) {
        std::vector<BYTE> buffer(size);
        auto* item = reinterpret_cast<Gdiplus::PropertyItem*>(buffer.data());
        if (file.GetPropertyItem(PropertyTagFrameDelay, size, item) == Gdiplus::Ok && item->type == PropertyTagTypeLong) {
            const auto* hundredths = static_cast<const UINT32*>(item->value);
            for (UINT k = 0; k < item->length / sizeof(UINT32); ++k) {
                delays.push_back(hundredths[k] * 10);
            }
        }
    }
    // Frames are limited so that frames times pixels stay within kMaxFramePixels, then kept
    // between 1 and 256; a 4096×4096 file keeps 2 frames and a 1000×1000 one keeps 33.
    count = static_cast<UINT>(std::clamp<unsigned long long>(
        std::min<unsigned long long>(count, kMaxFramePixels / (static_cast<unsigned long long>(width) * height)), 1,
        256));
    for (UINT k = 0; k < count; ++k) {
        // A single-frame file is drawn without selecting a frame; a failed select ends reading and
        // keeps the frames read so far.
        if (count > 1 && file.SelectActiveFrame(&dimension, k) != Gdiplus::Ok) {
            break;
        }
        auto frame = std::make_unique<Gdiplus::Bitmap>(width, height, PixelFormat32bppARGB);
        Gdiplus::Graphics graphics(frame.get());
        graphics.DrawImage(&file, 0, 0, width, height);
        picture.frames.push_back(std::move(frame));
        const UINT delay = k < delays.size() ? delays[k] : kDefaultFrameDelayMs;
        // Delays under the minimum, 0 among them, become 100 ms.
        picture.delays.push_back(delay < kMinFrameDelayMs ? kDefaultFrameDelayMs : delay);
    }
    // The first change falls due one first-frame delay from now; a picture with no frames gets due
    // = now.
    picture.due = GetTickCount() + (picture.delays.empty() ? 0 : picture.delays[0]);
    return picture;
}
