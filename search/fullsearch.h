// search/fullsearch.h: the full search that full mode plays with, beside the classic Think.
#pragma once
#include <cstdint>

#include "board/board.h"

// Scores are centipawns from the side to move. A side mated at ply p scores p - FULL_MATE, so
// every score beyond FULL_MATE_BOUND in size is a mate, and its distance can be read back.
constexpr int FULL_MAX_PLY = 100;  // a line ends here; the per-ply arrays have PLY_CAPACITY
constexpr int FULL_MAX_DEPTH = 64;
constexpr int FULL_MATE = 32000;
constexpr int FULL_MATE_BOUND = FULL_MATE - FULL_MAX_PLY;
constexpr int FULL_INFINITE = FULL_MATE + 1;
constexpr int FULL_EVAL_LIMIT = 20000;  // the static score is held inside this, far from the mates
static_assert(FULL_MAX_PLY + 1 < PLY_CAPACITY, "the deepest line fits the move stack");

inline int IsMateScore(int score) { return score >= FULL_MATE_BOUND || score <= -FULL_MATE_BOUND; }
// Moves to mate, as UCI prints it: positive when the side to move mates, negative when it is mated, 0 otherwise.
inline int MateInMoves(int score) {
    if (score >= FULL_MATE_BOUND) return (FULL_MATE - score + 1) / 2;
    if (score <= -FULL_MATE_BOUND) return -(FULL_MATE + score) / 2;
    return 0;
}

// 0 leaves a limit out. soft_ms: no new iteration starts after it; hard_ms: the search stops.
struct FullLimits {
    int depth = 0;
    int64_t nodes = 0;
    int soft_ms = 0, hard_ms = 0;
    bool infinite = false;  // only full_poll stops the search (or the deepest depth)
};

struct FullInfo {
    int depth, seldepth, score;
    int64_t nodes;
    uint32_t elapsed_ms;
    int hashfull;  // per mille of the table filled in this search
    const Move* pv;
    int pv_length;
};

// The switches the match runs turn off to measure what each technique gains.
enum : int {
    FEATURE_TABLE,
    FEATURE_ASPIRATION,
    FEATURE_PVS,
    FEATURE_NULL_MOVE,
    FEATURE_LMR,
    FEATURE_CHECK_EXTENSION,
    FEATURE_FUTILITY,
    FEATURE_REVERSE_FUTILITY,
    FEATURE_LATE_MOVE_PRUNING,
    FEATURE_SEE,
    FEATURE_IIR,
    FEATURE_KILLERS,
    FEATURE_HISTORY,
    FEATURE_COUNT
};
struct FullFeature {
    const char* name;
    int on;
};

// fulltable.cpp
enum : uint8_t { BOUND_NONE, BOUND_UPPER, BOUND_LOWER, BOUND_EXACT };
struct FullHit {
    Move move;
    int score;  // already corrected to mate distances from this ply
    int depth;
    int bound;
};
extern int full_table_mb;
int ResizeFullTable(int megabytes);  // 0, keeping the old table, if the size cannot be had
void ClearFullTable();
void FreeFullTable();
void AgeFullTable();  // at the start of each search: older entries give way first
int FullHashfull();   // per mille of a sample that this search has written
void PrefetchFullTable();  // the position's bucket, on its way to the cache before the probe
int ProbeFullTable(FullHit* hit);
void StoreFullTable(Move move, int score, int depth, int bound);

// fullorder.cpp
// Order scores: the table's move, winning captures and queen promotions, killers, then quiet moves by
// history (inside +-16384), then captures that lose material, then under-promotions.
enum : int32_t {
    ORDER_TABLE = 1 << 30,
    ORDER_GOOD_CAPTURE = 1 << 28,
    ORDER_KILLER = 1 << 27,
    ORDER_BAD_CAPTURE = -(1 << 28),
    ORDER_UNDER_PROMOTION = -(1 << 29),
};
extern Move full_killers[PLY_CAPACITY][2];
extern int32_t full_history[2][64][64];
int StaticExchange(Move move);  // material won by the capture sequence on the destination, side to move's view
void ScoreFullMoves(Move table_move);  // rescores the entries of this ply
void ScoreFullCaptures(Move table_move);
void PickFullMove(int index);          // swaps the best-scored entry from index on into place
int IsQuiet(Move move);
void RewardQuiet(Move move, int depth, const Move* tried, int tried_count);
void ClearFullHistory();

// fullsearch.cpp
extern FullFeature full_features[FEATURE_COUNT];
extern void (*full_report)(const FullInfo&);  // one call per completed iteration
extern int (*full_poll)();                    // called every few hundred nodes; non-zero stops the search
extern int64_t full_nodes;
int SetFullFeature(const char* name, int on);  // 0 for an unknown name; "all" names every switch
// Words such as "-lmr nullmove": a name switches its technique on, "-name" off; 0 at an unknown name.
int SetFullFeatures(const char* text);
void FullNewGame();  // clears the table and the move-order memory
// The best move, or 0 only when there is no legal move; the position is unchanged afterwards.
Move FullThink(const FullLimits& limits, Move* ponder_move);
int FullQuiesce(int alpha, int beta, int depth);  // depth counts down from 0 at the horizon
int FullSearch(int alpha, int beta, int depth);
// The capture search's principal variation from here, with no table: the moves that lead to a quiet
// position. Answers how many it wrote; the position is unchanged.
int FullQuietLine(Move* pv, int capacity);

// fullclock.cpp
// The clock as the interfaces give it; 0 leaves a field out.
struct FullClock {
    int time_ms, increment_ms, moves_to_go;
    int move_time_ms;  // a fixed time for this move
};
// Turns the clock into the soft and hard limits of one move, never more than the time left allows.
FullLimits PlanFullTime(const FullClock& clock);
