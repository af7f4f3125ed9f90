// Snapshots: the names the file-name format gives, the free path beside the video, the image files GDI+
// writes, and the real player saving the frame it shows with its comments.

#include "app/Snapshot.h"
#include "app/resource.h"
#include "engine/FrameImageFile.h"
#include "foundation/PrivateMessages.h"
#include "foundation/StringUtil.h"
#include "tests/app/PlayerFixture.h"

#include <commctrl.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

using namespace testing_support;
using namespace player_testing;

namespace {

bool Near(COLORREF a, COLORREF b, int tolerance) {
    return std::abs(GetRValue(a) - GetRValue(b)) <= tolerance && std::abs(GetGValue(a) - GetGValue(b)) <= tolerance &&
           std::abs(GetBValue(a) - GetBValue(b)) <= tolerance;
}

TEST(SnapshotNameTest, FormatsExpandIntoOneFileNameInTheFolder) {
    struct Case {
        const wchar_t* format;
        const wchar_t* video;
        int32_t positionMs;
        const wchar_t* name;
        ImageFileFormat imageFormat;
    };
    const Case cases[] = {
        {L"%filename%[%now.min%:%now.sec%]", L"C:\\v\\sample(sm9).mp4", 72500, L"sample(sm9)[01：12].png",
         ImageFileFormat::Png},
        // Minutes past the hour go on counting: there is no hour to carry them.
        {L"%now.min%-%now.sec%.jpeg", L"C:\\v\\a.flv", 3725000, L"62-05.jpeg", ImageFileFormat::Jpeg},
        {L"%filename%.JPG", L"C:\\v\\a.b.mp4", 0, L"a.b.JPG", ImageFileFormat::Jpeg},
        {L"%filename%.bmp", L"C:\\v\\a.mp4", 0, L"a.bmp", ImageFileFormat::Bmp},
        {L"%filename%.Gif", L"C:\\v\\a.mp4", 0, L"a.Gif", ImageFileFormat::Gif},
        // Only the format's own extension chooses: a video's name is data.
        {L"%filename%", L"C:\\v\\clip.gif.mp4", 0, L"clip.gif.png", ImageFileFormat::Png},
        {L"%filename%", L"C:\\v\\a%now.min%b.mp4", 65000, L"a%now.min%b.png", ImageFileFormat::Png},
        {L"%title%_%filename%", L"C:\\v\\a.mp4", 0, L"%title%_a.png", ImageFileFormat::Png},
        // Separators and drive colons of the format cannot lead out of the folder.
        {L"..\\..\\Windows\\%filename%", L"C:\\v\\a.mp4", 0, L"..＼..＼Windows＼a.png", ImageFileFormat::Png},
        {L"C:/x/<%filename%>|?*\"\t", L"C:\\v\\a.mp4", 0, L"C：／x／＜a＞｜？＊＂_.png", ImageFileFormat::Png},
        {L"%filename%", L"C:\\v\\con.mp4", 0, L"_con.png", ImageFileFormat::Png},
        {L"%filename%", L"C:\\v\\LPT1 .mp4", 0, L"_LPT1 .png", ImageFileFormat::Png},
        {L"", L"C:\\v\\a.mp4", 0, L"a.png", ImageFileFormat::Png},
        {L".png", L"C:\\v\\a.mp4", 0, L"a.png", ImageFileFormat::Png},
        {L"[%now.min%:%now.sec%]", L"C:\\v\\a.mp4", -5, L"[00：00].png", ImageFileFormat::Png},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.format) + " " + WideToUtf8(c.video));
        const SnapshotName name = MakeSnapshotName(c.format, c.video, c.positionMs);
        EXPECT_EQ(WideToUtf8(name.name), WideToUtf8(c.name));
        EXPECT_EQ(name.format, c.imageFormat);
    }
}

class SnapshotFileTest : public TempFolderTest {};

TEST_F(SnapshotFileTest, AFileOfTheSameNameIsKeptAndLongNamesAreShortened) {
    EXPECT_EQ(FreeSnapshotPath(Folder(), L"a[00：01].png"), PathOf(L"a[00：01].png"));
    WriteBytes(PathOf(L"a[00：01].png"), "earlier");
    WriteBytes(PathOf(L"a[00：01] (2).png"), "earlier");
    EXPECT_EQ(FreeSnapshotPath(Folder() + L"\\", L"a[00：01].png"), PathOf(L"a[00：01] (3).png"));

    // A name of surrogate pairs is cut between pairs, never inside one.
    const std::wstring path = FreeSnapshotPath(Folder(), RepeatText(L"\U0001F600", 400) + L".jpg");
    ASSERT_FALSE(path.empty());
    EXPECT_LT(path.size() + 7, static_cast<size_t>(MAX_PATH));
    EXPECT_EQ(path.substr(path.size() - 4), L".jpg");
    EXPECT_FALSE(IS_HIGH_SURROGATE(path[path.size() - 5]));
    EXPECT_EQ(FreeSnapshotPath(RepeatText(L"d", 255), L"a.png"), L"");
}

TEST_F(SnapshotFileTest, EveryFormatIsWrittenAndReadsBackAsThePicture) {
    // A 32-bit bottom-up frame: red in its top half, blue below, the unused fourth byte left zero.
    const int width = 16;
    const int height = 8;
    BITMAPINFOHEADER header = {};
    header.biSize = sizeof(header);
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = 32;
    std::vector<BYTE> bits(width * height * 4, 0);
    for (int row = 0; row < height; ++row) {
        const bool top = row >= height / 2; // bottom-up
        for (int x = 0; x < width; ++x) {
            BYTE* pixel = &bits[(row * width + x) * 4];
            pixel[top ? 2 : 0] = 255;
        }
    }
    struct Case {
        ImageFileFormat format;
        const wchar_t* name;
        int tolerance; // JPEG's loss
    };
    const Case cases[] = {
        {ImageFileFormat::Png, L"a.png", 0},
        {ImageFileFormat::Jpeg, L"a.jpg", 40},
        {ImageFileFormat::Bmp, L"a.bmp", 0},
        // Windows' GDI+ reduces a picture to its halftone colours for a GIF itself; Wine's wrote an empty
        // image of a 32-bit one, so the writer hands it those colours already.
        {ImageFileFormat::Gif, L"a.gif", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.name));
        ASSERT_TRUE(SaveDibAsImage(PathOf(c.name), c.format, header, bits.data()));
        DecodedImage image;
        ASSERT_TRUE(DecodeImage(PathOf(c.name), image));
        ASSERT_EQ(image.width, width);
        ASSERT_EQ(image.height, height);
        EXPECT_PRED3(Near, image.At(8, 1), RGB(255, 0, 0), c.tolerance);
        EXPECT_PRED3(Near, image.At(8, 6), RGB(0, 0, 255), c.tolerance);
    }
    EXPECT_FALSE(SaveDibAsImage(PathOf(L"missing\\a.png"), ImageFileFormat::Png, header, bits.data()));
}

// Red pixels in the top third of the picture, where the fixed top comments lie.
int RedPixelsAtTheTop(const DecodedImage& image) {
    int count = 0;
    for (int y = 0; y < image.height / 3; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const COLORREF c = image.At(x, y);
            count += GetRValue(c) >= 200 && GetGValue(c) <= 60 && GetBValue(c) <= 60;
        }
    }
    return count;
}

class SnapshotPlayerTest : public PlayerTest {};

TEST_F(SnapshotPlayerTest, SavesTheShownFrameWithItsCommentsBesideTheVideo) {
    const std::wstring video = CopySample(L"sample(sm9).mp4", L"snap(sm9).mp4");
    ASSERT_FALSE(video.empty());
    // A big red comment at the top all along: each shows for 3 s.
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<packet>\n";
    for (int i = 0; i < 12; ++i) {
        xml += "<chat thread=\"1\" no=\"" + std::to_string(i + 1) + "\" vpos=\"" + std::to_string(i * 250) +
               "\" mail=\"ue red big\" user_id=\"u\">\xE2\x96\xA0\xE2\x96\xA0\xE2\x96\xA0\xE2\x96\xA0</chat>\n";
    }
    WriteBytes(PathOf(L"snap(sm9).xml"), xml + "</packet>\n");
    ProgramProcess player;
    HWND main = StartPlayer(player, L"\"" + video + L"\"");
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(PumpMessagesUntil([&] { return SendMessageW(main, kMsgPlayState, 0, 0) == 2; }, 15000)) << LogOf(main);
    HWND list = reinterpret_cast<HWND>(SendMessageW(main, kMsgCommentListListHandle, 0, 0));
    ASSERT_TRUE(
        PumpMessagesUntil([&] { return list != nullptr && SendMessageW(list, LVM_GETITEMCOUNT, 0, 0) == 12; }, 15000));
    PostMessageW(main, kMsgPause, 0, 0);
    ASSERT_TRUE(PumpMessagesUntil([&] { return SendMessageW(main, kMsgPlayState, 0, 0) == 1; }, 15000));

    const int seconds = _wtoi(Query(main, L"get -time").c_str()) / 1000;
    wchar_t expected[64];
    swprintf(expected, 64, L"snap(sm9)[%02d：%02d].png", seconds / 60, seconds % 60);
    DecodedImage shown;
    std::wstring path;
    ASSERT_TRUE(TakeSnapshot(main, shown, &path)) << WideToUtf8(LogOf(main));
    EXPECT_EQ(path, PathOf(expected));
    // The same frame again without its comments: the first file stays.
    SendMessageW(main, WM_COMMAND, IDM_VIEW_COMMENT, 0);
    DecodedImage bare;
    std::wstring second;
    ASSERT_TRUE(TakeSnapshot(main, bare, &second)) << WideToUtf8(LogOf(main));
    EXPECT_EQ(second, path.substr(0, path.size() - 4) + L" (2).png");
    Close(player, main);

    // The fixed comment area: the video letterboxed into 512 × 384.
    EXPECT_EQ(shown.width, 512);
    EXPECT_EQ(shown.height, 384);
    ASSERT_EQ(bare.width, shown.width);
    ASSERT_EQ(bare.height, shown.height);
    EXPECT_GT(RedPixelsAtTheTop(shown), RedPixelsAtTheTop(bare) + 200);
    // Below the comments both hold the same picture, and a picture it is, not an empty frame.
    size_t same = 0;
    std::vector<COLORREF> colours;
    for (int y = shown.height / 2; y < shown.height; ++y) {
        for (int x = 0; x < shown.width; ++x) {
            same += shown.At(x, y) == bare.At(x, y);
            if (colours.size() < 20 && std::find(colours.begin(), colours.end(), shown.At(x, y)) == colours.end()) {
                colours.push_back(shown.At(x, y));
            }
        }
    }
    EXPECT_EQ(same, static_cast<size_t>(shown.width) * (shown.height - shown.height / 2));
    EXPECT_EQ(colours.size(), 20u);
}

} // namespace
