// The main of every test program: the log is created first, on the main thread, as in the programs,
// with its page added as the main window adds it; a watchdog stops a test that runs past its bound.
// Each failure is written again at the end of the run, where a CI log cut in the middle keeps it.

#include "foundation/CBaseDebug.h"
#include "tests/support/TestSupport.h"
#include "tests/support/TestWatchdog.h"

#include <gtest/gtest.h>

#include <objbase.h>

#include <cstdio>
#include <string>
#include <vector>

CBaseDebug& DebugLog() {
    static CBaseDebug log;
    return log;
}

namespace {

class FailureRecap : public ::testing::EmptyTestEventListener {
public:
    void OnTestPartResult(const ::testing::TestPartResult& result) override {
        if (!result.failed()) {
            return;
        }
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string text = test != nullptr ? std::string(test->test_suite_name()) + "." + test->name() : "(no test)";
        text += std::string(" at ") + (result.file_name() != nullptr ? result.file_name() : "?") + ":" +
                std::to_string(result.line_number()) + "\n";
        // A message can carry a whole log: its head says what failed, its tail where the program was.
        const std::string message = result.message();
        const size_t keep = 1500;
        text += message.size() <= 2 * keep ? message
                                           : message.substr(0, CharacterStart(message, keep)) + "\n[...]\n" +
                                                 message.substr(CharacterStart(message, message.size() - keep));
        m_failures.push_back(text);
    }
    void OnTestProgramEnd(const ::testing::UnitTest&) override {
        if (m_failures.empty()) {
            return;
        }
        std::printf("\nThe failures of this run, again:\n");
        for (const std::string& failure : m_failures) {
            std::printf("%s\n\n", failure.c_str());
        }
        std::fflush(stdout);
    }

private:
    // The cut goes back to the start of a UTF-8 character, so that no half of one is printed.
    static size_t CharacterStart(const std::string& text, size_t at) {
        while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) {
            --at;
        }
        return at;
    }

    std::vector<std::string> m_failures;
};

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new FailureRecap);
    // Well inside CTest's time-outs, so that a stuck test is named and shown, not just timed out.
    testing_support::InstallTestWatchdog(90);
    CoInitialize(nullptr);
    DebugLog().AddPage(DebugLog().GetEditControl());
    const int result = RUN_ALL_TESTS();
    testing_support::RunProgramEndSteps();
    CoUninitialize();
    return result;
}
