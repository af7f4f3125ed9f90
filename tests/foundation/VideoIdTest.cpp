/*
 * Tests how video IDs and titles are read from file names and paths, and that the regex patterns
 * behind them come from the settings. VideoIdSettingsTest saves the patterns before each test and
 * restores them afterwards, so a changed pattern never reaches later tests.
 */
#include "foundation/VideoId.h"

#include <gtest/gtest.h>

namespace {

// Restores the settings a test changes.
class VideoIdSettingsTest : public ::testing::Test {
protected:
    void SetUp() override { m_saved = GetVideoIdPatterns(); }
    void TearDown() override { SetVideoIdPatterns(m_saved); }
    // A null argument keeps that pattern as it is, so a test can change one pattern alone.
    static void SetPatterns(const wchar_t* idInitial, const wchar_t* title) {
        VideoIdPatterns patterns = GetVideoIdPatterns();
        if (idInitial != nullptr) {
            patterns.MovieIdInitialRegex = idInitial;
        }
        if (title != nullptr) {
            patterns.FilenameTitleRegex = title;
        }
        SetVideoIdPatterns(patterns);
    }

private:
    VideoIdPatterns m_saved;
};

} // namespace

TEST(VideoIdTest, FindsIdByServicePatternThenBracketsThenFreeDigits) {
    struct Case {
        const wchar_t* name;
        const wchar_t* id;
    };
    // Rule order: a lettered ID wins over bracketed digits, so "12345 [67890] (sm9)" gives sm9.
    // Bracketed digits win over free digits, so "2024 [56789]" gives 56789. Three bracketed digits
    // are too few. Free digits count when a blank or an underscore sets them off, so 1280x720 and
    // abc12345 give nothing.
    const Case cases[] = {
        {L"タイトル(sm9).mp4", L"sm9"},
        {L"nm1234567_タイトル.flv", L"nm1234567"},
        {L"http://www.example.jp/watch/so12345", L"so12345"},
        {L"12345 [67890] (sm9).mp4", L"sm9"},
        {L"[12345]タイトル.mp4", L"12345"},
        {L"タイトル(1234).mp4", L"1234"},
        {L"タイトル{98765}.mp4", L"98765"},
        {L"2024 [56789].mp4", L"56789"},
        {L"[123] タイトル.mp4", L""},
        {L"[1234) タイトル.mp4", L"1234"},
        {L"タイトル 20240101 x.mp4", L"20240101"},
        {L"タイトル_20240101.mp4", L"20240101"},
        {L"1280x720.mp4", L""},
        {L"abc12345.mp4", L""},
        {L"タイトル.mp4", L""},
        {L"", L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GetVideoIdFromFileName(c.name), c.id);
    }
    // Only the file name is searched, so sm1 in the folder name is ignored.
    EXPECT_EQ(GetVideoIdFromFilePath(L"C:\\sm1\\タイトル(sm9).mp4"), L"sm9");
    EXPECT_EQ(GetVideoIdFromFilePath(L"C:\\sm1\\タイトル.mp4"), L"");
}

TEST_F(VideoIdSettingsTest, IdLettersComeFromSettings) {
    SetPatterns(L"(xx)", nullptr);
    EXPECT_EQ(GetVideoIdFromFileName(L"タイトル(xx42).mp4"), L"xx42");
    EXPECT_EQ(GetVideoIdFromFileName(L"タイトル(sm42).mp4"), L"");

    // A broken pattern from the settings only loses the first rule.
    SetPatterns(L"(sm", nullptr);
    // With the lettered rule gone, the bracketed 12345 is found instead of sm42.
    EXPECT_EQ(GetVideoIdFromFileName(L"タイトル(sm42)[12345].mp4"), L"12345");
}

TEST(VideoIdTest, TitleIsGroupOneOfTitlePattern) {
    struct Case {
        const wchar_t* name;
        const wchar_t* title;
    };
    // Group one is greedy up to the last bracketed ID, so "a(b)(sm9)c(sm9).flv" keeps everything
    // before the final "(sm9)".
    const Case cases[] = {
        {L"タイトル(sm9).mp4", L"タイトル"},
        {L"a(b)(sm9)c(sm9).flv", L"a(b)(sm9)c"},
        {L"タイトル(1234).mp4", L"タイトル"},
        // No video ID, or no match of the pattern: the name without its extension.
        {L"タイトル.mp4", L"タイトル"},
        {L"sm9 タイトル.mp4", L"sm9 タイトル"},
        {L"タイトル(sm9)", L"タイトル(sm9)"},
        {L"", L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GetTitleFromFileName(c.name), c.title);
    }
    // The title is read from the file name only, never from the folder.
    EXPECT_EQ(GetTitleFromFilePath(L"C:\\動画(sm1)\\タイトル(sm9).mp4"), L"タイトル");
}

TEST_F(VideoIdSettingsTest, TitlePatternComesFromSettings) {
    // With this pattern, sm9 is matched at [:id:] and group one takes the text between the
    // underscore and the extension. A name that does not match falls back to the name without its
    // extension.
    SetPatterns(nullptr, L"[:id:]_(.+)\\.[^.]+");
    EXPECT_EQ(GetTitleFromFileName(L"sm9_タイトル.mp4"), L"タイトル");
    EXPECT_EQ(GetTitleFromFileName(L"タイトル(sm9).mp4"), L"タイトル(sm9)");

    // A pattern without a group matches but gives no title.
    SetPatterns(nullptr, L"[:id:]");
    EXPECT_EQ(GetTitleFromFileName(L"sm9_タイトル.mp4"), L"");
}
