// eval/weights.cpp: the piece values and square tables.
#include "eval/eval.h"

#include "board/board.h"

const int32_t piece_value[8] = {0, 100, 280, 315, 500, 900, 100, 0};

// Same file, mirrored rank: Black reads the tables through it.
const int flip[64] = {
    56, 57, 58, 59, 60, 61, 62, 63,  // rank 1
    48, 49, 50, 51, 52, 53, 54, 55,  // rank 2
    40, 41, 42, 43, 44, 45, 46, 47,  // rank 3
    32, 33, 34, 35, 36, 37, 38, 39,  // rank 4
    24, 25, 26, 27, 28, 29, 30, 31,  // rank 5
    16, 17, 18, 19, 20, 21, 22, 23,  // rank 6
    8,  9,  10, 11, 12, 13, 14, 15,  // rank 7
    0,  1,  2,  3,  4,  5,  6,  7,   // rank 8
};

// The tables are written from White's side in square order, a1 first: White reads [square],
// Black reads [flip[square]].
const int32_t pawn_square_table[64] = {
    0,  0,  0,  0,  0,  0,  0,  0,   // rank 1
    0,  0,  0,  -5, -5, 0,  0,  0,   // rank 2
    8,  2,  8,  -5, -5, 8,  2,  8,   // rank 3
    5,  3,  12, 15, 15, 12, 3,  5,   // rank 4
    7,  7,  11, 10, 10, 11, 7,  7,   // rank 5
    10, 10, 13, 15, 15, 13, 10, 10,  // rank 6
    50, 50, 50, 50, 50, 50, 50, 50,  // rank 7
    0,  0,  0,  0,  0,  0,  0,  0,   // rank 8
};

// For a side short of material its pawns are worth pushing.
const int32_t pawn_square_table_low[64] = {
    0,  0,  0,  0,  0,  0,  0,  0,   // rank 1
    0,  0,  0,  -5, -5, 50, 0,  50,  // rank 2
    8,  2,  20, 30, 30, 20, 50, 8,   // rank 3
    5,  3,  25, 60, 60, 25, 3,  5,   // rank 4
    7,  7,  11, 10, 10, 11, 7,  7,   // rank 5
    10, 10, 13, 15, 15, 13, 10, 10,  // rank 6
    50, 50, 50, 50, 50, 50, 50, 50,  // rank 7
    0,  0,  0,  0,  0,  0,  0,  0,   // rank 8
};

const int32_t commoner_square_table[64] = {
    -10, -10, -10, -10, -10, -10, -10, -10,  // rank 1
    -10, 0,   0,   0,   0,   0,   0,   -10,  // rank 2
    -10, 5,   10,  12,  12,  10,  5,   -10,  // rank 3
    -10, 5,   12,  15,  15,  12,  5,   -10,  // rank 4
    -10, 5,   12,  15,  15,  12,  5,   -10,  // rank 5
    -10, 5,   10,  12,  12,  10,  5,   -10,  // rank 6
    -10, 0,   0,   0,   0,   0,   0,   -10,  // rank 7
    -10, -10, -10, -10, -10, -10, -10, -10,  // rank 8
};

const int32_t bishop_square_table[64] = {
    -10, -5, -10, -5, -5, -10, -5, -10,  // rank 1
    -5,  20, 0,   0,  0,  0,   20, -5,   // rank 2
    -5,  10, 4,   5,  5,  4,   10, -5,   // rank 3
    -5,  5,  7,   10, 10, 7,   5,  -5,   // rank 4
    -5,  8,  7,   10, 10, 7,   8,  -5,   // rank 5
    -5,  4,  4,   5,  5,  4,   4,  -5,   // rank 6
    -5,  0,  0,   0,  0,  0,   0,  -5,   // rank 7
    -10, -5, -5,  -5, -5, -5,  -5, -10,  // rank 8
};

const int32_t rook_square_table[64] = {
    0,  0,  10, 10, 10, 10, 0,  0,   // rank 1
    0,  0,  0,  0,  0,  0,  0,  0,   // rank 2
    0,  0,  0,  0,  0,  0,  0,  0,   // rank 3
    0,  0,  0,  0,  0,  0,  0,  0,   // rank 4
    0,  0,  0,  0,  0,  0,  0,  0,   // rank 5
    0,  0,  0,  0,  0,  0,  0,  0,   // rank 6
    30, 30, 30, 30, 30, 30, 30, 30,  // rank 7
    0,  0,  0,  0,  0,  0,  0,  0,   // rank 8
};

// The castled squares c1 and g1 earn 50.
const int32_t royal_square_table[64] = {
    0,   0,   50,  -15, -15, 0,   50,  0,    // rank 1
    -15, -15, -15, -15, -15, -15, -15, -15,  // rank 2
    -25, -25, -25, -25, -25, -25, -25, -25,  // rank 3
    -30, -30, -30, -30, -30, -30, -30, -30,  // rank 4
    -50, -50, -50, -50, -50, -50, -50, -50,  // rank 5
    -50, -50, -50, -50, -50, -50, -50, -50,  // rank 6
    -50, -50, -50, -50, -50, -50, -50, -50,  // rank 7
    -50, -50, -50, -50, -50, -50, -50, -50,  // rank 8
};

const int32_t royal_square_table_endgame[64] = {
    -10, 0,  0,  0,  0,  0,  0,  -10,  // rank 1
    0,   5,  7,  10, 10, 7,  5,  0,    // rank 2
    0,   7,  15, 17, 17, 15, 7,  0,    // rank 3
    0,   10, 17, 20, 20, 17, 10, 0,    // rank 4
    0,   10, 17, 20, 20, 17, 10, 0,    // rank 5
    0,   7,  15, 17, 17, 15, 7,  0,    // rank 6
    0,   5,  7,  10, 10, 7,  5,  0,    // rank 7
    -10, 0,  0,  0,  0,  0,  0,  -10,  // rank 8
};

void InitEvalTerms() {
    for (int piece = EMPTY; piece < 8; ++piece)
        for (int colour = WHITE; colour <= BLACK; ++colour)
            for (int square = 0; square < 64; ++square) {
                int32_t* terms = piece_terms[piece][colour][square];
                for (int t = 0; t < TERM_COUNT; ++t) terms[t] = 0;
                if (piece == EMPTY || piece > ROYAL) continue;
                const int index = colour == WHITE ? square : flip[square];
                terms[TERM_MATERIAL] = piece_value[piece];
                switch (piece) {
                    case PAWN:
                        terms[TERM_PAWN_HIGH] = pawn_square_table[index];
                        terms[TERM_PAWN_LOW] = pawn_square_table_low[index];
                        break;
                    case COMMONER: terms[TERM_PIECES] = commoner_square_table[index]; break;
                    case BISHOP: terms[TERM_PIECES] = bishop_square_table[index]; break;
                    case ROOK: terms[TERM_PIECES] = rook_square_table[index]; break;
                    case ROYAL:
                        terms[TERM_ROYAL_MIDDLE] = royal_square_table[index];
                        terms[TERM_ROYAL_END] = royal_square_table_endgame[index];
                        break;
                    default: break;
                }
            }
}
