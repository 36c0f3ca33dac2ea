// engine/settings.cpp: full mode's settings beside the classic engine's configuration: the one
// struct the options set, the options both protocols offer, the configuration's full-mode entries,
// entering full mode and the reset to start-up values.
#include "engine/engine.h"

#include "book/book.h"
#include "eval/eval.h"
#include "search/search.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

FullSettings full_settings;
FullRoom full_room;

// ---- configuration ----

void ReportStartProblem(const std::string& text) { full_room.start_reports.push_back(text); }

std::vector<std::string> TakeStartReports() {
    std::vector<std::string> reports;
    reports.swap(full_room.start_reports);
    return reports;
}

// The whole value is the number: "2000x" is refused, not read as 2000.
const char* ReadSettingNumber(const char* text, int low, int high, int* number) {
    char* end = nullptr;
    errno = 0;
    const long parsed = strtol(text, &end, 10);
    while (*end == ' ' || *end == '\t') ++end;
    if (end == text || *end) return "not a number";
    if (errno == ERANGE || parsed < low || parsed > high) return "out of range";
    *number = int(parsed);
    return nullptr;
}

// Beyond the machine an overcommitted allocation is granted, and clearing it ends the engine.
static int FitsTheMachine(int megabytes) {
    const double memory = PhysicalMemory();
    return memory <= 0.0 || megabytes * 1000000.0 <= memory;
}

static const char* SetNumber(const char* value, int low, int high, int* target) {
    int number = 0;
    if (const char* why = ReadSettingNumber(value, low, high, &number)) return why;
    *target = number;
    return nullptr;
}

void SetFullModeKey(const char* key, const char* value) {
    const char* refused = nullptr;
    int flag = 0;
    if (!strcmp(key, "FULL_MODE")) {
        refused = SetNumber(value, 0, 1, &flag);
        if (!refused && flag) full_room.on = 1;  // the command line may have said so too
    } else if (!strcmp(key, "BOOK_FILE")) {
        full_room.configured_book = value;
    } else if (!strcmp(key, "OWN_BOOK")) {
        refused = SetNumber(value, 0, 1, &full_settings.own_book);
    } else if (!strcmp(key, "LEVEL")) {
        refused = SetNumber(value, 1, MAX_LEVEL, &full_settings.level);
    } else if (!strcmp(key, "HASH_MB")) {
        int megabytes = 0;
        refused = ReadSettingNumber(value, 1, MAX_FULL_HASH_MB, &megabytes);
        if (!refused && !FitsTheMachine(megabytes)) refused = "more than this machine's memory";
        if (!refused) full_settings.hash_mb = megabytes;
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
static const std::string& DefaultNetFile() {
    static const std::string path = InstalledFile(NNUE_DEFAULT_NAME);
    return path;
}

// What an option names: empty or <empty> is the file installed with the engine.
static std::string OptionFile(const std::string& value) { return value == "<empty>" ? "" : value; }

static const std::string& BookName() {
    return full_settings.book_name.empty() ? DefaultBookName() : full_settings.book_name;
}
static const std::string& NetFile() {
    return full_settings.net_file.empty() ? DefaultNetFile() : full_settings.net_file;
}

// A book by name, the empty name or <empty> being the one installed with the engine; a refused one
// leaves the book and its name as they were.
static const char* UseBook(const std::string& value) {
    const std::string name = OptionFile(value);
    const std::string& file = name.empty() ? DefaultBookName() : name;
    if (file.empty()) {
        full_settings.book_name.clear();
        ClearPlayBook();
        return nullptr;
    }
    if (const char* why = LoadPlayBook(file.c_str())) return why;
    full_settings.book_name = name;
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
    if (const char* why = LoadNnue((name.empty() ? DefaultNetFile() : name).c_str())) return why;
    full_settings.net_file = name;
    if (full_settings.nnue_wanted) nnue_enabled = 1;
    return nullptr;
}

// Without a net that loads the fitted evaluation goes on playing, until an EvalFile loads: the
// interfaces send the options in any order.
static const char* SetUseNnue(const char* value) {
    int flag = 0;
    if (const char* why = SetCheck(&flag, value)) return why;
    full_settings.nnue_wanted = flag;
    if (flag && !nnue_loaded)
        if (const char* why = UseNet(full_settings.net_file)) return why;
    nnue_enabled = flag;
    return nullptr;
}

// ---- the typed setters ----

const char* SetHashMegabytes(int megabytes) {
    const int ceiling = full_room.hash_ceiling_mb > 0 ? full_room.hash_ceiling_mb : MAX_FULL_HASH_MB;
    if (megabytes < 1 || megabytes > ceiling) return "out of range";
    if (!FitsTheMachine(megabytes)) return "more than this machine's memory";
    if (!ResizeFullTable(megabytes)) return "cannot be allocated";
    full_settings.hash_mb = megabytes;
    return nullptr;
}

const char* SetThreadCount(int threads) {
    if (threads < 1 || threads > MAX_FULL_THREADS) return "out of range";
    if (full_room.threads_ceiling > 0 && threads > full_room.threads_ceiling) threads = full_room.threads_ceiling;
    SetFullThreads(threads);
    full_settings.threads = threads;
    return nullptr;
}

static const char* SetSwitches(const char* value) {
    const std::string words = strcmp(value, "<empty>") ? value : "";
    if (!SetSearchSwitches(("all " + words).c_str())) return "an unknown switch";
    full_settings.switches = words;
    return nullptr;
}

static const char* SetParams(const char* value) {
    static std::string why;  // the reason outlives the call, as the options' answers do
    const std::string words = strcmp(value, "<empty>") ? value : "";
    if (!SetSearchParams(words.c_str(), &why)) return why.c_str();
    full_settings.params = words;
    return nullptr;
}

// ---- entering and leaving ----

// The reset keeps the table's size on purpose: a reset between fuzzed inputs or tests must not give
// the table back and take a new one each time. The rest comes back to its start-up value, and
// the resources behind the settings follow them.
void ResetFullMode(int depth_ceiling) {
    const FullSettings before = full_settings;
    full_settings = FullSettings{};
    full_settings.hash_mb = before.hash_mb;
    full_room.on = 0;
    full_room.depth_ceiling = depth_ceiling;
    if (FullThreads() != full_settings.threads) SetFullThreads(full_settings.threads);
    if (!before.book_name.empty() && UseBook("")) ClearPlayBook();
    // A net the options named is let go; one loaded another way (the tests, the bench) stays.
    if (!before.net_file.empty()) nnue_loaded = 0;
    SetSearchSwitch("all", 1);
    ResetSearchParams();
    nnue_enabled = NNUE_BY_DEFAULT && nnue_loaded;
    commoner_promotion_letter = 'n';
}

void EnterFullMode() {
    full_room.on = 1;
    commoner_promotion_letter = 'm';
    if (full_room.entered) return;
    full_room.entered = 1;
    if (NNUE_BY_DEFAULT)
        if (const char* why = SetUseNnue("true"))
            ReportStartProblem("the network" + (NetFile().empty() ? "" : " " + NetFile()) + " cannot be used (" + why +
                               "); the fitted evaluation plays");
    if (!ResizeFullTable(full_settings.hash_mb)) {
        ReportStartProblem("a table of " + std::to_string(full_settings.hash_mb) + " MB cannot be allocated; it has " +
                           std::to_string(DEFAULT_FULL_HASH_MB) + " MB");
        full_settings.hash_mb = DEFAULT_FULL_HASH_MB;
        if (!ResizeFullTable(full_settings.hash_mb)) ResizeFullTable(full_settings.hash_mb = 1);
    }
    int book_ready = 0;
    const std::string& configured = full_room.configured_book;
    if (!configured.empty()) {
        if (const char* why = UseBook(configured))
            ReportStartProblem("the configuration entry #BOOK_FILE " + configured + " is refused (" + why +
                               "); the book installed with the engine is used");
        else
            book_ready = 1;
    }
    if (!book_ready)
        if (const char* why = UseBook(""))
            ReportStartProblem("the book " + DefaultBookName() + " cannot be used (" + why + ")");
    SetSearchSwitches(full_settings.switches.c_str());
}

// ---- options ----

static const char* SetHash(const char* value) {
    int megabytes = 0;
    const int ceiling = full_room.hash_ceiling_mb > 0 ? full_room.hash_ceiling_mb : MAX_FULL_HASH_MB;
    if (const char* why = ReadSettingNumber(value, 1, ceiling, &megabytes)) return why;
    return SetHashMegabytes(megabytes);
}

static const char* SetThreads(const char* value) {
    int threads = 0;
    if (const char* why = ReadSettingNumber(value, 1, MAX_FULL_THREADS, &threads)) return why;
    return SetThreadCount(threads);
}

static const char* ClearHash(const char*) {
    FullNewGame();
    return nullptr;
}

const FullOption full_options[] = {
    {"Hash", OPTION_SPIN, 1, MAX_FULL_HASH_MB, [] { return full_settings.hash_mb; }, nullptr, SetHash, PROTOCOL_UCI},
    {"Threads", OPTION_SPIN, 1, MAX_FULL_THREADS, [] { return FullThreads(); }, nullptr, SetThreads, PROTOCOL_UCI},
    {"Clear Hash", OPTION_BUTTON, 0, 0, nullptr, nullptr, ClearHash, PROTOCOL_BOTH},
    {"OwnBook", OPTION_CHECK, 0, 1, [] { return full_settings.own_book; }, nullptr,
     [](const char* v) { return SetCheck(&full_settings.own_book, v); }, PROTOCOL_BOTH},
    {"Book File", OPTION_STRING, 0, 0, nullptr, [] { return BookName().c_str(); },
     [](const char* v) { return UseBook(v); }, PROTOCOL_BOTH},
    {"EvalFile", OPTION_STRING, 0, 0, nullptr, [] { return NetFile().c_str(); },
     [](const char* v) { return UseNet(v); }, PROTOCOL_BOTH},
    {"Use NNUE", OPTION_CHECK, 0, 1, [] { return nnue_enabled; }, nullptr, SetUseNnue, PROTOCOL_BOTH},
    {"Level", OPTION_SPIN, 1, MAX_LEVEL, [] { return full_settings.level; }, nullptr,
     [](const char* v) { return SetNumber(v, 1, MAX_LEVEL, &full_settings.level); }, PROTOCOL_BOTH},
    {"Search Switches", OPTION_STRING, 0, 0, nullptr, [] { return full_settings.switches.c_str(); }, SetSwitches,
     PROTOCOL_BOTH},
    {"Search Params", OPTION_STRING, 0, 0, nullptr, [] { return full_settings.params.c_str(); }, SetParams,
     PROTOCOL_BOTH},
    {"Move Overhead", OPTION_SPIN, 0, MAX_MOVE_OVERHEAD_MS, [] { return full_settings.move_overhead_ms; }, nullptr,
     [](const char* v) { return SetNumber(v, 0, MAX_MOVE_OVERHEAD_MS, &full_settings.move_overhead_ms); },
     PROTOCOL_BOTH},
    {"MultiPV", OPTION_SPIN, 1, MAX_FULL_LINES, [] { return full_settings.lines; }, nullptr,
     [](const char* v) { return SetNumber(v, 1, MAX_FULL_LINES, &full_settings.lines); }, PROTOCOL_BOTH},
    {"UCI_LimitStrength", OPTION_CHECK, 0, 1, [] { return full_settings.limit_strength; }, nullptr,
     [](const char* v) { return SetCheck(&full_settings.limit_strength, v); }, PROTOCOL_UCI},
    {"UCI_Elo", OPTION_SPIN, MIN_UCI_ELO, MAX_UCI_ELO, [] { return full_settings.uci_elo; }, nullptr,
     [](const char* v) { return SetNumber(v, MIN_UCI_ELO, MAX_UCI_ELO, &full_settings.uci_elo); }, PROTOCOL_UCI},
    {"UCI_AnalyseMode", OPTION_CHECK, 0, 1, [] { return full_settings.analyse_mode; }, nullptr,
     [](const char* v) { return SetCheck(&full_settings.analyse_mode, v); }, PROTOCOL_UCI},
    {"Ponder", OPTION_CHECK, 0, 1, [] { return full_settings.ponder; }, nullptr,
     [](const char* v) { return SetCheck(&full_settings.ponder, v); }, PROTOCOL_UCI},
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
