#include "engine/EngineSettings.h"

#include "foundation/AppSettings.h"
#include "foundation/CCritSec.h"

namespace {

struct SharedSettings {
    CCritSec lock;
    std::shared_ptr<const EngineSettings> current = std::make_shared<const EngineSettings>();
};

// Never destroyed: the drawing or a comment load may still read it while the process ends.
SharedSettings& GetSharedSettings() {
    static SharedSettings* shared = new SharedSettings;
    return *shared;
}

} // namespace

EngineSettings::EngineSettings() : EngineSettings(AppSettings()) {}

EngineSettings::EngineSettings(const AppSettings& settings)
    : DebugMode(settings.DebugMode), MovieSizeFixComment(settings.MovieSizeFixComment),
      MovieSizeFitWindow(settings.MovieSizeFitWindow), ViewComment(settings.ViewComment),
      VideoHalfTone(settings.VideoHalfTone), CommentMouseSelect(settings.CommentMouseSelect),
      ViewCommentLimit(settings.ViewCommentLimit), ViewCommentLimitNum(settings.ViewCommentLimitNum),
      CommentAlpha(settings.CommentAlpha), CommentFont(settings.CommentFont), EnableFilter(settings.EnableFilter),
      EnableLocalFilter(settings.EnableLocalFilter) {}

void SetEngineSettings(const EngineSettings& settings) {
    auto made = std::make_shared<const EngineSettings>(settings);
    SharedSettings& shared = GetSharedSettings();
    CAutoLock lock(shared.lock);
    shared.current.swap(made);
}

std::shared_ptr<const EngineSettings> GetEngineSettings() {
    SharedSettings& shared = GetSharedSettings();
    CAutoLock lock(shared.lock);
    return shared.current;
}
