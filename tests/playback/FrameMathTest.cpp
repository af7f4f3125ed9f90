/*
 * Checks the engine's frame and playback arithmetic with table-driven cases: letterbox rectangles,
 * the refresh interval chosen from frame time and quality settings, play-time text and its parse
 * back, clamping of oversized times, and volume percent to attenuation. Each row goes to one
 * function, and the inputs are streamed into the failure message.
 */
#include "engine/CDirectShow.h"
#include "engine/FrameRenderer.h"
#include "engine/FramePump.h"

#include <gtest/gtest.h>

namespace {

// Worked example: 171 × 96 scaled to the 512-pixel width is 96 × 512 / 171 ≈ 287.4 rows, kept as
// 287 and centred from (384 − 287) / 2 = 48 to 335. The tall 240 × 320 picture becomes 240 × 384 /
// 320 = 288 wide, from (512 − 288) / 2 = 112 to 400.
TEST(FrameMathTest, LetterboxKeepsAspectAndCentres) {
    struct Case {
        int32_t areaHeight, sourceWidth, sourceHeight, areaWidth;
        RECT expected;
    };
    const Case cases[] = {
        {384, 171, 96, 512, {0, 48, 512, 335}},   // wide picture: bars above and below
        {384, 320, 240, 512, {0, 0, 512, 384}},   // same aspect: fills the area
        {384, 240, 320, 512, {112, 0, 400, 384}}, // tall picture: bars left and right
        {384, 0, 240, 512, {256, 0, 256, 384}},   // no width: divisor 1, an empty picture
    };
    for (const Case& c : cases) {
        // The arguments follow the Case field order, which puts the area height first and the area
        // width last.
        const RECT box = CalcLetterbox(c.areaHeight, c.sourceWidth, c.sourceHeight, c.areaWidth);
        EXPECT_EQ(box.left, c.expected.left) << c.sourceWidth << "x" << c.sourceHeight;
        EXPECT_EQ(box.top, c.expected.top) << c.sourceWidth << "x" << c.sourceHeight;
        EXPECT_EQ(box.right, c.expected.right) << c.sourceWidth << "x" << c.sourceHeight;
        EXPECT_EQ(box.bottom, c.expected.bottom) << c.sourceWidth << "x" << c.sourceHeight;
    }
}

TEST(FrameMathTest, RefreshIntervalFollowsFrameTimeAndQuality) {
    struct Case {
        bool hasVideo;
        UINT frameMs;
        int32_t quality, minMs, maxMs;
        UINT expected;
    };
    // Each step down in quality lengthens the interval, for example 30, 40 and 80 ms for a 20 ms
    // frame. Without video the interval is 250 ms, whatever the frame time and minimum.
    const Case cases[] = {
        {true, 20, 2, 0, 0, 30},    {true, 20, 1, 0, 0, 40},  {true, 20, 0, 0, 0, 80},  {true, 50, 2, 0, 0, 60},
        {true, 50, 1, 0, 0, 80},    {true, 50, 0, 0, 0, 160}, {true, 20, 2, 40, 0, 60}, // raised to the minimum first
        {true, 100, 7, 0, 70, 70}, // lowered to the maximum; an unknown quality keeps it
        {true, 0, 1, 0, 0, 80},    // unknown frame time: the default of 40 ms
        {false, 40, 2, 40, 0, 250},
    };
    for (const Case& c : cases) {
        FrameTimeSettings settings;
        settings.VideoPlayQuality = c.quality;
        settings.MinAvgTimePerFrame = c.minMs;
        settings.MaxAvgTimePerFrame = c.maxMs;
        EXPECT_EQ(CalcRefreshInterval(c.hasVideo, c.frameMs, settings), c.expected)
            << c.frameMs << " ms at quality " << c.quality;
    }
}

// The text holds only whole seconds, so a parse gives the time truncated to the second: 59999 ms
// shows as 0:59 and reads back as 59000. Minutes never roll over into hours, so 3600000 ms is
// 60:00.
TEST(FrameMathTest, PlayTimeTextRoundTrips) {
    struct Case {
        int32_t ms;
        const wchar_t* text;
    };
    const Case cases[] = {{0, L"0:00"}, {59999, L"0:59"}, {61000, L"1:01"}, {3600000, L"60:00"}};
    for (const Case& c : cases) {
        EXPECT_EQ(CDirectShow::FormatPlayTime(c.ms), c.text);
        EXPECT_EQ(CDirectShow::ParsePlayTime(c.text), c.ms / 1000 * 1000);
    }
    // Minutes and seconds marked with the Japanese unit characters parse too, and text without
    // digits gives 0.
    EXPECT_EQ(CDirectShow::ParsePlayTime(L"12分34秒"), 12 * 60000 + 34 * 1000);
    EXPECT_EQ(CDirectShow::ParsePlayTime(L"abc"), 0);
}

TEST(FrameMathTest, HugePlayTimesAreClampedInsteadOfOverflowing) {
    struct Case {
        const wchar_t* text;
        int32_t ms;
    };
    constexpr int32_t kMax = 2147483647;
    // 35791:23 is 2147460000 + 23000 = 2147483000 ms, which is under kMax. 35792 minutes is
    // 2147520000 and 2147484 seconds is 2147484000, both over it, so they clamp. Digit runs longer
    // than any integer also clamp.
    const Case cases[] = {
        {L"35791:23", 35791 * 60000 + 23000}, // the last minute that fits
        {L"35792:00", kMax},
        {L"0:2147484", kMax},
        {L"99999999999999999999999:99999999999999999999", kMax},
        {L"35791:99999999999", kMax},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CDirectShow::ParsePlayTime(c.text), c.ms) << testing::PrintToString(std::wstring(c.text));
    }
}

TEST(FrameMathTest, VolumePercentMapsToAttenuation) {
    struct Case {
        int32_t percent;
        long volume;
    };
    // Both 0 % and 40 % give the floor of -10000, and 100 % gives 0. So only 41 % to 100 % span
    // the attenuation, with 41 % already at -3481.
    const Case cases[] = {{40, -10000}, {0, -10000}, {100, 0}, {70, -900}, {41, -3481}};
    for (const Case& c : cases) {
        EXPECT_EQ(CDirectShow::VolumeFromPercent(c.percent), c.volume) << c.percent;
    }
}

} // namespace
