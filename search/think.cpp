// search/think.cpp: iterative deepening, and the thinking output of both interfaces.
#include "book/book.h"
#include "search/search.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ctime>

int max_depth = 6;
int max_time = 10000000;
int out_of_book = 1;
int time_limited = 0;
uint32_t search_start_time = 0;
int64_t think_nodes = 0;

uint32_t GetTicks() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint32_t(uint64_t(now.tv_sec) * 1000u + uint64_t(now.tv_nsec) / 1000000u);
}

// One line of branching factors; a ratio over a zero count is printed as "inf" and left out of the average.
void PrintBranching(const char* label, const char* average_label, const int64_t* counts) {
    printf("%s", label);
    float sum = 0;
    int ratios = 0;
    for (int i = 0; i + 1 < MAX_PLY && counts[i + 1] != 0; ++i) {
        if (counts[i] == 0) {
            printf(" inf");
            continue;
        }
        const double ratio = double(counts[i + 1]) / double(counts[i]);
        printf(" %.2f", ratio);
        sum += float(ratio);
        ++ratios;
    }
    if (ratios) printf("  %s: %.2f", average_label, sum / ratios);
    printf("\n");
}

void Think(int mode) {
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
        if (mode == 1) printf("Book %4.2g\n", (now - search_start_time) / 1000.0);
        previous = now;
        if (move.id != 0 && IsLegalMove(move)) {
            pv_length[0] = 0;
            pv[0][0] = move;
            return;
        }
    }

    // 4. and 5. One line per completed depth.
    if (mode == 1) printf("ply  time    nodes   qnodes    total    score  pv\n");
    const int last_depth = max_depth < depth_ceiling ? max_depth : depth_ceiling;
    for (int depth = 1; depth <= last_depth; ++depth) {
        // Under a clock, a new iteration starts only while half the budget remains.
        if (time_limited && depth > 1 && int64_t(GetTicks() - search_start_time) * 2 >= int64_t(max_time)) break;
        follow_pv = 1;
        const int score = Search(depth, -INFINITE_SCORE, INFINITE_SCORE);
        const uint32_t now = GetTicks();
        if (mode == 1)
            printf("%2d  %5.2g%9" PRId64 "%9" PRId64 "  %9" PRId64 " %5d  ", depth, (now - previous) / 1000.0, ABnodes,
                   qnodes, ABnodes + qnodes, score);
        if (mode == 2) {
            printf("%d %d %d %" PRId64, depth, score, int((now - search_start_time) / 1000.0 * 100.0), ABnodes + qnodes);
            fflush(stdout);
        }
        previous = now;
        if (mode == 1 || mode == 2) {
            for (int j = 0; j < pv_length[0]; ++j) printf(" %s", MoveToText(pv[0][j]));
            printf("\n");
            fflush(stdout);
        }
        total_ab += ABnodes;
        total_q += qnodes;
        ab_per_depth[depth - 1] = ABnodes;
        q_per_depth[depth - 1] = qnodes;
        ABnodes = qnodes = 0;
    }

    // 6. and 7. The statistics of the console.
    const uint32_t elapsed_ms = GetTicks() - search_start_time;
    think_nodes = total_ab + total_q;
    if (mode != 1) return;
    const double elapsed = elapsed_ms / 1000.0;
    PrintBranching("Bfact: ", "AveBfact", ab_per_depth);
    PrintBranching("QBfact: ", "AveQBfact", q_per_depth);
    const int64_t total = total_ab + total_q;
    printf("Total ABnodes: %" PRId64 ", Total qnodes: %" PRId64 ", Total nodes: %" PRId64 "\n", total_ab, total_q,
           total);
    // Under a millisecond counts as one, so the speed is always a finite number.
    const double speed = double(total) / ((elapsed_ms ? elapsed_ms : 1) / 1000.0);
    printf("Execution time: %.4g seconds, %.4" PRId64 " nodes per second\n", elapsed, int64_t(speed));
    printf("Max quiescent depth: %d\n\n", max_qdepth);
    fflush(stdout);
}
