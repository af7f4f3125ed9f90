// unzip32.dll's one entry point, with the calling convention, name and records its callers use.

#include "CWndMain/unzip/UnzipRecords.h"
#include "CWndMain/unzip/ZipArchive.h"

#include <windows.h>

#include <algorithm>
#include <string>

namespace {

std::wstring FromAnsi(const char* text) {
    const int length = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (length <= 1) {
        return L"";
    }
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text, -1, &wide[0], length);
    wide.resize(static_cast<size_t>(length - 1));
    return wide;
}

// The library extracts whole archives only, recreating stored folders and overwriting what is there;
// a request for anything else is refused rather than answered by doing something different.
bool IsServed(const unzip::DCL& options) {
    return options.zipPath != nullptr && options.extractOnlyNewer == 0 && options.spaceToUnderscore == 0 &&
           options.toStandardOutput == 0 && options.testOnly == 0 && options.verboseListing == 0 &&
           options.freshenOnly == 0 && options.folderHandling == 1 && options.alwaysOverwrite != 0 &&
           options.lineEndTranslation == 0 && options.zipInfoMode == 0;
}

unsigned long Clamped(uint64_t value) {
    return static_cast<unsigned long>(std::min<uint64_t>(value, 0xFFFFFFFFu));
}

} // namespace

extern "C" __declspec(dllexport) int WINAPI
    Wiz_SingleEntryUnzip(int includeCount, char** /*includeList*/, int excludeCount, char** /*excludeList*/,
                         unzip::DCL* options, unzip::USERFUNCTIONS* callbacks) {
    if (options == nullptr || includeCount != 0 || excludeCount != 0 || !IsServed(*options)) {
        return unzip::kBadParameter;
    }
    const std::wstring folder = options->extractFolder != nullptr ? FromAnsi(options->extractFolder) : L"";
    unzip::ExtractTotals totals;
    const int result = unzip::ExtractArchive(FromAnsi(options->zipPath), folder.empty() ? L"." : folder, totals);
    if (callbacks != nullptr) {
        callbacks->totalSizeCompressed = Clamped(totals.compressedSize);
        callbacks->totalSize = Clamped(totals.size);
        callbacks->compressionFactor = totals.size > totals.compressedSize
                                           ? Clamped((totals.size - totals.compressedSize) * 100 / totals.size)
                                           : 0;
        callbacks->memberCount = totals.members;
        callbacks->commentLength = totals.commentLength;
    }
    return result;
}
