// The full search's exchange evaluation with Knightmate's pieces, and the order of the moves.
#include <gtest/gtest.h>

#include <cstring>

#include "search/fullsearch.h"
#include "tests/support/test_support.h"

struct ExchangeCase {
    const char* fen;
    const char* move;
    int value;
};
static const ExchangeCase exchange_cases[] = {
    {"4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1", "e4d5", 100},            // a free pawn
    {"4k3/8/2p5/3p4/4P3/8/8/4K3 w - - 0 1", "e4d5", 0},            // pawn for pawn
    {"4k3/8/2p5/3p4/8/8/8/3QK3 w - - 0 1", "d1d5", -800},          // the queen for a pawn
    {"4k3/8/3n4/3p4/8/8/8/3QK3 w - - 0 1", "d1d5", -800},          // the commoner defends like a king
    {"8/4k3/8/3p4/8/8/8/3QK3 w - - 0 1", "d1d5", -800},            // the royal piece defends like a knight
    {"8/4k3/8/3p4/8/8/3Q4/3RK3 w - - 0 1", "d2d5", 100},           // but never onto a square it would be taken on
    {"3r2k1/8/8/3p4/8/8/3R4/3RK3 w - - 0 1", "d2d5", 100},         // a slider behind a slider joins in
    {"3r2k1/3r4/8/3p4/8/8/3R4/3RK3 w - - 0 1", "d2d5", -400},      // on both sides
    {"8/8/8/3p4/8/4K3/8/7k w - - 0 1", "e3d5", 100},               // the royal piece takes what no one guards
    {"7k/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", 100},             // en passant
    {"4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7b8q", 800},             // a promotion gains the queen less the pawn
};

TEST(FullOrderTest, StaticExchangeWithKnightmatePieces) {
    for (const ExchangeCase& c : exchange_cases) {
        SetUpFen(c.fen);
        const Move move = GeneratedMove(c.move);
        ASSERT_NE(move.id, 0u) << c.fen << " " << c.move;
        EXPECT_EQ(StaticExchange(move), c.value) << c.fen << " " << c.move;
    }
    NewGame(1);
}

TEST(FullOrderTest, TableMoveThenWinningCapturesThenKillersThenLosingCaptures) {
    SetUpFen("4k3/8/2p5/3p4/4P3/8/8/3QK3 w - - 0 1");
    static FullOrderMemory memory;
    ClearOrderMemory(memory);
    memory.killers[0][0] = GeneratedMove("d1a4");
    GenerateMoves();
    ContinuationRows no_rows = {nullptr, nullptr};
    ScoreFullMoves(memory, GeneratedMove("d1h5"), no_rows);
    std::string order;
    for (int i = first_move[0]; i < first_move[0] + 3; ++i) {
        PickFullMove(i);
        order += std::string(order.empty() ? "" : " ") + MoveToText(move_list[i].move);
    }
    EXPECT_EQ(order, "d1h5 e4d5 d1a4");
    // The queen's capture of the guarded pawn comes after every quiet move.
    const int last = move_end[0] - 1;
    for (int i = first_move[0] + 3; i < move_end[0]; ++i) PickFullMove(i);
    EXPECT_EQ(std::string(MoveToText(move_list[last].move)), "d1d5");
    NewGame(1);
}

// A quiet move that refuted one reply is tried early after that reply, not after another.
TEST(FullOrderTest, ContinuationHistoryOrdersAfterItsOwnMoveOnly) {
    SetUpFen("4k3/8/2p5/3p4/4P3/8/8/3QK3 w - - 0 1");
    static FullOrderMemory memory;
    ClearOrderMemory(memory);
    ContinuationRows after_pawn = {&memory.continuation[0][WHITE][PAWN][35], nullptr};
    ContinuationRows after_royal = {&memory.continuation[0][WHITE][ROYAL][60], nullptr};
    GenerateMoves();
    RewardQuiet(memory, GeneratedMove("d1g4"), 8, nullptr, 0, after_pawn);
    // The plain history and the killers hold it too: take those back out to see the continuation alone.
    memory.history[WHITE][GeneratedMove("d1g4").from()][GeneratedMove("d1g4").to()] = 0;
    memory.killers[0][0] = Move{0};
    for (ContinuationRow* const* rows : {after_pawn, after_royal}) {
        GenerateMoves();
        ScoreFullMoves(memory, Move{0}, rows);
        int32_t score = 0;
        for (int i = first_move[0]; i < move_end[0]; ++i)
            if (!strcmp(MoveToText(move_list[i].move), "d1g4")) score = move_list[i].score;
        EXPECT_EQ(score > 0, rows == after_pawn);
    }
    NewGame(1);
}

// The correction learnt for a pawn structure moves that structure's static score towards what the
// searches found, for the side that searched it, never by more than 64 centipawns.
TEST(FullOrderTest, CorrectionFollowsTheSearchesForItsPawnsOnly) {
    static FullOrderMemory memory;
    ClearOrderMemory(memory);
    SetUpFen("4k3/8/2p5/3p4/4P3/8/8/3QK3 w - - 0 1");
    EXPECT_EQ(CorrectedScore(memory, 10), 10);
    LearnCorrection(memory, 15, 100);  // a deep search: a sixteenth of the way
    const int once = CorrectedScore(memory, 10);
    EXPECT_GT(once, 10);
    EXPECT_LT(once, 20);
    for (int i = 0; i < 200; ++i) LearnCorrection(memory, 15, 1000);
    EXPECT_EQ(CorrectedScore(memory, 10), 74);
    EXPECT_EQ(CorrectedScore(memory, FULL_EVAL_LIMIT), FULL_EVAL_LIMIT);
    SetUpFen("4k3/8/2p5/3p4/4P3/8/8/3QK3 b - - 0 1");  // the other side to move
    EXPECT_EQ(CorrectedScore(memory, 10), 10);
    SetUpFen("4k3/8/2p5/3p4/8/4P3/8/3QK3 w - - 0 1");  // other pawns
    EXPECT_EQ(CorrectedScore(memory, 10), 10);
    SetUpFen("3qk3/8/2p5/3p4/4P3/8/8/4K3 w - - 0 1");  // the same pawns, other pieces
    EXPECT_EQ(CorrectedScore(memory, 10), 74);
    NewGame(1);
}
