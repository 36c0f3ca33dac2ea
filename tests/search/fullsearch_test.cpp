// The full search: mates at their distance and through the table, the drawing rules, stopping and limits.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "eval/eval.h"
#include "search/fullsearch.h"
#include "search/search.h"
#include "tests/support/test_support.h"

static FullInfo last_info;
static std::string last_line;
static int report_count = 0;

static void Record(const FullInfo& info) {
    last_info = info;
    last_line.clear();
    for (int i = 0; i < info.pv_length; ++i) last_line += std::string(i ? " " : "") + MoveToText(info.pv[i]);
    ++report_count;
}

static FullHooks hooks;

class FullSearchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        FullNewGame();
        hooks = FullHooks{Record, nullptr};
        report_count = 0;
    }
    void TearDown() override { NewGame(1); }
    static std::string Think(int depth) {
        FullLimits limits;
        limits.depth = depth;
        return MoveToText(FullThink(limits, hooks).move);
    }
};

struct MateCase {
    const char* fen;
    int depth;
    const char* move;  // "" when several moves mate as fast
    int mate_in;       // moves, negative when the side to move is mated
};
// One case a line.
// clang-format off
static const MateCase mate_cases[] = {
    {"k7/8/8/8/8/8/8/1Q2K3 w - - 0 1", 4, "b1b7", 1},
    {"8/8/8/3k4/8/8/8/1Q2K3 w - - 0 1", 7, "", 3},
    {"3k4/8/8/8/8/8/8/R3K2R w - - 0 1", 10, "", 4},
    {"8/8/8/3k4/4Q3/8/8/4K3 b - - 1 1", 6, "", -2},
    {"k7/8/8/8/8/8/8/1Q2K3 w - - 99 80", 4, "b1b7", 1},  // the mate counts though the clock runs out with it
};
// clang-format on

TEST_F(FullSearchTest, MatesAtTheirDistance) {
    for (const MateCase& c : mate_cases) {
        SetUpFen(c.fen);
        FullNewGame();
        const std::string move = Think(c.depth);
        if (*c.move) {
            EXPECT_EQ(move, c.move) << c.fen;
        }
        EXPECT_EQ(MateInMoves(last_info.score), c.mate_in) << c.fen << " line " << last_line;
        EXPECT_EQ(last_info.depth, c.depth) << c.fen;
    }
}

TEST_F(FullSearchTest, MateScoresStayRightThroughTheTable) {
    SetUpFen("8/8/8/3k4/8/8/8/1Q2K3 w - - 0 1");
    Think(7);
    ASSERT_EQ(MateInMoves(last_info.score), 3) << last_line;
    // The same search again reads the table it wrote, from the same ply.
    Think(7);
    EXPECT_EQ(MateInMoves(last_info.score), 3) << last_line;
    // Two plies on, the entries written two plies deep are read at the root.
    const std::string line = last_line;
    PlayMoves(line.substr(0, line.find(' ', line.find(' ') + 1)));
    Think(3);
    EXPECT_EQ(MateInMoves(last_info.score), 2) << "after " << line;
}

TEST_F(FullSearchTest, StalemateIsADraw) {
    // Stalemated already: no move, and nothing to report.
    SetUpFen("1rr4k/8/8/8/8/8/8/K7 w - - 0 1");
    EXPECT_EQ(FullThink(FullLimits(), hooks).move.id, 0u);
    EXPECT_EQ(report_count, 0);
    // White's one move, a pawn ahead, leaves Black without a move.
    SetUpFen("k7/1p6/pP5P/P7/1p6/1Pp5/2P5/K7 w - - 0 1");
    EXPECT_EQ(Think(4), "h6h7");
    EXPECT_EQ(last_info.score, 0);
}

struct RepetitionCase {
    const char* fen;
    const char* moves;
    int drawn;  // whether Black, to move, repeats with a7a8 for a draw
};
static const RepetitionCase repetition_cases[] = {
    // A queen down, the third time is welcome; the second is not yet a draw.
    {"r3k3/8/8/8/8/8/8/3QK2R w - - 0 1", "h1h2 a8a7 h2h1 a7a8 h1h2 a8a7 h2h1", 1},
    {"r3k3/8/8/8/8/8/8/3QK2R w - - 0 1", "h1h2 a8a7 h2h1", 0},
    // A queen up, never.
    {"r3k2q/8/8/8/8/8/8/4K2R w - - 0 1", "h1h2 a8a7 h2h1 a7a8 h1h2 a8a7 h2h1", 0},
};

TEST_F(FullSearchTest, ThirdRepetitionCountsTheGameLineBeforeTheRoot) {
    for (const RepetitionCase& c : repetition_cases) {
        SetUpFen(c.fen);
        PlayMoves(c.moves);
        const std::string move = Think(4);
        if (c.drawn) {
            EXPECT_EQ(move, "a7a8") << c.fen << " after " << c.moves;
            EXPECT_EQ(last_info.score, 0) << c.fen << " after " << c.moves;
        } else {
            EXPECT_NE(last_info.score, 0) << c.fen << " after " << c.moves;
        }
    }
}

TEST_F(FullSearchTest, FiftyMoveRuleDrawsAtAHundredPlies) {
    SetUpFen("4k3/8/8/8/8/8/8/R3K3 w - - 99 60");
    Think(4);
    EXPECT_EQ(last_info.score, 0);
    SetUpFen("4k3/8/8/8/8/8/8/R3K3 w - - 0 60");
    Think(4);
    EXPECT_GT(last_info.score, 300);
}

static int StopAtOnce() { return 1; }

TEST_F(FullSearchTest, StoppedSearchStillAnswersALegalMoveAndLeavesThePosition) {
    SetUpFen("r1bqkb1r/pppp1ppp/8/4p3/2B1P3/8/PPPP1nPP/RNBQK1NR w KQkq - 0 1");
    const Snapshot before = TakeSnapshot();
    hooks.poll = StopAtOnce;
    FullLimits limits;
    limits.infinite = true;
    const Move move = FullThink(limits, hooks).move;
    EXPECT_LE(FullNodes(), 512);
    EXPECT_TRUE(TakeSnapshot() == before);
    EXPECT_TRUE(IsLegalMove(move)) << MoveToText(move);
}

TEST_F(FullSearchTest, NodeLimitIsExact) {
    NewGame(1);
    FullLimits limits;
    limits.nodes = 3000;
    const Move move = FullThink(limits, hooks).move;
    EXPECT_EQ(FullNodes(), 3000);
    EXPECT_TRUE(IsLegalMove(move));
    EXPECT_GT(report_count, 0);
}

TEST_F(FullSearchTest, PonderMoveIsTheLegalReply) {
    NewGame(1);
    FullLimits limits;
    limits.depth = 4;
    const FullResult result = FullThink(limits, hooks);
    const Move move = result.move, ponder = result.ponder;
    ASSERT_TRUE(MakeMove(move));
    EXPECT_TRUE(IsLegalMove(ponder)) << MoveToText(ponder);
    TakeBack();
}

// Crowds of royal pieces, queens and interlocked pawns: a capture search without restraint never ends here.
static const char* const crowded_positions[] = {
    "kkkkkkkk/kkkkkkkk/8/8/8/8/KKKKKKKK/KKKKKKKK w - - 0 1",
    "4k3/8/pppppppp/PPPPPPPP/pppppppp/PPPPPPPP/8/4K3 w - - 0 1",
    "qqqqkqqq/qqqqqqqq/8/8/8/8/QQQQQQQQ/QQQQKQQQ w - - 0 1",
    "kkkkkkkk/pppppppp/PPPPPPPP/kkkkkkkk/KKKKKKKK/pppppppp/PPPPPPPP/KKKKKKKK b - - 0 1",
};

// The ponder switch: the driver's poll reports the hit, and from then on a ponder search runs on
// the plan (here 5,000 nodes); a search whose limits do not ponder never looks at the switch.
static int polls = 0;
static int HitAtOnce() {
    if (++polls == 1) FullPonderHit();
    return polls > 200;  // the driver's stop, long after the plan
}

TEST_F(FullSearchTest, APonderHitRunsOnThePlanFromTheHit) {
    const struct {
        bool ponder;
        bool on_plan;
    } cases[] = {{true, true}, {false, false}};
    for (const auto& c : cases) {
        NewGame(1);
        FullLimits plan;
        plan.nodes = 5000;
        SetFullPonder(&plan);
        EXPECT_TRUE(FullPondering());
        FullLimits limits;
        limits.infinite = true;
        limits.ponder = c.ponder;
        polls = 0;
        const FullResult result = FullThink(limits, FullHooks{nullptr, HitAtOnce, nullptr});
        EXPECT_FALSE(FullPondering()) << "the hit clears the switch";
        EXPECT_TRUE(IsLegalMove(result.move));
        if (c.on_plan) {
            EXPECT_GE(result.nodes, 5000) << "the plan's nodes";
            EXPECT_LT(result.nodes, 6000) << "then it stops";
        } else {
            EXPECT_GT(polls, 200) << "only the driver's stop ends a search that does not ponder";
        }
    }
    SetFullPonder(nullptr);
    EXPECT_FALSE(FullPondering());
}

TEST_F(FullSearchTest, CrowdedPositionsAnswerWithinTheTimeAsked) {
    for (const char* fen : crowded_positions) {
        SetUpFen(fen);
        FullLimits limits;
        limits.soft_ms = limits.hard_ms = 100;
        const uint32_t start = GetTicks();
        const Move move = FullThink(limits, hooks).move;
        const uint32_t elapsed = GetTicks() - start;
        EXPECT_LT(elapsed, 600u) << fen;  // the stop is honoured, with room for a slow build
        EXPECT_TRUE(IsLegalMove(move)) << fen;
    }
}

TEST_F(FullSearchTest, SearchSwitchesByName) {
    EXPECT_TRUE(SetSearchSwitches("-lmr -nullmove,+see"));
    EXPECT_EQ(search_switches[SWITCH_LMR].on, 0);
    EXPECT_EQ(search_switches[SWITCH_NULL_MOVE].on, 0);
    EXPECT_EQ(search_switches[SWITCH_SEE].on, 1);
    EXPECT_FALSE(SetSearchSwitches("lmr -nonsense"));
    EXPECT_EQ(search_switches[SWITCH_LMR].on, 1);
    EXPECT_TRUE(SetSearchSwitches("nullmove"));
    for (const SearchSwitch& entry : search_switches) EXPECT_EQ(entry.on, 1) << entry.name;
    EXPECT_TRUE(SetSearchSwitches("-all table"));
    for (const SearchSwitch& entry : search_switches)
        EXPECT_EQ(entry.on, &entry == &search_switches[SWITCH_TABLE]) << entry.name;
    EXPECT_TRUE(SetSearchSwitches("all"));
    for (const SearchSwitch& entry : search_switches) EXPECT_EQ(entry.on, 1) << entry.name;
}

TEST_F(FullSearchTest, SearchParamsAllOrNone) {
    std::string why;
    ASSERT_TRUE(SetSearchParams("rfp_margin=70,lmp_base=5\tnull_divisor=300", &why)) << why;
    EXPECT_EQ(search_param_values[PARAM_RFP_MARGIN], 70);
    EXPECT_EQ(search_param_values[PARAM_LMP_BASE], 5);
    EXPECT_EQ(search_param_values[PARAM_NULL_DIVISOR], 300);
    EXPECT_EQ(search_param_values[PARAM_SEE_QUIET], search_params[PARAM_SEE_QUIET].fallback);
    struct Refusal {
        const char* text;
        const char* why;
    };
    const Refusal refusals[] = {
        {"rfp_margin=70 nonsense=3", "an unknown parameter nonsense"},
        {"rfp_margin", "rfp_margin takes a whole number from 20 to 250"},
        {"rfp_margin=", "rfp_margin takes a whole number from 20 to 250"},
        {"rfp_margin=7.5", "rfp_margin takes a whole number from 20 to 250"},
        {"rfp_margin=19", "rfp_margin takes a whole number from 20 to 250"},
        {"lmr_divisor=99999999999999999999", "lmr_divisor takes a whole number from 100 to 500"},
    };
    for (const Refusal& r : refusals) {
        EXPECT_FALSE(SetSearchParams(r.text, &why)) << r.text;
        EXPECT_EQ(why, r.why) << r.text;
        EXPECT_EQ(search_param_values[PARAM_RFP_MARGIN], 70) << r.text << " changed nothing";
    }
    // The defaults search the same tree as before the parameters could be set.
    ASSERT_TRUE(SetSearchParams("", &why));
    for (int i = 0; i < PARAM_COUNT; ++i) EXPECT_EQ(search_param_values[i], search_params[i].fallback);
}

static std::vector<FullInfo> reported;
static std::vector<std::vector<Move>> reported_lines;
static void RecordEvery(const FullInfo& info) {
    reported.push_back(info);
    reported_lines.emplace_back(info.pv, info.pv + info.pv_length);
}

// Line k is the best move once the first moves of the lines before it are left out: every line is
// legal to its end, the lines of a depth come best first and never share a first move.
TEST_F(FullSearchTest, MultiPvLinesAreLegalSortedAndDistinct) {
    SetUpFen("r2qkb1r/pp1b1ppp/2n1pn2/3p4/3P4/2NBPN2/PP3PPP/R1BQK2R w KQkq - 0 8");
    reported.clear();
    reported_lines.clear();
    FullLimits limits;
    limits.depth = 6;
    limits.lines = 4;
    const Move best = FullThink(limits, FullHooks{RecordEvery, nullptr, nullptr}).move;
    ASSERT_EQ(reported.size(), size_t(6 * 4));
    for (size_t i = 0; i < reported.size(); ++i) {
        const FullInfo& info = reported[i];
        EXPECT_EQ(info.line, int(i % 4) + 1);
        if (info.line > 1) {
            EXPECT_LE(info.score, reported[i - 1].score) << "depth " << info.depth;
            for (size_t j = i - size_t(info.line - 1); j < i; ++j)
                EXPECT_NE(reported_lines[j][0].id, reported_lines[i][0].id) << "depth " << info.depth;
        }
        int played = 0;
        for (const Move move : reported_lines[i]) {
            ASSERT_TRUE(IsListedMove(move)) << "depth " << info.depth << " line " << info.line << " move " << played;
            MakeMove(move);
            ++played;
        }
        for (; played > 0; --played) TakeBack();
    }
    EXPECT_EQ(best.id, reported_lines[reported.size() - 4][0].id) << "the move played is the first line's";
    // searchmoves: only the moves asked for.
    limits.lines = 1;
    limits.root_moves = {GeneratedMove("a2a3").id, GeneratedMove("h2h3").id};
    const Move restricted = FullThink(limits, hooks).move;
    EXPECT_TRUE(restricted.id == limits.root_moves[0] || restricted.id == limits.root_moves[1])
        << MoveToText(restricted);
}

// The capture line to a quiet position: what it takes, and that nothing else is touched.
struct QuietCase {
    const char* fen;
    const char* line;
    const char* why;
};
static const QuietCase quiet_cases[] = {
    {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", "", "nothing to take"},
    {"4k3/8/8/3q4/8/8/8/3RK3 w - - 0 1", "d1d5", "a queen for nothing"},
    {"4k3/8/2p5/3q4/8/8/8/3RK3 w - - 0 1", "d1d5 c6d5", "the queen, and the pawn takes back"},
    {"4k3/8/2p5/3r4/8/8/8/3QK3 w - - 0 1", "", "a defended rook is not worth the queen"},
};

static std::string QuietLineText() {
    Move pv[PLY_CAPACITY];
    const int length = FullQuietLine(pv, PLY_CAPACITY);
    std::string line;
    for (int i = 0; i < length; ++i) line += std::string(i ? " " : "") + MoveToText(pv[i]);
    return line;
}

TEST_F(FullSearchTest, QuietLineTakesWhatPays) {
    for (const QuietCase& c : quiet_cases) {
        ASSERT_TRUE(SetUpFen(c.fen)) << c.fen;
        const Snapshot before = TakeSnapshot();
        const int64_t table_writes = FullHashfull();
        EXPECT_EQ(QuietLineText(), c.line) << c.why;
        EXPECT_TRUE(TakeSnapshot() == before) << c.why;
        EXPECT_EQ(FullHashfull(), table_writes) << c.why;
        EXPECT_TRUE(search_switches[SWITCH_TABLE].on) << c.why;
    }
}

// With the net, after a search of another position: the line starts from this position's
// accumulators, not the last search's (the test build checks each against a fresh one).
TEST_F(FullSearchTest, QuietLineWithTheNetAfterASearchElsewhere) {
    ASSERT_EQ(LoadNnue(TestData("nnue-test.nnue").c_str()), nullptr);
    nnue_enabled = 1;
    for (const QuietCase& c : quiet_cases) {
        ASSERT_TRUE(SetUpFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"));
        FullLimits limits;
        limits.depth = 3;
        FullThink(limits, FullHooks{});
        ASSERT_TRUE(SetUpFen(c.fen)) << c.fen;
        EXPECT_EQ(QuietLineText(), c.line) << c.why;
    }
    nnue_enabled = nnue_loaded = 0;
}
