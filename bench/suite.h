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
