// Prints what loading a large comment file and laying comments out cost:
//   (a) LoadCommentFile of 100,000 chats with the NG filter on (and, beside it, the file read by the
//       document reader instead of the SAX reader),
//   (b) a bare MSXML load of the same file, and a / b,
//   (c) the layout per frame at 1280 × 720 with about 100 and about 300 comments on screen, and a first
//       seek to the end placing every comment at once, beside what a first seek costs the frame when
//       comments are placed ahead of time as the player's drawing places them.
// Run: scripts/wine-run.sh --prefix build/x86_64/wineprefix build/x86_64/bin/engine_bench.exe

#include "engine/CCommentFilter.h"
#include "engine/CommentControl.h"
#include "engine/CommentLayout.h"
#include "engine/CommentXml.h"
#include "engine/EngineSettings.h"
#include "engine/XmlValues.h"
#include "foundation/CBaseDebug.h"
#include "tests/engine/CommentFileGenerator.h"
#include "tests/support/BenchClock.h"

#include <windows.h>
#include <objbase.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

CBaseDebug& DebugLog() {
    static CBaseDebug log;
    return log;
}

namespace {

using testing_support::Seconds;

// As the player's drawing places.
constexpr double kPlacingBudgetMs = 1.0;

// A document set up as the comment reader sets it up, parsing the file (fromText false: the parser
// reads the file; true: the text the comment reader decodes), and thrown away.
double BareParseSeconds(const std::wstring& path, bool fromText) {
    Microsoft::WRL::ComPtr<IXMLDOMDocument2> document = CreateCommentDocument();
    if (!document) {
        return -1.0;
    }
    const double begin = Seconds();
    VARIANT_BOOL loaded = VARIANT_FALSE;
    std::wstring text;
    if (fromText && DecodeCommentFile(path, text)) {
        const xml_values::Bstr source(text.data(), text.size());
        document->loadXML(source.Get(), &loaded);
    } else {
        const xml_values::Bstr file(path.c_str());
        VARIANT source;
        source.vt = VT_BSTR;
        source.bstrVal = file.Get();
        document->load(source, &loaded);
    }
    const double seconds = Seconds() - begin;
    return loaded == VARIANT_TRUE ? seconds : -1.0;
}

std::wstring MakeFolder() {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring folder = std::wstring(temp) + L"vela-bench-" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder;
}

void WriteFilterFile(const std::wstring& path) {
    for (const wchar_t* word : {L"荒らし", L"ネタバレ", L"宣伝", L"kwsk", L"うぽつ", L"test", L"AAA", L"BBB"}) {
        AppendFilterEntry(path, filter_kind::kExcludeWord, word);
    }
    for (int i = 0; i < 200; ++i) {
        AppendFilterEntry(path, filter_kind::kExcludeId, L"u" + std::to_wstring(i * 97) + L"AbCdEfGhIjKl");
    }
    for (const wchar_t* command : {L"big red", L"shita black", L"ue small"}) {
        AppendFilterEntry(path, filter_kind::kExcludeCommand, command);
    }
}

struct LayoutFigures {
    double firstPassMs = 0;  // per frame, placing comments as they come
    double replayMs = 0;     // per frame, placement already known
    double worstFrameMs = 0; // over the replay
    double averageVisible = 0;
    double seekToEndMs = 0; // the first frame of a fresh layout at the end: every comment placed
    // Placing ahead, as the player's drawing does: the first frame at the end of a fresh layout, what it
    // showed of what is visible there, the time until the worker had placed every comment, and the
    // dearest of twenty first seeks after that.
    double aheadFirstFrameMs = 0;
    size_t aheadShown = 0;
    size_t visibleAtEnd = 0;
    double aheadPlacedMs = 0;
    double aheadSeekMs = 0;
};

LayoutFigures MeasureLayout(CommentControl& store, int32_t lengthMs) {
    CommentLayout layout;
    layout.SetFrameSize(1280, 720);
    layout.SetCommentLimit(0);
    std::vector<VisibleComment> visible;
    LayoutFigures figures;
    const int32_t frameMs = 1000 / 60;
    const int32_t frames = lengthMs / frameMs;
    double begin = Seconds();
    for (int32_t f = 0; f < frames; ++f) {
        layout.GetVisibleComments(store, f * frameMs, visible);
    }
    figures.firstPassMs = (Seconds() - begin) * 1000.0 / frames;
    int64_t shown = 0;
    begin = Seconds();
    for (int32_t f = 0; f < frames; ++f) {
        const double frameBegin = Seconds();
        layout.GetVisibleComments(store, f * frameMs, visible);
        figures.worstFrameMs = std::max(figures.worstFrameMs, (Seconds() - frameBegin) * 1000.0);
        shown += static_cast<int64_t>(visible.size());
    }
    figures.replayMs = (Seconds() - begin) * 1000.0 / frames;
    figures.averageVisible = static_cast<double>(shown) / frames;
    CommentLayout seeking;
    seeking.SetFrameSize(1280, 720);
    begin = Seconds();
    seeking.GetVisibleComments(store, lengthMs, visible);
    figures.seekToEndMs = (Seconds() - begin) * 1000.0;
    figures.visibleAtEnd = visible.size();

    CommentLayout ahead;
    ahead.SetFrameSize(1280, 720);
    ahead.PlaceAhead(kPlacingBudgetMs, nullptr);
    begin = Seconds();
    ahead.GetVisibleComments(store, lengthMs, visible);
    figures.aheadFirstFrameMs = (Seconds() - begin) * 1000.0;
    figures.aheadShown = visible.size();
    while (!ahead.AllPlaced()) {
        Sleep(1);
    }
    figures.aheadPlacedMs = (Seconds() - begin) * 1000.0;
    std::mt19937 random(9);
    for (int seek = 0; seek < 20; ++seek) {
        CommentLayout fresh;
        fresh.SetFrameSize(1280, 720);
        fresh.PlaceAhead(kPlacingBudgetMs, nullptr);
        // The worker of a fresh layout places ahead from its first frame, at the start of playback.
        fresh.GetVisibleComments(store, 0, visible);
        while (!fresh.AllPlaced()) {
            Sleep(1);
        }
        const int32_t time = static_cast<int32_t>(random() % static_cast<uint32_t>(lengthMs));
        begin = Seconds();
        fresh.GetVisibleComments(store, time, visible);
        figures.aheadSeekMs = std::max(figures.aheadSeekMs, (Seconds() - begin) * 1000.0);
    }
    return figures;
}

} // namespace

int main() {
    CoInitialize(nullptr);
    const std::wstring folder = MakeFolder();
    const std::wstring big = folder + L"\\big(sm1).xml";
    const GeneratedCommentFile file = GenerateCommentFile(big, 100000, 21 * 60 * 1000, 1);
    std::printf("comment file: %d chats, %.1f MB; load average before: %s\n", file.count, file.bytes / 1048576.0,
                testing_support::HostLoadAverage().c_str());

    const std::wstring filterPath = folder + L"\\NG.txt";
    WriteFilterFile(filterPath);
    CCommentFilter filter;
    filter.LoadFilterFiles({filterPath});
    EngineSettings settings;
    settings.EnableFilter = true;
    SetEngineSettings(settings);

    // Alternating runs, the best of each: Wine's first file access and the heap warm-up fall on one run.
    double bestLoad = 1e9;
    double bestParse = 1e9;
    double bestTextParse = 1e9;
    double bestRead = 1e9;
    double bestDocumentRead = 1e9;
    int32_t kept = 0;
    for (int run = 0; run < 3; ++run) {
        bestParse = std::min(bestParse, BareParseSeconds(big, false));
        bestTextParse = std::min(bestTextParse, BareParseSeconds(big, true));
        CommentDocument document;
        const double readBegin = Seconds();
        ReadCommentXml(big, document);
        bestRead = std::min(bestRead, Seconds() - readBegin);
        const double documentBegin = Seconds();
        ReadCommentXml(big, document, CommentReader::kDocument);
        bestDocumentRead = std::min(bestDocumentRead, Seconds() - documentBegin);
        CommentControl store(filter);
        const double begin = Seconds();
        store.LoadCommentFile(big);
        bestLoad = std::min(bestLoad, Seconds() - begin);
        kept = store.GetCommentCount();
    }
    std::printf("(a) LoadCommentFile with the NG filter on: %.3f s (%d of %d chats kept)\n", bestLoad, kept,
                file.count);
    std::printf(
        "    of which reading the document (ReadCommentXml): %.3f s; the rest (filter and measuring, on a second\n"
        "    thread while the file is read, and sorting and building after it): %.3f s\n",
        bestRead, bestLoad - bestRead);
    std::printf("    (the same file read by the document reader, which builds and walks the whole document: %.3f s)\n",
                bestDocumentRead);
    std::printf("(b) bare MSXML parse of the same file, the parser reading the file (load):        %.3f s\n",
                bestParse);
    std::printf("    ratio a / b: %.2f (the parser reading the file itself is the slower way to parse)\n",
                bestLoad / bestParse);
    std::printf("(b') bare MSXML parse of the same file, read and decoded here first (loadXML): %.3f s\n",
                bestTextParse);
    std::printf("    ratio a / b': %.2f (goal: at most 1.1)\n", bestLoad / bestTextParse);

    struct Density {
        int target;
        int32_t count;
        int32_t lengthMs;
    };
    // About 3.8 s on screen per comment (naka 4 s, ue and shita 3 s).
    for (const Density& density : {Density{100, 16000, 600000}, Density{300, 48000, 600000}}) {
        const std::wstring path = folder + L"\\layout" + std::to_wstring(density.target) + L".xml";
        GenerateCommentFile(path, density.count, density.lengthMs, 2);
        CCommentFilter none;
        CommentControl store(none);
        store.SetFrameSize(1280, 720);
        store.LoadCommentFile(path);
        const LayoutFigures figures = MeasureLayout(store, density.lengthMs);
        std::printf("(c) layout at 1280 x 720, %.0f comments on screen on average: %.4f ms per frame "
                    "(first pass, placing), %.4f ms per frame (replay), worst frame %.3f ms (goal: at most 0.5)\n",
                    figures.averageVisible, figures.firstPassMs, figures.replayMs, figures.worstFrameMs);
        std::printf("    a seek to the end of %d comments, placing them all at once: %.1f ms\n",
                    store.GetCommentCount(), figures.seekToEndMs);
        std::printf("    placing ahead (a frame places for %.0f ms at most): a first seek to the end right after the load "
                    "%.2f ms (goal: at most 2 ms), showing %zu of %zu visible; all placed by the worker %.0f ms after it\n",
                    kPlacingBudgetMs, figures.aheadFirstFrameMs, figures.aheadShown, figures.visibleAtEnd,
                    figures.aheadPlacedMs);
        std::printf("    placing ahead: a first seek anywhere once placed: at most %.3f ms of 20 (goal: at most 2 ms)\n",
                    figures.aheadSeekMs);
        DeleteFileW(path.c_str());
    }
    std::printf("load average after: %s\n", testing_support::HostLoadAverage().c_str());
    DeleteFileW(big.c_str());
    DeleteFileW(filterPath.c_str());
    RemoveDirectoryW(folder.c_str());
    CoUninitialize();
    return 0;
}
