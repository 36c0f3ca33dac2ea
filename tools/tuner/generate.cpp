// tools/tuner/generate.cpp: labelled positions from full mode's self-play and from PGN games.
#include "tools/tuner/tuner.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>

#include "search/fullsearch.h"
#include "tools/match/match.h"
#include "tools/selfplay/selfplay.h"

// The search's score of the position on the board, from the side to move.
static void ScoreBoard(int64_t nodes, int* score) {
    FullLimits limits;
    limits.nodes = nodes;
    const FullResult result = FullThink(limits, FullHooks{});
    *score = result.depth ? result.score : 0;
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

// Up to per_game of the positions, chosen at random, each once; a game's lines go in together.
static bool WriteChosen(std::vector<Sample>& found, const GenerateOptions& options, SelfPlayRandom& random, FILE* out) {
    std::shuffle(found.begin(), found.end(), random);
    std::set<std::string> written;
    std::string text;
    for (const Sample& sample : found) {
        if (int(written.size()) >= options.per_game) break;
        if (!written.insert(sample.fen).second) continue;
        text += SampleLine(sample) + "\n";
    }
    return WriteWholeOrNothing(out, text);
}

// One game from a level start: a candidate is a position past the opening, not in check, its
// score no mate, replaced by the quiet end of its capture line.
static bool PlayGame(const GenerateOptions& options, const std::string& name, SelfPlayRandom& random, FILE* out) {
    RandomStartOptions start;
    start.min_plies = options.random_plies - 1;
    start.max_plies = options.random_plies + 1;
    start.level_nodes = options.nodes;
    RandomLevelStart(start, random);
    SelfPlayOptions play;
    play.nodes = options.nodes;
    play.node_spread = 10;
    play.max_plies = options.max_plies;
    play.adjudicate_score = options.adjudicate_score;
    play.adjudicate_plies = options.adjudicate_plies;
    std::vector<Sample> found;
    const double result = PlaySelfPlayGame(play, random, [&](const SelfPlayPosition& seen) {
        if (seen.played < options.skip_plies || InCheck(side_to_move) || IsMateScore(seen.score)) return;
        const std::string fen = QuietFen();
        if (!fen.empty()) found.push_back({fen, 0.5, side_to_move == WHITE ? seen.score : -seen.score, name});
    });
    for (Sample& sample : found) sample.result = result;
    return WriteChosen(found, options, random, out);
}

int GenerateGames(const GenerateOptions& options, const std::string& out_name) {
    FILE* out = OpenDataForAppending(out_name);
    if (!out) return -1;
    SelfPlayRandom random(options.seed);
    int game = 0;
    for (; game < options.games; ++game) {
        if (!PlayGame(options, "s" + std::to_string(options.seed) + "g" + std::to_string(game), random, out)) {
            fprintf(stderr, "cannot write %s: %s\n", out_name.c_str(), strerror(errno));
            fclose(out);
            return -1;
        }
        if (!options.progress.empty() && ((game + 1) % 100 == 0 || game + 1 == options.games))
            fprintf(stderr, "%s: %d of %d games\n", options.progress.c_str(), game + 1, options.games);
    }
    if (fclose(out) != 0) {
        fprintf(stderr, "cannot write %s: %s\n", out_name.c_str(), strerror(errno));
        return -1;
    }
    return game;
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
    FILE* out = OpenDataForAppending(out_name);
    if (!out) return -1;
    SelfPlayRandom random(options.seed);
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
            PlacePosition(position);
            if (InCheck(side_to_move)) continue;
            FullNewGame();
            int score = 0;
            ScoreBoard(options.nodes, &score);
            if (IsMateScore(score)) continue;
            const std::string fen = QuietFen();
            if (!fen.empty()) found.push_back({fen, result, side_to_move == WHITE ? score : -score, name});
        }
        if (!WriteChosen(found, options, random, out)) {
            fprintf(stderr, "cannot write %s: %s\n", out_name.c_str(), strerror(errno));
            fclose(out);
            return -1;
        }
        ++read;
    }
    if (fclose(out) != 0) {
        fprintf(stderr, "cannot write %s: %s\n", out_name.c_str(), strerror(errno));
        return -1;
    }
    return read;
}
