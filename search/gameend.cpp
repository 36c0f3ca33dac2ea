// search/gameend.cpp: judges whether the game on the board is over, and says how.
#include "search/search.h"

#include <cstdio>

// Mate and stalemate come before both draws, and a repetition before the fifty-move rule.
GameResult JudgeGame() {
    ply = 0;
    GenerateMoves();
    int legal = 0;
    for (int i = first_move[0]; i < move_end[0] && !legal; ++i)
        if (MakeMove(move_list[i].move)) {
            TakeBack();
            legal = 1;
        }
    if (!legal) {
        // A side without a royal piece is never in check: it is stalemated.
        if (InCheck(side_to_move)) return side_to_move == BLACK ? WHITE_MATES : BLACK_MATES;
        return STALEMATE;
    }
    // Three earlier positions equal to this one: it stands on the board for the fourth time.
    if (CountRepetitions() == 3) return REPETITION_DRAW;
    if (fifty >= 100) return FIFTY_MOVE_DRAW;
    return GAME_GOES_ON;
}

const char* ResultLine(GameResult result) {
    switch (result) {
        case WHITE_MATES: return "1-0 {-White mates-}\n";
        case BLACK_MATES: return "0-1 {-Black mates-}\n";
        case STALEMATE: return "1/2-1/2 {-Stalemate-}\n";
        case REPETITION_DRAW: return "1/2-1/2 {Draw by repetition}\n";
        case FIFTY_MOVE_DRAW: return "1/2-1/2 {Draw by fifty move rule}\n";
        default: return "";
    }
}

int CheckGameEnd() {
    const GameResult result = JudgeGame();
    if (result == GAME_GOES_ON) return 0;
    printf("%s", ResultLine(result));
    return 1;
}
