// board/tables.cpp: move_table, the walk every non-pawn piece takes, and the tables built from it
// and from the castlings.
#include "board/board.h"

uint8_t move_table[7][64][8][7];
// Directions per piece code. Pawns move by square arithmetic, not by table.
int8_t direction_count[8] = {0, 0, 8, 4, 4, 8, 8, 0};
uint64_t ray_bits[64][8];
// Queen directions whose squares rise in number; a bishop's are the queen's 4 to 7, a rook's 0 to 3.
const bool ray_rises[8] = {true, false, true, false, true, true, false, false};
uint64_t step_bits[64];
uint64_t jump_bits[64];
uint64_t pawn_sources[2][64];
uint64_t file_bits[8];
int castle_mask[64];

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
    // The same movement as sets of squares.
    for (int square = 0; square < 64; ++square) {
        step_bits[square] = jump_bits[square] = 0;
        for (int d = 0; d < 8; ++d) {
            ray_bits[square][d] = 0;
            for (int step = 0; step < 7 && move_table[QUEEN][square][d][step] != OFF_BOARD; ++step)
                ray_bits[square][d] |= SquareBit(move_table[QUEEN][square][d][step]);
            if (move_table[COMMONER][square][d][0] != OFF_BOARD) step_bits[square] |= SquareBit(move_table[COMMONER][square][d][0]);
            if (move_table[ROYAL][square][d][0] != OFF_BOARD) jump_bits[square] |= SquareBit(move_table[ROYAL][square][d][0]);
        }
        // A White pawn on s attacks s + 7 off the a-file and s + 9 off the h-file; Black's the mirror.
        const int file = FileOf(square);
        pawn_sources[WHITE][square] = pawn_sources[BLACK][square] = 0;
        if (file != 7 && square >= 8) pawn_sources[WHITE][square] |= SquareBit(square - 7);
        if (file != 0 && square >= 9) pawn_sources[WHITE][square] |= SquareBit(square - 9);
        if (file != 7 && square + 9 < 64) pawn_sources[BLACK][square] |= SquareBit(square + 9);
        if (file != 0 && square + 7 < 64) pawn_sources[BLACK][square] |= SquareBit(square + 7);
    }
    for (int file = 0; file < 8; ++file) {
        file_bits[file] = 0;
        for (int rank = 0; rank < 8; ++rank) file_bits[file] |= SquareBit(rank * 8 + file);
    }
    // Moving from or capturing on a castling's corner, or moving the royal piece from its square, loses the right.
    for (int& mask : castle_mask) mask = 15;
    for (const Castling& castling : castlings) {
        castle_mask[castling.royal_from] &= ~castling.right;
        castle_mask[castling.rook_from] &= ~castling.right;
    }
}
