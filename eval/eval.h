// eval/eval.h: the static score of the position, from the side to move.
#pragma once
#include <cstdint>

#include "board/board.h"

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
void InitEvalTerms();  // fills the board's piece_terms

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
// The term groups: the fit can leave one out, and the printout sums the score by them.
enum : int {
    GROUP_MATERIAL,
    GROUP_SQUARES,
    GROUP_MOBILITY,
    GROUP_THREATS,
    GROUP_ROYAL_SAFETY,
    GROUP_SHELTER,
    GROUP_PAWNS,
    GROUP_PASSED,
    GROUP_PIECES,
    GROUP_TEMPO,
    FULL_GROUP_COUNT
};
// The weights' layout, one run a row in index order: FW_ and its name is the run's first index,
// then how many weights it holds, its group and what they count. The index names, the groups and
// the tuner's writer are all made from this list, so a new term is one new row.
#define FULL_WEIGHT_ROWS(ROW)                                                                               \
    ROW(VALUE, 5, MATERIAL, "piece values: pawn, commoner, bishop, rook, queen")                            \
    ROW(SQUARE, 6 * 64, SQUARES, "square tables: pawn, commoner, bishop, rook, queen, royal")               \
    ROW(COMMONER_MOBILITY, 9, MOBILITY, "commoner mobility, 0 to 8 safe squares")                           \
    ROW(BISHOP_MOBILITY, 14, MOBILITY, "bishop mobility, 0 to 13")                                          \
    ROW(ROOK_MOBILITY, 15, MOBILITY, "rook mobility, 0 to 14")                                              \
    ROW(QUEEN_MOBILITY, 28, MOBILITY, "queen mobility, 0 to 27")                                            \
    ROW(ROYAL_MOBILITY, 9, MOBILITY, "royal mobility, 0 to 8 legal jumps")                                  \
    ROW(PAWN_THREAT, 4, THREATS, "a pawn attacks a commoner, bishop, rook, queen")                          \
    ROW(MINOR_THREAT, 2, THREATS, "a commoner or bishop attacks a rook, a queen")                           \
    ROW(ROOK_THREAT, 1, THREATS, "a rook attacks a queen")                                                  \
    ROW(HANGING, 1, THREATS, "a piece attacked and not defended")                                           \
    ROW(HANGING_PAWN, 1, THREATS, "a pawn attacked and not defended")                                       \
    ROW(SAFE_CHECK, 4, ROYAL_SAFETY, "safe checks by commoner, bishop, rook, queen")                        \
    ROW(ZONE_ATTACK, 5, ROYAL_SAFETY, "royal zone squares attacked by pawn, commoner, bishop, rook, queen") \
    ROW(ZONE_PRESSURE, 17, ROYAL_SAFETY, "royal zone squares attacked at all, 0 to 16")                     \
    ROW(SHELTER, 1, SHELTER, "an own pawn in front of the royal piece")                                     \
    ROW(SHELTER_OPEN, 1, SHELTER, "a file beside the royal piece without own pawns")                        \
    ROW(DOUBLED, 1, PAWNS, "doubled pawn")                                                                  \
    ROW(ISOLATED, 1, PAWNS, "isolated pawn")                                                                \
    ROW(BACKWARD, 1, PAWNS, "backward pawn")                                                                \
    ROW(CONNECTED, 8, PAWNS, "connected pawn (defended by a pawn) by rank")                                 \
    ROW(PHALANX, 8, PAWNS, "phalanx pawn (a pawn beside it) by rank")                                       \
    ROW(PASSED, 8, PASSED, "passed pawn by rank")                                                           \
    ROW(PASSED_BLOCKED, 1, PASSED, "passed pawn, per rank beyond the second: blocked")                      \
    ROW(PASSED_FREE, 1, PASSED, "passed pawn, per rank beyond the second: a free path")                     \
    ROW(PASSED_SUPPORTED, 1, PASSED, "passed pawn, per rank beyond the second: defended")                   \
    ROW(PASSED_OWN_ROYAL, 1, PASSED, "passed pawn, per rank and own royal jumps to its stop square")        \
    ROW(PASSED_ENEMY_ROYAL, 1, PASSED, "passed pawn, per rank and enemy royal jumps to its stop square")    \
    ROW(PASSED_OWN_COMMONER, 1, PASSED, "passed pawn, per rank and own commoner steps (7: none)")           \
    ROW(PASSED_ENEMY_COMMONER, 1, PASSED, "passed pawn, per rank and enemy commoner steps (7: none)")       \
    ROW(BISHOP_PAIR, 1, PIECES, "bishop pair")                                                              \
    ROW(ROOK_OPEN, 1, PIECES, "rook on an open file")                                                       \
    ROW(ROOK_HALF_OPEN, 1, PIECES, "rook on a half-open file")                                              \
    ROW(ROOK_SEVENTH, 1, PIECES, "rook on the seventh rank")                                                \
    ROW(OUTPOST, 2, PIECES, "outpost of a commoner, a bishop")                                              \
    ROW(TEMPO, 1, TEMPO, "tempo")
#define FULL_ROW_NAME(name, count, group, comment) FULL_ROW_##name,
enum : int { FULL_WEIGHT_ROWS(FULL_ROW_NAME) FULL_ROW_COUNT };
#undef FULL_ROW_NAME
struct FullWeightRow {
    const char* name;
    int first, count, group;
    const char* comment;
};
#define FULL_ROW_COUNT_OF(name, count, group, comment) count,
constexpr int full_row_counts[FULL_ROW_COUNT] = {FULL_WEIGHT_ROWS(FULL_ROW_COUNT_OF)};
#undef FULL_ROW_COUNT_OF
constexpr int FullRowFirst(int row) {
    int first = 0;
    for (int r = 0; r < row; ++r) first += full_row_counts[r];
    return first;
}
#define FULL_WEIGHT_INDEX(name, count, group, comment) FW_##name = FullRowFirst(FULL_ROW_##name),
enum : int { FULL_WEIGHT_ROWS(FULL_WEIGHT_INDEX) FW_COUNT = FullRowFirst(FULL_ROW_COUNT) };
#undef FULL_WEIGHT_INDEX
extern const FullWeightRow full_weight_rows[FULL_ROW_COUNT];  // fulleval.cpp, from the list
constexpr int FULL_PHASE_MAX = 24;  // both sides' commoners, bishops, rooks and queen at the start
extern const FullWeight full_weights[FW_COUNT];

// fulleval.cpp: the full search's evaluation beside the classic Evaluate, tapered between middle game
// and endgame. Its terms are written once: the engine adds weights, a trace collects how often each
// weight counts, and a printout sums them by group.
struct FullWeightGroup {
    const char* name;
    int first, count;
};
// In weight order, covering every weight: each group's rows stand together in the layout.
extern const FullWeightGroup full_weight_groups[FULL_GROUP_COUNT];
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
// features); a feature transformer into `hidden` units per side (a multiple of 16, at most
// NNUE_MAX_HIDDEN), clipped to [0, NNUE_QA], then one output unit over both, the side to move's
// units first. A net may hold up to NNUE_MAX_BUCKETS transformers, and each side's units come from
// the one its own royal piece's square chooses.
constexpr int NNUE_INPUTS = 768;
constexpr int NNUE_MAX_HIDDEN = 512;
constexpr int NNUE_MAX_BUCKETS = 4;
constexpr int NNUE_QA = 255;  // a transformer weight or unit of 1.0 is 255
constexpr int NNUE_QB = 1024;  // an output weight of 1.0 is 1024: the output is scaled up, so it needs the finer grain
constexpr int NNUE_SCALE = 400;  // the output times this is centipawns
constexpr char NNUE_DEFAULT_NAME[] = "ostrevanglen.nnue";
struct NnueNet {
    // Row bucket * NNUE_INPUTS + feature starts at that times hidden: the rows of a narrow net lie close.
    int16_t feature_weights[NNUE_MAX_BUCKETS * NNUE_INPUTS * NNUE_MAX_HIDDEN];
    int16_t feature_bias[NNUE_MAX_HIDDEN];
    int16_t output_weights[2][NNUE_MAX_HIDDEN];  // the side to move's units, then the other side's
    int32_t output_bias;  // in units of NNUE_QA * NNUE_QB
    int buckets;  // 1 to NNUE_MAX_BUCKETS
    int hidden;  // the units a side
};
// The units of both sides, by colour: they follow the moves, whoever is to move. Only the net's
// first `hidden` of each side are used.
struct NnueAccumulator {
    int16_t units[2][NNUE_MAX_HIDDEN];
};
// What a move changes: the pieces (colour, piece, square as colour * 6 + piece - 1 << 6 | square)
// that leave and arrive; castling moves two of each. Bit c of rebuilt: colour c's royal piece moved
// into another bucket, so that side's units are summed again from the board.
struct NnueDelta {
    int8_t removed_count, added_count;
    uint8_t rebuilt;
    uint16_t removed[2], added[2];
};
// For each bucket count, the bucket of each square as a side sees its royal piece's (its own back
// rank as rank 1). The trainer keeps a copy (tools/nnue/train.py, BUCKET_TABLES).
extern const int8_t nnue_bucket_tables[NNUE_MAX_BUCKETS][64];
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
int NnueBucket(int viewer);  // of the board's royal piece of that colour, for the net in use
void RefreshAccumulator(NnueAccumulator* accumulator);  // from the board
// After MakeMove: what the move on the top of the game line changed.
void NoteNnueMove(NnueDelta* delta);
// The board stands after the move: a side whose bucket it changed is summed from the board.
void ApplyNnueDelta(const NnueAccumulator& parent, const NnueDelta& delta, NnueAccumulator* child);
int NnueOutput(const NnueAccumulator& accumulator, int side);  // centipawns for the side
int NnueEvaluate();  // from nothing, for the tests and the tools
// One accumulator a ply for a search, each side's units brought up to date from the nearest ready
// ones below only when its node is evaluated. Bit c of ready: colour c's units are current.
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
        deltas[at].rebuilt = 0;
    }
    int Evaluate(int at);
};
