// The full search's evaluation: its trace adds up to it, it is symmetric between the colours, and each
// term counts what it says.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "eval/eval.h"
#include "tests/support/test_support.h"
#include "tools/match/match.h"

// Every position of the games in the collection, in order.
static std::vector<Position> GamePositions() {
    std::vector<Position> positions;
    for (const std::vector<std::string>& game : ReadPgnGames(TestData("knightmate-games.pgn"))) {
        GameLine line;
        // Every game gets a new line from the initial position, so a game that broke off cannot
        // affect the next.
        StartLine(&line, InitialPosition());
        for (const std::string& san : game) {
            // The word is read against the position before the move, so reading has to come before
            // PlayLine changes it.
            const uint32_t move = ReadSan(line.position, san);
            // A move of 0 means the word could not be read. The rest of that game is dropped,
            // since later words would refer to a position never reached, but the positions already
            // gathered stay.
            if (!move) break;
            PlayLine(&line, move);
            // Stored after the move is played, so the initial position itself is not added at the
            // start of each game.
            positions.push_back(line.position);
        }
    }
    return positions;
}

// Flips a copy, so the caller still has the original to print when the scores differ.
static Position Flipped(const Position& position) {
    Position flipped = position;
    FlipPosition(&flipped);
    return flipped;
}

// Rebuilds the score from the trace alone: each coefficient times its middle-game and endgame
// weight, summed and then blended by the phase. The coefficients are White's counts less Black's,
// so the result is from White's side whoever is to move.
static int TracedWhiteScore() {
    FullTrace trace;
    TraceFullEvaluation(&trace);
    int64_t mg = 0, eg = 0;
    for (int i = 0; i < FW_COUNT; ++i) {
        // The cast comes before the multiplication, so the product is formed in 64 bits as well as
        // the sum.
        mg += int64_t(trace.coefficient[i]) * full_weights[i].mg;
        eg += int64_t(trace.coefficient[i]) * full_weights[i].eg;
    }
    return TaperFull(mg, eg, trace.phase);
}

// Ties the trace to the evaluator: a term added to one but not to the other shows up as a mismatch
// in positions where it counts.
TEST(FullEvalTest, TraceAddsUpToTheScoreInEveryGamePosition) {
    InitFullEval();
    const std::vector<Position> positions = GamePositions();
    // Without a floor on the number of positions, a collection that failed to load would let the
    // loop pass having compared nothing.
    ASSERT_GT(positions.size(), 10000u);
    int mismatches = 0;
    for (const Position& position : positions) {
        // FullEvaluate, the trace and side_to_move all work on the global board, so the position
        // must be placed before any of them is used.
        PlacePosition(position);
        const int score = FullEvaluate();
        // FullEvaluate scores for the side to move and the trace for White, so the sign turns when
        // Black is to move: a score of 30 for Black must match a trace of -30. The counter rises
        // only on a mismatch, and only the first five are printed while the rest are still
        // counted.
        if (TracedWhiteScore() != (side_to_move == WHITE ? score : -score) && ++mismatches <= 5)
            ADD_FAILURE() << WriteFen(position, 'N');
    }
    EXPECT_EQ(mismatches, 0);
    // Puts the global board back to the start, so later tests do not inherit the last position.
    NewGame(1);
}

TEST(FullEvalTest, FlippedPositionsScoreAlikeInEveryGamePosition) {
    InitFullEval();
    int mismatches = 0;
    for (const Position& position : GamePositions()) {
        PlacePosition(position);
        const int score = FullEvaluate();
        PlacePosition(Flipped(position));
        // The flip swaps the colours and the turn together, so the score for the side to move must
        // be equal, with no change of sign.
        if (FullEvaluate() != score && ++mismatches <= 5) ADD_FAILURE() << WriteFen(position, 'N');
    }
    EXPECT_EQ(mismatches, 0);
    NewGame(1);
}

// The flip itself, on positions with castling rights and an en-passant square.
static const char* const mirrored_pairs[][2] = {
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
     "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1"},
    {"4k3/1p6/8/3P4/8/8/6R1/4K3 w - - 0 1", "4k3/6r1/8/8/3p4/8/1P6/4K3 b - - 0 1"},
    {"r1b1k2r/pp3ppp/2n5/3q4/8/2B5/PP3PPP/R2QK2R b KQkq - 0 1",
     "r2qk2r/pp3ppp/2b5/8/3Q4/2N5/PP3PPP/R1B1K2R w KQkq - 0 1"},
    {"4k3/8/8/8/3pP3/8/8/R3K3 b Q e3 0 1", "r3k3/8/8/3Pp3/8/8/8/4K3 w q e6 0 1"},
};

// Both halves of a pair are written out as text, so this check of symmetry does not rely on
// FlipPosition.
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

// What one term counts, White's count less Black's, whatever the weights.
struct CountCase {
    const char* fen;
    // A term's first index plus an offset within its family. For pawn terms the offset is the rank
    // counted from zero, so a pawn on d5 uses FW_PASSED + 4; for royal mobility it is the number
    // of jumps, so the corner uses + 2.
    int index;
    // Negative when the feature is Black's: the black royal piece with eight jumps gives -1.
    int count;
    const char* why;
};
// One position may serve several rows, since a single piece feeds several terms: the lone d5 pawn
// counts 1 as passed and 3 for its free path.
static const CountCase count_cases[] = {
    {"4k3/8/8/3P4/8/8/8/4K3 w - - 0 1", FW_PASSED + 4, 1, "a passed pawn on d5"},
    {"4k3/3p4/8/3P4/8/8/8/4K3 w - - 0 1", FW_PASSED + 4, 0, "a pawn facing one on its file is not passed"},
    {"4k3/8/8/3P4/8/8/8/4K3 w - - 0 1", FW_PASSED_FREE, 3, "its path is free, three ranks beyond the second"},
    {"4k3/8/3n4/3P4/8/8/8/4K3 w - - 0 1", FW_PASSED_BLOCKED, 3, "a commoner blocks it"},
    {"4k3/8/8/3P4/8/8/8/4K3 w - - 0 1", FW_PASSED_ENEMY_ROYAL, 3, "the black royal piece is one jump from d6"},
    {"4k3/8/8/8/8/3P4/3P4/4K3 w - - 0 1", FW_DOUBLED, 1, "doubled pawns count the rear one"},
    {"4k3/8/8/8/8/8/P1P5/4K3 w - - 0 1", FW_ISOLATED, 2, "two isolated pawns"},
    {"4k3/8/8/1p6/1P1P4/2P5/8/4K3 w - - 0 1", FW_BACKWARD, 1, "c3 is behind b4 and d4, and b5 holds its stop square"},
    {"4k3/8/8/8/2PP4/8/8/4K3 w - - 0 1", FW_PHALANX + 3, 2, "two pawns side by side on the fourth rank"},
    {"4k3/8/8/8/3P4/2P5/8/4K3 w - - 0 1", FW_CONNECTED + 3, 1, "d4 is defended by c3"},
    {"4k3/p7/8/8/8/8/1P6/3RK3 w - - 0 1", FW_ROOK_OPEN, 1, "a rook on an open file"},
    {"4k3/3p4/8/8/8/8/8/3RK3 w - - 0 1", FW_ROOK_HALF_OPEN, 1, "a rook on a half-open file"},
    {"4k3/8/8/8/8/8/8/2BBK3 w - - 0 1", FW_BISHOP_PAIR, 1, "the bishop pair"},
    {"4k3/8/8/3N4/2P5/8/8/4K3 w - - 0 1", FW_OUTPOST, 1, "a commoner on an outpost"},
    {"4k3/8/8/2p5/1P1N4/8/8/4K3 w - - 0 1", FW_PAWN_THREAT, -1, "a black pawn attacks the commoner"},
    {"3nk3/8/8/8/8/8/8/3RK3 w - - 0 1", FW_HANGING, 1, "the rook attacks a commoner nothing defends"},
    {"7k/8/8/8/8/8/8/R3K3 w - - 0 1", FW_SAFE_CHECK + 2, 1, "the rook can check from a8, where nothing defends"},
    {"8/8/8/4k3/8/8/8/K7 w - - 0 1", FW_ROYAL_MOBILITY + 2, 1, "a royal piece in the corner has two jumps"},
    {"8/8/8/4k3/8/8/8/K7 w - - 0 1", FW_ROYAL_MOBILITY + 8, -1, "a royal piece in the centre has eight"},
    {"4k3/8/8/8/8/8/r7/4K3 w - - 0 1", FW_TEMPO, 1, "White to move"},
    {"4k3/8/8/8/8/8/r7/4K3 b - - 0 1", FW_TEMPO, -1, "Black to move"},
};

TEST(FullEvalTest, EachTermCountsWhatItSays) {
    InitFullEval();
    FullTrace trace;
    for (const CountCase& c : count_cases) {
        // Stops the test if the position is refused, because the trace would then describe some
        // other board.
        ASSERT_TRUE(SetUpFen(c.fen)) << c.fen;
        TraceFullEvaluation(&trace);
        EXPECT_EQ(trace.coefficient[c.index], c.count) << c.why;
    }
    NewGame(1);
}

struct PhaseCase {
    const char* fen;
    int phase;
    const char* why;
};
// The rows fit a queen at 4, a rook at 2 and a commoner or bishop at 1: queen and three pieces of
// the second row type aside, 4 + 2 + 2 gives 8, and 2 + 1 + 1 + 2 gives 6. Both colours add to the
// same sum, and the last row checks its upper limit.
static const PhaseCase phase_cases[] = {
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", FULL_PHASE_MAX, "the start"},
    {"4k3/pppppppp/8/8/8/8/PPPPPPPP/4K3 w - - 0 1", 0, "pawns alone"},
    {"4k3/8/8/8/8/8/8/2QRK2r b - - 0 1", 8, "queen and rooks"},
    {"4k3/p7/8/8/8/8/P7/R1N1Kbr1 w - - 0 1", 6, "commoner, bishop and rooks"},
    {"qqqqkqqq/8/8/8/8/8/8/QQQQKQQQ w - - 0 1", FULL_PHASE_MAX, "promoted queens count no further than the start"},
};

// Reads the phase from the trace, the same value TracedWhiteScore passes to TaperFull.
TEST(FullEvalTest, PhaseCountsThePieces) {
    InitFullEval();
    FullTrace trace;
    for (const PhaseCase& c : phase_cases) {
        ASSERT_TRUE(SetUpFen(c.fen)) << c.fen;
        TraceFullEvaluation(&trace);
        EXPECT_EQ(trace.phase, c.phase) << c.why;
    }
    NewGame(1);
}

TEST(FullEvalTest, PrintoutEndsWithTheScore) {
    InitFullEval();
    SetUpFen("r1b1k2r/pp3ppp/2n5/3q4/8/2B5/PP3PPP/R2QK2R b KQkq - 0 1");
    // Taken before printing, from a separate call, so the printout is compared with the
    // evaluator's own result. Black is to move here, so the score is Black's.
    const int score = FullEvaluate();
    const std::string text = CaptureOutput(PrintFullEvaluation);
    // Each weight group must appear by name followed by a space, so a group added to the table but
    // not printed fails here.
    for (const FullWeightGroup& group : full_weight_groups)
        EXPECT_NE(text.find(std::string(group.name) + " "), std::string::npos) << group.name;
    EXPECT_NE(text.find(std::to_string(score) + " for the side to move"), std::string::npos) << text;
    NewGame(1);
}
