// The SPRT on pairs of games: its arithmetic, its bounds, how pairs are formed, where it stops, and
// how often it is wrong.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "tools/match/match.h"

// The expected values were computed once by a short Python script, apart from this code: empty
// cells raised to 1e-3, the multiplier of each constrained distribution found by 2,000 bisections
// of its interval, both distributions checked to sum to 1 and to have the mean asked, then
// LLR = sum n[i] log(q1[i] / q0[i]).
TEST(MatchSprtTest, LlrOfPentanomialCounts) {
    const struct {
        int counts[PAIR_CELLS];
        double elo0, elo1, llr;
    } cases[] = {
        {{10, 50, 100, 60, 12}, 0, 10, 0.4940565050675234}, {{12, 60, 100, 50, 10}, 0, 10, -1.3821073471847654},
        {{0, 3, 10, 5, 0}, 0, 5, 0.1130857749012846},       {{100, 400, 1000, 420, 110}, -10, 0, 6.900711498407377},
        {{0, 0, 7, 0, 0}, 0, 10, -0.19856321822913334},     {{0, 0, 0, 0, 3}, 0, 10, 0.08516030260136132},
        {{5, 0, 0, 0, 20}, 0, 50, 1.9008577349057534},      {{300, 2000, 5000, 2100, 320}, 0, 2, 1.4294788573841384},
        {{1, 1, 1, 1, 1}, -3, 7, -0.0016565513508682642},
    };
    for (const auto& c : cases) {
        const double llr = PentanomialLlr(c.counts, c.elo0, c.elo1);
        EXPECT_NEAR(llr, c.llr, 1e-9 * (1 + std::fabs(c.llr)))
            << c.counts[0] << " " << c.counts[1] << " " << c.counts[2] << " " << c.counts[3] << " " << c.counts[4]
            << " for elo " << c.elo0 << " against " << c.elo1;
    }
    EXPECT_NEAR(ScoreOfElo(0), 0.5, 1e-15);
    EXPECT_NEAR(ScoreOfElo(400), 10.0 / 11, 1e-15);
    EXPECT_NEAR(ScoreOfElo(-400), 1.0 / 11, 1e-15);
}

TEST(MatchSprtTest, WordsAndBounds) {
    const struct {
        const char* words;
        const char* why;  // "" when they read
        double lower, upper;
    } cases[] = {
        {"elo0=0 elo1=10", "", -2.9444389791664403, 2.9444389791664403},
        {"elo1=0 elo0=-10 alpha=0.05 beta=0.1", "", -2.251291798606495, 2.8903717578961645},
        {"elo0=10 elo1=0", "--sprt needs elo0 below elo1", 0, 0},
        {"elo0=5 elo1=5", "--sprt needs elo0 below elo1", 0, 0},
        {"elo0=0", "--sprt needs both elo0= and elo1=", 0, 0},
        {"", "--sprt needs both elo0= and elo1=", 0, 0},
        {"elo0=0 elo1=10 alpha=0", "--sprt needs alpha and beta between 0 and 0.5", 0, 0},
        {"elo0=0 elo1=10 beta=0.5", "--sprt needs alpha and beta between 0 and 0.5", 0, 0},
        {"elo0=0 elo1=10 alpha=-0.1", "--sprt needs alpha and beta between 0 and 0.5", 0, 0},
        {"elo0=0 elo1=10 gamma=0.1", "--sprt takes elo0=, elo1=, alpha= and beta=, not gamma=0.1", 0, 0},
        {"elo0=0 elo1", "--sprt takes elo0=, elo1=, alpha= and beta=, not elo1", 0, 0},
        {"elo0=0 elo1=ten", "--sprt elo1 needs a number, not \"ten\"", 0, 0},
        {"elo0=0 elo1=nan", "--sprt elo1 needs a number, not \"nan\"", 0, 0},
        {"elo0=0 elo1=5000", "--sprt takes Elo from -1000 to 1000", 0, 0},
    };
    for (const auto& c : cases) {
        std::vector<std::string> words;
        std::string text = c.words, why;
        for (size_t at = 0, space; at < text.size(); at = space + 1) {
            space = text.find(' ', at);
            if (space == std::string::npos) space = text.size();
            words.push_back(text.substr(at, space - at));
        }
        SprtBounds bounds;
        EXPECT_EQ(ReadSprtWords(words, &bounds, &why), c.why[0] == 0) << c.words;
        EXPECT_EQ(why, c.why) << c.words;
        if (c.why[0]) continue;
        EXPECT_NEAR(LowerLlrBound(bounds), c.lower, 1e-12) << c.words;
        EXPECT_NEAR(UpperLlrBound(bounds), c.upper, 1e-12) << c.words;
    }
}

// Games 2k and 2k + 1 (from 0) are a pair, complete once both have ended, in either order; a pair
// with a game that has no result is dropped.
TEST(MatchSprtTest, PairsAreFormedByOpening) {
    Sprt sprt;
    sprt.bounds.elo0 = 0;
    sprt.bounds.elo1 = 10;
    const struct {
        int game, points;
        bool completes;
        int pairs;
    } steps[] = {
        {1, 2, false, 0},  // the second game of the first opening ends first
        {2, 0, false, 0},  // a game of the second opening
        {0, 1, true, 1},  // the first pair: 1 + 2 points
        {5, NO_RESULT, false, 1},  // the third pair loses a game
        {4, 2, false, 1},  // so it never completes
        {3, 0, true, 2},  // the second pair: 0 + 0
        {7, 2, false, 2},         {6, 2, true, 3},  // the fourth: 2 + 2
    };
    for (const auto& step : steps) {
        EXPECT_EQ(AddPairGame(&sprt, step.game, step.points), step.completes) << "game " << step.game;
        EXPECT_EQ(sprt.pairs, step.pairs) << "game " << step.game;
    }
    const int expected[PAIR_CELLS] = {1, 0, 0, 1, 1};
    for (int cell = 0; cell < PAIR_CELLS; ++cell) EXPECT_EQ(sprt.counts[cell], expected[cell]) << "cell " << cell;
    EXPECT_NEAR(sprt.llr, PentanomialLlr(expected, 0, 10), 1e-12);
    char llr[16];
    snprintf(llr, sizeof(llr), "%.2f", sprt.llr);
    EXPECT_EQ(SprtLine(sprt), "3 pairs, pentanomial 1 0 0 1 1, LLR " + std::string(llr) + " (-2.94, 2.94)");
}

// A sweep crosses the upper bound and a run of drawn pairs the lower, each at the first pair whose
// LLR reaches it, and not before.
TEST(MatchSprtTest, StopsAtEachBound) {
    const struct {
        int points_a_game;
        int decision, pairs;
    } cases[] = {
        {2, SPRT_H1, 8},  // 0.42 a pair against elo1 = 200: 2.93 after seven
        {1, SPRT_H0, 5},  // -0.73 a pair: -2.92 after four
        {0, SPRT_H0, 5},  // -0.73 a pair for lost pairs too
    };
    for (const auto& c : cases) {
        Sprt sprt;
        sprt.bounds.elo0 = 0;
        sprt.bounds.elo1 = 200;
        int pairs = 0;
        while (sprt.decision == SPRT_GOING && pairs < 100) {
            AddPairGame(&sprt, 2 * pairs, c.points_a_game);
            AddPairGame(&sprt, 2 * pairs + 1, c.points_a_game);
            ++pairs;
            if (sprt.decision == SPRT_GOING) {
                EXPECT_GT(sprt.llr, LowerLlrBound(sprt.bounds)) << c.points_a_game;
                EXPECT_LT(sprt.llr, UpperLlrBound(sprt.bounds)) << c.points_a_game;
            }
        }
        EXPECT_EQ(sprt.decision, c.decision) << c.points_a_game << " points a game";
        EXPECT_EQ(sprt.pairs, c.pairs) << c.points_a_game << " points a game";
    }
}

// The pairs of a true Elo as two independent games with this draw ratio, as cumulative chances.
static void PairChances(double elo, double draws, double cumulative[PAIR_CELLS]) {
    const double score = ScoreOfElo(elo), win = score - draws / 2, loss = 1 - score - draws / 2;
    const double game[3] = {loss, draws, win};
    double cells[PAIR_CELLS] = {0};
    for (int first = 0; first < 3; ++first)
        for (int second = 0; second < 3; ++second) cells[first + second] += game[first] * game[second];
    double sum = 0;
    for (int cell = 0; cell < PAIR_CELLS; ++cell) cumulative[cell] = sum += cells[cell];
}

// One SPRT of [0, 10] at alpha = beta = 0.05 on pairs drawn from these chances, to its end or
// 100,000 pairs.
static int SimulatedSprt(const double cumulative[PAIR_CELLS], uint64_t* state) {
    Sprt sprt;
    sprt.bounds.elo0 = 0;
    sprt.bounds.elo1 = 10;
    for (int pair = 0; pair < 100000 && sprt.decision == SPRT_GOING; ++pair) {
        *state = *state * 6364136223846793005ULL + 1442695040888963407ULL;
        const double draw = double(*state >> 11) / 9007199254740992.0;
        int cell = 0;
        while (cell < PAIR_CELLS - 1 && draw >= cumulative[cell]) ++cell;
        // Both games of the pair at once: a loss and cell points, or half each.
        AddPairGame(&sprt, 2 * pair, cell / 2);
        AddPairGame(&sprt, 2 * pair + 1, cell - cell / 2);
    }
    return sprt.decision;
}

// How many of 2,000 runs at this true Elo end with this decision.
static int SimulatedDecisions(double elo, int decision, uint64_t seed) {
    double cumulative[PAIR_CELLS];
    PairChances(elo, 0.4, cumulative);
    int count = 0;
    for (int run = 0; run < 2000; ++run) count += SimulatedSprt(cumulative, &seed) == decision;
    return count;
}

// At a true Elo of elo0 the test accepts H1 at most alpha + 2 % of the time; and not never, which
// a sign turned the wrong way would give.
TEST(MatchSprtTest, AtElo0H1IsRarelyAccepted) {
    const int wrong = SimulatedDecisions(0, SPRT_H1, 12345);
    EXPECT_LE(wrong, 2000 * (0.05 + 0.02));
    EXPECT_GE(wrong, 2000 * 0.01);
}

// And at elo1 it accepts H0 at most beta + 2 % of the time.
TEST(MatchSprtTest, AtElo1H0IsRarelyAccepted) {
    const int wrong = SimulatedDecisions(10, SPRT_H0, 54321);
    EXPECT_LE(wrong, 2000 * (0.05 + 0.02));
    EXPECT_GE(wrong, 2000 * 0.01);
}
