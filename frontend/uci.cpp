// frontend/uci.cpp: the UCI driver, from the console word "uci". It always plays in full mode, and
// writes moves as Fairy-Stockfish writes Knightmate moves: e1g1 castles, e7e8m promotes to a commoner.
#include "frontend/frontend.h"

#include "book/book.h"
#include "engine/engine.h"
#include "eval/eval.h"
#include "search/fullsearch.h"

#include <unistd.h>

#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

static std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream stream(line);
    for (std::string word; stream >> word;) words.push_back(word);
    return words;
}

static void Say(const char* text) {
    printf("%s\n", text);
    fflush(stdout);
}

static void Info(const std::string& text) {
    printf("info string %s\n", text.c_str());
    fflush(stdout);
}

static void UciHello() {
    printf("id name Ostrevanglen %s\n", ENGINE_VERSION);
    printf("id author the Ostrevanglen developers\n");
    for (int i = 0; i < FULL_OPTION_COUNT; ++i) {
        const FullOption& option = full_options[i];
        if (!(option.protocols & PROTOCOL_UCI)) continue;
        switch (option.kind) {
            case OPTION_SPIN:
                printf("option name %s type spin default %d min %d max %d\n", option.name, option.value(), option.min,
                       option.max);
                break;
            case OPTION_CHECK: printf("option name %s type check default %s\n", option.name, option.value() ? "true" : "false"); break;
            case OPTION_STRING:
                printf("option name %s type string default %s\n", option.name, option.text()[0] ? option.text() : "<empty>");
                break;
            case OPTION_BUTTON: printf("option name %s type button\n", option.name); break;
            case OPTION_COMBO: printf("option name %s type combo default %s var %s\n", option.name, option.text(), option.text()); break;
        }
    }
    // What start-up refused, once, where an interface's log shows it.
    for (const std::string& report : TakeStartReports()) printf("info string %s\n", report.c_str());
    Say("uciok");
}

static std::string Joined(const std::vector<std::string>& words, size_t from, size_t to) {
    std::string text;
    for (size_t i = from; i < to && i < words.size(); ++i) text += (i > from ? " " : "") + words[i];
    return text;
}

// setoption name NAME [value VALUE]: the name runs up to the word value and may hold blanks; runs
// of blanks count as one.
static void UciSetOption(const std::string& line) {
    const std::vector<std::string> words = Words(line);
    if (words.size() < 3 || words[1] != "name") {
        Info("setoption needs a name");
        return;
    }
    size_t value_at = 2;
    while (value_at < words.size() && words[value_at] != "value") ++value_at;
    const std::string name = Joined(words, 2, value_at), value = Joined(words, value_at + 1, words.size());
    const FullOption* option = FindFullOption(name.c_str());
    if (!option || !(option->protocols & PROTOCOL_UCI)) {
        Info("unknown option " + name);
        return;
    }
    if (const char* why = option->set(value.c_str()))
        Info("option " + name + " refuses the value " + (value.empty() ? "<empty>" : value) + " (" + why + ")");
}

// Where the game line began: the move number and side to move its FEN gave, at this game ply.
struct LineStart {
    int move_number = 1, side = WHITE, game_ply = 0;
};

// The best line as last reported, said again with the final count when a stop cuts the search
// short, as interfaces expect the line before bestmove to be the search's last word.
struct LastLine {
    FullInfo info;
    std::vector<Move> pv;
    uint32_t started = 0;
};

// The session: whether quit was heard, where the game line began, and for the go under way whether
// only stop ends it (also go ponder until ponderhit) and its last best line. The ponder switch and
// the plan a hit runs on live in the searcher.
struct UciSession {
    int quitting = 0;
    LineStart line_start;
    int infinite = 0;
    int limited = 0;  // the go named a clock, a depth or a node count
    int stop_seen = 0;
    size_t examined = 0;  // the lines waiting that the last poll looked at
    LastLine last_line;
};
static UciSession session;

// Counted from the FEN's own move number, since set-up keeps only the classic engine's count.
static int MoveNumber() {
    return session.line_start.move_number +
           (GamePly() - session.line_start.game_ply + (session.line_start.side == BLACK)) / 2;
}

// The game line set up now, from this FEN or from the start position when it is empty.
static LineStart StartOfLine(const std::string& fen) {
    Position position;
    if (fen.empty() || ReadFen(fen.c_str(), &position)) return LineStart{1, side_to_move, GamePly()};
    return LineStart{position.move_number, position.side, GamePly()};
}

// position startpos|fen FEN [moves ...]: a position that cannot be set up, or a move that is not
// legal, leaves the last good position in place.
static void UciPosition(const std::string& line) {
    const std::vector<std::string> words = Words(line);
    size_t at = 1;
    std::string fen;
    if (at < words.size() && words[at] == "startpos") {
        ++at;
    } else if (at < words.size() && words[at] == "fen") {
        for (++at; at < words.size() && words[at] != "moves"; ++at) fen += words[at] + " ";
        if (fen.empty()) {
            Info("illegal position (no FEN after fen); the position is kept");
            return;
        }
    } else {
        Info("position needs startpos or fen; the position is kept");
        return;
    }
    SaveGame();
    if (fen.empty()) {
        NewGame(0);
    } else if (const char* fault = SetUpFullPosition(fen.c_str())) {
        Info(std::string("illegal position (") + fault + "); the position is kept");
        return;
    }
    const LineStart start = StartOfLine(fen);
    if (at < words.size() && words[at] == "moves") ++at;
    for (; at < words.size(); ++at)
        if (!PlayFullMove(words[at].c_str())) {
            RestoreGame();
            Info("illegal move " + words[at] + "; the position is kept");
            return;
        }
    session.line_start = start;
}

// ---- the search and its stop ----

static void PrintInfoLine(const FullInfo& info) {
    printf("info depth %d seldepth %d", info.depth, info.seldepth);
    if (full_settings.lines > 1) printf(" multipv %d", info.line);
    if (IsMateScore(info.score))
        printf(" score mate %d", MateInMoves(info.score));
    else
        printf(" score cp %d", info.score);
    if (info.bound != SCORE_EXACT) printf(info.bound == SCORE_LOWER ? " lowerbound" : " upperbound");
    const uint32_t ms = info.elapsed_ms ? info.elapsed_ms : 1;
    printf(" nodes %" PRId64 " nps %" PRId64 " hashfull %d time %u pv", info.nodes, info.nodes * 1000 / ms, info.hashfull,
           info.elapsed_ms);
    for (int i = 0; i < info.pv_length; ++i) printf(" %s", MoveToText(info.pv[i]));
    printf("\n");
    fflush(stdout);
}

static void UciReport(const FullInfo& info) {
    if (info.line == 1 && info.pv_length > 0) {
        session.last_line.info = info;
        session.last_line.pv.assign(info.pv, info.pv + info.pv_length);
    }
    PrintInfoLine(info);
}

static void RepeatLastLine(Move best) {
    if (session.last_line.pv.empty() || session.last_line.pv[0].id != best.id) return;
    FullInfo info = session.last_line.info;
    info.pv = session.last_line.pv.data();
    info.nodes = FullNodes();
    info.elapsed_ms = GetTicks() - session.last_line.started;
    PrintInfoLine(info);
}

static void UciCurrentMove(Move move, int number, int depth) {
    printf("info depth %d currmove %s currmovenumber %d\n", depth, MoveToText(move), number);
    fflush(stdout);
}

// A go sent while a search runs waits for it, but a stop or quit behind that go must still end it:
// the stop stays for the go it follows, and isready is answered at once.
static int StopBehindGo(size_t from) {
    std::string line;
    for (size_t i = from; PeekInputLine(i, line, 0);) {
        const std::vector<std::string> words = Words(line);
        const std::string word = words.empty() ? "" : words[0];
        if (word == "stop" || word == "quit") return 1;
        if (word == "isready") {
            TakeInputLine(i);
            Say("readyok");
            continue;
        }
        ++i;
    }
    return 0;
}

// What the interface may say while we think: stop and quit act at once, isready is answered at
// once, ponderhit turns a ponder search into a timed one (an unlimited one ends with its move), and
// position, setoption, ucinewgame and the rest wait for the search to end. A later go owns what
// follows it; an endless search ends there, since the interface forgot its stop.
static int UciPoll() {
    std::string line;
    size_t i = 0;
    for (; PeekInputLine(i, line, session.infinite && !session.stop_seen);) {
        const std::vector<std::string> words = Words(line);
        const std::string word = words.empty() ? "" : words[0];
        if (word == "stop" || word == "quit") {
            if (word == "stop") TakeInputLine(i);
            session.stop_seen = 1;
            return 1;
        }
        if (word.empty() || word == "isready" || word == "ponderhit") {
            TakeInputLine(i);
            if (word == "isready") Say("readyok");
            if (word == "ponderhit" && FullPondering()) {
                FullPonderHit();
                session.infinite = 0;
                if (!session.limited) return session.stop_seen = 1;
            }
            continue;
        }
        if (word == "go") {
            if (session.infinite) return session.stop_seen = 1;
            if (StopBehindGo(i + 1)) return 1;
            break;
        }
        ++i;
    }
    session.examined = i;
    // At the end of the input nobody is left to send the stop.
    return session.infinite && InputClosed();
}

static int Number(const std::vector<std::string>& words, size_t at, int64_t* value) {
    if (at >= words.size()) return 0;
    char* end;
    const long long parsed = strtoll(words[at].c_str(), &end, 10);
    if (end == words[at].c_str()) return 0;
    *value = parsed;
    return 1;
}

// What go's words ask for: the limits of the search, and how it ends.
struct UciGoWords {
    FullLimits limits;
    int perft = -1;  // go perft N: the plies, and no search
    int infinite = 0, ponder = 0;
    int limited = 0;  // a clock, a depth, a node count or a mate
    int negative = 0, below_one = 0;  // numbers read otherwise than written, to be said
};

// Reads go's words into limits, as the clock of the side to move plans them.
static UciGoWords ReadGoWords(const std::vector<std::string>& words) {
    UciGoWords go;
    int64_t times[2] = {-1, -1}, increments[2] = {0, 0}, moves_to_go = 0, depth = 0, nodes = 0, move_time = 0, mate = 0;
    int timed = 0;
    std::vector<uint32_t> root_moves;
    if (words.size() >= 3 && words[1] == "perft") {
        int64_t plies = 0;
        go.perft = Number(words, 2, &plies) ? int(plies < 0 ? 0 : plies > 1000 ? 1000 : plies) : -2;
        return go;
    }
    for (size_t i = 1; i < words.size(); ++i) {
        const std::string& w = words[i];
        int64_t* target = w == "wtime"       ? &times[WHITE]
                          : w == "btime"     ? &times[BLACK]
                          : w == "winc"      ? &increments[WHITE]
                          : w == "binc"      ? &increments[BLACK]
                          : w == "movestogo" ? &moves_to_go
                          : w == "depth"     ? &depth
                          : w == "nodes"     ? &nodes
                          : w == "movetime"  ? &move_time
                          : w == "mate"      ? &mate
                                             : nullptr;
        if (w == "infinite") go.infinite = 1;
        if (w == "ponder") go.ponder = 1;
        // searchmoves: the moves after it, up to the next word that is none.
        if (w == "searchmoves")
            for (int index; i + 1 < words.size() && (index = FindFullMove(words[i + 1].c_str())) >= 0; ++i)
                root_moves.push_back(move_list[index].move.id);
        if (!target) continue;
        int64_t value = 0;
        if (!Number(words, i + 1, &value)) continue;
        ++i;
        // A depth or node count below 1 is the least there is, never a search without end.
        if ((target == &depth || target == &nodes || target == &mate) && value < 1) {
            go.below_one = 1;
            value = 1;
        }
        if (value < 0) {
            go.negative = 1;
            value = 0;
        }
        *target = value;
        timed |= target != &depth && target != &nodes && target != &moves_to_go && target != &mate;
    }
    const int side = side_to_move;
    auto clamp = [](int64_t value) { return int(value > 1000000000 ? 1000000000 : value); };
    FullClock clock = {times[side] < 0 ? 0 : clamp(times[side]), clamp(increments[side]), clamp(moves_to_go),
                       clamp(move_time), full_settings.move_overhead_ms};
    FullLimits& limits = go.limits;
    limits = PlanFullTime(clock);
    // A clock that has run out, or a move time of 0, still leaves one quick move.
    if (timed && !limits.hard_ms) limits.soft_ms = limits.hard_ms = 1;
    limits.depth = int(depth > FULL_MAX_DEPTH ? FULL_MAX_DEPTH : depth);
    limits.nodes = nodes;
    limits.mate = int(mate > 1000 ? 1000 : mate);
    limits.lines = full_settings.lines;
    limits.root_moves = root_moves;
    // A bare go, without a limit of any kind, thinks until it is stopped.
    go.limited = timed || depth || nodes || mate;
    if (!go.limited) go.infinite = 1;
    return go;
}

static void UciGo(const std::string& line) {
    UciGoWords go = ReadGoWords(Words(line));
    if (go.perft != -1) {
        if (go.perft >= 0) PerftDivide(go.perft);
        fflush(stdout);
        return;
    }
    if (go.negative) Info("a negative number in go is read as 0");
    if (go.below_one) Info("a depth, node count or mate below 1 is read as 1");
    session.infinite = go.infinite || go.ponder;
    session.limited = go.limited;
    session.stop_seen = 0;
    session.examined = 0;
    // A ponder search runs as an infinite one until the hit, then on the plan the clock made.
    FullLimits limits = go.limits;
    SetFullPonder(go.ponder ? &go.limits : nullptr);
    limits.ponder = go.ponder;
    limits.infinite = session.infinite;
    if (session.infinite) limits.soft_ms = limits.hard_ms = 0;

    session.last_line = LastLine{};
    session.last_line.started = GetTicks();
    const FullChoice choice = ChooseFullMove(limits, FullHooks{UciReport, UciPoll, UciCurrentMove});
    if (choice.book_total) {
        char note[96];
        snprintf(note, sizeof(note), "book move %s, %d of %d records", MoveToText(choice.move), choice.book_weight,
                 choice.book_total);
        Info(note);
    }
    // An infinite or ponder search waits for its stop before it answers, as the protocol asks.
    while (session.infinite && !session.stop_seen && !UciPoll() && session.infinite && WaitForInput(session.examined)) {
    }
    if (session.stop_seen && !choice.book_total) RepeatLastLine(choice.move);
    if (choice.move.id == 0) {
        Say("bestmove 0000");
        return;
    }
    char answer[40];
    int length = snprintf(answer, sizeof(answer), "bestmove %s", MoveToText(choice.move));
    if (choice.ponder.id) snprintf(answer + length, sizeof(answer) - size_t(length), " ponder %s", MoveToText(choice.ponder));
    Say(answer);
}

// ---- what a user types ----

// A square a pawn has just passed counts in the FEN only when a pawn stands to take there, pinned
// or not, so that our FEN reads as the other engines' do.
static int CanTakeEnPassant() {
    if (ep_square == NO_SQUARE) return 0;
    GenerateMoves();
    for (int i = first_move[0]; i < move_end[0]; ++i) {
        const Move move = move_list[i].move;
        if (move.to() == ep_square && board[move.from()].piece == PAWN) return 1;
    }
    return 0;
}

static Position CurrentPosition() {
    Position position;
    PositionFromBoard(&position);
    position.move_number = MoveNumber();
    if (!CanTakeEnPassant()) position.ep = NO_SQUARE;
    return position;
}

// The board with the commoner as M, as the FEN below it writes it, and whose move it is.
static void PrintFullBoard() {
    printf("\n\n");
    for (int rank = 7; rank >= 0; --rank) {
        printf("\t%d  ", rank + 1);
        for (int file = 0; file < 8; ++file) {
            const Cell cell = board[rank * 8 + file];
            const char letter = cell.piece == COMMONER ? 'M' : piece_letters[cell.piece & 7];
            printf("%c ", cell.colour == BLACK ? letter + 32 : letter);
        }
        printf("\n");
    }
    printf("\n\t   a b c d e f g h\n\n");
    printf("%s to move, move %d\n\n", side_to_move == WHITE ? "White" : "Black", MoveNumber());
}

// The board, then its FEN with the commoner as M, its key and what gives check.
static void ShowPosition() {
    PrintFullBoard();
    printf("Fen: %s\n", WriteFen(CurrentPosition(), 'M').c_str());
    printf("Key: %016" PRIX64 "\n", board_key);
    printf("Checkers:");
    const uint64_t royals = piece_bits[side_to_move][ROYAL];
    if (royals)
        for (uint64_t checkers = AttackersOf(LowestSquare(royals), occupied_bits) & colour_bits[side_to_move ^ 1];
             checkers; checkers &= checkers - 1) {
            char square[3] = {0, 0, 0};
            SquareToText(LowestSquare(checkers), square);
            printf(" %s", square);
        }
    printf("\n");
    fflush(stdout);
}

// The fitted evaluation term by term, and the net's score beside it when the net is the one in play.
static void PrintEvaluation() {
    PrintFullEvaluation();
    if (!nnue_enabled || !nnue_loaded) return;
    const int net = NnueEvaluate();
    printf("net: %d for White, %d for the side to move (Use NNUE: the search evaluates with the net)\n",
           side_to_move == WHITE ? net : -net, net);
    fflush(stdout);
}

static void Flip() {
    Position position = CurrentPosition();
    FlipPosition(&position);
    NewGame(0);
    PlacePosition(position);
    session.line_start = LineStart{position.move_number, position.side, GamePly()};
}

// bench [hash] [threads] [depth]: the bench positions by the full search, each from a cleared table,
// then the node total, which only a change to the search tree changes, and the speed.
static void Bench(const std::vector<std::string>& words) {
    int64_t hash = FULL_BENCH_HASH_MB, threads = 1, depth = 0;
    if ((words.size() > 1 && !Number(words, 1, &hash)) || (words.size() > 2 && !Number(words, 2, &threads)) ||
        (words.size() > 3 && !Number(words, 3, &depth)) || hash < 1 || hash > MAX_FULL_HASH_MB || threads < 1 ||
        threads > MAX_FULL_THREADS || depth < 0 || depth > FULL_MAX_DEPTH) {
        Info("bench takes a hash size, a thread count and a depth, each within its option's range");
        return;
    }
    const FullBenchResult result = RunFullBench(int(hash), int(threads), int(depth));
    if (result.nodes < 0) {
        Info("bench cannot allocate its table");
        return;
    }
    const uint32_t ms = result.ms;
    printf("Nodes searched: %" PRId64 "\nTime: %u ms\nNodes/second: %" PRId64 "\nSignature: %" PRId64 "\n",
           result.nodes, ms, result.nodes * 1000 / (ms ? ms : 1), result.nodes);
    fflush(stdout);
}

// ---- a person at the keyboard ----

// A game typed at the prompt: a move is answered by the engine's move after a second's thought.
constexpr int TYPED_GAME_MOVE_MS = 1000;

static Move ChooseTypedReply() {
    const FullLimits limits = PlanFullTime(FullClock{0, 0, 0, TYPED_GAME_MOVE_MS, full_settings.move_overhead_ms});
    session.infinite = 0;
    session.limited = 1;
    session.stop_seen = 0;
    session.examined = 0;
    SetFullPonder(nullptr);
    return ChooseFullMove(limits, FullHooks{UciReport, UciPoll, UciCurrentMove}).move;
}

static const FrontEnd typed_game = {
    FullJudgeGame,
    ChooseTypedReply,
    [](Move move) { printf("My move: %s\n", MoveToText(move)); },
    [] {},
    [] { Say("The game line is full: the engine cannot move on in this game."); },
    [](GameResult result) { Say(FullResultLine(result)); },
    [] {},
};

static int IsTypedMove(const std::string& word) {
    return word.size() >= 4 && word.size() <= 5 && IsSquareText(word.c_str()) && IsSquareText(word.c_str() + 2);
}

static void PlayTypedGameMove(const std::string& text) {
    if (FullJudgeGame() != GAME_GOES_ON) {
        Say(("The game is over: " + std::string(FullResultLine(FullJudgeGame()))).c_str());
        return;
    }
    MakeRoomOnGameLine();
    const char letter = text.size() == 5 ? text[4] : 0;
    const TypedMove played = FindFullMove(text.c_str()) < 0
                                 ? MOVE_NOT_LISTED
                                 : PlayTypedMove(TextToSquare(text.c_str()), TextToSquare(text.c_str() + 2),
                                                 letter == 'm' ? 'n' : letter, typed_game);
    if (played != MOVE_PLAYED) {
        Say(played == MOVE_LINE_FULL ? "The game line is full: no more moves can be made in this game."
                                     : ("Illegal move: " + text).c_str());
        return;
    }
    if (FullJudgeGame() == GAME_GOES_ON) EngineTurn(typed_game);
    fflush(stdout);
}

static const char typed_help[] =
    "  e2e4                  a move; the engine answers with its own (e7e8m promotes to a commoner)\n"
    "  d                     the board, its FEN and whose move it is\n"
    "  position startpos     a new game (position fen FEN [moves ...] sets one up)\n"
    "  go movetime MS        the best move after MS milliseconds (go depth N; go infinite, then stop)\n"
    "  go perft N            the moves counted N plies deep\n"
    "  eval                  the evaluation term by term\n"
    "  flip                  the same game from the other side\n"
    "  setoption name N value V   an option; uci lists them\n"
    "  bench                 the bench positions and their node signature\n"
    "  quit                  leave";

static void UciCommand(const std::string& line) {
    const std::vector<std::string> words = Words(line);
    if (words.empty()) return;
    const std::string& word = words[0];
    if (word == "uci")
        UciHello();
    else if (word == "isready")
        Say("readyok");
    else if (word == "setoption")
        UciSetOption(line);
    else if (word == "ucinewgame")
        FullNewGame();
    else if (word == "position")
        UciPosition(line);
    else if (word == "go")
        UciGo(line);
    else if (word == "quit")
        session.quitting = 1;
    else if (word == "stop" || word == "ponderhit" || word == "debug" || word == "register")
        return;
    else if (word == "d")
        ShowPosition();
    else if (word == "eval")
        PrintEvaluation();
    else if (word == "flip")
        Flip();
    else if (word == "bench")
        Bench(words);
    else if (word == "help")
        Say(typed_help);
    else if (IsTypedMove(word))
        PlayTypedGameMove(word);
    else
        Say(("Unknown command: " + line.substr(line.find_first_not_of(" \t"))).c_str());
}

void FullModeLoop() {
    InitialiseFullMode();
    // A person at a terminal is told how to begin; an interface on a pipe never sees it.
    if (isatty(0) && isatty(1)) Say("Ostrevanglen full mode: type a move (e2e4) to play, or help for the commands.");
    StartInput();
    std::string line;
    while (NextInputLine(line)) {
        const std::vector<std::string> words = Words(line);
        if (words.empty()) continue;
        if (words[0] == "xboard") FullXboardLoop(0);
        UciLoop(line);
    }
    EndRun(0);
}

void UciLoop(const std::string& first_line) {
    EnterFullMode();
    StartInput();
    session = UciSession{};
    UciCommand(first_line);
    for (std::string line; !session.quitting && NextInputLine(line);) UciCommand(line);
    EndRun(0);
}
