// The full search's benchmark tree at the classic depths: any change to the full search's tree changes this sum.
#include <gtest/gtest.h>

#include "bench/suite.h"

TEST(FullSignatureTest, SuiteNodeCountIsUnchanged) {
    int64_t total = 0;
    for (int i = 0; i < BENCH_POSITION_COUNT; ++i)
        total += SearchFullBenchPosition(bench_positions[i], FULL_BENCH_EXTRA_DEPTH);
    EXPECT_EQ(total, 147672);
}
