#pragma once
// The pattern operations with which the updater reads its pages: dynamic wide-character regular
// expressions of Boost.Xpressive in its default (ECMAScript) syntax and match flags, so "." also
// matches a line break and "^" matches after every line break. A pattern that does not compile
// raises boost::xpressive::regex_error (a std::exception).
//
// Thread use: any thread.

#include <boost/xpressive/xpressive_dynamic.hpp>

#include <string>

// The leftmost match into results, whose sub-matches point into text (text must outlive them);
// false when nothing matches.
bool SearchPattern(const std::wstring& text, const std::wstring& pattern, boost::xpressive::wsmatch& results);
// Group 1 of the leftmost match; empty when nothing matches or the pattern has no group.
std::wstring FindPatternGroup(const std::wstring& text, const std::wstring& pattern);
// The whole text matches.
bool MatchPattern(const std::wstring& text, const std::wstring& pattern);
// A copy of text with every non-overlapping match replaced by format (ECMAScript format rules: "$1").
std::wstring ReplacePattern(const std::wstring& text, const std::wstring& pattern, const std::wstring& format);
