// frontend/play.cpp: the game road. A move from the user or the interface goes onto the game line
// here, the engine takes its turn here, and a finished game ends here, in each front end's words.
#include "board/board.h"
#include "frontend/frontend.h"
#include "search/search.h"

#include <cstdio>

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
    const TypedMove played = PlayListedMove(from, to, letter);
    if (played == MOVE_PLAYED) EndIfOver(front);
    return played;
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
    PlayGameMove(move);
    EndIfOver(front);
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

const char* FullResultLine(GameResult result) {
    switch (result) {
        case WHITE_MATES: return "1-0 {White mates}";
        case BLACK_MATES: return "0-1 {Black mates}";
        case STALEMATE: return "1/2-1/2 {Stalemate}";
        case REPETITION_DRAW: return "1/2-1/2 {Draw by repetition}";
        case FIFTY_MOVE_DRAW: return "1/2-1/2 {Draw by fifty move rule}";
        case INSUFFICIENT_MATERIAL: return "1/2-1/2 {Insufficient material}";
        default: return "";
    }
}
