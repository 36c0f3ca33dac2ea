// board/game.cpp: the game line between searches: moves played onto it and taken back, whether the
// side to move can move, how often a position came up, and the judges of a finished game. A search
// leaves ply as it found it, so between searches ply is 0; only this room resets it after a move.
#include "board/board.h"

#include <cstdlib>
#include <cstring>
#include <vector>

static const char SOURCE_NAME[] = "board/game.cpp";

void CheckGameLevel() {
#ifdef OSTREVANGLEN_KEY_CHECK
    if (!CHECK(ply == 0)) exit(1);
#endif
}

// A game longer than the line: the moves before the records the rules still read, and where they began.
struct DroppedMoves {
    std::vector<Move> moves;
    Position origin;
};
static DroppedMoves dropped;

void ForgetDroppedMoves() { dropped.moves.clear(); }

int GamePly() { return hply + int(dropped.moves.size()); }

// Each move onto the line, with room made for it by dropping older records where the line is full.
static void Replay(const std::vector<Move>& moves) {
    for (const Move move : moves) {
        MakeRoomOnGameLine();
        MakeMove(move);
        ply = 0;
    }
}

void MakeRoomOnGameLine() {
    if (GameLineHasRoom()) return;
    // Repetitions look back to the last capture or pawn move, and from the hundredth ply on the
    // fifty-move rule decides anyway: older records are only kept for take-backs, as moves.
    const int count = hply - first_record;
    int keep = fifty < 100 ? fifty : 100;
    if (keep > count) keep = count;
    if (keep == count) return;
    if (dropped.moves.empty()) {
        std::vector<Move> moves;
        for (int i = first_record; i < hply; ++i) moves.push_back(history[i].move);
        while (hply > first_record) TakeBack();
        ply = 0;
        PositionFromBoard(&dropped.origin);
        dropped.origin.move_number = hply + 1;
        for (const Move move : moves) {
            MakeMove(move);
            ply = 0;
        }
    }
    for (int i = first_record; i < hply - keep; ++i) dropped.moves.push_back(history[i].move);
    memmove(static_cast<void*>(history), history + hply - keep, size_t(keep) * sizeof(HistoryRecord));
    hply = keep;
    first_record = 0;
    if (clear_dated_tables) clear_dated_tables();
}

TypedMove PlayGameMove(Move move) {
    CheckGameLevel();
    if (!GameLineHasRoom()) return MOVE_LINE_FULL;
    if (!MakeMove(move)) return MOVE_LEAVES_CHECK;
    ply = 0;
    return MOVE_PLAYED;
}

TypedMove PlayListedMove(int from, int to, char letter) {
    const int index = FindListedMove(from, to, letter);
    if (index < 0) return MOVE_NOT_LISTED;
    return PlayGameMove(move_list[index].move);
}

void TakeBackGameMove() {
    CheckGameLevel();
    if (hply == first_record && !dropped.moves.empty()) {
        // Past the records the line keeps: the game again from where it began, all but its last move.
        const DroppedMoves all = dropped;
        PlacePosition(all.origin);
        Replay(std::vector<Move>(all.moves.begin(), all.moves.end() - 1));
        return;
    }
    TakeBack();
    ply = 0;
}

std::vector<Move> ListLegalMoves() {
    std::vector<Move> moves;
    GenerateMoves();
    for (int i = first_move[ply]; i < move_end[ply]; ++i)
        if (IsLegalMove(move_list[i].move)) moves.push_back(move_list[i].move);
    return moves;
}

int HasLegalMove() {
    GenerateMoves();
    for (int i = first_move[ply]; i < move_end[ply]; ++i)
        if (MakeMove(move_list[i].move)) {
            TakeBack();
            return 1;
        }
    return 0;
}

void SaveGameTo(SavedGame* game) {
    PositionFromBoard(&game->position);
    game->line = hply;
    game->first = first_record;
    memcpy(game->records, history, sizeof(HistoryRecord) * size_t(hply));
}

void RestoreGameFrom(const SavedGame& game) {
    PositionToBoard(game.position);
    hply = game.line;
    memcpy(history, game.records, sizeof(HistoryRecord) * size_t(hply));
    RefreshPosition();
    first_record = game.first;
}

static SavedGame saved;
static DroppedMoves saved_dropped;

void SaveGame() {
    SaveGameTo(&saved);
    saved_dropped = dropped;
}

void RestoreGame() {
    RestoreGameFrom(saved);
    dropped = saved_dropped;
}

int CountRepetitions() {
    if (fifty <= 3) return 0;
    int tally[64] = {0};
    int differences = 0, repetitions = 0;
    int lowest = hply - fifty - 1;
    if (lowest < first_record) lowest = first_record;
    for (int i = hply - 1; i >= lowest; --i) {
        const int from = history[i].move.from(), to = history[i].move.to();
        differences += ++tally[from] == 0 ? -1 : 1;
        differences += --tally[to] == 0 ? -1 : 1;
        if (differences == 0) ++repetitions;
    }
    return repetitions;
}

// Only every other record can hold the same side to move, and the one before the last move never
// equals this position: a move changes the board, and a pass keeps a record of its own.
int KeyRepetitions(int since, int* recent) {
    int lowest = hply - fifty;
    if (lowest < first_record) lowest = first_record;
    int count = 0;
    *recent = 0;
    for (int i = hply - 2; i >= lowest; i -= 2)
        if (history[i].key == board_key) {
            ++count;
            if (i >= since) ++*recent;
        }
    return count;
}

// A side without a royal piece is never in check: without a move it is stalemated.
static GameResult MateOrStalemate() {
    CheckGameLevel();
    if (HasLegalMove()) return GAME_GOES_ON;
    if (InCheck(side_to_move)) return side_to_move == BLACK ? WHITE_MATES : BLACK_MATES;
    return STALEMATE;
}

GameResult JudgeGame() {
    if (const GameResult result = MateOrStalemate()) return result;
    // Three earlier positions equal to this one: it stands on the board for the fourth time.
    if (CountRepetitions() == 3) return REPETITION_DRAW;
    if (fifty >= 100) return FIFTY_MOVE_DRAW;
    return GAME_GOES_ON;
}

GameResult FullJudgeGame() {
    if (const GameResult result = MateOrStalemate()) return result;
    if (fifty >= 100) return FIFTY_MOVE_DRAW;
    // The third time the same position, with the same side to move and the same rights, stands on the board.
    int recent = 0;
    if (KeyRepetitions(hply, &recent) >= 2) return REPETITION_DRAW;
    if (__builtin_popcountll(occupied_bits) == 2) return INSUFFICIENT_MATERIAL;  // two royal pieces alone never mate
    return GAME_GOES_ON;
}
