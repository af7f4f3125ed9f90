#pragma once
// Snapshots: the frame as it is shown, comments included, saved as an image file beside the playing
// video under the name the setting "ScreenShotFilenameFormat" gives.
//
// Thread use: UI thread.

#include "engine/FrameImageFile.h"

#include <cstdint>
#include <string>

struct SnapshotName {
    std::wstring name; // with its extension
    ImageFileFormat format = ImageFileFormat::Png;
};

// The file name that format gives for the frame of the video at positionMs: "%filename%" is the
// video's file name without its extension, "%now.min%" and "%now.sec%" the play position's minutes and
// seconds (two digits at least); each is expanded once, so a video's name is never read as a
// placeholder. The format's own extension (".png", ".jpg", ".jpeg", ".bmp", ".gif") chooses the image
// format; without one the file is a PNG and ".png" is appended. Every character a file name cannot
// hold (":", "\", "/", ...) becomes its full-width form, so neither the format nor the video's name
// can lead out of the folder; a device name ("CON", "NUL", ...) gets a "_" in front, and an empty
// name is the video's.
SnapshotName MakeSnapshotName(const std::wstring& format, const std::wstring& videoPath, int32_t positionMs);

// The path in folder for name that no file holds yet: the name itself, else with " (2)", " (3)" ...
// before its extension, so that no earlier file is replaced; the name is shortened to keep the path
// shorter than MAX_PATH. Empty when the folder leaves no room for a name.
std::wstring FreeSnapshotPath(const std::wstring& folder, const std::wstring& name);

// Saves the frame shown now beside the playing video; the log tells where it went
// ("スクリーンショットを保存しました : " and the path) or that it could not be saved.
void SaveSnapshot();
