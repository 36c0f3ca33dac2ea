// Making and taking back moves, and the rules of check.
#include <gtest/gtest.h>

#include "board/board.h"
#include "tests/support/test_support.h"

// Castling is judged on the squares the royal piece stands on, crosses and reaches. A bishop on c4
// covers f1, which rules out e1g1, yet e1c1 passes only d1 and c1 and stays legal. From a2 a
// bishop hits b1, which only the rook crosses.
TEST(BoardTest, CastlingThroughTheSquaresItMayNotCross) {
    const struct {
        const char* fen;
        const char* move;
        int legal;
    } cases[] = {
        {"4k3/8/8/8/8/8/8/RNBQKBNR w KQ - 0 1", "e1g1", 0},                 // f1 and g1 occupied
        {"4k3/8/8/8/2b5/8/8/R3K2R w KQ - 0 1", "e1g1", 0},                  // c4 bishop eyes f1
        {"4k3/8/8/8/2b5/8/8/R3K2R w KQ - 0 1", "e1c1", 1},
        {"4k3/8/8/8/8/8/b7/R3K2R w KQ - 0 1", "e1c1", 1},                   // b1 may be attacked
        {"4k3/8/8/8/8/8/b7/R3K2R w KQ - 0 1", "e1g1", 1},
        {"4k3/8/8/8/8/5k2/8/R3K2R w KQ - 0 1", "e1g1", 0},                  // in check from f3
        {"r3k2r/8/8/8/8/8/8/4K3 b kq - 0 1", "e8c8", 1},
        {"4k3/8/8/8/8/8/8/4K3 w KQ - 0 1", "e1g1", 0},                      // rights without rooks
        {"4k3/8/8/8/8/8/8/R4K1R w KQ - 0 1", "e1g1", 0},                    // no royal piece on e1
    };
    for (const auto& c : cases) {
        SetUpFen(c.fen);
        const Snapshot before = TakeSnapshot();
        Move move = GeneratedMove(c.move);
        // Even the illegal castlings must be found here, so the refusal is proved to come from
        // IsLegalMove and not from a move that was missing.
        ASSERT_NE(move.id, 0u) << c.fen << " " << c.move;
        EXPECT_EQ(IsLegalMove(move), c.legal) << c.fen << " " << c.move;
        EXPECT_TRUE(TakeSnapshot() == before) << c.fen;
    }
}

// The royal piece attacks by knight jumps and the commoner by single steps in any direction, so
// each must give check at its own distance.
TEST(BoardTest, RoyalAndCommonerGiveCheck) {
    const struct {
        const char* fen;
        int in_check;
    } cases[] = {
        {"8/8/8/8/8/5k2/8/4K3 w - - 0 1", 1},   // knight jump of the royal piece
        {"k7/8/8/8/8/8/4n3/4K3 w - - 0 1", 1},  // one step of the commoner
        {"k7/8/8/8/8/8/3n4/4K3 w - - 0 1", 1},
        {"k7/8/8/8/8/4n3/8/4K3 w - - 0 1", 0},  // two steps away
        {"k7/8/8/8/8/8/3p4/4K3 w - - 0 1", 1},  // black pawn d2 takes e1
        {"k7/8/8/8/8/8/8/4K3 w - - 0 1", 0},
    };
    for (const auto& c : cases) {
        SetUpFen(c.fen);
        EXPECT_EQ(InCheck(WHITE), c.in_check) << c.fen;
    }
    SetUpFen("k7/8/8/8/8/8/4n3/4K3 w - - 0 1");
    // The result is compared as one string, so this fixes the order of the moves as well as the
    // set.
    EXPECT_EQ(GeneratedMoves(true), "e1g2 e1c2");  // f3 and d3 stand beside the commoner
}

TEST(BoardTest, RightsEnPassantSquareAndClock) {
    NewGame(1);
    ASSERT_TRUE(MakeMove(GeneratedMove("e2e4")));
    // Squares count from a1 as 0 along each rank, so e3, the square the pawn passed, is 2 * 8 + 4
    // = 20.
    EXPECT_EQ(ep_square, 20);
    EXPECT_EQ(fifty, 0);
    EXPECT_EQ(board_key, ComputeBoardKey());
    ASSERT_TRUE(MakeMove(GeneratedMove("e8f6")));
    EXPECT_EQ(castle_rights, CASTLE_WHITE_SHORT | CASTLE_WHITE_LONG);  // the royal piece left e8
    ASSERT_TRUE(MakeMove(GeneratedMove("e1f3")));
    EXPECT_EQ(castle_rights, 0);

    // The double step sets the clock to 0 and two quiet moves raise it to 2, while the en-passant
    // square is gone once the right to use it has passed.
    SetUpFen("4k3/8/8/8/8/8/4P3/1N2K3 w - - 0 1");
    ASSERT_TRUE(MakeMove(GeneratedMove("e2e4")));
    ASSERT_TRUE(MakeMove(GeneratedMove("e8d6")));
    ASSERT_TRUE(MakeMove(GeneratedMove("b1c2")));
    EXPECT_EQ(ep_square, NO_SQUARE);
    EXPECT_EQ(fifty, 2);

    SetUpFen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    ASSERT_TRUE(MakeMove(GeneratedMove("h1h2")));
    EXPECT_EQ(castle_rights, CASTLE_WHITE_LONG | CASTLE_BLACK_SHORT | CASTLE_BLACK_LONG);  // h1 moved
    SetUpFen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    ASSERT_TRUE(MakeMove(GeneratedMove("a1a8")));
    EXPECT_EQ(castle_rights, CASTLE_WHITE_SHORT | CASTLE_BLACK_SHORT);  // a1 moved, a8 was taken
}

// Two cases start with the clock at 7, so that both a pawn move, which resets it, and a quiet
// move, which advances it, have an earlier value to return to.
TEST(BoardTest, EveryKindOfMoveTakesBackExactly) {
    const struct {
        const char* fen;
        const char* move;
    } cases[] = {
        {"k7/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7e8n"},
        {"3r3k/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7d8q"},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6"},
        {"4k3/8/8/8/3Pp3/8/8/4K3 b - d3 0 1", "e4d3"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1g1"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1c1"},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8g8"},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8c8"},
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 7 1", "e2e4"},
        {"4k3/8/8/8/8/8/8/1N2K3 w - - 7 1", "b1c2"},
    };
    for (const auto& c : cases) {
        SetUpFen(c.fen);
        const Snapshot before = TakeSnapshot();
        Move move = GeneratedMove(c.move);
        ASSERT_NE(move.id, 0u) << c.move;
        ASSERT_TRUE(MakeMove(move)) << c.fen << " " << c.move;
        // The key kept up to date by MakeMove must equal one computed afresh from the board, or
        // equal positions would stop matching.
        EXPECT_EQ(board_key, ComputeBoardKey()) << c.move;
        TakeBack();
        EXPECT_TRUE(TakeSnapshot() == before) << c.fen << " " << c.move;
    }
    // A move that puts a piece on the wrong square could still take back exactly, so the landing
    // squares are checked by themselves: 60 is e8, and 5, 6 and 7 are f1, g1 and h1.
    SetUpFen("k7/4P3/8/8/8/8/8/4K3 w - - 0 1");
    ASSERT_TRUE(MakeMove(GeneratedMove("e7e8n")));
    EXPECT_EQ(board[60].piece, COMMONER);
    SetUpFen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    ASSERT_TRUE(MakeMove(GeneratedMove("e1g1")));
    EXPECT_EQ(board[5].piece, ROOK);
    EXPECT_EQ(board[6].piece, ROYAL);
    EXPECT_EQ(board[7].piece, EMPTY);
}

// With no royal piece to expose, the legality filter must remove nothing and White can never be in
// check.
TEST(BoardTest, WithoutARoyalPieceEveryMoveIsLegal) {
    SetUpFen("4k3/8/8/8/8/8/8/3Q4 w - - 0 1");
    EXPECT_EQ(GeneratedMoves(true), GeneratedMoves(false));
    EXPECT_EQ(InCheck(WHITE), 0);
}

// Four letters without a suffix mean a queen, and the suffix n gives the commoner.
TEST(BoardTest, FindInputMoveChoosesThePromotion) {
    const struct {
        const char* text;
        int promote;
    } cases[] = {{"e7e8", QUEEN}, {"e7e8q", QUEEN}, {"e7e8n", COMMONER}, {"e7e8b", BISHOP}, {"e7e8r", ROOK}};
    for (const auto& c : cases) {
        SetUpFen("k7/4P3/8/8/8/8/8/4K3 w - - 0 1");
        Move move{FindInputMove(c.text)};
        EXPECT_EQ(move.promote(), c.promote) << c.text;
        EXPECT_EQ(ply, 0);
    }
    // Unlisted moves, blocked castling and text that is too short all give 0 and leave the board
    // as it was.
    NewGame(1);
    const Snapshot before = TakeSnapshot();
    EXPECT_EQ(FindInputMove("e2e5"), 0u);
    EXPECT_EQ(FindInputMove("e1g1"), 0u);
    EXPECT_EQ(FindInputMove("e2"), 0u);
    EXPECT_TRUE(TakeSnapshot() == before);
    SetUpFen("k7/8/8/8/8/8/4n3/4K3 w - - 0 1");
    // The jump to f3 is a proper royal move but lands beside the commoner on e2, so an illegal
    // move gives the same 0 as an unknown one.
    EXPECT_EQ(FindInputMove("e1f3"), 0u);
}

TEST(BoardTest, TakeBackStopsAtTheStartOfTheGameLine) {
    NewGame(1);
    const Snapshot start = TakeSnapshot();
    TakeBack();
    EXPECT_TRUE(TakeSnapshot() == start);
    SetUpFen("4k3/8/8/8/8/8/4P3/4K3 w - - 0 40");
    // Move number 40 gives hply 39 although nothing has been played, so TakeBack cannot rely on
    // hply being 0 to recognise the start of the line.
    EXPECT_EQ(hply, 39);
    const Snapshot loaded = TakeSnapshot();
    TakeBack();
    EXPECT_TRUE(TakeSnapshot() == loaded);
}
