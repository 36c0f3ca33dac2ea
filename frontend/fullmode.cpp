// frontend/fullmode.cpp: what the full-mode drivers share beside the classic engine: the switch,
// the options both protocols offer, strict position set-up, judging a game by the rules, and the
// engine's choice of move (the book, the level, the full search).
#include "book/book.h"
#include "frontend/frontend.h"
#include "search/fullsearch.h"

#include <unistd.h>

#include <climits>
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

struct SavedGame {
    Cell cells[64];
    int side, rights, ep, clock, line, first;
    HistoryRecord records[HISTORY_SIZE];
};
static SavedGame saved;

void SaveGame() {
    memcpy(saved.cells, board, sizeof(board));
    saved.side = side_to_move;
    saved.rights = castle_rights;
    saved.ep = ep_square;
    saved.clock = fifty;
    saved.line = hply;
    saved.first = first_record;
    memcpy(saved.records, history, sizeof(saved.records));
}

void RestoreGame() {
    memcpy(board, saved.cells, sizeof(board));
    side_to_move = saved.side;
    castle_rights = saved.rights;
    ep_square = saved.ep;
    fifty = saved.clock;
    hply = saved.line;
    memcpy(history, saved.records, sizeof(saved.records));
    FinishSetup();
    first_record = saved.first;
}

static int CountOf(int colour, int piece) { return __builtin_popcountll(piece_bits[colour][piece]); }

// The rules of the game, not the notation: one royal piece a side, no pawn on the first or last
// rank, and the side that has just moved not left in check.
const char* IllegalPosition() {
    if (CountOf(WHITE, ROYAL) != 1 || CountOf(BLACK, ROYAL) != 1) return "each side needs one royal piece";
    const uint64_t end_ranks = 0xFF000000000000FFull;
    if ((piece_bits[WHITE][PAWN] | piece_bits[BLACK][PAWN]) & end_ranks) return "a pawn stands on the first or last rank";
    if (InCheck(opponent)) return "the side not to move is in check";
    return nullptr;
}

// Rights that the pieces cannot use go, as does an en-passant square no pawn just passed.
static void TidySetup() {
    const struct { int right, royal, rook, colour; } corners[] = {
        {CASTLE_WHITE_SHORT, 4, 7, WHITE}, {CASTLE_WHITE_LONG, 4, 0, WHITE},
        {CASTLE_BLACK_SHORT, 60, 63, BLACK}, {CASTLE_BLACK_LONG, 60, 56, BLACK}};
    for (const auto& c : corners)
        if (board[c.royal].piece != ROYAL || board[c.royal].colour != c.colour || board[c.rook].piece != ROOK ||
            board[c.rook].colour != c.colour)
            castle_rights &= ~c.right;
    if (ep_square != NO_SQUARE) {
        const int behind = side_to_move == WHITE ? ep_square - 8 : ep_square + 8;
        const int rank_ok = side_to_move == WHITE ? RankOf(ep_square) == 5 : RankOf(ep_square) == 2;
        if (!rank_ok || board[behind].piece != PAWN || board[behind].colour != (side_to_move ^ 1) ||
            board[ep_square].piece != EMPTY)
            ep_square = NO_SQUARE;
    }
    const int keep = first_record;
    FinishSetup();
    first_record = keep;
}

// X-FEN as xboard, cutechess and Fairy-Stockfish write it: N or M the commoner, KQkq or the rook's
// file for castling.
static const char* CheckFenText(const char* fen, std::string& castling_out) {
    const char* c = fen + strspn(fen, " \t");
    int rank = 0, file = 0;
    for (; *c && *c != ' ' && *c != '\t'; ++c) {
        if (*c == '/') {
            if (file != 8) return "a rank does not hold eight squares";
            ++rank;
            file = 0;
        } else if (*c >= '1' && *c <= '8') {
            file += *c - '0';
        } else if (strchr("PNMBRQKpnmbrqk", *c)) {
            ++file;
        } else {
            return "an unknown piece letter";
        }
        if (file > 8) return "a rank holds more than eight squares";
    }
    if (rank == 7 && file != 8) return "a rank does not hold eight squares";
    if (rank != 7) return "the board does not have eight ranks of eight squares";
    char side[8] = {0}, castling[16] = {0}, ep[8] = {0};
    int clock = 0, number = 1;
    const int fields = sscanf(c, "%7s %15s %7s %d %d", side, castling, ep, &clock, &number);
    if (fields < 1 || (strcmp(side, "w") && strcmp(side, "b"))) return "the side to move is not w or b";
    castling_out.clear();
    if (fields >= 2 && strcmp(castling, "-")) {
        for (const char* r = castling; *r; ++r) {
            char right = *r;
            // A rook's file: beyond the royal piece's e-file is the short side.
            if (right >= 'A' && right <= 'H') right = right > 'E' ? 'K' : 'Q';
            if (right >= 'a' && right <= 'h') right = right > 'e' ? 'k' : 'q';
            if (!strchr("KQkq", right)) return "unknown castling rights";
            castling_out += right;
        }
    }
    if (fields >= 3 && strcmp(ep, "-") && !(strlen(ep) == 2 && IsSquareText(ep))) return "the en-passant square is not a square";
    if (fields >= 4 && clock < 0) return "the half-move clock is negative";
    if (fields >= 5 && number < 1) return "the move number is below one";
    return nullptr;
}

const char* SetUpFullPosition(const char* fen) {
    std::string castling;
    if (const char* fault = CheckFenText(fen, castling)) return fault;
    // The loader reads KQkq alone; hand it the rights as letters.
    std::string text(fen + strspn(fen, " \t"));
    char placement[128] = {0}, side[8] = {0}, rights[16] = {0}, ep[8] = "-";
    int clock = 0, number = 1;
    sscanf(text.c_str(), "%127s %7s %15s %7s %d %d", placement, side, rights, ep, &clock, &number);
    char normal[256];
    snprintf(normal, sizeof(normal), "%s %s %s %s %d %d", placement, side, castling.empty() ? "-" : castling.c_str(), ep,
             clock, number);
    SaveGame();
    LoadFenPosition(normal);
    TidySetup();
    if (const char* fault = IllegalPosition()) {
        RestoreGame();
        return fault;
    }
    return nullptr;
}

// ---- judging the game by the rules ----

GameResult FullJudgeGame() {
    const GameResult result = JudgeGame();
    if (result == WHITE_MATES || result == BLACK_MATES || result == STALEMATE) return result;
    if (fifty >= 100) return FIFTY_MOVE_DRAW;
    // The third time the same position, with the same side to move and the same rights, stands on the board.
    int earlier = 0;
    for (int i = hply - 1; i >= first_record && i >= hply - fifty; --i)
        if (history[i].key == board_key) ++earlier;
    if (earlier >= 2) return REPETITION_DRAW;
    if (__builtin_popcountll(occupied_bits) == 2) return INSUFFICIENT_MATERIAL;  // two royal pieces alone never mate
    return GAME_GOES_ON;
}

const char* FullResultLine(GameResult result) {
    switch (result) {
        case WHITE_MATES: return "1-0 {White mates}";
        case BLACK_MATES: return "0-1 {Black mates}";
        case STALEMATE: return "1/2-1/2 {Stalemate}";
        case REPETITION_DRAW: return "1/2-1/2 {Draw by repetition}";
        case FIFTY_MOVE_DRAW: return "1/2-1/2 {Draw by fifty move rule}";
        case INSUFFICIENT_MATERIAL: return "1/2-1/2 {Insufficient material}";
        default: return "";
    }
}

// ---- the engine's choice ----

static int level_score = 0;
static void KeepScore(const IterationReport& report) { level_score = report.score; }
static void Quiet() {}
static void Quiet(uint32_t) {}
static void Quiet(const ThinkTotals&) {}
static const ThinkReporter score_keeper = {Quiet, Quiet, KeepScore, Quiet};

// The lowest levels: the classic search at a small depth scores every move, and a move is drawn
// among those near the best, the nearer the stronger the level.
static Move ClassicLevelMove(int depth, int margin) {
    Move moves[MAX_PLY_MOVES];
    int count = 0;
    ply = 0;
    GenerateMoves();
    for (int i = first_move[0]; i < move_end[0]; ++i) moves[count++] = move_list[i].move;
    Move legal[MAX_PLY_MOVES];
    int scores[MAX_PLY_MOVES], legal_count = 0, best = -INT_MAX;
    const int saved_depth = max_depth, saved_time_limited = time_limited;
    for (int i = 0; i < count; ++i) {
        if (!MakeMove(moves[i])) continue;
        int score;
        if (depth <= 1) {
            score = -Quiesce(-INFINITE_SCORE, INFINITE_SCORE, QUIESCE_DEPTH);
        } else {
            max_depth = depth - 1;
            time_limited = 0;
            Think(score_keeper);
            score = -level_score;
        }
        TakeBack();
        ply = 0;
        legal[legal_count] = moves[i];
        scores[legal_count++] = score;
        if (score > best) best = score;
    }
    max_depth = saved_depth;
    time_limited = saved_time_limited;
    if (legal_count == 0) return Move{0};
    int near = 0;
    for (int i = 0; i < legal_count; ++i) near += scores[i] >= best - margin;
    int draw = NextRandom() % near;
    for (int i = 0; i < legal_count; ++i)
        if (scores[i] >= best - margin && draw-- == 0) return legal[i];
    return legal[0];
}

Move FullSearchMove(FullLimits limits, Move* ponder) {
    if (full_depth_ceiling > 0 && (limits.depth == 0 || limits.depth > full_depth_ceiling)) limits.depth = full_depth_ceiling;
    return FullThink(limits, ponder);
}

FullChoice ChooseFullMove(FullLimits limits) {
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
    choice.move = FullSearchMove(limits, &choice.ponder);
    return choice;
}

// ---- moves as the protocols write them ----

int FindFullMove(const char* text) {
    const size_t length = strlen(text);
    if (length < 4 || length > 5 || !IsSquareText(text) || !IsSquareText(text + 2)) return -1;
    // m is the commoner, as xboard and Fairy-Stockfish write it; n is read as the commoner too.
    const char letter = length == 5 ? text[4] : 0;
    if (length == 5 && !strchr("mnbrq", letter)) return -1;
    const int index = FindListedMove(TextToSquare(text), TextToSquare(text + 2), letter == 'm' ? 'n' : letter);
    if (index < 0) return -1;
    // A promotion must name its piece only when it is one; other moves take no letter.
    if (length == 5 && !(move_list[index].move.flags() & MOVE_PROMOTE)) return -1;
    return index;
}

int PlayFullMove(const char* text) {
    const int index = FindFullMove(text);
    if (index < 0 || !GameLineHasRoom() || !MakeMove(move_list[index].move)) return 0;
    ply = 0;
    return 1;
}
