// eval/eval.h: the static score of the position, from the side to move.
#pragma once
#include <cstdint>

constexpr int ENDGAME_MATERIAL = 1200;
constexpr int32_t NO_PAWN_RANK = -16843010;  // every byte 0xFE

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

// pawns.cpp
extern int32_t pawn_count[2];
extern int32_t pawn_files[2][10];
extern int32_t pawn_rank[2][10];
void ScanPawns();
int EvaluatePawns(int colour);
int RoyalSafety(int colour);

// evaluate.cpp
extern int32_t material[2], positional[2], eval_total[2];
extern int endgame;
int Evaluate();
