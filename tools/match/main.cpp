// tools/match/main.cpp: the command line, the games side by side, and the summary.
#include "tools/match/match.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <thread>

#include "frontend/frontend.h"
#include "search/search.h"

static const char usage[] =
    "usage: ostrevanglen-match --engine cmd=PATH [proto=xboard|uci] [name=NAME] [arg=ARG]... [option.NAME=VALUE]...\n"
    "                              [dir=DIR] [fen=M|N] [promotion=m|n]\n"
    "                          --engine ... [--games N] [--openings FILE] [--concurrency N]\n"
    "                          [--tc [MOVES/]SECONDS[+INCREMENT]] [--st SECONDS] [--depth N] [--margin MS]\n"
    "                          [--hang-grace SECONDS] [--max-plies N] [--log DIR] [--pgn FILE]\n"
    "       ostrevanglen-match --make-openings PGN [--plies MIN-MAX] [--count N] [--score CENTIPAWNS]\n";

static int Usage(const char* problem) {
    fprintf(stderr, "%s\n%s", problem, usage);
    return 1;
}

static bool ReadNumber(const char* text, double low, double high, double* value) {
    char* end = nullptr;
    const double parsed = strtod(text, &end);
    if (end == text || *end || !(parsed >= low && parsed <= high)) return false;
    *value = parsed;
    return true;
}

static bool ReadEngineWord(const std::string& word, EngineConfig* config) {
    const size_t equals = word.find('=');
    if (equals == std::string::npos) return false;
    const std::string key = word.substr(0, equals), value = word.substr(equals + 1);
    if (key == "cmd") config->path = value;
    else if (key == "proto" && (value == "xboard" || value == "uci")) config->protocol = value;
    else if (key == "name") config->name = value;
    else if (key == "arg") config->args.push_back(value);
    else if (key == "dir") config->directory = value;
    else if (key == "fen" && (value == "M" || value == "N")) config->fen_commoner = value[0];
    else if (key == "promotion" && (value == "m" || value == "n")) config->promotion_letter = value[0];
    else if (key.rfind("option.", 0) == 0 && key.size() > 7) config->options.emplace_back(key.substr(7), value);
    else return false;
    return true;
}

// The engine library's start-up prints its table size; the match has no use for it.
static void StartEngineLibrary() {
    fflush(stdout);
    const int saved = dup(1), null_fd = open("/dev/null", O_WRONLY);
    dup2(null_fd, 1);
    tt_memory_mb = 1;
    StartEngine();
    fflush(stdout);
    dup2(saved, 1);
    close(saved);
    close(null_fd);
}

// Each engine once before the match: does it start, play Knightmate, and know its options?
static bool ProbeEngine(const EngineConfig& config, std::string* name) {
    Engine engine;
    GameLog log;
    engine.config = &config;
    engine.name = config.name.empty() ? config.path : config.name;
    engine.log = &log;
    const int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    std::string why;
    const int fault = LaunchEngine(&engine, null_fd, &why);
    close(null_fd);
    if (fault >= 0) {
        QuitEngine(&engine);
        fprintf(stderr, "%s\n", why.c_str());
        return false;
    }
    std::vector<std::string> warnings;
    SetEngineOptions(&engine, &warnings);
    for (const std::string& warning : warnings) printf("warning: %s\n", warning.c_str());
    QuitEngine(&engine);
    if (!config.name.empty()) *name = config.name;
    else if (!engine.myname.empty()) *name = engine.myname;
    else *name = config.path.substr(config.path.rfind('/') + 1);
    return true;
}

struct Totals {
    Tally tally;
    int finished = 0, white_wins = 0, black_wins = 0, draws = 0, claims = 0, false_claims = 0;
    int faults[2][FAULT_KINDS] = {{0}};
    std::map<std::string, int> endings;
};

static void CountGame(const GameRecord& game, Totals* totals) {
    if (game.outcome == NOT_OVER) return;
    ++totals->finished;
    if (game.outcome == DRAWN) {
        ++totals->tally.draws;
        ++totals->draws;
    } else {
        const bool white_won = game.outcome == WHITE_WINS;
        (white_won ? totals->white_wins : totals->black_wins)++;
        (white_won == (game.first_engine_colour == WHITE) ? totals->tally.wins : totals->tally.losses)++;
    }
    ++totals->endings[game.reason.rfind("adjudicated", 0) == 0 ? "adjudicated" : game.reason];
    for (const std::string& claim : game.claims) {
        ++totals->claims;
        totals->false_claims += claim.find("(false)") != std::string::npos;
    }
}

static void PrintGame(const GameRecord& game, int games, const std::string names[2], const Totals& totals) {
    printf("game %d/%d: %s - %s  %s {%s}", game.number, games, game.white.c_str(), game.black.c_str(),
           OutcomeText(game.outcome), game.reason.c_str());
    const int plies = int(game.line.moves.size()) - game.opening_plies;
    if (game.opening_index >= 0) printf("  (opening %d, %d plies)\n", game.opening_index + 1, plies);
    else printf("  (%d plies)\n", plies);
    for (const Fault& fault : game.faults) printf("  fault (%s): %s\n", fault_names[fault.kind], fault.text.c_str());
    const Tally& tally = totals.tally;
    printf("  score of %s vs %s: %d - %d - %d  [%.3f] %d\n", names[0].c_str(), names[1].c_str(), tally.wins,
           tally.losses, tally.draws, ScoreFraction(tally), totals.finished);
    fflush(stdout);
}

static int PrintSummary(const Totals& totals, int games, const std::string names[2], double seconds) {
    const Tally& tally = totals.tally;
    printf("\nGames: %d, finished %d, in %.0f s\n", games, totals.finished, seconds);
    printf("%s vs %s: %d wins, %d draws, %d losses\n", names[0].c_str(), names[1].c_str(), tally.wins, tally.draws,
           tally.losses);
    const double margin = ScoreMargin(tally), elo_margin = EloMargin(tally);
    char margin_text[32] = "inf", elo_margin_text[32] = "inf";
    if (std::isfinite(margin)) snprintf(margin_text, sizeof(margin_text), "%.1f", 100 * margin);
    if (std::isfinite(elo_margin)) snprintf(elo_margin_text, sizeof(elo_margin_text), "%.0f", elo_margin);
    printf("Score: %.1f %% +- %s %% (95 %%)\n", 100 * ScoreFraction(tally), margin_text);
    printf("Elo: %s +- %s (95 %%)\n", EloText(EloFromScore(ScoreFraction(tally))).c_str(), elo_margin_text);
    printf("White won %d, Black won %d, drawn %d\n", totals.white_wins, totals.black_wins, totals.draws);
    printf("Endings:");
    const char* separator = " ";
    for (const auto& [reason, count] : totals.endings) {
        printf("%s%s %d", separator, reason.c_str(), count);
        separator = ", ";
    }
    printf("\nClaims: %d, of them false %d\n", totals.claims, totals.false_claims);
    int faults = 0;
    for (const auto& engine : totals.faults)
        for (const int count : engine) faults += count;
    printf("Faults: %d\n", faults);
    for (int engine = 0; engine < 2; ++engine) {
        printf("  %s:", names[engine].c_str());
        for (int kind = 0; kind < FAULT_KINDS; ++kind)
            printf("%s %s %d", kind ? "," : "", fault_names[kind], totals.faults[engine][kind]);
        printf("\n");
    }
    fflush(stdout);
    return faults == 0 && totals.finished == games ? 0 : 1;
}

static std::string Today() {
    const time_t now = time(nullptr);
    tm local;
    localtime_r(&now, &local);
    char text[16];
    strftime(text, sizeof(text), "%Y.%m.%d", &local);
    return text;
}

static int RunMakeOpenings(int argc, char** argv) {
    std::string pgn;
    int min_plies = 6, max_plies = 10, count = 200, score = 150;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (i + 1 >= argc) return Usage(("no value after " + option).c_str());
        const char* value = argv[++i];
        if (option == "--make-openings") pgn = value;
        else if (option == "--plies" && sscanf(value, "%d-%d", &min_plies, &max_plies) == 2 && min_plies >= 0 &&
                 max_plies >= min_plies) {
        } else if (option == "--count") count = atoi(value);
        else if (option == "--score") score = atoi(value);
        else return Usage(("cannot read " + option + " " + value).c_str());
    }
    StartEngineLibrary();
    return MakeOpenings(pgn, min_plies, max_plies, count, score) > 0 ? 0 : 1;
}

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (!strcmp(argv[i], "--make-openings")) return RunMakeOpenings(argc, argv);
    std::vector<EngineConfig> configs;
    MatchSettings settings;
    std::string openings_name, pgn_name;
    int games = 0, concurrency = 1;
    bool has_control = false;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--engine") {
            configs.emplace_back();
            while (i + 1 < argc && strncmp(argv[i + 1], "--", 2) != 0)
                if (!ReadEngineWord(argv[++i], &configs.back()))
                    return Usage((std::string("cannot read the engine word ") + argv[i]).c_str());
            continue;
        }
        if (i + 1 >= argc) return Usage(("no value after " + option).c_str());
        const char* value = argv[++i];
        double number = 0;
        if (option == "--games" && ReadNumber(value, 1, 1e6, &number)) games = int(number);
        else if (option == "--concurrency" && ReadNumber(value, 1, 64, &number)) concurrency = int(number);
        else if (option == "--openings") openings_name = value;
        else if (option == "--tc" && ParseTimeControl(value, &settings.control)) has_control = true;
        else if (option == "--st" && ReadNumber(value, 0.001, 1e5, &number)) {
            settings.control.move_ms = int64_t(std::llround(number * 1000));
            has_control = true;
        } else if (option == "--depth" && ReadNumber(value, 1, 100, &number)) {
            settings.control.depth = int(number);
            has_control = true;
        } else if (option == "--margin" && ReadNumber(value, 0, 1e7, &number)) settings.margin_us = int64_t(number * 1000);
        else if (option == "--hang-grace" && ReadNumber(value, 0, 1e5, &number)) settings.hang_grace_us = int64_t(number * 1e6);
        else if (option == "--max-plies" && ReadNumber(value, 0, 1e5, &number)) settings.max_plies = int(number);
        else if (option == "--log") settings.log_directory = value;
        else if (option == "--pgn") pgn_name = value;
        else return Usage(("cannot read " + option + " " + value).c_str());
    }
    if (configs.size() != 2) return Usage("a match needs exactly two --engine");
    if (!has_control) return Usage("a match needs --tc, --st or --depth");
    for (const EngineConfig& config : configs) {
        if (config.path.empty()) return Usage("an --engine has no cmd=");
        if (access(config.path.c_str(), X_OK) != 0) {
            printf("engine %s is not installed: skipped\n", config.path.c_str());
            return 77;
        }
    }
    if (!settings.log_directory.empty() && mkdir(settings.log_directory.c_str(), 0755) != 0 && errno != EEXIST) {
        fprintf(stderr, "cannot make the log folder %s\n", settings.log_directory.c_str());
        return 1;
    }
    signal(SIGPIPE, SIG_IGN);
    StartEngineLibrary();
    std::vector<Opening> openings;
    std::string why;
    if (!openings_name.empty() && !ReadOpenings(openings_name, &openings, &why)) {
        fprintf(stderr, "%s\n", why.c_str());
        return 1;
    }
    if (!games) games = openings.empty() ? 2 : 2 * int(openings.size());
    std::string names[2];
    for (int i = 0; i < 2; ++i)
        if (!ProbeEngine(configs[size_t(i)], &names[i])) return 1;
    if (names[0] == names[1]) names[1] += " (2)";
    FILE* pgn = pgn_name.empty() ? nullptr : fopen(pgn_name.c_str(), "we");  // "e": engines do not inherit it
    if (!pgn_name.empty() && !pgn) {
        fprintf(stderr, "cannot write %s\n", pgn_name.c_str());
        return 1;
    }
    printf("%s vs %s: %d games, %s, concurrency %d%s\n", names[0].c_str(), names[1].c_str(), games,
           TimeControlText(settings.control).c_str(), concurrency,
           openings.empty() ? "" : (", " + std::to_string(openings.size()) + " openings").c_str());
    fflush(stdout);

    // Game g plays opening g / 2, the first engine White in even games: each opening once with each colour.
    const EngineConfig* engine_configs[2] = {&configs[0], &configs[1]};
    const std::string time_control = TimeControlText(settings.control), date = Today();
    std::atomic<int> next_game{0};
    std::mutex report_lock;
    Totals totals;
    const int64_t start = NowUs();
    auto worker = [&] {
        for (int game; (game = next_game++) < games;) {
            const int opening = openings.empty() ? -1 : (game / 2) % int(openings.size());
            const GameRecord record =
                PlayGame(game + 1, opening < 0 ? nullptr : &openings[size_t(opening)], opening, engine_configs, names,
                         game % 2 == 0 ? WHITE : BLACK, settings);
            std::lock_guard<std::mutex> hold(report_lock);
            CountGame(record, &totals);
            for (const Fault& fault : record.faults) ++totals.faults[fault.engine][fault.kind];
            PrintGame(record, games, names, totals);
            if (pgn) {
                fputs(PgnText(record, time_control, date).c_str(), pgn);
                fflush(pgn);
            }
        }
    };
    std::vector<std::thread> workers;
    for (int i = 0; i < concurrency && i < games; ++i) workers.emplace_back(worker);
    for (std::thread& thread : workers) thread.join();
    if (pgn) fclose(pgn);
    return PrintSummary(totals, games, names, double(NowUs() - start) / 1e6);
}
