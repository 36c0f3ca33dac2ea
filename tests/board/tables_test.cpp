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

// The walk of move_table stops at the first piece: the slider attacks must say the same on any board.
TEST(TablesTest, SliderAttacksStopWhereTheMoveTableWalkStops) {
    uint64_t state = 0x9E3779B97F4A7C15ull;
    for (int board_number = 0; board_number < 200; ++board_number) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        const uint64_t occupied = state & (state >> 7) & (state >> 13);  // about one square in eight
        for (int square = 0; square < 64; ++square)
            for (int d = 0; d < 8; ++d) {
                uint64_t walked = 0;
                for (int step = 0; step < 7; ++step) {
                    const int target = move_table[QUEEN][square][d][step];
                    if (target == OFF_BOARD) break;
                    walked |= SquareBit(target);
                    if (occupied & SquareBit(target)) break;
                }
                ASSERT_EQ(SliderAttacks(square, d, d, occupied), walked)
                    << "square " << square << ", direction " << d << ", board " << board_number;
            }
    }
}

// The rights a move keeps, by square: the corners lose one, the royal squares two.
TEST(TablesTest, CastlingRightsAreLostOnTheirSquares) {
    const struct {
        const char* square;
        int kept;
    } cases[] = {{"a1", 13}, {"e1", 12}, {"h1", 14}, {"a8", 7}, {"e8", 3}, {"h8", 11}, {"b1", 15}, {"e4", 15}};
    for (const auto& c : cases) EXPECT_EQ(castle_mask[TextToSquare(c.square)], c.kept) << c.square;
}

// Each castling's squares as the move maker, the generator and SAN see them.
TEST(TablesTest, CastlingsPutTheRookBesideTheRoyalPiece) {
    for (const Castling& castling : castlings) {
        const char name[2] = {castling.letter, 0};
        EXPECT_EQ(CastlingTo(castling.royal_to), &castling) << name;
        EXPECT_EQ(RankOf(castling.royal_from), castling.colour == WHITE ? 0 : 7) << name;
        // The rook lands beside the royal piece, on the side of the corner it came from.
        const bool short_side = castling.rook_from > castling.royal_from;
        EXPECT_EQ(castling.rook_to, castling.royal_to + (short_side ? -1 : 1)) << name;
        EXPECT_STREQ(castling.san, short_side ? "O-O" : "O-O-O") << name;
    }
}
