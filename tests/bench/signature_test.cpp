// The benchmark's tree, searched two plies shallower: any change to the tree changes this sum.
#include <gtest/gtest.h>

#include "engine/engine.h"

TEST(SignatureTest, SuiteNodeCountIsUnchanged) {
    int64_t total = 0;
    for (int i = 0; i < BENCH_POSITION_COUNT; ++i) total += SearchBenchPosition(bench_positions[i], 2);
    EXPECT_EQ(total, 483165);
}
