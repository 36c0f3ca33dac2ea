// search/fullsearch.h: the full search that full mode plays with, beside the classic Think.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "board/board.h"
#include "eval/eval.h"

// Scores are centipawns from the side to move. A side mated at ply p scores p - FULL_MATE, so
// every score beyond FULL_MATE_BOUND in size is a mate, and its distance can be read back.
constexpr int FULL_MAX_PLY = 100;  // a line ends here; the per-ply arrays have PLY_CAPACITY
constexpr int FULL_MAX_DEPTH = 64;
constexpr int FULL_MATE = 32000;
constexpr int FULL_MATE_BOUND = FULL_MATE - FULL_MAX_PLY;
constexpr int FULL_INFINITE = FULL_MATE + 1;
constexpr int FULL_EVAL_LIMIT = 20000;  // the static score is held inside this, far from the mates
constexpr int NO_STATIC_SCORE = -FULL_INFINITE;  // a side in check has no static score
static_assert(FULL_MAX_PLY + 1 < PLY_CAPACITY, "the deepest line fits the move stack");

inline int IsMateScore(int score) { return score >= FULL_MATE_BOUND || score <= -FULL_MATE_BOUND; }
// Moves to mate, as UCI prints it: positive when the side to move mates, negative when it is mated, 0 otherwise.
inline int MateInMoves(int score) {
    if (score >= FULL_MATE_BOUND) return (FULL_MATE - score + 1) / 2;
    if (score <= -FULL_MATE_BOUND) return -(FULL_MATE + score) / 2;
    return 0;
}

// 0 leaves a limit out. soft_ms: no new iteration starts after it (on a clock the search scales it by
// how settled it is); hard_ms: the search stops.
struct FullLimits {
    int depth = 0;
    int64_t nodes = 0;
    int soft_ms = 0, hard_ms = 0;
    bool infinite = false;  // only the poll stops the search (or the deepest depth)
    int mate = 0;  // moves: a completed depth that proves a mate this near ends the search
    int lines = 1;  // the principal variations searched, each without the first moves of those before
    std::vector<uint32_t> root_moves;  // only these at the root, when there are any
    std::vector<uint32_t> excluded;  // never these at the root
    // Thinking on the opponent's time, as one of the driver's infinite searches: once the driver
    // reports the hit (FullPonderHit), the search runs on the hit's plan from that moment.
    bool ponder = false;
    bool fitted = false;  // the fitted evaluation even where a net is in play
};

// What a search found: the move (0 only when there is no legal move), the reply to ponder on, the
// best line's score at the last depth it completed, from the side to move (depth 0: none completed,
// and the score means nothing), and every thread's nodes.
struct FullResult {
    Move move = {0}, ponder = {0};
    int score = 0;
    int depth = 0;
    int64_t nodes = 0;
};

enum : int { SCORE_EXACT, SCORE_LOWER, SCORE_UPPER };  // the score is the value, at least it, at most it
struct FullInfo {
    int depth, seldepth, score;
    int64_t nodes;
    uint32_t elapsed_ms;
    int hashfull;  // per mille of the table filled in this search
    const Move* pv;
    int pv_length;
    int line = 1;  // 1 for the best line, 2 for the next, ...
    int bound = SCORE_EXACT;
};

// The switches the match runs turn off to measure what each technique gains.
enum : int {
    SWITCH_TABLE,
    SWITCH_ASPIRATION,
    SWITCH_PVS,
    SWITCH_NULL_MOVE,
    SWITCH_LMR,
    SWITCH_CHECK_EXTENSION,
    SWITCH_FUTILITY,
    SWITCH_REVERSE_FUTILITY,
    SWITCH_LATE_MOVE_PRUNING,
    SWITCH_SEE,
    SWITCH_IIR,
    SWITCH_KILLERS,
    SWITCH_HISTORY,
    SWITCH_SEE_PRUNING,
    SWITCH_SINGULAR,
    SWITCH_COUNT
};
struct SearchSwitch {
    const char* name;
    int on;
};

// The search's margins and reduction constants, by name, for the search tuner to set, each with its
// default and the range it may be set to.
enum : int {
    PARAM_RFP_MARGIN,  // reverse futility: the static score this far above beta per ply of depth
    PARAM_RFP_DEPTH,  // ... up to this depth
    PARAM_FUTILITY_BASE,  // futility: a quiet move cannot lift alpha by this plus
    PARAM_FUTILITY_MARGIN,  // ... this per ply of depth
    PARAM_LMP_BASE,  // late-move pruning: this many quiet moves plus the depth squared
    PARAM_NULL_BASE,  // the null move's reduction in plies, before its depth and margin parts
    PARAM_NULL_DIVISOR,  // ... and a ply more for each this much the static score stands above beta
    PARAM_SEE_QUIET,  // a quiet move that loses this much times the depth squared is left out
    PARAM_SEE_CAPTURE,  // ... a capture that loses this much times the depth
    PARAM_SINGULAR_MARGIN,  // the singular test's margin per ply of depth
    PARAM_SINGULAR_DOUBLE,  // ... and a move this far below its bound is extended twice
    PARAM_ASPIRATION_DELTA,  // the first aspiration window's half-width
    PARAM_QS_FUTILITY,  // the capture search leaves out captures that cannot lift alpha by this
    PARAM_LMR_BASE,  // the late-move reduction: (base + ln depth * ln moves / divisor) / 100
    PARAM_LMR_DIVISOR,
    PARAM_HISTORY_BONUS,  // a cutoff teaches the histories this much per ply of depth
    PARAM_HISTORY_BONUS_CAP,  // ... and never more than this
    PARAM_HISTORY_REDUCTION,  // a quiet move's histories summing to this are worth a ply of reduction, either way
    PARAM_COUNT
};
struct SearchParam {
    const char* name;
    int fallback, low, high;
};
// The interface's part in a search: one report per completed iteration, and a poll every few hundred
// nodes whose non-zero answer stops the search. Either may be left out.
struct FullHooks {
    void (*report)(const FullInfo& info) = nullptr;
    int (*poll)() = nullptr;
    void (*current)(Move move, int number, int depth) = nullptr;  // the root move being searched, after a while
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
// their histories (inside +-49152, three of +-16384), then captures that lose material, then under-promotions.
enum : int32_t {
    ORDER_TABLE = 1 << 30,
    ORDER_GOOD_CAPTURE = 1 << 28,
    ORDER_KILLER = 1 << 27,
    ORDER_BAD_CAPTURE = -(1 << 28),
    ORDER_UNDER_PROMOTION = -(1 << 29),
};
// What the search learns about quiet moves and carries from one move to the next: the killers of
// each ply, each side's history of quiet moves, and the continuation histories: how a quiet move
// (its piece and destination) fared after a given move of the opponent just before it ([0]) and
// after one of the side's own a move earlier ([1]), for each side to move.
using ContinuationRow = int16_t[7][64];
// The correction table: by how much the searches found the static score of a pawn structure wrong,
// for each side to move, as a running average in 1/CORRECTION_GRAIN centipawns.
constexpr int CORRECTION_BITS = 14, CORRECTION_GRAIN = 256;
struct FullOrderMemory {
    Move killers[PLY_CAPACITY][2];
    int32_t history[2][64][64];
    ContinuationRow continuation[2][2][7][64];
    int32_t correction[2][1 << CORRECTION_BITS];
};
// The two continuation rows that apply at a node, or nullptr where the move before was a pass or
// lies before the root.
using ContinuationRows = ContinuationRow* [2];
void ClearOrderMemory(FullOrderMemory& memory);
void AgeOrderMemory(FullOrderMemory& memory);  // at the start of a search: histories halved, killers gone
int CorrectionIndex();  // the pawn structure's entry in the correction table
// The static score as the searches have found it in this pawn structure, inside +-FULL_EVAL_LIMIT.
int CorrectedScore(const FullOrderMemory& memory, int score);
// What a search to this depth found against the static score it started from.
void LearnCorrection(FullOrderMemory& memory, int depth, int error);
int StaticExchange(Move move);  // material won by the capture sequence on the destination, side to move's view
// Rescores the entries of this ply; a quiet move by its history and its continuation histories.
void ScoreFullMoves(const FullOrderMemory& memory, Move table_move, const ContinuationRows rows);
void ScoreFullCaptures(Move table_move);
void PickFullMove(int index);  // swaps the best-scored entry from index on into place
int IsQuiet(Move move);
void RewardQuiet(FullOrderMemory& memory, Move move, int depth, const Move* tried, int tried_count,
                 const ContinuationRows rows);

// fullsearch.cpp
struct RootMove {
    Move move;
    int score;
};
// Counted by the thread that searches and read by the main thread while it runs: relaxed, so that a
// count costs no more than a plain add.
struct NodeCounter {
    std::atomic<int64_t> count{0};
    NodeCounter& operator++() {
        count.store(count.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        return *this;
    }
    NodeCounter& operator=(int64_t value) {
        count.store(value, std::memory_order_relaxed);
        return *this;
    }
    operator int64_t() const { return count.load(std::memory_order_relaxed); }
};
// One search's own state: its limits, clock and stop, the move-order memory it carries over, and
// what each ply knows. It searches the board of its own thread.
struct FullSearcher {
    FullOrderMemory order;
    FullLimits limits;
    FullHooks hooks;
    std::atomic<bool> stopping{false};
    uint32_t start_ticks = 0;
    int completed_score = 0, completed_depth = 0;  // the best line's score at the last completed depth
    NodeCounter nodes;
    int helper_index = 0;  // 0 for the main search, which decides the move and reports; 1 on for helpers
    int root_hply = 0, ply_limit = 0, seldepth = 0, root_depth = 0;
    Move line[PLY_CAPACITY][PLY_CAPACITY];
    int line_length[PLY_CAPACITY];
    int8_t checked_at[PLY_CAPACITY];  // whether the side to move at that ply stands in check
    Move move_at[PLY_CAPACITY];  // the move that led to the ply; 0 for a pass
    int8_t piece_at[PLY_CAPACITY];  // the piece that move left on its destination
    Move excluded[PLY_CAPACITY];  // the move a singular test leaves out at the ply, or 0
    int static_at[PLY_CAPACITY];  // the side to move's static score at that ply, NO_STATIC_SCORE in check
    RootMove root_moves[MAX_PLY_MOVES];
    int root_count = 0;
    int pv_index = 0;  // the line being searched: the root moves before it are the earlier lines'
    int best_changes = 0;  // how often a later root move took the lead in this depth
    int uses_net = 0;  // this search evaluates with the net
    int corrects = 0;  // static scores corrected by what earlier searches found (SetUpRoot)
    NnueStack nnue;

    // The best move, or 0 only when there is no legal move; the position is unchanged afterwards.
    Move Think(const FullLimits& limits, const FullHooks& hooks, Move* ponder_move);
    int Quiesce(int alpha, int beta, int depth);  // depth counts down from 0 at the horizon
    int Search(int alpha, int beta, int depth);
    // A move after the first: a zero window at the depth less the reduction (held within the
    // depth), again at the full depth if it beats alpha, and with the whole window inside it.
    int SearchLate(int alpha, int beta, int new_depth, int reduction);
    int QuietLine(Move* pv, int capacity);  // as FullQuietLine

  private:
    int MustStop();
    int StaticScore();
    int IsDrawn();
    int Improving(int static_score) const;
    void ExtendLine(Move move);
    int MakeSearchMove(Move move);  // 0, with nothing played, if the move leaves the royal piece attacked
    void FindContinuations(ContinuationRows rows);
    void SetUpRoot(int corrected);  // corrected: static scores add what earlier searches learnt
    void Report(int depth, int score, const Move* pv, int pv_length, int line, int bound);
    int SearchRoot(int depth, int alpha, int beta, Move* iteration_best);
    Move PonderMove(Move best, const Move* pv, int pv_length);
};
extern SearchSwitch search_switches[SWITCH_COUNT];
int SetSearchSwitch(const char* name, int on);  // 0 for an unknown name; "all" names every switch
// Words such as "-lmr nullmove": a name switches its technique on, "-name" off; 0 at an unknown name.
int SetSearchSwitches(const char* text);
extern const SearchParam search_params[PARAM_COUNT];
extern int search_param_values[PARAM_COUNT];  // what the search uses, set at start-up to the defaults
// Words such as "rfp_margin=85 lmp_base=4": those parameters to those values and the others to their
// defaults; or 0, with why and nothing changed, at an unknown name, a value that is not a whole
// number or one outside the parameter's range.
int SetSearchParams(const char* text, std::string* why);
void ResetSearchParams();  // every parameter back to its default
void InitFullSearch();  // the parameters at their defaults and the reduction table, once at start-up
void FullNewGame();  // clears the table and the move-order memory
// The main search, with its helpers if there are any: the interfaces' one entry.
FullResult FullThink(const FullLimits& limits, const FullHooks& hooks);
int64_t FullNodes();  // of the running search, or the last one, every thread's together
// The ponder switch: set with the plan a hit runs on (nullptr: no pondering, and a past hit is
// forgotten), cleared by the driver at the hit, which may bring a plan made then. The searches
// whose limits say ponder stop once the plan from the hit has run out.
void SetFullPonder(const FullLimits* plan);
void FullPonderHit(const FullLimits* plan = nullptr);
int FullPondering();  // set, and no hit yet
// Threads that search together, sharing the table: the main search and threads - 1 helpers, never
// more than the processors this run may use. They start here, between searches.
void SetFullThreads(int threads);
int UsableProcessors();  // the processors this run may be scheduled on, at least 1
int FullThreads();
// The capture search's principal variation from here, with no table: the moves that lead to a quiet
// position. Answers how many it wrote; the position is unchanged.
int FullQuietLine(Move* pv, int capacity);

// fullclock.cpp
// The clock as the interfaces give it; 0 leaves a field out.
struct FullClock {
    int time_ms, increment_ms, moves_to_go;
    int move_time_ms;  // a fixed time for this move
    int overhead_ms = 50;  // kept back from every move for the interface's delay in passing it on
};
// Turns the clock into the soft and hard limits of one move, never more than the time left allows.
FullLimits PlanFullTime(const FullClock& clock);
// A search that began as pondering and was hit runs on the move's own clock from the moment of the
// hit: a little past the point where a new depth would no longer start, never past the hard limit.
int PonderHitExpired(const FullLimits& limits, uint32_t hit_at, int64_t nodes);
