#include "engine/EngineSettings.h"

#include "foundation/AppSettings.h"
#include "foundation/LockedCopy.h"

namespace {

// Never destroyed: the drawing or a comment load may still read it while the process ends.
CLockedCopy<std::shared_ptr<const EngineSettings>>& GetSharedSettings() {
    static auto* shared =
        new CLockedCopy<std::shared_ptr<const EngineSettings>>(std::make_shared<const EngineSettings>());
    return *shared;
}

} // namespace

EngineSettings::EngineSettings() : EngineSettings(AppSettings()) {}

EngineSettings::EngineSettings(const AppSettings& settings)
    : DebugMode(settings.DebugMode), MovieSizeFixComment(settings.MovieSizeFixComment),
      MovieSizeFitWindow(settings.MovieSizeFitWindow), ViewComment(settings.ViewComment),
      ViewCommentOwner(settings.ViewCommentOwner), ViewCommentRect(settings.ViewCommentRect),
      VideoHalfTone(settings.VideoHalfTone), CommentMouseSelect(settings.CommentMouseSelect),
      ViewCommentLimit(settings.ViewCommentLimit), ViewCommentLimitNum(settings.ViewCommentLimitNum),
      CommentAlpha(settings.CommentAlpha), CommentFont(settings.CommentFont), EnableFilter(settings.EnableFilter),
      EnableLocalFilter(settings.EnableLocalFilter) {}

void SetEngineSettings(const EngineSettings& settings) {
    GetSharedSettings().Set(std::make_shared<const EngineSettings>(settings));
}

std::shared_ptr<const EngineSettings> GetEngineSettings() {
    return GetSharedSettings().Get();
}
