// The alpha-beta search and its draw, mate and table rules.
#include <gtest/gtest.h>

#include <cstring>

#include "eval/eval.h"
#include "search/search.h"
#include "tests/support/test_support.h"

// Searches as if the node stood at the given distance from the root.
static int SearchAt(int at_ply, int depth) {
    ply = at_ply;
    first_move[at_ply] = 0;
    follow_pv = 0;
    const int score = Search(depth, -INFINITE_SCORE, INFINITE_SCORE);
    ply = 0;
    return score;
}

TEST(SearchTest, MateStalemateAndTheFiftyMoveRule) {
    SetUpFen("7k/8/8/8/8/8/1q6/K7 w - - 0 1");
    EXPECT_EQ(SearchAt(3, 1), -9997);
    SetUpFen("1rr4k/8/8/8/8/8/8/K7 w - - 0 1");
    EXPECT_EQ(SearchAt(2, 2), 0);
    SetUpFen("4k3/8/8/8/8/8/8/Q3K3 w - - 100 60");
    EXPECT_EQ(SearchAt(0, 1), 0);
    SetUpFen("4k3/8/8/8/8/8/8/Q3K3 w - - 99 60");
    EXPECT_GT(SearchAt(0, 1), 500);
    // Mate is mate, even with the clock run out.
    SetUpFen("7k/8/8/8/8/8/1q6/K7 w - - 120 60");
    EXPECT_EQ(SearchAt(1, 3), -9999);
}

TEST(SearchTest, RepetitionScoresADrawBeforeAnyMoveIsGenerated) {
    SetUpFen("r3k3/8/8/8/8/8/8/R3K3 w - - 0 1");
    PlayMoves("a1a2 a8a7 a2a1 a7a8");
    EXPECT_EQ(CountRepetitions(), 1);
    ABnodes = 0;
    EXPECT_EQ(SearchAt(1, 3), 0);
    EXPECT_EQ(ABnodes, 1);
    EXPECT_EQ(pv_length[1], 1);
    // The root is searched whatever the game line holds.
    EXPECT_NE(SearchAt(0, 1), 0);
}

TEST(SearchTest, TheHorizonAnswersFromTheTableWithoutEvaluating) {
    NewGame(1);
    hply = 7;
    StoreTable(4321);
    hply = 3;
    qnodes = 0;
    EXPECT_EQ(SearchAt(0, 0), 4321);
    EXPECT_EQ(qnodes, 0);
    hply = 8;
    EXPECT_EQ(SearchAt(0, 0), 0);  // too early in the game line: evaluated afresh, and stored
    EXPECT_EQ(qnodes, 1);
    NewGame(1);
}

TEST(SearchTest, QuiesceStandsPatAndFailsHard) {
    SetUpFen("4k3/8/8/8/8/8/8/4K3 w - - 0 1");
    const int eval = Evaluate();
    ply = 0;
    EXPECT_EQ(Quiesce(eval - 10, eval, 5), eval);           // stand pat equal to beta: beta
    EXPECT_EQ(Quiesce(eval + 10, eval + 20, 5), eval + 10);  // no captures: alpha
    EXPECT_EQ(Quiesce(eval + 10, eval + 20, 0), eval);       // depth exhausted: the bare score
    max_qdepth = 0;
    qnodes = 0;
    ply = MAX_PLY - 1;
    EXPECT_EQ(Quiesce(-INFINITE_SCORE, INFINITE_SCORE, 5), eval);
    EXPECT_EQ(qnodes, 1);
    EXPECT_EQ(max_qdepth, 0);
    ply = 0;
}

TEST(SearchTest, FirstIterationFindsNoPrincipalVariationToFollow) {
    NewGame(1);
    memset(pv, 0, sizeof(pv));
    follow_pv = 1;
    ply = 0;
    Search(1, -INFINITE_SCORE, INFINITE_SCORE);
    EXPECT_EQ(follow_pv, 0);
    EXPECT_EQ(pv_length[0], 1);
}
