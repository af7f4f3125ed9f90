/*
 * Reads comment documents into CommentDocument, choosing between the SAX reader and a DOM parse.
 * ReadCommentXml reads the file's bytes once and offers UTF-8 bytes to ReadWithSaxWhereSure, then
 * the decoded text of other encodings. Only when both decline does it build the document with
 * ReadWithDocument: from the decoded text, or from the path when decoding failed, so the parser
 * reads and reports the file itself. ReadWithDocument refuses a document type and any root but
 * "packet", and reads the packet's children through the shared attribute rules. Every failure
 * leaves out empty.
 */
#include "engine/CommentXml.h"

#include "engine/CommentXmlParts.h"
#include "engine/XmlValues.h"
#include "foundation/CBaseDebug.h"

#include <array>
#include <climits>
#include <initializer_list>
#include <iterator>
#include <string>

using comment_xml::AttributeRule;
using comment_xml::CutChatText;
using comment_xml::IsDecimalBlank;
using comment_xml::IsUtf8Document;
using comment_xml::kChatAttributes;
using comment_xml::kCounterAttributes;
using comment_xml::kMaxElementDepth;
using comment_xml::kThreadAttributes;
using comment_xml::ReadFileBytes;
using comment_xml::ReadWithSaxWhereSure;
using Microsoft::WRL::ComPtr;
using xml_values::Bstr;
using xml_values::kIidXmlDomElement;
using xml_values::Variant;

namespace {

const CLSID kClsidDomDocument60 = {0x88d96a05, 0xf192, 0x11d4, {0xa6, 0x5f, 0x00, 0x40, 0x96, 0x32, 0x51, 0xe5}};
const CLSID kClsidDomDocument = {0x2933bf90, 0x7b36, 0x11d2, {0xb2, 0x0e, 0x00, 0xc0, 0x4f, 0x98, 0x3e, 0x60}};
const IID kIidXmlDomDocument2 = {0x2933bf95, 0x7b36, 0x11d2, {0xb2, 0x0e, 0x00, 0xc0, 0x4f, 0x98, 0x3e, 0x60}};

void LogFailure(const std::wstring& path, const std::wstring& reason) {
    DebugLog() << L"コメントファイルを読み込めません : " << path << L" : " << reason << EndLine;
}

// Reads a DOM element's attributes by the rules, a missing one as an empty value. The rules' names are
// made BSTRs, which the DOM takes, once for all the elements read.
template <typename Target, size_t N> class DomAttributeReader {
public:
    // Each rule's name becomes a BSTR in rule order, so m_names[i] belongs to rules[i].
    explicit DomAttributeReader(const AttributeRule<Target> (&rules)[N]) : m_rules(rules) {
        for (size_t i = 0; i < N; ++i) {
            *m_names[i].Out() = SysAllocString(rules[i].name);
        }
    }

    // Every rule is called for every element, so each field is set. When the node is no element or
    // an attribute is missing, the rule gets an empty value and its field reads 0 or empty.
    void Read(IXMLDOMNode* node, Target& target) const {
        ComPtr<IXMLDOMElement> element;
        node->QueryInterface(kIidXmlDomElement, reinterpret_cast<void**>(element.GetAddressOf()));
        Variant value;
        for (size_t i = 0; i < N; ++i) {
            // Anything but S_OK, including the S_FALSE of a missing attribute, or a value without
            // text counts as missing.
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

// The text is the element's text as the DOM gives it, with blanks kept by the document's settings.
// When get_text fails the chat keeps the text it had.
void ReadChat(IXMLDOMNode* node, const ChatAttributeReader& attributes, ChatData& chat) {
    attributes.Read(node, chat);
    Bstr text;
    if (node->get_text(text.Out()) == S_OK) {
        chat.text = text.Text();
    }
}

// Gives the parser's reason without its trailing blanks, then the line in parentheses, or a fixed
// message when the parse error or its reason is missing.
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

} // namespace

void ReadChatElement(IXMLDOMNode* node, ChatData& chat) {
    // Built on the first call and kept, so the names are allocated once for all later calls; C++
    // initialises it once even when threads call together.
    static const ChatAttributeReader attributes(kChatAttributes);
    ReadChat(node, attributes, chat);
}

ComPtr<IXMLDOMDocument2> CreateCommentDocument() {
    ComPtr<IXMLDOMDocument2> document;
    // The first class that can be created is kept; ReleaseAndGetAddressOf drops what an earlier
    // attempt left. Null when neither can.
    for (const CLSID* clsid : {&kClsidDomDocument60, &kClsidDomDocument}) {
        if (SUCCEEDED(CoCreateInstance(*clsid, nullptr, CLSCTX_INPROC_SERVER, kIidXmlDomDocument2,
                                       reinterpret_cast<void**>(document.ReleaseAndGetAddressOf())))) {
            break;
        }
    }
    if (!document) {
        return document;
    }
    // Synchronous, so load and loadXML return with the whole document built; there is no
    // validation, and no external resource is fetched.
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
        const Bstr source(text->data(), text->size());
        // The text's memory is freed once copied, so only the BSTR copy lives through the parse. A
        // failed copy leaves result at E_FAIL and the read fails.
        std::wstring().swap(*text);
        if (source.Get() != nullptr) {
            result = document->loadXML(source.Get(), &loaded);
        }
    } else {
        // Without decoded text the parser opens the file by its path, decodes it itself and
        // reports what it finds wrong.
        const Bstr file(path.c_str());
        VARIANT source;
        source.vt = VT_BSTR;
        source.bstrVal = file.Get();
        result = document->load(source, &loaded);
    }
    if (FAILED(result) || loaded != VARIANT_TRUE) {
        LogFailure(path, ParseErrorText(document.Get()));
        return false;
    }
    ComPtr<IXMLDOMDocumentType> documentType;
    // A parser that ignored ProhibitDTD may have loaded a DOCTYPE; any document type node fails
    // the read.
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
    // Only the packet's direct children are walked; text, comments and other nodes are passed
    // over, and an element inside a chat counts only as part of its text.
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
        // At the last child get_nextSibling returns S_FALSE with no node; anything but S_OK ends
        // the walk.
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
    // False for an unreadable file or one over 256 MB; then neither SAX pass runs and the parser
    // reads the path.
    const bool haveBytes = ReadFileBytes(path, bytes);
    const bool sax = reader == CommentReader::kFastest;
    // UTF-8 goes to the SAX reader as bytes: it decodes them as fast as it reads them.
    const bool utf8 = haveBytes && IsUtf8Document(bytes);
    // When unsure, ReadWithSaxWhereSure empties out and drops what the observer was told, so the
    // next reader starts clean.
    if (sax && utf8 && ReadWithSaxWhereSure(bytes, out, observer)) {
        LogCut(path, out);
        return true;
    }
    std::wstring text;
    const bool decoded = haveBytes && DecodeCommentBytes(bytes, text);
    // The document reader needs only the text.
    std::string().swap(bytes);
    // UTF-8 bytes were already offered as bytes; here only text from a UTF-16 mark or a Shift_JIS
    // declaration goes to the SAX reader.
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

// Bytes that do not decode fail here: there is no path for the parser to read instead.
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
