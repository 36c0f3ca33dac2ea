// tools/selfplay/selfplay.cpp: the random start and the game loop, on the board's game line.
#include "tools/selfplay/selfplay.h"

#include "search/fullsearch.h"

// The line from start on the board, every move on the game line, so that the judge sees it all.
static void SetUpLine(const Position& start, const std::vector<Move>& moves) {
    PlacePosition(start);
    for (const Move move : moves) PlayGameMove(move);
}

Move PickAnyMove(const Position&, const std::vector<Move>& legal, SelfPlayRandom& random) {
    return legal[random() % legal.size()];
}

bool PlayRandomPlies(const Position& start, int min_plies, int max_plies, MovePicker pick, SelfPlayRandom& random,
                     std::vector<Move>* moves) {
    const int plies = min_plies + int(random() % uint64_t(max_plies - min_plies + 1));
    moves->clear();
    SetUpLine(start, *moves);
    for (int i = 0; i < plies; ++i) {
        const std::vector<Move> legal = ListLegalMoves();
        if (legal.empty()) return false;
        Position position;
        PositionFromBoard(&position);
        const Move move = pick(position, legal, random);
        SetUpLine(start, *moves);
        if (PlayGameMove(move) != MOVE_PLAYED) return false;
        moves->push_back(move);
        if (FullJudgeGame() != GAME_GOES_ON) return false;
    }
    return true;
}

// The search's move and its score of the board, from the side to move.
static Move SearchBoard(int64_t nodes, int* score) {
    FullLimits limits;
    limits.nodes = nodes;
    const FullResult result = FullThink(limits, FullHooks{});
    *score = result.depth ? result.score : 0;
    return result.move;
}

int RandomLevelStart(const RandomStartOptions& options, SelfPlayRandom& random) {
    NewGame(0);
    Position initial;
    PositionFromBoard(&initial);
    initial.move_number = 1;
    std::vector<Move> moves;
    for (;;) {
        if (!PlayRandomPlies(initial, options.min_plies, options.max_plies, PickAnyMove, random, &moves)) continue;
        FullNewGame();
        int score = 0;
        if (options.level_nodes) SearchBoard(options.level_nodes, &score);
        if (score <= -options.level_window || score >= options.level_window) continue;
        Position position;
        PositionFromBoard(&position);
        PlacePosition(position);
        return int(moves.size());
    }
}

double PlaySelfPlayGame(const SelfPlayOptions& options, SelfPlayRandom& random, const PositionSeen& seen) {
    int lopsided = 0;
    for (int played = 0;; ++played) {
        // 1. The rules first, then the length of the game.
        const GameResult verdict = FullJudgeGame();
        if (verdict != GAME_GOES_ON) return verdict == WHITE_MATES ? 1.0 : verdict == BLACK_MATES ? 0.0 : 0.5;
        if (played >= options.max_plies) return 0.5;
        // 2. The search, then the position for the caller.
        int64_t nodes = options.nodes;
        if (options.node_spread)
            nodes +=
                options.nodes * (int64_t(random() % uint64_t(2 * options.node_spread + 1)) - options.node_spread) / 100;
        int score = 0;
        const Move move = SearchBoard(nodes, &score);
        if (!move.id) return 0.5;
        seen({move, score, played});
        // 3. A long run of lopsided scores for one side decides the game.
        const int white_score = side_to_move == WHITE ? score : -score;
        lopsided = white_score > options.adjudicate_score    ? (lopsided > 0 ? lopsided + 1 : 1)
                   : white_score < -options.adjudicate_score ? (lopsided < 0 ? lopsided - 1 : -1)
                                                             : 0;
        if (lopsided >= options.adjudicate_plies) return 1.0;
        if (-lopsided >= options.adjudicate_plies) return 0.0;
        MakeRoomOnGameLine();
        if (PlayGameMove(move) != MOVE_PLAYED) return 0.5;
    }
}
