/*
 * Converts between the program's UTF-16 wide strings and the UTF-8 byte strings Duktape takes, and
 * pushes or reads engine values as wide text.
 */
#include "platform/htmlview/PageScriptText.h"

#include <cstdint>

static_assert(sizeof(wchar_t) == 2, "page texts are UTF-16");

// Encodes each UTF-16 unit on its own in one to three bytes, surrogates included, so a surrogate
// pair becomes two three-byte sequences. The reserve assumes about one and a half bytes per unit.
std::string ToEngineText(const std::wstring& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 2);
    for (wchar_t c : text) {
        const unsigned u = static_cast<unsigned>(static_cast<uint16_t>(c));
        if (u < 0x80) {
            out += static_cast<char>(u);
        } else if (u < 0x800) {
            out += static_cast<char>(0xC0 | (u >> 6));
            out += static_cast<char>(0x80 | (u & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (u >> 12));
            out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    return out;
}

// Decodes sequences of one to four bytes. A bad lead byte, a sequence cut off at the end or a
// wrong continuation byte yields U+FFFD and moves on by one byte. Four-byte codes become surrogate
// pairs, and a three-byte surrogate comes back as that same unit, which undoes ToEngineText.
std::wstring FromEngineText(const char* bytes, size_t size) {
    std::wstring out;
    out.reserve(size);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    size_t i = 0;
    while (i < size) {
        const unsigned b = p[i];
        size_t length = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        bool valid = length > 0 && i + length <= size;
        for (size_t k = 1; valid && k < length; ++k) {
            valid = (p[i + k] & 0xC0) == 0x80;
        }
        if (!valid) {
            out += L'\xFFFD';
            ++i;
            continue;
        }
        unsigned long code = length == 1 ? b : length == 2 ? (b & 0x1F) : length == 3 ? (b & 0x0F) : (b & 0x07);
        for (size_t k = 1; k < length; ++k) {
            code = (code << 6) | (p[i + k] & 0x3F);
        }
        if (code >= 0x10000 && code <= 0x10FFFF) {
            code -= 0x10000;
            out += static_cast<wchar_t>(0xD800 + (code >> 10));
            out += static_cast<wchar_t>(0xDC00 + (code & 0x3FF));
        } else {
            // A four-byte lead can reach 0x1FFFFF, so codes past 0x10FFFF become U+FFFD.
            out += code > 0x10FFFF ? L'\xFFFD' : static_cast<wchar_t>(code);
        }
        i += length;
    }
    return out;
}

void PushText(duk_context* ctx, const std::wstring& text) {
    const std::string bytes = ToEngineText(text);
    duk_push_lstring(ctx, bytes.data(), bytes.size());
}

std::wstring TextAt(duk_context* ctx, duk_idx_t index) {
    duk_size_t size = 0;
    // duk_to_lstring converts the value in place on the stack, running toString for objects.
    const char* bytes = duk_to_lstring(ctx, index, &size);
    return FromEngineText(bytes, size);
}
