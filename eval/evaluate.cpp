// eval/evaluate.cpp: adds material, square tables, pawn structure and endgame royal safety.
#include "board/board.h"
#include "eval/eval.h"

#include <cstdlib>

PER_THREAD int32_t material[2], positional[2], eval_total[2];
PER_THREAD int endgame;

#ifdef OSTREVANGLEN_KEY_CHECK
static const char SOURCE_NAME[] = "eval/evaluate.cpp";

// The sums kept by the move maker, rebuilt from the board.
static int TermsMatchBoard() {
    int32_t sums[2][TERM_COUNT] = {};
    for (int square = 0; square < 64; ++square) {
        const Cell cell = board[square];
        if (cell.piece == EMPTY) continue;
        for (int t = 0; t < TERM_COUNT; ++t) sums[cell.colour][t] += piece_terms[cell.piece][cell.colour][square][t];
    }
    for (int c = 0; c < 2; ++c)
        for (int t = 0; t < TERM_COUNT; ++t)
            if (sums[c][t] != term_sums[c][t]) return 0;
    return 1;
}
#endif

int Evaluate() {
#ifdef OSTREVANGLEN_KEY_CHECK
    if (!CHECK(TermsMatchBoard())) exit(1);
#endif
    // 1. Material and square tables come from the sums the move maker keeps; each colour's
    // material chooses its pawn table, and the endgame the royal piece's.
    material[WHITE] = term_sums[WHITE][TERM_MATERIAL];
    material[BLACK] = term_sums[BLACK][TERM_MATERIAL];
    endgame = material[WHITE] < ENDGAME_MATERIAL || material[BLACK] < ENDGAME_MATERIAL;
    for (int c = 0; c < 2; ++c) {
        const int32_t* sums = term_sums[c];
        positional[c] = sums[TERM_PIECES];
        positional[c] += material[c] < ENDGAME_MATERIAL ? sums[TERM_PAWN_LOW] : sums[TERM_PAWN_HIGH];
        positional[c] += endgame ? sums[TERM_ROYAL_END] : sums[TERM_ROYAL_MIDDLE];
    }

    // 2. Pawn structure, then the totals.
    const PawnStructure& pawns = LookUpPawnStructure();
    positional[WHITE] += pawns.score[WHITE];
    positional[BLACK] += pawns.score[BLACK];
    eval_total[WHITE] = material[WHITE] + positional[WHITE];
    eval_total[BLACK] = material[BLACK] + positional[BLACK];

    // 3. Royal safety counts only in the endgame.
    if (endgame) {
        eval_total[WHITE] += RoyalSafety(WHITE);
        eval_total[BLACK] += RoyalSafety(BLACK);
    }
    return side_to_move == WHITE ? eval_total[WHITE] - eval_total[BLACK] : eval_total[BLACK] - eval_total[WHITE];
}
