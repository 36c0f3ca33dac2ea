// engine/choice.cpp: full mode's set-up and choice of move beside the classic Think: strict
// position set-up, a move as the protocols write it, the book and its check, the levels and the
// full search under the fuzzers' ceiling.
#include "engine/engine.h"

#include "book/book.h"
#include "search/search.h"

#include <cmath>

// ---- positions and moves ----

const char* SetUpFullPosition(const char* fen) {
    Position position;
    if (const char* fault = ReadFen(fen, &position)) return fault;
    NewGame(1);
    PlacePosition(position);
    return nullptr;
}

int PlayFullMove(const char* text) {
    MakeRoomOnGameLine();
    const int index = FindFullMove(text);
    return index >= 0 && PlayGameMove(move_list[index].move) == MOVE_PLAYED;
}

// ---- the engine's choice ----

FullResult FullSearchMove(FullLimits limits, const FullHooks& hooks) {
    const int ceiling = full_room.depth_ceiling;
    if (ceiling > 0 && (limits.depth == 0 || limits.depth > ceiling)) limits.depth = ceiling;
    return FullThink(limits, hooks);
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
    {1685, 250}, {1759, 400}, {1976, 801}, {2042, 1500}, {2402, 6000}, {2555, 11036},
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

// The budget of a level or an Elo before its variety; 0 when there is none.
static int64_t LevelNodeBase() {
    const FullSettings& settings = full_settings;
    if (settings.limit_strength) return NodesForElo(settings.uci_elo);
    if (settings.level >= MAX_LEVEL || settings.level <= 3) return 0;
    return int64_t(1000) << (2 * (settings.level - 4));
}

// A level's budget varied a little so that games differ; an Elo's stays as measured.
static int64_t VariedBudget(int64_t base) {
    if (full_settings.limit_strength || !base) return base;
    return base + base * (NextRandom() % 41 - 20) / 100;
}

int64_t LevelNodeBudget() { return VariedBudget(LevelNodeBase()); }

// The tighter of two node budgets, 0 standing for none.
static int64_t TighterNodes(int64_t a, int64_t b) { return a && (!b || a < b) ? a : b; }

int LevelPonders() { return full_settings.limit_strength || full_settings.level > 3; }

// The interface's poll takes the stop it reads, so the first search of a choice that sees one
// would leave none for the searches after it: the answer holds for the whole choice.
static int (*choice_poll)() = nullptr;
static int choice_stopped = 0;
static int ChoicePoll() {
    if (!choice_stopped && choice_poll()) choice_stopped = 1;
    return choice_stopped;
}

enum : int { BOOK_MOVE_FAILS, BOOK_MOVE_HOLDS, BOOK_MOVE_UNTRIED };

// A book learnt from a few games can walk into a lost position, so its move must score within a
// margin of the best move in a short search. The check takes at most half of the move's planned
// time and of its nodes, a quarter for each of its two searches, so that the move's own search
// keeps the rest; when those run out, or the interface stops the choice, before both searches have
// completed a depth, the check has no verdict. A ponder hit during the check runs on as in the search.
static int CheckBookMove(Move move, const FullLimits& move_limits, int64_t budget, const FullHooks& hooks,
                         int64_t* spent) {
    FullLimits limits;
    limits.ponder = move_limits.ponder;
    limits.fitted = move_limits.fitted;
    limits.nodes = BOOK_VETTING_NODES;
    if (budget && budget / 4 < limits.nodes) limits.nodes = budget / 4 > 0 ? budget / 4 : 1;
    const int move_ms = move_limits.soft_ms ? move_limits.soft_ms : move_limits.hard_ms;
    if (!move_limits.infinite && move_ms) limits.soft_ms = limits.hard_ms = move_ms / 4 > 0 ? move_ms / 4 : 1;
    const FullHooks silent = FullHooks{nullptr, hooks.poll, nullptr};
    const FullResult best = FullSearchMove(limits, silent);
    *spent = best.nodes;
    if (!best.depth || choice_stopped) return BOOK_MOVE_UNTRIED;
    limits.root_moves = {move.id};
    const FullResult book = FullSearchMove(limits, silent);
    *spent += book.nodes;
    if (!book.depth || choice_stopped) return BOOK_MOVE_UNTRIED;
    return book.score >= best.score - BOOK_VETTING_MARGIN ? BOOK_MOVE_HOLDS : BOOK_MOVE_FAILS;
}

// What a limit leaves after part of it is spent: never nothing, which would mean no limit.
static int64_t LeftOf(int64_t limit, int64_t spent) { return limit - spent > 1 ? limit - spent : 1; }

// What the check left of the move's clock, for the search after it.
static void TakeTimeSpent(FullLimits* limits, uint32_t started) {
    if (limits->infinite || !limits->hard_ms) return;
    const int spent = int(GetTicks() - started);
    limits->hard_ms = int(LeftOf(limits->hard_ms, spent));
    limits->soft_ms = int(LeftOf(limits->soft_ms, spent));
    if (limits->soft_ms > limits->hard_ms) limits->soft_ms = limits->hard_ms;
}

static FullChoice ChooseUnstopped(FullLimits limits, const FullHooks& hooks) {
    const FullSettings& settings = full_settings;
    FullChoice choice = {Move{0}, Move{0}, 0, 0};
    int64_t check_nodes = 0;
    const int64_t level_base = LevelNodeBase();
    // The levels' and UCI_Elo's node budgets were measured with the fitted evaluation: with it
    // they play the strength they name.
    if (level_base) limits.fitted = true;
    // Analysis looks at the position itself, not at what others once played in it.
    if (settings.own_book && !settings.analyse_mode && PlayBookSize() > 0) {
        const uint32_t started = GetTicks();
        choice.move.id = ChoosePlayBookMove(&choice.book_weight, &choice.book_total);
        if (choice.move.id) {
            const int64_t budget = TighterNodes(limits.nodes, level_base);
            // Without a verdict the book move stands: it is what the collection played here.
            if (CheckBookMove(choice.move, limits, budget, hooks, &check_nodes) != BOOK_MOVE_FAILS) return choice;
            TakeTimeSpent(&limits, started);
        }
        choice = {Move{0}, Move{0}, 0, 0};
    }
    // Levels 1 to 3 are the classic search at that depth; 4 to 9 the full search held to a
    // number of nodes that grows fourfold a level, varied a little so that games differ.
    if (!settings.limit_strength && settings.level <= 3) {
        static const int margins[4] = {0, 150, 60, 25};
        choice.move = ClassicLevelMove(settings.level, margins[settings.level], limits, hooks);
        return choice;
    }
    limits.nodes = TighterNodes(limits.nodes, VariedBudget(level_base));
    if (limits.nodes) limits.nodes = LeftOf(limits.nodes, check_nodes);
    const FullResult result = FullSearchMove(limits, hooks);
    choice.move = result.move;
    choice.ponder = result.ponder;
    return choice;
}

FullChoice ChooseFullMove(FullLimits limits, const FullHooks& hooks) {
    if (!hooks.poll) return ChooseUnstopped(limits, hooks);
    int (*const saved_poll)() = choice_poll;
    const int saved_stopped = choice_stopped;
    choice_poll = hooks.poll;
    choice_stopped = 0;
    FullHooks held = hooks;
    held.poll = ChoicePoll;
    const FullChoice choice = ChooseUnstopped(limits, held);
    choice_poll = saved_poll;
    choice_stopped = saved_stopped;
    return choice;
}
