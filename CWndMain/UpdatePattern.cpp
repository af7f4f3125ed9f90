/*
 * Thin wrappers over Boost.Xpressive that compile the pattern again on each call. FindPatternGroup
 * returns the first capture group of the first match, or an empty string when nothing matches or
 * the pattern has no group.
 */
#include "CWndMain/UpdatePattern.h"

namespace xp = boost::xpressive;

bool SearchPattern(const std::wstring& text, const std::wstring& pattern, xp::wsmatch& results) {
    return xp::regex_search(text, results, xp::wsregex::compile(pattern));
}

std::wstring FindPatternGroup(const std::wstring& text, const std::wstring& pattern) {
    xp::wsmatch results;
    // A pattern without a group gives fewer than two results and so an empty string.
    if (!SearchPattern(text, pattern, results) || results.size() < 2) {
        return L"";
    }
    return results[1].str();
}

bool MatchPattern(const std::wstring& text, const std::wstring& pattern) {
    return xp::regex_match(text, xp::wsregex::compile(pattern));
}

std::wstring ReplacePattern(const std::wstring& text, const std::wstring& pattern, const std::wstring& format) {
    return xp::regex_replace(text, xp::wsregex::compile(pattern), format);
}
