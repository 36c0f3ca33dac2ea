// board/perft.cpp: counts the leaves of the legal move tree, walked exactly as the search walks it.
#include "board/board.h"

#include <cinttypes>
#include <cstdio>

// Generation at ply p writes first_move[p + 1], and the game line needs one record per ply.
int depth_ceiling = MAX_PLY - 2;

uint64_t Perft(int depth) {
    if (depth <= 0) return 1;
    GenerateMoves();
    uint64_t leaves = 0;
    for (int i = first_move[ply]; i < move_end[ply]; ++i) {
        if (!MakeMove(move_list[i].move)) continue;
        leaves += depth == 1 ? 1 : Perft(depth - 1);
        TakeBack();
    }
    return leaves;
}

int PerftDivide(int depth) {
    if (depth > depth_ceiling || hply + depth > HISTORY_SIZE) {
        printf("Perft depth %d is refused: the search tables hold at most %d plies.\n", depth, depth_ceiling);
        return 0;
    }
    uint64_t total = 1;
    if (depth > 0) {
        total = 0;
        CheckGameLevel();
        GenerateMoves();
        for (int i = first_move[0]; i < move_end[0]; ++i) {
            Move move = move_list[i].move;
            if (!MakeMove(move)) continue;
            uint64_t leaves = Perft(depth - 1);
            TakeBack();
            total += leaves;
            printf("%s: %" PRIu64 "\n", MoveToText(move), leaves);
        }
    }
    printf("\nNodes searched: %" PRIu64 "\n\n", total);
    return 1;
}
