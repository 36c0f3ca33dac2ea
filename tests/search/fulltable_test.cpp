// The full search's table: bounds and moves come back, mates keep their distance, sizes and clearing.
#include <gtest/gtest.h>

#include "search/fullsearch.h"
#include "tests/support/test_support.h"

class FullTableTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!full_table_mb) ResizeFullTable(16);
        ClearFullTable();
        NewGame(1);
    }
    void TearDown() override {
        ply = 0;
        ClearFullTable();
    }
};

TEST_F(FullTableTest, StoredEntryComesBack) {
    const Move move = GeneratedMove("e2e4");
    StoreFullTable(move, 37, 5, BOUND_LOWER);
    FullHit hit;
    ASSERT_TRUE(ProbeFullTable(&hit));
    EXPECT_EQ(hit.move.id, move.id);
    EXPECT_EQ(hit.score, 37);
    EXPECT_EQ(hit.depth, 5);
    EXPECT_EQ(hit.bound, BOUND_LOWER);
    // A result without a move keeps the move known before.
    StoreFullTable(Move{0}, -12, 6, BOUND_UPPER);
    ASSERT_TRUE(ProbeFullTable(&hit));
    EXPECT_EQ(hit.move.id, move.id);
    EXPECT_EQ(hit.score, -12);
    board_key ^= 1ull << 40;
    EXPECT_FALSE(ProbeFullTable(&hit));
    board_key ^= 1ull << 40;
    ClearFullTable();
    EXPECT_FALSE(ProbeFullTable(&hit));
}

struct MatePlyCase {
    int stored_at, score, read_at, expected;
};
// A mate five plies below the node where it was found is five plies below wherever the node comes up.
static const MatePlyCase mate_ply_cases[] = {
    {5, FULL_MATE - 10, 2, FULL_MATE - 7},
    {5, -(FULL_MATE - 10), 2, -(FULL_MATE - 7)},
    {1, FULL_MATE - 3, 9, FULL_MATE - 11},
    {4, 250, 1, 250},
};

TEST_F(FullTableTest, MateScoresAreStoredAsDistancesFromTheNode) {
    for (const MatePlyCase& c : mate_ply_cases) {
        ply = c.stored_at;
        StoreFullTable(Move{0}, c.score, 3, BOUND_EXACT);
        ply = c.read_at;
        FullHit hit;
        ASSERT_TRUE(ProbeFullTable(&hit));
        EXPECT_EQ(hit.score, c.expected) << "stored at " << c.stored_at << " read at " << c.read_at;
    }
}

TEST_F(FullTableTest, SizesHashfullAndAFailedResize) {
    ASSERT_TRUE(ResizeFullTable(1));
    EXPECT_EQ(full_table_mb, 1);
    EXPECT_EQ(FullHashfull(), 0);
    AgeFullTable();
    // Keys spread over the whole table fill the sample as they fill the rest.
    for (uint64_t i = 0; i < 15625 * 4; ++i) {
        board_key = i * 0x9E3779B97F4A7C15ull;
        StoreFullTable(Move{0}, 0, 1, BOUND_EXACT);
    }
    EXPECT_GT(FullHashfull(), 400);
    EXPECT_LE(FullHashfull(), 1000);
    EXPECT_FALSE(ResizeFullTable(0));
    EXPECT_FALSE(ResizeFullTable(-5));
    EXPECT_EQ(full_table_mb, 1);
    ASSERT_TRUE(ResizeFullTable(16));
    EXPECT_EQ(FullHashfull(), 0);
}
