// tools/tuner/generate.cpp: labelled positions from full mode's self-play and from PGN games.
#include "tools/tuner/tuner.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>
#include <set>

#include "engine/engine.h"
#include "search/fullsearch.h"
#include "tools/match/match.h"

// The search's score of the position on the board, from the side to move.
static Move SearchBoard(int64_t nodes, int* score) {
    FullLimits limits;
    limits.nodes = nodes;
    const FullResult result = FullThink(limits, FullHooks{});
    *score = result.depth ? result.score : 0;
    return result.move;
}

// The quiet end of the capture line from the board, as FEN; empty when it stands in check.
static std::string QuietFen() {
    Move line[PLY_CAPACITY];
    const int length = FullQuietLine(line, PLY_CAPACITY);
    int made = 0;
    while (made < length && MakeMove(line[made])) ++made;
    std::string fen = InCheck(side_to_move) ? "" : BoardFen();
    for (int i = 0; i < made; ++i) TakeBack();
    return fen;
}

static std::vector<Move> LegalBoardMoves() {
    std::vector<Move> moves;
    GenerateMoves();
    for (int i = first_move[0]; i < move_end[0]; ++i)
        if (IsLegalMove(move_list[i].move)) moves.push_back(move_list[i].move);
    return moves;
}

// A few random plies from the start, kept only when the search finds them roughly level.
static void RandomStart(const GenerateOptions& options, std::mt19937& random) {
    for (;;) {
        LoadOnBoard(InitialPosition());
        const int plies = options.random_plies + int(random() % 3) - 1;
        bool playable = true;
        for (int i = 0; i < plies && playable; ++i) {
            const std::vector<Move> moves = LegalBoardMoves();
            playable = !moves.empty() && PlayGameMove(moves[random() % moves.size()]) == MOVE_PLAYED;
        }
        int score = 0;
        if (playable && FullJudgeGame() == GAME_GOES_ON) {
            FullNewGame();
            SearchBoard(options.nodes, &score);
            if (score > -150 && score < 150) {
                // The game line starts here, so that the opening never counts towards a repetition.
                Position position;
                PositionFromBoard(&position);
                LoadOnBoard(position);
                return;
            }
        }
    }
}

static double ResultOf(GameResult result) { return result == WHITE_MATES ? 1.0 : result == BLACK_MATES ? 0.0 : 0.5; }

// Up to per_game of the positions, chosen at random, each once.
static void WriteChosen(std::vector<Sample>& found, const GenerateOptions& options, std::mt19937& random, FILE* out) {
    std::shuffle(found.begin(), found.end(), random);
    std::set<std::string> written;
    for (const Sample& sample : found) {
        if (int(written.size()) >= options.per_game) break;
        if (!written.insert(sample.fen).second) continue;
        fprintf(out, "%s\n", SampleLine(sample).c_str());
    }
}

static void PlayGame(const GenerateOptions& options, const std::string& name, std::mt19937& random, FILE* out) {
    // 1. A varied start, then the engine plays both sides.
    RandomStart(options, random);
    std::vector<Sample> found;
    double result = 0.5;
    int lopsided = 0;
    for (int played = 0;; ++played) {
        // 2. The rules first, then the length of the game and a long run of lopsided scores.
        const GameResult verdict = FullJudgeGame();
        if (verdict != GAME_GOES_ON) {
            result = ResultOf(verdict);
            break;
        }
        if (played >= options.max_plies) break;
        int score = 0;
        const int64_t nodes = options.nodes + options.nodes * int64_t(random() % 21 - 10) / 100;
        const Move move = SearchBoard(nodes, &score);
        const int white_score = side_to_move == WHITE ? score : -score;
        lopsided = white_score > options.adjudicate_score    ? (lopsided > 0 ? lopsided + 1 : 1)
                   : white_score < -options.adjudicate_score ? (lopsided < 0 ? lopsided - 1 : -1)
                                                             : 0;
        if (lopsided >= options.adjudicate_plies || -lopsided >= options.adjudicate_plies) {
            result = lopsided > 0 ? 1.0 : 0.0;
            break;
        }
        // 3. A candidate position: past the opening, not in check, the score no mate.
        if (played >= options.skip_plies && !InCheck(side_to_move) && !IsMateScore(score)) {
            const std::string fen = QuietFen();
            if (!fen.empty()) found.push_back({fen, 0.5, white_score, name});
        }
        if (!move.id || PlayGameMove(move) != MOVE_PLAYED) break;
    }
    for (Sample& sample : found) sample.result = result;
    WriteChosen(found, options, random, out);
}

int GenerateGames(const GenerateOptions& options, const std::string& out_name) {
    FILE* out = fopen(out_name.c_str(), "a");
    if (!out) {
        fprintf(stderr, "cannot write %s\n", out_name.c_str());
        return 0;
    }
    std::mt19937 random(options.seed);
    for (int game = 0; game < options.games; ++game) {
        PlayGame(options, "s" + std::to_string(options.seed) + "g" + std::to_string(game), random, out);
        fflush(out);
    }
    fclose(out);
    return options.games;
}

// The result tag of each game, in order.
static std::vector<std::string> PgnResults(const std::string& pgn_name) {
    std::vector<std::string> results;
    std::ifstream file(pgn_name);
    for (std::string line; std::getline(file, line);)
        if (line.rfind("[Result \"", 0) == 0) results.push_back(line.substr(9, line.find('"', 9) - 9));
    return results;
}

int ReadPgnSamples(const std::string& pgn_name, const GenerateOptions& options, const std::string& out_name) {
    const std::vector<std::vector<std::string>> games = ReadPgnGames(pgn_name);
    const std::vector<std::string> results = PgnResults(pgn_name);
    if (games.size() != results.size()) {
        fprintf(stderr, "%s: %zu games but %zu result tags\n", pgn_name.c_str(), games.size(), results.size());
        return 0;
    }
    FILE* out = fopen(out_name.c_str(), "a");
    if (!out) {
        fprintf(stderr, "cannot write %s\n", out_name.c_str());
        return 0;
    }
    std::mt19937 random(options.seed);
    const std::string base = pgn_name.substr(pgn_name.rfind('/') + 1);
    int read = 0;
    for (size_t g = 0; g < games.size(); ++g) {
        const std::string& tag = results[g];
        if (games[g].empty() || (tag != "1-0" && tag != "0-1" && tag != "1/2-1/2")) continue;
        const double result = tag == "1-0" ? 1.0 : tag == "0-1" ? 0.0 : 0.5;
        // Every position past the opening, then a few of them, each scored by a short search.
        GameLine line;
        StartLine(&line, InitialPosition());
        std::vector<Position> positions;
        for (size_t i = 0; i < games[g].size(); ++i) {
            const uint32_t move = ReadSan(line.position, games[g][i]);
            if (!move) break;
            if (int(i) >= options.skip_plies) positions.push_back(line.position);
            PlayLine(&line, move);
        }
        std::shuffle(positions.begin(), positions.end(), random);
        std::vector<Sample> found;
        const std::string name = base + "-" + std::to_string(g);
        for (const Position& position : positions) {
            if (int(found.size()) >= 2 * options.per_game) break;
            LoadOnBoard(position);
            if (InCheck(side_to_move)) continue;
            FullNewGame();
            int score = 0;
            SearchBoard(options.nodes, &score);
            if (IsMateScore(score)) continue;
            const std::string fen = QuietFen();
            if (!fen.empty()) found.push_back({fen, result, side_to_move == WHITE ? score : -score, name});
        }
        WriteChosen(found, options, random, out);
        ++read;
    }
    fclose(out);
    return read;
}
