// bench/suite.h: the fixed positions the benchmark searches; the total node count is its signature.
#pragma once
#include <cstdint>

struct BenchPosition {
    const char* name;
    const char* fen;
    int depth;
};
extern const BenchPosition bench_positions[];
extern const int BENCH_POSITION_COUNT;

// Searches one position from a cleared table to its depth, less depth_reduction; answers the nodes.
int64_t SearchBenchPosition(const BenchPosition& position, int depth_reduction);

// The same position searched by the full search to its depth plus FULL_BENCH_EXTRA_DEPTH, less
// depth_reduction, from a cleared table and move-order memory; answers the nodes.
constexpr int FULL_BENCH_EXTRA_DEPTH = 6;
int64_t SearchFullBenchPosition(const BenchPosition& position, int depth_reduction);
