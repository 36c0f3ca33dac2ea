// board/tables.cpp: move_table, the walk every non-pawn piece takes.
#include "board/board.h"

uint8_t move_table[7][64][8][7];
// Directions per piece code. Pawns move by square arithmetic, not by table.
int8_t direction_count[8] = {0, 0, 8, 4, 4, 8, 8, 0};

// Steps as (file, rank), in the order the generators list a piece's moves.
static constexpr int king_steps[8][2] = {
    {+1, 0}, {-1, 0}, {0, +1}, {0, -1}, {+1, +1}, {-1, +1}, {-1, -1}, {+1, -1},
};
static constexpr int royal_jumps[8][2] = {
    {+2, +1}, {+2, -1}, {-2, +1}, {-2, -1}, {+1, +2}, {-1, +2}, {-1, -2}, {+1, -2},
};

void InitMoveTables() {
    for (int piece = COMMONER; piece <= ROYAL; ++piece) {
        const int (*steps)[2] = piece == ROYAL ? royal_jumps : piece == BISHOP ? king_steps + 4 : king_steps;
        bool slides = piece == BISHOP || piece == ROOK || piece == QUEEN;
        for (int square = 0; square < 64; ++square)
            for (int d = 0; d < 8; ++d)
                for (int n = 1; n <= 7; ++n) {
                    uint8_t& entry = move_table[piece][square][d][n - 1];
                    entry = OFF_BOARD;
                    if (d >= direction_count[piece] || (!slides && n > 1)) continue;
                    int x = FileOf(square) + n * steps[d][0], y = RankOf(square) + n * steps[d][1];
                    if (x >= 0 && x < 8 && y >= 0 && y < 8) entry = uint8_t(y * 8 + x);
                }
    }
}
