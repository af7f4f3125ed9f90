// The colours a page's attributes and styles name: a name, rgb(...) or a hexadecimal #rgb/#rrggbb.
#include "platform/htmlview/HtmlLayout.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Trims only space, tab, CR and LF from both ends, and returns an empty string when nothing else
// is left; for example, "  #FFF\n" becomes "#FFF".
std::wstring Trim(const std::wstring& text) {
    size_t start = text.find_first_not_of(L" \t\r\n");
    if (start == std::wstring::npos) {
        return {};
    }
    size_t end = text.find_last_not_of(L" \t\r\n");
    return text.substr(start, end - start + 1);
}

}  // namespace

bool ParseHtmlColor(const std::wstring& raw, COLORREF& color) {
    // Names are matched after trimming and lower-casing, so "  Navy " finds navy; the named table
    // is checked before the rgb() and hex forms.
    std::wstring text = HtmlLowerCase(Trim(raw));
    struct Named {
        const wchar_t* name;
        COLORREF color;
    };
    static const Named kNamed[] = {
        {L"black", RGB(0, 0, 0)},        {L"white", RGB(255, 255, 255)}, {L"red", RGB(255, 0, 0)},
        {L"green", RGB(0, 128, 0)},      {L"blue", RGB(0, 0, 255)},      {L"gray", RGB(128, 128, 128)},
        {L"grey", RGB(128, 128, 128)},   {L"silver", RGB(192, 192, 192)}, {L"maroon", RGB(128, 0, 0)},
        {L"navy", RGB(0, 0, 128)},       {L"purple", RGB(128, 0, 128)},  {L"olive", RGB(128, 128, 0)},
        {L"teal", RGB(0, 128, 128)},     {L"orange", RGB(255, 165, 0)},  {L"yellow", RGB(255, 255, 0)},
        {L"lime", RGB(0, 255, 0)},       {L"aqua", RGB(0, 255, 255)},    {L"fuchsia", RGB(255, 0, 255)},
    };
    for (const Named& named : kNamed) {
        if (text == named.name) {
            color = named.color;
            return true;
        }
    }
    // Each part is a number, optionally followed by '%', then optional spaces, then ',' (or ')'
    // after the third); any other text fails the whole colour.
    if (text.compare(0, 4, L"rgb(") == 0 && text.back() == L')') {
        int parts[3] = {};
        const wchar_t* at = text.c_str() + 4;
        for (int k = 0; k < 3; ++k) {
            wchar_t* end = nullptr;
            const double value = wcstod(at, &end);
            if (end == at) {
                return false;
            }
            const bool percent = *end == L'%';
            // A percentage is scaled to 0-255, the value is clamped, and then it is rounded by
            // adding 0.5 and truncating; for example, 50% gives 127.5, then 128.0, so 128, and
            // rgb(300,-5,0) gives 255, 0, 0.
            parts[k] = static_cast<int>(std::clamp(percent ? value * 255 / 100 : value, 0.0, 255.0) + 0.5);
            at = end + (percent ? 1 : 0);
            while (*at == L' ') {
                ++at;
            }
            if (*at != (k < 2 ? L',' : L')')) {
                return false;
            }
            ++at;
        }
        color = RGB(parts[0], parts[1], parts[2]);
        return true;
    }
    // The '#' is optional, so a bare "fff" also parses, once the named table has missed.
    if (!text.empty() && text[0] == L'#') {
        text.erase(0, 1);
    }
    if (text.size() != 3 && text.size() != 6) {
        return false;
    }
    if (text.find_first_not_of(L"0123456789abcdef") != std::wstring::npos) {
        return false;
    }
    unsigned long value = wcstoul(text.c_str(), nullptr, 16);
    if (text.size() == 3) {
        // Each short-form digit is doubled by multiplying by 17; for example, "#a3c" gives r =
        // 0xA, so 0xAA (170), g = 0x33 (51) and b = 0xCC (204).
        unsigned r = (value >> 8) & 0xF, g = (value >> 4) & 0xF, b = value & 0xF;
        color = RGB(r * 17, g * 17, b * 17);
    } else {
        color = RGB((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
    }
    return true;
}
