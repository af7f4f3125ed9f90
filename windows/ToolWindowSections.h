#pragma once
// The sections of velaplayer.ini that the tool windows keep, each named once: the windows' shapes, their
// settings readers and writers, and the file-kind dialog (which keeps its text in the playlist's) use these.

inline constexpr wchar_t kPlayListSection[] = L"playlist";
inline constexpr wchar_t kDownloadSection[] = L"download";
inline constexpr wchar_t kInfoSection[] = L"video_info";
inline constexpr wchar_t kCommentListSection[] = L"comment_list";
inline constexpr wchar_t kCommentPostSection[] = L"comment_post";
