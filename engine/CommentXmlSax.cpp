#include "engine/CommentXmlParts.h"

#include "engine/XmlValues.h"

#include <windows.h>
#include <msxml2.h>
#include <wrl/client.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <cwchar>
#include <exception>
#include <initializer_list>
#include <string>
#include <string_view>

using comment_xml::AttributeRule;
using comment_xml::CutChatText;
using comment_xml::kChatAttributes;
using comment_xml::kCounterAttributes;
using comment_xml::kMaxElementDepth;
using comment_xml::kThreadAttributes;
using Microsoft::WRL::ComPtr;
using xml_values::Variant;

namespace {

// Longer than any text of kMaxChatTextLength characters can be written, each as a reference of ten.
constexpr size_t kLongTextUnits = 16 * kMaxChatTextLength;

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

} // namespace

namespace comment_xml {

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

template bool ReadWithSaxWhereSure(const std::string& text, CommentDocument& out, CommentReadObserver* observer);
template bool ReadWithSaxWhereSure(const std::wstring& text, CommentDocument& out, CommentReadObserver* observer);

} // namespace comment_xml
