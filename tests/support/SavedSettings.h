#pragma once
// The player's settings record as a test found it, put back when the test ends, together with the
// copies of it that the lower layers read. A test that changes a field those layers read publishes it
// (PublishSettings), as the player does.

#include "app/SettingsFile.h"
#include "windows/PlayerSettings.h"

namespace testing_support {

class SavedSettings {
public:
    SavedSettings() : m_saved(GetAppSettings()) {}
    ~SavedSettings() { Restore(); }
    SavedSettings(const SavedSettings&) = delete;
    SavedSettings& operator=(const SavedSettings&) = delete;

    void Restore() const {
        GetAppSettings() = m_saved;
        PublishSettings(m_saved);
    }
    const AppSettings& Saved() const { return m_saved; }

private:
    const AppSettings m_saved;
};

// Copies the record's fields that the lower layers read into their copies.
inline void PublishTestSettings() {
    PublishSettings(GetAppSettings());
}

} // namespace testing_support
