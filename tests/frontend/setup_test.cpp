// FEN files and the benchmark position.
#include <gtest/gtest.h>

#include <cstdio>

#include "board/board.h"
#include "frontend/frontend.h"
#include "tests/support/test_support.h"

// Checks that every way of loading a position, by FEN text, FEN file or the built-in benchmark,
// leaves the global board state complete and consistent. Each test loads a position and then reads
// the globals directly or compares whole snapshots. The stored board_key is repeatedly matched
// against one computed afresh from the board, which catches a loader that places pieces without
// updating the key. Malformed text must still give a usable position.
TEST(SetupTest, FenFields) {
    const struct {
        // Rights are bits: K 1, Q 2, k 4, q 8, so "Kq" gives 9. Squares count from a1 = 0, so e3
        // is 2 * 8 + 4 = 20, and 64 means no en passant square. The line is the move number less
        // one, held between 0 and 1000: move 40 gives 39.
        const char* fen;
        int side, rights, ep, clock, line;
    } cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", WHITE, 15, 64, 0, 0},
        {"4k3/8/8/8/4P3/8/8/4K3 b - e3 0 1", BLACK, 0, 20, 0, 0},
        {"4k3/8/8/8/8/8/8/4K3 w - - 12 40", WHITE, 0, 64, 12, 39},
        {"4k3/8/8/8/8/8/8/4K3 w Kq - 0 1", WHITE, 9, 64, 0, 0},
        {"4k3/8/8/8/8/8/8/4K3 x - - 0 1", BLACK, 0, 64, 0, 0},      // any word but w is Black
        {"4k3/8/8/8/8/8/8/4K3", WHITE, 0, 64, 0, 0},                // missing fields: w - - 0 1
        {"4k3/8/8/8/8/8/8/4K3 b KQ", BLACK, 3, 64, 0, 0},
        {"4k3/8/8/8/8/8/8/4K3 w - z9 -3 -7", WHITE, 0, 64, 0, 0},  // no square, no negative counts
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 5000", WHITE, 0, 64, 0, 1000},
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 99999999999999", WHITE, 0, 64, 0, 1000},
    };
    for (const auto& c : cases) {
        SetUpFen(c.fen);
        EXPECT_EQ(side_to_move, c.side) << c.fen;
        EXPECT_EQ(opponent, c.side ^ 1) << c.fen;
        EXPECT_EQ(castle_rights, c.rights) << c.fen;
        EXPECT_EQ(ep_square, c.ep) << c.fen;
        EXPECT_EQ(fifty, c.clock) << c.fen;
        EXPECT_EQ(hply, c.line) << c.fen;
        EXPECT_EQ(board_key, ComputeBoardKey()) << c.fen;
    }
}

TEST(SetupTest, StartPositionFenIsANewGame) {
    NewGame(1);
    const Snapshot fresh = TakeSnapshot();
    // The commoner is N here, M in the X-FEN of xboard, cutechess and Fairy-Stockfish.
    for (const char* fen : {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
                            "rmbqkbmr/pppppppp/8/8/8/8/PPPPPPPP/RMBQKBMR w KQkq - 0 1"}) {
        SetUpFen(fen);
        EXPECT_TRUE(TakeSnapshot() == fresh) << fen;
    }
}

TEST(SetupTest, BadPlacementsStayOnTheBoard) {
    const char* fens[] = {
        "rnbqkbnrr/pppppppppp/9/8/8/8/8/RNBQKBNRQQQQ w - - 0 1",
        "8/8/8/8/8/8/8/8/8/8/KKKK w - - 0 1",
        "x?x?x?x?x?x?x?x?x?x?x?/////////////////////////////// w",
        "99999999999999999999999999999999999999999999999999999999999k w",
    };
    for (const char* fen : fens) {
        SetUpFen(fen);
        for (const Cell& cell : board)
            EXPECT_TRUE((cell.piece == EMPTY) == (cell.colour == NO_COLOUR)) << fen;
        EXPECT_EQ(board_key, ComputeBoardKey()) << fen;
        // The moves are not looked at: generating them only has to get through boards with crowded
        // ranks or missing royal pieces.
        GeneratedMoves(true);
    }
    SetUpFen("rnbqkbnrr/8/8/8/8/8/8/8 w - - 0 1");
    EXPECT_EQ(board[63].piece, ROOK);  // the ninth file is dropped
}

TEST(SetupTest, FileLoaderReadsTheFirstBytesAndFailsCleanly) {
    const std::string name = "setup_test.fen";
    FILE* file = fopen(name.c_str(), "w");
    fputs("4k3/8/8/8/8/8/4P3/4K3 b - - 3 10\nignored text", file);
    fclose(file);
    ASSERT_EQ(LoadFenFile(name.c_str()), 1);
    EXPECT_EQ(side_to_move, BLACK);
    EXPECT_EQ(fifty, 3);
    EXPECT_EQ(hply, 9);
    remove(name.c_str());
    EXPECT_EQ(LoadFenFile("no-such-file.fen"), 0);
    EXPECT_EQ(LoadFenFile("."), 0);  // a folder opens but cannot be read
    // The file loaded above had put three pieces on the board, so a failed load must clear it
    // rather than keep the old position.
    for (const Cell& cell : board) EXPECT_EQ(cell.piece, EMPTY);
    EXPECT_EQ(board_key, ComputeBoardKey());
}

TEST(SetupTest, Benchmark) {
    NewGame(1);
    LoadBenchmark();
    EXPECT_EQ(hply, 20);
    EXPECT_EQ(castle_rights, 0);
    EXPECT_EQ(side_to_move, WHITE);
    const Snapshot bench = TakeSnapshot();
    // The FEN's move number 21 gives the same line of 20 as the benchmark.
    SetUpFen("1rb2rk1/p4ppp/1p1qp1n1/3n2N1/2pP4/2P3P1/PPQ2PBP/R1B1R1K1 w - - 0 21");
    EXPECT_TRUE(TakeSnapshot() == bench);
    // Counted separately, because the two snapshots would still agree if both loads lost the same
    // piece.
    int pieces = 0;
    for (const Cell& cell : board) pieces += cell.piece != EMPTY;
    EXPECT_EQ(pieces, 28);
}
