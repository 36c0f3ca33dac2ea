// Pseudo-legal moves, in the order the search relies on.
#include <gtest/gtest.h>

#include "board/board.h"
#include "tests/support/test_support.h"

// Sets up positions through the global board and checks which moves the generator emits, in what
// order, and with which flags and scores. Tests compare either the text list from GeneratedMoves
// or the raw entries in move_list. The raw checks set ply to 0 before generating, because they
// read the range that begins at first_move[0].
static const int PAWN_PROMOTION = MOVE_PAWN | MOVE_PROMOTE;
static const int PAWN_CAPTURE_PROMOTION = MOVE_PAWN | MOVE_PROMOTE | MOVE_CAPTURE;

TEST(MovegenTest, InitialPositionInGenerationOrder) {
    NewGame(1);
    EXPECT_EQ(GeneratedMoves(),
              "a2a3 a2a4 b2b3 b2b4 c2c3 c2c4 d2d3 d2d4 e2e3 e2e4 f2f3 f2f4 g2g3 g2g4 h2h3 h2h4 e1f3 e1d3 e1g1 e1c1");
    // With true the two castlings e1g1 and e1c1 drop out, leaving 18 of the 20 moves.
    EXPECT_EQ(GeneratedMoves(true),
              "a2a3 a2a4 b2b3 b2b4 c2c3 c2c4 d2d3 d2d4 e2e3 e2e4 f2f3 f2f4 g2g3 g2g4 h2h3 h2h4 e1f3 e1d3");
    ply = 0;
    GenerateCaptures();
    // No capture exists at the start, so the range is empty and ply 1 begins where ply 0 does.
    EXPECT_EQ(move_end[0], first_move[0]);
    EXPECT_EQ(first_move[1], first_move[0]);
}

TEST(MovegenTest, ScoresAndFlags) {
    SetUpFen("3q3k/4P3/8/8/8/8/8/4K3 w - - 0 1");
    ply = 0;
    GenerateMoves();
    // Capture to the a-file side first, then the four promotions of the advance.
    ASSERT_GE(move_end[0] - first_move[0], 8);
    const MoveEntry* e = move_list + first_move[0];
    for (int i = 0; i < 4; ++i) {
        // Squares count from a1 = 0 along the ranks, so d8 is 7 * 8 + 3 = 59 and e8 is 60.
        EXPECT_EQ(e[i].move.to(), 59);
        EXPECT_EQ(e[i].move.promote(), COMMONER + i);
        EXPECT_EQ(e[i].move.flags(), PAWN_CAPTURE_PROMOTION);
        EXPECT_EQ(e[i].score, 1000002 + i);
        EXPECT_EQ(e[4 + i].move.to(), 60);
        EXPECT_EQ(e[4 + i].move.flags(), PAWN_PROMOTION);
    }
}

TEST(MovegenTest, PromotionsAdvance) {
    SetUpFen("k7/4P3/8/8/8/8/8/4K3 w - - 0 1");
    // Four moves of five characters and three spaces make 23, which leaves out the royal moves
    // that follow.
    EXPECT_EQ(GeneratedMoves().substr(0, 23), "e7e8n e7e8b e7e8r e7e8q");
    EXPECT_EQ(GeneratedMove("e7e8n").flags(), PAWN_PROMOTION);
}

TEST(MovegenTest, EnPassantComesLastWithItsScore) {
    SetUpFen("4k3/3p4/8/4P3/8/8/8/4K3 b - - 0 1");
    ASSERT_TRUE(MakeMove(GeneratedMove("d7d5")));
    ply = 0;
    // The square passed over, d6, is 5 * 8 + 3 = 43.
    EXPECT_EQ(ep_square, 43);
    GenerateMoves();
    // Pawn moves lead the list, so the walk ends at the first royal move; the royal piece on e1
    // must have one, or nothing would stop it.
    int pawn_moves_end = first_move[0];
    while (move_list[pawn_moves_end].move.flags() & MOVE_PAWN) ++pawn_moves_end;
    const MoveEntry& last_pawn_move = move_list[pawn_moves_end - 1];
    EXPECT_STREQ(MoveToText(last_pawn_move.move), "e5d6");
    EXPECT_EQ(last_pawn_move.move.flags(), MOVE_PAWN | MOVE_EN_PASSANT | MOVE_CAPTURE);
    EXPECT_EQ(last_pawn_move.score, 99999);
}

TEST(MovegenTest, OddSetUpsGenerateNothingImpossible) {
    const struct {
        const char* fen;
        const char* moves;
    } cases[] = {
        // An en-passant square with no pawn that could have passed it.
        {"4k3/8/8/8/3p4/8/4P3/4K3 b - e3 0 1", "d4d3 e8g7 e8c7 e8d6 e8f6"},
        // Pawns on their own last rank have no move at all.
        {"P3k3/8/8/8/8/8/8/4K2p w - - 0 1", "e1g2 e1c2 e1f3 e1d3"},
        {"P3k3/8/8/8/8/8/8/4K2p b - - 0 1", "e8g7 e8c7 e8d6 e8f6"},
    };
    for (const auto& c : cases) {
        SetUpFen(c.fen);
        EXPECT_EQ(GeneratedMoves(), c.moves) << c.fen;
    }
}
