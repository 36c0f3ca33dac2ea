// search/search.h: the transposition table, the searches, and judging finished games.
#pragma once
#include <cstdint>

#include "board/board.h"

constexpr int32_t NO_ENTRY = -900000000;
constexpr int QUIESCE_DEPTH = 49;
constexpr int MAX_SEARCH_DEPTH = MAX_PLY - 2;  // horizon at ply 30, capture nodes up to ply 31; see depth_ceiling
constexpr int INFINITE_SCORE = 200000;
constexpr int MATE_SCORE = 10000;
constexpr int PV_BONUS = 10000000;

struct TableEntry {
    uint32_t key_low;
    uint32_t key_high;
    int32_t hply;
    int32_t bound;
    int32_t score;
    int32_t reserved;
};
static_assert(sizeof(TableEntry) == 24, "a table entry is 24 bytes");

// table.cpp
extern int tt_memory_mb;
extern int tt_size;
extern TableEntry* tt_table;
extern int64_t TTablePeeks, TTableHits, TTableMisses;
double PhysicalMemory();  // the machine's memory in bytes, or 0 when the system cannot tell
int TryAllocateTable();  // 0, with nothing said, when the table cannot be had
void AllocateTable();  // says so, and ends the run when it cannot
void ReleaseTable();
void FreeTable();  // says so
void ClearTable();
void ClearStats();
void PrintTableStats();
void PrintTableDistribution();
int ProbeTable();
void StoreTable(int score);
inline TableEntry* TableSlot() { return &tt_table[board_key % uint64_t(tt_size)]; }

// quiesce.cpp
extern int64_t qnodes;
extern int max_qdepth;
int Quiesce(int alpha, int beta, int depth);
// Stand pat or try each capture with Quiesce(child_depth) below it; fail-hard.
int SearchCaptures(int alpha, int beta, int stand_pat, int child_depth);
// Picks the best-scored entry from index on and swaps it into place: earliest wins a tie.
void SelectMove(int index);

// alphabeta.cpp
extern int64_t ABnodes;
extern int follow_pv;
extern Move pv[MAX_PLY][MAX_PLY];
extern int pv_length[MAX_PLY];
int Search(int depth, int alpha, int beta);

// limits.cpp
constexpr int DEFAULT_MAX_DEPTH = 6;
constexpr int DEFAULT_MAX_TIME = 10000000;
extern int max_depth;
extern int max_time;      // the xboard driver's budget in milliseconds
extern int time_limited;  // set by the xboard driver when only the clock may stop deepening
// Every limit back to its start-up value; the fuzzers pass a shallower ceiling.
void ResetSearchLimits(int ceiling = MAX_SEARCH_DEPTH);

// report.cpp: the thinking output of each interface; Think's loop only hands over figures.
struct IterationReport {
    int depth, score;
    int64_t ab_nodes, q_nodes;
    uint32_t iteration_ms;  // since the previous line
    uint32_t elapsed_ms;    // since Think started
    const Move* pv;
    int pv_length;
};
struct ThinkTotals {
    const int64_t* ab_per_depth;  // MAX_PLY entries, depth d at d - 1
    const int64_t* q_per_depth;
    int64_t ab_nodes, q_nodes;
    uint32_t elapsed_ms;
    int max_qdepth;
};
struct ThinkReporter {
    void (*book)(uint32_t elapsed_ms);  // after the book was asked
    void (*begin)();                    // before the first iteration
    void (*iteration)(const IterationReport& report);
    void (*totals)(const ThinkTotals& totals);  // after the last iteration
};
extern const ThinkReporter console_reporter, xboard_reporter, silent_reporter;
// One branching-factor line over per-depth node counts; a zero count ends it.
void PrintBranching(const char* label, const char* average_label, const int64_t* counts);

// think.cpp
struct FullLimits;
struct FullHooks;
extern int out_of_book;
extern uint32_t search_start_time;
extern int64_t think_nodes;  // alpha-beta and capture nodes of the last Think
// Only ClassicLevelMove sets level_watched, so the classic engine's own searches never look at a
// clock or an interface; once level_stopped is set the search unwinds and its scores mean nothing.
extern int level_watched, level_stopped;
void Think(const ThinkReporter& reporter);
int LevelStops();  // counts a node of a watched search; non-zero once it must unwind
// The classic search at a small depth scores every root move the limits allow, and one is drawn
// among those within margin of the best: the lowest levels of full mode. The limits' clock, node
// count and the hooks' poll stop it, and then it draws among the moves scored so far. 0 when there
// is no legal move.
Move ClassicLevelMove(int depth, int margin, const FullLimits& limits, const FullHooks& hooks);
