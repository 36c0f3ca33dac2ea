// eval/eval.h: the static score of the position, from the side to move.
#pragma once
#include <cstdint>

#include "board/board.h"

constexpr int ENDGAME_MATERIAL = 1200;
constexpr int32_t NO_PAWN_RANK = -16843010;  // every byte 0xFE

// The square-table and material terms of one piece, added up per colour as pieces come and go,
// so that the evaluation reads sums instead of walking the board.
enum : int { TERM_MATERIAL, TERM_PIECES, TERM_PAWN_HIGH, TERM_PAWN_LOW, TERM_ROYAL_MIDDLE, TERM_ROYAL_END, TERM_COUNT };

// weights.cpp
extern const int32_t piece_value[8];
extern const int flip[64];
extern const int32_t pawn_square_table[64];
extern const int32_t pawn_square_table_low[64];
extern const int32_t commoner_square_table[64];
extern const int32_t bishop_square_table[64];
extern const int32_t rook_square_table[64];
extern const int32_t royal_square_table[64];
extern const int32_t royal_square_table_endgame[64];

extern int32_t piece_terms[8][2][64][TERM_COUNT];
extern PER_THREAD int32_t term_sums[2][TERM_COUNT];
void InitEvalTerms();
inline void AddTerms(int square, int piece, int colour) {
    for (int t = 0; t < TERM_COUNT; ++t) term_sums[colour][t] += piece_terms[piece][colour][square][t];
}
inline void RemoveTerms(int square, int piece, int colour) {
    for (int t = 0; t < TERM_COUNT; ++t) term_sums[colour][t] -= piece_terms[piece][colour][square][t];
}

// pawns.cpp
// Both colours' pawn-structure terms for one placement of the pawns. The terms depend on the
// pawns alone, and the pawns seldom move, so the evaluation keeps the last few thousand.
struct PawnStructure {
    uint64_t pawns[2];
    int32_t score[2];
};
const PawnStructure& LookUpPawnStructure();
extern PER_THREAD int32_t pawn_count[2];
extern PER_THREAD int32_t pawn_files[2][10];
extern PER_THREAD int32_t pawn_rank[2][10];
void ScanPawns();
int EvaluatePawns(int colour);
int RoyalSafety(int colour);

// evaluate.cpp
extern PER_THREAD int32_t material[2], positional[2], eval_total[2];
extern PER_THREAD int endgame;
int Evaluate();

// fulleval.cpp: the full search's evaluation, the classic one plus Knightmate knowledge. Every
// weight it adds sits in full_weights, so that games can fit them.
enum : int {
    W_PASSED_RANK,  // 8 entries, by the pawn's rank from its own side
    W_PASSED_END = W_PASSED_RANK + 8,  // 8 entries, added when either side is in its endgame
    W_PASSED_FREE = W_PASSED_END + 8,  // the square in front is empty
    W_ROOK_OPEN = W_PASSED_FREE + 1,
    W_ROOK_HALF_OPEN,
    W_BISHOP_MOBILITY,  // per square beyond the average
    W_ROOK_MOBILITY,
    W_QUEEN_MOBILITY,
    W_ROYAL_SAFETY_MIDDLE,  // in percent of the classic royal-safety term
    W_TEMPO,
    W_COUNT
};
extern int32_t full_weights[W_COUNT];
void InitFullEval();
int FullEvaluate();
