#include "engine/EngineSettings.h"

#include "foundation/LockedCopy.h"

namespace {

// Never destroyed: the drawing or a comment load may still read it while the process ends.
CLockedCopy<std::shared_ptr<const EngineSettings>>& GetSharedSettings() {
    static auto* shared =
        new CLockedCopy<std::shared_ptr<const EngineSettings>>(std::make_shared<const EngineSettings>());
    return *shared;
}

} // namespace

void SetEngineSettings(const EngineSettings& settings) {
    GetSharedSettings().Set(std::make_shared<const EngineSettings>(settings));
}

std::shared_ptr<const EngineSettings> GetEngineSettings() {
    return GetSharedSettings().Get();
}
