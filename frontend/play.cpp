// frontend/play.cpp: the game road. A move from the user or the interface goes onto the game line
// here, the engine takes its turn here, and a finished game ends here; the front ends only word it.
#include "board/board.h"
#include "frontend/frontend.h"
#include "search/search.h"

// A finished game is reported in the front end's words; then the front end moves on (the classic
// ones to a new game).
static int EndIfOver(const FrontEnd& front) {
    const GameResult result = front.judge();
    if (result == GAME_GOES_ON) return 0;
    front.report_result(result);
    front.game_over();
    return 1;
}

TypedMove PlayTypedMove(int from, int to, char letter, const FrontEnd& front) {
    const int index = FindListedMove(from, to, letter);
    if (index < 0) return MOVE_NOT_LISTED;
    if (!GameLineHasRoom()) return MOVE_LINE_FULL;
    if (!MakeMove(move_list[index].move)) return MOVE_LEAVES_CHECK;
    ply = 0;
    EndIfOver(front);
    return MOVE_PLAYED;
}

void EngineTurn(const FrontEnd& front) {
    if (EndIfOver(front)) return;
    if (!GameLineHasRoom()) {
        front.line_full();
        return;
    }
    const Move move = front.choose_move();
    if (move.id == 0) {
        front.no_move();
        return;
    }
    front.announce_move(move);
    MakeMove(move);
    ply = 0;
    EndIfOver(front);
}
