// search/gameend.cpp: judges whether the game on the board is over, and says how.
#include "search/search.h"

#include <cstdio>

int CheckGameEnd() {
    ply = 0;
    GenerateMoves();
    int legal = 0;
    for (int i = first_move[0]; i < move_end[0] && !legal; ++i)
        if (MakeMove(move_list[i].move)) {
            TakeBack();
            legal = 1;
        }
    if (!legal) {
        if (InCheck(side_to_move))
            printf(side_to_move == BLACK ? "1-0 {-White mates-}\n" : "0-1 {-Black mates-}\n");
        else
            printf("1/2-1/2 {-Stalemate-}\n");
        return 1;
    }
    if (CountRepetitions() == 3) {
        printf("1/2-1/2 {Draw by repetition}\n");
        return 1;
    }
    if (fifty >= 100) {
        printf("1/2-1/2 {Draw by fifty move rule}\n");
        return 1;
    }
    return 0;
}
