// tools/match/main.cpp: the command line, the games side by side, and the summary.
#include "tools/match/match.h"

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

#include "engine/engine.h"
#include "search/search.h"

// Runs the tool from its command line: it either writes openings or plays a match between two
// engines, and turns the outcome into an exit status. For a match, main reads and checks the
// options, probes both engines and opens the PGN before any game starts. Worker threads then take
// game numbers from one atomic counter and play without a lock; under report_lock they add each
// record to the shared totals, the SPRT and the PGN. One stop flag, raised by a signal, an SPRT
// decision or a failed write, ends the workers. The summary is printed once all of them have
// joined.
static const char usage[] =
    "usage: ostrevanglen-match --engine cmd=PATH [KEY=VALUE]... --engine cmd=PATH [KEY=VALUE]... CONTROL [OPTION]...\n"
    "       ostrevanglen-match --make-openings PGN [--plies MIN-MAX] [--count N] [--score CENTIPAWNS]\n"
    "       ostrevanglen-match --make-random-openings COUNT [--plies MIN-MAX] [--score CENTIPAWNS] [--seed S]\n"
    "       ostrevanglen-match --help\n"
    "\n"
    "Each --engine takes KEY=VALUE words up to the next --option:\n"
    "  cmd=PATH             the program (required)\n"
    "  proto=xboard|uci     its protocol (default xboard)\n"
    "  arg=ARG              one command-line argument; repeat for more\n"
    "  option.NAME=VALUE    an engine option (only those the engine offers are sent)\n"
    "  name=NAME            its name in the results and the PGN (default: what it calls itself)\n"
    "  dir=DIR              its working folder (default: this one)\n"
    "  fen=M|N              the letter its FEN gives the commoner (default M)\n"
    "  promotion=m|n        the letter it reads for a promotion to the commoner (default m)\n"
    "  tc=CONTROL           a clock of its own, as --tc writes it, for time odds (default: the match's)\n"
    "\n"
    "CONTROL, at least one (an engine's tc= stands in for --tc):\n"
    "  --tc [MOVES/]BASE[+INC]  MOVES in BASE seconds (or minutes:seconds), repeating; INC seconds a move\n"
    "  --st SECONDS         a fixed time a move (xboard engines: rounded up to whole seconds)\n"
    "  --depth N            a fixed depth a move\n"
    "  --nodes N            a fixed node budget a move (UCI engines only)\n"
    "\n"
    "Options:\n"
    "  --games N            games to play (default: two an opening, or 2); the SPRT's budget\n"
    "  --openings FILE      one opening a line, FEN or startpos, then moves (default: the start position)\n"
    "  --concurrency N      games at once, at most the free cores (default 1)\n"
    "  --force-concurrency  run as many at once as asked, whatever the load (default off)\n"
    "  --first-faults-only  only the first engine's faults fail the exit status (default off)\n"
    "  --margin MS          time a move may overrun its clock before it loses (default 5)\n"
    "  --hang-grace SECONDS silence beyond twice the time left before an engine hangs (default 10)\n"
    "  --max-plies N        adjudicate a draw after N plies past the opening (default 0: never)\n"
    "  --pgn FILE           the games, written to FILE.part and moved to FILE at the end (default: none)\n"
    "  --plain-pgn          no move comments (score/depth, time, clock), for the book compiler (default off)\n"
    "  --log DIR            a log of each game, DIR/game-NNNN.log (default: none)\n"
    "  --sprt elo0=E0 elo1=E1 [alpha=A] [beta=B]\n"
    "                       test E0 against E1 Elo by pairs of games until one is accepted\n"
    "                       (default: no test; alpha and beta 0.05)\n"
    "\n"
    "Opening makers, to standard output:\n"
    "  --make-openings PGN  positions from the games of PGN; --plies (default 6-10), --count (default 200),\n"
    "                       --score, the largest short-search score kept (default 150)\n"
    "  --make-random-openings COUNT\n"
    "                       COUNT positions from random games; --plies (default 6-9), --score (default 60),\n"
    "                       --seed (default 1)\n"
    "\n"
    "Exit status: 0 all games ended without a fault, 1 a fault or an error, 2 a bad command line,\n"
    "77 an engine is not installed.\n";

// A command line the tool cannot follow.
static int Usage(const std::string& problem) {
    // The range ends just after the first newline of the first blank line in usage, so only the
    // synopsis is printed and the hint starts on a line of its own.
    fprintf(stderr, "%s\n%sostrevanglen-match --help says what each option means.\n", problem.c_str(),
            std::string(usage, strstr(usage, "\n\n") + 1).c_str());
    return USAGE_STATUS;
}

static bool ReadNumber(const char* text, double low, double high, double* value) {
    char* end = nullptr;
    const double parsed = strtod(text, &end);
    // No digits at all and trailing text such as "10x" are both refused. The range test is written
    // as a negation because strtod accepts "nan", which fails every comparison and so is refused
    // too. On failure *value keeps what it had.
    if (end == text || *end || !(parsed >= low && parsed <= high)) return false;
    *value = parsed;
    return true;
}

// The referee's board and rules; the match searches nothing, so its table is the smallest.
static void StartEngineLibrary() {
    tt_memory_mb = 1;
    StartEngine();
}

// Each engine once before the match: does it start, play Knightmate, and know its options?
static bool ProbeEngine(const EngineConfig& config, std::string* name) {
    Engine engine;
    GameLog log;
    engine.config = &config;
    engine.name = config.name.empty() ? config.path : config.name;
    engine.log = &log;
    // A failed launch ends the match in main before the PGN or the log folder is made.
    if (!LaunchQuietly(&engine)) return false;
    std::vector<std::string> warnings;
    SetEngineOptions(&engine, &warnings);
    for (const std::string& warning : warnings) printf("warning: %s\n", warning.c_str());
    QuitEngine(&engine);
    // The name= word wins, then the name the engine gave itself, then the last part of its path.
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path is used.
    if (!config.name.empty()) *name = config.name;
    else if (!engine.myname.empty()) *name = engine.myname;
    else *name = config.path.substr(config.path.rfind('/') + 1);
    return true;
}

// The running results, changed by the workers only under report_lock. The tally is from the first
// engine's side, while white_wins and black_wins go by colour. Each game that comes back adds to
// played, and then to uncounted, to finished, or to neither when it was counted but has no result.
struct Totals {
    Tally tally;
    int played = 0, finished = 0, uncounted = 0, white_wins = 0, black_wins = 0, draws = 0, claims = 0,
        false_claims = 0;
    // Indexed by engine in command-line order, then by fault kind, as Fault carries them.
    int faults[2][FAULT_KINDS] = {{0}};
    std::map<std::string, int> endings;
    ClockProfile profile;
};

static void CountGame(const GameRecord& game, Totals* totals) {
    // Such a game stays in played but not in finished, and PrintSummary turns that gap into a
    // failing exit status.
    if (game.outcome == NOT_OVER) return;
    ++totals->finished;
    if (game.outcome == DRAWN) {
        ++totals->tally.draws;
        ++totals->draws;
    } else {
        // The first engine won when both tests agree: White won and it had White, or Black won and
        // it had Black.
        const bool white_won = game.outcome == WHITE_WINS;
        (white_won ? totals->white_wins : totals->black_wins)++;
        (white_won == (game.first_engine_colour == WHITE) ? totals->tally.wins : totals->tally.losses)++;
    }
    // Reasons that begin with "adjudicated" share one key, so their differing details do not split
    // the count in the summary.
    ++totals->endings[game.reason.rfind("adjudicated", 0) == 0 ? "adjudicated" : game.reason];
    for (const std::string& claim : game.claims) {
        ++totals->claims;
        // The comparison adds 1 when the claim's text holds "(false)" and 0 otherwise.
        totals->false_claims += claim.find("(false)") != std::string::npos;
    }
}

// Twice the first engine's score, as the pairs count it.
static int FirstEnginePoints(const GameRecord& game) {
    // NO_RESULT makes AddPairGame drop the whole pair, since one game alone has no cell in the
    // counts.
    if (game.outcome == NOT_OVER) return NO_RESULT;
    if (game.outcome == DRAWN) return 1;
    return (game.outcome == WHITE_WINS) == (game.first_engine_colour == WHITE) ? 2 : 0;
}

// Called with report_lock held, so the lines of two games do not mix, and after CountGame, so the
// score shown already includes this game.
static void PrintGame(const GameRecord& game, int games, const std::string names[2], const Totals& totals, bool counted,
                      bool interrupted) {
    printf("game %d/%d: %s - %s  %s {%s}", game.number, games, game.white.c_str(), game.black.c_str(),
           OutcomeText(game.outcome), game.reason.c_str());
    // The moves of the line include those of the opening: 98 moves after an opening of 8 plies are
    // shown as 90.
    const int plies = int(game.line.moves.size()) - game.opening_plies;
    // The index counts from 0 and is -1 when the match has no openings file; people see it from 1.
    if (game.opening_index >= 0) printf("  (opening %d, %d plies)\n", game.opening_index + 1, plies);
    else printf("  (%d plies)\n", plies);
    for (const Fault& fault : game.faults) printf("  fault (%s): %s\n", fault_names[fault.kind], fault.text.c_str());
    const Tally& tally = totals.tally;
    if (!counted)
        printf("  not counted: %s before the game ended\n",
               interrupted ? "the match was stopped" : "the match had its answer");
    else
        printf("  score of %s vs %s: %d - %d - %d  [%.3f] %d\n", names[0].c_str(), names[1].c_str(), tally.wins,
               tally.losses, tally.draws, ScoreFraction(tally), totals.finished);
    // Flushed after each game, so that progress shows at once even when the output goes to a file
    // or a pipe.
    fflush(stdout);
}

static std::string SprtText(const SprtBounds& bounds) {
    char text[128];
    snprintf(text, sizeof(text), "SPRT elo0=%g elo1=%g alpha=%g beta=%g", bounds.elo0, bounds.elo1, bounds.alpha,
             bounds.beta);
    return text;
}

// "52.0 % +- 3.1 % (95 %)"
static std::string ScoreText(const ScoreRange& range) {
    char text[64];
    // The margin is infinite below two results. Scores and margins are fractions, so 0.52 is
    // printed as 52.0 %.
    if (std::isfinite(range.margin))
        snprintf(text, sizeof(text), "%.1f %% +- %.1f %% (95 %%)", 100 * range.score, 100 * range.margin);
    else
        snprintf(text, sizeof(text), "%.1f %% +- inf %% (95 %%)", 100 * range.score);
    return text;
}

// The verdict, and the score as the pairs measure it: the two games of an opening are not independent.
static void PrintSprt(const Sprt& sprt, bool interrupted) {
    // Indexed by sprt.decision, so the order must follow SPRT_GOING, SPRT_H0, SPRT_H1.
    static const char* const verdicts[] = {"inconclusive, the games ran out", "H0 accepted", "H1 accepted"};
    // Only an undecided test is reported as stopped; a decision reached before the signal stands.
    const char* verdict =
        sprt.decision == SPRT_GOING && interrupted ? "inconclusive, stopped" : verdicts[sprt.decision];
    printf("%s: %s\n  %s\n", SprtText(sprt.bounds).c_str(), verdict, SprtLine(sprt).c_str());
    // What each cell is worth as a fraction of the pair's two points. A win and a draw make 1.5
    // points, which is cell 3 and worth 0.75.
    static const double values[PAIR_CELLS] = {0, 0.25, 0.5, 0.75, 1};
    const ScoreRange range = RangeOf(sprt.counts, values, PAIR_CELLS);
    printf("  by pairs: score %s, %s\n", ScoreText(range).c_str(), EloRangeText(range).c_str());
}

// The exit status counts the faults of both engines, or with first_only those of the first: a peer
// that loses on time on a loaded machine is no fault of the engine under test.
static int PrintSummary(const Totals& totals, int games, const std::string names[2], double seconds, const Sprt* sprt,
                        bool first_only, int signal_number) {
    const Tally& tally = totals.tally;
    printf("\nGames: %d", totals.played);
    if (totals.played < games) printf(" of %d", games);
    printf(", finished %d", totals.finished);
    if (totals.uncounted) printf(", not counted %d", totals.uncounted);
    printf(", in %.0f s\n", seconds);
    // StopOnSignals handles just these two signals, so whatever is not SIGINT is SIGTERM.
    if (signal_number)
        printf("Stopped by %s: the games in play are not counted\n", signal_number == SIGINT ? "SIGINT" : "SIGTERM");
    if (sprt) PrintSprt(*sprt, signal_number != 0);
    printf("%s vs %s: %d wins, %d draws, %d losses\n", names[0].c_str(), names[1].c_str(), tally.wins, tally.draws,
           tally.losses);
    // This range takes the games one by one, so under an SPRT it can differ from the range by
    // pairs printed above it.
    const ScoreRange range = GameRange(tally);
    printf("Score: %s\n", ScoreText(range).c_str());
    printf("%s\n", EloRangeText(range).c_str());
    // Zero when no game was counted, for instance after an early stop; the draw ratio is then
    // printed as 0 instead of dividing by zero.
    const int counted = tally.wins + tally.draws + tally.losses;
    printf("LOS: %.1f %%, draw ratio %.1f %%\n", 100 * Los(tally), counted ? 100.0 * tally.draws / counted : 0.0);
    printf("White won %d, Black won %d, drawn %d\n", totals.white_wins, totals.black_wins, totals.draws);
    printf("Endings:");
    const char* separator = " ";
    for (const auto& [reason, count] : totals.endings) {
        printf("%s%s %d", separator, reason.c_str(), count);
        separator = ", ";
    }
    printf("\nClaims: %d, of them false %d\n", totals.claims, totals.false_claims);
    printf("Clock profile (medians):\n");
    for (int engine = 0; engine < 2; ++engine)
        printf("  %s: %s\n", names[engine].c_str(), ProfileText(totals.profile, engine).c_str());
    // The printed total covers both engines even with first_only, which narrows only the sum
    // behind the exit status.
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
    int failing = 0;
    for (int engine = 0; engine < (first_only ? 1 : 2); ++engine)
        for (const int count : totals.faults[engine]) failing += count;
    // A game that was counted but came back without a result also fails the match. With 10 played,
    // 8 finished and 1 not counted, 9 is not 10 and the status is 1.
    return failing == 0 && totals.finished + totals.uncounted == totals.played ? 0 : 1;
}

static std::string Today() {
    const time_t now = time(nullptr);
    tm local;
    localtime_r(&now, &local);
    char text[16];
    strftime(text, sizeof(text), "%Y.%m.%d", &local);
    return text;
}

static bool ReadSeed(const char* text, uint64_t* seed) {
    char* end = nullptr;
    // strtoull sets errno when a number overflows but does not clear it on success, so an older
    // error would otherwise refuse a good seed.
    errno = 0;
    const unsigned long long parsed = strtoull(text, &end, 10);
    // strtoull does not fail on "-1" but wraps it to 18446744073709551615, hence the test for a
    // leading minus.
    if (end == text || *end || errno || text[0] == '-') return false;
    *seed = parsed;
    return true;
}

// Both makers of openings files: from a PGN file, or from random games.
static int RunMakeOpenings(int argc, char** argv) {
    std::string pgn;
    int min_plies = 6, max_plies = 10, count = 200, score = 150, random_count = 0;
    uint64_t seed = 1;
    // These remember what the user gave, because the defaults depend on the maker, and its option
    // may come after --plies or --score.
    bool random = false, plies_given = false, score_given = false;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        // Each option of the makers takes exactly one value, so the loop goes through the
        // arguments in twos.
        if (i + 1 >= argc) return Usage("no value after " + option);
        const char* value = argv[++i];
        double number = 0;
        if (option == "--make-openings") pgn = value;
        else if (option == "--make-random-openings" && ReadNumber(value, 1, 1e6, &number)) {
            random = true;
            random_count = int(number);
        } else if (option == "--plies" && sscanf(value, "%d-%d", &min_plies, &max_plies) == 2 && min_plies >= 0 &&
                   max_plies >= min_plies && max_plies <= 200) {
            plies_given = true;
        } else if (option == "--count" && ReadNumber(value, 1, 1e6, &number))
            count = int(number);
        else if (option == "--score" && ReadNumber(value, 0, 1e5, &number)) {
            score = int(number);
            score_given = true;
        } else if (option != "--seed" || !ReadSeed(value, &seed)) {
            // Unknown options end here, and so do known ones whose value failed its test, since a
            // failed test falls through the whole chain.
            return Usage("cannot read " + option + " " + value);
        }
    }
    StartEngineLibrary();
    // One position is enough for success here, even when fewer than --count were found. The random
    // maker below must deliver exactly the number asked for.
    if (!random) return MakeOpenings(pgn, min_plies, max_plies, count, score) > 0 ? 0 : 1;
    // Random games stay level only for a few moves: a shorter and narrower default than games give.
    if (!plies_given) {
        min_plies = 6;
        max_plies = 9;
    }
    if (!score_given) score = 60;
    return MakeRandomOpenings(random_count, min_plies, max_plies, score, seed) == random_count ? 0 : 1;
}

// 0 when the command line reads, else the exit status.
static int ReadMatchOptions(int argc, char** argv, MatchOptions* options) {
    MatchSettings& settings = options->settings;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        // Options followed by words up to the next option.
        if (option == "--engine" || option == "--sprt") {
            // Stops at the first argument that begins with "--" and leaves i on the last word, so
            // the outer loop goes on with that option. An engine argument may still begin with
            // dashes, because the word then begins with arg=, as in arg=--quiet.
            std::vector<std::string> words;
            while (i + 1 < argc && strncmp(argv[i + 1], "--", 2) != 0) words.push_back(argv[++i]);
            if (option == "--sprt") {
                std::string why;
                if (!ReadSprtWords(words, &options->sprt, &why)) return Usage(why);
                options->has_sprt = true;
                continue;
            }
            // Each --engine adds a configuration, and their order decides which engine is the
            // first in the scores, the colours and --first-faults-only.
            options->configs.emplace_back();
            for (const std::string& word : words)
                if (!ReadEngineWord(word, &options->configs.back()))
                    return Usage("cannot read the engine word " + word);
            continue;
        }
        if (option == "--force-concurrency") {
            options->force_concurrency = true;
            continue;
        }
        if (option == "--first-faults-only") {
            options->first_faults_only = true;
            continue;
        }
        if (option == "--plain-pgn") {
            options->plain_pgn = true;
            continue;
        }
        // From here on every option takes a value, so options without one must be handled above,
        // or they would swallow the next argument.
        if (i + 1 >= argc) return Usage("no value after " + option);
        const char* value = argv[++i];
        double number = 0;
        // A value out of range fails its condition and falls through to the last branch, which
        // names the option and the value.
        if (option == "--games" && ReadNumber(value, 1, 1e6, &number))
            options->games = int(number);
        else if (option == "--concurrency" && ReadNumber(value, 1, 64, &number))
            options->concurrency = int(number);
        else if (option == "--openings")
            options->openings_name = value;
        else if (option == "--tc" && ParseTimeControl(value, &settings.control))
            options->has_control = true;
        else if (option == "--st" && ReadNumber(value, 0.001, 1e5, &number)) {
            // Kept in milliseconds and rounded, so that a product just under a whole number does
            // not lose one: 0.25 becomes 250. The lower limit of 0.001 keeps it from becoming 0,
            // which would mean no fixed time.
            settings.control.move_ms = int64_t(std::llround(number * 1000));
            options->has_control = true;
        } else if (option == "--depth" && ReadNumber(value, 1, 100, &number)) {
            settings.control.depth = int(number);
            options->has_control = true;
        } else if (option == "--nodes" && ReadNumber(value, 1, 1e15, &number)) {
            settings.control.nodes = int64_t(number);
            options->has_control = true;
        } else if (option == "--margin" && ReadNumber(value, 0, 1e7, &number))
            settings.margin_us = int64_t(number * 1000);
        else if (option == "--hang-grace" && ReadNumber(value, 0, 1e5, &number)) settings.hang_grace_us = int64_t(number * 1e6);
        else if (option == "--max-plies" && ReadNumber(value, 0, 1e5, &number)) settings.max_plies = int(number);
        else if (option == "--log") settings.log_directory = value;
        else if (option == "--pgn")
            options->pgn_name = value;
        else
            return Usage("cannot read " + option + " " + value);
    }
    if (options->configs.size() != 2) return Usage("a match needs exactly two --engine");
    // The match's control may be left out only when both engines bring a clock; with one tc= alone
    // the other engine would have no limit.
    const bool own_clocks = options->configs[0].own_clock && options->configs[1].own_clock;
    if (!options->has_control && !own_clocks) return Usage("a match needs --tc, --st, --depth or --nodes");
    for (EngineConfig& config : options->configs) {
        if (config.path.empty()) return Usage("an --engine has no cmd=");
        // A clock of its own replaces the match's clock or fixed time, beside its depth or node limit.
        TimeControl control = settings.control;
        if (config.own_clock) {
            // With --st 5 --depth 12 and tc=60+0.6, this engine gets the 60+0.6 clock and depth
            // 12, and the 5 seconds a move are dropped.
            control.moves = config.control.moves;
            control.base_ms = config.control.base_ms;
            control.increment_ms = config.control.increment_ms;
            control.move_ms = 0;
        }
        config.control = control;
        // The xboard protocol has no node limit, and its nps only scales a clock the peers do not keep to.
        if (control.nodes && config.protocol != "uci")
            return Usage("--nodes needs UCI engines (proto=uci): xboard has no node limit, and " +
                         (config.name.empty() ? config.path : config.name) + " speaks xboard");
    }
    return 0;
}

// The games at once, after a look at the machine.
static int Concurrency(const MatchOptions& options) {
    const int cores = PhysicalCores();
    double load[3] = {0, 0, 0};
    // The result is ignored on purpose: when the load cannot be read the zeros stand, and every
    // core counts as free.
    ReadLoadAverage(load);
    printf("Machine: %d physical cores, %s at the start\n", cores, LoadText().c_str());
    std::string warning;
    // load[0] is the average of the last minute, the nearest of the three to what the machine is
    // doing now.
    const int concurrency = GamesAtOnce(options.concurrency, cores, load[0], options.force_concurrency, &warning);
    if (!warning.empty()) printf("warning: %s\n", warning.c_str());
    return concurrency;
}

int main(int argc, char** argv) {
    // Every argument is looked at, not just the first, so a maker's option chooses that mode even
    // after --plies or --seed. RunMakeOpenings then reads the whole line again.
    for (int i = 1; i < argc; ++i) {
        if (!strcmp(argv[i], "--help") || !strcmp(argv[i], "-h")) {
            fputs(usage, stdout);
            return 0;
        }
        if (!strcmp(argv[i], "--make-openings") || !strcmp(argv[i], "--make-random-openings"))
            return RunMakeOpenings(argc, argv);
    }
    MatchOptions options;
    if (const int status = ReadMatchOptions(argc, argv, &options)) return status;
    MatchSettings& settings = options.settings;
    for (const EngineConfig& config : options.configs) {
        // Tested before anything is created or started, so a missing engine ends the run with its
        // own status and leaves no files behind.
        if (access(config.path.c_str(), X_OK) != 0) {
            printf("engine %s is not installed: skipped\n", config.path.c_str());
            return 77;
        }
    }
    if (const int status = CheckOutputs(options)) return status;
    // Writing to an engine that has died would otherwise kill the whole match with SIGPIPE.
    // Ignored, the write fails with an error instead. It must come before the probes, which
    // already talk to the engines.
    signal(SIGPIPE, SIG_IGN);
    // Reading the openings and refereeing both use the engine's board, so it is started before
    // either.
    StartEngineLibrary();
    std::vector<Opening> openings;
    std::string why;
    if (!options.openings_name.empty() && !ReadOpenings(options.openings_name, &openings, &why)) {
        fprintf(stderr, "%s\n", why.c_str());
        return 1;
    }
    // An explicit --games wins. Otherwise 50 openings give 100 games, each opening once with each
    // colour, and no openings file gives one pair.
    const int games = options.games ? options.games : openings.empty() ? 2 : 2 * int(openings.size());
    if (const int status = CheckDesign(options, openings.size(), games)) return status;
    std::string names[2];
    for (int i = 0; i < 2; ++i)
        if (!ProbeEngine(options.configs[size_t(i)], &names[i])) return 1;
    // Two copies of the same engine would otherwise be indistinguishable in the results.
    if (names[0] == names[1]) names[1] += " (2)";
    // A folder that exists already is fine. mkdir makes only the last folder of the path, so its
    // parent must exist.
    if (!settings.log_directory.empty() && mkdir(settings.log_directory.c_str(), 0755) != 0 && errno != EEXIST) {
        fprintf(stderr, "cannot make the log folder %s: %s\n", settings.log_directory.c_str(), strerror(errno));
        return 1;
    }
    // Opened only after both probes have passed, so an engine that cannot start leaves no part
    // file, which would make OpenOutput refuse the next run.
    OutputFile pgn;
    if (!options.pgn_name.empty() && !OpenOutput(&pgn, options.pgn_name, &why)) {
        fprintf(stderr, "%s\n", why.c_str());
        return 1;
    }
    const int concurrency = Concurrency(options);
    printf("%s vs %s: %d games, %s, concurrency %d%s%s\n", names[0].c_str(), names[1].c_str(), games,
           MatchControlText(options).c_str(), concurrency,
           openings.empty() ? "" : (", " + std::to_string(openings.size()) + " openings").c_str(),
           options.has_sprt ? (", " + SprtText(options.sprt)).c_str() : "");
    fflush(stdout);

    // Game g plays opening g / 2, the first engine White in even games: each opening once with each
    // colour, and games 2k and 2k + 1 are the pair the SPRT counts.
    const EngineConfig* engine_configs[2] = {&options.configs[0], &options.configs[1]};
    // Taken once, so all games of a match that runs past midnight carry the same date.
    const std::string date = Today();
    std::string write_error;
    std::atomic<int> next_game{0};
    // A signal stops the match as the SPRT's answer does, and the summary and the PGN still come.
    SignalStop& signals = StopOnSignals(true);
    // One flag for all the reasons to stop. The workers read it before taking a game, and the
    // games read it through settings.stop before each move.
    std::atomic<bool>& stop = signals.stop;
    settings.stop = &stop;
    settings.stopping_signal = &signals.signal_number;
    std::mutex report_lock;
    Totals totals;
    Sprt sprt;
    sprt.bounds = options.sprt;
    // Taken after the probes, so the time in the summary is that of the games alone.
    const int64_t start = NowUs();
    auto worker = [&] {
        // stop is tested first, so a stopped worker takes no further number. The increment is
        // atomic and gives each game to one worker; the counter may run past games, which simply
        // ends the workers.
        for (int game; !stop && (game = next_game++) < games;) {
            // With 3 openings, games 0 and 1 play opening 0, games 4 and 5 play opening 2, and
            // games 6 and 7 start again at opening 0.
            const int opening = openings.empty() ? -1 : (game / 2) % int(openings.size());
            // Played without the lock, which is what lets games run side by side. People see games
            // numbered from 1, while the pairing and the colours use the index from 0.
            const GameRecord record =
                PlayGame(game + 1, opening < 0 ? nullptr : &openings[size_t(opening)], opening, engine_configs, names,
                         game % 2 == 0 ? WHITE : BLACK, settings);
            // Held to the end of this pass: it guards the totals, the SPRT, the PGN, write_error
            // and the printed lines.
            std::lock_guard<std::mutex> hold(report_lock);
            ++totals.played;
            // Faults count even when the game itself does not, so a crash in a stopped game still
            // reaches the summary and the exit status.
            for (const Fault& fault : record.faults) ++totals.faults[fault.engine][fault.kind];
            // A game that ends after the answer is not counted, whether it was stopped or ended first.
            const bool counted = !record.stopped && !stop;
            // stop was read once into counted, so the totals, the printed line, the PGN and the
            // SPRT agree on this game even if a signal arrives meanwhile.
            totals.uncounted += !counted;
            if (counted) {
                CountGame(record, &totals);
                AddToProfile(&totals.profile, record);
            }
            PrintGame(record, games, names, totals, counted, signals.signal_number != 0);
            // A record that cannot be written stops the match: games nobody can read are wasted.
            if (!record.log_error.empty() ||
                (counted && pgn.file && !WriteOutput(&pgn, PgnText(record, date, !options.plain_pgn)))) {
                // The first failure is kept, as later ones may only follow from it.
                if (write_error.empty()) write_error = record.log_error.empty() ? pgn.error : record.log_error;
                stop = true;
            }
            if (!counted) continue;
            // AddPairGame takes the index from 0 because it pairs games 2k and 2k + 1. It is true
            // only when a pair is complete, so after game 6 alone nothing is printed or decided
            // until game 7 is in.
            if (!options.has_sprt || !AddPairGame(&sprt, game, FirstEnginePoints(record))) continue;
            printf("  SPRT: %s\n", SprtLine(sprt).c_str());
            fflush(stdout);
            // Set while the lock is held, so the next game to be recorded already sees it and is
            // not counted. The score stays the one the decision was reached on.
            if (sprt.decision != SPRT_GOING) stop = true;
        }
    };
    std::vector<std::thread> workers;
    // No more threads than games: 2 games at concurrency 8 start 2 workers.
    for (int i = 0; i < concurrency && i < games; ++i) workers.emplace_back(worker);
    // After the joins no other thread touches the totals, the SPRT or the PGN, so they are read
    // below without the lock.
    for (std::thread& thread : workers) thread.join();
    // CloseOutput stands before the test of write_error so that the file is closed even after an
    // earlier failure, whose message is then kept.
    if (pgn.file && !CloseOutput(&pgn) && write_error.empty()) write_error = pgn.error;
    const int status =
        PrintSummary(totals, games, names, double(NowUs() - start) / 1e6, options.has_sprt ? &sprt : nullptr,
                     options.first_faults_only, signals.signal_number);
    printf("Machine: %s at the end\n", LoadText().c_str());
    fflush(stdout);
    // As a shell reports a command ended by the signal, now that nothing is lost by ending.
    if (write_error.empty()) return signals.signal_number ? 128 + signals.signal_number : status;
    // A failed write outranks both the signal's status and the summary's. It is printed on both
    // streams, so that a saved standard output shows it too.
    printf("error: %s\n", write_error.c_str());
    fprintf(stderr, "%s\n", write_error.c_str());
    return 1;
}
