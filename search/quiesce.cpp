// search/quiesce.cpp: capture sequences below the horizon, until standing pat is best.
#include "eval/eval.h"
#include "search/search.h"

// Quiesce takes the static score and hands it to SearchCaptures, which plays the captures and
// calls Quiesce back for the other side, until depth, ply or captures run out or the static score
// reaches beta. SelectMove orders the captures one at a time, so a cutoff saves sorting the rest.
int64_t qnodes = 0;
int max_qdepth = 0;

void SelectMove(int index) {
    const int end = move_end[ply];
    // Entries scored -20000 or lower never displace the one at index; ties keep the earlier entry.
    int best = -20000, candidate = index;
    for (int j = index; j < end; ++j)
        if (move_list[j].score > best) {
            best = move_list[j].score;
            candidate = j;
        }
    if (candidate != index) {
        const MoveEntry swap = move_list[index];
        move_list[index] = move_list[candidate];
        move_list[candidate] = swap;
    }
}

int SearchCaptures(int alpha, int beta, int stand_pat, int child_depth) {
    if (stand_pat >= beta) return beta;
    int best = stand_pat > alpha ? stand_pat : alpha;
    GenerateCaptures();
    for (int i = first_move[ply]; i < move_end[ply]; ++i) {
        SelectMove(i);
        if (!MakeMove(move_list[i].move)) continue;
        if (ply > max_qdepth) max_qdepth = ply;
        // With alpha 10, beta 50 and stand_pat 30, the child searches -50 to -30.
        const int score = -Quiesce(-beta, -best, child_depth);
        TakeBack();
        if (score >= beta) return beta;
        if (score > best) best = score;
    }
    return best;
}

int Quiesce(int alpha, int beta, int depth) {
    ++qnodes;
    if (level_watched && LevelStops()) return 0;
    const int stand_pat = Evaluate();
    // The last ply of the tables is a horizon too: no captures are generated there.
    if (depth <= 0 || ply >= MAX_PLY - 1) return stand_pat;
    if (ply > max_qdepth) max_qdepth = ply;
    return SearchCaptures(alpha, beta, stand_pat, depth - 1);
}
