/*
 * Checks that CFrameRenderer hands the comment drawing the recorded mouse point converted to frame
 * pixels. It must pass no point when nothing is recorded, mouse selection is off or the cursor is
 * hidden. One renderer and one video area serve every case. Each case changes the settings, cursor
 * state and point, draws a 320 × 240 RGB32 frame, then inspects what the callback saw and what
 * GetCommentUnderMouse reports.
 */
#include "engine/FrameRenderer.h"

#include "tests/engine/EngineSettingsScope.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

// Bottom-up (positive height) 32-bit header whose biSizeImage comes from DibImageSize, so buffers
// of that many bytes hold the whole frame. The same header describes both the held and the output
// frame.
BITMAPINFOHEADER Rgb32Header(LONG width, LONG height) {
    BITMAPINFOHEADER header = {};
    header.biSize = sizeof(header);
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = 32;
    header.biSizeImage = DibImageSize(width, height, 32);
    return header;
}

// The point the UI thread recorded (owner's client coordinates) reaches the comment drawing in frame
// pixels: through the video area and, unless the video fits the window, its letterbox. A 320 × 240
// frame in a 640 × 360 area at (10, 20) is letterboxed to x 80 to 560 of the area.
TEST(FrameRendererTest, TheRecordedMousePointReachesTheCommentDrawingInFramePixels) {
    struct Case {
        const char* name;
        bool fitWindow, mouseSelect, cursorHidden;
        std::optional<POINT> recorded;
        std::optional<POINT> expected;
    };
    // Letterboxed: (138, 56) minus the area origin is (128, 36), and minus the 80-pixel bar x is
    // 48. Scaling 480 × 360 down to 320 × 240 then gives (32, 24). Fitted, the whole 640 × 360
    // area maps to the frame, so (128, 36) becomes (64, 24).
    const Case cases[] = {
        {"letterboxed", false, true, false, POINT{138, 56}, POINT{32, 24}},
        {"fitted to the window", true, true, false, POINT{138, 56}, POINT{64, 24}},
        {"centre, letterboxed", false, true, false, POINT{330, 200}, POINT{160, 120}},
        {"centre, fitted", true, true, false, POINT{330, 200}, POINT{160, 120}},
        {"nothing recorded", false, true, false, std::nullopt, std::nullopt},
        {"mouse selection off", true, false, false, POINT{138, 56}, std::nullopt},
        {"cursor hidden", false, true, true, POINT{138, 56}, std::nullopt},
    };
    EngineSettingsScope settings;
    // Comments stay viewed in every case, so DrawFrame calls the drawing even when no point is
    // passed on.
    settings.Set([](EngineSettings& changed) { changed.ViewComment = true; });
    CFrameRenderer renderer;
    renderer.SetVideoArea(RECT{10, 20, 650, 380});
    const BITMAPINFOHEADER header = Rgb32Header(320, 240);
    const std::vector<BYTE> held(header.biSizeImage, 0x40);
    std::vector<BYTE> output(header.biSizeImage);
    for (const Case& c : cases) {
        settings.Set([&c](EngineSettings& changed) {
            changed.MovieSizeFitWindow = c.fitWindow;
            changed.CommentMouseSelect = c.mouseSelect;
        });
        // The renderer is reused across cases, so each case sets both the cursor state and the
        // point, overwriting the previous case's.
        renderer.SetCursorHidden(c.cursorHidden);
        renderer.SetMousePoint(c.recorded ? &*c.recorded : nullptr);
        bool drawn = false;
        std::optional<POINT> seen;
        renderer.SetCommentDrawing([&](const FrameBits&, const FrameBits&, int32_t, const POINT* mouse) {
            drawn = true;
            if (mouse != nullptr) {
                seen = *mouse;
            }
            // 7 and -1 mark a comment found or not. GetCommentUnderMouse must report whichever
            // value the drawing returned.
            return mouse != nullptr ? 7 : -1;
        });
        renderer.DrawFrame(held.data(), header, output.data(), header, 1000);
        ASSERT_TRUE(drawn) << c.name;
        ASSERT_EQ(seen.has_value(), c.expected.has_value()) << c.name;
        if (seen) {
            EXPECT_EQ(seen->x, c.expected->x) << c.name;
            EXPECT_EQ(seen->y, c.expected->y) << c.name;
        }
        EXPECT_EQ(renderer.GetCommentUnderMouse(), seen ? 7 : -1) << c.name;
    }
}

} // namespace
