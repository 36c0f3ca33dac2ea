// frontend/uci.cpp: the UCI driver, from the console word "uci". It always plays in full mode, and
// writes moves as Fairy-Stockfish writes Knightmate moves: e1g1 castles, e7e8m promotes to a commoner.
#include "book/book.h"
#include "frontend/frontend.h"
#include "search/fullsearch.h"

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
    Say("uciok");
}

// setoption name NAME [value VALUE]: the name may hold blanks, the value keeps the rest of the line.
static void UciSetOption(const std::string& line) {
    const size_t name_at = line.find(" name ");
    if (name_at == std::string::npos) {
        Info("setoption needs a name");
        return;
    }
    const size_t value_at = line.find(" value ", name_at);
    std::string name = line.substr(name_at + 6, value_at == std::string::npos ? std::string::npos : value_at - name_at - 6);
    std::string value = value_at == std::string::npos ? "" : line.substr(value_at + 7);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    const FullOption* option = FindFullOption(name.c_str());
    if (!option || !(option->protocols & PROTOCOL_UCI)) {
        Info("unknown option " + name);
        return;
    }
    if (!option->set(value.c_str())) Info("option " + name + " refuses the value " + value);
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
    if (at < words.size() && words[at] == "moves") ++at;
    for (; at < words.size(); ++at)
        if (!PlayFullMove(words[at].c_str())) {
            RestoreGame();
            Info("illegal move " + words[at] + "; the position is kept");
            return;
        }
}

// ---- the search and its stop ----

static int go_infinite = 0;     // stop only on "stop" (also "go ponder" until "ponderhit")
static int stop_seen = 0;
static int pondering = 0;
static uint32_t ponderhit_at = 0;
static FullLimits ponder_limits;

static void UciReport(const FullInfo& info) {
    printf("info depth %d seldepth %d score ", info.depth, info.seldepth);
    if (IsMateScore(info.score))
        printf("mate %d", MateInMoves(info.score));
    else
        printf("cp %d", info.score);
    const uint32_t ms = info.elapsed_ms ? info.elapsed_ms : 1;
    printf(" nodes %" PRId64 " nps %" PRId64 " hashfull %d time %u pv", info.nodes, info.nodes * 1000 / ms, info.hashfull,
           info.elapsed_ms);
    for (int i = 0; i < info.pv_length; ++i) printf(" %s", MoveToText(info.pv[i]));
    printf("\n");
    fflush(stdout);
}

// What the interface may say while we think: stop and quit end the search, isready is answered at
// once unless a command before it waits, ponderhit turns a ponder search into a timed one, and any
// other command waits for the search to end; so does everything after a new position or search.
static size_t examined = 0;  // the lines waiting that the last poll looked at
static int UciPoll() {
    std::string line;
    int waits = 0;
    size_t i = 0;
    for (; PeekInputLine(i, line, go_infinite && !stop_seen);) {
        const std::vector<std::string> words = Words(line);
        const std::string word = words.empty() ? "" : words[0];
        if (word == "stop" || word == "quit") {
            if (word == "stop") TakeInputLine(i);
            stop_seen = 1;
            return 1;
        }
        if (word.empty() || word == "ponderhit" || (word == "isready" && !waits)) {
            if (word == "isready") Say("readyok");
            if (word == "ponderhit" && pondering) {
                pondering = 0;
                go_infinite = 0;
                ponderhit_at = GetTicks();
            }
            TakeInputLine(i);
            continue;
        }
        // What follows a new position or search belongs to that search, not to this one. An endless
        // search ends there: the interface forgot its stop, and waiting for it would hang us both.
        if (word == "position" || word == "go" || word == "ucinewgame") {
            if (go_infinite) {
                stop_seen = 1;
                return 1;
            }
            break;
        }
        waits = 1;
        ++i;
    }
    examined = i;
    if (go_infinite && InputEnded()) return 1;
    // After a ponder hit the move's clock runs from the hit.
    return !go_infinite && ponderhit_at && PonderHitExpired(ponder_limits, ponderhit_at, FullNodes());
}

static int Number(const std::vector<std::string>& words, size_t at, int64_t* value) {
    if (at >= words.size()) return 0;
    char* end;
    const long long parsed = strtoll(words[at].c_str(), &end, 10);
    if (end == words[at].c_str()) return 0;
    *value = parsed;
    return 1;
}

static void UciGo(const std::string& line) {
    const std::vector<std::string> words = Words(line);
    int64_t times[2] = {-1, -1}, increments[2] = {0, 0}, moves_to_go = 0, depth = 0, nodes = 0, move_time = 0;
    int infinite = 0, ponder = 0, negative = 0, timed = 0;
    for (size_t i = 1; i < words.size(); ++i) {
        const std::string& w = words[i];
        int64_t* target = w == "wtime" ? &times[WHITE] : w == "btime" ? &times[BLACK] : w == "winc" ? &increments[WHITE]
                        : w == "binc" ? &increments[BLACK] : w == "movestogo" ? &moves_to_go : w == "depth" ? &depth
                        : w == "nodes" ? &nodes : w == "movetime" ? &move_time : nullptr;
        if (w == "infinite") infinite = 1;
        if (w == "ponder") ponder = 1;
        if (!target) continue;
        int64_t value = 0;
        if (!Number(words, i + 1, &value)) continue;
        ++i;
        if (value < 0) {
            negative = 1;
            value = 0;
        }
        *target = value;
        timed |= target != &depth && target != &nodes && target != &moves_to_go;
    }
    if (negative) Info("a negative number in go is read as 0");
    const int side = side_to_move;
    auto clamp = [](int64_t value) { return int(value > 1000000000 ? 1000000000 : value); };
    FullClock clock = {times[side] < 0 ? 0 : clamp(times[side]), clamp(increments[side]), clamp(moves_to_go), clamp(move_time)};
    FullLimits limits = PlanFullTime(clock);
    // A clock that has run out, or a move time of 0, still leaves one quick move.
    if (timed && !limits.hard_ms) limits.soft_ms = limits.hard_ms = 1;
    limits.depth = int(depth > FULL_MAX_DEPTH ? FULL_MAX_DEPTH : depth);
    limits.nodes = nodes;
    // A bare go, without a limit of any kind, thinks until it is stopped.
    if (!timed && !depth && !nodes) infinite = 1;
    go_infinite = infinite || ponder;
    pondering = ponder;
    ponder_limits = limits;
    ponderhit_at = 0;
    stop_seen = 0;
    limits.infinite = go_infinite;
    if (go_infinite) limits.soft_ms = limits.hard_ms = 0;

    const FullChoice choice = ChooseFullMove(limits, FullHooks{UciReport, UciPoll});
    if (choice.book_total) {
        char note[96];
        snprintf(note, sizeof(note), "book move %s, %d of %d records", MoveToText(choice.move), choice.book_weight,
                 choice.book_total);
        Info(note);
    }
    // An infinite or ponder search waits for its stop before it answers, as the protocol asks.
    while (go_infinite && !stop_seen && !UciPoll() && go_infinite && WaitForInput(examined)) {
    }
    if (choice.move.id == 0) {
        Say("bestmove (none)");
        return;
    }
    char answer[40];
    int length = snprintf(answer, sizeof(answer), "bestmove %s", MoveToText(choice.move));
    if (choice.ponder.id) snprintf(answer + length, sizeof(answer) - size_t(length), " ponder %s", MoveToText(choice.ponder));
    Say(answer);
}

void UciLoop() {
    printf("\n");
    EnterFullMode();
    StartInput();
    UciHello();
    for (std::string line; NextInputLine(line);) {
        const std::vector<std::string> words = Words(line);
        if (words.empty()) continue;
        const std::string& word = words[0];
        if (word == "uci") UciHello();
        else if (word == "isready") Say("readyok");
        else if (word == "setoption") UciSetOption(line);
        else if (word == "ucinewgame") FullNewGame();
        else if (word == "position") UciPosition(line);
        else if (word == "go") UciGo(line);
        else if (word == "quit") break;
        else if (word == "stop" || word == "ponderhit" || word == "debug" || word == "register") continue;
        else Info("unknown command " + word);
    }
    EndRun(0);
}
