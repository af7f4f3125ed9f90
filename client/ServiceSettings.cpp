#include "client/ServiceSettings.h"

#include "foundation/AppSettings.h"
#include "foundation/CCritSec.h"

namespace {

struct LockedSettings {
    CCritSec lock;
    ServiceSettings settings;
};

// Never destroyed: a download thread may still read it while the process ends.
LockedSettings& GetLockedSettings() {
    static LockedSettings* locked = new LockedSettings;
    return *locked;
}

} // namespace

ServiceSettings::ServiceSettings() : ServiceSettings(AppSettings()) {}

ServiceSettings::ServiceSettings(const AppSettings& settings)
    : UserAgent(settings.UserAgent), Country(settings.Country), ServiceBaseUrl(settings.ServiceBaseUrl) {}

ServiceSettings GetServiceSettings() {
    LockedSettings& locked = GetLockedSettings();
    CAutoLock guard(locked.lock);
    return locked.settings;
}

void SetServiceSettings(const ServiceSettings& settings) {
    LockedSettings& locked = GetLockedSettings();
    CAutoLock guard(locked.lock);
    locked.settings = settings;
}
