/*
 * Fetches the list text of a mylist, or of the user's own list, and pulls video IDs out of such
 * text. Each fetch is a fresh UTF-8 GET with the setting UserAgent, and a failure is logged with
 * the operation's name.
 */
#include "client/ListPages.h"

#include "client/HttpAccess.h"
#include "client/ServiceSettings.h"
#include "client/ServiceUrls.h"
#include "foundation/CBaseDebug.h"
#include "foundation/Regex.h"

namespace {

const wchar_t kVideoIdMember[] = L"video_id";

// Lists change between two looks; a cached copy would hide a video just added.
bool FetchList(const std::wstring& url, std::wstring& out, const wchar_t* operation) {
    if (!GetURLDataUTF8(GetServiceSettings().UserAgent, url, out, INTERNET_FLAG_RELOAD)) {
        DebugLog() << L"Error : " << operation << L"()" << EndLine;
        return false;
    }
    return true;
}

} // namespace

// Uses capture group 1 of each match: the quoted value of every "video_id" member, in text order,
// with whitespace allowed around the colon. An empty value such as "video_id":"" matches too.
void GetVideoIdFromJson(std::vector<std::wstring>& out, const std::wstring& text) {
    RegexGrep(1, text, std::wstring(L"\"") + kVideoIdMember + L"\"\\s*:\\s*\"([^\"]*)\"", out);
}

bool GetDeflistPage(std::wstring& out) {
    return FetchList(GetDeflistApiUrl(GetServiceSettings().Country), out, L"GetDeflistPage");
}

bool GetMylistPage(const std::wstring& url, std::wstring& out) {
    out.clear();
    // The digits right after "mylist/": ".../mylist/123?sort=1" gives "123". An address without
    // them fails before any request is made.
    const std::wstring groupId = GetRegexGroup(L"mylist/([0-9]+)", url, 1);
    if (groupId.empty()) {
        DebugLog() << L"Error : GetMylistPage()" << EndLine;
        return false;
    }
    // The country comes from the address's sub-domain. An address on ServiceBaseUrl gives an empty
    // country, which GetServiceBaseUrl maps to the override base.
    return FetchList(GetMylistApiUrl(GetCountryFromUrl(url), groupId), out, L"GetMylistPage");
}
