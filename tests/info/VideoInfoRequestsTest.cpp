/*
 * Tests how CVideoInfoRequests tracks page builds by generation. Submit reports whether the source
 * changed, whether a build starts, and the new generation. Each submit makes earlier generations
 * stale. Only the current generation can begin a CVideoInfoStep, end the build or set the
 * last-build flag. WaitForRunningSteps blocks a new build until steps begun earlier have ended.
 */
#include "windows/VideoInfoRequests.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <memory>
#include <thread>

namespace {

TEST(VideoInfoRequestsTest, SameSourceTwiceBuildsOnceAndEmptyStartsNothing) {
    CVideoInfoRequests requests;
    auto first = requests.Submit(L"http://x/watch/sm1");
    EXPECT_TRUE(first.changed && first.startBuild);
    EXPECT_FALSE(requests.Submit(L"http://x/watch/sm1").changed);
    // An empty source still counts as a change, so it replaces the earlier one, but it starts no
    // build.
    auto empty = requests.Submit(L"");
    EXPECT_TRUE(empty.changed);
    EXPECT_FALSE(empty.startBuild);
    EXPECT_FALSE(requests.Submit(L"").changed);
}

TEST(VideoInfoRequestsTest, NewerRequestSupersedesARunningBuildEvenWhenEmpty) {
    CVideoInfoRequests requests;
    auto a = requests.Submit(L"a.txt");
    EXPECT_TRUE(requests.IsCurrent(a.generation));
    auto b = requests.Submit(L"b.txt");
    EXPECT_FALSE(requests.IsCurrent(a.generation));
    EXPECT_TRUE(requests.IsCurrent(b.generation));
    // Even an empty submit makes b stale, so b's later calls have no effect.
    requests.Submit(L"");
    EXPECT_FALSE(requests.IsCurrent(b.generation));
    // A superseded build cannot set the last-build flag; the current one can.
    requests.SetLastBuild(b.generation);
    EXPECT_FALSE(requests.IsLastBuild());
    auto c = requests.Submit(L"c.txt");
    requests.SetLastBuild(c.generation);
    EXPECT_TRUE(requests.IsLastBuild());
}

TEST(VideoInfoRequestsTest, StepsRunOnlyWhileCurrentAndANewBuildWaitsForBegunOnes) {
    CVideoInfoRequests requests;
    auto a = requests.Submit(L"a.txt");
    EXPECT_TRUE(requests.IsBuildRunning());
    // The step is kept on the heap so that resetting it ends it while the other thread is waiting.
    auto step = std::make_unique<CVideoInfoStep>(requests, a.generation);
    EXPECT_TRUE(*step);
    auto b = requests.Submit(L"b.txt");
    EXPECT_FALSE(CVideoInfoStep(requests, a.generation)) << "a superseded build begins nothing more";

    // The new build's thread waits until the step begun before it has ended.
    std::atomic<bool> waited{false};
    std::thread newBuild([&] {
        requests.WaitForRunningSteps();
        waited = true;
    });
    // The pause lets the thread reach its wait, so waited still being false shows that it is
    // blocked.
    Sleep(100);
    EXPECT_FALSE(waited);
    step.reset();
    newBuild.join();
    EXPECT_TRUE(waited);

    // Only the current build's end counts.
    requests.EndBuild(a.generation);
    // a's generation is stale, so ending it leaves b's build running.
    EXPECT_TRUE(requests.IsBuildRunning());
    requests.EndBuild(b.generation);
    EXPECT_FALSE(requests.IsBuildRunning());
    // Once b has ended, b.txt is the last source, so only a different source such as a.txt counts
    // as new.
    EXPECT_FALSE(requests.IsNewSource(L"b.txt"));
    EXPECT_TRUE(requests.IsNewSource(L"a.txt"));
}

} // namespace
