/*
 * Turns the attribute strings of comment XML into the fields of ChatData and CommentDocument. Each
 * table pairs an attribute name with a setter that either parses its value or copies it. Numbers
 * go through ParseNumber, which gives 0 for anything it cannot read or that lies outside the
 * field's range, so a bad attribute leaves a zero field rather than raising an error. CutChatText
 * keeps chat text within kMaxChatTextLength.
 */
#include "engine/CommentXmlParts.h"

#include <climits>

namespace comment_xml {

bool CutChatText(std::wstring& text) {
    if (text.size() <= kMaxChatTextLength) {
        return false;
    }
    size_t keep = kMaxChatTextLength;
    // When the last kept unit is a high surrogate, its low half lies just past the cut, so it is
    // dropped too; the text then ends one unit short of the limit rather than with a lone half.
    if (text[keep - 1] >= 0xD800 && text[keep - 1] <= 0xDBFF) {
        --keep;
    }
    text.resize(keep);
    // Asks to hand back the capacity the long text held; returns true only when something was cut.
    text.shrink_to_fit();
    return true;
}

bool IsDecimalBlank(wchar_t c) {
    return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n';
}

int64_t ParseNumber(const wchar_t* text, UINT length, int64_t low, int64_t high) {
    if (text == nullptr) {
        return 0;
    }
    UINT i = 0;
    while (i < length && IsDecimalBlank(text[i])) {
        ++i;
    }
    // Trailing blanks are trimmed by shortening length, so the digit loop below never sees them.
    while (length > i && IsDecimalBlank(text[length - 1])) {
        --length;
    }
    bool negative = false;
    if (i < length && (text[i] == L'-' || text[i] == L'+')) {
        negative = text[i] == L'-';
        ++i;
    }
    // A lone sign, or nothing but blanks, reads as 0.
    if (i == length) {
        return 0;
    }
    // Accumulated as a negative number so that INT64_MIN fits.
    int64_t value = 0;
    for (; i < length; ++i) {
        if (text[i] < L'0' || text[i] > L'9') {
            return 0;
        }
        const int digit = text[i] - L'0';
        // Stops before value * 10 - digit could pass INT64_MIN. At value -922337203685477580,
        // digit 8 gives a bound equal to value and reaches INT64_MIN exactly, while digit 9 gives
        // a bound of -922337203685477579, above value, so the result is 0.
        if (value < (INT64_MIN + digit) / 10) {
            return 0;
        }
        value = value * 10 - digit;
    }
    if (!negative) {
        // INT64_MIN has no positive counterpart, so 9223372036854775808 without a minus reads as
        // 0.
        if (value == INT64_MIN) {
            return 0;
        }
        value = -value;
    }
    // A value outside [low, high] also gives 0, so a caller cannot tell a bad number from a real
    // zero.
    return value < low || value > high ? 0 : value;
}

int64_t Int64Of(const wchar_t* value, UINT length) {
    return ParseNumber(value, length, INT64_MIN, INT64_MAX);
}

int32_t Int32Of(const wchar_t* value, UINT length) {
    // The range given to ParseNumber makes this cast exact.
    return static_cast<int32_t>(ParseNumber(value, length, INT32_MIN, INT32_MAX));
}

// Only an exact "1" sets deleted; mail and user_id are copied as they stand, unparsed.
const AttributeRule<ChatData> kChatAttributes[] = {
    {L"date", [](ChatData& chat, const wchar_t* value, UINT length) { chat.date = Int64Of(value, length); }},
    {L"deleted",
     [](ChatData& chat, const wchar_t* value, UINT length) { chat.deleted = length == 1 && value[0] == L'1' ? 1 : 0; }},
    {L"mail", [](ChatData& chat, const wchar_t* value, UINT length) { chat.mail.assign(value, length); }},
    {L"no", [](ChatData& chat, const wchar_t* value, UINT length) { chat.no = Int32Of(value, length); }},
    {L"premium",
     [](ChatData& chat, const wchar_t* value, UINT length) {
         // A number outside 0..255 gives 0 here, as an unreadable one does.
         chat.premium = static_cast<uint8_t>(ParseNumber(value, length, 0, 255));
     }},
    {L"thread", [](ChatData& chat, const wchar_t* value, UINT length) { chat.thread = Int64Of(value, length); }},
    {L"user_id", [](ChatData& chat, const wchar_t* value, UINT length) { chat.user_id.assign(value, length); }},
    {L"vpos", [](ChatData& chat, const wchar_t* value, UINT length) { chat.vpos = Int32Of(value, length); }},
};

const AttributeRule<CommentDocument> kThreadAttributes[] = {
    {L"thread", [](CommentDocument& out, const wchar_t* value, UINT length) { out.thread = Int64Of(value, length); }},
    {L"last_res",
     [](CommentDocument& out, const wchar_t* value, UINT length) { out.last_res = Int32Of(value, length); }},
};

const AttributeRule<CommentDocument> kCounterAttributes[] = {
    {L"video", [](CommentDocument& out, const wchar_t* value, UINT length) { out.video = Int32Of(value, length); }},
    {L"mylist", [](CommentDocument& out, const wchar_t* value, UINT length) { out.mylist = Int32Of(value, length); }},
};

} // namespace comment_xml
