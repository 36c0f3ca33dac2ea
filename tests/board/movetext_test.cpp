// Squares and moves as text.
#include <gtest/gtest.h>

#include "board/board.h"

// Checks the conversions between board values and text: square numbers both ways, packed moves to
// coordinate text, and the test that tells typed coordinate moves from other input.
TEST(MoveTextTest, Squares) {
    // Two characters and the terminating zero.
    char text[3] = {0};
    const struct {
        int square;
        const char* name;
    } cases[] = {{0, "a1"}, {63, "h8"}, {28, "e4"}, {4, "e1"}, {56, "a8"}};
    for (const auto& c : cases) {
        SquareToText(c.square, text);
        EXPECT_STREQ(text, c.name);
        EXPECT_EQ(TextToSquare(c.name), c.square) << c.name;
    }
}

TEST(MoveTextTest, Moves) {
    const struct {
        Move move;
        const char* text;
    } cases[] = {
        {PackMove(52, 60, COMMONER, MOVE_PAWN | MOVE_PROMOTE), "e7e8n"},
        {PackMove(52, 60, QUEEN, MOVE_PAWN | MOVE_PROMOTE), "e7e8q"},
        {PackMove(52, 60, QUEEN, MOVE_PAWN), "e7e8"},  // the letter comes only with the promotion flag
        {PackMove(4, 6, 0, MOVE_CASTLE), "e1g1"},
        {PackMove(60, 58, 0, MOVE_CASTLE), "e8c8"},
    };
    for (const auto& c : cases) EXPECT_STREQ(MoveToText(c.move), c.text);
    // One byte per field from the low end: from 12 is 0x0C, to 28 is 0x1C, promotion 0 is 0x00 and
    // flags 24 is 0x18.
    EXPECT_EQ(PackMove(12, 28, 0, 24).id, 0x18001C0Cu);
}

TEST(MoveTextTest, CoordinateMovesAreToldApartFromCommandsAndSan) {
    // The check looks at shape, not legality: abc12 passes, while a capital promotion letter or a
    // sixth character fails.
    const struct {
        const char* text;
        int coordinate;
    } cases[] = {
        {"e2e4", 1}, {"e7e8q", 1}, {"abc12", 1}, {"e2-e4", 1}, {"", 0},     {"a1", 0},   {"Nf3", 0},
        {"O-O", 0},  {"exd5", 0},  {"e8=Q", 0},  {"e4", 0},    {"e2e4e5", 0}, {"e7e8Q", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(IsCoordinateMove(c.text), c.coordinate) << '"' << c.text << '"';
}
