// tools/spsa/main.cpp: the search tuner's command line: the engine against itself, one side with
// each parameter nudged up or down and the other with the opposite nudge, a game pair an iteration
// from the openings, the state written after every iteration so that a run can stop and go on later.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "engine/engine.h"
#include "search/search.h"
#include "tools/match/match.h"
#include "tools/selfplay/selfplay.h"
#include "tools/spsa/spsa.h"

// Runs a tuning from the command line to the exit status. The openings and the state are read, and
// the engine is tried at the ends of the ranges before a new state file is made. Worker threads
// then share one SpsaState under a mutex: a worker plans a step from a copy of it, plays two games
// with the lock released, and takes the lock again to apply the points and write the file. A stop
// flag and a failure flag end the workers early, and main reports what happened once they are
// joined.
static const char usage[] =
    "usage: ostrevanglen-spsa --state FILE --engine cmd=PATH [proto=uci] [arg=A] [option.NAME=VALUE]...\n"
    "                         (--tc TC | --nodes N) --openings FILE [--concurrency K] [--force-concurrency]\n"
    "                         [--param name:value:low:high:c_end:r_end]... [--iterations N] [--seed S]\n"
    "                         [--margin MS] [--log DIR]\n"
    "\n"
    "Tunes the engine's search parameters (its option Search Params) by SPSA against itself: each\n"
    "iteration plays a game pair from an opening, one side with every parameter moved by c_k one way\n"
    "and the other the opposite way, then moves each parameter towards the side that scored more.\n"
    "c_k shrinks to c_end and the step to r_end * c_end^2 at the last iteration.\n"
    "\n"
    "  --state FILE        the run's state; made from --param, --iterations and --seed when it does\n"
    "                      not exist, else read and gone on from (then those three are refused)\n"
    "  --engine WORDS      the engine, as the match tool reads it; it must speak UCI\n"
    "  --tc TC, --nodes N  the games' clock (such as 5+0.05) or node count a move\n"
    "  --openings FILE     one position a line (FEN or startpos, optionally moves)\n"
    "  --concurrency K     iterations played at once, two games each in turn (default 1); at most\n"
    "                      the free cores unless --force-concurrency\n"
    "  --iterations N      the run's length (default 2000)\n"
    "  --seed S            the perturbations' and openings' seed (default 1)\n"
    "  --margin MS         what a move may overrun its clock (default 5)\n"
    "  --log DIR           each game's exchange with the engines\n"
    "\n"
    "SIGINT or SIGTERM stops the run after the games being played; their iterations are not counted.\n"
    "Exit status: 0 done or stopped, 1 a fault in a game or an error, 2 a bad command line.\n";

static int Usage(const std::string& problem) {
    fprintf(stderr, "%s\nostrevanglen-spsa --help says what each option means.\n", problem.c_str());
    return USAGE_STATUS;
}

struct SpsaOptions {
    std::string state_name, openings_name;
    EngineConfig engine;
    bool has_engine = false, has_control = false, force_concurrency = false;
    std::vector<SpsaParam> params;
    // 0 iterations and seed -1 mean not given: --iterations takes nothing below 1 and --seed
    // nothing below 0, so neither can be typed. LoadState relies on this to refuse them beside an
    // existing state and to put in 2000 and 1 for a new one.
    int64_t iterations = 0, seed = -1;
    int concurrency = 1;
    MatchSettings settings;
};

static int ReadOptions(int argc, char** argv, SpsaOptions* options) {
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--engine") {
            if (options->has_engine) return Usage("one --engine: it plays both sides");
            options->has_engine = true;
            // Engine words run up to the next argument that starts with two dashes: in --engine
            // cmd=./e option.Hash=16 --nodes 1000 the loop takes two words and leaves i on the
            // second, so that the for loop steps to --nodes next.
            while (i + 1 < argc && strncmp(argv[i + 1], "--", 2) != 0)
                if (!ReadEngineWord(argv[++i], &options->engine))
                    return Usage(std::string("cannot read the engine word ") + argv[i]);
            continue;
        }
        if (option == "--force-concurrency") {
            options->force_concurrency = true;
            continue;
        }
        if (i + 1 >= argc) return Usage("no value after " + option);
        const std::string value = argv[++i];
        int64_t number = 0;
        std::string why;
        // A value that does not parse makes its branch's condition false and falls through to the
        // last else: --concurrency 65 ends in the message cannot read --concurrency 65.
        if (option == "--state") {
            options->state_name = value;
        } else if (option == "--openings") {
            options->openings_name = value;
        } else if (option == "--tc" && ParseTimeControl(value, &options->settings.control)) {
            options->has_control = true;
        } else if (option == "--nodes" && ReadWholeNumber(value.c_str(), 1, int64_t(1) << 40, &number)) {
            options->settings.control.nodes = number;
            options->has_control = true;
        } else if (option == "--concurrency" && ReadWholeNumber(value.c_str(), 1, 64, &number)) {
            options->concurrency = int(number);
        } else if (option == "--iterations" && ReadWholeNumber(value.c_str(), 1, 100000000, &number)) {
            options->iterations = number;
        } else if (option == "--seed" && ReadWholeNumber(value.c_str(), 0, INT64_MAX, &number)) {
            options->seed = number;
        } else if (option == "--margin" && ReadWholeNumber(value.c_str(), 0, 10000000, &number)) {
            // The option is in milliseconds and the setting in microseconds: 5 becomes 5000.
            options->settings.margin_us = number * 1000;
        } else if (option == "--log") {
            options->settings.log_directory = value;
        } else if (option == "--param") {
            SpsaParam param;
            if (!ReadSpsaParam(value, &param, &why)) return Usage(why);
            for (const SpsaParam& other : options->params)
                if (other.name == param.name) return Usage("--param " + param.name + " comes twice");
            options->params.push_back(param);
        } else {
            return Usage("cannot read " + option + " " + value);
        }
    }
    if (options->state_name.empty()) return Usage("the tuner needs --state");
    if (!options->has_engine || options->engine.path.empty()) return Usage("the tuner needs --engine cmd=...");
    if (options->engine.protocol != "uci")
        return Usage("the engine must speak UCI (proto=uci): its options set the parameters");
    if (!options->has_control) return Usage("the tuner needs --tc or --nodes");
    if (options->openings_name.empty()) return Usage("the tuner needs --openings");
    // Copied only now, because --tc or --nodes may come after --engine.
    options->engine.control = options->settings.control;
    return 0;
}

// The state: gone on from, or made from the command line (written once the engine has taken it).
static int LoadState(const SpsaOptions& options, SpsaState* state, bool* made) {
    std::string why;
    if (access(options.state_name.c_str(), F_OK) == 0) {
        if (!options.params.empty() || options.iterations || options.seed >= 0)
            return Usage("the state " + options.state_name +
                         " exists: it holds the parameters, the iterations and the seed; --param, --iterations "
                         "and --seed are refused");
        if (!ReadSpsaState(options.state_name, state, &why)) {
            fprintf(stderr, "%s\n", why.c_str());
            return 1;
        }
        return 0;
    }
    if (options.params.empty()) return Usage("a new state needs at least one --param");
    state->params = options.params;
    state->iterations = options.iterations ? int(options.iterations) : 2000;
    state->seed = options.seed >= 0 ? uint64_t(options.seed) : 1;
    *made = true;
    return 0;
}

// Does the engine take every parameter at both ends of its range? A value it refuses would leave
// the parameter at its default and the tuning blind.
static bool ProbeEngine(const EngineConfig& config, const SpsaState& state) {
    // The first pass sets all parameters to their low ends together, the second to their high
    // ends, with the engine launched anew; mixed combinations are not tried.
    for (int end = 0; end < 2; ++end) {
        std::vector<int> values;
        for (const SpsaParam& param : state.params) values.push_back(end ? param.high : param.low);
        EngineConfig probe = config;
        probe.options.emplace_back("Search Params", SpsaOptionText(state, values));
        Engine engine;
        GameLog log;
        engine.config = &probe;
        engine.name = config.path;
        engine.log = &log;
        if (!LaunchQuietly(&engine)) return false;
        std::vector<std::string> warnings, lines;
        SetEngineOptions(&engine, &warnings);
        // UCI has no reply to setoption, so a refusal can show only in what the engine prints. The
        // lines gathered while waiting for its answer are searched below for the word refuses.
        const bool answered = Synchronise(&engine, 10000000, &lines);
        QuitEngine(&engine);
        for (const std::string& warning : warnings) fprintf(stderr, "%s\n", warning.c_str());
        if (!warnings.empty() || !answered) return false;
        for (const std::string& line : lines)
            if (line.find("refuses") != std::string::npos) {
                fprintf(stderr, "the engine refuses a range's end: %s\n", line.c_str());
                return false;
            }
    }
    return true;
}

// One iteration's pair: the plus side White, then Black, from the same opening.
struct PairResult {
    // Runs from -2 to 2: a win and a draw give 1, a win and a loss 0.
    int points = 0;  // the plus side's less the minus side's
    int wins = 0, draws = 0, losses = 0;
    bool counted = true;
    std::vector<std::string> faults;
};

// Runs without the lock, on the worker's own copy of the state. The sides swap colours on one
// opening, so what it gives to White or Black goes to both in turn.
static PairResult PlayPair(const SpsaState& state, const SpsaStep& step, const EngineConfig& engine,
                           const std::vector<Opening>& openings, const MatchSettings& settings) {
    EngineConfig sides[2] = {engine, engine};
    sides[0].options.emplace_back("Search Params", SpsaOptionText(state, step.plus));
    sides[1].options.emplace_back("Search Params", SpsaOptionText(state, step.minus));
    const EngineConfig* configs[2] = {&sides[0], &sides[1]};
    const std::string names[2] = {"plus", "minus"};
    // The opening follows from the seed and the iteration number alone, whichever worker plays it.
    // The mixing differs from that in PlanSpsaStep, so the opening is not drawn from the same
    // stream as the signs.
    SelfPlayRandom random(state.seed ^ (uint64_t(step.iteration) * 0xbf58476d1ce4e5b9ULL));
    const int opening = int(random() % openings.size());
    PairResult result;
    for (int game = 0; game < 2; ++game) {
        const int colour = game ? BLACK : WHITE;
        // Game numbers follow from the iteration, so workers never share one: iteration 1 gives
        // games 1 and 2, iteration 5 gives 9 and 10. configs and names put the plus side at index
        // 0, and colour is the one it plays.
        const GameRecord record = PlayGame(2 * step.iteration - 1 + game, &openings[size_t(opening)], opening, configs,
                                           names, colour, settings);
        // Collected before the test for an unfinished game, so that a fault which ended the game
        // is still reported.
        for (const Fault& fault : record.faults)
            result.faults.push_back(names[fault.engine] + ": " + fault_names[fault.kind] + " " + fault.text);
        if (record.stopped || record.outcome == NOT_OVER) {
            result.counted = false;
            return result;
        }
        // For a draw this value means nothing: with the plus side Black both comparisons are false
        // and the result is true. So DRAWN has to be tested before plus_won.
        const int plus_won = (record.outcome == WHITE_WINS) == (colour == WHITE);
        if (record.outcome == DRAWN) {
            ++result.draws;
        } else if (plus_won) {
            ++result.wins, ++result.points;
        } else {
            ++result.losses, --result.points;
        }
    }
    return result;
}

static void PrintState(const SpsaState& state) {
    printf("iteration %d/%d  plus %d - %d - %d ", state.done, state.iterations, state.wins, state.losses, state.draws);
    for (const SpsaParam& param : state.params) printf(" %s %.2f", param.name.c_str(), param.value);
    printf("\n");
    fflush(stdout);
}

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (!strcmp(argv[i], "--help") || !strcmp(argv[i], "-h")) {
            fputs(usage, stdout);
            return 0;
        }
    SpsaOptions options;
    if (const int status = ReadOptions(argc, argv, &options)) return status;
    if (access(options.engine.path.c_str(), X_OK) != 0) {
        fprintf(stderr, "engine %s is not installed\n", options.engine.path.c_str());
        return 1;
    }
    // WriteSpsaState makes the .part file and moves it onto the state's name, so both names are
    // compared with the inputs: the move would replace an openings file or the engine itself.
    for (const std::string& input : {options.openings_name, options.engine.path})
        if (SameFile(options.state_name, input) || SameFile(options.state_name + ".part", input))
            return Usage("the state " + options.state_name + " would land on an input: " + input);
    // A write to an engine that has exited then fails with an error; by default the signal would
    // end the tuner.
    signal(SIGPIPE, SIG_IGN);
    tt_memory_mb = 1;  // the referee's board; the tuner searches nothing itself
    StartEngine();
    std::vector<Opening> openings;
    std::string why;
    // An empty list has to stop here even without a reason in why, since PlayPair takes a
    // remainder by the number of openings.
    if (!ReadOpenings(options.openings_name, &openings, &why) || openings.empty()) {
        fprintf(stderr, "%s\n", why.empty() ? "no openings" : why.c_str());
        return 1;
    }
    SpsaState state;
    bool made = false;
    if (const int status = LoadState(options, &state, &made)) return status;
    // A state read from a file is tried too, since the engine may not be the one it began with. A
    // new one is tried before its first write, so a range the engine refuses leaves no state file
    // behind.
    if (!ProbeEngine(options.engine, state)) return 1;
    // A new state is written at once, so that a mistake in its name shows before the first game.
    if (made && !WriteSpsaState(options.state_name, state, &why)) {
        fprintf(stderr, "%s\n", why.c_str());
        return 1;
    }
    if (!options.settings.log_directory.empty() && mkdir(options.settings.log_directory.c_str(), 0755) != 0 &&
        errno != EEXIST) {
        fprintf(stderr, "cannot make the log folder %s: %s\n", options.settings.log_directory.c_str(), strerror(errno));
        return 1;
    }
    double load[3] = {0, 0, 0};
    ReadLoadAverage(load);
    std::string warning;
    const int at_once = GamesAtOnce(options.concurrency, PhysicalCores(), load[0], options.force_concurrency, &warning);
    if (!warning.empty()) printf("warning: %s\n", warning.c_str());
    printf("SPSA: %zu parameters, %d iterations, %d done, %s, %d at once\n", state.params.size(), state.iterations,
           state.done, TimeControlText(options.settings.control).c_str(), at_once);
    PrintState(state);

    const std::atomic<bool>& stop_asked = StopOnSignals(false).stop;
    options.settings.stop = &stop_asked;

    // Every worker plays one iteration after another, each planned from the values as they stand when
    // it starts (as testing frameworks run SPSA), so that a long game holds up no other core. An
    // iteration that is not counted leaves its place to a new one, with a number (so signs and opening)
    // of its own; the state is written after each.
    std::mutex mutex;
    // Shared by the workers under the mutex. next only grows, and runs ahead of done when
    // iterations are in flight or were not counted; in_flight keeps the workers from starting more
    // than the run still needs.
    int next = state.done + 1, in_flight = 0, since_print = 0;
    bool failed = false;
    std::vector<std::string> faults;
    std::string write_error;
    auto work = [&] {
        for (;;) {
            SpsaState planned;
            SpsaStep step;
            {
                // The test, the reservation and the plan share one lock, so two workers cannot
                // take the same number or the same last place. With 1998 of 2000 done and two in
                // flight another worker ends here; if one of those two is not counted, the worker
                // that played it comes back and plays another.
                std::lock_guard<std::mutex> lock(mutex);
                if (stop_asked || failed || state.done + in_flight >= state.iterations) return;
                ++in_flight;
                planned = state;
                step = PlanSpsaStep(planned, next++);
            }
            const PairResult result = PlayPair(planned, step, options.engine, openings, options.settings);
            // Held to the end of the pass, file write included: the workers write through the same
            // .part name, and its exclusive open would fail if two wrote at once. A continue
            // releases it before the lock above is taken again.
            std::lock_guard<std::mutex> lock(mutex);
            --in_flight;
            // The first failure wins, so faults and write_error are never both filled, and no
            // result is applied after it.
            if (failed) return;
            if (!result.faults.empty()) {
                faults.insert(faults.end(), result.faults.begin(), result.faults.end());
                failed = true;
                return;
            }
            // A pair finished after the stop was asked for is dropped as well; the test at the top
            // of the loop then ends the worker.
            if (!result.counted || stop_asked) continue;
            // Applied to the shared state as it is now, not to the planned copy, so the moves
            // other workers made meanwhile are kept. The step sizes come from step.iteration, not
            // from done.
            ApplySpsaResult(&state, step, result.points);
            state.wins += result.wins, state.draws += result.draws, state.losses += result.losses;
            if (!WriteSpsaState(options.state_name, state, &write_error)) {
                failed = true;
                return;
            }
            // Prints after as many counted iterations as there are workers, and after the last
            // one: a new run of 10 with 4 at once prints at 4, 8 and 10.
            if (++since_print == at_once || state.done == state.iterations) {
                since_print = 0;
                PrintState(state);
            }
        }
    };
    std::vector<std::thread> workers;
    for (int k = 0; k < at_once; ++k) workers.emplace_back(work);
    for (std::thread& worker : workers) worker.join();
    if (!faults.empty()) {
        for (const std::string& fault : faults) fprintf(stderr, "fault: %s\n", fault.c_str());
        fprintf(stderr, "a game had a fault: its iteration is not counted; the state stays at iteration %d\n",
                state.done);
        return 1;
    }
    if (!write_error.empty()) {
        fprintf(stderr, "%s\n", write_error.c_str());
        return 1;
    }
    if (state.done < state.iterations)
        printf("stopped at iteration %d of %d; the same command goes on from %s\n", state.done, state.iterations,
               options.state_name.c_str());
    else
        printf("done: the values are in %s\n", options.state_name.c_str());
    return 0;
}
