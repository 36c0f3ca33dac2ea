// tests/support/run_transcript.cpp: runs the engine on a transcript's input in a fresh folder and
// compares its output, times masked, with the expected output.
//   run_transcript ENGINE IN OUT [--fixture FILE]... [--expect FILE EXPECTED]... [--status N] [--ini-file FILE]
//                  [--arg ARGUMENT]...
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <fcntl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

// Takes one engine run from set-up to verdict: main fills a temporary folder, a forked child
// becomes the engine with its input and output tied to files, and the parent then checks the exit
// status, the masked output and any extra files. Each mismatch adds to one failure count, which
// decides both the exit code (0 for a match, 1 for a difference) and whether the folder is kept.
// Missing arguments or a folder that cannot be made exit with 2 before the engine starts. A file
// that cannot be read counts as empty text.
static std::string ReadFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

static std::string BaseName(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Only the clock, and where the build put the book and the net installed with the engine, may
// differ between two correct runs.
static std::string MaskTimes(const std::string& output, const std::string& engine_folder) {
    const std::string installed[2][2] = {{engine_folder + "/ostrevanglen-book.bin", "<installed book>"},
                                         {engine_folder + "/ostrevanglen.nnue", "<installed net>"}};
    static const std::regex console_line(R"(^([ 0-9]{2})  (.{5})( *[0-9]+ +[0-9]+  +[0-9]+ +-?[0-9]+  ))");
    // The third number alone is masked, so "5 20 137 4000 e2e4" becomes "5 20 <CS> 4000 e2e4" and
    // the other numbers must still match exactly.
    static const std::regex xboard_line(R"(^([0-9]+) (-?[0-9]+) [0-9]+ ([0-9]+)( |$))");
    static const std::regex execution(R"(^Execution time: .* seconds, .* nodes per second$)");
    static const std::regex compile(R"(^Successfully parsed ([0-9]+) games in .* seconds\.$)");
    // The optional hashfull part is captured and put back: " nps 50000 hashfull 12 time 80"
    // becomes " nps <N> hashfull 12 time <T>".
    static const std::regex uci_clock(R"( nps [0-9]+( hashfull [0-9]+)? time [0-9]+)");
    static const std::regex status(R"(^stat01: [0-9]+ )");
    static const std::regex bench_clock(R"(^(Time: |Nodes/second: )[0-9]+)");
    std::string masked, line;
    std::istringstream lines(output);
    while (std::getline(lines, line)) {
        line = std::regex_replace(line, console_line, "$1  <T>$3", std::regex_constants::format_first_only);
        line = std::regex_replace(line, xboard_line, "$1 $2 <CS> $3$4", std::regex_constants::format_first_only);
        line = std::regex_replace(line, execution, "Execution time: <T> seconds, <N> nodes per second");
        line = std::regex_replace(line, compile, "Successfully parsed $1 games in <T> seconds.");
        if (line.compare(0, 5, "info ") == 0) line = std::regex_replace(line, uci_clock, " nps <N>$1 time <T>");
        line = std::regex_replace(line, status, "stat01: <CS> ");
        line = std::regex_replace(line, bench_clock, "$1<N>");
        // The search starts again from the front after each replacement; it ends because neither
        // placeholder contains the path it stands for.
        for (const auto& file : installed)
            for (size_t at = line.find(file[0]); at != std::string::npos; at = line.find(file[0]))
                line.replace(at, file[0].size(), file[1]);
        masked += line + "\n";
    }
    // The loop ends each line with a newline, even a last line that had none. Taking that one off
    // again keeps "a\nb" distinct from "a\nb\n", so a missing final newline still counts as a
    // difference.
    if (!output.empty() && output.back() != '\n') masked.pop_back();
    return masked;
}

static void CopyFile(const std::string& from, const std::string& to) {
    std::ofstream(to, std::ios::binary) << ReadFile(from);
}

int main(int argc, char** argv) {
    if (argc < 4) {
        std::cerr << "usage: run_transcript ENGINE IN OUT [options]\n";
        return 2;
    }
    std::string engine = argv[1], in = argv[2], out = argv[3], ini;
    std::vector<std::string> fixtures, arguments;
    std::vector<std::pair<std::string, std::string>> expected_files;
    int expected_status = 0;
    for (int i = 4; i < argc; ++i) {
        std::string option = argv[i];
        if (option == "--fixture" && i + 1 < argc) fixtures.push_back(argv[++i]);
        else if (option == "--expect" && i + 2 < argc) {
            expected_files.push_back({argv[i + 1], argv[i + 2]});
            i += 2;
        } else if (option == "--status" && i + 1 < argc) expected_status = atoi(argv[++i]);
        else if (option == "--ini-file" && i + 1 < argc) ini = argv[++i];
        else if (option == "--arg" && i + 1 < argc)
            arguments.push_back(argv[++i]);
    }
    // This must be a writable array, since mkdtemp puts the real name over the X's.
    char folder[] = "/tmp/ostrevanglen-transcript-XXXXXX";
    if (!mkdtemp(folder)) {
        perror("mkdtemp");
        return 2;
    }
    for (const std::string& fixture : fixtures) CopyFile(fixture, std::string(folder) + "/" + BaseName(fixture));
    if (!ini.empty()) CopyFile(ini, std::string(folder) + "/ostrevanglenKM_5_00.ini");
    std::string output_path = std::string(folder) + "/.output";
    pid_t child = fork();
    if (child == 0) {
        // The folder is entered before IN is opened and the engine started, so a relative path for
        // either is looked up inside the folder. The child leaves by _exit, which does not flush
        // stream buffers copied from the parent; its 127 reaches the status check below.
        if (chdir(folder) != 0) _exit(127);
        int input = open(in.c_str(), O_RDONLY), output = open(output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (input < 0 || output < 0) _exit(127);
        dup2(input, 0);
        // The error stream is not redirected, so what the engine writes there is shown but not
        // compared.
        dup2(output, 1);
        std::vector<char*> engine_argv = {&engine[0]};
        for (std::string& argument : arguments) engine_argv.push_back(&argument[0]);
        engine_argv.push_back(nullptr);
        execv(engine.c_str(), engine_argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    int failures = 0;
    // An engine killed by a signal has no exit code; it fails whatever status was expected and is
    // reported as -1.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != expected_status) {
        std::cerr << "engine ended with status " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1) << ", expected "
                  << expected_status << "\n";
        ++failures;
    }
    const std::string engine_folder = engine.find('/') == std::string::npos ? "." : engine.substr(0, engine.rfind('/'));
    std::string actual = MaskTimes(ReadFile(output_path), engine_folder), wanted = ReadFile(out);
    if (actual != wanted) {
        std::istringstream a(actual), w(wanted);
        std::string line_a, line_w;
        // At the end of a text, getline may leave the previous line in its string, so the two
        // "more" flags are compared as well as the lines. Texts that differ only in the final
        // newline give no differing line here, but still count as a failure.
        for (int number = 1;; ++number) {
            bool more_a = bool(std::getline(a, line_a)), more_w = bool(std::getline(w, line_w));
            if (!more_a && !more_w) break;
            if (line_a != line_w || more_a != more_w) {
                std::cerr << "first difference at line " << number << ":\n  expected: " << (more_w ? line_w : "<end>")
                          << "\n  actual:   " << (more_a ? line_a : "<end>") << "\n";
                break;
            }
        }
        // The copy goes to the runner's own working folder and holds the masked text, the same
        // form as the expected file.
        std::string kept = BaseName(out) + ".actual";
        std::ofstream(kept, std::ios::binary) << actual;
        std::cerr << "whole output kept in " << kept << "\n";
        ++failures;
    }
    // These files are compared byte for byte, without masking. One the engine never wrote reads as
    // empty, so it differs from any expected file with content.
    for (const auto& [name, expected] : expected_files)
        if (ReadFile(std::string(folder) + "/" + name) != ReadFile(expected)) {
            std::cerr << "file " << name << " differs from " << expected << "\n";
            ++failures;
        }
    // After a failure the folder stays for inspection. A failed removal is reported but does not
    // change the exit code.
    if (!failures) {
        std::string command = std::string("rm -rf ") + folder;
        if (system(command.c_str()) != 0) std::cerr << "could not remove " << folder << "\n";
    }
    return failures ? 1 : 0;
}
