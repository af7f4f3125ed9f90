#pragma once
// A test whose temporary folder is the player's program folder, for tests that make the download window.

#include "CWndDownload/DownloadSettings.h"
#include "tests/support/SavedSettings.h"
#include "tests/support/TestSupport.h"
#include "windows/PlayerSettings.h"

namespace testing_support {

// The settings file lies in the folder, and the player's and the download window's settings are put
// back after the test. The player is offline: the download queue starts no work on the rows a test
// adds (the queue has tests of its own). A fixture's TearDown destroys its windows before this one's.
class ProgramFolderTest : public TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        m_savedDownload = GetDownloadSettings();
        GetAppSettings().programFolder = Folder();
        GetAppSettings().settingsDatPath = PathOf(L"settings.dat");
        GetAppSettings().OfflineMode = true;
        testing_support::PublishTestSettings();
    }
    void TearDown() override {
        m_savedApp.Restore();
        GetDownloadSettings() = m_savedDownload;
        TempFolderTest::TearDown();
    }

private:
    testing_support::SavedSettings m_savedApp;
    DownloadSettings m_savedDownload;
};

} // namespace testing_support
