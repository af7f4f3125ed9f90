/*
 * Writes a CommentDocument out as a UTF-8 comment XML file: a packet holding the thread element,
 * the view counter, and one chat element per chat in list order. Each chat's attributes and text
 * pass through AppendEscaped, which escapes markup characters and the blanks a parser would
 * change, and replaces characters XML 1.0 cannot hold. The whole text is built in memory,
 * converted to UTF-8 once, and handed to WriteFileReplacing.
 */
#include "engine/CommentXml.h"

#include "foundation/StringUtil.h"
#include "foundation/TextFile.h"

#include <string>

namespace {

bool IsXmlChar(wchar_t c) {
    return c == L'\t' || c == L'\n' || c == L'\r' || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD);
}

// Valid surrogate pairs stay; every other character XML 1.0 cannot hold becomes U+FFFD.
void AppendEscaped(std::wstring& out, const std::wstring& text, bool attribute) {
    for (size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        // A high surrogate followed by a low one is copied as a pair. A lone half falls to the
        // default case, where IsXmlChar rejects it and it becomes U+FFFD.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            out += c;
            out += text[++i];
            continue;
        }
        switch (c) {
        case L'&':
            out += L"&amp;";
            break;
        case L'<':
            out += L"&lt;";
            break;
        case L'>':
            out += L"&gt;";
            break;
        // The parser turns a raw CR into LF, and blanks in attributes into spaces.
        case L'\r':
            out += L"&#13;";
            break;
        case L'"':
            // Quotes need escaping only inside attributes, since those are written between double
            // quotes.
            out += attribute ? L"&quot;" : L"\"";
            break;
        case L'\n':
            out += attribute ? L"&#10;" : L"\n";
            break;
        case L'\t':
            out += attribute ? L"&#9;" : L"\t";
            break;
        default:
            out += IsXmlChar(c) ? c : L'\xFFFD';
            break;
        }
    }
}

void AppendAttribute(std::wstring& out, const wchar_t* name, const std::wstring& value) {
    out += L' ';
    out += name;
    out += L"=\"";
    AppendEscaped(out, value, true);
    out += L'"';
}

} // namespace

// Ampersands go first so the ampersands of the entities added after them are not escaped again;
// quotes and control characters are left as they are.
void EscapeXml(std::wstring& text) {
    ReplaceAll(text, L"&", L"&amp;");
    ReplaceAll(text, L"<", L"&lt;");
    ReplaceAll(text, L">", L"&gt;");
}

std::wstring FormatChatElement(const ChatData& chat) {
    std::wstring out = L"<chat";
    AppendAttribute(out, L"thread", std::to_wstring(chat.thread));
    AppendAttribute(out, L"no", std::to_wstring(chat.no));
    AppendAttribute(out, L"vpos", std::to_wstring(chat.vpos));
    AppendAttribute(out, L"date", std::to_wstring(chat.date));
    // Empty strings and zero flags are left out, while thread, no, vpos and date are written every
    // time.
    if (!chat.mail.empty()) {
        AppendAttribute(out, L"mail", chat.mail);
    }
    if (!chat.user_id.empty()) {
        AppendAttribute(out, L"user_id", chat.user_id);
    }
    if (chat.premium != 0) {
        AppendAttribute(out, L"premium", std::to_wstring(chat.premium));
    }
    if (chat.deleted != 0) {
        // kChatAttributes reads only an exact "1" as deleted, so any nonzero flag is written as
        // that.
        AppendAttribute(out, L"deleted", L"1");
    }
    out += L'>';
    AppendEscaped(out, chat.text, false);
    out += L"</chat>";
    return out;
}

bool WriteCommentXml(const std::wstring& path, const CommentDocument& document) {
    std::wstring text = L"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<packet>\n";
    text += L"<thread";
    // A zero thread is left out, while last_res is written even when zero.
    if (document.thread != 0) {
        text += L" thread=\"" + std::to_wstring(document.thread) + L"\"";
    }
    text += L" last_res=\"" + std::to_wstring(document.last_res) + L"\"/>\n";
    text += L"<view_counter video=\"" + std::to_wstring(document.video) + L"\" mylist=\"" +
            std::to_wstring(document.mylist) + L"\"/>\n";
    for (const ChatData& chat : document.chats) {
        text += FormatChatElement(chat);
        text += L'\n';
    }
    text += L"</packet>\n";
    const std::string bytes = WideToUtf8(text);
    // Returns whatever WriteFileReplacing reports.
    return WriteFileReplacing(path, bytes.data(), bytes.size());
}
