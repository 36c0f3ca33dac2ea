// engine/engine.h: full mode's engine room between the search and the front ends: start-up, the
// settings in one struct and the options that set them, set-up, a move onto the game, the choice
// of move and the bench. The drivers speak their protocol and call these; the tools stand on them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "board/board.h"
#include "search/fullsearch.h"

// startup.cpp
// The tables filled by rule, in the order they need each other, a new game and the search limits.
void InitEngineTables();
// The blocks, then InitEngineTables, silently: a block that cannot be had ends the run with a word on
// standard error. The benchmark, the tools, the tests and the fuzzers start with it.
void StartEngine();

// settings.cpp
constexpr int DEFAULT_FULL_HASH_MB = 64;
constexpr int MAX_FULL_HASH_MB = 65536;
constexpr int DEFAULT_MOVE_OVERHEAD_MS = 30;
constexpr int MAX_FULL_THREADS = 512;
constexpr int MAX_FULL_LINES = 256;
constexpr int MIN_UCI_ELO = 1700, MAX_UCI_ELO = 2500;  // the ends of the measured strengths
constexpr int MAX_MOVE_OVERHEAD_MS = 5000;
constexpr int MAX_LEVEL = 10;  // full strength
constexpr char DEFAULT_BOOK_NAME[] = "ostrevanglen-book.bin";
// The shipped net plays; Use NNUE false (or a net that will not load) brings back the fitted evaluation.
constexpr int NNUE_BY_DEFAULT = 1;
// What the options set, with their start-up values: a reset assigns a fresh one, then re-applies
// the resources behind it (threads, book, net, search switches).
struct FullSettings {
    int hash_mb = DEFAULT_FULL_HASH_MB;
    int threads = 1;
    int level = MAX_LEVEL;
    int own_book = 1;
    int move_overhead_ms = DEFAULT_MOVE_OVERHEAD_MS;  // kept back from every move for the interface's delay
    int lines = 1;  // the principal variations an analysis shows
    int analyse_mode = 0;  // UCI_AnalyseMode: no book
    int limit_strength = 0, uci_elo = MAX_UCI_ELO;  // UCI_LimitStrength and UCI_Elo, over Level
    int ponder = 0;  // only tells the interface that it may send go ponder
    int nnue_wanted = NNUE_BY_DEFAULT;  // Use NNUE was asked for: a net that loads later switches it on
    std::string book_name;  // empty: the book installed with the engine
    std::string net_file;  // empty: the net installed with the engine
    std::string switches;  // the search techniques switched off for a measurement
    std::string params;  // the search parameters set away from their defaults, for the search tuner
};
extern FullSettings full_settings;
// What lies outside the options: the switch into full mode, and the ceilings the fuzzers set so
// that no input can ask for a deep search, a big table or many threads (0: none).
struct FullRoom {
    int on = 0;  // --full on the command line, or FULL_MODE 1 in the configuration file
    int entered = 0;  // the table and the book are set up, once
    int depth_ceiling = 0, hash_ceiling_mb = 0, threads_ceiling = 0;
    std::string configured_book;  // #BOOK_FILE, tried when full mode starts
    std::vector<std::string> start_reports;  // for the first driver to tell in its protocol
};
extern FullRoom full_room;
void SetFullModeKey(const char* key, const char* value);  // the configuration's full-mode entries
// What the start-up refused or could not do, for the first full-mode driver to tell in its protocol.
void ReportStartProblem(const std::string& text);
std::vector<std::string> TakeStartReports();
void EnterFullMode();  // the full table and the book, once
// The settings back to their start-up values, beside ResetSearchLimits; the fuzzers pass a shallow
// ceiling for the full search.
void ResetFullMode(int depth_ceiling = 0);
// A file built with the engine: under share/ once installed, or beside the binary in a build folder; empty if neither.
std::string InstalledFile(const char* name);
// A whole number from low to high and nothing after it but blanks, or the reason it is refused.
const char* ReadSettingNumber(const char* text, int low, int high, int* number);
// The typed setters every protocol goes through: nullptr, or why the value is refused.
const char* SetHashMegabytes(int megabytes);
const char* SetThreadCount(int threads);
enum OptionKind { OPTION_SPIN, OPTION_CHECK, OPTION_STRING, OPTION_BUTTON, OPTION_COMBO };
enum : int { PROTOCOL_UCI = 1, PROTOCOL_XBOARD = 2, PROTOCOL_BOTH = 3 };
struct FullOption {
    const char* name;
    OptionKind kind;
    int min, max;
    int (*value)();  // spin and check
    const char* (*text)();  // string and combo
    const char* (*set)(const char* value);  // nullptr, or why the value is refused
    int protocols;
};
extern const FullOption full_options[];
extern const int FULL_OPTION_COUNT;
const FullOption* FindFullOption(const char* name);  // case does not matter

// choice.cpp
constexpr int64_t BOOK_VETTING_NODES = 10000;  // a search of each book move: about 8 plies, 7 ms
constexpr int BOOK_VETTING_MARGIN = 60;  // centipawns below the best move that a book move may be
// Sets up an X-FEN position as a new game, or answers why not and keeps the game as it was.
const char* SetUpFullPosition(const char* fen);
int PlayFullMove(const char* text);  // 0, with nothing played, if it is not a legal move here
struct FullChoice {
    Move move, ponder;
    int book_weight, book_total;  // a book move: its records, and all records of the position
};
FullChoice ChooseFullMove(FullLimits limits, const FullHooks& hooks);
// Levels 4 to 9 hold the full search to nodes that grow fourfold a level, varied a little so that
// games differ; 0 at full strength and at the classic levels 1 to 3, which never ponder.
int64_t LevelNodeBudget();
int LevelPonders();
int64_t NodesForElo(int elo);
FullResult FullSearchMove(FullLimits limits, const FullHooks& hooks);  // under the depth ceiling

// bench.cpp: the fixed positions the benchmark searches; the total node count is its signature.
struct BenchPosition {
    const char* name;
    const char* fen;
    int depth;
};
extern const BenchPosition bench_positions[];
extern const int BENCH_POSITION_COUNT;
// Searches one position from a cleared table to its depth, less depth_reduction; answers the nodes.
int64_t SearchBenchPosition(const BenchPosition& position, int depth_reduction);
// The full search goes this much deeper than the classic one in each position.
constexpr int FULL_BENCH_EXTRA_DEPTH = 6;
// The same position searched by the full search to its depth plus FULL_BENCH_EXTRA_DEPTH, less
// depth_reduction, from a cleared table and move-order memory; answers the nodes.
int64_t SearchFullBenchPosition(const BenchPosition& position, int depth_reduction);
constexpr int FULL_BENCH_HASH_MB = 16;
struct FullBenchResult {
    int64_t nodes;
    uint32_t ms;
};
// Every position by the full search, each from a cleared table of hash MB with this many threads,
// to depth, or with 0 to its own depth plus FULL_BENCH_EXTRA_DEPTH less depth_reduction. The game,
// the table's size and the threads are as before afterwards; each position is told to each, when given.
FullBenchResult RunFullBench(int hash_mb, int threads, int depth, int depth_reduction = 0,
                             void (*each)(const BenchPosition& position, int depth, int64_t nodes,
                                          uint32_t ms) = nullptr);
