// tests/support/engine_environment.cpp: starts the engine's tables once for every unit test.
#include "tests/support/test_support.h"

#include <fcntl.h>

#include <gtest/gtest.h>

#include <cstdio>

#include "board/board.h"
#include "frontend/frontend.h"
#include "eval/eval.h"
#include "book/book.h"
#include "search/search.h"

class EngineEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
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

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new EngineEnvironment);
    ::testing::UnitTest::GetInstance()->listeners().Append(new LimitsGuard);
    return RUN_ALL_TESTS();
}
