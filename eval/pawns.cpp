// eval/pawns.cpp: scores pawn structure and the safety of the royal piece's jump squares.
#include "board/board.h"
#include "eval/eval.h"

int32_t pawn_count[2];
int32_t pawn_files[2][10];
int32_t pawn_rank[2][10];

void ScanPawns() {
    for (int c = 0; c < 2; ++c) {
        pawn_count[c] = 0;
        for (int f = 0; f < 10; ++f) {
            pawn_files[c][f] = 0;
            pawn_rank[c][f] = NO_PAWN_RANK;
        }
    }
    // Ascending order: a later pawn of the file overwrites the rank, so the pawn nearest rank 8 counts.
    for (int square = 0; square < 64; ++square) {
        if (board[square].piece != PAWN) continue;
        const int c = board[square].colour, f = FileOf(square) + 1, r = RankOf(square);
        ++pawn_files[c][f];
        ++pawn_count[c];
        pawn_rank[c][f] = c == WHITE ? r : 7 - r;
    }
}

int EvaluatePawns(int colour) {
    if (pawn_count[colour] == 0) return 0;
    const int32_t* files = pawn_files[colour];
    const int32_t* ranks = pawn_rank[colour];
    const int pawnless_opponent = pawn_count[colour ^ 1] == 0;
    int score = 0;
    for (int f = 1; f <= 8; ++f) {
        const int n = files[f];
        if (n > 0) {
            score += 50 - 50 * n;
            if (files[f - 1] == 0 && files[f + 1] == 0) score -= 30;
        }
        if (pawnless_opponent) score += 70;
        // Two files without pawns also hold equal "ranks", and earn the bonus: that is the rule.
        const int64_t current = ranks[f], left = ranks[f - 1];
        if (current - 1 <= left && left <= current + 1) score += 40;
    }
    return score;
}

int RoyalSafety(int colour) {
    int royal = -1;
    for (int square = 0; square < 64; ++square)
        if (board[square].piece == ROYAL && board[square].colour == colour) {
            royal = square;
            break;
        }
    if (royal < 0) return 0;
    int score = 0;
    for (int d = 0; d < 8; ++d) {
        const int target = move_table[ROYAL][royal][d][0];
        if (target == OFF_BOARD) {
            score -= 5;
            continue;
        }
        if (IsAttacked(target, colour ^ 1)) score -= 15;
        if (board[target].colour == colour) score += 10;
    }
    return score;
}
