// The full search's benchmark tree at the classic depths: any change to the full search's tree changes this sum.
#include <gtest/gtest.h>

#include "engine/engine.h"
#include "eval/eval.h"
#include "tests/support/test_support.h"

// With the fitted evaluation full mode plays by default, and with the tests' net, which follows the
// learned evaluation's path through the search.
struct SignatureCase {
    int learned;
    int64_t nodes;
};
static const SignatureCase signature_cases[] = {{0, 58822}, {1, 151732}};

TEST(FullSignatureTest, SuiteNodeCountIsUnchanged) {
    ASSERT_EQ(LoadNnue(TestData("nnue-test.nnue").c_str()), nullptr);
    for (const SignatureCase& c : signature_cases) {
        nnue_enabled = c.learned;
        int64_t total = 0;
        for (int i = 0; i < BENCH_POSITION_COUNT; ++i)
            total += SearchFullBenchPosition(bench_positions[i], FULL_BENCH_EXTRA_DEPTH);
        EXPECT_EQ(total, c.nodes) << (c.learned ? "the net" : "the fitted evaluation");
    }
    nnue_enabled = nnue_loaded = 0;  // the suites after this one play without a net, as at start-up
}
