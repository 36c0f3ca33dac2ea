// frontend/fullmode.cpp: what the full-mode drivers share beside the classic engine: the switch,
// the options both protocols offer, strict position set-up, judging a game by the rules, and the
// engine's choice of move (the book, the level, the full search).
#include "book/book.h"
#include "frontend/frontend.h"
#include "search/fullsearch.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

int full_mode = 0;
int full_hash_mb = DEFAULT_FULL_HASH_MB;
int full_level = MAX_LEVEL;
int full_depth_ceiling = 0;
int full_hash_ceiling_mb = 0;
int own_book = 1;
static int uci_ponder = 0;  // only tells the interface that it may send go ponder
static std::string book_name;   // empty: the book installed with the engine
static std::string features;     // the search techniques switched off for a measurement
static int full_mode_ready = 0;

// ---- configuration ----

void SetFullModeKey(const char* key, const char* value) {
    int number = 0;
    const int readable = ParseInt(value, &number, 10);
    if (!strcmp(key, "FULL_MODE") && readable && number != 0) full_mode = 1;  // the command line may have said so too
    if (!strcmp(key, "BOOK_FILE")) book_name = value;
    if (!strcmp(key, "OWN_BOOK") && readable) own_book = number != 0;
    if (!strcmp(key, "LEVEL") && readable) full_level = number < 1 ? 1 : number > MAX_LEVEL ? MAX_LEVEL : number;
    if (!strcmp(key, "HASH_MB") && readable && number > 0) full_hash_mb = number;
}

// The book built with the engine: installed under share/, or beside the binary in a build folder.
static std::string DefaultBook() {
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0) return "";
    path[length] = 0;
    std::string folder(path);
    folder.erase(folder.rfind('/') + 1);
    for (const std::string& candidate : {folder + "../share/ostrevanglen/" + DEFAULT_BOOK_NAME, folder + DEFAULT_BOOK_NAME})
        if (access(candidate.c_str(), R_OK) == 0) return candidate;
    return "";
}

static const std::string& BookName() {
    static std::string default_book = DefaultBook();
    return book_name.empty() ? default_book : book_name;
}

void ResetFullMode(int depth_ceiling) {
    full_mode = 0;
    full_level = MAX_LEVEL;
    own_book = 1;
    full_depth_ceiling = depth_ceiling;
    features.clear();
    SetFullFeature("all", 1);
    commoner_promotion_letter = 'n';
}

void EnterFullMode() {
    full_mode = 1;
    commoner_promotion_letter = 'm';
    if (full_mode_ready) return;
    full_mode_ready = 1;
    if (!ResizeFullTable(full_hash_mb)) ResizeFullTable(1);
    LoadPlayBook(BookName().c_str());
    SetFullFeatures(features.c_str());
}

// ---- options ----

static int SetHash(const char* value) {
    int megabytes = 0;
    if (!ParseInt(value, &megabytes, 10) || megabytes < 1) return 0;
    if (full_hash_ceiling_mb > 0 && megabytes > full_hash_ceiling_mb) return 0;
    if (!ResizeFullTable(megabytes)) return 0;
    full_hash_mb = megabytes;
    return 1;
}

static int SetCheck(int* flag, const char* value) {
    if (!strcmp(value, "true") || !strcmp(value, "1")) *flag = 1;
    else if (!strcmp(value, "false") || !strcmp(value, "0")) *flag = 0;
    else return 0;
    return 1;
}

static int SetLevel(const char* value) {
    int level = 0;
    if (!ParseInt(value, &level, 10) || level < 1 || level > MAX_LEVEL) return 0;
    full_level = level;
    return 1;
}

static int SetBookFile(const char* value) {
    book_name = value;
    // An empty name or <empty> is the book installed with the engine.
    if (!strcmp(value, "<empty>")) book_name.clear();
    return LoadPlayBook(BookName().c_str()) > 0 || book_name.empty();
}

static int SetFeatures(const char* value) {
    const std::string words = strcmp(value, "<empty>") ? value : "";
    if (!SetFullFeatures(("all " + words).c_str())) return 0;
    features = words;
    return 1;
}

const FullOption full_options[] = {
    {"Hash", OPTION_SPIN, 1, 65536, [] { return full_hash_mb; }, nullptr, SetHash, PROTOCOL_UCI},
    {"Clear Hash", OPTION_BUTTON, 0, 0, nullptr, nullptr, [](const char*) { FullNewGame(); return 1; }, PROTOCOL_BOTH},
    {"OwnBook", OPTION_CHECK, 0, 1, [] { return own_book; }, nullptr, [](const char* v) { return SetCheck(&own_book, v); },
     PROTOCOL_BOTH},
    {"Book File", OPTION_STRING, 0, 0, nullptr, [] { return BookName().c_str(); }, SetBookFile, PROTOCOL_BOTH},
    {"Level", OPTION_SPIN, 1, MAX_LEVEL, [] { return full_level; }, nullptr, SetLevel, PROTOCOL_BOTH},
    {"Search Switches", OPTION_STRING, 0, 0, nullptr, [] { return features.c_str(); }, SetFeatures, PROTOCOL_BOTH},
    {"Ponder", OPTION_CHECK, 0, 1, [] { return uci_ponder; }, nullptr, [](const char* v) { return SetCheck(&uci_ponder, v); },
     PROTOCOL_UCI},
    {"UCI_Variant", OPTION_COMBO, 0, 0, nullptr, [] { return "knightmate"; },
     [](const char* v) { return int(!strcmp(v, "knightmate")); }, PROTOCOL_UCI},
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
    if (full_depth_ceiling > 0 && (limits.depth == 0 || limits.depth > full_depth_ceiling)) limits.depth = full_depth_ceiling;
    return FullThink(limits, hooks, ponder);
}

FullChoice ChooseFullMove(FullLimits limits, const FullHooks& hooks) {
    FullChoice choice = {Move{0}, Move{0}, 0, 0};
    if (own_book && PlayBookSize() > 0) {
        choice.move.id = ChoosePlayBookMove(&choice.book_weight, &choice.book_total);
        if (choice.move.id) return choice;
    }
    // Levels 1 to 3 are the classic search at that depth; 4 to 9 the full search held to a
    // number of nodes that grows fourfold a level, varied a little so that games differ.
    if (full_level <= 3) {
        static const int margins[4] = {0, 150, 60, 25};
        choice.move = ClassicLevelMove(full_level, margins[full_level]);
        return choice;
    }
    if (full_level < MAX_LEVEL) {
        int64_t nodes = int64_t(1000) << (2 * (full_level - 4));
        nodes += nodes * (NextRandom() % 41 - 20) / 100;
        if (limits.nodes == 0 || limits.nodes > nodes) limits.nodes = nodes;
    }
    choice.move = FullSearchMove(limits, hooks, &choice.ponder);
    return choice;
}

// ---- moves as the protocols write them ----

int PlayFullMove(const char* text) {
    const int index = FindFullMove(text);
    return index >= 0 && PlayGameMove(move_list[index].move) == MOVE_PLAYED;
}
