// frontend/xboard2.cpp: xboard protocol 2 in full mode, beside the classic driver of xboard.cpp:
// features, setboard and edit, analysis, a search that "?" and the other commands can stop, clocks
// with increments, and the options both protocols share.
#include "book/book.h"
#include "frontend/frontend.h"
#include "search/fullsearch.h"

#include <cinttypes>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

static int engine_side = BLACK;  // NO_COLOUR in force mode
static int analysing = 0, analysis_done = 0, post = 1;
static int editing = 0, edit_colour = WHITE;
static Cell edit_cells[64];
static int level_moves = 0, level_base_ms = 0, level_increment_ms = 0;
static int move_time_ms = 0, depth_limit = 0, node_rate = 0;
static int own_time_ms = -1;  // "time" not heard yet
static int game_start_hply = 0;
static int abandoned = 0;    // the search was stopped by a command that wants no move
static int interrupted = 0;  // and that command has not been read yet
static Move last_pv_move = {0};
static int last_depth = 0;
// Pondering: after its move the engine plays the reply it expects and thinks on the opponent's
// time; the opponent's move either is that reply (a hit: the search goes on under our clock) or
// ends the search and is taken back.
static int ponder_on = 0, pondering = 0, ponder_hit = 0;
static Move predicted = {0};   // the reply the last search expects
static Move pondered = {0};    // the move a ponder hit found, played without a new search
static uint32_t hit_at = 0;
static FullLimits hit_limits;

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
    last_depth = info.depth;
    if (info.pv_length > 0) last_pv_move = info.pv[0];
    if (!post || (pondering && !ponder_hit)) return;
    // Mates are written 100000 + N for a mate in N moves, as the protocol asks.
    int score = info.score;
    if (IsMateScore(score)) score = score > 0 ? 100000 + MateInMoves(score) : -100000 + MateInMoves(score);
    printf("%d %d %u %" PRId64, info.depth, score, info.elapsed_ms / 10, info.nodes);
    for (int i = 0; i < info.pv_length; ++i) printf(" %s", MoveToText(info.pv[i]));
    printf("\n");
    fflush(stdout);
}

static void NoThinking(const FullInfo&) {}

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

// ---- what may happen while we think ----

static int Abandons(const std::string& word) {
    static const char* const words[] = {"new", "force", "quit", "exit", "result", "setboard", "edit", "undo", "remove",
                                        "white", "black", "playother", "analyze", "variant", "usermove", "go"};
    for (const char* w : words)
        if (word == w) return 1;
    return IsMoveText(word);
}

static int search_started = 0;
static FullLimits PlanMove();
static void Dispatch(const std::string& line);

// The opponent's move in a line ("usermove e2e4" or "e2e4"), or an empty string.
static std::string MoveOf(const std::string& line) {
    const std::string word = FirstWord(line);
    if (word == "usermove") return Rest(line);
    return IsMoveText(word) ? word : "";
}

static int IsPredicted(std::string text) {
    std::string expected = MoveToText(predicted);
    // The commoner may come as m or n.
    if (text.size() == 5 && text[4] == 'n') text[4] = 'm';
    return text == expected;
}

// While pondering: the clock and ping are answered, the expected move turns the search into ours,
// anything else ends it.
static int PonderPoll() {
    std::string line;
    for (size_t i = 0; PeekInputLine(i, line, !ponder_hit);) {
        const std::string word = FirstWord(line);
        if (word.empty() || word == "time" || word == "otim" || word == "post" || word == "nopost" || word == "ping" ||
            word == "." || word == "hard" || word == "computer" || word == "name" || word == "rating") {
            TakeInputLine(i);
            Dispatch(line);
            continue;
        }
        const std::string move = MoveOf(line);
        if (!ponder_hit && !move.empty() && IsPredicted(move)) {
            TakeInputLine(i);
            ponder_hit = 1;
            hit_at = GetTicks();
            hit_limits = PlanMove();
            continue;
        }
        if (ponder_hit && word == "?") {
            TakeInputLine(i);
            return 1;
        }
        abandoned = 1;
        return 1;
    }
    if (!ponder_hit) return InputEnded() ? (abandoned = 1) : 0;
    // A hit runs on our clock from the moment the move came: a little past the point where a new
    // depth would no longer start, and never past the hard limit.
    const int64_t spent = GetTicks() - hit_at;
    if (hit_limits.nodes) return full_nodes >= hit_limits.nodes;
    const int64_t allowed = hit_limits.soft_ms + hit_limits.soft_ms / 4;
    return hit_limits.hard_ms && spent >= (allowed < hit_limits.hard_ms ? allowed : hit_limits.hard_ms);
}

// On our own move: "?" plays the best move found so far, ping waits for the move, and a command
// that changes the game ends the search without a move. In analysis everything else restarts it.
static int XboardPoll() {
    std::string line;
    for (size_t i = 0; PeekInputLine(i, line, analysing);) {
        const std::string word = FirstWord(line);
        if (word.empty() || word == "post" || word == "nopost") {
            if (!word.empty()) post = word == "post";
            TakeInputLine(i);
            continue;
        }
        if (analysing) {
            if (word == "." || word == "ping" || word == "hint" || word == "bk") {
                if (word == ".")
                    printf("stat01: %u %" PRId64 " %d 0 0\n", (GetTicks() - search_started) / 10, full_nodes, last_depth);
                if (word == "ping") printf("pong %s\n", Rest(line).c_str());
                if (word == "hint" && last_pv_move.id) printf("Hint: %s\n", MoveToText(last_pv_move));
                fflush(stdout);
                if (word == "bk") BookLines();
                TakeInputLine(i);
                continue;
            }
            abandoned = 1;
            return 1;
        }
        if (word == "?") {
            TakeInputLine(i);
            return 1;
        }
        if (Abandons(word)) {
            abandoned = interrupted = 1;
            return 1;
        }
        ++i;  // answered after the move: ping, time, otim and the like
    }
    return analysing && InputEnded();
}

// ---- the clock ----

static FullLimits PlanMove() {
    FullClock clock = {0, 0, 0, 0};
    if (move_time_ms > 0) {
        clock.move_time_ms = move_time_ms;
    } else {
        clock.time_ms = own_time_ms >= 0 ? own_time_ms : level_base_ms;
        clock.increment_ms = level_increment_ms;
        if (level_moves > 0) {
            // The moves this side has made since the game began, within the current control.
            const int made = (hply - game_start_hply) / 2;
            clock.moves_to_go = level_moves - made % level_moves;
        }
    }
    FullLimits limits = PlanFullTime(clock);
    // No clock at all: "sd" alone thinks to its depth, whatever the machine's speed; with no depth
    // either, one quick move rather than a search without end.
    if (clock.time_ms <= 0 && clock.move_time_ms <= 0 && clock.increment_ms <= 0)
        limits.soft_ms = limits.hard_ms = depth_limit > 0 ? 0 : 1;
    // Under "nps" the clock is counted in nodes.
    if (node_rate > 0 && limits.hard_ms > 0) {
        limits.nodes = int64_t(limits.hard_ms) * node_rate / 1000 + 1;
        limits.soft_ms = limits.hard_ms = 0;
    }
    limits.depth = depth_limit;
    return limits;
}

// ---- the game road, in this driver's words ----

// Whether the move was generated for this very position: a move kept from an earlier position
// must never reach the move maker.
static int ListedHere(Move move) {
    const int index = move.id ? FindFullMove(MoveToText(move)) : -1;
    return index >= 0 && move_list[index].move.id == move.id;
}

static Move ChooseMove() {
    const Move kept = pondered;
    pondered = Move{0};
    if (ListedHere(kept)) return kept;
    abandoned = 0;
    full_report = PostThinking;
    full_poll = XboardPoll;
    search_started = GetTicks();
    const FullChoice choice = ChooseFullMove(PlanMove());
    full_poll = nullptr;
    if (abandoned) return Move{0};
    predicted = choice.ponder;
    if (choice.book_total && post) {
        printf("0 0 0 0 (book %s %d/%d)\n", MoveToText(choice.move), choice.book_weight, choice.book_total);
        fflush(stdout);
    }
    return choice.move;
}

static void ForceMode() { engine_side = NO_COLOUR; }

static const FrontEnd full_xboard_front_end = {
    // Only a game the engine plays is judged and claimed; force mode and analysis are not games.
    [] { return engine_side == NO_COLOUR ? GAME_GOES_ON : FullJudgeGame(); },
    ChooseMove,
    [](Move move) { Send("move %s\n", MoveToText(move)); },
    [] {
        if (!abandoned) ForceMode();
    },
    [] {
        Send("1/2-1/2 {Game line full}\n");
        ForceMode();
    },
    [](GameResult result) { Send("%s\n", FullResultLine(result)); },
    ForceMode,
};

// ---- commands ----

static void Features() {
    Send("feature done=0\n");
    printf("feature ping=1 setboard=1 playother=1 san=0 usermove=1 time=1 draw=1 sigint=0 sigterm=1 reuse=1 analyze=1\n");
    printf("feature colors=0 memory=1 nps=1 name=1 ics=1 pause=0 debug=0 smp=0 exclude=0 setscore=0 highlight=0\n");
    printf("feature myname=\"Ostrevanglen %s full\" variants=\"knightmate\"\n", ENGINE_VERSION);
    for (int i = 0; i < FULL_OPTION_COUNT; ++i) {
        const FullOption& option = full_options[i];
        if (!(option.protocols & PROTOCOL_XBOARD)) continue;
        switch (option.kind) {
            case OPTION_SPIN: printf("feature option=\"%s -spin %d %d %d\"\n", option.name, option.value(), option.min, option.max); break;
            case OPTION_CHECK: printf("feature option=\"%s -check %d\"\n", option.name, option.value()); break;
            case OPTION_STRING:
                printf("feature option=\"%s -%s %s\"\n", option.name, strstr(option.name, "File") ? "file" : "string", option.text());
                break;
            case OPTION_BUTTON: printf("feature option=\"%s -button\"\n", option.name); break;
            case OPTION_COMBO: printf("feature option=\"%s -combo *%s\"\n", option.name, option.text()); break;
        }
    }
    Send("feature done=1\n");
}

static void StartGame() {
    game_start_hply = hply;
    analysis_done = 0;
    predicted = pondered = Move{0};
}

static void New() {
    NewGame(0);
    FullNewGame();
    StartGame();
    engine_side = BLACK;
    depth_limit = 0;
    node_rate = 0;
    own_time_ms = -1;
}

static void Level(const std::string& rest) {
    char base[64] = {0};
    int moves = 0;
    double increment = 0;
    if (sscanf(rest.c_str(), "%d %63s %lf", &moves, base, &increment) < 2 || moves < 0 || increment < 0) {
        Send("Error (bad level): level %s\n", rest.c_str());
        return;
    }
    int minutes = 0, seconds = 0;
    if (sscanf(base, "%d:%d", &minutes, &seconds) < 1 || minutes < 0 || seconds < 0) {
        Send("Error (bad level): level %s\n", rest.c_str());
        return;
    }
    level_moves = moves;
    level_base_ms = int(std::fmin((minutes * 60.0 + seconds) * 1000.0, 1e9));
    level_increment_ms = int(std::fmin(increment * 1000.0, 1e9));
    move_time_ms = 0;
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

static void SetBoard(const std::string& fen) {
    if (const char* fault = SetUpFullPosition(fen.c_str())) {
        Send("tellusererror Illegal position: %s\n", fault);
        return;
    }
    StartGame();
}

// Edit mode: c changes the colour, # clears, Pa4 puts a piece, xa4 empties a square, . ends.
static void EditCommand(const std::string& line) {
    const std::string word = FirstWord(line);
    if (word == "c") {
        edit_colour ^= 1;
    } else if (word == "#") {
        for (Cell& cell : edit_cells) cell = {EMPTY, NO_COLOUR};
    } else if (word == ".") {
        editing = 0;
        std::string fen;
        for (int rank = 7; rank >= 0; --rank) {
            int gap = 0;
            for (int file = 0; file < 8; ++file) {
                const Cell cell = edit_cells[rank * 8 + file];
                if (cell.piece == EMPTY) {
                    ++gap;
                    continue;
                }
                if (gap) fen += char('0' + gap);
                gap = 0;
                const char letter = piece_letters[cell.piece];
                fen += cell.colour == WHITE ? letter : char(letter + 32);
            }
            if (gap) fen += char('0' + gap);
            if (rank) fen += '/';
        }
        // Castling is assumed where the royal piece and a rook stand at home; the set-up drops the rest.
        fen += side_to_move == WHITE ? " w KQkq - 0 1" : " b KQkq - 0 1";
        SetBoard(fen);
    } else if (word.size() == 3 && IsSquareText(word.c_str() + 1)) {
        const int square = TextToSquare(word.c_str() + 1);
        const char* letter = strchr(piece_letters + 1, word[0] == 'M' ? 'N' : word[0]);
        if (word[0] == 'x' || word[0] == 'X')
            edit_cells[square] = {EMPTY, NO_COLOUR};
        else if (letter && word[0] != 0)
            edit_cells[square] = {int8_t(letter - piece_letters), int8_t(edit_colour)};
        else
            Send("Error (unknown piece): %s\n", word.c_str());
    } else {
        Send("Error (unknown edit command): %s\n", word.c_str());
    }
}

static void UserMove(const std::string& text) {
    if (analysing) {
        if (!PlayFullMove(text.c_str())) Send("Illegal move: %s\n", text.c_str());
        analysis_done = 0;
        return;
    }
    if (!IsMoveText(text)) {
        Send("Illegal move: %s\n", text.c_str());
        return;
    }
    const char letter = text.size() == 5 ? text[4] : 0;
    if (FindFullMove(text.c_str()) < 0) {
        Send("Illegal move: %s\n", text.c_str());
        return;
    }
    switch (PlayTypedMove(TextToSquare(text.c_str()), TextToSquare(text.c_str() + 2), letter == 'm' ? 'n' : letter,
                          full_xboard_front_end)) {
        case MOVE_LINE_FULL: Send("Error (game line full): %s\n", text.c_str()); break;
        case MOVE_NOT_LISTED:
        case MOVE_LEAVES_CHECK: Send("Illegal move: %s\n", text.c_str()); break;
        case MOVE_PLAYED: break;
    }
}

static void Hint() {
    full_report = NoThinking;
    full_poll = nullptr;
    FullLimits limits;
    limits.soft_ms = 100;
    limits.hard_ms = 300;
    Move ponder = {0};
    const Move move = FullSearchMove(limits, &ponder);
    if (move.id) Send("Hint: %s\n", MoveToText(move));
}

static void TakeBackMoves(int count) {
    predicted = pondered = Move{0};
    for (int i = 0; i < count && hply > first_record; ++i) TakeBack();
    ply = 0;
    analysis_done = 0;
}

static void SetOption(const std::string& rest) {
    const size_t equals = rest.find('=');
    const std::string name = rest.substr(0, equals), value = equals == std::string::npos ? "" : rest.substr(equals + 1);
    const FullOption* option = FindFullOption(name.c_str());
    if (!option || !(option->protocols & PROTOCOL_XBOARD)) {
        Send("Error (unknown option): %s\n", name.c_str());
        return;
    }
    if (!option->set(value.c_str())) Send("Error (bad value): option %s\n", rest.c_str());
}

static void Memory(const std::string& rest) {
    int megabytes = 0;
    if (!ReadCount(rest, &megabytes, "memory")) return;
    const FullOption* hash = FindFullOption("Hash");
    if (megabytes < 1 || !hash->set(std::to_string(megabytes).c_str())) Send("Error (cannot allocate): memory %s\n", rest.c_str());
}

static int quitting = 0;

static void Dispatch(const std::string& line) {
    const std::string word = FirstWord(line), rest = Rest(line);
    if (word.empty()) return;
    if (Abandons(word)) interrupted = 0;
    if (editing) {
        EditCommand(line);
        return;
    }
    static const char* const quiet[] = {"xboard", "accepted", "rejected", "random", "computer", "name",
                                        "rating", "ics", "otim", "draw", "?", ".", "bk", "cores", "egtpath"};
    for (const char* w : quiet)
        if (word == w) {
            if (word == "bk") BookLines();
            return;
        }
    int number = 0;
    if (word == "protover") Features();
    else if (word == "new") New();
    else if (word == "variant") {
        if (rest != "knightmate") Send("Error (unsupported variant): %s\n", rest.c_str());
    } else if (word == "quit") quitting = 1;
    else if (word == "force" || word == "result") ForceMode();
    else if (word == "go") engine_side = side_to_move;
    else if (word == "playother") engine_side = side_to_move ^ 1;
    else if (word == "white" || word == "black") {
        side_to_move = word == "white" ? WHITE : BLACK;
        const int keep = first_record;
        FinishSetup();
        first_record = keep;
        engine_side = side_to_move ^ 1;
    } else if (word == "level") Level(rest);
    else if (word == "st") {
        if (ReadCount(rest, &number, "st")) move_time_ms = number > 0 ? number * 1000 : 1;
    } else if (word == "sd") {
        if (ReadCount(rest, &number, "sd")) depth_limit = number < 1 ? 1 : number > FULL_MAX_DEPTH ? FULL_MAX_DEPTH : number;
    } else if (word == "nps") {
        if (ReadCount(rest, &number, "nps")) node_rate = number > 0 ? number : 0;
    } else if (word == "time") {
        // Centiseconds on the interface's side; milliseconds on ours.
        if (ReadCount(rest, &number, "time")) own_time_ms = number > 0 ? int(std::fmin(number * 10.0, 1e9)) : 0;
    } else if (word == "usermove") UserMove(rest);
    else if (word == "ping") Send("pong %s\n", rest.c_str());
    else if (word == "setboard") SetBoard(rest);
    else if (word == "edit") {
        editing = 1;
        edit_colour = WHITE;
        memcpy(edit_cells, board, sizeof(edit_cells));
    } else if (word == "hint") Hint();
    else if (word == "undo") TakeBackMoves(1);
    else if (word == "remove") TakeBackMoves(2);
    else if (word == "post" || word == "nopost") post = word == "post";
    else if (word == "hard" || word == "easy") ponder_on = word == "hard";
    else if (word == "analyze") {
        analysing = 1;
        analysis_done = 0;
        ForceMode();
    } else if (word == "exit") analysing = 0;
    else if (word == "memory") Memory(rest);
    else if (word == "option") SetOption(rest);
    else if (IsMoveText(word)) UserMove(word);
    else Send("Error (unknown command): %s\n", word.c_str());
}

// Thinks on the opponent's time with the expected reply on the board.
static void Ponder() {
    const Move expected = predicted;
    predicted = Move{0};
    if (!GameLineHasRoom() || !ListedHere(expected) || !MakeMove(expected)) return;
    ply = 0;
    predicted = expected;
    // The reply pondered on is named once, so the thinking lines need not show it.
    if (post) Send("Hint: %s\n", MoveToText(expected));
    pondering = 1;
    ponder_hit = abandoned = 0;
    full_report = PostThinking;
    full_poll = PonderPoll;
    search_started = GetTicks();
    FullLimits limits;
    limits.infinite = true;
    limits.depth = depth_limit;
    Move reply = {0};
    Move best = FullSearchMove(limits, &reply);
    // A search that ended by itself (a mate found, the deepest depth) waits for the opponent's move.
    while (!ponder_hit && !abandoned && WaitForInput(0)) PonderPoll();
    full_poll = nullptr;
    pondering = 0;
    if (!ponder_hit) {
        TakeBack();
        ply = 0;
        predicted = Move{0};
        return;
    }
    pondered = best;
    predicted = reply;
}

static void Analyse() {
    full_report = PostThinking;
    full_poll = XboardPoll;
    abandoned = 0;
    search_started = GetTicks();
    FullLimits limits;
    limits.infinite = true;
    limits.depth = depth_limit;
    Move ponder = {0};
    FullSearchMove(limits, &ponder);
    full_poll = nullptr;
    // Finished by itself (a mate found, the deepest depth): wait for the next command.
    if (!abandoned) analysis_done = 1;
}

// Returns at quit or the end of input, with no string of its own left alive for the run's end.
static void RunCommands() {
    while (!quitting) {
        std::string line;
        const int waiting = PeekInputLine(0, line, 0);
        if (!editing && !analysing && !interrupted && side_to_move == engine_side &&
            !(waiting && Abandons(FirstWord(line)))) {
            EngineTurn(full_xboard_front_end);
            continue;
        }
        if (analysing && !waiting && !analysis_done && JudgeGame() == GAME_GOES_ON) {
            Analyse();
            continue;
        }
        if (ponder_on && !waiting && !editing && !analysing && predicted.id && engine_side == (side_to_move ^ 1)) {
            Ponder();
            continue;
        }
        if (!NextInputLine(line)) return;
        Dispatch(line);
    }
}

void FullXboardLoop() {
    printf("\n");
    fflush(stdout);
    EnterFullMode();
    StartInput();
    analysing = analysis_done = editing = abandoned = interrupted = quitting = 0;
    ponder_on = pondering = ponder_hit = 0;
    predicted = pondered = Move{0};
    post = 1;
    level_moves = level_base_ms = level_increment_ms = move_time_ms = 0;
    New();
    RunCommands();
    EndRun(0);
}
