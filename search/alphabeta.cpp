// search/alphabeta.cpp: the fixed-depth negamax search with its principal variation.
#include "eval/eval.h"
#include "search/search.h"

int64_t ABnodes = 0;
int follow_pv = 0;
Move pv[MAX_PLY][MAX_PLY];
int pv_length[MAX_PLY];

// The horizon: the table first, then one level of captures with Quiesce below each, then store.
static int Horizon(int alpha, int beta) {
    const int stored = ProbeTable();
    if (stored != NO_ENTRY) return stored;
    ++qnodes;
    const int stand_pat = Evaluate();
    if (ply > max_qdepth) max_qdepth = ply;
    const int result = SearchCaptures(alpha, beta, stand_pat, QUIESCE_DEPTH);
    if (!level_stopped) StoreTable(result);  // a stopped search's score is not the position's
    return result;
}

int Search(int depth, int alpha, int beta) {
    // 1. Count the node; the line from here is empty until a move raises alpha.
    ++ABnodes;
    pv_length[ply] = ply;
    if (level_watched && LevelStops()) return 0;

    // 2. Horizon.
    if (depth <= 0) return Horizon(alpha, beta);

    // 3. A repetition is a draw before anything is generated; never at the root.
    if (ply > 0 && CountRepetitions()) return 0;

    // 4. All pseudo-legal moves.
    GenerateMoves();

    // 5. Walk the previous principal variation first.
    if (follow_pv) {
        follow_pv = 0;
        for (int i = first_move[ply]; i < move_end[ply]; ++i)
            if (move_list[i].move.id == pv[0][ply].id) {
                move_list[i].score += PV_BONUS;
                follow_pv = 1;
                break;
            }
    }

    // 6. The move loop, fail-hard.
    int found = 0;
    for (int i = first_move[ply]; i < move_end[ply]; ++i) {
        SelectMove(i);
        const Move move = move_list[i].move;
        if (!MakeMove(move)) continue;
        const int score = -Search(depth - 1, -beta, -alpha);
        TakeBack();
        if (score >= beta) return beta;
        if (score > alpha) {
            alpha = score;
            int& weight = history_score[move.from()][move.to()];
            if (weight < (1 << 30)) weight += depth;  // never overflows, however long the search
            pv[ply][ply] = move;
            for (int j = ply + 1; j < pv_length[ply + 1]; ++j) pv[ply][j] = pv[ply + 1][j];
            pv_length[ply] = pv_length[ply + 1];
        }
        found = 1;
    }

    // 7. The fifty-move rule replaces the searched score, after the loop.
    if (found) return fifty >= 100 ? 0 : alpha;

    // 8. No legal move: mate, the nearer the better for the winner, or stalemate.
    return InCheck(side_to_move) ? ply - MATE_SCORE : 0;
}
