#include "client/DownloadFileNameFormats.h"

#include "foundation/LockedCopy.h"

namespace {

// Never destroyed: a download thread may still read it while the process ends.
CLockedCopy<DownloadFileNameFormats>& GetLockedFormats() {
    static auto* locked = new CLockedCopy<DownloadFileNameFormats>;
    return *locked;
}

} // namespace

DownloadFileNameFormats GetDownloadFileNameFormats() {
    return GetLockedFormats().Get();
}

void SetDownloadFileNameFormats(const DownloadFileNameFormats& formats) {
    GetLockedFormats().Set(formats);
}
