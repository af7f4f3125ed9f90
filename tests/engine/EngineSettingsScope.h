#pragma once
// The engine's copy of the settings changed by a test and put back when the scope ends.

#include "engine/EngineSettings.h"

class EngineSettingsScope {
public:
    EngineSettingsScope() : m_saved(*GetEngineSettings()) {}
    ~EngineSettingsScope() { SetEngineSettings(m_saved); }
    EngineSettingsScope(const EngineSettingsScope&) = delete;
    EngineSettingsScope& operator=(const EngineSettingsScope&) = delete;

    template <typename Change> void Set(Change change) {
        EngineSettings settings = *GetEngineSettings();
        change(settings);
        SetEngineSettings(settings);
    }

private:
    const EngineSettings m_saved;
};
