// search/fullsearch.cpp: the full search beside the classic Think: iterative deepening with
// aspiration windows, a principal-variation search with pruning, and a capture search below it.
#include "search/fullsearch.h"

#include "eval/eval.h"
#include "search/search.h"

#include <cmath>
#include <cstring>

FullFeature full_features[FEATURE_COUNT] = {
    {"table", 1},   {"aspiration", 1}, {"pvs", 1},          {"nullmove", 1}, {"lmr", 1},     {"checkext", 1},
    {"futility", 1}, {"rfp", 1},        {"lmp", 1},          {"see", 1},      {"iir", 1},      {"killers", 1}, {"history", 1},
};
void (*full_report)(const FullInfo&) = nullptr;
int (*full_poll)() = nullptr;
int64_t full_nodes = 0;

static const int POLL_INTERVAL = 512;  // nodes between looks at the clock and the poll hook
static const int DEFAULT_TABLE_MB = 16;
// Below this many capture plies only recaptures are tried: masses of pawns that can take each
// other would otherwise spread the capture search without end.
static const int QUIESCE_SPREAD = 4;

// One search's state: its limits, whether it must stop, and what each ply knows.
static FullLimits limits_now;
static uint32_t start_ticks;
static int stopping;
static int root_hply;
static int ply_limit;
static int seldepth;
static Move line[PLY_CAPACITY][PLY_CAPACITY];
static int line_length[PLY_CAPACITY];
static int8_t checked_at[PLY_CAPACITY];  // whether the side to move at that ply stands in check
static Move move_at[PLY_CAPACITY];       // the move that led to the ply; 0 for a pass
static int lmr_reduction[64][64];
static int root_depth;

static inline int Feature(int index) { return full_features[index].on; }

int SetFullFeature(const char* name, int on) {
    if (!strcmp(name, "all")) {
        for (FullFeature& feature : full_features) feature.on = on;
        return 1;
    }
    for (FullFeature& feature : full_features)
        if (!strcmp(feature.name, name)) {
            feature.on = on;
            return 1;
        }
    return 0;
}

int SetFullFeatures(const char* text) {
    char word[32];
    int length = 0;
    for (const char* p = text;; ++p) {
        if (*p && *p != ' ' && *p != '\t' && *p != ',') {
            if (length + 1 < int(sizeof(word))) word[length++] = *p;
            continue;
        }
        if (length) {
            word[length] = 0;
            const int off = word[0] == '-', sign = word[0] == '-' || word[0] == '+';
            if (!SetFullFeature(word + sign, !off)) return 0;
            length = 0;
        }
        if (!*p) return 1;
    }
}

void FullNewGame() {
    ClearFullTable();
    ClearFullHistory();
}

// Checks the clock and the hook only every POLL_INTERVAL nodes; the node limit is exact.
static inline int MustStop() {
    if (stopping) return 1;
    if (limits_now.nodes && full_nodes >= limits_now.nodes) return stopping = 1;
    if (full_nodes % POLL_INTERVAL) return 0;
    if (full_poll && full_poll()) return stopping = 1;
    if (!limits_now.infinite && limits_now.hard_ms && int64_t(GetTicks() - start_ticks) >= limits_now.hard_ms)
        stopping = 1;
    return stopping;
}

static inline int StaticScore() {
    const int score = FullEvaluate();
    return score > FULL_EVAL_LIMIT ? FULL_EVAL_LIMIT : score < -FULL_EVAL_LIMIT ? -FULL_EVAL_LIMIT : score;
}

// A position seen before with the same side to move: a draw when it came up after the root
// (the side that repeated can repeat again) or twice before in the game line.
static int IsRepetition() {
    int lowest = hply - fifty;
    if (lowest < first_record) lowest = first_record;
    int seen = 0;
    for (int i = hply - 4; i >= lowest; i -= 2)
        if (history[i].key == board_key && (i >= root_hply || ++seen == 2)) return 1;
    return 0;
}

static int HasLegalMove() {
    GenerateMoves();
    for (int i = first_move[ply]; i < move_end[ply]; ++i)
        if (MakeMove(move_list[i].move)) {
            TakeBack();
            return 1;
        }
    return 0;
}

// The game is drawn here, unless a side that stands in check has no move: that mate comes first.
static int IsDrawn() {
    if (IsRepetition()) return 1;
    return fifty >= 100 && (!checked_at[ply] || HasLegalMove());
}

// A pass keeps its own record, so that repetitions never look across it.
static void MakePass() {
    history[hply] = {Move{0}, EMPTY, castle_rights, ep_square, fifty, board_key};
    board_key ^= side_key ^ ep_keys[ep_square] ^ ep_keys[NO_SQUARE];
    ep_square = NO_SQUARE;
    fifty = 0;
    side_to_move ^= 1;
    opponent ^= 1;
    ++ply;
    ++hply;
}

static void TakeBackPass() {
    --ply;
    --hply;
    side_to_move ^= 1;
    opponent ^= 1;
    ep_square = history[hply].ep;
    fifty = history[hply].fifty;
    board_key = history[hply].key;
}

// A side left with its royal piece, pawns and perhaps one commoner may have to spoil its position
// with every move: it never passes. The royal piece jumps like a knight and cannot lose a tempo.
static int MayPass() {
    const uint64_t* pieces = piece_bits[side_to_move];
    if (pieces[BISHOP] | pieces[ROOK] | pieces[QUEEN]) return 1;
    return __builtin_popcountll(pieces[COMMONER]) >= 2;
}

static inline void ExtendLine(Move move) {
    line[ply][ply] = move;
    for (int j = ply + 1; j < line_length[ply + 1]; ++j) line[ply][j] = line[ply + 1][j];
    line_length[ply] = line_length[ply + 1];
}

// Makes a move and records what the child needs: whether it stands in check and how it was reached.
static inline int Enter(Move move) {
    if (!MakeMove(move)) return 0;
    PrefetchFullTable();
    checked_at[ply] = int8_t(InCheck(side_to_move));
    move_at[ply] = move;
    line_length[ply] = ply;
    if (ply > seldepth) seldepth = ply;
    return 1;
}

int FullQuiesce(int alpha, int beta, int depth) {
    // 1. Count the node, stop when told, and end the line at the deepest ply.
    if (stopping) return 0;
    ++full_nodes;
    line_length[ply] = ply;
    if (MustStop()) return 0;
    const int in_check = checked_at[ply];
    if (ply >= ply_limit) return StaticScore();

    // 2. The table, at depth 0.
    FullHit hit = {Move{0}, 0, 0, BOUND_NONE};
    if (Feature(FEATURE_TABLE) && ProbeFullTable(&hit)) {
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
        GenerateCaptures();
        // A push to the last rank is worth a look too.
        const uint64_t pawns = piece_bits[side_to_move][PAWN] & (side_to_move == WHITE ? 0x00FF000000000000ull : 0xFF00ull);
        for (uint64_t p = pawns; p; p &= p - 1) {
            const int from = LowestSquare(p), to = side_to_move == WHITE ? from + 8 : from - 8;
            if (board[to].piece == EMPTY) {
                move_list[move_end[ply]++] = {PackMove(from, to, QUEEN, MOVE_PAWN | MOVE_PROMOTE), 0};
                first_move[ply + 1] = move_end[ply];
            }
        }
        ScoreFullCaptures(hit.move);
    } else {
        GenerateMoves();
        ScoreFullMoves(hit.move);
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
            if (Feature(FEATURE_SEE) && move_list[i].score < 0) break;  // the losing captures, and nothing after them
            if (Feature(FEATURE_FUTILITY) && !(move.flags() & MOVE_PROMOTE)) {
                const int victim = (move.flags() & MOVE_EN_PASSANT) ? int(PAWN) : int(board[move.to()].piece);
                if (stand_pat + piece_value[victim] + 200 <= alpha) continue;
            }
        }
        if (!Enter(move)) continue;
        ++legal;
        // Only an evasion can be quiet here, and only after one can the game be drawn.
        const int score = IsQuiet(move) && !(move.flags() & MOVE_PAWN) && IsDrawn() ? 0 : -FullQuiesce(-beta, -alpha, depth - 1);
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
    if (Feature(FEATURE_TABLE)) {
        const int bound = best >= beta ? BOUND_LOWER : best > original_alpha ? BOUND_EXACT : BOUND_UPPER;
        StoreFullTable(best_move, best, 0, bound);
    }
    return best;
}

int FullSearch(int alpha, int beta, int depth) {
    // 1. The horizon, draws, and a line that cannot grow.
    if (stopping) return 0;
    const int in_check = checked_at[ply];
    line_length[ply] = ply;
    if (ply > 0 && IsDrawn()) {
        ++full_nodes;
        return 0;
    }
    if (depth <= 0) return FullQuiesce(alpha, beta, 0);
    ++full_nodes;
    if (MustStop()) return 0;
    if (ply >= ply_limit) return StaticScore();
    const int pv_node = beta - alpha > 1;

    // 2. Mate-distance pruning: no line from here beats a mate already in hand.
    if (ply > 0) {
        if (alpha < ply - FULL_MATE) alpha = ply - FULL_MATE;
        if (beta > FULL_MATE - ply - 1) beta = FULL_MATE - ply - 1;
        if (alpha >= beta) return alpha;
    }

    // 3. The table: a deep enough bound ends a node off the principal variation.
    FullHit hit = {Move{0}, 0, 0, BOUND_NONE};
    if (Feature(FEATURE_TABLE) && ProbeFullTable(&hit) && !pv_node && hit.depth >= depth) {
        if ((hit.bound == BOUND_EXACT) || (hit.bound == BOUND_LOWER && hit.score >= beta) ||
            (hit.bound == BOUND_UPPER && hit.score <= alpha))
            return hit.score;
    }

    // 4. Prunings from the static score: far above beta, or a pass that still holds beta.
    const int static_score = in_check ? -FULL_INFINITE : StaticScore();
    if (!pv_node && !in_check && ply > 0) {
        if (Feature(FEATURE_REVERSE_FUTILITY) && depth <= 6 && static_score - 90 * depth >= beta &&
            beta > -FULL_MATE_BOUND && beta < FULL_MATE_BOUND)
            return static_score;
        if (Feature(FEATURE_NULL_MOVE) && depth >= 2 && static_score >= beta && move_at[ply].id != 0 && MayPass() &&
            beta < FULL_MATE_BOUND && ply + 2 < ply_limit) {
            int reduction = 3 + depth / 4 + ((static_score - beta) / 200 < 2 ? (static_score - beta) / 200 : 2);
            first_move[ply + 1] = first_move[ply];
            MakePass();
            checked_at[ply] = 0;
            move_at[ply] = Move{0};
            const int score = -FullSearch(-beta, -beta + 1, depth - 1 - reduction);
            TakeBackPass();
            if (stopping) return 0;
            if (score >= beta) return score >= FULL_MATE_BOUND ? beta : score;
        }
    }

    // 5. All moves, the table's first. Without one, a deep node is searched a ply shallower.
    if (hit.move.id == 0 && depth >= 4 && Feature(FEATURE_IIR)) --depth;
    GenerateMoves();
    ScoreFullMoves(hit.move);

    // 6. The move loop: principal-variation search, late quiet moves reduced or left out.
    const int original_alpha = alpha;
    int best = -FULL_INFINITE, legal = 0, quiets_tried = 0;
    Move best_move = {0};
    Move tried[64];
    const int futile = Feature(FEATURE_FUTILITY) && !pv_node && !in_check && depth <= 3 &&
                       static_score + 120 * depth + 60 <= alpha;
    for (int i = first_move[ply]; i < move_end[ply]; ++i) {
        PickFullMove(i);
        const Move move = move_list[i].move;
        const int quiet = IsQuiet(move);
        if (!Enter(move)) continue;
        const int gives_check = checked_at[ply];
        ++legal;
        if (legal > 1 && quiet && !gives_check && best > -FULL_MATE_BOUND) {
            if (futile ||
                (Feature(FEATURE_LATE_MOVE_PRUNING) && !pv_node && !in_check && depth <= 4 &&
                 quiets_tried >= 3 + depth * depth)) {
                TakeBack();
                continue;
            }
        }
        const int extension = Feature(FEATURE_CHECK_EXTENSION) && gives_check && ply < 2 * root_depth ? 1 : 0;
        const int new_depth = depth - 1 + extension;
        int score;
        if (legal == 1 || !Feature(FEATURE_PVS)) {
            score = -FullSearch(-beta, -alpha, new_depth);
        } else {
            int reduction = 0;
            if (Feature(FEATURE_LMR) && depth >= 3 && quiet && !in_check && !gives_check && legal > 2 &&
                move_list[i].score < ORDER_KILLER) {
                reduction = lmr_reduction[depth < 63 ? depth : 63][legal < 63 ? legal : 63];
                if (pv_node && reduction > 0) --reduction;
                if (reduction > new_depth - 1) reduction = new_depth - 1;
                if (reduction < 0) reduction = 0;
            }
            score = -FullSearch(-alpha - 1, -alpha, new_depth - reduction);
            if (score > alpha && reduction) score = -FullSearch(-alpha - 1, -alpha, new_depth);
            if (score > alpha && score < beta) score = -FullSearch(-beta, -alpha, new_depth);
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
                    if (quiet) RewardQuiet(move, depth, tried, (quiets_tried < 64 ? quiets_tried : 64) - 1);
                    break;
                }
            }
        }
    }

    // 7. No legal move: mate, the nearer the better for the winner, or stalemate.
    if (!legal) return in_check ? ply - FULL_MATE : 0;

    // 8. Store the result with its bound and move.
    if (Feature(FEATURE_TABLE)) {
        const int bound = best >= beta ? BOUND_LOWER : best > original_alpha ? BOUND_EXACT : BOUND_UPPER;
        StoreFullTable(best_move, best, depth, bound);
    }
    return best;
}

struct RootMove {
    Move move;
    int score;
};
static RootMove root_moves[MAX_PLY_MOVES];
static int root_count;

static void InitReductions() {
    for (int depth = 0; depth < 64; ++depth)
        for (int moves = 0; moves < 64; ++moves)
            lmr_reduction[depth][moves] =
                depth && moves ? int(0.75 + std::log(double(depth)) * std::log(double(moves)) / 2.25) : 0;
}

static void Report(int depth, int score, const Move* pv, int pv_length) {
    if (!full_report) return;
    const FullInfo info = {depth, seldepth, score, full_nodes, GetTicks() - start_ticks, FullHashfull(), pv, pv_length};
    full_report(info);
}

// One pass over the root moves in a window. A move that lifts alpha is the iteration's best so far
// and goes to the front, so that the next pass and the next iteration try it first.
static int SearchRoot(int depth, int alpha, int beta, Move* iteration_best) {
    int best = -FULL_INFINITE;
    for (int i = 0; i < root_count; ++i) {
        const Move move = root_moves[i].move;
        Enter(move);
        const int extension = Feature(FEATURE_CHECK_EXTENSION) && checked_at[1] ? 1 : 0;
        const int new_depth = depth - 1 + extension;
        int score;
        if (i == 0 || !Feature(FEATURE_PVS)) {
            score = -FullSearch(-beta, -alpha, new_depth);
        } else {
            score = -FullSearch(-alpha - 1, -alpha, new_depth);
            if (score > alpha && score < beta) score = -FullSearch(-beta, -alpha, new_depth);
        }
        TakeBack();
        if (stopping) break;
        root_moves[i].score = score;
        if (score <= best) continue;
        best = score;
        if (score <= alpha) continue;
        alpha = score;
        *iteration_best = move;
        ExtendLine(move);
        const RootMove chosen = root_moves[i];
        memmove(static_cast<void*>(root_moves + 1), root_moves, size_t(i) * sizeof(RootMove));
        root_moves[0] = chosen;
        if (score >= beta) break;
    }
    return best;
}

// The reply the line expects, if it is legal after the best move.
static Move PonderMove(Move best, const Move* pv, int pv_length) {
    Move ponder = {0};
    if (!MakeMove(best)) return ponder;
    Move expected = pv_length >= 2 ? pv[1] : Move{0};
    FullHit hit;
    if (!expected.id && ProbeFullTable(&hit)) expected = hit.move;
    if (expected.id) {
        GenerateMoves();
        for (int i = first_move[ply]; i < move_end[ply]; ++i)
            if (move_list[i].move.id == expected.id && IsLegalMove(expected)) ponder = expected;
    }
    TakeBack();
    return ponder;
}

Move FullThink(const FullLimits& limits, Move* ponder_move) {
    // 1. A fresh search: the table and the history carry over from the last move, halved.
    static int reductions_ready = 0;
    if (!reductions_ready) {
        InitReductions();
        InitFullEval();
    }
    reductions_ready = 1;
    start_ticks = GetTicks();
    limits_now = limits;
    stopping = 0;
    full_nodes = 0;
    seldepth = 0;
    if (!full_table_mb) ResizeFullTable(DEFAULT_TABLE_MB);
    AgeFullTable();
    for (auto& side : full_history)
        for (auto& row : side)
            for (int32_t& entry : row) entry /= 2;
    for (auto& pair : full_killers) pair[0] = pair[1] = Move{0};
    ply = 0;
    root_hply = hply;
    ply_limit = HISTORY_CAPACITY - 2 - hply < FULL_MAX_PLY ? HISTORY_CAPACITY - 2 - hply : FULL_MAX_PLY;
    checked_at[0] = int8_t(InCheck(side_to_move));
    if (ponder_move) *ponder_move = Move{0};

    // 2. The legal moves in their first order; the first is played if nothing else is known.
    FullHit hit = {Move{0}, 0, 0, BOUND_NONE};
    ProbeFullTable(&hit);
    GenerateMoves();
    ScoreFullMoves(hit.move);
    root_count = 0;
    for (int i = first_move[0]; i < move_end[0]; ++i) {
        PickFullMove(i);
        if (IsLegalMove(move_list[i].move)) root_moves[root_count++] = {move_list[i].move, 0};
    }
    first_move[1] = first_move[0];
    if (!root_count) return Move{0};
    Move best = root_moves[0].move;
    Move best_line[PLY_CAPACITY] = {best};
    int best_length = 1, score = 0;

    // 3. Iterative deepening. A new depth starts only before the soft limit; a stopped one counts
    // only if a move of it was searched through and lifted alpha.
    const int last_depth = limits.depth > 0 && limits.depth < FULL_MAX_DEPTH ? limits.depth : FULL_MAX_DEPTH;
    const int timed = !limits.infinite && (limits.soft_ms || limits.hard_ms);
    for (int depth = 1; depth <= last_depth; ++depth) {
        if (depth > 1 && timed && limits.soft_ms && int64_t(GetTicks() - start_ticks) >= limits.soft_ms) break;
        root_depth = depth;
        Move iteration_best = {0};
        int alpha = -FULL_INFINITE, beta = FULL_INFINITE, delta = 20;
        if (depth >= 4 && Feature(FEATURE_ASPIRATION) && !IsMateScore(score)) {
            alpha = score - delta;
            beta = score + delta;
        }
        int result;
        for (;;) {
            result = SearchRoot(depth, alpha, beta, &iteration_best);
            if (stopping) break;
            if (result <= alpha) {
                iteration_best = Move{0};  // the best is unknown until the lower window is searched
                beta = (alpha + beta) / 2;
                alpha = result - delta < -FULL_MATE_BOUND ? -FULL_INFINITE : result - delta;
            } else if (result >= beta) {
                beta = result + delta > FULL_MATE_BOUND ? FULL_INFINITE : result + delta;
            } else {
                break;
            }
            delta += delta;
        }
        if (stopping) {
            if (iteration_best.id) {
                best = iteration_best;
                best_length = line_length[0];
                memcpy(best_line, line[0], sizeof(Move) * size_t(best_length));
            }
            break;
        }
        score = result;
        best = root_moves[0].move;
        best_length = line_length[0];
        memcpy(best_line, line[0], sizeof(Move) * size_t(best_length));
        if (Feature(FEATURE_TABLE)) StoreFullTable(best, score, depth, BOUND_EXACT);
        Report(depth, score, best_line, best_length);
        // A forced move, or a mate found with plies to spare, needs no more time.
        if (timed && root_count == 1) break;
        if (timed && IsMateScore(score) && depth >= FULL_MATE - (score < 0 ? -score : score) + 4) break;
    }

    // 4. The answer, and the reply to ponder on.
    ply = 0;
    if (ponder_move) *ponder_move = PonderMove(best, best_line, best_length);
    return best;
}

// ---- the quiet position behind a score, for fitting the evaluation ----

int FullQuietLine(Move* pv, int capacity) {
    // The capture search alone, with no table, so that no earlier search colours the line.
    if (!full_table_mb) ResizeFullTable(DEFAULT_TABLE_MB);
    const int table_on = full_features[FEATURE_TABLE].on;
    full_features[FEATURE_TABLE].on = 0;
    limits_now = FullLimits();
    stopping = 0;
    ply = 0;
    root_hply = hply;
    ply_limit = HISTORY_CAPACITY - 2 - hply < FULL_MAX_PLY ? HISTORY_CAPACITY - 2 - hply : FULL_MAX_PLY;
    checked_at[0] = int8_t(InCheck(side_to_move));
    move_at[0] = Move{0};
    FullQuiesce(-FULL_INFINITE, FULL_INFINITE, 0);
    full_features[FEATURE_TABLE].on = table_on;
    const int length = line_length[0] < capacity ? line_length[0] : capacity;
    for (int i = 0; i < length; ++i) pv[i] = line[0][i];
    ply = 0;
    return length;
}
