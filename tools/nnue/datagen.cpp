// tools/nnue/datagen.cpp: ostrevanglen-datagen plays the full search against itself at a fixed node
// count a move and writes the quiet positions it met, with the search's score and the game's result.
#include "board/board.h"
#include "eval/eval.h"
#include "engine/engine.h"
#include "search/fullsearch.h"
#include "tools/nnue/record.h"
#include "tools/selfplay/selfplay.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

static const int RESIGN_SCORE = 2500;  // both sides agree the game is won for this many plies
static const int RESIGN_PLIES = 6;
static const int DRAW_PLY = 400;  // a game still going here counts as drawn
// Plays one game from a random start and appends its positions to the file, *size bytes long; the
// number written, or -1 when the file did not take them (then cut back to the last whole game).
static int PlayGame(int64_t nodes, int random_plies, SelfPlayRandom& random, FILE* out, off_t* size) {
    RandomStartOptions start;
    start.min_plies = random_plies;
    start.max_plies = random_plies + 2;
    const int walked = RandomLevelStart(start, random);
    SelfPlayOptions play;
    play.nodes = nodes;
    play.max_plies = DRAW_PLY - walked;
    play.adjudicate_score = RESIGN_SCORE - 1;
    play.adjudicate_plies = RESIGN_PLIES;
    std::vector<PackedRecord> records;
    const double result = PlaySelfPlayGame(play, random, [&](const SelfPlayPosition& seen) {
        // Only quiet positions teach the static score: no check, no capture or promotion to come.
        if (!InCheck(side_to_move) && IsQuiet(seen.move) && !IsMateScore(seen.score) && seen.score > -FULL_EVAL_LIMIT &&
            seen.score < FULL_EVAL_LIMIT)
            records.push_back(PackRecord(board, side_to_move, seen.score, walked + seen.played, 1));
    });
    for (PackedRecord& record : records) SetRecordResult(&record, int(result * 2));
    if (fwrite(records.data(), sizeof(PackedRecord), records.size(), out) != records.size() || fflush(out) != 0) {
        // The game goes out whole or not at all: cut back what of it went in.
        const int error = errno;
        if (ftruncate(fileno(out), *size) != 0)
            fprintf(stderr, "ostrevanglen-datagen: the torn record stays until the next start cuts it\n");
        errno = error;
        return -1;
    }
    *size += off_t(records.size() * sizeof(PackedRecord));
    return int(records.size());
}

// A run stopped and started again goes on where it was: a tail that is no whole record (a disk
// that filled, a killed run) is cut first, since every record after it would be read misaligned.
// A file of another layout is never appended to: its records and ours could not be told apart.
static FILE* OpenForAppending(const char* name, off_t* size, const char** why) {
    *why = nullptr;
    FILE* out = fopen(name, "a+b");
    if (!out) return nullptr;
    struct stat status;
    if (fstat(fileno(out), &status) != 0 || !S_ISREG(status.st_mode)) {
        fclose(out);
        *why = "not a regular file";
        return nullptr;
    }
    char magic[sizeof(PACKED_MAGIC)] = {0};
    const off_t header = off_t(sizeof(PACKED_MAGIC));
    const bool has_header = status.st_size >= header && fread(magic, 1, sizeof(magic), out) == sizeof(magic) &&
                            !memcmp(magic, PACKED_MAGIC, sizeof(magic));
    if (status.st_size >= header && !has_header) {
        fclose(out);
        *why = "not a file of this generator's 28-byte records (an older 70-byte file?): name a new file";
        return nullptr;
    }
    // A header cut short by a stop is written again whole.
    const off_t kept = has_header ? status.st_size - (status.st_size - header) % off_t(sizeof(PackedRecord)) : 0;
    if (kept != status.st_size) {
        if (ftruncate(fileno(out), kept) != 0) {
            fclose(out);
            return nullptr;
        }
        fprintf(stderr, "ostrevanglen-datagen: %s ended in a torn record: cut its last %lld bytes\n", name,
                static_cast<long long>(status.st_size - kept));
    }
    if (!kept && (fwrite(PACKED_MAGIC, 1, sizeof(PACKED_MAGIC), out) != sizeof(PACKED_MAGIC) || fflush(out) != 0)) {
        fclose(out);
        return nullptr;
    }
    *size = kept ? kept : header;
    return out;
}

static const char usage[] =
    "usage: ostrevanglen-datagen --out FILE [--positions N] [--nodes N] [--seed S] [--random-plies N] [--nnue NET]\n";

// A whole number from low to high, the whole word read; anything else ends the run with exit code 2.
static int64_t WholeNumber(const char* option, const char* text, int64_t low, int64_t high) {
    int64_t value = 0;
    if (!ReadWholeNumber(text, low, high, &value)) {
        fprintf(stderr, "ostrevanglen-datagen: %s takes a whole number from %lld to %lld, not '%s'\n%s", option,
                static_cast<long long>(low), static_cast<long long>(high), text, usage);
        exit(2);
    }
    return value;
}

int main(int argc, char** argv) {
    const char* out_name = nullptr;
    const char* net = nullptr;  // the games of a net, to train the next one on
    int64_t nodes = 5000, positions = 1000000;
    int seed = 1, random_plies = 8;
    if (argc == 2 && (!strcmp(argv[1], "--help") || !strcmp(argv[1], "-h"))) {
        printf("%s", usage);
        return 0;
    }
    for (int i = 1; i < argc; i += 2) {
        const char* option = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        const bool known = !strcmp(option, "--out") || !strcmp(option, "--nodes") || !strcmp(option, "--positions") ||
                           !strcmp(option, "--seed") || !strcmp(option, "--random-plies") || !strcmp(option, "--nnue");
        if (!known || !value) {
            fprintf(stderr, "ostrevanglen-datagen: %s %s\n%s", option, known ? "needs a value" : "is no option", usage);
            return 2;
        }
        if (!strcmp(option, "--out"))
            out_name = value;
        else if (!strcmp(option, "--nodes"))
            nodes = WholeNumber(option, value, 1, 1000000000);
        else if (!strcmp(option, "--positions"))
            positions = WholeNumber(option, value, 1, INT64_MAX);
        else if (!strcmp(option, "--seed"))
            seed = int(WholeNumber(option, value, 0, INT32_MAX));
        else if (!strcmp(option, "--random-plies"))
            random_plies = int(WholeNumber(option, value, 0, 100));
        else
            net = value;
    }
    if (!out_name) {
        fprintf(stderr, "ostrevanglen-datagen: --out FILE is needed\n%s", usage);
        return 2;
    }
    off_t size = 0;
    const char* why = nullptr;
    FILE* out = OpenForAppending(out_name, &size, &why);
    if (!out) {
        fprintf(stderr, "ostrevanglen-datagen: %s cannot be written: %s\n", out_name, why ? why : strerror(errno));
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
    SelfPlayRandom random{uint64_t(seed)};
    int64_t written = 0, games = 0;
    const uint32_t start = GetTicks();
    while (written < positions) {
        const int played = PlayGame(nodes, random_plies, random, out, &size);
        if (played < 0) {
            fprintf(stderr, "ostrevanglen-datagen: cannot write %s: %s (it holds %" PRId64 " positions of this run)\n",
                    out_name, strerror(errno), written);
            fclose(out);
            return 1;
        }
        written += played;
        if (++games % 200 == 0)
            fprintf(stderr, "%" PRId64 " games, %" PRId64 " positions, %.0f positions/s\n", games, written,
                    double(written) * 1000.0 / double(GetTicks() - start + 1));
    }
    if (fclose(out) != 0) {
        fprintf(stderr, "ostrevanglen-datagen: cannot write %s: %s\n", out_name, strerror(errno));
        return 1;
    }
    fprintf(stderr, "%" PRId64 " games, %" PRId64 " positions written to %s\n", games, written, out_name);
    return 0;
}
