// tools/match/plan.cpp: the match a command line asks for, checked before a game starts: its
// outputs apart from its inputs, and games that can measure what is asked.
#include "tools/match/match.h"

#include <sys/stat.h>

#include <cstdio>

// Fills an engine's settings from key=value words, then vets the finished match options before
// play. Settings are built up one word per call, and a false return means the word was not
// understood. The two checks only read the options: they return 0 to go on, or print the reason to
// standard error and return USAGE_STATUS. Doubts that do not spoil the match are printed as
// warnings on standard output and still return 0.
bool ReadEngineWord(const std::string& word, EngineConfig* config) {
    const size_t equals = word.find('=');
    if (equals == std::string::npos) return false;
    // Only the first equals sign splits, so "arg=--hash=64" gives the value "--hash=64".
    const std::string key = word.substr(0, equals), value = word.substr(equals + 1);
    // A known key with a bad value, such as "proto=abc", falls through to the last branch and is
    // refused like an unknown one. Repeated arg and option words add up in order, while a repeated
    // cmd, name or dir replaces the earlier value. "option." is seven characters, so a longer key
    // is needed for the option to have a name.
    if (key == "cmd")
        config->path = value;
    else if (key == "proto" && (value == "xboard" || value == "uci"))
        config->protocol = value;
    else if (key == "name")
        config->name = value;
    else if (key == "arg")
        config->args.push_back(value);
    else if (key == "dir")
        config->directory = value;
    else if (key == "fen" && (value == "M" || value == "N"))
        config->fen_commoner = value[0];
    else if (key == "promotion" && (value == "m" || value == "n"))
        config->promotion_letter = value[0];
    else if (key.rfind("option.", 0) == 0 && key.size() > 7)
        config->options.emplace_back(key.substr(7), value);
    else if (key == "tc" && ParseTimeControl(value, &config->control))
        config->own_clock = true;
    else
        return false;
    return true;
}

// The controls are compared as text, so two that read the same are shown once.
std::string MatchControlText(const MatchOptions& options) {
    const std::string first = TimeControlText(options.configs[0].control),
                      second = TimeControlText(options.configs[1].control);
    return first == second ? first : first + " against " + second;
}

// An output that lands on an input would destroy it: the openings, an engine or what it reads.
int CheckOutputs(const MatchOptions& options) {
    std::vector<std::pair<std::string, std::string>> inputs;  // what it is, its name
    if (!options.openings_name.empty()) inputs.emplace_back("the openings", options.openings_name);
    for (const EngineConfig& config : options.configs) {
        inputs.emplace_back("an engine", config.path);
        // An argument may name a file the engine reads, so each one is compared as if it did.
        for (const std::string& arg : config.args) inputs.emplace_back("an engine's argument", arg);
    }
    const std::string& log = options.settings.log_directory;
    std::vector<std::pair<std::string, std::string>> outputs;
    if (!options.pgn_name.empty()) {
        outputs.emplace_back("--pgn", options.pgn_name);
        // The name with ".part" added is guarded as well: for "a.pgn", an input called
        // "a.pgn.part" is also refused.
        outputs.emplace_back("--pgn", options.pgn_name + ".part");
    }
    if (!log.empty()) outputs.emplace_back("--log", log);
    for (const auto& [option, name] : outputs)
        for (const auto& [what, input] : inputs)
            if (SameFile(name, input)) {
                fprintf(stderr, "%s %s would write over %s (%s): refused\n", option.c_str(), name.c_str(), what.c_str(),
                        input.c_str());
                return USAGE_STATUS;
            }
    // The loops above compare outputs with inputs only, so a clash between the two outputs needs
    // its own test.
    if (!log.empty() && !options.pgn_name.empty() && SameFile(log, options.pgn_name)) {
        fprintf(stderr, "--pgn and --log name the same place, %s: refused\n", log.c_str());
        return USAGE_STATUS;
    }
    struct stat status;
    // A log path that does not exist yet passes; only one that exists and is not a folder is
    // refused.
    if (!log.empty() && stat(log.c_str(), &status) == 0 && !S_ISDIR(status.st_mode)) {
        fprintf(stderr, "--log %s names a file, not a folder: refused\n", log.c_str());
        return USAGE_STATUS;
    }
    return 0;
}

// The same program with the same arguments, options and control on both sides.
static bool Mirrored(const EngineConfig& first, const EngineConfig& second) {
    // Names and the letters used for FEN and promotion are not compared, so two differently named
    // copies still count as mirrored.
    return SameFile(first.path, second.path) && first.protocol == second.protocol && first.args == second.args &&
           first.options == second.options && first.directory == second.directory &&
           TimeControlText(first.control) == TimeControlText(second.control);
}

// Whether the games can measure what is asked: a suite that starts again replays its pairs, which
// at a fixed depth or node count are the same games again.
int CheckDesign(const MatchOptions& options, size_t opening_count, int games) {
    // A pair is one opening played twice, once with each colour; without a suite, the start
    // position is the only opening.
    const int pairs = int(opening_count ? opening_count : 1);
    const std::string suite = opening_count
                                  ? std::to_string(opening_count) + (opening_count == 1 ? " opening" : " openings")
                                  : "the start position";
    bool repeatable = true;
    for (const EngineConfig& config : options.configs) {
        const TimeControl& control = config.control;
        // Both engines must be repeatable for the match to be. A node limit is enough by itself,
        // but a depth limit counts only without a clock or a time per move, as time could stop the
        // search at different points.
        repeatable &= control.nodes > 0 || (control.depth > 0 && !HasClock(control) && !control.move_ms);
    }
    // With 50 openings, 100 games use each pair once, and game 101 starts the suite again.
    if (games > 2 * pairs) {
        // The SPRT would take replayed pairs for new evidence, so this case is refused; otherwise
        // a restart only earns a warning.
        if (options.has_sprt && repeatable) {
            fprintf(stderr,
                    "--sprt with a fixed depth or node count and %d games from %s would count the same pairs "
                    "again: at most %d games, or a larger suite\n",
                    games, suite.c_str(), 2 * pairs);
            return USAGE_STATUS;
        }
        // The division rounds up: 250 games from 50 openings give (250 + 99) / 100 = 3 times with
        // each colour.
        printf(
            "warning: %d games from %s: the suite starts again from the top, and each opening is played up to "
            "%d times with each colour\n",
            games, suite.c_str(), (games + 2 * pairs - 1) / (2 * pairs));
    }
    if (options.has_sprt && Mirrored(options.configs[0], options.configs[1]))
        printf(
            "warning: both engines are the same program with the same arguments, options and control: every "
            "pair is a mirror, and the SPRT measures only noise\n");
    return 0;
}
