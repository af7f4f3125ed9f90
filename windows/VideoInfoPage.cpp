#include "windows/VideoInfoPage.h"

#include "client/VideoUrls.h"
#include "foundation/CSectionFile.h"
#include "foundation/PathUtil.h"
#include "foundation/Regex.h"
#include "foundation/StringUtil.h"
#include "foundation/UrlEncode.h"
#include "platform/htmlview/HtmlDocument.h"

#include <algorithm>
#include <climits>
#include <cwchar>
#include <cwctype>
#include <tuple>

std::vector<std::wstring> ParseTemplateOptions(const std::wstring& text) {
    std::vector<std::wstring> match;
    if (!RegexSearch(text, L"<!-- ?VelaPlayer Option=\"([^\\n]*)\" ?-->", match) || match.size() < 2) {
        return {};
    }
    std::wstring value = match[1];
    ReplaceAll(value, L"\\\"", L"%__quot__%");
    std::vector<std::wstring> words = SplitCommandLine(L"dummy " + value);
    for (std::wstring& word : words) {
        ReplaceAll(word, L"%__quot__%", L"\"");
    }
    return words;
}

std::wstring DoubleBackslashes(const std::wstring& text) {
    std::wstring result = text;
    ReplaceAll(result, L"\\", L"\\\\");
    return result;
}

VideoInfoOptions ReadVideoInfoOptions(const std::vector<std::wstring>& words) {
    VideoInfoOptions options;
    const bool tool = ContainsString(words, L"-tool");
    options.immediate = tool || ContainsString(words, L"-immediate");
    options.notFound = tool || ContainsString(words, L"-not_found");
    options.once = tool || ContainsString(words, L"-once");
    options.disconnect = ContainsString(words, L"-disconnect");
    options.openInside = ContainsString(words, L"-open_inside");
    options.notMove = ContainsString(words, L"-not_move");
    return options;
}

VideoInfoSourceKind ClassifyVideoInfoSource(const std::wstring& source, bool fileExists) {
    if (fileExists)
        return VideoInfoSourceKind::InfoFile;
    if (source.compare(0, 7, L"http://") == 0)
        return VideoInfoSourceKind::WatchUrl;
    if (source.empty())
        return VideoInfoSourceKind::Empty;
    if (source == L"NOT_FOUND")
        return VideoInfoSourceKind::NotFound;
    return VideoInfoSourceKind::Other;
}

VideoInfoPlan PlanVideoInfoBuild(VideoInfoSourceKind kind, const VideoInfoOptions& options) {
    VideoInfoPlan plan;
    if (options.once)
        plan.flags = LastBuild;
    if (options.notMove)
        plan.flags |= KeepPage;
    switch (kind) {
    case VideoInfoSourceKind::InfoFile:
        plan.fill = true;
        break;
    case VideoInfoSourceKind::WatchUrl:
        plan.fill = true;
        plan.fromNameOnly = options.disconnect;
        plan.fetch = !options.disconnect;
        break;
    case VideoInfoSourceKind::Empty:
        if (options.immediate) {
            plan.fill = plan.emptyInfo = true;
        } else {
            plan.flags |= KeepPage;
        }
        break;
    case VideoInfoSourceKind::NotFound:
        if (options.notFound) {
            plan.fill = plan.emptyInfo = true;
        } else {
            plan.flags |= ShowBlank;
            plan.waitBeforeReturn = true;
        }
        break;
    case VideoInfoSourceKind::Other:
        plan.flags |= BuildFailed;
        break;
    }
    return plan;
}

namespace {

bool StartsNoCase(const std::wstring& text, const wchar_t* prefix) {
    return _wcsnicmp(text.c_str(), prefix, wcslen(prefix)) == 0;
}

// An address that runs something when followed. A browser skips blanks and control characters in it
// ("java\tscript:" is a script), so they are skipped here too.
bool IsCommandAddress(const std::wstring& value) {
    std::wstring compact;
    for (wchar_t c : value) {
        if (c > L' ') {
            compact += c;
        }
    }
    return StartsNoCase(compact, L"velaplayer:") || StartsNoCase(compact, L"javascript:") ||
           StartsNoCase(compact, L"vbscript:");
}

bool IsTargetAttribute(const std::wstring& name) {
    return name == L"href" || name == L"src";
}

// A link or picture of the service's text may lead only to the web or to a place in the page: any
// other target (a relative one is taken beside the generated page) is a file of this machine or a
// program's scheme, which a click would hand to the shell to open or run, and a picture would read.
// The target is checked as the page takes it, without the blanks around it.
bool IsServiceTargetAllowed(const std::wstring& target) {
    return StartsNoCase(target, L"http://") || StartsNoCase(target, L"https://") ||
           (!target.empty() && target[0] == L'#');
}

// The ids the page's scripts (velaplayer.js) and the program look elements up by: the service's text
// comes before the template's elements of these ids, and the first element of an id is the one found.
bool IsProgramsId(const std::wstring& id) {
    for (const wchar_t* own : {L"exchange", L"view", L"res", L"mylist", L"state", L"cm"}) {
        if (_wcsicmp(id.c_str(), own) == 0) {
            return true;
        }
    }
    return false;
}

std::wstring TrimBlanks(const std::wstring& text) {
    size_t begin = 0, end = text.size();
    while (begin < end && text[begin] <= L' ') {
        ++begin;
    }
    while (end > begin && text[end - 1] <= L' ') {
        --end;
    }
    return text.substr(begin, end - begin);
}

void MakeInert(HtmlNode& parent) {
    std::vector<HtmlNode*> stack{&parent};
    while (!stack.empty()) {
        HtmlNode* node = stack.back();
        stack.pop_back();
        auto& children = node->children;
        children.erase(std::remove_if(children.begin(), children.end(),
                                      [](const std::unique_ptr<HtmlNode>& child) {
                                          return child->IsElement(L"script") || child->IsElement(L"style") ||
                                                 child->IsElement(L"link") || child->IsElement(L"base") ||
                                                 child->IsElement(L"meta");
                                      }),
                       children.end());
        for (auto& child : children) {
            if (child->kind != HtmlNode::Kind::Element) {
                continue;
            }
            auto& attributes = child->attributes;
            for (auto& attribute : attributes) {
                if (IsTargetAttribute(attribute.first)) {
                    attribute.second = TrimBlanks(attribute.second);
                } else if (attribute.first == L"id" && IsProgramsId(attribute.second)) {
                    attribute.second = L"service-" + attribute.second;
                }
            }
            attributes.erase(std::remove_if(attributes.begin(), attributes.end(),
                                            [](const std::pair<std::wstring, std::wstring>& attribute) {
                                                return attribute.first.compare(0, 2, L"on") == 0 ||
                                                       IsCommandAddress(attribute.second) ||
                                                       (IsTargetAttribute(attribute.first) &&
                                                        !IsServiceTargetAllowed(attribute.second));
                                            }),
                             attributes.end());
            // An <xmp>'s text is written back unescaped: it could close the title or script element
            // the value stands in and put elements of its own ahead of the program's.
            if (child->tag == L"xmp") {
                child->tag = L"pre";
            }
            stack.push_back(child.get());
        }
    }
}

} // namespace

std::wstring MakeServiceTextInert(const std::wstring& text) {
    if (text.find(L'<') == std::wstring::npos) {
        return text;
    }
    HtmlNode fragment;
    fragment.kind = HtmlNode::Kind::Element;
    fragment.tag = L"div";
    ParseHtmlInto(fragment, text);
    MakeInert(fragment);
    return HtmlDocument::InnerHtml(fragment);
}

std::wstring MakeTagLinks(const std::vector<std::wstring>& tags, const std::wstring& serviceBase) {
    std::wstring links;
    for (size_t i = 0; i < tags.size(); ++i) {
        if (i > 0)
            links += L'\x3000';
        links += L"<a href=\"" + serviceBase + L"tag/" + UrlEncode(tags[i]) + L"\" rel=\"tag\" class=\"velapedia\">" +
                 MakeServiceTextInert(tags[i]) + L"</a>";
    }
    return links;
}

namespace {

// The text as the inside of a script's string literal in either quotes, in a script element.
std::wstring EscapeScriptString(const std::wstring& text) {
    std::wstring escaped;
    escaped.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        switch (c) {
        case L'\\': escaped += L"\\\\"; break;
        case L'\'': escaped += L"\\'"; break;
        case L'"': escaped += L"\\\""; break;
        case L'\r': escaped += L"\\r"; break;
        case L'\n': escaped += L"\\n"; break;
        case L'\x2028': escaped += L"\\u2028"; break;
        case L'\x2029': escaped += L"\\u2029"; break;
        // "</" would end the script element in the page whatever the quotes say; "<\/" is the same text.
        case L'/': escaped += i > 0 && text[i - 1] == L'<' ? L"\\/" : L"/"; break;
        default: escaped += c;
        }
    }
    return escaped;
}

} // namespace

std::wstring MakeTagArray(const std::vector<std::wstring>& tags) {
    std::wstring array = L"[";
    for (size_t i = 0; i < tags.size(); ++i) {
        if (i > 0)
            array += L",";
        array += L"'" + EscapeScriptString(tags[i]) + L"'";
    }
    return array + L"]";
}

namespace {

std::wstring FirstLine(const std::wstring& text) {
    return text.substr(0, text.find(L'\n'));
}

int FirstLineNumber(const CSectionFile& file, const wchar_t* section) {
    const std::wstring line = FirstLine(file.ReadSection(section, L""));
    if (!RegexMatch(line, L"-?[0-9]{1,10}")) {
        return -1;
    }
    const long long value = std::stoll(line);
    return value < INT_MIN || value > INT_MAX ? -1 : static_cast<int>(value);
}

std::wstring CounterText(int value, int fallback) {
    return std::to_wstring(value == -1 ? fallback : value);
}

} // namespace

void ReadVideoInfoFile(const std::wstring& path, VideoInfoValues& values) {
    values.name.clear();
    values.post.clear();
    values.title.clear();
    values.comment.clear();
    values.tags.clear();
    values.viewCounter = values.commentNum = values.mylistCounter = -1;
    if (path.empty()) {
        return;
    }
    const CSectionFile file(path);
    values.name = FirstLine(file.ReadSection(L"name", L""));
    values.post = FirstLine(file.ReadSection(L"post", L""));
    values.title = file.ReadSection(L"title", L"");
    values.comment = file.ReadSection(L"comment", L"");
    values.tags = file.ReadSectionLines(L"tags", true);
    values.viewCounter = FirstLineNumber(file, L"view_counter");
    values.commentNum = FirstLineNumber(file, L"comment_num");
    values.mylistCounter = FirstLineNumber(file, L"mylist_counter");
    values.movieId = GetNumberSuffix(values.name);
}

std::wstring TitleFromMediaName(const std::wstring& mediaPath, const std::wstring& videoId) {
    const std::wstring base = RemoveExtension(GetFileName(mediaPath));
    if (videoId.empty()) {
        return base;
    }
    std::vector<std::wstring> match;
    if (RegexSearch(base, L"(.+)\\(" + RegexEscape(videoId) + L"\\)", match) && match.size() > 1 && !match[1].empty()) {
        return match[1];
    }
    return base;
}

namespace {

bool IsTagEnd(const std::wstring& text, size_t at) {
    return at >= text.size() || iswspace(text[at]) || text[at] == L'/' || text[at] == L'>';
}

// Where the texts of the template's script elements lie, [begin, end) each; a script element ends at
// its own end tag only, as the page reads it.
std::vector<std::pair<size_t, size_t>> ScriptTexts(const std::wstring& text) {
    const std::wstring lower = ToLower(text);
    std::vector<std::pair<size_t, size_t>> texts;
    size_t at = 0;
    while ((at = lower.find(L"<script", at)) != std::wstring::npos) {
        if (!IsTagEnd(lower, at + 7)) {
            at += 7;
            continue;
        }
        const size_t open = lower.find(L'>', at + 7);
        if (open == std::wstring::npos) {
            break;
        }
        size_t end = open + 1;
        while ((end = lower.find(L"</script", end)) != std::wstring::npos && !IsTagEnd(lower, end + 8)) {
            end += 2;
        }
        texts.emplace_back(open + 1, end == std::wstring::npos ? text.size() : end);
        at = texts.back().second;
    }
    return texts;
}

} // namespace

void FillVideoInfoTemplate(std::wstring& text, const VideoInfoValues& v) {
    // The service's texts (the third column) are written escaped for a string literal where they stand
    // in a script of the template: there a quote, a backslash, a line break or "</" in them would end
    // the literal or the script and make the rest a script of the service's.
    const std::tuple<const wchar_t*, std::wstring, bool> table[] = {
        {L"%__MOVIE_ID__%", v.movieId, false},
        {L"%__MOVIE_NAME__%", MakeServiceTextInert(v.name), true},
        {L"%__POST__%", MakeServiceTextInert(v.post), true},
        {L"%__TITLE__%", MakeServiceTextInert(v.title), true},
        {L"%__COMMENT__%", MakeServiceTextInert(v.comment), true},
        {L"%__TAGS__%", MakeTagLinks(v.tags, v.serviceBase), true},
        {L"%__TAGS2__%", MakeTagArray(v.tags), false},
        {L"%__USER_ID__%", v.userId.empty() ? std::wstring(L"0") : MakeServiceTextInert(v.userId), true},
        {L"%__IS_PREMIUM__%", v.premium ? L"true" : L"false", false},
        {L"%__SOFT_DIR__%", v.softDir, false},
        {L"%__DOWNLOAD_DIR__%", v.downloadDir, false},
        {L"%__PLAYLIST_PATH__%", v.playlistPath, false},
        {L"%__MEDIA_PATH__%", v.mediaPath, false},
        {L"%__COMMENT_PATH__%", v.commentPath, false},
        {L"%__THUMBNAIL_PATH__%", v.thumbnailPath, false},
        {L"%__SOFT_DIR2__%", DoubleBackslashes(v.softDir), false},
        {L"%__DOWNLOAD_DIR2__%", DoubleBackslashes(v.downloadDir), false},
        {L"%__PLAYLIST_PATH2__%", DoubleBackslashes(v.playlistPath), false},
        {L"%__MEDIA_PATH2__%", DoubleBackslashes(v.mediaPath), false},
        {L"%__COMMENT_PATH2__%", DoubleBackslashes(v.commentPath), false},
        {L"%__THUMBNAIL_PATH2__%", DoubleBackslashes(v.thumbnailPath), false},
        {L"%__VIEW_COUNTER__%", CounterText(v.viewCounter, v.mediaViewCount), false},
        {L"%__COMMENT_NUM__%", CounterText(v.commentNum, v.mediaCommentCount), false},
        {L"%__MYLIST_COUNTER__%", CounterText(v.mylistCounter, v.mediaMylistCount), false},
    };
    // No placeholder's name begins another's, so which is tried first does not matter.
    const std::vector<std::pair<size_t, size_t>> scripts = ScriptTexts(text);
    const auto inScript = [&scripts](size_t at) {
        return std::any_of(scripts.begin(), scripts.end(),
                           [at](const std::pair<size_t, size_t>& script) { return at >= script.first && at < script.second; });
    };
    std::wstring filled;
    filled.reserve(text.size());
    size_t at = 0;
    while (at < text.size()) {
        const size_t mark = text.find(L"%__", at);
        if (mark == std::wstring::npos) {
            filled.append(text, at, std::wstring::npos);
            break;
        }
        filled.append(text, at, mark - at);
        const auto* entry = std::find_if(std::begin(table), std::end(table), [&](const auto& candidate) {
            return text.compare(mark, wcslen(std::get<0>(candidate)), std::get<0>(candidate)) == 0;
        });
        if (entry == std::end(table)) {
            filled += L'%';
            at = mark + 1;
            continue;
        }
        const std::wstring& value = std::get<1>(*entry);
        filled += std::get<2>(*entry) && inScript(mark) ? EscapeScriptString(value) : value;
        at = mark + wcslen(std::get<0>(*entry));
    }
    text.swap(filled);
}

std::wstring GetTemplateExecCommand(const std::wstring& templateText, const VideoInfoValues& values) {
    std::wstring command = GetArgValue(ParseTemplateOptions(templateText), L"exec=", L"");
    // Only the program's own values (folders, paths, counters) are meant here; the service's texts
    // are left out so they can never become part of a command.
    VideoInfoValues safe;
    safe.movieId = values.movieId;
    // The user ID comes from the service too: only a plain number may stand in a command.
    safe.userId = RegexMatch(values.userId, L"[0-9]+") ? values.userId : std::wstring(L"0");
    safe.premium = values.premium;
    safe.softDir = values.softDir;
    safe.downloadDir = values.downloadDir;
    safe.playlistPath = values.playlistPath;
    safe.mediaPath = values.mediaPath;
    safe.commentPath = values.commentPath;
    safe.thumbnailPath = values.thumbnailPath;
    safe.viewCounter = values.viewCounter;
    safe.commentNum = values.commentNum;
    safe.mylistCounter = values.mylistCounter;
    safe.mediaViewCount = values.mediaViewCount;
    safe.mediaCommentCount = values.mediaCommentCount;
    safe.mediaMylistCount = values.mediaMylistCount;
    FillVideoInfoTemplate(command, safe);
    return command;
}
