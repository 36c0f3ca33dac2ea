// The full search's evaluation: symmetric between the colours, and what each added term rewards.
#include <gtest/gtest.h>

#include "eval/eval.h"
#include "tests/support/test_support.h"

// Each position beside its colour-mirrored twin: the side to move must see the same score.
static const char* const mirrored_pairs[][2] = {
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1"},
    {"4k3/1p6/8/3P4/8/8/6R1/4K3 w - - 0 1", "4k3/6r1/8/8/3p4/8/1P6/4K3 b - - 0 1"},
    {"r1b1k2r/pp3ppp/2n5/3q4/8/2B5/PP3PPP/R2QK2R b KQkq - 0 1", "r2qk2r/pp3ppp/2b5/8/3Q4/2N5/PP3PPP/R1B1K2R w KQkq - 0 1"},
};

TEST(FullEvalTest, MirroredPositionsScoreAlike) {
    InitFullEval();
    for (const auto& pair : mirrored_pairs) {
        SetUpFen(pair[0]);
        const int first = FullEvaluate();
        SetUpFen(pair[1]);
        EXPECT_EQ(FullEvaluate(), first) << pair[0];
    }
    NewGame(1);
}

struct TermCase {
    const char* better;
    const char* worse;
    const char* why;
};
static const TermCase term_cases[] = {
    {"4k3/8/8/3P4/8/8/8/4K3 w - - 0 1", "4k3/3p4/8/3P4/8/8/8/4K3 w - - 0 1", "a passed pawn"},
    {"4k3/8/3P4/8/8/8/8/4K3 w - - 0 1", "4k3/8/8/8/3P4/8/8/4K3 w - - 0 1", "a passed pawn further on"},
    {"4k3/p7/8/8/8/8/1P6/3RK3 w - - 0 1", "4k3/p7/8/8/8/8/3P4/3RK3 w - - 0 1", "a rook on an open file"},
    {"4k3/8/8/8/3B4/8/8/4K3 w - - 0 1", "4k3/8/8/8/8/8/8/B3K3 w - - 0 1", "a bishop with room"},
};

TEST(FullEvalTest, AddedTermsRewardWhatTheySay) {
    InitFullEval();
    for (const TermCase& c : term_cases) {
        SetUpFen(c.better);
        const int better = FullEvaluate() - Evaluate();
        SetUpFen(c.worse);
        const int worse = FullEvaluate() - Evaluate();
        EXPECT_GT(better, worse) << c.why;
    }
    NewGame(1);
}
