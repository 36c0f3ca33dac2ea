// bench/bench.cpp: ostrevanglen-bench searches the fixed suite and times a perft of the start
// position. The node counts never depend on the machine: their total is the signature.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "book/book.h"
#include "board/board.h"
#include "engine/engine.h"
#include "eval/eval.h"
#include "search/fullsearch.h"
#include "search/search.h"

static double Rate(int64_t count, uint32_t ms) { return double(count) * 1000.0 / double(ms ? ms : 1); }

static void PrintFullPosition(const BenchPosition& position, int depth, int64_t nodes, uint32_t ms) {
    printf("Full %-11s depth %d  Nodes: %10" PRId64 "  Time: %6u ms  Nodes/second: %10.0f\n", position.name, depth,
           nodes, ms, Rate(nodes, ms));
}

static const char usage[] =
    "usage: ostrevanglen-bench [--perft N] [--full-reduction N] [--nnue FILE | --fitted]\n"
    "  --perft N           perft N of the start position after the search (0 leaves it out; default 6)\n"
    "  --full-reduction N  the full search N plies shallower; a negative N leaves it out (default 0)\n"
    "  --nnue FILE         the full search evaluates with this net\n"
    "  --fitted            the full search evaluates with the fitted evaluation (the default)\n";

// A whole number from low to high, the whole word read; anything else ends the run with status 2.
static int WholeNumber(const char* option, const char* text, int low, int high) {
    int64_t value = 0;
    if (!ReadWholeNumber(text, low, high, &value)) {
        fprintf(stderr, "ostrevanglen-bench: %s takes a whole number from %d to %d, not '%s'\n%s", option, low, high,
                text, usage);
        exit(2);
    }
    return int(value);
}

int main(int argc, char** argv) {
    // --full-reduction N searches the full section N plies shallower; a negative N leaves it out.
    // The full section evaluates as full mode does by default, or with the net --nnue FILE names,
    // or with the fitted evaluation after --fitted.
    int perft_depth = 6, full_depth_reduction = 0, fitted = !NNUE_BY_DEFAULT;
    std::string net;
    for (int i = 1; i < argc; ++i) {
        const int has_value = i + 1 < argc;
        if (!strcmp(argv[i], "--help")) {
            printf("%s", usage);
            return 0;
        } else if (!strcmp(argv[i], "--perft") && has_value) {
            perft_depth = WholeNumber("--perft", argv[++i], 0, 9);
        } else if (!strcmp(argv[i], "--full-reduction") && has_value) {
            full_depth_reduction = WholeNumber("--full-reduction", argv[++i], -99, 99);
        } else if (!strcmp(argv[i], "--nnue") && has_value) {
            net = argv[++i], fitted = 0;
        } else if (!strcmp(argv[i], "--fitted")) {
            fitted = 1;
        } else {
            const int wants_value =
                !strcmp(argv[i], "--perft") || !strcmp(argv[i], "--full-reduction") || !strcmp(argv[i], "--nnue");
            fprintf(stderr, "ostrevanglen-bench: %s '%s'\n%s", wants_value ? "no value after" : "unknown argument",
                    argv[i], usage);
            return 2;
        }
    }
    tt_memory_mb = 4;
    StartEngine();

    int64_t total_nodes = 0;
    uint32_t total_ms = 0;
    for (int i = 0; i < BENCH_POSITION_COUNT; ++i) {
        const BenchPosition& position = bench_positions[i];
        const uint32_t start = GetTicks();
        const int64_t nodes = SearchBenchPosition(position, 0);
        const uint32_t ms = GetTicks() - start;
        total_nodes += nodes;
        total_ms += ms;
        printf("%-16s depth %d  Nodes: %10" PRId64 "  Time: %6u ms  Nodes/second: %10.0f\n", position.name,
               position.depth, nodes, ms, Rate(nodes, ms));
    }
    printf("Search total    Nodes: %" PRId64 "  Time: %u ms  Nodes/second: %.0f\n", total_nodes, total_ms,
           Rate(total_nodes, total_ms));
    printf("Signature: %" PRId64 "\n", total_nodes);

    if (perft_depth > 0) {
        NewGame(1);
        const uint32_t start = GetTicks();
        const uint64_t leaves = Perft(perft_depth);
        const uint32_t ms = GetTicks() - start;
        printf("Perft %d of the start position  Leaves: %" PRIu64 "  Time: %u ms  Leaves/second: %.0f\n", perft_depth,
               leaves, ms, Rate(int64_t(leaves), ms));
    }

    // The full search, in the same positions a few plies deeper, from a cleared table each time.
    if (net.empty() && !fitted) net = InstalledFile(NNUE_DEFAULT_NAME);
    if (!fitted) {
        if (const char* why = LoadNnue(net.c_str())) {
            printf("The network %s is refused: %s\n", net.c_str(), why);
            return 1;
        }
        nnue_enabled = 1;
    }
    printf("Full search evaluation: %s\n", fitted ? "fitted" : net.c_str());
    if (full_depth_reduction >= 0) {
        const FullBenchResult full = RunFullBench(FULL_BENCH_HASH_MB, 1, 0, full_depth_reduction, PrintFullPosition);
        printf("Full search total  Nodes: %" PRId64 "  Time: %u ms  Nodes/second: %.0f\n", full.nodes, full.ms,
               Rate(full.nodes, full.ms));
        printf("Full signature: %" PRId64 "\n", full.nodes);
    }
    FreeFullTable();
    FreeBook();
    FreeTable();
    return 0;
}
