#pragma once
// The NG lists that an entry is added to from a comment, by the comment list's NG commands and by the
// popup over a comment on the video: the filter's kind and its file, named once for both.

#include "engine/CCommentFilter.h"

struct ExcludeList {
    const wchar_t* kind;
    const wchar_t* fileName;
};

inline constexpr ExcludeList kExcludeIdList{filter_kind::kExcludeId, L"NG ID.txt"};
inline constexpr ExcludeList kExcludeWordList{filter_kind::kExcludeWord, L"NG ワード.txt"};
inline constexpr ExcludeList kExcludeCommandList{filter_kind::kExcludeCommand, L"NG コマンド.txt"};
