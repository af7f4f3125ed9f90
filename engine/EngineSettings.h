#pragma once
// What the engine reads of the player's settings: the graph's options, the frame's drawing, the comment
// font and the NG filter's switches. The application sets the engine's copy on its UI thread whenever
// it loads or changes one of them; until then it holds the settings' defaults.
//
// Thread use: SetEngineSettings on one thread at a time; GetEngineSettings on any thread, which keeps
// the copy it got unchanged however often the settings are set again.

#include <cstdint>
#include <memory>
#include <string>

// Named as the settings' fields they copy, with the settings' defaults (the application's tests hold
// the two together).
struct EngineSettings {
    bool DebugMode = false;
    bool MovieSizeFixComment = true;
    bool MovieSizeFitWindow = false;
    bool ViewComment = true;
    bool ViewCommentOwner = true;
    bool ViewCommentRect = false;
    bool VideoHalfTone = true;
    bool CommentMouseSelect = true;
    bool ViewCommentLimit = true;
    int32_t ViewCommentLimitNum = 30;
    int32_t CommentAlpha = 100;
    std::wstring CommentFont = L"ＭＳ Ｐゴシック";
    bool EnableFilter = true;
    bool EnableLocalFilter = true;
};

void SetEngineSettings(const EngineSettings& settings);
// Immutable: a frame reads it without copying its strings.
std::shared_ptr<const EngineSettings> GetEngineSettings();
