// Hash keys and the new game.
#include <gtest/gtest.h>

#include "board/board.h"
#include "search/search.h"
#include "tests/support/test_support.h"

// Pins hash keys to exact values and checks what NewGame resets. The tests share the global board,
// so they start from or return to a new game.
TEST(PositionTest, KeysComeOutBitForBit) {
    EXPECT_EQ(piece_keys[PAWN][WHITE][0], 0x4ACDB930E56E1DA0ull);
    EXPECT_EQ(side_key, 0xA7143C4D88DCCC9Aull);
    NewGame(1);
    EXPECT_EQ(board_key, 0x5B28478314A5305Eull);
    EXPECT_EQ(board_key, ComputeBoardKey());
}

TEST(PositionTest, EmptyBoardKeyAndSideKey) {
    NewGame(1);
    ClearBoard();
    // Castling rights enter the key separately from the pieces, so they are zeroed here to select
    // castle_keys[0].
    castle_rights = 0;
    EXPECT_EQ(ComputeBoardKey(), ep_keys[64] ^ castle_keys[0]);
    side_to_move = BLACK;
    EXPECT_EQ(ComputeBoardKey(), ep_keys[64] ^ castle_keys[0] ^ side_key);
    NewGame(1);
}

TEST(PositionTest, NewGameResetsTheClockAndClearsTheTableOnlyWhenAsked) {
    // A stale value makes the reset visible.
    fifty = 100;
    NewGame(1);
    EXPECT_EQ(fifty, 0);
    EXPECT_EQ(hply, 0);
    EXPECT_EQ(castle_rights, 15);
    EXPECT_EQ(ep_square, NO_SQUARE);
    // The stored 77 must outlive NewGame(0) and vanish with NewGame(1).
    StoreTable(77);
    NewGame(0);
    EXPECT_EQ(ProbeTable(), 77);
    NewGame(1);
    EXPECT_EQ(ProbeTable(), NO_ENTRY);
}
