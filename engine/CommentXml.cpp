#include "engine/CommentXml.h"

#include "engine/XmlValues.h"

#include "foundation/CBaseDebug.h"
#include "foundation/Handles.h"
#include "foundation/StringUtil.h"
#include "foundation/TextFile.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <climits>
#include <memory>
#include <cstring>
#include <cwchar>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>

using Microsoft::WRL::ComPtr;

namespace {

const CLSID kClsidDomDocument60 = {0x88d96a05, 0xf192, 0x11d4, {0xa6, 0x5f, 0x00, 0x40, 0x96, 0x32, 0x51, 0xe5}};
const CLSID kClsidDomDocument = {0x2933bf90, 0x7b36, 0x11d2, {0xb2, 0x0e, 0x00, 0xc0, 0x4f, 0x98, 0x3e, 0x60}};
const IID kIidXmlDomDocument2 = {0x2933bf95, 0x7b36, 0x11d2, {0xb2, 0x0e, 0x00, 0xc0, 0x4f, 0x98, 0x3e, 0x60}};

// Comment documents are two levels deep; the limit only keeps a hostile file off the parser's stack.
constexpr long kMaxElementDepth = 64;
// Longer than any text of kMaxChatTextLength characters can be written, each as a reference of ten.
constexpr size_t kLongTextUnits = 16 * kMaxChatTextLength;

// Keeps the first kMaxChatTextLength characters of a longer text, never half a surrogate pair; true
// when it cut.
bool CutChatText(std::wstring& text) {
    if (text.size() <= kMaxChatTextLength) {
        return false;
    }
    size_t keep = kMaxChatTextLength;
    if (text[keep - 1] >= 0xD800 && text[keep - 1] <= 0xDBFF) {
        --keep;
    }
    text.resize(keep);
    text.shrink_to_fit();
    return true;
}

using xml_values::Bstr;
using xml_values::kIidXmlDomElement;
using xml_values::Variant;

void LogFailure(const std::wstring& path, const std::wstring& reason) {
    DebugLog() << L"コメントファイルを読み込めません : " << path << L" : " << reason << EndLine;
}

bool IsDecimalBlank(wchar_t c) {
    return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n';
}

// The whole text (surrounding blanks allowed) as a decimal number within [low, high]; 0 otherwise.
int64_t ParseNumber(const wchar_t* text, UINT length, int64_t low, int64_t high) {
    if (text == nullptr) {
        return 0;
    }
    UINT i = 0;
    while (i < length && IsDecimalBlank(text[i])) {
        ++i;
    }
    while (length > i && IsDecimalBlank(text[length - 1])) {
        --length;
    }
    bool negative = false;
    if (i < length && (text[i] == L'-' || text[i] == L'+')) {
        negative = text[i] == L'-';
        ++i;
    }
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
        if (value < (INT64_MIN + digit) / 10) {
            return 0;
        }
        value = value * 10 - digit;
    }
    if (!negative) {
        if (value == INT64_MIN) {
            return 0;
        }
        value = -value;
    }
    return value < low || value > high ? 0 : value;
}

int64_t Int64Of(const wchar_t* value, UINT length) {
    return ParseNumber(value, length, INT64_MIN, INT64_MAX);
}

int32_t Int32Of(const wchar_t* value, UINT length) {
    return static_cast<int32_t>(ParseNumber(value, length, INT32_MIN, INT32_MAX));
}

// An attribute of an element and how it is read into its field; both readers take the rules below.
template <typename Target> struct AttributeRule {
    const wchar_t* name;
    void (*read)(Target& target, const wchar_t* value, UINT length);
};

// A number that is missing, not a whole decimal number or out of range reads as 0, a missing text as
// empty, "deleted" as 1 only when it is "1".
const AttributeRule<ChatData> kChatAttributes[] = {
    {L"date", [](ChatData& chat, const wchar_t* value, UINT length) { chat.date = Int64Of(value, length); }},
    {L"deleted",
     [](ChatData& chat, const wchar_t* value, UINT length) { chat.deleted = length == 1 && value[0] == L'1' ? 1 : 0; }},
    {L"mail", [](ChatData& chat, const wchar_t* value, UINT length) { chat.mail.assign(value, length); }},
    {L"no", [](ChatData& chat, const wchar_t* value, UINT length) { chat.no = Int32Of(value, length); }},
    {L"premium",
     [](ChatData& chat, const wchar_t* value, UINT length) {
         chat.premium = static_cast<uint8_t>(ParseNumber(value, length, 0, 255));
     }},
    {L"thread", [](ChatData& chat, const wchar_t* value, UINT length) { chat.thread = Int64Of(value, length); }},
    {L"user_id", [](ChatData& chat, const wchar_t* value, UINT length) { chat.user_id.assign(value, length); }},
    {L"vpos", [](ChatData& chat, const wchar_t* value, UINT length) { chat.vpos = Int32Of(value, length); }},
};

// Of the packet's first "thread" element.
const AttributeRule<CommentDocument> kThreadAttributes[] = {
    {L"thread", [](CommentDocument& out, const wchar_t* value, UINT length) { out.thread = Int64Of(value, length); }},
    {L"last_res",
     [](CommentDocument& out, const wchar_t* value, UINT length) { out.last_res = Int32Of(value, length); }},
};

// Of the packet's first "view_counter" element.
const AttributeRule<CommentDocument> kCounterAttributes[] = {
    {L"video", [](CommentDocument& out, const wchar_t* value, UINT length) { out.video = Int32Of(value, length); }},
    {L"mylist", [](CommentDocument& out, const wchar_t* value, UINT length) { out.mylist = Int32Of(value, length); }},
};

// Reads a DOM element's attributes by the rules, a missing one as an empty value. The rules' names are
// made BSTRs, which the DOM takes, once for all the elements read.
template <typename Target, size_t N> class DomAttributeReader {
public:
    explicit DomAttributeReader(const AttributeRule<Target> (&rules)[N]) : m_rules(rules) {
        for (size_t i = 0; i < N; ++i) {
            *m_names[i].Out() = SysAllocString(rules[i].name);
        }
    }

    void Read(IXMLDOMNode* node, Target& target) const {
        ComPtr<IXMLDOMElement> element;
        node->QueryInterface(kIidXmlDomElement, reinterpret_cast<void**>(element.GetAddressOf()));
        Variant value;
        for (size_t i = 0; i < N; ++i) {
            const bool present =
                element && element->getAttribute(m_names[i].Get(), value.Out()) == S_OK && value.Text() != nullptr;
            m_rules[i].read(target, present ? value.Text() : L"", present ? value.Length() : 0);
        }
    }

private:
    const AttributeRule<Target> (&m_rules)[N];
    std::array<Bstr, N> m_names;
};

using ChatAttributeReader = DomAttributeReader<ChatData, std::size(kChatAttributes)>;

void ReadChat(IXMLDOMNode* node, const ChatAttributeReader& attributes, ChatData& chat) {
    attributes.Read(node, chat);
    Bstr text;
    if (node->get_text(text.Out()) == S_OK) {
        chat.text = text.Text();
    }
}

std::wstring ParseErrorText(IXMLDOMDocument2* document) {
    ComPtr<IXMLDOMParseError> error;
    if (FAILED(document->get_parseError(error.GetAddressOf())) || !error) {
        return L"XML として読めません";
    }
    Bstr reason;
    error->get_reason(reason.Out());
    long line = 0;
    error->get_line(&line);
    std::wstring text = reason.Text();
    while (!text.empty() && IsDecimalBlank(text.back())) {
        text.pop_back();
    }
    if (text.empty()) {
        text = L"XML として読めません";
    }
    return text + L" (" + std::to_wstring(line) + L" 行目)";
}

bool IsXmlChar(wchar_t c) {
    return c == L'\t' || c == L'\n' || c == L'\r' || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD);
}

// Valid surrogate pairs stay; every other character XML 1.0 cannot hold becomes U+FFFD.
void AppendEscaped(std::wstring& out, const std::wstring& text, bool attribute) {
    for (size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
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

// Larger files are left to the parser to read.
constexpr LONGLONG kMaxDecodedBytes = 256LL * 1024 * 1024;

bool ReadFileBytes(const std::wstring& path, std::string& bytes) {
    const CFileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                       OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file) {
        return false;
    }
    const HANDLE handle = file.Get();
    LARGE_INTEGER size;
    if (!GetFileSizeEx(handle, &size) || size.QuadPart > kMaxDecodedBytes) {
        return false;
    }
    bytes.resize(static_cast<size_t>(size.QuadPart));
    DWORD read = 0;
    return bytes.empty() ||
           (ReadFile(handle, &bytes[0], static_cast<DWORD>(bytes.size()), &read, nullptr) && read == bytes.size());
}

// The code page the XML declaration names: UTF-8 without one or without an encoding, 932 for the
// names of Shift_JIS; 0 for any other encoding.
UINT DeclaredCodePage(const std::string& bytes) {
    if (bytes.compare(0, 5, "<?xml") != 0) {
        return CP_UTF8;
    }
    const size_t end = bytes.find("?>");
    const std::string declaration = bytes.substr(0, end == std::string::npos ? 0 : end);
    const size_t key = declaration.find("encoding");
    if (key == std::string::npos) {
        return end == std::string::npos ? 0 : CP_UTF8;
    }
    const size_t open = declaration.find_first_of("\"'", key);
    const size_t close = open == std::string::npos ? open : declaration.find(declaration[open], open + 1);
    if (close == std::string::npos) {
        return 0;
    }
    std::string name = declaration.substr(open + 1, close - open - 1);
    for (char& c : name) {
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    }
    if (name == "utf-8" || name == "utf8") {
        return CP_UTF8;
    }
    for (const char* sjis : {"shift_jis", "shift-jis", "sjis", "x-sjis", "windows-31j", "cp932", "ms_kanji"}) {
        if (name == sjis) {
            return 932;
        }
    }
    return 0;
}

const CLSID kClsidSaxReader60 = {0x88d96a0c, 0xf192, 0x11d4, {0xa6, 0x5f, 0x00, 0x40, 0x96, 0x32, 0x51, 0xe5}};
const CLSID kClsidSaxReader30 = {0x3124c396, 0xfb13, 0x4836, {0xa6, 0xad, 0x13, 0x17, 0xf1, 0x71, 0x36, 0x88}};
const IID kIidSaxXmlReader = {0xa4f96ed0, 0xf829, 0x476e, {0x81, 0xc0, 0xcd, 0xc7, 0xbd, 0x2a, 0x08, 0x02}};
const IID kIidSaxContentHandler = {0x1545cdfa, 0x9e4e, 0x4497, {0xa8, 0xa4, 0x2b, 0xf7, 0xd0, 0x11, 0x2c, 0x44}};
const IID kIidSaxErrorHandler = {0xa60511c4, 0xccf5, 0x479e, {0x98, 0xa3, 0xdc, 0x8d, 0xc5, 0x45, 0xb7, 0xd0}};

bool Is(const wchar_t* text, int length, const wchar_t* name) {
    const size_t size = wcslen(name);
    return length >= 0 && static_cast<size_t>(length) == size && wmemcmp(text, name, size) == 0;
}

// Scans of a comment document's text, or of its bytes in an encoding that keeps ASCII as it is.
template <typename Char> class AsciiScan {
public:
    using View = std::basic_string_view<Char>;
    explicit AsciiScan(View text) : m_text(text) {}

    bool StartsWith(size_t at, const char* literal) const {
        const size_t length = std::strlen(literal);
        if (at > m_text.size() || m_text.size() - at < length) {
            return false;
        }
        for (size_t i = 0; i < length; ++i) {
            if (m_text[at + i] != static_cast<Char>(literal[i])) {
                return false;
            }
        }
        return true;
    }
    // npos when absent.
    size_t Find(const char* literal, size_t from) const {
        for (size_t at = m_text.find(static_cast<Char>(literal[0]), from); at != View::npos;
             at = m_text.find(static_cast<Char>(literal[0]), at + 1)) {
            if (StartsWith(at, literal)) {
                return at;
            }
        }
        return View::npos;
    }

    // The first thing after the XML declaration, comments, processing instructions and blanks: a
    // document type declaration can stand only there.
    bool HasDocumentType() const {
        // A UTF-8 mark may stand before it.
        size_t at = sizeof(Char) == 1 && StartsWith(0, "\xEF\xBB\xBF") ? 3 : 0;
        while (at < m_text.size()) {
            const Char c = m_text[at];
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
                ++at;
                continue;
            }
            const bool comment = StartsWith(at, "<!--");
            if (!comment && !StartsWith(at, "<?")) {
                return StartsWith(at, "<!DOCTYPE");
            }
            const char* end = comment ? "-->" : "?>";
            at = Find(end, at + 2);
            if (at == View::npos) {
                return false;
            }
            at += std::strlen(end);
        }
        return false;
    }

    // A CDATA section, or a character reference to a carriage return (&#13;, &#xD;): some SAX readers
    // lose lines of the first and hand the second over as a line feed, where the document keeps both.
    bool HasTextSaxMayChange() const {
        if (Find("<![CDATA[", 0) != View::npos) {
            return true;
        }
        for (size_t at = Find("&#", 0); at != View::npos; at = Find("&#", at + 2)) {
            size_t i = at + 2;
            const bool hex = i < m_text.size() && (m_text[i] == 'x' || m_text[i] == 'X');
            i += hex ? 1 : 0;
            uint32_t value = 0;
            for (; i < m_text.size() && value <= 0xFFFF; ++i) {
                const Char c = m_text[i];
                int digit = -1;
                if (c >= '0' && c <= '9') {
                    digit = c - '0';
                } else if (hex && c >= 'a' && c <= 'f') {
                    digit = c - 'a' + 10;
                } else if (hex && c >= 'A' && c <= 'F') {
                    digit = c - 'A' + 10;
                }
                if (digit < 0) {
                    break;
                }
                value = value * (hex ? 16 : 10) + static_cast<uint32_t>(digit);
            }
            if (value == 13 && i < m_text.size() && m_text[i] == ';') {
                return true;
            }
        }
        return false;
    }

    // A run of text between two marks longer than limit (a chat text far longer than any comment).
    bool HasLongText(size_t limit) const {
        size_t start = 0;
        for (size_t at = m_text.find(static_cast<Char>('<')); at != View::npos;
             at = m_text.find(static_cast<Char>('<'), at + 1)) {
            if (at - start > limit) {
                return true;
            }
            start = at;
        }
        return m_text.size() - start > limit;
    }

    // Nothing the SAX reader may read otherwise than the document reader does, and no text it would
    // take long over: Wine's walks back over a text at every piece of it that it hands over, so a text
    // of millions of characters took minutes there, against a fraction of a second in the document
    // reader.
    bool SuitsSax() const {
        return !HasDocumentType() && !HasTextSaxMayChange() && !HasLongText(kLongTextUnits);
    }

    // How many chat elements the text may hold, to make room for them at once.
    size_t CountChats() const {
        size_t count = 0;
        for (size_t at = Find("<chat", 0); at != View::npos; at = Find("<chat", at + 5)) {
            ++count;
        }
        return count;
    }

private:
    View m_text;
};

// Collects the packet's chats, thread and view counter as a SAX reader reports them. It stops the
// parse (unsure) at whatever the document reader might read otherwise: any error, a root other than
// "packet", nesting deeper than the limit, an element inside a chat.
class ChatCollector : public ISAXContentHandler, public ISAXErrorHandler {
public:
    ChatCollector(CommentDocument& out, CommentReadObserver* observer) : m_out(out), m_observer(observer) {}
    bool Unsure() const { return m_unsure; }
    // Tells the observer of every chat read.
    void TellAll() {
        if (m_observer != nullptr) {
            m_observer->ChatsRead(m_out.chats.data(), m_out.chats.size());
        }
    }

    HRESULT WINAPI QueryInterface(REFIID iid, void** object) override {
        if (iid == IID_IUnknown || iid == kIidSaxContentHandler) {
            *object = static_cast<ISAXContentHandler*>(this);
        } else if (iid == kIidSaxErrorHandler) {
            *object = static_cast<ISAXErrorHandler*>(this);
        } else {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        return S_OK;
    }
    // Lives on the stack for the parse; the reader is released before it.
    ULONG WINAPI AddRef() override { return 2; }
    ULONG WINAPI Release() override { return 1; }

    HRESULT WINAPI putDocumentLocator(ISAXLocator*) override { return S_OK; }
    HRESULT WINAPI startDocument() override { return S_OK; }
    HRESULT WINAPI endDocument() override { return S_OK; }
    HRESULT WINAPI startPrefixMapping(const wchar_t*, int, const wchar_t*, int) override { return S_OK; }
    HRESULT WINAPI endPrefixMapping(const wchar_t*, int) override { return S_OK; }
    HRESULT WINAPI ignorableWhitespace(const wchar_t*, int) override { return S_OK; }
    HRESULT WINAPI processingInstruction(const wchar_t*, int, const wchar_t*, int) override { return S_OK; }
    HRESULT WINAPI skippedEntity(const wchar_t*, int) override { return Stop(); }

    // What the callbacks throw (a text too large for memory) must not unwind through the parser's frames.
    HRESULT WINAPI startElement(const wchar_t*, int, const wchar_t*, int, const wchar_t* name, int length,
                                ISAXAttributes* attributes) override {
        try {
            return StartElement(name, length, attributes);
        } catch (...) {
            return Stop();
        }
    }

    HRESULT WINAPI endElement(const wchar_t*, int, const wchar_t*, int, const wchar_t*, int) override {
        try {
            return EndElement();
        } catch (...) {
            return Stop();
        }
    }

    HRESULT WINAPI characters(const wchar_t* text, int length) override {
        // A text past the limit keeps only its beginning: no need to take more of it.
        try {
            if (m_inChat && length > 0 && m_chat.text.size() <= kMaxChatTextLength) {
                m_chat.text.append(text, std::min<size_t>(static_cast<size_t>(length), kMaxChatTextLength + 1));
            }
            return S_OK;
        } catch (...) {
            return Stop();
        }
    }

    HRESULT WINAPI error(ISAXLocator*, const wchar_t*, HRESULT) override { return Stop(); }
    HRESULT WINAPI fatalError(ISAXLocator*, const wchar_t*, HRESULT) override { return Stop(); }
    HRESULT WINAPI ignorableWarning(ISAXLocator*, const wchar_t*, HRESULT) override { return S_OK; }

private:
    HRESULT StartElement(const wchar_t* name, int length, ISAXAttributes* attributes) {
        ++m_depth;
        if (m_depth > kMaxElementDepth || m_inChat || (m_depth == 1 && !Is(name, length, L"packet"))) {
            return Stop();
        }
        if (m_depth != 2) {
            return S_OK;
        }
        if (Is(name, length, L"chat")) {
            m_inChat = true;
            m_chat = ChatData();
            return ReadAttributes(attributes, kChatAttributes, m_chat);
        }
        if (Is(name, length, L"thread") && !m_threadSeen) {
            m_threadSeen = true;
            return ReadAttributes(attributes, kThreadAttributes, m_out);
        }
        if (Is(name, length, L"view_counter") && !m_counterSeen) {
            m_counterSeen = true;
            return ReadAttributes(attributes, kCounterAttributes, m_out);
        }
        return S_OK;
    }

    HRESULT EndElement() {
        if (m_depth == 2 && m_inChat) {
            m_inChat = false;
            if (CutChatText(m_chat.text)) {
                ++m_out.cutChats;
            }
            // Chats told stay where they are: no room left means the count was wrong.
            if (m_observer != nullptr && m_out.chats.size() == m_out.chats.capacity()) {
                return Stop();
            }
            m_out.chats.push_back(std::move(m_chat));
            if (m_observer != nullptr && m_out.chats.size() % kChatsPerTelling == 0) {
                TellAll();
            }
        }
        --m_depth;
        return S_OK;
    }

    HRESULT Stop() {
        m_unsure = true;
        return E_FAIL;
    }

    // The attributes the rules name, read as the document reader reads them; a missing one leaves its
    // field as it was, 0 or empty in a new chat or document.
    template <typename Target, size_t N>
    HRESULT ReadAttributes(ISAXAttributes* attributes, const AttributeRule<Target> (&rules)[N], Target& target) {
        int count = 0;
        if (attributes == nullptr || FAILED(attributes->getLength(&count))) {
            return Stop();
        }
        for (int i = 0; i < count; ++i) {
            const wchar_t* name = nullptr;
            const wchar_t* value = nullptr;
            int nameLength = 0;
            int valueLength = 0;
            if (FAILED(attributes->getQName(i, &name, &nameLength)) ||
                FAILED(attributes->getValue(i, &value, &valueLength)) || valueLength < 0) {
                return Stop();
            }
            if (value == nullptr) {
                value = L"";
                valueLength = 0;
            }
            for (const AttributeRule<Target>& rule : rules) {
                if (Is(name, nameLength, rule.name)) {
                    rule.read(target, value, static_cast<UINT>(valueLength));
                    break;
                }
            }
        }
        return S_OK;
    }

    // Small batches: what the observer has left to do once the reader is done is at most one of them.
    static constexpr size_t kChatsPerTelling = 512;

    CommentDocument& m_out;
    CommentReadObserver* m_observer;
    ChatData m_chat;
    int m_depth = 0;
    bool m_inChat = false;
    bool m_threadSeen = false;
    bool m_counterSeen = false;
    bool m_unsure = false;
};

enum class SaxResult { kRead, kUnsure };

// Room for the chats the text may hold, made at once. A text full of "<chat" that no memory can hold
// the chats of is left to the document reader, which fails on it the way it always has.
bool ReserveChats(CommentDocument& out, size_t count) {
    try {
        out.chats.reserve(count);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// The decoded text as a SAX reader's source. Without a declaration some readers take a text for UTF-8
// bytes; this one names no encoding.
bool SaxSource(const std::wstring& text, Variant& source) {
    static const wchar_t kDeclaration[] = L"<?xml version=\"1.0\"?>";
    const size_t declaration = wcslen(kDeclaration);
    if (text.size() > UINT_MAX - declaration) {
        return false;
    }
    BSTR copy = SysAllocStringLen(nullptr, static_cast<UINT>(declaration + text.size()));
    if (copy == nullptr) {
        return false;
    }
    std::copy(kDeclaration, kDeclaration + declaration, copy);
    std::copy(text.begin(), text.end(), copy + declaration);
    source.Out()->vt = VT_BSTR;
    source.Get().bstrVal = copy;
    return true;
}

// Bytes read as a stream. The bytes stay the caller's and must outlive every read.
class ByteStream final : public ISequentialStream {
public:
    explicit ByteStream(const std::string& bytes) : m_bytes(bytes) {}

    HRESULT WINAPI QueryInterface(REFIID iid, void** object) override {
        if (iid == IID_IUnknown || iid == IID_ISequentialStream) {
            AddRef();
            *object = static_cast<ISequentialStream*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG WINAPI AddRef() override { return ++m_references; }
    ULONG WINAPI Release() override {
        const ULONG left = --m_references;
        if (left == 0) {
            delete this;
        }
        return left;
    }
    HRESULT WINAPI Read(void* buffer, ULONG size, ULONG* read) override {
        const size_t count = std::min<size_t>(size, m_bytes.size() - m_position);
        std::memcpy(buffer, m_bytes.data() + m_position, count);
        m_position += count;
        if (read != nullptr) {
            *read = static_cast<ULONG>(count);
        }
        return count < size ? S_FALSE : S_OK;
    }
    HRESULT WINAPI Write(const void*, ULONG, ULONG*) override { return STG_E_ACCESSDENIED; }

private:
    ~ByteStream() = default;

    std::atomic<ULONG> m_references{1};
    const std::string& m_bytes;
    size_t m_position = 0;
};

// The file's bytes as a SAX reader's source: a stream, which it parses piece by piece as it reads it, so
// it keeps no copy of the whole file (building one grows a buffer of the file's size by copying it over
// and over); it decodes them by their mark or declaration itself.
bool SaxSource(const std::string& bytes, Variant& source) {
    source.Out()->vt = VT_UNKNOWN;
    source.Get().punkVal = new ByteStream(bytes);
    return true;
}

// Reads the source through a SAX reader, which hands over each chat without building the document: no
// tree of every element and attribute to make, walk and free.
SaxResult ReadWithSax(Variant& source, CommentDocument& out, CommentReadObserver* observer) {
    ComPtr<ISAXXMLReader> reader;
    for (const CLSID* clsid : {&kClsidSaxReader60, &kClsidSaxReader30}) {
        if (SUCCEEDED(CoCreateInstance(*clsid, nullptr, CLSCTX_INPROC_SERVER, kIidSaxXmlReader,
                                       reinterpret_cast<void**>(reader.ReleaseAndGetAddressOf())))) {
            break;
        }
    }
    if (!reader) {
        return SaxResult::kUnsure;
    }
    ChatCollector collector(out, observer);
    reader->putFeature(L"prohibit-dtd", VARIANT_TRUE);
    if (FAILED(reader->putContentHandler(&collector)) || FAILED(reader->putErrorHandler(&collector))) {
        return SaxResult::kUnsure;
    }
    const HRESULT result = reader->parse(source.Get());
    reader->putContentHandler(nullptr);
    reader->putErrorHandler(nullptr);
    reader.Reset();
    if (FAILED(result) || collector.Unsure()) {
        return SaxResult::kUnsure;
    }
    collector.TellAll();
    return SaxResult::kRead;
}

// Reads the file's bytes or its decoded text through the SAX reader when nothing in it may read
// otherwise there. False, with out empty and the observer's chats dropped, when the document reader
// must read it.
template <typename Char>
bool ReadWithSaxWhereSure(const std::basic_string<Char>& text, CommentDocument& out, CommentReadObserver* observer) {
    const AsciiScan<Char> scan(text);
    Variant source;
    if (scan.SuitsSax() && ReserveChats(out, scan.CountChats()) && SaxSource(text, source) &&
        ReadWithSax(source, out, observer) == SaxResult::kRead) {
        return true;
    }
    if (observer != nullptr && !out.chats.empty()) {
        observer->Restart();
    }
    out = CommentDocument();
    return false;
}

} // namespace

void ReadChatElement(IXMLDOMNode* node, ChatData& chat) {
    static const ChatAttributeReader attributes(kChatAttributes);
    ReadChat(node, attributes, chat);
}

ComPtr<IXMLDOMDocument2> CreateCommentDocument() {
    ComPtr<IXMLDOMDocument2> document;
    for (const CLSID* clsid : {&kClsidDomDocument60, &kClsidDomDocument}) {
        if (SUCCEEDED(CoCreateInstance(*clsid, nullptr, CLSCTX_INPROC_SERVER, kIidXmlDomDocument2,
                                       reinterpret_cast<void**>(document.ReleaseAndGetAddressOf())))) {
            break;
        }
    }
    if (!document) {
        return document;
    }
    document->put_async(VARIANT_FALSE);
    document->put_validateOnParse(VARIANT_FALSE);
    document->put_resolveExternals(VARIANT_FALSE);
    // Leading and trailing blanks of a comment are part of its text.
    document->put_preserveWhiteSpace(VARIANT_TRUE);
    // Older parsers do not know every property; the document type check after loading covers them.
    Bstr prohibitDtd(L"ProhibitDTD");
    VARIANT on;
    on.vt = VT_BOOL;
    on.boolVal = VARIANT_TRUE;
    document->setProperty(prohibitDtd.Get(), on);
    Bstr maxDepth(L"MaxElementDepth");
    VARIANT depth;
    depth.vt = VT_I4;
    depth.lVal = kMaxElementDepth;
    document->setProperty(maxDepth.Get(), depth);
    return document;
}

namespace {

bool HasUtf16Mark(const std::string& bytes) {
    return bytes.size() >= 2 && (bytes[0] == '\xFF' || bytes[0] == '\xFE') &&
           (bytes[1] == '\xFF' || bytes[1] == '\xFE') && bytes[0] != bytes[1];
}

bool HasUtf8Mark(const std::string& bytes) {
    return bytes.compare(0, 3, "\xEF\xBB\xBF") == 0;
}

// Bytes DecodeCommentBytes reads as UTF-8.
bool IsUtf8Document(const std::string& bytes) {
    return !HasUtf16Mark(bytes) && bytes.find('\0') == std::string::npos &&
           (HasUtf8Mark(bytes) || DeclaredCodePage(bytes) == CP_UTF8);
}

} // namespace

bool DecodeCommentBytes(const std::string& bytes, std::wstring& text) {
    text.clear();
    if (bytes.size() > static_cast<size_t>(kMaxDecodedBytes)) {
        return false;
    }
    if (HasUtf16Mark(bytes)) {
        if (bytes.size() % 2 != 0) {
            return false;
        }
        const bool bigEndian = bytes[0] == '\xFE';
        text.resize(bytes.size() / 2 - 1);
        for (size_t i = 0; i < text.size(); ++i) {
            const unsigned char a = static_cast<unsigned char>(bytes[2 + 2 * i]);
            const unsigned char b = static_cast<unsigned char>(bytes[3 + 2 * i]);
            text[i] = static_cast<wchar_t>(bigEndian ? (a << 8) | b : (b << 8) | a);
        }
    } else {
        size_t offset = HasUtf8Mark(bytes) ? 3 : 0;
        // UTF-16 without a mark, or a zero byte the parser must report: the text would end at it.
        if (bytes.find('\0', offset) != std::string::npos) {
            return false;
        }
        const UINT codePage = offset == 3 ? CP_UTF8 : DeclaredCodePage(bytes);
        if (codePage == 0 || bytes.size() - offset > INT_MAX) {
            return false;
        }
        const char* data = bytes.data() + offset;
        const int length = static_cast<int>(bytes.size() - offset);
        const int count =
            length == 0 ? 0 : MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, data, length, nullptr, 0);
        if (length > 0 && count == 0) {
            return false;
        }
        text.resize(static_cast<size_t>(count));
        if (count > 0) {
            MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, data, length, &text[0], count);
        }
    }
    if (text.compare(0, 5, L"<?xml") == 0 && text.size() > 5 && IsDecimalBlank(text[5])) {
        const size_t end = text.find(L"?>");
        if (end != std::wstring::npos) {
            text.erase(0, end + 2);
        }
    }
    return true;
}

bool DecodeCommentFile(const std::wstring& path, std::wstring& text) {
    text.clear();
    std::string bytes;
    return ReadFileBytes(path, bytes) && DecodeCommentBytes(bytes, text);
}

namespace {

void LogCut(const std::wstring& path, const CommentDocument& document) {
    if (document.cutChats > 0) {
        DebugLog() << L"長すぎるコメントを切り詰めました (" << kMaxChatTextLength << L" 文字超) : " << document.cutChats
                   << L" 件 : " << path << EndLine;
    }
}

// The document reader: the parser builds the document from the decoded text, or from the file when
// there is none, and the packet's children are walked.
bool ReadWithDocument(const std::wstring& path, std::wstring* text, CommentDocument& out) {
    ComPtr<IXMLDOMDocument2> document = CreateCommentDocument();
    if (!document) {
        DebugLog() << L"Error : CreateInstance MSXML2::DOMDocument" << EndLine;
        return false;
    }
    VARIANT_BOOL loaded = VARIANT_FALSE;
    HRESULT result = E_FAIL;
    if (text != nullptr) {
        BSTR source =
            text->size() <= UINT_MAX ? SysAllocStringLen(text->data(), static_cast<UINT>(text->size())) : nullptr;
        std::wstring().swap(*text);
        if (source != nullptr) {
            result = document->loadXML(source, &loaded);
            SysFreeString(source);
        }
    } else {
        VARIANT source;
        source.vt = VT_BSTR;
        source.bstrVal = SysAllocString(path.c_str());
        result = document->load(source, &loaded);
        SysFreeString(source.bstrVal);
    }
    if (FAILED(result) || loaded != VARIANT_TRUE) {
        LogFailure(path, ParseErrorText(document.Get()));
        return false;
    }
    ComPtr<IXMLDOMDocumentType> documentType;
    if (document->get_doctype(documentType.GetAddressOf()) == S_OK && documentType) {
        LogFailure(path, L"文書型宣言 (DOCTYPE) を含むファイルは読み込みません");
        return false;
    }
    ComPtr<IXMLDOMElement> root;
    Bstr rootName;
    if (document->get_documentElement(root.GetAddressOf()) != S_OK || !root ||
        root->get_nodeName(rootName.Out()) != S_OK || !rootName.Is(L"packet")) {
        LogFailure(path, L"packet 要素がありません");
        return false;
    }

    const ChatAttributeReader chatAttributes(kChatAttributes);
    const DomAttributeReader threadAttributes(kThreadAttributes);
    const DomAttributeReader counterAttributes(kCounterAttributes);
    bool threadSeen = false;
    bool counterSeen = false;
    ComPtr<IXMLDOMNode> node;
    root->get_firstChild(node.GetAddressOf());
    while (node) {
        DOMNodeType type = NODE_INVALID;
        node->get_nodeType(&type);
        Bstr name;
        if (type == NODE_ELEMENT && node->get_nodeName(name.Out()) == S_OK) {
            if (name.Is(L"chat")) {
                ChatData chat;
                ReadChat(node.Get(), chatAttributes, chat);
                if (CutChatText(chat.text)) {
                    ++out.cutChats;
                }
                out.chats.push_back(std::move(chat));
            } else if (name.Is(L"thread") && !threadSeen) {
                threadSeen = true;
                threadAttributes.Read(node.Get(), out);
            } else if (name.Is(L"view_counter") && !counterSeen) {
                counterSeen = true;
                counterAttributes.Read(node.Get(), out);
            }
        }
        ComPtr<IXMLDOMNode> next;
        if (node->get_nextSibling(next.GetAddressOf()) != S_OK) {
            next.Reset();
        }
        node = std::move(next);
    }
    return true;
}

} // namespace

bool ReadCommentXml(const std::wstring& path, CommentDocument& out, CommentReader reader,
                    CommentReadObserver* observer) {
    out = CommentDocument();
    std::string bytes;
    const bool haveBytes = ReadFileBytes(path, bytes);
    const bool sax = reader == CommentReader::kFastest;
    // UTF-8 goes to the SAX reader as bytes: it decodes them as fast as it reads them.
    const bool utf8 = haveBytes && IsUtf8Document(bytes);
    if (sax && utf8 && ReadWithSaxWhereSure(bytes, out, observer)) {
        LogCut(path, out);
        return true;
    }
    std::wstring text;
    const bool decoded = haveBytes && DecodeCommentBytes(bytes, text);
    // The document reader needs only the text.
    std::string().swap(bytes);
    if (sax && decoded && !utf8 && ReadWithSaxWhereSure(text, out, observer)) {
        LogCut(path, out);
        return true;
    }
    if (!ReadWithDocument(path, decoded ? &text : nullptr, out)) {
        out = CommentDocument();
        return false;
    }
    LogCut(path, out);
    return true;
}

bool ParseCommentXml(const std::string& bytes, const std::wstring& source, CommentDocument& out) {
    out = CommentDocument();
    std::wstring text;
    if (!DecodeCommentBytes(bytes, text)) {
        LogFailure(source, L"文字コードを読み取れません");
        return false;
    }
    // A server's reply is small: the document reader, which reads every file, is quick enough for it.
    if (!ReadWithDocument(source, &text, out)) {
        out = CommentDocument();
        return false;
    }
    LogCut(source, out);
    return true;
}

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
    return WriteFileReplacing(path, bytes.data(), bytes.size());
}
