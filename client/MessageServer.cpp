/*
 * Builds the XML elements sent to a video's message server and reads the replies with regular
 * expressions on attribute values. A comment request is a thread element whose keys are fetched by
 * GET from the key addresses, then POSTed as UTF-8. A post takes four exchanges in a fixed order:
 * a res_from="-1" state request for the ticket and last_res, a post key for the block that
 * last_res + 1 falls in, the chat element, and a check of chat_result's status. Key replies are
 * parsed as "name=value&..." pairs.
 */
#include "client/MessageServer.h"

#include "client/FlvData.h"
#include "client/HttpAccess.h"
#include "client/ServiceSettings.h"
#include "client/ServiceUrls.h"
#include "foundation/CBaseDebug.h"
#include "foundation/Regex.h"
#include "foundation/StringUtil.h"

const wchar_t kResultCodeAttribute[] = L"resultcode";
const wchar_t kThreadKeyName[] = L"threadkey";
const wchar_t kForce184Name[] = L"force_184";
const wchar_t kWaybackKeyName[] = L"waybackkey";
const wchar_t kPostKeyName[] = L"postkey";

namespace {

const wchar_t kXmlContentType[] = L"text/xml; charset=utf-8";
const wchar_t kThreadVersion[] = L"20061206";
const int kBlockSize = 100;

// The value of key in "name=value&..." (the last pair needs no "&" here); empty when absent.
std::wstring GetPairValue(const std::wstring& text, const std::wstring& key) {
    // Anchored at the text start or at an "&", so key "threadkey" does not match inside
    // "xthreadkey=". The value stops at "&", CR or LF: "threadkey=abc&force_184=1" with key
    // force_184 gives "1".
    return GetRegexGroup(L"(?:\\A|&)" + RegexEscape(key) + L"=([^&\\r\\n]*)", text, 1);
}

// "&" is replaced first, so the entities that the later replacements add are not escaped a second
// time.
std::wstring EscapeAttribute(std::wstring text) {
    ReplaceAll(text, L"&", L"&amp;");
    ReplaceAll(text, L"<", L"&lt;");
    ReplaceAll(text, L">", L"&gt;");
    ReplaceAll(text, L"\"", L"&quot;");
    return text;
}

std::wstring Attribute(const std::wstring& name, const std::wstring& value) {
    return L" " + name + L"=\"" + EscapeAttribute(value) + L"\"";
}

// The value of an attribute of the first element of that name in a reply; empty when absent.
std::wstring GetElementAttribute(const std::wstring& reply, const std::wstring& element, const std::wstring& name) {
    // The tag must have whitespace after the element name, and \b keeps "ticket" from matching the
    // end of a longer name. Only double-quoted values are found. The match is the first tag of
    // that name that carries the attribute; the element name is not regex-escaped, so callers pass
    // plain names.
    return GetRegexGroup(L"<" + element + L"\\s[^>]*?\\b" + name + L"=\"([^\"]*)\"", reply, 1);
}

// A key of the message server (keys change, so never from the cache); empty when none came.
std::wstring FetchKeyReply(const std::wstring& url) {
    std::wstring reply;
    // The result is ignored: a failed fetch leaves reply empty, the pair lookup then finds
    // nothing, and the caller reports the key as missing.
    GetURLDataUTF8(GetServiceSettings().UserAgent, url, reply, INTERNET_FLAG_RELOAD);
    return reply;
}

// Always false, so a caller can log and fail in one return statement.
bool Missing(const wchar_t* what) {
    DebugLog() << what << L"が見つかりません" << EndLine;
    return false;
}

// The thread element with the keys and the extra attribute; resFrom "-1" asks only for the state.
bool BuildThreadElement(const std::wstring& flvData, const std::wstring& country, long long pastLogTime,
                        const std::wstring& extraAttribute, const wchar_t* resFrom, std::wstring& element) {
    const std::wstring threadId = GetThreadId(flvData);
    if (threadId.empty()) {
        return Missing(L"thread_id");
    }
    // extraAttribute goes in raw, before thread and unescaped, right after "<thread ", so a
    // non-empty one must end with a space, such as fork="1" followed by a space. The thread ID and
    // the other values are escaped.
    element = L"<thread " + extraAttribute + L"thread=\"" + EscapeAttribute(threadId) + L"\"" +
              Attribute(L"version", kThreadVersion) + Attribute(L"res_from", resFrom) +
              Attribute(L"user_id", GetUserId(flvData));
    // One reply gives both threadkey and force_184. An empty threadkey fails, while an empty
    // force_184 is sent as an empty attribute.
    if (HasNeedsKey(flvData)) {
        const std::wstring reply = FetchKeyReply(GetThreadKeyUrl(country, threadId));
        const std::wstring key = GetPairValue(reply, kThreadKeyName);
        if (key.empty()) {
            return Missing(kThreadKeyName);
        }
        element += Attribute(kThreadKeyName, key) + Attribute(kForce184Name, GetPairValue(reply, kForce184Name));
    }
    // A time of 0 or less asks for the current comments and fetches no wayback key.
    if (pastLogTime > 0) {
        const std::wstring key = GetPairValue(FetchKeyReply(GetWaybackKeyUrl(country, threadId)), kWaybackKeyName);
        if (key.empty()) {
            return Missing(kWaybackKeyName);
        }
        element += Attribute(L"when", std::to_wstring(pastLogTime)) + Attribute(kWaybackKeyName, key);
    }
    element += L"/>";
    return true;
}

bool PostXml(const std::wstring& url, const std::wstring& xml, std::string& reply) {
    // The XML is encoded as UTF-8 to match the charset in kXmlContentType.
    return PostURLData(url, kXmlContentType, WideToUtf8(xml), reply);
}

} // namespace

bool MakeThreadRequest(const std::wstring& flvData, const std::wstring& country, long long pastLogTime,
                       const std::wstring& extraAttribute, ThreadRequest& out, int32_t count) {
    out.messageServer = GetMessageServerUrl(flvData);
    if (out.messageServer.empty()) {
        return Missing(L"ms");
    }
    // res_from counts back from the newest comment: a count of 0 gives "-1000" and 250 gives
    // "-250".
    const std::wstring resFrom = L"-" + std::to_wstring(count > 0 ? count : kDefaultCommentCount);
    return BuildThreadElement(flvData, country, pastLogTime, extraAttribute, resFrom.c_str(), out.postData);
}

bool SendThreadRequest(const ThreadRequest& request, std::string& reply) {
    if (!PostXml(request.messageServer, request.postData, reply)) {
        return false;
    }
    const std::wstring text = Utf8ToWide(reply);
    // Both a packet tag and a thread resultcode of "0" are required. reply keeps the bytes even
    // when this returns false.
    return text.find(L"<packet") != std::wstring::npos &&
           GetElementAttribute(text, L"thread", kResultCodeAttribute) == L"0";
}

bool PostComment(std::wstring& detail, const std::wstring& comment, const std::wstring& command, int vpos,
                 const std::wstring& flvData) {
    detail.clear();
    // The country comes from the settings, not from an address of the video.
    const std::wstring country = GetServiceSettings().Country;
    const std::wstring messageServer = GetMessageServerUrl(flvData);
    const std::wstring threadId = GetThreadId(flvData);
    const std::wstring userId = GetUserId(flvData);
    if (messageServer.empty() || threadId.empty() || userId.empty()) {
        detail = L"動画の情報にコメントサーバーの情報がありません";
        return false;
    }

    std::wstring stateRequest;
    std::string stateReply;
    // The state request asks for no past log and no extra attribute. The || short-circuits, so
    // nothing is posted when building the element fails.
    if (!BuildThreadElement(flvData, country, 0, L"", L"-1", stateRequest) ||
        !PostXml(messageServer, stateRequest, stateReply)) {
        detail = L"スレッドの情報を取得できませんでした";
        return false;
    }
    const std::wstring state = Utf8ToWide(stateReply);
    const std::wstring ticket = GetElementAttribute(state, L"thread", L"ticket");
    if (GetElementAttribute(state, L"thread", kResultCodeAttribute) != L"0" || ticket.empty()) {
        detail = L"スレッドの情報を取得できませんでした";
        return false;
    }
    // The post is numbered last_res + 1; its key is that of the block it falls in.
    const int blockNo = (ToIntOrZero(GetElementAttribute(state, L"thread", L"last_res")) + 1) / kBlockSize;
    // blockNo is (last_res + 1) / 100: a last_res of 98 gives post 99 in block 0, and 99 gives
    // post 100 in block 1. A last_res that reads as 0 gives block 0.
    const std::wstring postKey = GetPairValue(FetchKeyReply(GetPostKeyUrl(country, threadId, blockNo)), kPostKeyName);
    if (postKey.empty()) {
        detail = L"ポストキーを取得できませんでした";
        return false;
    }

    // The comment text goes in raw between the tags, while every attribute value is escaped. The
    // ticket is the one from the state reply, and premium is "1" or "0" from the API data.
    const std::wstring chat = L"<chat" + Attribute(L"thread", threadId) + Attribute(L"vpos", std::to_wstring(vpos)) +
                              Attribute(L"mail", command) + Attribute(L"ticket", ticket) +
                              Attribute(L"user_id", userId) + Attribute(kPostKeyName, postKey) +
                              Attribute(L"premium", IsPremium(flvData) ? L"1" : L"0") + L">" + comment + L"</chat>";
    std::string reply;
    if (!PostXml(messageServer, chat, reply)) {
        detail = L"コメントサーバーに接続できませんでした";
        return false;
    }
    // The status is compared as text with the decimal forms of the constants, so "0" is an
    // accepted post and "1" a duplicate.
    const std::wstring status = GetElementAttribute(Utf8ToWide(reply), L"chat_result", L"status");
    if (status == std::to_wstring(kPostAccepted)) {
        return true;
    }
    if (status == std::to_wstring(kPostDuplicate)) {
        detail = L"同じコメントは連続で投稿できません";
    } else if (status.empty()) {
        // Empty when the reply has no chat_result tag carrying a status attribute.
        detail = L"コメントサーバーの応答が正しくありません";
    } else {
        detail = L"コメントサーバーが投稿を受け付けませんでした (status=" + status + L")";
    }
    return false;
}
