// search/think.cpp: iterative deepening, reporting each completed depth to the interface's reporter.
#include "book/book.h"
#include "search/fullsearch.h"
#include "search/search.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

int out_of_book = 1;
uint32_t search_start_time = 0;
int64_t think_nodes = 0;

void Think(const ThinkReporter& reporter) {
    // 1. A fresh start: only the transposition table carries over from the last move.
    int64_t ab_per_depth[MAX_PLY] = {0}, q_per_depth[MAX_PLY] = {0};
    memset(pv, 0, sizeof(pv));
    memset(history_score, 0, sizeof(history_score));
    ply = 0;
    ABnodes = qnodes = 0;
    max_qdepth = 0;
    int64_t total_ab = 0, total_q = 0;

    // 2. The clock.
    search_start_time = GetTicks();
    uint32_t previous = search_start_time;

    // 3. The book, when it is switched on.
    if (out_of_book == 0 && hply <= 20) {
        const Move move = {ProbeBook()};
        const uint32_t now = GetTicks();
        reporter.book(now - search_start_time);
        previous = now;
        if (move.id != 0 && IsLegalMove(move)) {
            pv_length[0] = 0;
            pv[0][0] = move;
            return;
        }
    }

    // 4. One report per completed depth.
    reporter.begin();
    const int last_depth = max_depth < depth_ceiling ? max_depth : depth_ceiling;
    for (int depth = 1; depth <= last_depth; ++depth) {
        // Under a clock, a new iteration starts only while half the budget remains.
        if (time_limited && depth > 1 && int64_t(GetTicks() - search_start_time) * 2 >= int64_t(max_time)) break;
        follow_pv = 1;
        const int score = Search(depth, -INFINITE_SCORE, INFINITE_SCORE);
        const uint32_t now = GetTicks();
        reporter.iteration({depth, score, ABnodes, qnodes, now - previous, now - search_start_time, pv[0], pv_length[0]});
        previous = now;
        total_ab += ABnodes;
        total_q += qnodes;
        ab_per_depth[depth - 1] = ABnodes;
        q_per_depth[depth - 1] = qnodes;
        ABnodes = qnodes = 0;
    }

    // 5. The totals.
    think_nodes = total_ab + total_q;
    reporter.totals({ab_per_depth, q_per_depth, total_ab, total_q, GetTicks() - search_start_time, max_qdepth});
}

static int level_score = 0;
static void KeepScore(const IterationReport& report) { level_score = report.score; }
static void Quiet() {}
static void Quiet(uint32_t) {}
static void Quiet(const ThinkTotals&) {}
static const ThinkReporter score_keeper = {Quiet, Quiet, KeepScore, Quiet};

// A watched level search looks at the interface and the clock as often as the full search does.
static const int LEVEL_POLL_INTERVAL = 512;
int level_watched = 0, level_stopped = 0;
static int64_t level_nodes = 0;
static uint32_t level_start = 0;
static const FullLimits* level_limits = nullptr;
static const FullHooks* level_hooks = nullptr;

int LevelStops() {
    if (level_stopped) return 1;
    ++level_nodes;
    if (level_limits->nodes && level_nodes >= level_limits->nodes) return level_stopped = 1;
    if (level_nodes % LEVEL_POLL_INTERVAL) return 0;
    if (level_hooks->poll && level_hooks->poll()) return level_stopped = 1;
    const int64_t elapsed = int64_t(GetTicks() - level_start);
    if (!level_limits->infinite && level_limits->hard_ms && elapsed >= level_limits->hard_ms) level_stopped = 1;
    return level_stopped;
}

static int Allowed(const FullLimits& limits, Move move) {
    const std::vector<uint32_t>& only = limits.root_moves;
    if (!only.empty() && std::find(only.begin(), only.end(), move.id) == only.end()) return 0;
    return std::find(limits.excluded.begin(), limits.excluded.end(), move.id) == limits.excluded.end();
}

Move ClassicLevelMove(int depth, int margin, const FullLimits& limits, const FullHooks& hooks) {
    // 1. The moves the interface allows, and the watch that lets it stop us.
    Move moves[MAX_PLY_MOVES];
    int count = 0;
    CheckGameLevel();
    GenerateMoves();
    for (int i = first_move[0]; i < move_end[0]; ++i)
        if (Allowed(limits, move_list[i].move)) moves[count++] = move_list[i].move;
    level_limits = &limits;
    level_hooks = &hooks;
    level_start = GetTicks();
    level_nodes = 0;
    level_stopped = 0;
    level_watched = 1;

    // 2. Each legal move scored, until the watch stops us; a stopped move's score is left out, but
    // the first legal move is kept so that there is always one to play.
    Move legal[MAX_PLY_MOVES];
    int scores[MAX_PLY_MOVES], legal_count = 0, best = -INT_MAX;
    const int saved_depth = max_depth, saved_time_limited = time_limited;
    for (int i = 0; i < count; ++i) {
        if (!MakeMove(moves[i])) continue;
        int score;
        if (depth <= 1) {
            score = -Quiesce(-INFINITE_SCORE, INFINITE_SCORE, QUIESCE_DEPTH);
        } else {
            // Each reply is searched as a root of its own.
            max_depth = depth - 1;
            time_limited = 0;
            Think(score_keeper);
            score = -level_score;
        }
        TakeBack();
        ply = 0;
        if (level_stopped && legal_count) break;
        legal[legal_count] = moves[i];
        scores[legal_count++] = score;
        if (score > best) best = score;
        if (level_stopped) break;
    }
    max_depth = saved_depth;
    time_limited = saved_time_limited;
    level_watched = level_stopped = 0;

    // 3. A draw among the moves within the margin of the best.
    if (legal_count == 0) return Move{0};
    int near = 0;
    for (int i = 0; i < legal_count; ++i) near += scores[i] >= best - margin;
    int draw = NextRandom() % near;
    for (int i = 0; i < legal_count; ++i)
        if (scores[i] >= best - margin && draw-- == 0) return legal[i];
    return legal[0];
}
