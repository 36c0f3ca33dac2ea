// engine/bench.cpp: the bench's fixed positions (openings, middlegames, capture-heavy positions and
// endgames where royal safety runs), each searched by the classic search or the full one; the
// node totals are the signatures.
#include "engine/engine.h"

#include "search/search.h"

// Runs a fixed table of positions through either search and returns node counts that can be
// compared between runs. The classic path works through global limits and counters, the full path
// through a limits value passed to FullThink. RunFullBench drives the full path over the whole
// table and sums nodes and time. Each search replaces the current game, so RunFullBench saves it
// first and restores it last.
const BenchPosition bench_positions[] = {
    {"benchmark", "1rb2rk1/p4ppp/1p1qp1n1/3n2N1/2pP4/2P3P1/PPQ2PBP/R1B1R1K1 w - - 0 21", 6},
    {"start", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 6},
    {"open-game", "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2", 6},
    {"commoner-raid", "r1bqkb1r/pppp1ppp/8/4p3/2B1P3/8/PPPP1nPP/RNBQK1NR w KQkq - 0 1", 6},
    {"many-captures", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 5},
    {"unbalanced", "4kbnr/1n1b2pp/P1q5/p2Pp3/2P3p1/Bp3P1P/N2P4/R2QKBNR w KQk - 3 16", 5},
    {"closed-centre", "r2qkb1r/pp1b1ppp/2n1pn2/3p4/3P4/2NBPN2/PP3PPP/R1BQK2R w KQkq - 0 8", 5},
    {"castled", "2r2rk1/pp3ppp/2n1b3/3p4/3P4/2NB1N2/PP3PPP/2R2RK1 w - - 0 1", 6},
    {"promotions", "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1", 7},
    {"pawn-endgame", "4k3/pp3ppp/2n5/8/8/2N5/PP3PPP/4K3 w - - 0 30", 7},
    {"rook-and-pawns", "8/8/3p4/KPp4r/1R3p1k/8/4P1P1/8 w - c6 0 2", 8},
    {"commoners", "8/3n4/8/2k5/8/4N3/1N6/6K1 w - - 0 1", 7},
    {"bishop-ending", "4r3/8/8/8/1b6/8/3PB3/k3KR1r w - - 0 1", 8},
    {"lone-rook", "4k3/8/8/8/8/8/8/R3K3 w - - 0 1", 9},
};
const int BENCH_POSITION_COUNT = sizeof(bench_positions) / sizeof(bench_positions[0]);

int64_t SearchBenchPosition(const BenchPosition& position, int depth_reduction) {
    SetUpFullPosition(position.fen);
    ResetSearchLimits();
    max_depth = position.depth - depth_reduction;
    Think(silent_reporter);
    // The depth set above is global, so it is reset here to keep it from limiting the next search.
    ResetSearchLimits();
    return think_nodes;
}

int64_t SearchFullBenchPosition(const BenchPosition& position, int depth_reduction) {
    SetUpFullPosition(position.fen);
    // Without this, entries from the previous position would change the node count, which would
    // then depend on the order of the table.
    FullNewGame();
    FullLimits limits;
    limits.depth = position.depth + FULL_BENCH_EXTRA_DEPTH - depth_reduction;
    return FullThink(limits, FullHooks{}).nodes;
}

FullBenchResult RunFullBench(int hash_mb, int threads, int depth, int depth_reduction,
                             void (*each)(const BenchPosition& position, int depth, int64_t nodes, uint32_t ms)) {
    // Under the ceilings the fuzzers set, every position is searched at most that deep, and so on.
    const FullRoom& room = full_room;
    // Depth 0 means each position's own depth, so a ceiling must replace it too: under a ceiling
    // of 8, both 0 and 12 become 8, while 5 stays.
    if (room.depth_ceiling > 0 && (depth == 0 || depth > room.depth_ceiling)) depth = room.depth_ceiling;
    if (room.hash_ceiling_mb > 0 && hash_mb > room.hash_ceiling_mb) hash_mb = room.hash_ceiling_mb;
    if (room.threads_ceiling > 0 && threads > room.threads_ceiling) threads = room.threads_ceiling;
    SavedGame game;
    SaveGameTo(&game);
    const int kept_table_mb = full_table_mb, kept_threads = FullThreads();
    // A node count of -1 marks the failure; the thread count and the game have not been changed
    // yet.
    if (!ResizeFullTable(hash_mb)) return FullBenchResult{-1, 0};
    SetFullThreads(threads);
    FullBenchResult total = {0, 0};
    for (int i = 0; i < BENCH_POSITION_COUNT; ++i) {
        const BenchPosition& position = bench_positions[i];
        // Turns a fixed depth into the reduction that yields it: for depth 10, a position of depth
        // 7 gets 7 + 6 - 10 = 3, and 7 + 6 - 3 is 10 again. A depth beyond the position's own
        // gives a negative reduction, which deepens the search.
        const int reduction = depth ? position.depth + FULL_BENCH_EXTRA_DEPTH - depth : depth_reduction;
        const uint32_t start = GetTicks();
        const int64_t nodes = SearchFullBenchPosition(position, reduction);
        // The time covers set-up and clearing as well as the search, but not the callback below.
        const uint32_t ms = GetTicks() - start;
        total.nodes += nodes;
        total.ms += ms;
        if (each) each(position, position.depth + FULL_BENCH_EXTRA_DEPTH - reduction, nodes, ms);
    }
    if (FullThreads() != kept_threads) SetFullThreads(kept_threads);
    if (kept_table_mb) ResizeFullTable(kept_table_mb);
    RestoreGameFrom(game);
    return total;
}
