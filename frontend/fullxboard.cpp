// frontend/fullxboard.cpp: xboard protocol 2 in full mode, beside the classic driver of xboard.cpp:
// features, setboard and edit, analysis, a search that "?" and the other commands can stop, clocks
// with increments, pondering, and the options both protocols share.
#include "frontend/frontend.h"

#include "book/book.h"
#include "engine/engine.h"
#include "search/fullsearch.h"

#include <cinttypes>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

// ---- the driver's state ----

// What a new game starts afresh.
struct XboardGame {
    int engine_side = BLACK;  // NO_COLOUR in force mode
    int depth_limit = 0, node_rate = 0;
    int own_time_ms = -1;  // "time" not heard yet
    int start_hply = 0;
    int analysis_done = 0;
    int abandoned = 0;  // the search was stopped by a command that wants no move
    int interrupted = 0;  // and that command has not been read yet
    uint32_t search_started = 0;
    Move last_pv_move = {0};
    int last_depth = 0;
    Move predicted = {0};  // the reply the last search expects
    Move pondered = {0};  // the move a ponder hit found, played without a new search
    uint64_t pondered_key = 0;  // in the position it was found for, and no other
    std::vector<uint32_t> excluded;  // root moves the analysis leaves out
    uint32_t analysis_ms = 0;  // what the last analysis search took, for "." once it is over
    int64_t analysis_nodes = 0;
};

// Pondering: after its move the engine plays the reply it expects and thinks on the opponent's
// time; the opponent's move either is that reply (a hit: the search goes on under our clock) or
// ends the search and is taken back.
struct XboardState {
    XboardGame game;
    int analysing = 0, analysis_search = 0;  // analysis mode, and its search running now
    int post = 1, quitting = 0;
    int editing = 0, edit_colour = WHITE;
    Cell edit_cells[64];
    int level_moves = 0, level_base_ms = 0, level_increment_ms = 0, move_time_ms = 0;
    int ponder_on = 0, pondering = 0;  // hard, and a ponder search under way: the searcher knows of a hit
};
static XboardState state;

static void Send(const char* format, const char* text = "") {
    printf(format, text);
    fflush(stdout);
}

static std::string FirstWord(const std::string& line) {
    const size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos) return "";
    return line.substr(start, line.find_first_of(" \t", start) - start);
}

static std::string Rest(const std::string& line) {
    const size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos) return "";
    const size_t after = line.find_first_of(" \t", start);
    if (after == std::string::npos) return "";
    const size_t rest = line.find_first_not_of(" \t", after);
    return rest == std::string::npos ? "" : line.substr(rest);
}

static int IsMoveText(const std::string& word) {
    return word.size() >= 4 && word.size() <= 5 && IsSquareText(word.c_str()) && IsSquareText(word.c_str() + 2);
}

// ---- the thinking output ----

static void PostThinking(const FullInfo& info) {
    state.game.last_depth = info.depth;
    if (info.pv_length > 0) state.game.last_pv_move = info.pv[0];
    if (!state.post || (state.pondering && FullPondering())) return;
    // Mates are written 100000 + N for a mate in N moves, as the protocol asks.
    int score = info.score;
    if (IsMateScore(score)) score = score > 0 ? 100000 + MateInMoves(score) : -100000 + MateInMoves(score);
    printf("%d %d %u %" PRId64, info.depth, score, info.elapsed_ms / 10, info.nodes);
    for (int i = 0; i < info.pv_length; ++i) printf(" %s", MoveToText(info.pv[i]));
    printf("\n");
    fflush(stdout);
}

static void BookLines() {
    BookChoice choices[MAX_BOOK_CHOICES];
    const int count = PlayBookMoves(choices, MAX_BOOK_CHOICES);
    int total = 0;
    for (int i = 0; i < count; ++i) total += choices[i].weight;
    for (int i = 0; i < count; ++i) printf(" %s %d/%d\n", MoveToText(Move{choices[i].move}), choices[i].weight, total);
    if (count == 0) printf(" no book moves\n");
    printf("\n");
    fflush(stdout);
}

// ---- the clock ----

static FullLimits PlanMove() {
    const XboardGame& game = state.game;
    FullClock clock = {0, 0, 0, 0, full_settings.move_overhead_ms};
    if (state.move_time_ms > 0) {
        clock.move_time_ms = state.move_time_ms;
    } else {
        clock.time_ms = game.own_time_ms >= 0 ? game.own_time_ms : state.level_base_ms;
        clock.increment_ms = state.level_increment_ms;
        if (state.level_moves > 0) {
            // The moves this side has made since the game began, within the current control.
            const int made = (GamePly() - game.start_hply) / 2;
            clock.moves_to_go = state.level_moves - made % state.level_moves;
        }
    }
    FullLimits limits = PlanFullTime(clock);
    // No clock at all: "sd" alone thinks to its depth, whatever the machine's speed; with no depth
    // either, one quick move rather than a search without end.
    if (clock.time_ms <= 0 && clock.move_time_ms <= 0 && clock.increment_ms <= 0)
        limits.soft_ms = limits.hard_ms = game.depth_limit > 0 ? 0 : 1;
    // Under "nps" the clock is counted in nodes.
    if (game.node_rate > 0 && limits.hard_ms > 0) {
        limits.nodes = int64_t(limits.hard_ms) * game.node_rate / 1000 + 1;
        limits.soft_ms = limits.hard_ms = 0;
    }
    limits.depth = game.depth_limit;
    return limits;
}

// ---- the game road, in this driver's words ----

static void ForceMode() { state.game.engine_side = NO_COLOUR; }

// ---- the commands ----

// What a command does while a search runs: it is answered at once, waits for the move, makes the
// engine move now, or ends the search without a move (in analysis: the search starts again after it).
enum WhileSearching : uint8_t { ANSWER_NOW, AFTER_MOVE, MOVE_NOW, ABANDON };
struct XboardCommand {
    const char* word;
    void (*run)(const std::string& rest);
    WhileSearching on_move, pondering, analysing;
};
static const XboardCommand* FindCommand(const std::string& line);
static void Dispatch(const std::string& line);
static Move ChooseMove();

static const FrontEnd full_xboard_front_end = {
    // Only a game the engine plays is judged and claimed; force mode and analysis are not games.
    [] { return state.game.engine_side == NO_COLOUR ? GAME_GOES_ON : FullJudgeGame(); },
    ChooseMove,
    [](Move move) { Send("move %s\n", MoveToText(move)); },
    [] {
        if (!state.game.abandoned) ForceMode();
    },
    [] {
        Send("1/2-1/2 {Game line full}\n");
        ForceMode();
    },
    [](GameResult result) { Send("%s\n", FullResultLine(result)); },
    ForceMode,
};

static void Nothing(const std::string&) {}

// Set by name only: the options dialog is for players, not for measurement.
static int IsDeveloperOption(const FullOption& option) {
    return !strcmp(option.name, "Search Switches") || !strcmp(option.name, "Search Params");
}

static void Features(const std::string&) {
    Send("feature done=0\n");
    printf(
        "feature ping=1 setboard=1 playother=1 san=0 usermove=1 time=1 draw=1 sigint=0 sigterm=1 reuse=1 analyze=1\n");
    printf("feature colors=0 memory=1 nps=1 name=1 ics=1 pause=0 debug=1 smp=1 exclude=1 setscore=0 highlight=0\n");
    printf("feature myname=\"Ostrevanglen %s full\" variants=\"knightmate\"\n", ENGINE_VERSION);
    for (int i = 0; i < FULL_OPTION_COUNT; ++i) {
        const FullOption& option = full_options[i];
        if (!(option.protocols & PROTOCOL_XBOARD) || IsDeveloperOption(option)) continue;
        switch (option.kind) {
            case OPTION_SPIN:
                printf("feature option=\"%s -spin %d %d %d\"\n", option.name, option.value(), option.min, option.max);
                break;
            case OPTION_CHECK: printf("feature option=\"%s -check %d\"\n", option.name, option.value()); break;
            case OPTION_STRING:
                printf("feature option=\"%s -%s %s\"\n", option.name, strstr(option.name, "File") ? "file" : "string",
                       option.text());
                break;
            case OPTION_BUTTON: printf("feature option=\"%s -button\"\n", option.name); break;
            case OPTION_COMBO: printf("feature option=\"%s -combo *%s\"\n", option.name, option.text()); break;
        }
    }
    Send("feature done=1\n");
    // What start-up refused, once, as comments the interface keeps in its debug file.
    for (const std::string& report : TakeStartReports()) printf("# %s\n", report.c_str());
    fflush(stdout);
}

// A game line starts here: the clock counts its moves from here, and nothing pondered carries over.
static void StartLine() {
    state.game.start_hply = GamePly();
    state.game.analysis_done = 0;
    state.game.predicted = state.game.pondered = Move{0};
    state.game.excluded.clear();
}

// exclude MOVE, include MOVE, exclude all, include all: the moves an analysis looks at; each
// starts the analysis again, and a new position forgets them.
static void Exclude(const std::string& rest, int exclude) {
    std::vector<uint32_t>& excluded = state.game.excluded;
    state.game.analysis_done = 0;
    if (rest == "all") {
        excluded.clear();
        if (exclude)
            for (const Move move : ListLegalMoves()) excluded.push_back(move.id);
        return;
    }
    const int index = FindFullMove(rest.c_str());
    if (index < 0) {
        Send("Error (not a legal move): %s\n", rest.c_str());
        return;
    }
    const uint32_t move = move_list[index].move.id;
    for (size_t i = 0; i < excluded.size(); ++i)
        if (excluded[i] == move) excluded.erase(excluded.begin() + long(i));
    if (exclude) excluded.push_back(move);
}

static void New(const std::string& = "") {
    NewGame(0);
    FullNewGame();
    state.game = XboardGame{};
    StartLine();
}

static void Variant(const std::string& rest) {
    if (rest != "knightmate") Send("Error (unsupported variant): %s\n", rest.c_str());
}

static void Level(const std::string& rest) {
    char base[64] = {0};
    int moves = 0;
    double increment = 0;
    if (sscanf(rest.c_str(), "%d %63s %lf", &moves, base, &increment) < 2 || moves < 0 || !std::isfinite(increment) ||
        increment < 0) {
        Send("Error (bad level): level %s\n", rest.c_str());
        return;
    }
    int minutes = 0, seconds = 0;
    if (sscanf(base, "%d:%d", &minutes, &seconds) < 1 || minutes < 0 || seconds < 0) {
        Send("Error (bad level): level %s\n", rest.c_str());
        return;
    }
    state.level_moves = moves;
    state.level_base_ms = int(std::fmin((minutes * 60.0 + seconds) * 1000.0, 1e9));
    state.level_increment_ms = int(std::fmin(increment * 1000.0, 1e9));
    state.move_time_ms = 0;
}

static int ReadCount(const std::string& rest, int* value, const char* command) {
    char* end;
    const double parsed = strtod(rest.c_str(), &end);
    if (end == rest.c_str() || !std::isfinite(parsed)) {
        printf("Error (bad number): %s %s\n", command, rest.c_str());
        fflush(stdout);
        return 0;
    }
    *value = int(std::fmax(std::fmin(parsed, 1e9), -1e9));
    return 1;
}

// memory N and cores N: the whole number through the setter the options use, so that "cores 3.7"
// is refused as the option refuses it, not read as 3.
static void SetWhole(const std::string& rest, const char* (*set)(int), const char* command, const char* refusal) {
    int number = 0;
    const char* why = ReadSettingNumber(rest.c_str(), INT_MIN, INT_MAX, &number);
    if (why && !strcmp(why, "not a number")) {
        printf("Error (bad number): %s %s\n", command, rest.c_str());
    } else {
        if (!why) why = set(number);
        if (!why) return;
        printf("Error (%s: %s): %s %s\n", refusal, why, command, rest.c_str());
    }
    fflush(stdout);
}

// The threads a search may use, as xboard's cores command gives them.
static void Cores(const std::string& rest) { SetWhole(rest, SetThreadCount, "cores", "bad value"); }

static void SearchTime(const std::string& rest) {
    int number = 0;
    // Held to a million seconds before it becomes milliseconds.
    if (ReadCount(rest, &number, "st"))
        state.move_time_ms = number > 0 ? (number < 1000000 ? number : 1000000) * 1000 : 1;
}

static void SearchDepth(const std::string& rest) {
    int number = 0;
    if (ReadCount(rest, &number, "sd"))
        state.game.depth_limit = number < 1 ? 1 : number > FULL_MAX_DEPTH ? FULL_MAX_DEPTH : number;
}

static void NodeRate(const std::string& rest) {
    int number = 0;
    if (ReadCount(rest, &number, "nps")) state.game.node_rate = number > 0 ? number : 0;
}

static void Time(const std::string& rest) {
    // Centiseconds on the interface's side; milliseconds on ours.
    int number = 0;
    if (ReadCount(rest, &number, "time")) state.game.own_time_ms = number > 0 ? int(std::fmin(number * 10.0, 1e9)) : 0;
}

static void SetUpLine(const char* fault) {
    if (fault) {
        Send("tellusererror Illegal position: %s\n", fault);
        return;
    }
    StartLine();
}

static void SetBoard(const std::string& fen) { SetUpLine(SetUpFullPosition(fen.c_str())); }

static void Edit(const std::string&) {
    state.editing = 1;
    state.edit_colour = WHITE;
    memcpy(state.edit_cells, board, sizeof(state.edit_cells));
}

// Edit mode: c changes the colour, # clears, Pa4 puts a piece, xa4 empties a square, . ends.
static void EditCommand(const std::string& line) {
    const std::string word = FirstWord(line);
    if (word == "c") {
        state.edit_colour ^= 1;
    } else if (word == "#") {
        for (Cell& cell : state.edit_cells) cell = {EMPTY, NO_COLOUR};
    } else if (word == ".") {
        state.editing = 0;
        // Castling is assumed where the royal piece and a rook stand at home; the check drops the rest.
        Position position;
        memcpy(position.cells, state.edit_cells, sizeof(position.cells));
        position.side = side_to_move;
        position.castling = CASTLE_WHITE_SHORT | CASTLE_WHITE_LONG | CASTLE_BLACK_SHORT | CASTLE_BLACK_LONG;
        position.ep = NO_SQUARE;
        position.fifty = 0;
        position.move_number = 1;
        const char* fault = CheckPosition(&position);
        if (!fault) {
            NewGame(1);
            PlacePosition(position);
        }
        SetUpLine(fault);
    } else if (word.size() == 3 && IsSquareText(word.c_str() + 1)) {
        const int square = TextToSquare(word.c_str() + 1);
        const char* letter = strchr(piece_letters + 1, word[0] == 'M' ? 'N' : word[0]);
        if (word[0] == 'x' || word[0] == 'X')
            state.edit_cells[square] = {EMPTY, NO_COLOUR};
        else if (letter && word[0] != 0)
            state.edit_cells[square] = {int8_t(letter - piece_letters), int8_t(state.edit_colour)};
        else
            Send("Error (unknown piece): %s\n", word.c_str());
    } else {
        Send("Error (unknown edit command): %s\n", word.c_str());
    }
}

static void UserMove(const std::string& text) {
    state.game.excluded.clear();
    if (state.analysing) {
        if (!PlayFullMove(text.c_str())) Send("Illegal move: %s\n", text.c_str());
        state.game.analysis_done = 0;
        return;
    }
    MakeRoomOnGameLine();
    if (!IsMoveText(text) || FindFullMove(text.c_str()) < 0) {
        Send("Illegal move: %s\n", text.c_str());
        return;
    }
    const char letter = text.size() == 5 ? text[4] : 0;
    switch (PlayTypedMove(TextToSquare(text.c_str()), TextToSquare(text.c_str() + 2), letter == 'm' ? 'n' : letter,
                          full_xboard_front_end)) {
        case MOVE_LINE_FULL: Send("Error (game line full): %s\n", text.c_str()); break;
        case MOVE_NOT_LISTED:
        case MOVE_LEAVES_CHECK: Send("Illegal move: %s\n", text.c_str()); break;
        case MOVE_PLAYED: break;
    }
}

// In analysis the line found so far answers; otherwise a short search of its own.
static void Hint(const std::string&) {
    if (state.analysis_search) {
        if (state.game.last_pv_move.id) Send("Hint: %s\n", MoveToText(state.game.last_pv_move));
        return;
    }
    FullLimits limits;
    limits.soft_ms = 100;
    limits.hard_ms = 300;
    const Move move = FullSearchMove(limits, FullHooks{}).move;
    if (move.id) Send("Hint: %s\n", MoveToText(move));
}

// "." asks how an analysis is going, and after it has ended what it came to; outside analysis it is nothing.
static void Status(const std::string&) {
    if (!state.analysing) return;
    const XboardGame& game = state.game;
    const uint32_t ms = state.analysis_search ? GetTicks() - game.search_started : game.analysis_ms;
    const int64_t nodes = state.analysis_search ? FullNodes() : game.analysis_nodes;
    printf("stat01: %u %" PRId64 " %d 0 0\n", ms / 10, nodes, game.last_depth);
    fflush(stdout);
}

static void TakeBackMoves(int count) {
    state.game.predicted = state.game.pondered = Move{0};
    state.game.excluded.clear();
    for (int i = 0; i < count && hply > first_record; ++i) TakeBackGameMove();
    state.game.analysis_done = 0;
}

static void SetOption(const std::string& rest) {
    const size_t equals = rest.find('=');
    const std::string name = rest.substr(0, equals), value = equals == std::string::npos ? "" : rest.substr(equals + 1);
    const FullOption* option = FindFullOption(name.c_str());
    // Hash is xboard's memory command, and answers as it does.
    if (!option || !(option->protocols & PROTOCOL_XBOARD || !strcmp(option->name, "Hash"))) {
        Send("Error (unknown option): %s\n", name.c_str());
        return;
    }
    if (const char* why = option->set(value.c_str())) {
        printf("Error (bad value: %s): option %s\n", why, rest.c_str());
        // The interface keeps an error only in its debug file; the player who chose the value should see it.
        printf("tellusererror option %s refuses the value %s (%s)\n", option->name,
               value.empty() ? "<empty>" : value.c_str(), why);
        fflush(stdout);
    }
}

static void Memory(const std::string& rest) { SetWhole(rest, SetHashMegabytes, "memory", "cannot allocate"); }

// The same placement with the other side to move is a new game line: a take-back never crosses it.
static void SideToMove(int side) {
    side_to_move = side;
    FinishSetup();
    StartLine();
    state.game.engine_side = side ^ 1;
}

static void Analyze(const std::string&) {
    state.analysing = 1;
    state.game.analysis_done = 0;
    ForceMode();
}

// The columns: on our move, while pondering, while analysing. Words not listed are answered after
// our move, and end pondering and analysis; move text is "usermove".
static const XboardCommand xboard_commands[] = {
    {"xboard", Nothing, AFTER_MOVE, ABANDON, ABANDON},
    {"protover", Features, AFTER_MOVE, ABANDON, ABANDON},
    {"accepted", Nothing, AFTER_MOVE, ABANDON, ABANDON},
    {"rejected", Nothing, AFTER_MOVE, ABANDON, ABANDON},
    {"new", New, ABANDON, ABANDON, ABANDON},
    {"variant", Variant, ABANDON, ABANDON, ABANDON},
    {"quit", [](const std::string&) { state.quitting = 1; }, ABANDON, ABANDON, ABANDON},
    {"random", Nothing, AFTER_MOVE, ABANDON, ABANDON},
    {"force", [](const std::string&) { ForceMode(); }, ABANDON, ABANDON, ABANDON},
    {"go", [](const std::string&) { state.game.engine_side = side_to_move; }, ABANDON, ABANDON, ABANDON},
    {"playother", [](const std::string&) { state.game.engine_side = side_to_move ^ 1; }, ABANDON, ABANDON, ABANDON},
    {"white", [](const std::string&) { SideToMove(WHITE); }, ABANDON, ABANDON, ABANDON},
    {"black", [](const std::string&) { SideToMove(BLACK); }, ABANDON, ABANDON, ABANDON},
    {"level", Level, AFTER_MOVE, ABANDON, ABANDON},
    {"st", SearchTime, AFTER_MOVE, ABANDON, ABANDON},
    {"sd", SearchDepth, AFTER_MOVE, ABANDON, ABANDON},
    {"nps", NodeRate, AFTER_MOVE, ABANDON, ABANDON},
    {"time", Time, AFTER_MOVE, ANSWER_NOW, ABANDON},
    {"otim", Nothing, AFTER_MOVE, ANSWER_NOW, ABANDON},
    {"usermove", UserMove, ABANDON, ABANDON, ABANDON},
    {"?", Nothing, MOVE_NOW, ABANDON, ABANDON},
    {"ping", [](const std::string& rest) { Send("pong %s\n", rest.c_str()); }, AFTER_MOVE, ANSWER_NOW, ANSWER_NOW},
    {"draw", Nothing, AFTER_MOVE, ABANDON, ABANDON},
    {"result", [](const std::string&) { ForceMode(); }, ABANDON, ABANDON, ABANDON},
    {"setboard", SetBoard, ABANDON, ABANDON, ABANDON},
    {"edit", Edit, ABANDON, ABANDON, ABANDON},
    {"hint", Hint, AFTER_MOVE, ABANDON, ANSWER_NOW},
    {"bk", [](const std::string&) { BookLines(); }, AFTER_MOVE, ABANDON, ANSWER_NOW},
    {"undo", [](const std::string&) { TakeBackMoves(1); }, ABANDON, ABANDON, ABANDON},
    {"remove", [](const std::string&) { TakeBackMoves(2); }, ABANDON, ABANDON, ABANDON},
    {"hard", [](const std::string&) { state.ponder_on = 1; }, AFTER_MOVE, ANSWER_NOW, ABANDON},
    {"easy", [](const std::string&) { state.ponder_on = 0; }, AFTER_MOVE, ABANDON, ABANDON},
    {"post", [](const std::string&) { state.post = 1; }, ANSWER_NOW, ANSWER_NOW, ANSWER_NOW},
    {"nopost", [](const std::string&) { state.post = 0; }, ANSWER_NOW, ANSWER_NOW, ANSWER_NOW},
    {"analyze", Analyze, ABANDON, ABANDON, ABANDON},
    {"exit", [](const std::string&) { state.analysing = 0; }, ABANDON, ABANDON, ABANDON},
    {".", Status, AFTER_MOVE, ANSWER_NOW, ANSWER_NOW},
    {"name", Nothing, AFTER_MOVE, ANSWER_NOW, ABANDON},
    {"rating", Nothing, AFTER_MOVE, ANSWER_NOW, ABANDON},
    {"computer", Nothing, AFTER_MOVE, ANSWER_NOW, ABANDON},
    {"ics", Nothing, AFTER_MOVE, ABANDON, ABANDON},
    {"memory", Memory, AFTER_MOVE, ABANDON, ABANDON},
    {"cores", Cores, AFTER_MOVE, ABANDON, ABANDON},
    {"egtpath", Nothing, AFTER_MOVE, ABANDON, ABANDON},
    {"option", SetOption, AFTER_MOVE, ABANDON, ABANDON},
    {"exclude", [](const std::string& rest) { Exclude(rest, 1); }, AFTER_MOVE, ABANDON, ABANDON},
    {"include", [](const std::string& rest) { Exclude(rest, 0); }, AFTER_MOVE, ABANDON, ABANDON},
};
static const XboardCommand blank_line = {"", Nothing, ANSWER_NOW, ANSWER_NOW, ANSWER_NOW};
static const XboardCommand unknown_command = {"", Nothing, AFTER_MOVE, ABANDON, ABANDON};

static const XboardCommand* FindCommand(const std::string& line) {
    const std::string word = FirstWord(line);
    if (word.empty()) return &blank_line;
    for (const XboardCommand& command : xboard_commands)
        if (word == command.word) return &command;
    if (IsMoveText(word)) return FindCommand("usermove");
    return &unknown_command;
}

static void Dispatch(const std::string& line) {
    const std::string word = FirstWord(line);
    if (word.empty()) return;
    const XboardCommand* command = FindCommand(line);
    if (command->on_move == ABANDON) {
        state.game.interrupted = 0;
        state.game.pondered = Move{0};  // whatever changes the game, the pondered move was for the old one
    }
    if (state.editing && word != "quit") {
        EditCommand(line);
        return;
    }
    if (command == &unknown_command) {
        Send("Error (unknown command): %s\n", word.c_str());
        return;
    }
    command->run(IsMoveText(word) ? word : Rest(line));
}

// ---- what may happen while we think ----

// The opponent's move in a line ("usermove e2e4" or "e2e4"), or an empty string.
static std::string MoveOf(const std::string& line) {
    const std::string word = FirstWord(line);
    if (word == "usermove") return Rest(line);
    return IsMoveText(word) ? word : "";
}

static int IsPredicted(std::string text) {
    std::string expected = MoveToText(state.game.predicted);
    // The commoner may come as m or n.
    if (text.size() == 5 && text[4] == 'n') text[4] = 'm';
    return text == expected;
}

// On our own move or in analysis, as the table's column says.
static int XboardPoll() {
    std::string line;
    for (size_t i = 0; PeekInputLine(i, line, state.analysing);) {
        const XboardCommand* command = FindCommand(line);
        const WhileSearching action = state.analysing ? command->analysing : command->on_move;
        if (action == ANSWER_NOW) {
            TakeInputLine(i);
            Dispatch(line);
            continue;
        }
        if (action == MOVE_NOW) {
            TakeInputLine(i);
            return 1;
        }
        if (action == ABANDON) {
            state.game.abandoned = 1;
            if (!state.analysing) state.game.interrupted = 1;
            return 1;
        }
        ++i;  // answered after the move: ping, time, otim and the like
    }
    return state.analysing && InputEnded();
}

// While pondering: what the table answers at once is answered, the expected move turns the search
// into ours, and anything else ends it. After a hit the commands act as they do on our own move.
static int PonderPoll() {
    XboardGame& game = state.game;
    std::string line;
    for (size_t i = 0; FullPondering() && PeekInputLine(i, line, 1);) {
        if (FindCommand(line)->pondering == ANSWER_NOW) {
            TakeInputLine(i);
            Dispatch(line);
            continue;
        }
        const std::string move = MoveOf(line);
        if (move.empty() || !IsPredicted(move)) return game.abandoned = 1;
        TakeInputLine(i);
        // The clock came while we pondered: the plan is made now, and runs from the hit.
        const FullLimits plan = PlanMove();
        FullPonderHit(&plan);
    }
    if (FullPondering()) return InputEnded() ? (game.abandoned = 1) : 0;
    return XboardPoll();
}

static Move ChooseMove() {
    XboardGame& game = state.game;
    const Move kept = game.pondered;
    game.pondered = Move{0};
    if (board_key == game.pondered_key && IsListedMove(kept)) return kept;
    game.abandoned = 0;
    game.search_started = GetTicks();
    const FullChoice choice = ChooseFullMove(PlanMove(), FullHooks{PostThinking, XboardPoll});
    if (game.abandoned) return Move{0};
    // The classic levels never think on the opponent's time, and the others only within their nodes.
    game.predicted = LevelPonders() ? choice.ponder : Move{0};
    if (choice.book_total && state.post) {
        printf("0 0 0 0 (book %s %d/%d)\n", MoveToText(choice.move), choice.book_weight, choice.book_total);
        fflush(stdout);
    }
    return choice.move;
}

// Thinks on the opponent's time with the expected reply on the board.
static void Ponder() {
    XboardGame& game = state.game;
    const Move expected = game.predicted;
    game.predicted = Move{0};
    MakeRoomOnGameLine();
    if (!IsListedMove(expected) || PlayGameMove(expected) != MOVE_PLAYED) return;
    game.predicted = expected;
    // The reply pondered on is named once, so the thinking lines need not show it.
    if (state.post) Send("Hint: %s\n", MoveToText(expected));
    state.pondering = 1;
    game.abandoned = 0;
    game.search_started = GetTicks();
    FullLimits limits;
    limits.infinite = true;
    limits.ponder = true;
    limits.depth = game.depth_limit;
    limits.nodes = LevelNodeBudget();
    SetFullPonder(&limits);
    const FullResult result = FullSearchMove(limits, FullHooks{PostThinking, PonderPoll});
    // A search that ended by itself (a mate found, the deepest depth) waits for the opponent's move.
    while (FullPondering() && !game.abandoned && WaitForInput(0)) PonderPoll();
    state.pondering = 0;
    const int hit = !FullPondering();
    SetFullPonder(nullptr);
    if (!hit) {
        TakeBackGameMove();
        game.predicted = Move{0};
        return;
    }
    game.pondered = result.move;
    game.pondered_key = board_key;
    game.predicted = result.ponder;
}

// Every legal move excluded: there is nothing to search, and the thinking output says so.
static int AllMovesExcluded() {
    const std::vector<uint32_t>& excluded = state.game.excluded;
    for (const Move move : ListLegalMoves())
        if (std::find(excluded.begin(), excluded.end(), move.id) == excluded.end()) return 0;
    return 1;
}

static void Analyse() {
    XboardGame& game = state.game;
    game.abandoned = 0;
    if (AllMovesExcluded()) {
        game.analysis_ms = 0;
        game.analysis_nodes = 0;
        game.last_depth = 0;
        game.analysis_done = 1;
        if (state.post) Send("0 0 0 0 (all moves excluded)\n");
        return;
    }
    game.search_started = GetTicks();
    FullLimits limits;
    limits.infinite = true;
    limits.depth = game.depth_limit;
    limits.lines = full_settings.lines;
    limits.excluded = game.excluded;
    state.analysis_search = 1;
    FullSearchMove(limits, FullHooks{PostThinking, XboardPoll});
    state.analysis_search = 0;
    game.analysis_ms = GetTicks() - game.search_started;
    game.analysis_nodes = FullNodes();
    // Finished by itself (a mate found, the deepest depth): wait for the next command.
    if (!game.abandoned) game.analysis_done = 1;
}

// Returns at quit or the end of input, with no string of its own left alive for the run's end.
static void RunCommands() {
    while (!state.quitting) {
        const XboardGame& game = state.game;
        std::string line;
        const int waiting = PeekInputLine(0, line, 0);
        if (!state.editing && !state.analysing && !game.interrupted && side_to_move == game.engine_side &&
            !(waiting && FindCommand(line)->on_move == ABANDON)) {
            MakeRoomOnGameLine();
            EngineTurn(full_xboard_front_end);
            continue;
        }
        // Analysis stops where the game is over by full mode's rules, as a game the engine plays would.
        if (state.analysing && !state.editing && !waiting && !game.analysis_done && FullJudgeGame() == GAME_GOES_ON) {
            Analyse();
            continue;
        }
        if (state.ponder_on && !waiting && !state.editing && !state.analysing && game.predicted.id &&
            game.engine_side == (side_to_move ^ 1)) {
            Ponder();
            continue;
        }
        if (!NextInputLine(line)) return;
        Dispatch(line);
    }
}

void FullXboardLoop(int after_prompt) {
    if (after_prompt) printf("\n");
    fflush(stdout);
    EnterFullMode();
    StartInput();
    state = XboardState{};
    New();
    RunCommands();
    EndRun(0);
}
