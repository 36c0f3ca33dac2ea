// tests/support/engine_environment.cpp: starts the engine's tables once for every unit test.
#include "tests/support/test_support.h"

#include <fcntl.h>

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "board/board.h"
#include "frontend/frontend.h"
#include "eval/eval.h"
#include "book/book.h"
#include "search/search.h"

// Holds the test program's main and what surrounds the tests: an environment starts the engine
// once before them, and a listener restores the limits after each. RunCommand runs a shell command
// and returns its exit status with both output streams, read back from files by ReadWhole.
std::string ReadWhole(const std::string& name) {
    std::ifstream file(name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// Must be called inside a running test, whose name the files take; a second run in the same test
// overwrites them. The status is -1 unless the shell exited normally.
RunResult RunCommand(const std::string& command) {
    const std::string base = testing::TempDir() + testing::UnitTest::GetInstance()->current_test_info()->name();
    const std::string out = base + ".out", err = base + ".err";
    const int status = system((command + " >" + out + " 2>" + err).c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadWhole(out), ReadWhole(err)};
}

class EngineEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        // Set before StartEngine, so the table starts at the size the table tests expect.
        tt_memory_mb = 4;
        StartEngine();
        fflush(stdout);
    }
};

// Whatever a test set, and however it failed, the next one starts from the start-up limits.
class LimitsGuard : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override {
        ResetSearchLimits();
        ResetFullMode();
        game_line_limit = GAME_LINE_LIMIT;
    }
};

// GoogleTest takes ownership of both objects, so nothing here deletes them.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new EngineEnvironment);
    ::testing::UnitTest::GetInstance()->listeners().Append(new LimitsGuard);
    return RUN_ALL_TESTS();
}
