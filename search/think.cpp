// search/think.cpp: iterative deepening, reporting each completed depth to the interface's reporter.
#include "book/book.h"
#include "search/search.h"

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

Move ClassicLevelMove(int depth, int margin) {
    CheckGameLevel();
    const std::vector<Move> legal = ListLegalMoves();
    const int legal_count = int(legal.size());
    int scores[MAX_PLY_MOVES], best = -INT_MAX;
    const int saved_depth = max_depth, saved_time_limited = time_limited;
    for (int i = 0; i < legal_count; ++i) {
        MakeMove(legal[i]);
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
        scores[i] = score;
        if (score > best) best = score;
    }
    max_depth = saved_depth;
    time_limited = saved_time_limited;
    if (legal_count == 0) return Move{0};
    int near = 0;
    for (int i = 0; i < legal_count; ++i) near += scores[i] >= best - margin;
    int draw = NextRandom() % near;
    for (int i = 0; i < legal_count; ++i)
        if (scores[i] >= best - margin && draw-- == 0) return legal[i];
    return legal[0];
}
