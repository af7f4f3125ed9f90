#pragma once
// The unzip library at run time: unzip32.dll beside the updater, its one entry point and records.
//
// Thread use: the update worker.

#include <string>

// The error of a path the library cannot be given.
extern const wchar_t kUnzipPathRefused[]; // "解凍先フォルダのパスに扱えない文字が含まれています"

// The path in the ANSI code page, exactly (no character replaced or made to look alike): the path
// itself, else its short form. Empty when neither can be written so, or the path does not exist.
std::string LibraryPath(const std::wstring& path);

// Loads the library from the updater's folder, unpacks zipPath below folder, releases it; raises
// utl::exception::Exception on failure.
void UnzipFile(const std::wstring& zipPath, const std::wstring& folder);
// Fills the records and calls the entry point (a Wiz_SingleEntryUnzip) with both paths as LibraryPath
// gives them; raises on failure, also for a path that it cannot give or that does not fit the
// library's buffers.
void UnzipWithDll(void* entryPoint, const std::wstring& zipPath, const std::wstring& folder);
