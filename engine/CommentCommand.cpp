/*
 * Reads the command words of a comment's mail text: every parser walks the same blank-separated
 * words through ForEachWord and compares each exactly with WordIs. Position and size words set
 * flags, with the last one of each kind winning, while marker words are OR-ed together. Colour
 * words or "#RRGGBB" codes give a COLORREF. The colour table also serves the UI by row, as a list
 * cached once, and as its premium tail.
 */
#include "engine/CommentCommand.h"

#include "foundation/StringUtil.h"

#include <cwchar>

namespace {

struct ColorWord {
    const wchar_t* name;
    COLORREF color;
};

// Premium colours stand on the even rows from 10, each followed by its other name.
constexpr ColorWord kColorTable[] = {
    {L"white", RGB(0xFF, 0xFF, 0xFF)},     {L"red", RGB(0xFF, 0x00, 0x00)},     {L"pink", RGB(0xFF, 0x80, 0x80)},
    {L"orange", RGB(0xFF, 0xCC, 0x00)},    {L"yellow", RGB(0xFF, 0xFF, 0x00)},  {L"green", RGB(0x00, 0xFF, 0x00)},
    {L"cyan", RGB(0x00, 0xFF, 0xFF)},      {L"blue", RGB(0x00, 0x00, 0xFF)},    {L"purple", RGB(0xC0, 0x00, 0xFF)},
    {L"black", RGB(0x00, 0x00, 0x00)},     {L"white2", RGB(0xCC, 0xCC, 0x99)},  {L"cream", RGB(0xCC, 0xCC, 0x99)},
    {L"red2", RGB(0xCC, 0x00, 0x33)},      {L"crimson", RGB(0xCC, 0x00, 0x33)}, {L"orange2", RGB(0xFF, 0x66, 0x00)},
    {L"tangerine", RGB(0xFF, 0x66, 0x00)}, {L"yellow2", RGB(0x99, 0x99, 0x00)}, {L"olive", RGB(0x99, 0x99, 0x00)},
    {L"green2", RGB(0x00, 0xCC, 0x66)},    {L"emerald", RGB(0x00, 0xCC, 0x66)}, {L"blue2", RGB(0x33, 0xFF, 0xFC)},
    {L"aqua", RGB(0x33, 0xFF, 0xFC)},      {L"purple2", RGB(0x66, 0x33, 0xCC)}, {L"violet", RGB(0x66, 0x33, 0xCC)},
};
// Derived from the array, so rows added to the table reach GetColorName, GetColorNameList and
// AddPremiumColors with no other change.
constexpr int kColorCount = static_cast<int>(sizeof(kColorTable) / sizeof(kColorTable[0]));
// AddPremiumColors copies rows from here to the end: with 24 rows, that is 14 words.
constexpr int kFirstPremiumRow = 10;
constexpr COLORREF kDefaultColor = RGB(0xFF, 0xFF, 0xFF);

// Only these three count as separators; a newline or other whitespace stays part of a word.
bool IsBlank(wchar_t c) {
    return c == L' ' || c == L'\t' || c == L'\x3000';
}

// Calls visit(word, length) for every blank-separated word, in order.
template <typename Visit> void ForEachWord(const std::wstring& text, Visit visit) {
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && IsBlank(text[i])) {
            ++i;
        }
        const size_t begin = i;
        while (i < text.size() && !IsBlank(text[i])) {
            ++i;
        }
        // Trailing blanks leave i equal to begin, so no empty word is visited and the outer loop
        // then ends.
        if (i > begin) {
            visit(text.c_str() + begin, i - begin);
        }
    }
}

bool WordIs(const wchar_t* word, size_t length, const wchar_t* literal) {
    // The length check comes first, so "ue" does not match "uex" and wmemcmp never reads past
    // either string.
    return std::wcslen(literal) == length && std::wmemcmp(word, literal, length) == 0;
}

// Needs exactly '#' plus six hex digits; for example "#FF8000" gives RGB(255, 128, 0). color is
// written only after all six digits are valid, so a bad code keeps the earlier colour.
bool ParseColorCode(const wchar_t* word, size_t length, COLORREF& color) {
    if (length != 7 || word[0] != L'#') {
        return false;
    }
    int rgb[3];
    for (int i = 0; i < 3; ++i) {
        const int high = HexDigitValue(word[1 + 2 * i]);
        const int low = HexDigitValue(word[2 + 2 * i]);
        if (high < 0 || low < 0) {
            return false;
        }
        rgb[i] = high * 16 + low;
    }
    color = RGB(rgb[0], rgb[1], rgb[2]);
    return true;
}

} // namespace

std::vector<std::wstring> SplitCommandWords(const std::wstring& mail) {
    std::vector<std::wstring> words;
    // Each word is copied, so the result does not depend on mail staying alive.
    ForEachWord(mail, [&words](const wchar_t* word, size_t length) { words.emplace_back(word, length); });
    return words;
}

void SplitCommandWords(const std::wstring& mail, std::vector<std::wstring_view>& words) {
    words.clear();
    // The views point into mail's buffer and are valid only while mail lives unchanged.
    ForEachWord(mail, [&words](const wchar_t* word, size_t length) { words.emplace_back(word, length); });
}

CommentFlags ParseCommandFlags(const std::wstring& mail) {
    using namespace comment_flags;
    CommentFlags position = kNaka;
    CommentFlags size = kMedium;
    CommentFlags markers = 0;
    // For example, "big shita small 184" gives kShita | kSmall | k184: a later size replaces big,
    // and markers accumulate.
    ForEachWord(mail, [&](const wchar_t* word, size_t length) {
        if (WordIs(word, length, L"ue")) {
            position = kUe;
        } else if (WordIs(word, length, L"shita")) {
            position = kShita;
        } else if (WordIs(word, length, L"naka")) {
            position = kNaka;
        } else if (WordIs(word, length, L"big")) {
            size = kBig;
        } else if (WordIs(word, length, L"medium")) {
            size = kMedium;
        } else if (WordIs(word, length, L"small")) {
            size = kSmall;
        } else if (WordIs(word, length, L"184")) {
            markers |= k184;
        } else if (WordIs(word, length, L"sage")) {
            markers |= kSage;
        }
    });
    return position | size | markers;
}

COLORREF ParseCommandColor(const std::wstring& mail) {
    COLORREF color = kDefaultColor;
    ForEachWord(mail, [&](const wchar_t* word, size_t length) {
        // A code is tried before the names; words matching neither leave the colour as it is, so
        // the last recognised word wins.
        if (ParseColorCode(word, length, color)) {
            return;
        }
        for (const ColorWord& entry : kColorTable) {
            if (WordIs(word, length, entry.name)) {
                color = entry.color;
                return;
            }
        }
    });
    return color;
}

std::wstring GetColorName(int row) {
    if (row < 0 || row >= kColorCount) {
        return std::wstring();
    }
    return kColorTable[row].name;
}

int GetColorCount() {
    return kColorCount;
}

const std::vector<std::wstring>& GetColorNameList() {
    // Initialised once, on first call, which C++ makes thread-safe.
    static const std::vector<std::wstring> names = [] {
        std::vector<std::wstring> list;
        for (const ColorWord& entry : kColorTable) {
            list.emplace_back(entry.name);
        }
        return list;
    }();
    return names;
}

void AddPremiumColors(std::vector<std::wstring>& list) {
    for (int row = kFirstPremiumRow; row < kColorCount; ++row) {
        list.emplace_back(kColorTable[row].name);
    }
}
