/*
 * Checks how the comment files of a video are found and how one is chosen. FindCommentFiles lists
 * the video's own comment files newest first, leaving out the uploader's file and files of other
 * video IDs. FindOwnerCommentFile finds that uploader's file on its own. Choose either asks
 * through a message box, answered here by MessageBoxAnswerer, or takes the newest file at once
 * when SelectLatestComment is set. File ages come from forced last-write times, and the changed
 * setting is put back at tear-down.
 */
#include "app/CWndSelectFile.h"

#include "foundation/Handles.h"
#include "tests/support/SavedSettings.h"
#include "tests/support/TestSupport.h"
#include "windows/PlayerSettings.h"

using namespace testing_support;

namespace {

class CWndSelectFileTest : public TempFolderTest {
protected:
    // Settings are restored before the temporary folder goes, so a SelectLatestComment value set
    // by the cases does not leak into later tests.
    void TearDown() override {
        m_saved.Restore();
        TempFolderTest::TearDown();
    }
    // A file written minutesAgo minutes before now, so that the newest-first order is known.
    void WriteAged(const std::wstring& name, int minutesAgo) {
        WriteBytes(PathOf(name), "<packet/>");
        FILETIME now;
        GetSystemTimeAsFileTime(&now);
        ULARGE_INTEGER time = {{now.dwLowDateTime, now.dwHighDateTime}};
        // FILETIME counts 100-nanosecond units, so one minute is 60 × 10,000,000 units; for 30
        // minutes the time moves back 18,000,000,000 units.
        time.QuadPart -= static_cast<ULONGLONG>(minutesAgo) * 60 * 10000000;
        const FILETIME written = {time.LowPart, time.HighPart};
        // FILE_WRITE_ATTRIBUTES is enough for SetFileTime, which here changes only the last-write
        // time (its third argument); the null creation and access times are left as they are.
        CFileHandle file(
            CreateFileW(PathOf(name).c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        SetFileTime(file.Get(), nullptr, nullptr, &written);
    }

private:
    testing_support::SavedSettings m_saved;
};

TEST_F(CWndSelectFileTest, CommentFilesOfTheVideoNewestFirstAndTheChoice) {
    const std::wstring video = PathOf(L"動画(sm9).mp4");
    WriteBytes(video, "x");
    WriteAged(L"動画(sm9).xml", 30);
    WriteAged(L"動画(sm9)[past].xml", 10);
    WriteAged(L"動画(sm9)[Owner].xml", 1); // the uploader's comments are not offered
    WriteAged(L"other(sm90).xml", 1);      // another video ID
    // The expected order puts [past] (10 minutes old) before the plain file (30 minutes old),
    // while the [Owner] file and other(sm90), though newer, are left out.
    EXPECT_EQ(CWndSelectFile::FindCommentFiles(video),
              (std::vector<std::wstring>{PathOf(L"動画(sm9)[past].xml"), PathOf(L"動画(sm9).xml")}));
    // They are loaded beside the chosen file; another video has none.
    EXPECT_EQ(CWndSelectFile::FindOwnerCommentFile(video), PathOf(L"動画(sm9)[Owner].xml"));
    EXPECT_EQ(CWndSelectFile::FindOwnerCommentFile(PathOf(L"other(sm90).mp4")), L"");

    struct Case {
        bool selectLatest;
        int button; // 0: no list is shown
        std::wstring answer;
    };
    const Case cases[] = {
        {false, IDOK, PathOf(L"動画(sm9)[past].xml")},
        {false, IDCANCEL, L"CANCEL"},
        {true, 0, PathOf(L"動画(sm9)[past].xml")},
    };
    for (const Case& c : cases) {
        GetAppSettings().SelectLatestComment = c.selectLatest;
        // When no box is expected, the answerer is still given IDOK, and the Seen() count below
        // shows it was never used.
        MessageBoxAnswerer answerer({c.button == 0 ? IDOK : c.button});
        CWndSelectFile chooser;
        // IDOK takes the list's first, newest entry, and IDCANCEL yields the literal text CANCEL
        // rather than an empty path.
        EXPECT_EQ(chooser.Choose(nullptr, video), c.answer) << c.button;
        EXPECT_EQ(answerer.Seen().size(), c.button == 0 ? 0u : 1u) << c.button;
        // The emptiness check keeps a failed count expectation from indexing an empty vector.
        if (c.button != 0 && !answerer.Seen().empty()) {
            EXPECT_EQ(answerer.Seen()[0].caption, L"コメントファイルの選択");
        }
    }

    // With a single file nothing is asked; without any the answer is empty.
    DeleteFileW(PathOf(L"動画(sm9).xml").c_str());
    EXPECT_EQ(CWndSelectFile().Choose(nullptr, video), PathOf(L"動画(sm9)[past].xml"));
    DeleteFileW(PathOf(L"動画(sm9)[past].xml").c_str());
    EXPECT_EQ(CWndSelectFile().Choose(nullptr, video), L"");
}

} // namespace
