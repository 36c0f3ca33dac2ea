// tools/tuner/main.cpp: ostrevanglen-tuner: generate data by self-play, read PGN games, fit the weights.
#include "tools/tuner/tuner.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "engine/engine.h"

static void Usage() {
    printf(
        "usage: ostrevanglen-tuner generate --out FILE [--games N] [--seed S] [--nodes N] [--jobs J]\n"
        "                          [--random-plies N] [--skip-plies N] [--per-game N]\n"
        "       ostrevanglen-tuner pgn --out FILE [--nodes N] [--seed S] FILE.pgn...\n"
        "       ostrevanglen-tuner tune --data FILE [--out FILE.cpp] [--lambda L] [--epochs N] [--threads T]\n"
        "                          [--rate R] [--without GROUP,...] [--ablate]\n");
}

// Each job is a process of its own with its own seed and file, since the board is global; the
// parent joins the files in job order once all have ended.
static int RunJobs(const GenerateOptions& options, int jobs, const std::string& out_name) {
    std::vector<pid_t> children;
    for (int j = 0; j < jobs; ++j) {
        const pid_t pid = fork();
        if (pid == 0) {
            GenerateOptions own = options;
            own.seed = options.seed + uint32_t(j);
            own.games = options.games / jobs + (j < options.games % jobs ? 1 : 0);
            remove((out_name + "." + std::to_string(j)).c_str());
            _exit(GenerateGames(own, out_name + "." + std::to_string(j)) == own.games ? 0 : 1);
        }
        if (pid < 0) return 0;
        children.push_back(pid);
    }
    int failed = 0;
    for (const pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        failed += !WIFEXITED(status) || WEXITSTATUS(status) != 0;
    }
    std::ofstream out(out_name, std::ios::app);
    for (int j = 0; j < jobs; ++j) {
        const std::string part = out_name + "." + std::to_string(j);
        std::ifstream in(part);
        out << in.rdbuf();
        remove(part.c_str());
    }
    return !failed;
}

int main(int argc, char** argv) {
    if (argc < 2) {
        Usage();
        return 2;
    }
    StartEngine();
    const std::string command = argv[1];
    GenerateOptions generate;
    TuneOptions tune;
    std::string out_name, data_name;
    std::vector<std::string> files;
    int jobs = 1;
    for (int i = 2; i < argc; ++i) {
        const std::string word = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        auto take = [&]() -> const char* {
            if (!value) {
                fprintf(stderr, "%s needs a value\n", word.c_str());
                exit(2);
            }
            ++i;
            return value;
        };
        if (word == "--out")
            out_name = take();
        else if (word == "--data")
            data_name = take();
        else if (word == "--games")
            generate.games = atoi(take());
        else if (word == "--seed")
            generate.seed = uint32_t(strtoul(take(), nullptr, 10));
        else if (word == "--nodes")
            generate.nodes = atoll(take());
        else if (word == "--jobs")
            jobs = atoi(take());
        else if (word == "--random-plies")
            generate.random_plies = atoi(take());
        else if (word == "--skip-plies")
            generate.skip_plies = atoi(take());
        else if (word == "--per-game")
            generate.per_game = atoi(take());
        else if (word == "--lambda")
            tune.lambda = atof(take());
        else if (word == "--epochs")
            tune.epochs = atoi(take());
        else if (word == "--threads")
            tune.threads = atoi(take());
        else if (word == "--rate")
            tune.rate = atof(take());
        else if (word == "--without")
            tune.without = take();
        else if (word == "--ablate")
            tune.ablate = true;
        else if (word.rfind("--", 0) == 0) {
            fprintf(stderr, "unknown option %s\n", word.c_str());
            Usage();
            return 2;
        } else
            files.push_back(word);
    }
    if (command == "generate" && !out_name.empty() && jobs >= 1)
        return jobs == 1 ? GenerateGames(generate, out_name) != generate.games : !RunJobs(generate, jobs, out_name);
    if (command == "pgn" && !out_name.empty() && !files.empty()) {
        for (const std::string& file : files)
            printf("%s: %d games\n", file.c_str(), ReadPgnSamples(file, generate, out_name));
        return 0;
    }
    if (command == "tune" && !data_name.empty()) return RunTuner(data_name, out_name, tune) ? 0 : 1;
    Usage();
    return 2;
}
