// Leaf counts of an independent engine pin the rules of the variant.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "board/board.h"
#include "tests/support/test_support.h"

// Reads positions with their expected leaf counts from a data file and compares each count with
// Perft. A row holds a FEN, then fields such as " D3 1234", separated by semicolons.
TEST(PerftTest, EveryPositionAtEveryListedDepth) {
    std::ifstream file(TestData("perft-knightmate.txt"));
    ASSERT_TRUE(file) << "perft-knightmate.txt";
    std::string line;
    int rows = 0;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string fen, field;
        std::getline(fields, fen, ';');
        SetUpFen(fen);
        while (std::getline(fields, field, ';')) {
            int depth = 0;
            unsigned long long expected = 0;
            // A field that doesn't hold both numbers is skipped and not counted in rows.
            if (sscanf(field.c_str(), " D%d %llu", &depth, &expected) != 2) continue;
            ply = 0;
            EXPECT_EQ(Perft(depth), expected) << fen << " depth " << depth;
            // After the whole tree is walked and taken back, the running key must still equal one
            // computed from scratch.
            EXPECT_EQ(board_key, ComputeBoardKey());
            ++rows;
        }
    }
    // Without a minimum, an empty or misread file would pass.
    EXPECT_GE(rows, 30);
}

TEST(PerftTest, DividePrintsEachMoveAndRefusesTooDeep) {
    NewGame(1);
    std::string text = CaptureOutput([] { PerftDivide(1); });
    EXPECT_EQ(text.substr(0, 9), "a2a3: 1\na");
    EXPECT_NE(text.find("\nNodes searched: 18\n\n"), std::string::npos);
    // Depth 0 and negative depths count the position itself as one node.
    EXPECT_EQ(CaptureOutput([] { PerftDivide(0); }), "\nNodes searched: 1\n\n");
    EXPECT_EQ(CaptureOutput([] { PerftDivide(-3); }), "\nNodes searched: 1\n\n");
    EXPECT_EQ(PerftDivide(31), 0);
}
