/*
 * Turns the frame on screen into a file beside the video. SaveSnapshot asks the graph for the
 * frame and its position, MakeSnapshotName builds the name from the format setting,
 * FreeSnapshotPath finds a path no file holds, and SaveDibAsImage writes the file. The name is
 * built in a fixed order: the extension is split off, placeholders are expanded in the stem only,
 * an empty stem is replaced, every character is mapped, and the device check comes last so it sees
 * the final text.
 */
#include "app/Snapshot.h"

#include "app/MediaPlayback.h"
#include "engine/CDirectShow.h"
#include "foundation/CBaseDebug.h"
#include "foundation/Exception.h"
#include "foundation/PathUtil.h"
#include "foundation/StringUtil.h"
#include "windows/PlayerSettings.h"

#include <algorithm>
#include <cwchar>
#include <utility>
#include <vector>

namespace {

// The highest number a free name gets before the names count as used up, and the room it takes.
constexpr int kMaxNameNumber = 9999;
// Seven characters: the eight wchar_t of L" (9999)" minus its terminator, which is the longest
// suffix a free name can get.
constexpr size_t kNumberRoom = sizeof(L" (9999)") / sizeof(wchar_t) - 1;

std::wstring TwoDigits(int64_t value) {
    const std::wstring text = std::to_wstring(value);
    return text.size() < 2 ? L"0" + text : text;
}

std::wstring ExpandPlaceholders(const std::wstring& format, const std::wstring& videoName, int32_t positionMs) {
    // Negative positions count as 0. For example, 125500 ms gives 125 s, so the minutes are "02"
    // and the seconds "05".
    const int64_t seconds = std::max<int32_t>(positionMs, 0) / 1000;
    const std::pair<const wchar_t*, std::wstring> values[] = {
        {L"%filename%", videoName},
        {L"%now.min%", TwoDigits(seconds / 60)},
        {L"%now.sec%", TwoDigits(seconds % 60)},
    };
    std::wstring expanded;
    size_t at = 0;
    while (at < format.size()) {
        bool replaced = false;
        for (const auto& [placeholder, value] : values) {
            const size_t length = wcslen(placeholder);
            // The format is scanned left to right and each value is appended to the output without
            // being scanned again. With format "%filename%_%now.sec%" and video "a" at 7 s, the
            // result is "a_07".
            if (format.compare(at, length, placeholder) == 0) {
                expanded += value;
                at += length;
                replaced = true;
                break;
            }
        }
        if (!replaced) {
            // Text that matches no placeholder, a lone "%" included, is copied as it stands.
            expanded += format[at++];
        }
    }
    return expanded;
}

// The full-width forms (U+FF01 to U+FF5E) stand for their ASCII characters, U+0021 to U+007E.
wchar_t FileNameCharacter(wchar_t c) {
    // Control characters below U+0020 become "_".
    if (c < 0x20) {
        return L'_';
    }
    switch (c) {
    case L'<':
    case L'>':
    case L':':
    case L'"':
    case L'/':
    case L'\\':
    case L'|':
    case L'?':
    case L'*':
        // Shifts the character into the full-width block, so ":" (0x3A) becomes U+FF1A.
        return static_cast<wchar_t>(c - 0x20 + 0xFF00);
    default:
        return c;
    }
}

// The system opens a device for these names, whatever extension follows.
bool IsDeviceName(const std::wstring& stem) {
    // Only the part before the first dot counts, lowercased and without trailing spaces, so "Con
    // .x" reads as "con". A stem of spaces only becomes empty and matches nothing.
    std::wstring base = ToLower(stem.substr(0, stem.find(L'.')));
    base.erase(base.find_last_not_of(L' ') + 1);
    static const wchar_t* const kDevices[] = {L"con", L"prn", L"aux", L"nul", L"conin$", L"conout$"};
    for (const wchar_t* device : kDevices) {
        if (base == device) {
            return true;
        }
    }
    // "com1" to "com9" and "lpt1" to "lpt9" count as device names; "com0" and "com10" do not.
    return base.size() == 4 && (base.compare(0, 3, L"com") == 0 || base.compare(0, 3, L"lpt") == 0) &&
           base[3] >= L'1' && base[3] <= L'9';
}

} // namespace

SnapshotName MakeSnapshotName(const std::wstring& format, const std::wstring& videoPath, int32_t positionMs) {
    SnapshotName result;
    std::wstring stemFormat = format;
    std::wstring extension;
    // A known image extension on the format is cut off and kept, so placeholders are expanded in
    // the stem only. Otherwise the extension comes from result.format, which starts as PNG.
    if (ImageFormatOfFileName(format, result.format)) {
        extension = GetFileExtension(format);
        stemFormat.resize(format.size() - extension.size());
    } else {
        extension = DefaultImageExtension(result.format);
    }
    const std::wstring videoName = RemoveExtension(GetFileName(videoPath));
    std::wstring stem = ExpandPlaceholders(stemFormat, videoName, positionMs);
    // An empty expansion takes the video's name, or "snapshot" when that is empty too.
    if (stem.empty()) {
        stem = videoName.empty() ? L"snapshot" : videoName;
    }
    // Mapping after the expansion also covers characters that came from the video's name.
    std::transform(stem.begin(), stem.end(), stem.begin(), FileNameCharacter);
    if (IsDeviceName(stem)) {
        stem.insert(0, L"_");
    }
    result.name = stem + extension;
    return result;
}

std::wstring FreeSnapshotPath(const std::wstring& folder, const std::wstring& name) {
    const std::wstring extension = GetFileExtension(name);
    std::wstring stem = name.substr(0, name.size() - extension.size());
    const std::wstring base = RemoveTrailingSlash(folder) + L"\\";
    // The number room is reserved even for the first, unnumbered try, so every candidate fits. For
    // folder "C:\v" and ".png", fixed is 5 + 4 + 7 = 16 and the stem keeps at most 243 characters.
    const size_t fixed = base.size() + extension.size() + kNumberRoom;
    // Here MAX_PATH - 1 - fixed would leave no character for the stem and would wrap below zero as
    // a size_t.
    if (fixed + 1 >= MAX_PATH) {
        return std::wstring();
    }
    if (stem.size() > MAX_PATH - 1 - fixed) {
        stem.resize(MAX_PATH - 1 - fixed);
        // Half of a surrogate pair is no character.
        if (IS_HIGH_SURROGATE(stem.back())) {
            stem.pop_back();
        }
    }
    // The first try has no number, then come " (2)" up to " (9999)"; when all are taken the result
    // is empty.
    for (int number = 1; number <= kMaxNameNumber; ++number) {
        const std::wstring path =
            base + stem + (number == 1 ? std::wstring() : L" (" + std::to_wstring(number) + L")") + extension;
        if (!FileExists(path)) {
            return path;
        }
    }
    return std::wstring();
}

void SaveSnapshot() {
    const PlayingMedia& media = GetPlayingMedia();
    CDirectShow& graph = GetDirectShow();
    if (!graph.IsGraphReady() || media.videoPath.empty()) {
        return;
    }
    BITMAPINFOHEADER header = {};
    std::vector<BYTE> bits;
    int32_t position = 0;
    bool drawn = false;
    // A thrown CException leaves drawn false, so the failure is logged instead of leaving the
    // function.
    try {
        drawn = graph.DrawShownFrame(header, bits, position);
    } catch (const utl::exception::CException&) {
    }
    const SnapshotName name = MakeSnapshotName(GetAppSettings().ScreenShotFilenameFormat, media.videoPath, position);
    // No path is looked for without a frame; the failure log then names the file name instead.
    const std::wstring path = drawn ? FreeSnapshotPath(GetDirectoryPath(media.videoPath), name.name) : std::wstring();
    if (!path.empty() && SaveDibAsImage(path, name.format, header, bits.data())) {
        DebugLog() << L"スクリーンショットを保存しました : " << path << EndLine;
    } else {
        DebugLog() << L"スクリーンショットを保存できませんでした : " << (path.empty() ? name.name : path) << EndLine;
    }
}
