#pragma once
// Fixtures of the client tests: the client's settings restored after each test, the log's text, and a
// fake of the service that every service address points at.

#include "client/ServiceSettings.h"
#include "foundation/CBaseDebug.h"
#include "foundation/VideoId.h"
#include "tests/fakeservice/FakeService.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace client_testing {

// Changes the client's copy of the settings.
template <typename Change> void ChangeServiceSettings(Change change) {
    ServiceSettings settings = GetServiceSettings();
    change(settings);
    SetServiceSettings(settings);
}

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_saved = GetServiceSettings();
        m_savedPatterns = GetVideoIdPatterns();
        SetWindowTextW(DebugLog().GetEditControl(), L"");
    }
    void TearDown() override {
        SetServiceSettings(m_saved);
        SetVideoIdPatterns(m_savedPatterns);
    }

    static std::wstring LogText() { return testing_support::WindowText(DebugLog().GetEditControl()); }
    static bool LogHas(const std::wstring& line) { return LogText().find(line) != std::wstring::npos; }

private:
    ServiceSettings m_saved;
    VideoIdPatterns m_savedPatterns;
};

class FakeServiceTest : public SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        ASSERT_TRUE(m_fake.IsRunning());
        ChangeServiceSettings([this](ServiceSettings& settings) { settings.ServiceBaseUrl = m_fake.BaseUrl(); });
    }

    std::wstring Url(const std::wstring& path) const { return m_fake.BaseUrl() + path; }

    testing_support::FakeService m_fake;
};

} // namespace client_testing
