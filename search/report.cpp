// search/report.cpp: the thinking output, one reporter per interface: the console's table and
// statistics, xboard's thinking lines, and silence.
#include "search/search.h"

#include <cinttypes>
#include <cstdio>

static void PrintLine(const IterationReport& report) {
    for (int j = 0; j < report.pv_length; ++j) printf(" %s", MoveToText(report.pv[j]));
    printf("\n");
    fflush(stdout);
}

void PrintBranching(const char* label, const char* average_label, const int64_t* counts) {
    printf("%s", label);
    float sum = 0;
    int ratios = 0;
    // A ratio over a zero count is printed as "inf" and left out of the average.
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

static void ConsoleBook(uint32_t elapsed_ms) { printf("Book %4.2g\n", elapsed_ms / 1000.0); }

static void ConsoleHeader() { printf("ply  time    nodes   qnodes    total    score  pv\n"); }

static void ConsoleIteration(const IterationReport& report) {
    printf("%2d  %5.2g%9" PRId64 "%9" PRId64 "  %9" PRId64 " %5d  ", report.depth, report.iteration_ms / 1000.0,
           report.ab_nodes, report.q_nodes, report.ab_nodes + report.q_nodes, report.score);
    PrintLine(report);
}

static void ConsoleTotals(const ThinkTotals& totals) {
    PrintBranching("Bfact: ", "AveBfact", totals.ab_per_depth);
    PrintBranching("QBfact: ", "AveQBfact", totals.q_per_depth);
    const int64_t total = totals.ab_nodes + totals.q_nodes;
    printf("Total ABnodes: %" PRId64 ", Total qnodes: %" PRId64 ", Total nodes: %" PRId64 "\n", totals.ab_nodes,
           totals.q_nodes, total);
    // Under a millisecond counts as one, so the speed is always a finite number.
    const double speed = double(total) / ((totals.elapsed_ms ? totals.elapsed_ms : 1) / 1000.0);
    printf("Execution time: %.4g seconds, %.4" PRId64 " nodes per second\n", totals.elapsed_ms / 1000.0,
           int64_t(speed));
    printf("Max quiescent depth: %d\n\n", totals.max_qdepth);
    fflush(stdout);
}

static void XboardIteration(const IterationReport& report) {
    // Depth, score, centiseconds since the search began, nodes, then the line.
    printf("%d %d %d %" PRId64, report.depth, report.score, int(report.elapsed_ms / 1000.0 * 100.0),
           report.ab_nodes + report.q_nodes);
    fflush(stdout);
    PrintLine(report);
}

static void Silent() {}
static void Silent(uint32_t) {}
static void Silent(const IterationReport&) {}
static void Silent(const ThinkTotals&) {}

const ThinkReporter console_reporter = {ConsoleBook, ConsoleHeader, ConsoleIteration, ConsoleTotals};
const ThinkReporter xboard_reporter = {Silent, Silent, XboardIteration, Silent};
const ThinkReporter silent_reporter = {Silent, Silent, Silent, Silent};
