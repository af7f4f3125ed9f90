#include "client/ServiceSettings.h"

#include "foundation/LockedCopy.h"

namespace {

// Never destroyed: a download thread may still read it while the process ends.
CLockedCopy<ServiceSettings>& GetLockedSettings() {
    static auto* locked = new CLockedCopy<ServiceSettings>;
    return *locked;
}

} // namespace

ServiceSettings GetServiceSettings() {
    return GetLockedSettings().Get();
}

void SetServiceSettings(const ServiceSettings& settings) {
    GetLockedSettings().Set(settings);
}
