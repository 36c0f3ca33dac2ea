// eval/fulleval.cpp: the full search's evaluation beside the classic Evaluate: it adds passed pawns,
// open files, slider mobility and the royal piece's safety before the endgame.
#include "eval/eval.h"

#include "board/board.h"

int32_t full_weights[W_COUNT] = {
    0, 5, 8, 15, 28, 50, 80, 0,    // passed pawn by rank
    0, 5, 10, 20, 40, 70, 110, 0,  // passed pawn in the endgame, on top
    12,                            // free to advance
    25, 12,                        // rook on an open, a half-open file
    4, 3, 2,                       // mobility of bishop, rook, queen
    100,                           // royal safety before the endgame
    12,                            // the move
};

// The squares in front of a pawn and beside them: no enemy pawn there makes it passed.
static uint64_t passed_span[2][64];
static uint64_t forward_file[2][64];
static int ray_length[64][8];

void InitFullEval() {
    for (int square = 0; square < 64; ++square) {
        for (int d = 0; d < 8; ++d) ray_length[square][d] = __builtin_popcountll(ray_bits[square][d]);
        const int file = FileOf(square), rank = RankOf(square);
        passed_span[WHITE][square] = passed_span[BLACK][square] = 0;
        forward_file[WHITE][square] = forward_file[BLACK][square] = 0;
        for (int r = 0; r < 8; ++r)
            for (int f = file - 1; f <= file + 1; ++f) {
                if (f < 0 || f > 7) continue;
                const uint64_t bit = SquareBit(r * 8 + f);
                if (r > rank) passed_span[WHITE][square] |= bit;
                if (r < rank) passed_span[BLACK][square] |= bit;
                if (r > rank && f == file) forward_file[WHITE][square] |= bit;
                if (r < rank && f == file) forward_file[BLACK][square] |= bit;
            }
    }
}

// The squares a slider reaches along the directions first to first + count: up to and including
// the first piece in each, which is as many as the steps to it.

static int SliderReach(int square, int first, int count) {
    int reach = 0;
    for (int d = first; d < first + count; ++d) {
        const uint64_t blockers = ray_bits[square][d] & occupied_bits;
        if (!blockers) {
            reach += ray_length[square][d];
            continue;
        }
        const int stop = ray_rises[d] ? LowestSquare(blockers) : HighestSquare(blockers);
        const int files = FileOf(stop) - FileOf(square), ranks = RankOf(stop) - RankOf(square);
        const int file_steps = files < 0 ? -files : files, rank_steps = ranks < 0 ? -ranks : ranks;
        reach += file_steps > rank_steps ? file_steps : rank_steps;
    }
    return reach;
}

static int Knowledge(int colour) {
    const int enemy = colour ^ 1;
    const uint64_t* mine = piece_bits[colour];
    const uint64_t enemy_pawns = piece_bits[enemy][PAWN];
    int score = 0;
    for (uint64_t pawns = mine[PAWN]; pawns; pawns &= pawns - 1) {
        const int square = LowestSquare(pawns);
        if (passed_span[colour][square] & enemy_pawns) continue;
        const int rank = colour == WHITE ? RankOf(square) : 7 - RankOf(square);
        score += full_weights[W_PASSED_RANK + rank];
        if (endgame) score += full_weights[W_PASSED_END + rank];
        const int ahead = colour == WHITE ? square + 8 : square - 8;
        if (ahead >= 0 && ahead < 64 && board[ahead].piece == EMPTY) score += full_weights[W_PASSED_FREE];
    }
    for (uint64_t rooks = mine[ROOK]; rooks; rooks &= rooks - 1) {
        const int square = LowestSquare(rooks);
        if (!(forward_file[colour][square] & mine[PAWN]))
            score += (forward_file[colour][square] & enemy_pawns) ? full_weights[W_ROOK_HALF_OPEN] : full_weights[W_ROOK_OPEN];
        score += full_weights[W_ROOK_MOBILITY] * (SliderReach(square, 0, 4) - 7);
    }
    for (uint64_t bishops = mine[BISHOP]; bishops; bishops &= bishops - 1)
        score += full_weights[W_BISHOP_MOBILITY] * (SliderReach(LowestSquare(bishops), 4, 4) - 6);
    for (uint64_t queens = mine[QUEEN]; queens; queens &= queens - 1)
        score += full_weights[W_QUEEN_MOBILITY] * (SliderReach(LowestSquare(queens), 0, 8) - 13);
    // The classic score counts the royal piece's safety only in the endgame.
    if (!endgame) score += RoyalSafety(colour) * full_weights[W_ROYAL_SAFETY_MIDDLE] / 100;
    return score;
}

int FullEvaluate() {
    const int classic = Evaluate();  // sets endgame
    const int knowledge = Knowledge(side_to_move) - Knowledge(side_to_move ^ 1);
    return classic + knowledge + full_weights[W_TEMPO];
}
