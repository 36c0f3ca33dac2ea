// tools/nnue/datagen.cpp: ostrevanglen-datagen plays the full search against itself at a fixed node
// count a move and writes the quiet positions it met, with the search's score and the game's result.
#include "board/board.h"
#include "eval/eval.h"
#include "engine/engine.h"
#include "search/fullsearch.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

// One position as the trainer reads it: 32 pieces as (kind << 6 | square), kind = colour * 6 +
// piece - 1 and 0xFFFF for none; the score from the side to move; the result from White's side.
struct DataRecord {
    uint16_t pieces[32];
    int16_t score;
    uint16_t ply;
    uint8_t side;
    uint8_t result;  // 0 Black won, 1 drawn, 2 White won
};
static_assert(sizeof(DataRecord) == 70, "the trainer reads 70-byte records");

static const int RESIGN_SCORE = 2500;  // both sides agree the game is won for this many plies
static const int RESIGN_PLIES = 6;
static const int DRAW_PLY = 400;  // a game still going here counts as drawn
static DataRecord RecordPosition(int score) {
    DataRecord record;
    memset(&record, 0xFF, sizeof(record.pieces));
    int count = 0;
    for (int square = 0; square < 64 && count < 32; ++square) {
        const Cell cell = board[square];
        if (cell.piece == EMPTY) continue;
        record.pieces[count++] = uint16_t((cell.colour * 6 + cell.piece - 1) << 6 | square);
    }
    record.score = int16_t(score);
    record.ply = uint16_t(GamePly());
    record.side = uint8_t(side_to_move);
    record.result = 1;
    return record;
}

// A few random legal plies, so that no two games start alike; 0 if the game ended in them.
static int PlayRandomOpening(int plies) {
    for (int i = 0; i < plies; ++i) {
        GenerateMoves();
        std::vector<Move> legal;
        for (int m = first_move[0]; m < move_end[0]; ++m)
            if (IsLegalMove(move_list[m].move)) legal.push_back(move_list[m].move);
        if (legal.empty()) return 0;
        PlayGameMove(legal[size_t(NextRandom()) % legal.size()]);
    }
    return FullJudgeGame() == GAME_GOES_ON;
}

// Plays one game and appends its positions; the number written.
static int PlayGame(int64_t nodes, int random_plies, FILE* out) {
    NewGame(1);
    FullNewGame();
    if (!PlayRandomOpening(random_plies + NextRandom() % 3)) return 0;
    std::vector<DataRecord> records;
    int result = 1, decided = 0;
    for (;;) {
        const GameResult judged = FullJudgeGame();
        if (judged != GAME_GOES_ON) {
            result = judged == WHITE_MATES ? 2 : judged == BLACK_MATES ? 0 : 1;
            break;
        }
        if (GamePly() >= DRAW_PLY) break;
        FullLimits limits;
        limits.nodes = nodes;
        const FullResult result = FullThink(limits, FullHooks{});
        const Move best = result.move;
        if (!best.id) break;
        const int score = result.depth ? result.score : 0;
        // Only quiet positions teach the static score: no check, no capture or promotion to come.
        if (!InCheck(side_to_move) && IsQuiet(best) && !IsMateScore(score) && score > -FULL_EVAL_LIMIT &&
            score < FULL_EVAL_LIMIT)
            records.push_back(RecordPosition(score));
        const int white_score = side_to_move == WHITE ? score : -score;
        decided = white_score >= RESIGN_SCORE    ? (decided > 0 ? decided + 1 : 1)
                  : white_score <= -RESIGN_SCORE ? (decided < 0 ? decided - 1 : -1)
                                                 : 0;
        if (decided >= RESIGN_PLIES || decided <= -RESIGN_PLIES) {
            result = decided > 0 ? 2 : 0;
            break;
        }
        MakeRoomOnGameLine();
        if (PlayGameMove(best) != MOVE_PLAYED) break;
    }
    for (DataRecord& record : records) record.result = uint8_t(result);
    fwrite(records.data(), sizeof(DataRecord), records.size(), out);
    fflush(out);
    return int(records.size());
}

int main(int argc, char** argv) {
    const char* out_name = nullptr;
    const char* net = nullptr;  // the games of a net, to train the next one on
    int64_t nodes = 5000, positions = 1000000;
    int seed = 1, random_plies = 8;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!strcmp(argv[i], "--out"))
            out_name = argv[i + 1];
        else if (!strcmp(argv[i], "--nodes"))
            nodes = atoll(argv[i + 1]);
        else if (!strcmp(argv[i], "--positions"))
            positions = atoll(argv[i + 1]);
        else if (!strcmp(argv[i], "--seed"))
            seed = atoi(argv[i + 1]);
        else if (!strcmp(argv[i], "--random-plies"))
            random_plies = atoi(argv[i + 1]);
        else if (!strcmp(argv[i], "--nnue"))
            net = argv[i + 1];
    }
    if (!out_name || nodes <= 0 || positions <= 0) {
        fprintf(stderr,
                "usage: ostrevanglen-datagen --out FILE [--positions N] [--nodes N] [--seed S] [--random-plies N] "
                "[--nnue NET]\n");
        return 2;
    }
    FILE* out = fopen(out_name, "ab");  // a run stopped and started again goes on where it was
    if (!out) {
        fprintf(stderr, "ostrevanglen-datagen: %s cannot be opened\n", out_name);
        return 1;
    }
    StartEngine();
    if (net) {
        if (const char* why = LoadNnue(net)) {
            fprintf(stderr, "ostrevanglen-datagen: the network %s is refused: %s\n", net, why);
            return 1;
        }
        nnue_enabled = 1;
    }
    SeedRandom(uint32_t(seed));
    int64_t written = 0, games = 0;
    const uint32_t start = GetTicks();
    while (written < positions) {
        written += PlayGame(nodes, random_plies, out);
        if (++games % 200 == 0)
            fprintf(stderr, "%" PRId64 " games, %" PRId64 " positions, %.0f positions/s\n", games, written,
                    double(written) * 1000.0 / double(GetTicks() - start + 1));
    }
    fclose(out);
    return 0;
}
