#pragma once
// What the files of the comment XML share (CommentXml.h is their interface): the numbers and attributes
// that both readers read alike, the cut of long texts, the file's bytes and whether they are UTF-8, and
// the SAX reader that ReadCommentXml tries first.
//
// Thread use: as CommentXml.h.

#include "engine/CommentXml.h"

#include <windows.h>

#include <cstdint>
#include <string>

namespace comment_xml {

// Comment documents are two levels deep; the limit only keeps a hostile file off the parser's stack.
constexpr long kMaxElementDepth = 64;

// Keeps the first kMaxChatTextLength characters of a longer text, never half a surrogate pair; true
// when it cut.
bool CutChatText(std::wstring& text);

bool IsDecimalBlank(wchar_t c);
// The whole text (surrounding blanks allowed) as a decimal number within [low, high]; 0 otherwise.
int64_t ParseNumber(const wchar_t* text, UINT length, int64_t low, int64_t high);
int64_t Int64Of(const wchar_t* value, UINT length);
int32_t Int32Of(const wchar_t* value, UINT length);

// An attribute of an element and how it is read into its field; both readers take the rules below.
template <typename Target> struct AttributeRule {
    const wchar_t* name;
    void (*read)(Target& target, const wchar_t* value, UINT length);
};

// A number that is missing, not a whole decimal number or out of range reads as 0, a missing text as
// empty, "deleted" as 1 only when it is "1".
extern const AttributeRule<ChatData> kChatAttributes[8];
// Of the packet's first "thread" element.
extern const AttributeRule<CommentDocument> kThreadAttributes[2];
// Of the packet's first "view_counter" element.
extern const AttributeRule<CommentDocument> kCounterAttributes[2];

// The file's bytes; false when it cannot be read or is larger than DecodeCommentBytes decodes.
bool ReadFileBytes(const std::wstring& path, std::string& bytes);
// Bytes DecodeCommentBytes reads as UTF-8.
bool IsUtf8Document(const std::string& bytes);

// Reads the file's bytes or its decoded text through the SAX reader when nothing in it may read
// otherwise there. False, with out empty and the observer's chats dropped, when the document reader
// must read it.
template <typename Char>
bool ReadWithSaxWhereSure(const std::basic_string<Char>& text, CommentDocument& out, CommentReadObserver* observer);

} // namespace comment_xml
