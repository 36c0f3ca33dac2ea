// eval/pawns.cpp: scores pawn structure and the safety of the royal piece's jump squares.
#include "board/board.h"
#include "eval/eval.h"

PER_THREAD int32_t pawn_count[2];
PER_THREAD int32_t pawn_files[2][10];
PER_THREAD int32_t pawn_rank[2][10];

void ScanPawns() {
    for (int c = 0; c < 2; ++c) {
        const uint64_t pawns = piece_bits[c][PAWN];
        pawn_count[c] = 0;
        pawn_files[c][0] = pawn_files[c][9] = 0;
        pawn_rank[c][0] = pawn_rank[c][9] = NO_PAWN_RANK;
        for (int f = 0; f < 8; ++f) {
            const uint64_t on_file = pawns & file_bits[f];
            // Mostly one pawn or none: count the rest only when there are more.
            const int count = !on_file ? 0 : !(on_file & (on_file - 1)) ? 1 : __builtin_popcountll(on_file);
            pawn_files[c][f + 1] = count;
            pawn_count[c] += count;
            // The pawn nearest rank 8 is recorded: White's most advanced, Black's rearmost.
            const int r = on_file ? RankOf(HighestSquare(on_file)) : 0;
            pawn_rank[c][f + 1] = !on_file ? NO_PAWN_RANK : c == WHITE ? r : 7 - r;
        }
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
        // The marks are compared as stored: two neighbouring files without pawns both hold the
        // no-pawn mark and earn the bonus, and file a earns it exactly when it has no pawn.
        const int64_t current = ranks[f], left = ranks[f - 1];
        if (current - 1 <= left && left <= current + 1) score += 40;
    }
    return score;
}

static const int PAWN_CACHE_SIZE = 4096;
static PER_THREAD PawnStructure pawn_cache[PAWN_CACHE_SIZE];
static PER_THREAD bool pawn_cache_ready = false;

const PawnStructure& LookUpPawnStructure() {
    const uint64_t white = piece_bits[WHITE][PAWN], black = piece_bits[BLACK][PAWN];
    if (!pawn_cache_ready) {
        // No placement of pawns has both colours on the same squares: every slot starts out empty.
        for (PawnStructure& entry : pawn_cache) entry = {{~uint64_t(0), ~uint64_t(0)}, {0, 0}};
        pawn_cache_ready = true;
    }
    const uint64_t mixed = (white * 0x9E3779B97F4A7C15ull) ^ (black * 0xC2B2AE3D27D4EB4Full);
    PawnStructure& entry = pawn_cache[(mixed >> 52) & (PAWN_CACHE_SIZE - 1)];
    if (entry.pawns[WHITE] != white || entry.pawns[BLACK] != black) {
        ScanPawns();
        entry = {{white, black}, {EvaluatePawns(WHITE), EvaluatePawns(BLACK)}};
    }
    return entry;
}

int RoyalSafety(int colour) {
    const uint64_t royals = piece_bits[colour][ROYAL];
    if (!royals) return 0;
    const int royal = LowestSquare(royals);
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
