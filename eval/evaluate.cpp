// eval/evaluate.cpp: adds material, square tables, pawn structure and endgame royal safety.
#include "board/board.h"
#include "eval/eval.h"

int32_t material[2], positional[2], eval_total[2];
int endgame;

int Evaluate() {
    // 1. Material.
    material[WHITE] = material[BLACK] = 0;
    positional[WHITE] = positional[BLACK] = 0;
    for (int square = 0; square < 64; ++square)
        if (board[square].piece != EMPTY) material[board[square].colour] += piece_value[board[square].piece];

    // 2. Endgame test: one side short of material is enough.
    eval_total[WHITE] = material[WHITE];
    eval_total[BLACK] = material[BLACK];
    endgame = material[WHITE] < ENDGAME_MATERIAL || material[BLACK] < ENDGAME_MATERIAL;

    // 3. Square tables, read from each side's own point of view.
    for (int square = 0; square < 64; ++square) {
        const Cell cell = board[square];
        if (cell.piece == EMPTY) continue;
        const int index = cell.colour == WHITE ? square : flip[square];
        switch (cell.piece) {
            case PAWN:
                positional[cell.colour] += material[cell.colour] < ENDGAME_MATERIAL ? pawn_square_table_low[index]
                                                                                    : pawn_square_table[index];
                break;
            case COMMONER: positional[cell.colour] += commoner_square_table[index]; break;
            case BISHOP: positional[cell.colour] += bishop_square_table[index]; break;
            case ROOK: positional[cell.colour] += rook_square_table[index]; break;
            case ROYAL:
                positional[cell.colour] += endgame ? royal_square_table_endgame[index] : royal_square_table[index];
                break;
            default: break;
        }
    }

    // 4. and 5. Pawn structure, then the totals.
    ScanPawns();
    positional[WHITE] += EvaluatePawns(WHITE);
    positional[BLACK] += EvaluatePawns(BLACK);
    eval_total[WHITE] = material[WHITE] + positional[WHITE];
    eval_total[BLACK] = material[BLACK] + positional[BLACK];

    // 6. Royal safety counts only in the endgame.
    if (endgame) {
        eval_total[WHITE] += RoyalSafety(WHITE);
        eval_total[BLACK] += RoyalSafety(BLACK);
    }
    return side_to_move == WHITE ? eval_total[WHITE] - eval_total[BLACK] : eval_total[BLACK] - eval_total[WHITE];
}
