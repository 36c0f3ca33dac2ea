// Iterative deepening and its output.
#include <gtest/gtest.h>

#include <regex>

#include "search/search.h"
#include "tests/support/test_support.h"

// Runs Think from the starting position under different limits and matches its printed lines,
// leaving only clock-driven figures open. The limits are globals set after NewGame and are not put
// back here; LimitsGuard does that after each test.
TEST(ThinkTest, NoIterationAtDepthZero) {
    NewGame(1);
    max_depth = 0;
    const std::string text = CaptureOutput([] { Think(console_reporter); });
    EXPECT_EQ(pv[0][0].id, 0u);
    EXPECT_TRUE(std::regex_match(text, std::regex("ply  time    nodes   qnodes    total    score  pv\n"
                                                  "Bfact: \nQBfact: \n"
                                                  "Total ABnodes: 0, Total qnodes: 0, Total nodes: 0\n"
                                                  "Execution time: 0 seconds, [0-9]+ nodes per second\n"
                                                  "Max quiescent depth: 0\n\n")))
        << text;
}

TEST(ThinkTest, XboardLinesHaveDepthScoreTimeNodesAndTheLine) {
    NewGame(1);
    max_depth = 3;
    const std::string text = CaptureOutput([] { Think(xboard_reporter); });
    // Node counts are exact, so a change in move ordering or cut-offs can fail this even when the
    // chosen line stays the same.
    EXPECT_TRUE(std::regex_match(text, std::regex("1 8 [0-9]+ 37 a2a3\n2 0 [0-9]+ 93 a2a3 a7a6\n"
                                                  "3 24 [0-9]+ 896 b2b3 a7a6 c1b2\n")))
        << text;
    EXPECT_EQ(ply, 0);
    EXPECT_EQ(hply, 0);
}

TEST(ThinkTest, BranchingFactors) {
    // Each factor is a count divided by the one before: 60/10 = 6, 300/60 = 5, mean 5.5. The zeros
    // filling the rest of the array add nothing.
    const int64_t counts[MAX_PLY] = {10, 60, 300};
    EXPECT_EQ(CaptureOutput([&] { PrintBranching("Bfact: ", "AveBfact", counts); }),
              "Bfact:  6.00 5.00  AveBfact: 5.50\n");
    // 8/0 prints as inf but stays out of the mean, which is 16/8 = 2 alone.
    const int64_t with_zero[MAX_PLY] = {0, 8, 16};
    EXPECT_EQ(CaptureOutput([&] { PrintBranching("QBfact: ", "AveQBfact", with_zero); }),
              "QBfact:  inf 2.00  AveQBfact: 2.00\n");
}

// Under the xboard clock of "st", only the first iteration is sure to run.
TEST(ThinkTest, UnderAClockOnlyTheFirstIterationIsSureToRun) {
    NewGame(1);
    max_depth = 10000;
    // No time at all: depth 1 must still finish and leave a move in pv, while depth 2 must not be
    // reported.
    max_time = 0;
    time_limited = 1;
    const std::string text = CaptureOutput([] { Think(xboard_reporter); });
    EXPECT_EQ(text.substr(0, 2), "1 ");
    EXPECT_EQ(text.find("\n2 "), std::string::npos) << text;
    EXPECT_NE(pv[0][0].id, 0u);
}
