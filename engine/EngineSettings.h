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

struct AppSettings;

// Named as the settings' fields they copy.
struct EngineSettings {
    EngineSettings(); // the settings' defaults
    explicit EngineSettings(const AppSettings& settings);

    bool DebugMode;
    bool MovieSizeFixComment;
    bool MovieSizeFitWindow;
    bool ViewComment;
    bool ViewCommentOwner;
    bool ViewCommentRect;
    bool VideoHalfTone;
    bool CommentMouseSelect;
    bool ViewCommentLimit;
    int32_t ViewCommentLimitNum;
    int32_t CommentAlpha;
    std::wstring CommentFont;
    bool EnableFilter;
    bool EnableLocalFilter;
};

void SetEngineSettings(const EngineSettings& settings);
// Immutable: a frame reads it without copying its strings.
std::shared_ptr<const EngineSettings> GetEngineSettings();
