// The move tables carry the variant's movement.
#include <gtest/gtest.h>

#include <string>

#include "board/board.h"

// The squares of one direction, "-" when it is off the board at once.
static std::string Ray(int piece, const char* from, int direction) {
    std::string text;
    for (int step = 0; step < 7; ++step) {
        int target = move_table[piece][TextToSquare(from)][direction][step];
        if (target == OFF_BOARD) break;
        char name[3] = {0};
        SquareToText(target, name);
        if (!text.empty()) text += ' ';
        text += name;
    }
    return text.empty() ? "-" : text;
}

static std::string FirstSteps(int piece, const char* from) {
    std::string text;
    for (int d = 0; d < 8; ++d) text += (d ? " " : "") + Ray(piece, from, d);
    return text;
}

TEST(TablesTest, RaysInDirectionOrder) {
    EXPECT_EQ(Ray(ROOK, "a1", 0), "b1 c1 d1 e1 f1 g1 h1");
    EXPECT_EQ(Ray(ROOK, "a1", 1), "-");
    EXPECT_EQ(Ray(ROOK, "a1", 2), "a2 a3 a4 a5 a6 a7 a8");
    EXPECT_EQ(Ray(ROOK, "a1", 3), "-");
    EXPECT_EQ(Ray(BISHOP, "d4", 0), "e5 f6 g7 h8");
    EXPECT_EQ(FirstSteps(ROYAL, "a1"), "c2 - - - b3 - - -");
    EXPECT_EQ(FirstSteps(ROYAL, "e4"), "g5 g3 c5 c3 f6 d6 d2 f2");
    EXPECT_EQ(FirstSteps(COMMONER, "e1"), "f1 d1 e2 - f2 d2 - -");
}
