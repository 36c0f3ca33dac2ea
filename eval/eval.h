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

// fullweights.cpp: full mode's weights, each a (middle game, endgame) pair, written by the tuner.
struct FullWeight {
    int32_t mg, eg;
};
// The weights by name; a table of N entries takes N places, counted from its first.
enum : int {
    FW_VALUE,  // 5: pawn, commoner, bishop, rook, queen
    FW_SQUARE = FW_VALUE + 5,  // 6 square tables of 64: pawn, commoner, bishop, rook, queen, royal
    FW_COMMONER_MOBILITY = FW_SQUARE + 6 * 64,  // by safe squares, 0 to 8
    FW_BISHOP_MOBILITY = FW_COMMONER_MOBILITY + 9,  // 0 to 13
    FW_ROOK_MOBILITY = FW_BISHOP_MOBILITY + 14,  // 0 to 14
    FW_QUEEN_MOBILITY = FW_ROOK_MOBILITY + 15,  // 0 to 27
    FW_ROYAL_MOBILITY = FW_QUEEN_MOBILITY + 28,  // legal jumps, 0 to 8
    FW_PAWN_THREAT = FW_ROYAL_MOBILITY + 9,  // 4: a pawn attacks a commoner, bishop, rook, queen
    FW_MINOR_THREAT = FW_PAWN_THREAT + 4,  // 2: a commoner or bishop attacks a rook, a queen
    FW_ROOK_THREAT = FW_MINOR_THREAT + 2,  // a rook attacks a queen
    FW_HANGING = FW_ROOK_THREAT + 1,  // a piece attacked and not defended
    FW_HANGING_PAWN,
    FW_SAFE_CHECK,  // 4: by commoner, bishop, rook, queen
    FW_ZONE_ATTACK = FW_SAFE_CHECK + 4,  // 5: zone squares attacked, by pawn to queen
    FW_ZONE_PRESSURE = FW_ZONE_ATTACK + 5,  // by the zone squares attacked at all, 0 to 16
    FW_SHELTER = FW_ZONE_PRESSURE + 17,  // an own pawn in front of the royal piece
    FW_SHELTER_OPEN,  // a file beside it without own pawns
    FW_DOUBLED,
    FW_ISOLATED,
    FW_BACKWARD,
    FW_CONNECTED,  // 8, by rank: defended by a pawn
    FW_PHALANX = FW_CONNECTED + 8,  // 8, by rank: a pawn beside it
    FW_PASSED = FW_PHALANX + 8,  // 8, by rank
    FW_PASSED_BLOCKED = FW_PASSED + 8,  // the rest by the pawn's rank beyond the second
    FW_PASSED_FREE,  // nothing on the way to the last rank
    FW_PASSED_SUPPORTED,  // the pawn is defended
    FW_PASSED_OWN_ROYAL,  // jumps from the stop square, up to 6
    FW_PASSED_ENEMY_ROYAL,
    FW_PASSED_OWN_COMMONER,  // steps from the stop square, 7 without one
    FW_PASSED_ENEMY_COMMONER,
    FW_BISHOP_PAIR,
    FW_ROOK_OPEN,
    FW_ROOK_HALF_OPEN,
    FW_ROOK_SEVENTH,
    FW_OUTPOST,  // 2: commoner, bishop
    FW_TEMPO = FW_OUTPOST + 2,
    FW_COUNT
};
constexpr int FULL_PHASE_MAX = 24;  // both sides' commoners, bishops, rooks and queen at the start
extern const FullWeight full_weights[FW_COUNT];

// fulleval.cpp: the full search's evaluation beside the classic Evaluate, tapered between middle game
// and endgame. Its terms are written once: the engine adds weights, a trace collects how often each
// weight counts, and a printout sums them by group.
struct FullWeightGroup {
    const char* name;
    int first, count;
};
constexpr int FULL_GROUP_COUNT = 10;
extern const FullWeightGroup full_weight_groups[FULL_GROUP_COUNT];  // in weight order, covering every weight
// For each weight, White's count less Black's; the score is the dot product with the weights,
// tapered by phase.
struct FullTrace {
    static constexpr bool on = true;
    int16_t coefficient[FW_COUNT];
    int phase;
    void Add(int index, int colour, int count) { coefficient[index] += int16_t(colour == WHITE ? count : -count); }
};
void InitFullEval();
int FullEvaluate();
void TraceFullEvaluation(FullTrace* trace);  // also answers FullEvaluate from White's view through the trace
int TaperFull(int64_t mg, int64_t eg, int phase);  // White's score from the two sums
void PrintFullEvaluation();

// nnue.cpp: the learned evaluation. Each side sees every piece from its own side of the board (768
// features); a feature transformer into NNUE_HIDDEN units per side, clipped to [0, NNUE_QA], then
// one output unit over both, the side to move's units first.
constexpr int NNUE_INPUTS = 768;
constexpr int NNUE_HIDDEN = 256;
constexpr int NNUE_QA = 255;  // a transformer weight or unit of 1.0 is 255
constexpr int NNUE_QB = 1024;  // an output weight of 1.0 is 1024: the output is scaled up, so it needs the finer grain
constexpr int NNUE_SCALE = 400;  // the output times this is centipawns
constexpr char NNUE_DEFAULT_NAME[] = "ostrevanglen.nnue";
struct NnueNet {
    int16_t feature_weights[NNUE_INPUTS][NNUE_HIDDEN];
    int16_t feature_bias[NNUE_HIDDEN];
    int16_t output_weights[2][NNUE_HIDDEN];  // the side to move's units, then the other side's
    int32_t output_bias;  // in units of NNUE_QA * NNUE_QB
};
// The units of both sides, by colour: they follow the moves, whoever is to move.
struct NnueAccumulator {
    int16_t units[2][NNUE_HIDDEN];
};
// What a move changes: the pieces (colour, piece, square as colour * 6 + piece - 1 << 6 | square)
// that leave and arrive; castling moves two of each.
struct NnueDelta {
    int8_t removed_count, added_count;
    uint16_t removed[2], added[2];
};
extern NnueNet nnue_net;
extern int nnue_loaded;  // a net is in nnue_net
extern int nnue_enabled;  // full mode evaluates with it, when one is loaded
// The file found beside the binary or under share/, or nullptr; what it was refused for, or nullptr.
const char* LoadNnue(const char* file_name);
// The arithmetic's code: the plain kernels, or the vector instructions where the CPU has them; both
// give the same integers. 0 if the kernels asked for cannot run here.
enum NnueCode { NNUE_PLAIN, NNUE_AVX2, NNUE_BEST };
int SetNnueCode(NnueCode code);
int NnueFeature(int colour, int piece, int square);
void RefreshAccumulator(NnueAccumulator* accumulator);  // from the board
// After MakeMove: what the move on the top of the game line changed.
void NoteNnueMove(NnueDelta* delta);
void ApplyNnueDelta(const NnueAccumulator& parent, const NnueDelta& delta, NnueAccumulator* child);
int NnueOutput(const NnueAccumulator& accumulator, int side);  // centipawns for the side
int NnueEvaluate();  // from nothing, for the tests and the tools
// One accumulator a ply for a search, each brought up to date from the nearest ready one below only
// when its node is evaluated.
struct NnueStack {
    NnueAccumulator accumulators[PLY_CAPACITY];
    NnueDelta deltas[PLY_CAPACITY];
    uint8_t ready[PLY_CAPACITY];
    void Reset() { ready[0] = 0; }
    void Moved(int at) {
        ready[at] = 0;
        NoteNnueMove(&deltas[at]);
    }
    void Passed(int at) {
        ready[at] = 0;
        deltas[at].removed_count = deltas[at].added_count = 0;
    }
    int Evaluate(int at);
};
