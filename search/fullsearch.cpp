// search/fullsearch.cpp: the full search beside the classic Think: iterative deepening with
// aspiration windows, a principal-variation search with pruning, and a capture search below it.
#include "search/fullsearch.h"

#include "eval/eval.h"
#include "search/search.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

SearchSwitch search_switches[SWITCH_COUNT] = {
    {"table", 1},    {"aspiration", 1}, {"pvs", 1},     {"nullmove", 1}, {"lmr", 1},
    {"checkext", 1}, {"futility", 1},   {"rfp", 1},     {"lmp", 1},      {"see", 1},
    {"iir", 1},      {"killers", 1},    {"history", 1}, {"seeprune", 1}, {"singular", 1},
};

static const int POLL_INTERVAL = 512;  // nodes between looks at the clock and the poll hook
static const uint32_t CURRENT_MOVE_AFTER_MS = 3000;  // from then on the root move is reported as it starts
static const uint32_t BOUND_REPORT_AFTER_MS = 2000;  // and a window's fail too
static const int DEFAULT_TABLE_MB = 16;
// Below this many capture plies only recaptures are tried: masses of pawns that can take each
// other would otherwise spread the capture search without end.
static const int QUIESCE_SPREAD = 4;

static int lmr_reduction[64][64];  // filled from the parameters, read by every search
static FullSearcher main_search;

// The helpers of a parallel search: each searches the same root on its own board, the table shared,
// until the main search stops them. They wait between searches.
struct SearchHelper {
    FullSearcher searcher;
    std::thread thread;
};
struct SearchTeam {
    std::vector<std::unique_ptr<SearchHelper>> helpers;
    std::mutex mutex;
    std::condition_variable wake, done;
    int generation = 0;  // one more for each search the helpers join
    int busy = 0;  // helpers not yet back from the current search
    bool quit = false;
    SavedGame root;  // the game line the helpers copy onto their boards
    FullLimits limits;
};
static SearchTeam team;

// Set by the driver before a ponder search and cleared by its poll, on the main search's thread,
// at the hit; read by the drivers' reader as well, hence atomic.
struct PonderSwitch {
    std::atomic<bool> waiting{false};
    bool hit = false;
    uint32_t hit_at = 0;
    FullLimits plan;
};
static PonderSwitch ponder_switch;

static inline int SwitchOn(int index) { return search_switches[index].on; }

const SearchParam search_params[PARAM_COUNT] = {
    {"rfp_margin", 90, 20, 250},
    {"rfp_depth", 6, 2, 12},
    {"futility_base", 60, 0, 300},
    {"futility_margin", 120, 30, 300},
    {"lmp_base", 3, 1, 12},
    {"null_base", 3, 1, 6},
    {"null_divisor", 200, 50, 600},
    {"see_quiet", 30, 5, 150},
    {"see_capture", 100, 20, 300},
    {"singular_margin", 2, 1, 8},
    {"singular_double", 20, 0, 200},
    {"aspiration_delta", 20, 5, 100},
    {"qs_futility", 200, 0, 600},
    {"lmr_base", 75, 0, 200},
    {"lmr_divisor", 225, 100, 500},
    {"history_bonus", 250, 50, 1000},
    {"history_bonus_cap", 2500, 500, 8000},
    {"history_reduction", 8192, 2048, 32768},
};
int search_param_values[PARAM_COUNT];
static inline int Param(int index) { return search_param_values[index]; }

int SetSearchSwitch(const char* name, int on) {
    if (!strcmp(name, "all")) {
        for (SearchSwitch& entry : search_switches) entry.on = on;
        return 1;
    }
    for (SearchSwitch& entry : search_switches)
        if (!strcmp(entry.name, name)) {
            entry.on = on;
            return 1;
        }
    return 0;
}

// The words of a switches' or parameters' value, between blanks, tabs and commas.
static std::vector<std::string> OptionWords(const char* text) {
    std::vector<std::string> words;
    std::string word;
    for (const char* p = text;; ++p) {
        if (*p && *p != ' ' && *p != '\t' && *p != ',') {
            word += *p;
            continue;
        }
        if (!word.empty()) words.push_back(word);
        word.clear();
        if (!*p) return words;
    }
}

int SetSearchSwitches(const char* text) {
    for (const std::string& word : OptionWords(text)) {
        const int off = word[0] == '-', sign = word[0] == '-' || word[0] == '+';
        if (!SetSearchSwitch(word.c_str() + sign, !off)) return 0;
    }
    return 1;
}

static void FillReductions() {
    const double base = Param(PARAM_LMR_BASE) / 100.0, divisor = Param(PARAM_LMR_DIVISOR) / 100.0;
    for (int depth = 0; depth < 64; ++depth)
        for (int moves = 0; moves < 64; ++moves)
            lmr_reduction[depth][moves] =
                depth && moves ? int(base + std::log(double(depth)) * std::log(double(moves)) / divisor) : 0;
}

void ResetSearchParams() {
    for (int i = 0; i < PARAM_COUNT; ++i) search_param_values[i] = search_params[i].fallback;
    FillReductions();
}

int SetSearchParams(const char* text, std::string* why) {
    int values[PARAM_COUNT];
    for (int i = 0; i < PARAM_COUNT; ++i) values[i] = search_params[i].fallback;
    for (const std::string& word : OptionWords(text)) {
        const size_t equals = word.find('=');
        const std::string name = word.substr(0, equals);
        int index = 0;
        while (index < PARAM_COUNT && name != search_params[index].name) ++index;
        if (index == PARAM_COUNT) return *why = "an unknown parameter " + name, 0;
        const SearchParam& param = search_params[index];
        int64_t value = 0;
        if (equals == std::string::npos || !ReadWholeNumber(word.c_str() + equals + 1, param.low, param.high, &value))
            return *why = name + " takes a whole number from " + std::to_string(param.low) + " to " +
                          std::to_string(param.high),
                   0;
        values[index] = int(value);
    }
    memcpy(search_param_values, values, sizeof(values));
    FillReductions();
    return 1;
}

void InitFullSearch() { ResetSearchParams(); }

void FullNewGame() {
    ClearFullTable();
    ClearOrderMemory(main_search.order);
    for (auto& helper : team.helpers) ClearOrderMemory(helper->searcher.order);
}

// seen is the last search the helper was not made for: the first one may start before it runs.
static void HelperLoop(SearchHelper* helper, int seen) {
    std::unique_lock<std::mutex> lock(team.mutex);
    for (;;) {
        team.wake.wait(lock, [&] { return team.quit || team.generation != seen; });
        if (team.quit) return;
        seen = team.generation;
        lock.unlock();
        // The main search writes these again only after every helper is back, so each helper
        // copies them without holding the others up.
        RestoreGameFrom(team.root);
        const FullLimits limits = team.limits;
        helper->searcher.Think(limits, FullHooks{}, nullptr);
        lock.lock();
        if (--team.busy == 0) team.done.notify_one();
    }
}

static void StopHelpers() {
    {
        std::lock_guard<std::mutex> lock(team.mutex);
        team.quit = true;
    }
    team.wake.notify_all();
    for (auto& helper : team.helpers) helper->thread.join();
    team.helpers.clear();
    team.quit = false;
}

int UsableProcessors() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof(allowed), &allowed) == 0 && CPU_COUNT(&allowed) > 0) return CPU_COUNT(&allowed);
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? int(online) : 1;
}

void SetFullThreads(int threads) {
    // Threads beyond the processors only take turns with the main search, and its clock pays for
    // every turn they take.
    const int usable = UsableProcessors();
    if (threads > usable) threads = usable;
    static int stop_registered = 0;
    if (!stop_registered) atexit(StopHelpers);  // no thread may be left running while the run ends
    stop_registered = 1;
    StopHelpers();
    for (int i = 1; i < threads; ++i) {
        team.helpers.push_back(std::make_unique<SearchHelper>());
        SearchHelper* helper = team.helpers.back().get();
        helper->searcher.helper_index = i;
        helper->thread = std::thread(HelperLoop, helper, team.generation);
    }
}

int FullThreads() { return int(team.helpers.size()) + 1; }

// What the main search left behind, with every thread's nodes.
static FullResult MainResult(Move best, Move ponder) {
    FullResult result;
    result.move = best;
    result.ponder = ponder;
    result.score = main_search.completed_score;
    result.depth = main_search.completed_depth;
    result.nodes = FullNodes();
    return result;
}

FullResult FullThink(const FullLimits& limits, const FullHooks& hooks) {
    if (!full_table_mb) ResizeFullTable(DEFAULT_TABLE_MB);
    AgeFullTable();
    main_search.stopping = false;
    Move ponder = {0};
    if (team.helpers.empty()) {
        const Move best = main_search.Think(limits, hooks, &ponder);
        return MainResult(best, ponder);
    }
    // The helpers think without a clock or a node budget: the main search stops them.
    {
        std::lock_guard<std::mutex> lock(team.mutex);
        SaveGameTo(&team.root);
        team.limits = FullLimits{};
        team.limits.infinite = true;
        team.limits.depth = limits.depth;
        team.limits.fitted = limits.fitted;  // the table they share holds one evaluation's scores
        for (auto& helper : team.helpers) helper->searcher.stopping = false;
        team.busy = int(team.helpers.size());
        ++team.generation;
    }
    team.wake.notify_all();
    const Move best = main_search.Think(limits, hooks, &ponder);
    for (auto& helper : team.helpers) helper->searcher.stopping = true;
    std::unique_lock<std::mutex> lock(team.mutex);
    team.done.wait(lock, [] { return team.busy == 0; });
    return MainResult(best, ponder);
}

void SetFullPonder(const FullLimits* plan) {
    ponder_switch.hit = false;
    if (plan) ponder_switch.plan = *plan;
    ponder_switch.waiting = plan != nullptr;
}

void FullPonderHit(const FullLimits* plan) {
    if (!ponder_switch.waiting) return;
    if (plan) ponder_switch.plan = *plan;
    ponder_switch.hit_at = GetTicks();
    ponder_switch.hit = true;
    ponder_switch.waiting = false;
}

int FullPondering() { return ponder_switch.waiting; }

int64_t FullNodes() {
    int64_t nodes = main_search.nodes;
    for (auto& helper : team.helpers) nodes += helper->searcher.nodes;
    return nodes;
}

// Helpers deepen in steps of their own, so that they run ahead of the main search on different
// depths and fill the shared table with what it will ask for next.
static int SkipsDepth(int helper, int depth) {
    static const int skip_size[16] = {1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4};
    static const int skip_phase[16] = {0, 1, 0, 1, 2, 3, 0, 1, 2, 3, 4, 5, 0, 1, 2, 3};
    const int i = (helper - 1) % 16;
    return ((depth + skip_phase[i]) / skip_size[i]) % 2;
}

// Checks the clock and the hook only every POLL_INTERVAL nodes; the node limit is exact.
inline int FullSearcher::MustStop() {
    if (stopping) return 1;
    if (limits.nodes && nodes >= limits.nodes) return stopping = true;
    if (nodes % POLL_INTERVAL) return 0;
    if (helper_index) return 0;  // a helper stops when the main search tells it to
    // With helpers the node budget is the whole team's, counted as often as the clock is read.
    if (limits.nodes && !team.helpers.empty() && FullNodes() >= limits.nodes) return stopping = true;
    if (hooks.poll && hooks.poll()) return stopping = true;
    if (limits.ponder && ponder_switch.hit && PonderHitExpired(ponder_switch.plan, ponder_switch.hit_at, FullNodes()))
        return stopping = true;
    if (!limits.infinite && limits.hard_ms && int64_t(GetTicks() - start_ticks) >= limits.hard_ms) stopping = true;
    return stopping;
}

inline int FullSearcher::StaticScore() {
    const int score = uses_net ? nnue.Evaluate(ply) : FullEvaluate();
    const int held = score > FULL_EVAL_LIMIT ? FULL_EVAL_LIMIT : score < -FULL_EVAL_LIMIT ? -FULL_EVAL_LIMIT : score;
    return corrects ? CorrectedScore(order, held) : held;
}

// A position seen before with the same side to move is a draw when it came up after the root (the
// side that repeated can repeat again) or twice before in the game line; so is the fifty-move rule,
// unless a side that stands in check has no move: that mate comes first.
inline int FullSearcher::IsDrawn() {
    int recent = 0;
    const int seen = KeyRepetitions(root_hply, &recent);
    if (recent > 0 || seen >= 2) return 1;
    return fifty >= 100 && (!checked_at[ply] || HasLegalMove());
}

// Whether the side to move stands better than at its last move, two plies up, or four if it was in
// check then; with neither known it is taken to improve, so that nothing is pruned harder on no evidence.
inline int FullSearcher::Improving(int static_score) const {
    for (int back = 2; back <= 4; back += 2)
        if (ply >= back && static_at[ply - back] != NO_STATIC_SCORE) return static_score > static_at[ply - back];
    return 1;
}

// A side left with its royal piece, pawns and perhaps one commoner may have to spoil its position
// with every move: it never passes. The royal piece jumps like a knight and cannot lose a tempo.
static int MayPass() {
    const uint64_t* pieces = piece_bits[side_to_move];
    if (pieces[BISHOP] | pieces[ROOK] | pieces[QUEEN]) return 1;
    return __builtin_popcountll(pieces[COMMONER]) >= 2;
}

inline void FullSearcher::ExtendLine(Move move) {
    line[ply][ply] = move;
    for (int j = ply + 1; j < line_length[ply + 1]; ++j) line[ply][j] = line[ply + 1][j];
    line_length[ply] = line_length[ply + 1];
}

// Makes a move and records what the child needs: whether it stands in check and how it was reached.
inline int FullSearcher::MakeSearchMove(Move move) {
    if (!MakeMove(move)) return 0;
    PrefetchFullTable();
    if (uses_net) nnue.Moved(ply);
    checked_at[ply] = int8_t(InCheck(side_to_move));
    move_at[ply] = move;
    piece_at[ply] = board[move.to()].piece;
    line_length[ply] = ply;
    if (ply > seldepth) seldepth = ply;
    return 1;
}

// The continuation rows of this node: after the opponent's move into it, and after the side's own
// move before that.
inline void FullSearcher::FindContinuations(ContinuationRows rows) {
    for (int k = 0; k < 2; ++k) {
        const int back = ply - k;
        rows[k] = back >= 1 && move_at[back].id
                      ? &order.continuation[k][side_to_move][piece_at[back]][move_at[back].to()]
                      : nullptr;
    }
}

int FullSearcher::Quiesce(int alpha, int beta, int depth) {
    // 1. Count the node, stop when told, and end the line at the deepest ply.
    if (stopping) return 0;
    ++nodes;
    line_length[ply] = ply;
    if (MustStop()) return 0;
    const int in_check = checked_at[ply];
    if (ply >= ply_limit) return StaticScore();

    // 2. The table, at depth 0.
    FullHit hit = {Move{0}, 0, 0, BOUND_NONE};
    if (SwitchOn(SWITCH_TABLE) && ProbeFullTable(&hit)) {
        if ((hit.bound == BOUND_EXACT) || (hit.bound == BOUND_LOWER && hit.score >= beta) ||
            (hit.bound == BOUND_UPPER && hit.score <= alpha))
            return hit.score;
    }

    // 3. Standing pat is a bound unless in check, where every evasion is searched.
    const int original_alpha = alpha;
    int best = -FULL_INFINITE, stand_pat = 0;
    if (!in_check) {
        stand_pat = best = StaticScore();
        if (best >= beta) return best;
        if (best > alpha) alpha = best;
        // A push to the last rank is worth a look too.
        GenerateNoisyMoves();
        ScoreFullCaptures(hit.move);
    } else {
        GenerateMoves();
        ContinuationRows rows;
        FindContinuations(rows);
        ScoreFullMoves(order, hit.move, rows);
    }

    // 4. The moves: captures that lose material are not tried, nor those that cannot lift alpha.
    Move best_move = {0};
    int legal = 0;
    for (int i = first_move[ply]; i < move_end[ply]; ++i) {
        PickFullMove(i);
        const Move move = move_list[i].move;
        if (!in_check) {
            if ((move.flags() & MOVE_PROMOTE) && move.promote() != QUEEN) continue;
            if (depth <= -QUIESCE_SPREAD && move.to() != move_at[ply].to()) continue;
            if (SwitchOn(SWITCH_SEE) && move_list[i].score < 0) break;  // the losing captures, and nothing after them
            if (SwitchOn(SWITCH_FUTILITY) && !(move.flags() & MOVE_PROMOTE)) {
                const int victim = (move.flags() & MOVE_EN_PASSANT) ? int(PAWN) : int(board[move.to()].piece);
                if (stand_pat + piece_value[victim] + Param(PARAM_QS_FUTILITY) <= alpha) continue;
            }
        }
        if (!MakeSearchMove(move)) continue;
        ++legal;
        // Only an evasion can be quiet here, and only after one can the game be drawn.
        const int score =
            IsQuiet(move) && !(move.flags() & MOVE_PAWN) && IsDrawn() ? 0 : -Quiesce(-beta, -alpha, depth - 1);
        TakeBack();
        if (stopping) return 0;
        if (score > best) {
            best = score;
            if (score > alpha) {
                alpha = score;
                best_move = move;
                ExtendLine(move);
                if (score >= beta) break;
            }
        }
    }
    if (in_check && !legal) return ply - FULL_MATE;

    // 5. Store what was learnt, as a bound unless it fell inside the window.
    if (SwitchOn(SWITCH_TABLE)) {
        const int bound = best >= beta ? BOUND_LOWER : best > original_alpha ? BOUND_EXACT : BOUND_UPPER;
        StoreFullTable(best_move, best, 0, bound);
    }
    return best;
}

// The late-move table's reduction for the move-th move at this depth.
static inline int LateReduction(int depth, int move) {
    return lmr_reduction[depth < 63 ? depth : 63][move < 63 ? move : 63];
}

inline int FullSearcher::SearchLate(int alpha, int beta, int new_depth, int reduction) {
    if (reduction > new_depth - 1) reduction = new_depth - 1;
    if (reduction < 0) reduction = 0;
    int score = -Search(-alpha - 1, -alpha, new_depth - reduction);
    if (score > alpha && reduction) score = -Search(-alpha - 1, -alpha, new_depth);
    if (score > alpha && score < beta) score = -Search(-beta, -alpha, new_depth);
    return score;
}

int FullSearcher::Search(int alpha, int beta, int depth) {
    // 1. The horizon, draws, and a line that cannot grow.
    if (stopping) return 0;
    const int in_check = checked_at[ply];
    line_length[ply] = ply;
    if (ply > 0 && IsDrawn()) {
        ++nodes;
        return 0;
    }
    if (depth <= 0) return Quiesce(alpha, beta, 0);
    ++nodes;
    if (MustStop()) return 0;
    if (ply >= ply_limit) return StaticScore();
    const int pv_node = beta - alpha > 1;
    const Move excluded_move = excluded[ply];

    // 2. Mate-distance pruning: no line from here beats a mate already in hand.
    if (ply > 0) {
        if (alpha < ply - FULL_MATE) alpha = ply - FULL_MATE;
        if (beta > FULL_MATE - ply - 1) beta = FULL_MATE - ply - 1;
        if (alpha >= beta) return alpha;
    }

    // 3. The table: a deep enough bound ends a node off the principal variation, unless the node
    // leaves a move out, which the bound knows nothing of.
    FullHit hit = {Move{0}, 0, 0, BOUND_NONE};
    if (SwitchOn(SWITCH_TABLE) && ProbeFullTable(&hit) && !pv_node && hit.depth >= depth && !excluded_move.id) {
        if ((hit.bound == BOUND_EXACT) || (hit.bound == BOUND_LOWER && hit.score >= beta) ||
            (hit.bound == BOUND_UPPER && hit.score <= alpha))
            return hit.score;
    }

    // 4. Prunings from the static score: far above beta, or a pass that still holds beta. A side whose
    // static score has not risen since its last move is pruned and reduced harder here and below: its
    // late moves rarely turn out better than its first. The entry is written before any child reads
    // it, so the null move's and the singular test's children see this node's.
    const int static_score = in_check ? NO_STATIC_SCORE : StaticScore();
    static_at[ply] = static_score;
    const int improving = !in_check && Improving(static_score);
    if (!pv_node && !in_check && ply > 0) {
        if (SwitchOn(SWITCH_REVERSE_FUTILITY) && depth <= Param(PARAM_RFP_DEPTH) &&
            static_score - Param(PARAM_RFP_MARGIN) * (depth - improving) >= beta && beta > -FULL_MATE_BOUND &&
            beta < FULL_MATE_BOUND)
            return static_score;
        if (SwitchOn(SWITCH_NULL_MOVE) && depth >= 2 && static_score >= beta && move_at[ply].id != 0 && MayPass() &&
            beta < FULL_MATE_BOUND && ply + 2 < ply_limit && !excluded_move.id) {
            const int margin = (static_score - beta) / Param(PARAM_NULL_DIVISOR);
            const int reduction = Param(PARAM_NULL_BASE) + depth / 4 + (margin < 2 ? margin : 2);
            first_move[ply + 1] = first_move[ply];
            MakeNullMove();
            if (uses_net) nnue.Passed(ply);
            checked_at[ply] = 0;
            move_at[ply] = Move{0};
            const int score = -Search(-beta, -beta + 1, depth - 1 - reduction);
            TakeBackNullMove();
            if (stopping) return 0;
            if (score >= beta) return score >= FULL_MATE_BOUND ? beta : score;
        }
    }

    // 5. Is the table's move singular? If every other move falls short of its score in a shallower
    // search, it is searched a ply deeper, or two if they fall far short while the line is still
    // short; if another one holds beta as well, the node is cut off at once; if another one reaches
    // the test's bound where the table move holds beta, the table move is searched a ply less. The
    // test lists this ply's moves itself, so it runs before they are generated.
    int table_extension = 0;
    if (SwitchOn(SWITCH_SINGULAR) && ply > 0 && depth >= 7 && hit.move.id && !excluded_move.id &&
        hit.depth >= depth - 3 && hit.bound != BOUND_UPPER && !IsMateScore(hit.score) && ply < 2 * root_depth) {
        const int singular_beta = hit.score - Param(PARAM_SINGULAR_MARGIN) * depth;
        excluded[ply] = hit.move;
        const int score = Search(singular_beta - 1, singular_beta, (depth - 1) / 2);
        excluded[ply] = Move{0};
        if (stopping) return 0;
        if (score < singular_beta)
            table_extension =
                !pv_node && score < singular_beta - Param(PARAM_SINGULAR_DOUBLE) && ply < root_depth ? 2 : 1;
        else if (singular_beta >= beta)
            return singular_beta;
        else if (hit.score >= beta)
            table_extension = -1;
        line_length[ply] = ply;
    }

    // 6. All moves, the table's first. Without one, a deep node is searched a ply shallower.
    if (hit.move.id == 0 && depth >= 4 && SwitchOn(SWITCH_IIR)) --depth;
    GenerateMoves();
    ContinuationRows rows;
    FindContinuations(rows);
    ScoreFullMoves(order, hit.move, rows);

    // 7. The move loop: principal-variation search, late quiet moves reduced or left out.
    const int original_alpha = alpha;
    int best = -FULL_INFINITE, legal = 0, quiets_tried = 0;
    Move best_move = {0};
    Move tried[64];
    const int futile = SwitchOn(SWITCH_FUTILITY) && !pv_node && !in_check && depth <= 3 &&
                       static_score + Param(PARAM_FUTILITY_MARGIN) * depth + Param(PARAM_FUTILITY_BASE) <= alpha;
    for (int i = first_move[ply]; i < move_end[ply]; ++i) {
        PickFullMove(i);
        const Move move = move_list[i].move;
        const int quiet = IsQuiet(move);
        // The exchange on the arrival square of a quiet move (castling aside) or of a capture that may
        // lose; it is worked out only when a pruning or a check asks for it.
        const int may_lose = quiet ? !(move.flags() & MOVE_CASTLE) : move_list[i].score < ORDER_GOOD_CAPTURE;
        int exchange = 0, exchange_known = 0;
        // Near the horizon a move that loses more material than the depth could win back is not worth
        // its tree: a quiet move that hangs its piece, a capture that loses the exchange.
        const int see_prunes = SwitchOn(SWITCH_SEE_PRUNING) && !pv_node && !in_check && depth <= 6 && legal &&
                               best > -FULL_MATE_BOUND && may_lose;
        if (see_prunes) exchange = StaticExchange(move), exchange_known = 1;
        const int exchange_lost = see_prunes && exchange < -(quiet ? Param(PARAM_SEE_QUIET) * depth * depth
                                                                   : Param(PARAM_SEE_CAPTURE) * depth);
        if (move.id == excluded_move.id || !MakeSearchMove(move)) continue;
        // A check that gives material away is mostly a spite check: it earns no extension and no shelter
        // from the reductions and prunings. A check that holds its ground by exchange keeps both. Checks
        // are few, so their exchange is worked out on the board before the move, made again after.
        if (checked_at[ply] && may_lose && !exchange_known) {
            TakeBack();
            exchange = StaticExchange(move);
            MakeSearchMove(move);
        }
        const int sound_check = checked_at[ply] && !(may_lose && exchange < 0);
        ++legal;
        if (legal > 1 && !sound_check && best > -FULL_MATE_BOUND) {
            if (exchange_lost ||
                (quiet && (futile || (SwitchOn(SWITCH_LATE_MOVE_PRUNING) && !pv_node && !in_check && depth <= 4 &&
                                      quiets_tried >= (Param(PARAM_LMP_BASE) + depth * depth) / (2 - improving))))) {
                TakeBack();
                continue;
            }
        }
        const int extension = move.id == hit.move.id && table_extension
                                  ? table_extension
                                  : SwitchOn(SWITCH_CHECK_EXTENSION) && sound_check && ply < 2 * root_depth;
        const int new_depth = depth - 1 + extension;
        int score;
        if (legal == 1 || !SwitchOn(SWITCH_PVS)) {
            score = -Search(-beta, -alpha, new_depth);
        } else {
            int reduction = 0;
            if (SwitchOn(SWITCH_LMR) && depth >= 3 && quiet && !in_check && !sound_check && legal > 2 &&
                move_list[i].score < ORDER_KILLER) {
                reduction = LateReduction(depth, legal);
                if (pv_node && reduction > 0) --reduction;
                if (!pv_node && !improving) ++reduction;
                // A move whose histories say it often refutes is reduced less; one they say rarely
                // does, more. Its order score is the sum of those histories.
                reduction -= move_list[i].score / Param(PARAM_HISTORY_REDUCTION);
            }
            score = SearchLate(alpha, beta, new_depth, reduction);
        }
        TakeBack();
        if (stopping) return 0;
        if (quiet && quiets_tried < 64) tried[quiets_tried] = move;
        if (quiet) ++quiets_tried;
        if (score > best) {
            best = score;
            if (score > alpha) {
                best_move = move;
                ExtendLine(move);
                alpha = score;
                if (score >= beta) {
                    if (quiet)
                        RewardQuiet(order, move, depth, tried, (quiets_tried < 64 ? quiets_tried : 64) - 1, rows);
                    break;
                }
            }
        }
    }

    // 8. No legal move: mate, the nearer the better for the winner, or stalemate. With a move left
    // out there may be none, and the test fails low.
    if (!legal) return excluded_move.id ? alpha : in_check ? ply - FULL_MATE : 0;

    // 9. Store the result with its bound and move; a node that left a move out knows too little.
    const int bound = best >= beta ? BOUND_LOWER : best > original_alpha ? BOUND_EXACT : BOUND_UPPER;
    if (SwitchOn(SWITCH_TABLE) && !excluded_move.id) StoreFullTable(best_move, best, depth, bound);

    // 10. What the search found against the static score, where the bound says which way it was
    // wrong; a capture's gain is the capture's, not the position's.
    if (!in_check && !excluded_move.id && (!best_move.id || IsQuiet(best_move)) && !IsMateScore(best) &&
        !(bound == BOUND_LOWER && best <= static_score) && !(bound == BOUND_UPPER && best >= static_score))
        LearnCorrection(order, depth, best - static_score);
    return best;
}

void FullSearcher::Report(int depth, int score, const Move* pv, int pv_length, int line, int bound) {
    if (line == 1 && bound == SCORE_EXACT) completed_score = score, completed_depth = depth;
    if (!hooks.report) return;
    const FullInfo info = {depth,          seldepth, score,     FullNodes(), GetTicks() - start_ticks,
                           FullHashfull(), pv,       pv_length, line,        bound};
    hooks.report(info);
}

// One pass over the root moves of this line in a window: those before pv_index are the earlier
// lines'. A move that lifts alpha is the iteration's best so far and goes to the line's place, so
// that the next pass and the next iteration try it first.
int FullSearcher::SearchRoot(int depth, int alpha, int beta, Move* iteration_best) {
    int best = -FULL_INFINITE;
    for (int i = pv_index; i < root_count; ++i) {
        const Move move = root_moves[i].move;
        if (hooks.current && GetTicks() - start_ticks >= CURRENT_MOVE_AFTER_MS) hooks.current(move, i + 1, depth);
        const int losing = !(move.flags() & MOVE_CASTLE) && StaticExchange(move) < 0;  // as in Search
        MakeSearchMove(move);
        const int extension = SwitchOn(SWITCH_CHECK_EXTENSION) && checked_at[1] && !losing ? 1 : 0;
        const int new_depth = depth - 1 + extension;
        int score;
        if (i == pv_index || !SwitchOn(SWITCH_PVS)) {
            score = -Search(-beta, -alpha, new_depth);
        } else {
            // Late quiet root moves are reduced as at any principal-variation node, and searched
            // again to the full depth if they beat alpha.
            const int tried = i - pv_index + 1;
            const int reduced =
                SwitchOn(SWITCH_LMR) && depth >= 3 && tried > 2 && IsQuiet(move) && !checked_at[0] && !checked_at[1];
            score = SearchLate(alpha, beta, new_depth, reduced ? LateReduction(depth, tried) - 1 : 0);
        }
        TakeBack();
        if (stopping) break;
        root_moves[i].score = score;
        if (score <= best) continue;
        best = score;
        if (score <= alpha) continue;
        alpha = score;
        if (i > pv_index) ++best_changes;
        *iteration_best = move;
        ExtendLine(move);
        const RootMove chosen = root_moves[i];
        memmove(static_cast<void*>(root_moves + pv_index + 1), root_moves + pv_index,
                size_t(i - pv_index) * sizeof(RootMove));
        root_moves[pv_index] = chosen;
        if (score >= beta) break;
    }
    return best;
}

// What every search from the board's position starts from, its limits set: the game line it may
// not repeat, its depth of plies, and the evaluation, whose net accumulators may still hold the
// last search's.
void FullSearcher::SetUpRoot(int corrected) {
    CheckGameLevel();
    root_hply = hply;
    ply_limit = HISTORY_CAPACITY - 2 - hply < FULL_MAX_PLY ? HISTORY_CAPACITY - 2 - hply : FULL_MAX_PLY;
    checked_at[0] = int8_t(InCheck(side_to_move));
    move_at[0] = Move{0};
    uses_net = nnue_enabled && nnue_loaded && !limits.fitted;
    corrects = corrected;
    nnue.Reset();
}

// The reply the line expects, if it is legal after the best move.
Move FullSearcher::PonderMove(Move best, const Move* pv, int pv_length) {
    Move ponder = {0};
    if (!MakeMove(best)) return ponder;
    Move expected = pv_length >= 2 ? pv[1] : Move{0};
    FullHit hit;
    if (!expected.id && ProbeFullTable(&hit)) expected = hit.move;
    if (IsListedMove(expected)) ponder = expected;
    TakeBack();
    return ponder;
}

// Whether the move is among the root's: no list means every move.
static int Listed(const std::vector<uint32_t>& moves, Move move) {
    for (const uint32_t id : moves)
        if (id == move.id) return 1;
    return 0;
}

Move FullSearcher::Think(const FullLimits& search_limits, const FullHooks& search_hooks, Move* ponder_move) {
    // 1. A fresh search: the table and the history carry over from the last move, halved.
    start_ticks = GetTicks();
    completed_depth = 0;
    limits = search_limits;
    hooks = search_hooks;
    nodes = 0;
    seldepth = 0;
    AgeOrderMemory(order);
    SetUpRoot(1);
    static_at[0] = checked_at[0] ? NO_STATIC_SCORE : StaticScore();
    if (ponder_move) *ponder_move = Move{0};

    // 2. The legal moves in their first order, those the interface asked for; the first is played
    // if nothing else is known.
    FullHit hit = {Move{0}, 0, 0, BOUND_NONE};
    ProbeFullTable(&hit);
    GenerateMoves();
    ContinuationRows rows;
    FindContinuations(rows);  // none before the root
    ScoreFullMoves(order, hit.move, rows);
    root_count = 0;
    for (int i = first_move[0]; i < move_end[0]; ++i) {
        PickFullMove(i);
        const Move move = move_list[i].move;
        if (!limits.root_moves.empty() && !Listed(limits.root_moves, move)) continue;
        if (Listed(limits.excluded, move)) continue;
        if (IsLegalMove(move)) root_moves[root_count++] = {move, 0};
    }
    first_move[1] = first_move[0];
    if (!root_count) return Move{0};
    Move best = root_moves[0].move;
    Move best_line[PLY_CAPACITY] = {best};
    int best_length = 1, score = 0;
    // Each line's last principal variation and score, for its window and its report.
    const int lines = limits.lines < 1 ? 1 : limits.lines > root_count ? root_count : limits.lines;
    struct Line {
        Move pv[PLY_CAPACITY];
        int length, score;
    };
    std::vector<Line> found(size_t(lines), Line{{}, 0, 0});

    // 3. Iterative deepening. A new depth starts only before the soft limit; a stopped one counts
    // only if a move of it was searched through and lifted alpha.
    const int last_depth = limits.depth > 0 && limits.depth < FULL_MAX_DEPTH ? limits.depth : FULL_MAX_DEPTH;
    const int timed = !limits.infinite && (limits.soft_ms || limits.hard_ms);
    // On a clock (not a fixed time a move) the soft limit follows the search: more while the best
    // move changes or the score falls, less once the best move has stood for several depths.
    const int scaled = timed && limits.soft_ms && limits.soft_ms < limits.hard_ms;
    int64_t soft_limit = limits.soft_ms;
    double unrest = 0;
    int stable_depths = 0, previous_score = 0;
    Move previous_best = {0};
    for (int depth = 1; depth <= last_depth; ++depth) {
        if (depth > 1 && timed && limits.soft_ms && int64_t(GetTicks() - start_ticks) >= soft_limit) break;
        best_changes = 0;
        if (helper_index && depth > 1 && SkipsDepth(helper_index, depth)) continue;
        root_depth = depth;
        int result = 0;
        for (pv_index = 0; pv_index < lines; ++pv_index) {
            Move iteration_best = {0};
            const int previous = pv_index == 0 ? score : found[size_t(pv_index)].score;
            int alpha = -FULL_INFINITE, beta = FULL_INFINITE, delta = Param(PARAM_ASPIRATION_DELTA);
            if (depth >= 4 && SwitchOn(SWITCH_ASPIRATION) && !IsMateScore(previous)) {
                alpha = previous - delta;
                beta = previous + delta;
            }
            for (;;) {
                result = SearchRoot(depth, alpha, beta, &iteration_best);
                if (stopping) break;
                const int fail = result <= alpha ? SCORE_UPPER : result >= beta ? SCORE_LOWER : SCORE_EXACT;
                if (fail == SCORE_EXACT) break;
                // A long search tells the interface which way the score went.
                if (GetTicks() - start_ticks >= BOUND_REPORT_AFTER_MS) {
                    const Line& last = found[size_t(pv_index)];
                    if (fail == SCORE_LOWER)
                        Report(depth, result, line[0], line_length[0], pv_index + 1, fail);
                    else if (last.length)
                        Report(depth, result, last.pv, last.length, pv_index + 1, fail);
                }
                if (fail == SCORE_UPPER) {
                    iteration_best = Move{0};  // the best is unknown until the lower window is searched
                    beta = (alpha + beta) / 2;
                    alpha = result - delta < -FULL_MATE_BOUND ? -FULL_INFINITE : result - delta;
                } else {
                    beta = result + delta > FULL_MATE_BOUND ? FULL_INFINITE : result + delta;
                }
                delta += delta;
            }
            if (stopping) {
                if (pv_index == 0 && iteration_best.id) {
                    best = iteration_best;
                    best_length = line_length[0];
                    memcpy(best_line, line[0], sizeof(Move) * size_t(best_length));
                }
                break;
            }
            Line& kept = found[size_t(pv_index)];
            kept.score = result;
            kept.length = line_length[0];
            memcpy(kept.pv, line[0], sizeof(Move) * size_t(kept.length));
            root_moves[pv_index].score = result;
        }
        if (stopping) break;
        // The lines best first; with one line that is the line itself.
        if (lines > 1) {
            std::vector<int> order_of(static_cast<size_t>(lines));
            for (int k = 0; k < lines; ++k) order_of[size_t(k)] = k;
            std::stable_sort(order_of.begin(), order_of.end(),
                             [&](int a, int b) { return found[size_t(a)].score > found[size_t(b)].score; });
            std::vector<Line> sorted;
            std::vector<RootMove> moves;
            for (const int k : order_of) {
                sorted.push_back(found[size_t(k)]);
                moves.push_back(root_moves[k]);
            }
            found.swap(sorted);
            for (int k = 0; k < lines; ++k) root_moves[k] = moves[size_t(k)];
        }
        score = found[0].score;
        best = root_moves[0].move;
        best_length = found[0].length;
        memcpy(best_line, found[0].pv, sizeof(Move) * size_t(best_length));
        if (SwitchOn(SWITCH_TABLE)) StoreFullTable(best, score, depth, BOUND_EXACT);
        for (int k = 0; k < lines; ++k)
            Report(depth, found[size_t(k)].score, found[size_t(k)].pv, found[size_t(k)].length, k + 1, SCORE_EXACT);
        // A forced move, or a mate found with plies to spare, needs no more time; a mate as near as
        // the one asked for ends the search.
        if (timed && root_count == 1) break;
        if (timed && IsMateScore(score) && depth >= FULL_MATE - (score < 0 ? -score : score) + 4) break;
        if (limits.mate && score >= FULL_MATE_BOUND && MateInMoves(score) <= limits.mate) break;
        stable_depths = best.id == previous_best.id ? stable_depths + 1 : 0;
        unrest = unrest / 2 + best_changes;
        if (scaled && depth >= 4) {
            const double fall = 1 + (previous_score - score) / 100.0;
            double scale = (1 + unrest) * (fall < 0.75 ? 0.75 : fall > 1.5 ? 1.5 : fall);
            if (stable_depths >= 5) scale *= 0.75;
            scale = scale < 0.5 ? 0.5 : scale > 2.5 ? 2.5 : scale;
            soft_limit = int64_t(limits.soft_ms * scale);
            if (soft_limit > limits.hard_ms) soft_limit = limits.hard_ms;
        }
        previous_best = best;
        previous_score = score;
    }
    pv_index = 0;

    // 4. The answer, and the reply to ponder on.
    if (ponder_move) *ponder_move = PonderMove(best, best_line, best_length);
    return best;
}

// ---- the quiet position behind a score, for fitting the evaluation ----

int FullSearcher::QuietLine(Move* pv, int capacity) {
    // The capture search alone, with no table, so that no earlier search colours the line.
    const int table_on = search_switches[SWITCH_TABLE].on;
    search_switches[SWITCH_TABLE].on = 0;
    limits = FullLimits();
    hooks = FullHooks{};
    stopping = false;
    SetUpRoot(0);  // the evaluation's own view, whatever earlier searches learnt
    Quiesce(-FULL_INFINITE, FULL_INFINITE, 0);
    search_switches[SWITCH_TABLE].on = table_on;
    const int length = line_length[0] < capacity ? line_length[0] : capacity;
    for (int i = 0; i < length; ++i) pv[i] = line[0][i];
    return length;
}

int FullQuietLine(Move* pv, int capacity) {
    if (!full_table_mb) ResizeFullTable(DEFAULT_TABLE_MB);
    return main_search.QuietLine(pv, capacity);
}
