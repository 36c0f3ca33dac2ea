// frontend/fullmode.cpp: what the full-mode drivers share beside the classic engine: the switch,
// the options both protocols offer, strict position set-up, judging a game by the rules, and the
// engine's choice of move (the book, the level, the full search).
#include <cerrno>
#include <cstdlib>

#include "book/book.h"
#include "eval/eval.h"
#include "frontend/frontend.h"
#include "search/fullsearch.h"

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

int full_mode = 0;
int full_hash_mb = DEFAULT_FULL_HASH_MB;
int full_level = MAX_LEVEL;
int full_depth_ceiling = 0;
int full_hash_ceiling_mb = 0;
int full_threads_ceiling = 0;
int own_book = 1;
int move_overhead_ms = DEFAULT_MOVE_OVERHEAD_MS;
int full_lines = 1;
int analyse_mode = 0;
int limit_strength = 0;
int uci_elo = MAX_UCI_ELO;
static int uci_ponder = 0;  // only tells the interface that it may send go ponder
static std::string book_name;   // empty: the book installed with the engine
static std::string configured_book;  // #BOOK_FILE, tried when full mode starts
static std::string net_name;  // empty: the net installed with the engine
static int nnue_wanted = 0;  // Use NNUE was asked for: a net that loads later switches it on
static std::string features;     // the search techniques switched off for a measurement
static int full_mode_ready = 0;
static std::vector<std::string> start_reports;

// ---- configuration ----

void ReportStartProblem(const std::string& text) { start_reports.push_back(text); }

std::vector<std::string> TakeStartReports() {
    std::vector<std::string> reports;
    reports.swap(start_reports);
    return reports;
}

// A number from low to high, or the reason it is refused.
// The whole value is the number: "2000x" is refused, not read as 2000.
static const char* ReadSpin(const char* value, int low, int high, int* number) {
    char* end = nullptr;
    errno = 0;
    const long parsed = strtol(value, &end, 10);
    while (*end == ' ' || *end == '\t') ++end;
    if (end == value || *end) return "not a number";
    if (errno == ERANGE || parsed < low || parsed > high) return "out of range";
    *number = int(parsed);
    return nullptr;
}

// Beyond the machine an overcommitted allocation is granted, and clearing it ends the engine.
static int FitsTheMachine(int megabytes) {
    const double memory = PhysicalMemory();
    return memory <= 0.0 || megabytes * 1000000.0 <= memory;
}

static const char* ConfiguredNumber(const char* value, int low, int high, int* target) {
    int number = 0;
    if (const char* why = ReadSpin(value, low, high, &number)) return why;
    *target = number;
    return nullptr;
}

void SetFullModeKey(const char* key, const char* value) {
    const char* refused = nullptr;
    int flag = 0;
    if (!strcmp(key, "FULL_MODE")) {
        refused = ConfiguredNumber(value, 0, 1, &flag);
        if (!refused && flag) full_mode = 1;  // the command line may have said so too
    } else if (!strcmp(key, "BOOK_FILE")) {
        configured_book = value;
    } else if (!strcmp(key, "OWN_BOOK")) {
        refused = ConfiguredNumber(value, 0, 1, &own_book);
    } else if (!strcmp(key, "LEVEL")) {
        refused = ConfiguredNumber(value, 1, MAX_LEVEL, &full_level);
    } else if (!strcmp(key, "HASH_MB")) {
        int megabytes = 0;
        refused = ReadSpin(value, 1, MAX_FULL_HASH_MB, &megabytes);
        if (!refused && !FitsTheMachine(megabytes)) refused = "more than this machine's memory";
        if (!refused) full_hash_mb = megabytes;
    } else {
        ReportStartProblem(std::string("the configuration entry #") + key + " is unknown and changes nothing");
        return;
    }
    if (refused)
        ReportStartProblem(std::string("the configuration entry #") + key + " " + value + " is refused (" + refused +
                           ")");
}

// A file built with the engine: installed under share/, or beside the binary in a build folder.
std::string InstalledFile(const char* name) {
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0) return "";
    path[length] = 0;
    std::string folder(path);
    folder.erase(folder.rfind('/') + 1);
    for (const std::string& candidate : {folder + "../share/ostrevanglen/" + name, folder + name})
        if (access(candidate.c_str(), R_OK) == 0) return candidate;
    return "";
}

// Each installed file is looked for once.
static const std::string& DefaultBookName() {
    static const std::string path = InstalledFile(DEFAULT_BOOK_NAME);
    return path;
}
static const std::string& DefaultNetName() {
    static const std::string path = InstalledFile(NNUE_DEFAULT_NAME);
    return path;
}

// What an option names: empty or <empty> is the file installed with the engine.
static std::string OptionFile(const std::string& value) { return value == "<empty>" ? "" : value; }

static const std::string& BookName() { return book_name.empty() ? DefaultBookName() : book_name; }
static const std::string& NetName() { return net_name.empty() ? DefaultNetName() : net_name; }

// A book by name, the empty name or <empty> being the one installed with the engine; a refused one
// leaves the book and its name as they were.
static const char* UseBook(const std::string& value) {
    const std::string name = OptionFile(value);
    const std::string& file = name.empty() ? DefaultBookName() : name;
    if (file.empty()) {
        book_name.clear();
        ClearPlayBook();
        return nullptr;
    }
    if (const char* why = LoadPlayBook(file.c_str())) return why;
    book_name = name;
    return nullptr;
}

static const char* SetCheck(int* flag, const char* value) {
    if (!strcmp(value, "true") || !strcmp(value, "1"))
        *flag = 1;
    else if (!strcmp(value, "false") || !strcmp(value, "0"))
        *flag = 0;
    else
        return "not true or false";
    return nullptr;
}

// A net by name, the empty name or <empty> being the one installed with the engine; a refused one
// leaves the net and its name as they were, and the evaluation as it was.
static const char* UseNet(const std::string& value) {
    const std::string name = OptionFile(value);
    if (const char* why = LoadNnue((name.empty() ? DefaultNetName() : name).c_str())) return why;
    net_name = name;
    if (nnue_wanted) nnue_enabled = 1;
    return nullptr;
}

// Without a net that loads the fitted evaluation goes on playing, until an EvalFile loads: the
// interfaces send the options in any order.
static const char* SetUseNnue(const char* value) {
    int flag = 0;
    if (const char* why = SetCheck(&flag, value)) return why;
    nnue_wanted = flag;
    if (flag && !nnue_loaded)
        if (const char* why = UseNet(net_name)) return why;
    nnue_enabled = flag;
    return nullptr;
}

void ResetFullMode(int depth_ceiling) {
    full_mode = 0;
    full_level = MAX_LEVEL;
    own_book = 1;
    move_overhead_ms = DEFAULT_MOVE_OVERHEAD_MS;
    full_lines = 1;
    analyse_mode = 0;
    limit_strength = 0;
    uci_elo = MAX_UCI_ELO;
    full_depth_ceiling = depth_ceiling;
    features.clear();
    SetFullFeature("all", 1);
    nnue_wanted = NNUE_BY_DEFAULT;
    nnue_enabled = NNUE_BY_DEFAULT && nnue_loaded;
    commoner_promotion_letter = 'n';
}

void EnterFullMode() {
    full_mode = 1;
    commoner_promotion_letter = 'm';
    if (full_mode_ready) return;
    full_mode_ready = 1;
    if (NNUE_BY_DEFAULT)
        if (const char* why = SetUseNnue("true"))
            ReportStartProblem("the network " + NetName() + " cannot be used (" + why +
                               "); the fitted evaluation plays");
    if (!ResizeFullTable(full_hash_mb)) {
        ReportStartProblem("a table of " + std::to_string(full_hash_mb) + " MB cannot be allocated; it has " +
                           std::to_string(DEFAULT_FULL_HASH_MB) + " MB");
        full_hash_mb = DEFAULT_FULL_HASH_MB;
        if (!ResizeFullTable(full_hash_mb)) ResizeFullTable(full_hash_mb = 1);
    }
    int book_ready = 0;
    if (!configured_book.empty()) {
        if (const char* why = UseBook(configured_book))
            ReportStartProblem("the configuration entry #BOOK_FILE " + configured_book + " is refused (" + why +
                               "); the book installed with the engine is used");
        else
            book_ready = 1;
    }
    if (!book_ready)
        if (const char* why = UseBook(""))
            ReportStartProblem("the book " + DefaultBookName() + " cannot be used (" + why + ")");
    SetFullFeatures(features.c_str());
}

// ---- options ----

static const char* SetHash(const char* value) {
    int megabytes = 0;
    const int ceiling = full_hash_ceiling_mb > 0 ? full_hash_ceiling_mb : MAX_FULL_HASH_MB;
    if (const char* why = ReadSpin(value, 1, ceiling, &megabytes)) return why;
    if (!FitsTheMachine(megabytes)) return "more than this machine's memory";
    if (!ResizeFullTable(megabytes)) return "cannot be allocated";
    full_hash_mb = megabytes;
    return nullptr;
}

static const char* SetLevel(const char* value) { return ConfiguredNumber(value, 1, MAX_LEVEL, &full_level); }

static const char* SetThreads(const char* value) {
    int threads = 0;
    if (const char* why = ReadSpin(value, 1, MAX_FULL_THREADS, &threads)) return why;
    if (full_threads_ceiling > 0 && threads > full_threads_ceiling) threads = full_threads_ceiling;
    SetFullThreads(threads);
    return nullptr;
}

static const char* SetFeatures(const char* value) {
    const std::string words = strcmp(value, "<empty>") ? value : "";
    if (!SetFullFeatures(("all " + words).c_str())) return "an unknown switch";
    features = words;
    return nullptr;
}

const FullOption full_options[] = {
    {"Hash", OPTION_SPIN, 1, MAX_FULL_HASH_MB, [] { return full_hash_mb; }, nullptr, SetHash, PROTOCOL_UCI},
    {"Threads", OPTION_SPIN, 1, MAX_FULL_THREADS, [] { return FullThreads(); }, nullptr, SetThreads, PROTOCOL_UCI},
    {"Clear Hash", OPTION_BUTTON, 0, 0, nullptr, nullptr,
     [](const char*) -> const char* {
         FullNewGame();
         return nullptr;
     },
     PROTOCOL_BOTH},
    {"OwnBook", OPTION_CHECK, 0, 1, [] { return own_book; }, nullptr,
     [](const char* v) { return SetCheck(&own_book, v); }, PROTOCOL_BOTH},
    {"Book File", OPTION_STRING, 0, 0, nullptr, [] { return BookName().c_str(); },
     [](const char* v) { return UseBook(v); }, PROTOCOL_BOTH},
    {"EvalFile", OPTION_STRING, 0, 0, nullptr, [] { return NetName().c_str(); },
     [](const char* v) { return UseNet(v); }, PROTOCOL_BOTH},
    {"Use NNUE", OPTION_CHECK, 0, 1, [] { return nnue_enabled; }, nullptr, SetUseNnue, PROTOCOL_BOTH},
    {"Level", OPTION_SPIN, 1, MAX_LEVEL, [] { return full_level; }, nullptr, SetLevel, PROTOCOL_BOTH},
    {"Search Switches", OPTION_STRING, 0, 0, nullptr, [] { return features.c_str(); }, SetFeatures, PROTOCOL_BOTH},
    {"Move Overhead", OPTION_SPIN, 0, MAX_MOVE_OVERHEAD_MS, [] { return move_overhead_ms; }, nullptr,
     [](const char* v) { return ConfiguredNumber(v, 0, MAX_MOVE_OVERHEAD_MS, &move_overhead_ms); }, PROTOCOL_BOTH},
    {"MultiPV", OPTION_SPIN, 1, MAX_FULL_LINES, [] { return full_lines; }, nullptr,
     [](const char* v) { return ConfiguredNumber(v, 1, MAX_FULL_LINES, &full_lines); }, PROTOCOL_BOTH},
    {"UCI_LimitStrength", OPTION_CHECK, 0, 1, [] { return limit_strength; }, nullptr,
     [](const char* v) { return SetCheck(&limit_strength, v); }, PROTOCOL_UCI},
    {"UCI_Elo", OPTION_SPIN, MIN_UCI_ELO, MAX_UCI_ELO, [] { return uci_elo; }, nullptr,
     [](const char* v) { return ConfiguredNumber(v, MIN_UCI_ELO, MAX_UCI_ELO, &uci_elo); }, PROTOCOL_UCI},
    {"UCI_AnalyseMode", OPTION_CHECK, 0, 1, [] { return analyse_mode; }, nullptr,
     [](const char* v) { return SetCheck(&analyse_mode, v); }, PROTOCOL_UCI},
    {"Ponder", OPTION_CHECK, 0, 1, [] { return uci_ponder; }, nullptr,
     [](const char* v) { return SetCheck(&uci_ponder, v); }, PROTOCOL_UCI},
    {"UCI_Variant", OPTION_COMBO, 0, 0, nullptr, [] { return "knightmate"; },
     [](const char* v) -> const char* { return strcmp(v, "knightmate") ? "only knightmate is played" : nullptr; },
     PROTOCOL_UCI},
};
const int FULL_OPTION_COUNT = sizeof(full_options) / sizeof(full_options[0]);

const FullOption* FindFullOption(const char* name) {
    for (const FullOption& option : full_options)
        if (!strcasecmp(option.name, name)) return &option;
    return nullptr;
}

// ---- positions ----

const char* SetUpFullPosition(const char* fen) {
    Position position;
    if (const char* fault = ReadFen(fen, &position)) return fault;
    NewGame(1);
    PlacePosition(position);
    return nullptr;
}

// ---- the engine's choice ----

Move FullSearchMove(FullLimits limits, const FullHooks& hooks, Move* ponder) {
    if (full_depth_ceiling > 0 && (limits.depth == 0 || limits.depth > full_depth_ceiling))
        limits.depth = full_depth_ceiling;
    return FullThink(limits, hooks, ponder);
}

// The strength the interface may ask for, as nodes a move: each point measured by 100 games
// against Fairy-Max 5.0b at 10 seconds and 0.1 a move, which is 2000 by this engine's convention,
// the last against Sjaak II, itself measured against Fairy-Max, since it beats Fairy-Max by too
// much to measure (docs/strength.md has the matches). Above it both peers lose nearly every game,
// so the range ends there. Between points the nodes grow geometrically with the Elo.
struct StrengthPoint {
    int elo;
    int64_t nodes;
};
static const StrengthPoint strength_points[] = {
    {1705, 250}, {1737, 400}, {1873, 801}, {2003, 1500}, {2323, 6000}, {2524, 11987},
};
static const int STRENGTH_POINT_COUNT = sizeof(strength_points) / sizeof(strength_points[0]);

int64_t NodesForElo(int elo) {
    elo = elo < MIN_UCI_ELO ? MIN_UCI_ELO : elo > MAX_UCI_ELO ? MAX_UCI_ELO : elo;  // the option's range
    const StrengthPoint* low = &strength_points[0];
    const StrengthPoint* high = &strength_points[STRENGTH_POINT_COUNT - 1];
    if (elo <= low->elo) return low->nodes;
    if (elo >= high->elo) return high->nodes;
    for (int i = 1; i < STRENGTH_POINT_COUNT; ++i)
        if (elo <= strength_points[i].elo) {
            low = &strength_points[i - 1];
            high = &strength_points[i];
            break;
        }
    const double t = double(elo - low->elo) / double(high->elo - low->elo);
    return int64_t(double(low->nodes) * std::pow(double(high->nodes) / double(low->nodes), t) + 0.5);
}

int64_t LevelNodeBudget() {
    if (limit_strength) return NodesForElo(uci_elo);
    if (full_level >= MAX_LEVEL || full_level <= 3) return 0;
    const int64_t nodes = int64_t(1000) << (2 * (full_level - 4));
    return nodes + nodes * (NextRandom() % 41 - 20) / 100;
}

int LevelPonders() { return limit_strength || full_level > 3; }

// The score of a short silent search, from the side to move; the interface's poll still reaches it.
static int VettingScore(FullLimits limits, const FullHooks& hooks) {
    int score = -FULL_INFINITE;
    limits.nodes = BOOK_VETTING_NODES;
    FullSearchMove(limits, FullHooks{nullptr, hooks.poll, nullptr}, nullptr);
    FullScore(&score);
    return score;
}

// A book learnt from a few games can walk into a lost position, so its move must score within a
// margin of the best move in a short search.
static int BookMoveHolds(Move move, const FullHooks& hooks) {
    FullLimits limits;
    const int best = VettingScore(limits, hooks);
    limits.root_moves = {move.id};
    return VettingScore(limits, hooks) >= best - BOOK_VETTING_MARGIN;
}

FullChoice ChooseFullMove(FullLimits limits, const FullHooks& hooks) {
    FullChoice choice = {Move{0}, Move{0}, 0, 0};
    // Analysis looks at the position itself, not at what others once played in it.
    if (own_book && !analyse_mode && PlayBookSize() > 0) {
        choice.move.id = ChoosePlayBookMove(&choice.book_weight, &choice.book_total);
        if (choice.move.id && BookMoveHolds(choice.move, hooks)) return choice;
        choice = {Move{0}, Move{0}, 0, 0};
    }
    // Levels 1 to 3 are the classic search at that depth; 4 to 9 the full search held to a
    // number of nodes that grows fourfold a level, varied a little so that games differ.
    if (!limit_strength && full_level <= 3) {
        static const int margins[4] = {0, 150, 60, 25};
        choice.move = ClassicLevelMove(full_level, margins[full_level], limits, hooks);
        return choice;
    }
    const int64_t nodes = LevelNodeBudget();
    if (nodes && (limits.nodes == 0 || limits.nodes > nodes)) limits.nodes = nodes;
    choice.move = FullSearchMove(limits, hooks, &choice.ponder);
    return choice;
}

// ---- moves as the protocols write them ----

int PlayFullMove(const char* text) {
    MakeRoomOnGameLine();
    const int index = FindFullMove(text);
    return index >= 0 && PlayGameMove(move_list[index].move) == MOVE_PLAYED;
}
