// tools/tuner/main.cpp: ostrevanglen-tuner: generate data by self-play, read PGN games, fit the weights.
#include "tools/tuner/tuner.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "engine/engine.h"

static const char usage[] =
    "usage: ostrevanglen-tuner generate --out FILE [--games N] [--seed S] [--nodes N] [--jobs J]\n"
    "                          [--random-plies N] [--skip-plies N] [--per-game N]\n"
    "       ostrevanglen-tuner pgn --out FILE [--nodes N] [--seed S] FILE.pgn...\n"
    "       ostrevanglen-tuner records --out FILE [--per-game N] [--skip-plies N] [--seed S] FILE.bin...\n"
    "       ostrevanglen-tuner tune --data FILE [--out FILE.cpp] [--lambda L] [--epochs N] [--threads T]\n"
    "                          [--rate R] [--without GROUP,...] [--ablate]\n"
    "       ostrevanglen-tuner --help\n";

// A refused command line: the reason, the usage, exit code 2.
[[noreturn]] static void Refuse(const std::string& why) {
    // Callers rely on this not returning: they use the value just checked without another test.
    // All calls come before the engine starts or a file is written, so there is nothing to undo.
    fprintf(stderr, "ostrevanglen-tuner: %s\n%s", why.c_str(), usage);
    exit(2);
}

// A whole number from low to high, the whole word read.
static int64_t WholeNumber(const std::string& option, const char* text, int64_t low, int64_t high) {
    int64_t value = 0;
    // The bounds go into the message as well: --threads 0 is answered with "takes a whole number
    // from 1 to 256, not '0'".
    if (!ReadWholeNumber(text, low, high, &value))
        Refuse(option + " takes a whole number from " + std::to_string(low) + " to " + std::to_string(high) +
               ", not '" + text + "'");
    return value;
}

// A finite number from low to high; nan and inf would make every weight meaningless.
static double RealNumber(const std::string& option, const char* text, double low, double high, bool low_open) {
    char* end = nullptr;
    const double value = strtod(text, &end);
    // end must stand at the end of the word, so 0.5x is refused, and an empty word is caught on
    // its own because strtod reads it as 0. A number too large for a double becomes infinity and
    // is refused too. low_open shuts out the lower bound itself: --rate 0 is refused, --lambda 0
    // is not.
    if (!*text || *end || !std::isfinite(value) || value < low || (low_open && value == low) || value > high) {
        char range[80];
        snprintf(range, sizeof(range), "%s %g to %g", low_open ? "above" : "from", low, high);
        Refuse(option + " takes a number " + range + ", not '" + text + "'");
    }
    return value;
}

// Each job is a process of its own with its own seed and file, so that no two share a table; the
// parent joins the files in job order once all have ended. The parts get names no file has, so
// that the run removes only what it made.
static int RunJobs(const GenerateOptions& options, int jobs, const std::string& out_name) {
    std::vector<std::string> parts;
    for (int j = 0; j < jobs; ++j) {
        std::string part = out_name + ".job" + std::to_string(j) + ".XXXXXX";
        // mkstemp creates the file and writes the chosen name over the X's in part, so the string
        // holds the real name afterwards.
        const int descriptor = mkstemp(&part[0]);
        if (descriptor < 0) {
            fprintf(stderr, "cannot write beside %s: %s\n", out_name.c_str(), strerror(errno));
            for (const std::string& made : parts) unlink(made.c_str());
            return 0;
        }
        // Only the name is needed from here on; each child opens its part by name.
        close(descriptor);
        parts.push_back(part);
    }
    // Text still in the buffer at a fork would be copied into each child and could appear more
    // than once.
    fflush(stderr);
    std::vector<pid_t> children;
    for (int j = 0; j < jobs; ++j) {
        const pid_t pid = fork();
        if (pid == 0) {
            GenerateOptions own = options;
            // Job j plays with seed + j, so --seed 1 --jobs 4 uses seeds 1 to 4. A further run for
            // the same data should start at 5 or above, or it repeats seeds and the game names
            // made from them.
            own.seed = options.seed + uint32_t(j);
            // The remainder goes to the first jobs: 10 games in 4 jobs are 3, 3, 2 and 2. With
            // more jobs than games the last ones play none, which still counts as success.
            own.games = options.games / jobs + (j < options.games % jobs ? 1 : 0);
            own.progress = "job " + std::to_string(j);
            // _exit, not exit: the child must not run the parent's exit handlers or flush buffers
            // it inherited. GenerateGames has closed its own file by then.
            _exit(GenerateGames(own, parts[size_t(j)]) == own.games ? 0 : 1);
        }
        if (pid > 0) children.push_back(pid);
    }
    // A fork that failed leaves children short and counts as a failure, but the jobs already
    // started are still waited for.
    int failed = int(children.size()) != jobs;
    for (const pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        // A child ended by a signal has no exit code and counts as failed as well.
        failed += !WIFEXITED(status) || WEXITSTATUS(status) != 0;
    }
    // A failed job's games are left out whole, and the output is not touched.
    bool joined = !failed;
    if (joined) {
        // Opened for appending, so positions from earlier runs stay in front of the new ones.
        std::ofstream out(out_name, std::ios::app | std::ios::binary);
        for (const std::string& part : parts) {
            std::ifstream in(part, std::ios::binary);
            // An empty part has to be skipped: inserting a stream buffer that yields no characters
            // sets the fail state on out, and the whole join would be reported as failed.
            if (in.peek() != std::ifstream::traits_type::eof()) out << in.rdbuf();
        }
        // Flushed before the state is read, so that an error in writing the last buffered bytes is
        // seen too.
        out.flush();
        joined = bool(out);
        if (!joined) fprintf(stderr, "cannot write %s: %s\n", out_name.c_str(), strerror(errno));
    }
    // Reached whether the join worked or not, so the parts never outlive the run's normal end.
    for (const std::string& part : parts) unlink(part.c_str());
    return joined;
}

// Lines in the file, for the total a run leaves there.
static long CountLines(const std::string& name) {
    // A file that can't be opened counts as 0 lines, which suits an output that doesn't exist yet.
    std::ifstream file(name, std::ios::binary);
    long lines = 0;
    for (std::string line; std::getline(file, line);) ++lines;
    return lines;
}

int main(int argc, char** argv) {
    if (argc < 2) Refuse("a command is needed: generate, pgn, records or tune");
    const std::string command = argv[1];
    if (command == "--help" || command == "-h" || command == "help") {
        printf("%s", usage);
        return 0;
    }
    if (command != "generate" && command != "pgn" && command != "records" && command != "tune")
        Refuse("unknown command " + command);
    GenerateOptions generate;
    TuneOptions tune;
    std::string out_name, data_name;
    std::vector<std::string> files;
    int jobs = 1;
    for (int i = 2; i < argc; ++i) {
        const std::string word = argv[i];
        // The next word is only looked at here; take() steps over it when the option wants a
        // value. An option such as --ablate therefore leaves the following word to be read on its
        // own.
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        auto take = [&]() -> const char* {
            if (!value) Refuse(word + " needs a value");
            ++i;
            return value;
        };
        if (word == "--out")
            out_name = take();
        else if (word == "--data")
            data_name = take();
        else if (word == "--games")
            generate.games = int(WholeNumber(word, take(), 1, 1000000000));
        else if (word == "--seed")
            generate.seed = uint32_t(WholeNumber(word, take(), 0, UINT32_MAX));
        else if (word == "--nodes")
            generate.nodes = WholeNumber(word, take(), 1, 1000000000);
        else if (word == "--jobs")
            jobs = int(WholeNumber(word, take(), 1, 256));
        else if (word == "--random-plies")
            generate.random_plies = int(WholeNumber(word, take(), 1, 100));
        else if (word == "--skip-plies")
            generate.skip_plies = int(WholeNumber(word, take(), 0, 1000));
        else if (word == "--per-game")
            generate.per_game = int(WholeNumber(word, take(), 1, 1000));
        else if (word == "--lambda")
            tune.lambda = RealNumber(word, take(), 0, 1, false);
        else if (word == "--epochs")
            tune.epochs = int(WholeNumber(word, take(), 1, 1000000));
        else if (word == "--threads")
            tune.threads = int(WholeNumber(word, take(), 1, 256));
        else if (word == "--rate")
            tune.rate = RealNumber(word, take(), 0, 1000, true);
        else if (word == "--without")
            tune.without = take();
        else if (word == "--ablate")
            tune.ablate = true;
        else if (word.rfind("--", 0) == 0)
            Refuse("unknown option " + word);
        else
            files.push_back(word);
    }
    // For tune --out may be left out, and the fit is then only printed; the other commands have
    // nothing to show without it.
    if (command == "tune" && data_name.empty()) Refuse("tune needs --data FILE");
    if (command != "tune" && out_name.empty()) Refuse(command + " needs --out FILE");
    const bool reads_files = command == "pgn" || command == "records";
    if (reads_files && files.empty()) Refuse(command + " needs one or more files to read");
    if (!reads_files && !files.empty()) Refuse("unexpected word " + files[0]);
    // All inputs are compared before any is read, so a clash in the last file stops the run before
    // the first has added to the output.
    for (const std::string& file : files)
        if (file == out_name || IsSameFile(file, out_name))
            Refuse("the data would be written onto its own input " + file + ": name another --out");
    // Started once the command line has passed, and before RunJobs forks, so that each child
    // begins with a copy of the engine already set up.
    StartEngine();
    if (command == "generate") {
        // The output is appended to, so the run's own positions are the difference of two counts,
        // one line to a position.
        const long before = CountLines(out_name);
        generate.progress = "generate";
        // GenerateGames gives the number of games played or -1, so anything but the full number is
        // a failure.
        const bool done =
            jobs == 1 ? GenerateGames(generate, out_name) == generate.games : RunJobs(generate, jobs, out_name);
        if (!done) return 1;
        printf("%d games, %ld positions written to %s (%ld there now)\n", generate.games, CountLines(out_name) - before,
               out_name.c_str(), CountLines(out_name));
        return 0;
    }
    if (reads_files) {
        for (const std::string& file : files) {
            const int read = command == "pgn" ? ReadPgnSamples(file, generate, out_name)
                                              : ReadRecordSamples(file, generate, out_name);
            // Only a negative count stops the run, and what earlier files added stays in the
            // output. A PGN file whose games and result tags differ in number gives 0, and the
            // next file is read.
            if (read < 0) return 1;
            printf("%s: %d games\n", file.c_str(), read);
        }
        return 0;
    }
    return RunTuner(data_name, out_name, tune) ? 0 : 1;
}
