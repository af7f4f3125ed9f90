// Prints what drawing the comments costs per frame: DrawFrameCallback (the held frame with the comments
// blended from their cached text bitmaps written to the output buffer) with about 30, 100 and 300
// comments on screen at 512 × 384, 1280 × 720 and 1920 × 1080 (output = input size, RGB32), and, in the
// same run over the same frames, the same callback whose comment drawing copies the frame into memory,
// calls GDI+ DrawString for every comment on every frame and copies it out. Playback time advances
// 33 ms per frame, so comments enter and leave and the cost of drawing each new text once is part of
// the figures (the texts drawn per frame are counted). Each path runs the frames three times, the two
// taking turns, and the pass with the lowest mean is printed: the machine's other work falls on single
// passes.
// Run: scripts/wine-run.sh --prefix build/x86_64/wineprefix build/x86_64/bin/playback_bench.exe [counts...]

#include "engine/CDirectShow.h"
#include "engine/CVelaFilter.h"
#include "engine/CommentControl.h"
#include "engine/CommentLayout.h"
#include "engine/CommentXml.h"
#include "engine/EngineSettings.h"
#include "engine/FrameCommentDrawing.h"
#include "engine/FrameRenderer.h"
#include "foundation/CBaseDebug.h"
#include "tests/support/BenchClock.h"

#include <windows.h>
#include <gdiplus.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

CBaseDebug& DebugLog() {
    static CBaseDebug log;
    return log;
}

namespace {

constexpr int32_t kFrameStepMs = 33;
constexpr int32_t kFirstMs = 6000; // comments have been entering for 6 s: the screen is full
constexpr int kFrames = 240;

using testing_support::Seconds;

// Comments of 15 Japanese characters, 80 % scrolling, 10 % at the top, 10 % at the bottom, posted
// evenly so that about onScreen of them are visible at once.
std::wstring WriteComments(const std::wstring& folder, int onScreen) {
    const wchar_t* const words[] = {L"これはすごい", L"弾幕コメント", L"ここ好き", L"職人乙です", L"wwwww"};
    CommentDocument document;
    const double perSecond = onScreen / 3.9; // a scrolling comment shows 4 s, a fixed one 3 s
    const int count = static_cast<int>(perSecond * 20);
    for (int i = 0; i < count; ++i) {
        ChatData chat;
        chat.no = i + 1;
        chat.vpos = static_cast<int32_t>(i * 100 / perSecond) + 100;
        chat.mail = i % 10 == 3 ? L"ue" : i % 10 == 7 ? L"shita" : i % 5 == 1 ? L"red" : L"";
        std::wstring text = words[i % 5] + std::to_wstring(i) + L"番目のコメ";
        text.resize(15, L'ー');
        chat.text = text;
        document.chats.push_back(chat);
    }
    const std::wstring path = folder + L"\\bench-" + std::to_wstring(onScreen) + L".xml";
    WriteCommentXml(path, document);
    return path;
}

// The comparison path: the picture copied into a frame in memory, the same layout, every text drawn
// there with GDI+ DrawString on every frame, and the frame copied out.
int32_t DrawStringComments(const FrameBits& picture, const FrameBits& output, int32_t positionMs, const POINT*) {
    static CommentLayout layout;
    static std::vector<VisibleComment> visible;
    static std::vector<BYTE> memory;
    memory.resize(picture.RowBytes() * picture.height);
    FrameBits frame = picture;
    frame.top = memory.data();
    frame.stride = static_cast<ptrdiff_t>(picture.RowBytes());
    CopyFrameRows(picture, frame, 0, frame.height);
    {
        CommentControl::Access access(GetCommentControl());
        layout.SetFrameSize(frame.width, frame.height);
        layout.SetCommentLimit(0);
        layout.GetVisibleComments(access, positionMs, visible);
        Gdiplus::Bitmap bitmap(frame.width, frame.height, static_cast<INT>(frame.stride),
                               frame.bitCount == 32 ? PixelFormat32bppRGB : PixelFormat24bppRGB, frame.top);
        Gdiplus::Graphics graphics(&bitmap);
        graphics.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAlias);
        for (const VisibleComment& comment : visible) {
            const CommentRecord& record = access.Comments()[comment.index];
            Gdiplus::SolidBrush brush(
                Gdiplus::Color(255, GetRValue(record.color), GetGValue(record.color), GetBValue(record.color)));
            graphics.DrawString(record.chat.text.c_str(), static_cast<INT>(record.chat.text.size()), record.font,
                                Gdiplus::PointF(static_cast<float>(comment.x), static_cast<float>(comment.y)), &brush);
        }
    }
    CopyFrameRows(frame, output, 0, frame.height);
    return -1;
}

CMediaType RgbType(LONG width, LONG height) {
    CMediaType type;
    type.SetType(&MEDIATYPE_Video);
    type.SetSubtype(&MEDIASUBTYPE_RGB32);
    type.SetFormatType(&FORMAT_VideoInfo);
    auto* info = reinterpret_cast<VIDEOINFOHEADER*>(type.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
    *info = {};
    info->AvgTimePerFrame = 333333;
    info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info->bmiHeader.biWidth = width;
    info->bmiHeader.biHeight = height;
    info->bmiHeader.biPlanes = 1;
    info->bmiHeader.biBitCount = 32;
    info->bmiHeader.biSizeImage = DibImageSize(width, height, 32);
    type.SetSampleSize(info->bmiHeader.biSizeImage);
    return type;
}

struct Timing {
    double meanMs = 0;
    double p95Ms = 0;
    double textsPerFrame = 0; // texts drawn into their bitmaps per measured frame
};

constexpr int kPasses = 3;

Timing TimeFrames(CFrameRenderer& renderer, CVelaFilter* filter, const std::vector<BYTE>& held,
                  std::vector<BYTE>& output, int32_t firstMs, int frames) {
    std::vector<double> costs;
    for (int frame = 0; frame < frames; ++frame) {
        const double begin = Seconds();
        renderer.DrawFrameCallback(held.data(), output.data(), firstMs + frame * kFrameStepMs, filter);
        costs.push_back((Seconds() - begin) * 1000.0);
    }
    Timing timing;
    for (double cost : costs) {
        timing.meanMs += cost;
    }
    timing.meanMs /= costs.size();
    std::sort(costs.begin(), costs.end());
    timing.p95Ms = costs[costs.size() * 95 / 100];
    return timing;
}

// One pass over the measured frames, after the second before them, which fills the screen as playback
// would have. rendered counts the texts drawn so far, when known.
Timing TimePass(CFrameRenderer& renderer, CVelaFilter* filter, const std::vector<BYTE>& held, std::vector<BYTE>& output,
                const std::function<uint64_t()>& rendered) {
    const int warmFrames = 1000 / kFrameStepMs;
    TimeFrames(renderer, filter, held, output, kFirstMs - warmFrames * kFrameStepMs, warmFrames);
    const uint64_t before = rendered ? rendered() : 0;
    Timing timing = TimeFrames(renderer, filter, held, output, kFirstMs, kFrames);
    timing.textsPerFrame = rendered ? static_cast<double>(rendered() - before) / kFrames : 0.0;
    return timing;
}

void KeepBest(Timing& best, const Timing& timing, int pass) {
    if (pass == 0 || timing.meanMs < best.meanMs) {
        best = timing;
    }
}

double AverageOnScreen(int32_t width, int32_t height) {
    CommentLayout layout;
    layout.SetFrameSize(width, height);
    std::vector<VisibleComment> visible;
    size_t total = 0;
    for (int frame = 0; frame < kFrames; ++frame) {
        layout.GetVisibleComments(GetCommentControl(), kFirstMs + frame * kFrameStepMs, visible);
        total += visible.size();
    }
    return static_cast<double>(total) / kFrames;
}

// What drawing one text into its bitmap costs, and blending the visible ones into a frame.
void PrintTextCosts(int32_t width, int32_t height) {
    CommentControl::Access access(GetCommentControl());
    const std::vector<CommentRecord>& records = access.Comments();
    const size_t count = std::min<size_t>(records.size(), 200);
    std::vector<CommentTextBitmap> texts;
    CCommentTextRenderer renderer;
    double begin = Seconds();
    for (size_t i = 0; i < count; ++i) {
        texts.push_back(renderer.Render(records[i]));
    }
    const double renderMs = (Seconds() - begin) * 1000.0 / count;
    std::vector<BYTE> bits(static_cast<size_t>(width) * height * 4);
    FrameBits frame;
    frame.top = bits.data();
    frame.width = width;
    frame.height = height;
    frame.stride = width * 4;
    begin = Seconds();
    for (int round = 0; round < 50; ++round) {
        for (size_t i = 0; i < 100 && i < texts.size(); ++i) {
            BlendCommentText(frame, texts[i], static_cast<int32_t>(i * 37 % width),
                             static_cast<int32_t>(i * 23 % height), 255);
        }
    }
    const double blendMs = (Seconds() - begin) * 1000.0 / 50;
    std::printf("  %dx%d: one text drawn into its bitmap %.3f ms; 100 bitmaps blended %.3f ms\n", width, height,
                renderMs, blendMs);
}

} // namespace

int main(int argc, char** argv) {
    CDirectShow& graph = GetDirectShow(); // COM for this thread, and the frame renderer
    CFrameRenderer& renderer = graph.FrameRenderer();
    EngineSettings settings;
    settings.MovieSizeFixComment = false;
    settings.ViewComment = true;
    settings.ViewCommentLimit = false;
    settings.CommentAlpha = 100;
    SetEngineSettings(settings);

    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring folder = std::wstring(temp) + L"vela-drawing-bench";
    CreateDirectoryW(folder.c_str(), nullptr);

    std::printf("DrawFrameCallback per frame, RGB32, output = input size, %d frames 33 ms apart, best of %d passes; "
                "load average before: %s\n",
                kFrames, kPasses, testing_support::HostLoadAverage().c_str());
    std::printf("%-10s %9s | %-22s %-9s | %-22s | %7s\n", "frame", "on screen", "cached bitmaps mean/p95", "new texts",
                "DrawString mean/p95", "speedup");
    const SIZE sizes[] = {{512, 384}, {1280, 720}, {1920, 1080}};
    // Other counts of comments on screen may be given on the command line.
    std::vector<int> counts = {30, 100, 300};
    if (argc > 1) {
        counts.clear();
        for (int i = 1; i < argc; ++i) {
            counts.push_back(std::max(1, std::atoi(argv[i])));
        }
    }
    for (const SIZE& size : sizes) {
        Microsoft::WRL::ComPtr<CVelaFilter> filter = new CVelaFilter(L"Vela Filter", 0, 0);
        const CMediaType type = RgbType(size.cx, size.cy);
        filter->SetMediaType(PINDIR_INPUT, &type);
        filter->SetMediaType(PINDIR_OUTPUT, &type);
        const BITMAPINFOHEADER header = filter->GetOutputHeader();
        // A picture with some texture, so nothing is skipped for being uniform.
        std::vector<BYTE> held(header.biSizeImage);
        for (size_t i = 0; i < held.size(); ++i) {
            held[i] = static_cast<BYTE>((i * 7) ^ (i >> 9));
        }
        std::vector<BYTE> output(header.biSizeImage);
        GetCommentControl().SetFrameSize(size.cx, size.cy);
        for (int count : counts) {
            if (!GetCommentControl().LoadCommentFile(WriteComments(folder, count))) {
                std::printf("cannot load the comments\n");
                return 1;
            }
            const double onScreen = AverageOnScreen(size.cx, size.cy);
            if (count == 100) {
                PrintTextCosts(size.cx, size.cy);
            }
            // The process's drawing, with a counter of the texts it draws.
            CFrameCommentDrawing drawing;
            // The two paths take turns, so that a busy spell of the machine falls on passes of both.
            Timing cached;
            Timing drawString;
            for (int pass = 0; pass < kPasses; ++pass) {
                graph.SetCommentDrawing([&drawing, &settings](const FrameBits& picture, const FrameBits& output,
                                                              int32_t positionMs, const POINT* mouse) {
                    return drawing.Draw(GetCommentControl(), settings, picture, output, positionMs, mouse);
                });
                KeepBest(cached,
                         TimePass(renderer, filter.Get(), held, output, [&drawing] { return drawing.RenderedTexts(); }),
                         pass);
                graph.SetCommentDrawing(DrawStringComments);
                KeepBest(drawString, TimePass(renderer, filter.Get(), held, output, nullptr), pass);
            }
            char label[32];
            std::snprintf(label, sizeof(label), "%ldx%ld", size.cx, size.cy);
            // The goals: 300 on screen within 1.2 ms at 1280 x 720 and 1.5 ms at 1920 x 1080, and at
            // least 25 times the DrawString path.
            std::string goal;
            if (count == 300 && (size.cx == 1280 || size.cx == 1920)) {
                const double limit = size.cx == 1280 ? 1.2 : 1.5;
                char text[96];
                std::snprintf(text, sizeof(text), "  goal %.1f ms and 25x: %s", limit,
                              cached.meanMs <= limit && drawString.meanMs / cached.meanMs >= 25 ? "met" : "not met");
                goal = text;
            }
            std::printf("%-10s %9.1f | %9.2f / %7.2f ms   %9.2f | %9.2f / %7.2f ms   | %6.1fx%s\n", label, onScreen,
                        cached.meanMs, cached.p95Ms, cached.textsPerFrame, drawString.meanMs, drawString.p95Ms,
                        drawString.meanMs / cached.meanMs, goal.c_str());
            std::fflush(stdout);
            GetCommentControl().ClearComments();
        }
        graph.SetCommentDrawing(DrawComments);
    }
    std::printf("load average after: %s\n", testing_support::HostLoadAverage().c_str());
    return 0;
}
