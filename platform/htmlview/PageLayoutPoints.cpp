// What lies under a point of a laid-out page: the run a click lands on, the place in the text a
// selection starts or ends at.
#include "platform/htmlview/HtmlLayout.h"

#include <cstdlib>

// Lines are searched before floats, so text over a floated picture wins. A run covers from (line
// bottom − lift − height) up to (line bottom − lift); for example, a line at y 100 of height 20
// with a run of height 10 and lift 3 covers y 107 to 116.
const LayoutRun* PageLayout::RunAt(int x, int y) const {
    // The lines' text and pictures lie over the floated pictures.
    for (const std::vector<LayoutLine>* group : {&lines, &floats}) {
        for (const LayoutLine& line : *group) {
            if (y < line.y || y >= line.y + line.height) {
                continue;
            }
            for (const LayoutRun& run : line.runs) {
                const int bottom = line.y + line.height - run.lift;
                if (x >= run.x && x < run.x + run.width && y >= bottom - run.height && y < bottom) {
                    return &run;
                }
            }
        }
    }
    return nullptr;
}

size_t PageLayout::TextIndexAt(ILayoutMeasure& measure, int x, int y) const {
    // A point above the page gives the start of the text, and one below the last line gives its
    // end.
    if (lines.empty() || y < lines.front().y) {
        return 0;
    }
    // The first line whose bottom lies below y is taken.
    const LayoutLine* line = &lines.back();
    for (const LayoutLine& candidate : lines) {
        if (y < candidate.y + candidate.height) {
            line = &candidate;
            break;
        }
    }
    if (y >= lines.back().y + lines.back().height) {
        return text.size();
    }
    // A line with no runs, such as an empty one, gives the start of the next line that has runs,
    // or the end of the text.
    if (line->runs.empty()) {
        for (const LayoutLine* next = line; next != lines.data() + lines.size(); ++next) {
            if (!next->runs.empty()) {
                return next->runs.front().textStart;
            }
        }
        return text.size();
    }
    // Left of a run gives its start; inside it gives the nearest character boundary, found by
    // measuring each prefix. Images and rules count as length 0, so they give textStart.
    for (const LayoutRun& run : line->runs) {
        const size_t length = run.kind == LayoutRun::Kind::Text ? run.text.size() : 0;
        if (x < run.x) {
            return run.textStart;
        }
        if (x >= run.x + run.width) {
            continue;
        }
        size_t best = 0;
        int bestDistance = x - run.x;
        for (size_t k = 1; k <= length; ++k) {
            int distance = std::abs(run.x + measure.TextWidth(run.style, run.text.c_str(), k) - x);
            if (distance < bestDistance) {
                bestDistance = distance;
                best = k;
            }
        }
        return run.textStart + best;
    }
    // Right of every run gives the end of the last run's text.
    const LayoutRun& last = line->runs.back();
    return last.textStart + (last.kind == LayoutRun::Kind::Text ? last.text.size() : 0);
}
