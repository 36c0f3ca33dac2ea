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
#include "tools/nnue/record.h"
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

// The records of the net's data: a game is a run of rising plies. From each game up to per_game of the
// positions past skip_plies, each replaced by the quiet end of its capture line and labelled with
// the record's score and the game's result. A record no position can have ends the file's reading.
int ReadRecordSamples(const std::string& data_name, const GenerateOptions& options, const std::string& out_name) {
    FileFault fault;
    FILE* in = OpenRegularFile(data_name.c_str(), &fault);
    if (!in) {
        fprintf(stderr, "%s: %s\n", data_name.c_str(),
                fault == FILE_NOT_REGULAR ? "not a regular file" : strerror(errno));
        return -1;
    }
    char magic[sizeof(PACKED_MAGIC)] = {0};
    if (fread(magic, 1, sizeof(magic), in) != sizeof(magic) || memcmp(magic, PACKED_MAGIC, sizeof(magic))) {
        fprintf(stderr, "%s: not a file of the net's data records\n", data_name.c_str());
        fclose(in);
        return -1;
    }
    FILE* out = OpenDataForAppending(out_name);
    if (!out) {
        fclose(in);
        return -1;
    }
    SelfPlayRandom random(options.seed);
    const std::string base = data_name.substr(data_name.rfind('/') + 1);
    std::vector<Position> positions;
    std::vector<int> scores;
    int games = 0, result = 1, last_ply = -1, failed = 0;
    // One game's chosen positions, labelled and written together.
    auto finish_game = [&]() {
        if (positions.empty()) return;
        std::vector<size_t> order(positions.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::shuffle(order.begin(), order.end(), random);
        std::vector<Sample> found;
        const std::string name = base + "-" + std::to_string(games);
        for (const size_t i : order) {
            if (int(found.size()) >= 2 * options.per_game) break;
            PlacePosition(positions[i]);
            if (InCheck(side_to_move)) continue;
            const std::string fen = QuietFen();
            if (!fen.empty())
                found.push_back({fen, result / 2.0, side_to_move == WHITE ? scores[i] : -scores[i], name});
        }
        failed = failed || !WriteChosen(found, options, random, out);
        positions.clear();
        scores.clear();
        ++games;
    };
    PackedRecord record;
    while (!failed && fread(&record, sizeof(record), 1, in) == 1) {
        Position position;
        int side = 0, ply = 0;
        int record_result = 0;
        if (!UnpackRecord(record, position.cells, &side, &ply, &record_result)) break;
        if (ply <= last_ply) finish_game();
        last_ply = ply;
        result = record_result;
        if (ply < options.skip_plies || IsMateScore(record.score)) continue;
        position.side = side;
        position.castling = 0;
        position.ep = NO_SQUARE;
        position.fifty = 0;
        position.move_number = 1;
        positions.push_back(position);
        scores.push_back(record.score);
    }
    if (!failed) finish_game();
    fclose(in);
    if (fclose(out) != 0 || failed) {
        fprintf(stderr, "cannot write %s: %s\n", out_name.c_str(), strerror(errno));
        return -1;
    }
    return games;
}
