#pragma once
// Comment XML documents: a root "packet" holding "thread" (thread, last_res), "view_counter" (video, mylist)
// and "chat" elements, read through MSXML (its SAX reader or its DOM) and written back as UTF-8.
//
// The reader refuses what no comment file holds: a document type declaration (so no entity of any
// kind is expanded or fetched), nesting deeper than the DOM allows, a root other than "packet". A
// chat attribute that is missing, not a number or out of range reads as 0 (texts as empty), and a
// chat whose text is longer than kMaxChatTextLength keeps that many of its first characters (counted):
// it shows, and measuring and drawing it cost no more than a comment of that length.
//
// Thread use: any thread that has initialised COM.

#include "engine/CommentRecord.h"

#include <windows.h>
#include <msxml2.h>
#include <wrl/client.h>

#include <cstdint>
#include <string>
#include <vector>

constexpr size_t kMaxChatTextLength = 4096;

struct CommentDocument {
    int64_t thread = 0;   // the thread number of the first "thread" element (0 without one)
    int32_t last_res = 0; // of the first "thread" element
    int32_t video = 0;    // of the first "view_counter" element
    int32_t mylist = 0;
    std::vector<ChatData> chats; // the packet's chat children, in document order
    int32_t cutChats = 0;        // chats whose text was cut to kMaxChatTextLength characters
};

// Which reader reads a comment file. The document reader has the parser build the whole document and
// walks the packet's children; it decides every file the SAX reader is not sure to read alike: files
// with a document type declaration, a CDATA section or a carriage return given by reference, an element
// inside a chat, or anything the parser reports. The SAX reader takes each chat as the parser passes it
// and builds no document, so it reads a file in about the time the parser alone takes.
enum class CommentReader {
    kFastest, // the SAX reader where it is sure, else the document reader
    kDocument,
};

// Told by a reader as it reads a file's chats, so that another thread can take them while it reads on.
class CommentReadObserver {
public:
    virtual ~CommentReadObserver() = default;
    // chats[0, count) are read; the reader leaves them where they are and as they are until the read
    // ends or it calls Restart. Called with a growing count, the last time with all the file's chats.
    virtual void ChatsRead(ChatData* chats, size_t count) = 0;
    // The chats told are dropped: the document reader reads the file again, and tells nothing. Returns
    // once the observer no longer looks at them.
    virtual void Restart() = 0;
};

// False, with a log line naming the file and the reason, when the file cannot be read as a comment
// document; out is then left empty. The SAX reader tells observer (when given) of its chats; once it
// has told all of them they are out.chats.
bool ReadCommentXml(const std::wstring& path, CommentDocument& out, CommentReader reader = CommentReader::kFastest,
                    CommentReadObserver* observer = nullptr);
// The same for a document held in memory (a reply of the message server); source names it in the log.
bool ParseCommentXml(const std::string& bytes, const std::wstring& source, CommentDocument& out);

// One chat element's attributes and text, read as ReadCommentXml reads them: a number that is missing,
// not a whole decimal number or out of range reads as 0, a missing text as empty.
void ReadChatElement(IXMLDOMNode* node, ChatData& chat);

// A DOM document set up for comment files: synchronous, blanks kept, no document type declaration,
// no external resource, a bounded depth. Null when MSXML is missing.
Microsoft::WRL::ComPtr<IXMLDOMDocument2> CreateCommentDocument();

// The file's text, decoded by its byte order mark or by the UTF-8 or Shift_JIS its declaration names,
// the declaration dropped (the text no longer has the bytes' encoding). False for other encodings,
// bytes not valid in theirs, zero bytes and files over 256 MB: the parser must read such a file itself,
// and report what is wrong with it. Parsing the text is several times faster than letting the parser
// read the file, and on some systems the parser reading a file stalls GDI+ on every other thread.
bool DecodeCommentFile(const std::wstring& path, std::wstring& text);
// The same for the bytes of a document.
bool DecodeCommentBytes(const std::string& bytes, std::wstring& text);

// Replaces "&", "<" and ">" by their entities, in that order.
void EscapeXml(std::wstring& text);

// One chat element on one line. Attributes are written for every number and for the non-empty texts
// and non-zero flags; characters that XML 1.0 cannot hold become U+FFFD, everything else reads back
// unchanged, line breaks and blanks included.
std::wstring FormatChatElement(const ChatData& chat);

// The whole document (thread with its number when it has one, view_counter, the chats) as UTF-8,
// replacing the file through a temporary file beside it.
bool WriteCommentXml(const std::wstring& path, const CommentDocument& document);
