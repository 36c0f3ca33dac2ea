// tests/support/expect_session.cpp: runs the engine on a pipe, as an interface does, and follows a
// script of what to send and what must come back in time:
//   > LINE     send the line
//   < REGEX    wait for an output line that matches (earlier lines are passed over); its first
//              group, if it has one, is kept, and "$1" in later lines sent stands for it; "$DATA"
//              in a line sent stands for tests/data/, beside the script's folder
//   ! REGEX    no output line read so far (since the last "-") matches
//   -          the lines read so far no longer count for "!"
//   ~ MS       wait that many milliseconds
//   % SECONDS  from here on, expected lines and the end must come within that many seconds
//   =          end the engine's input, as an interface that goes away does
//   # ...      a comment; "# args: A B" passes arguments to the engine, and "# via: PROGRAM A B"
//              runs the engine behind an adapter, as PROGRAM A B ENGINE; "# on a terminal" runs it
//              on a pseudo-terminal, without echo, as a person at the keyboard would (no "=" there)
//   expect_session ENGINE SCRIPT [SECONDS]
// Exits 0 when every expected line came within SECONDS (default 10) of the last command, 1 otherwise,
// and 77 (skipped) when the adapter is not installed.
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

static std::string pending;
static std::vector<std::string> seen;

static long long Now() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The next output line, or false once the deadline passes or the engine's output ends.
static bool NextLine(int from, long long deadline, std::string& line) {
    for (;;) {
        const size_t end = pending.find('\n');
        if (end != std::string::npos) {
            line = pending.substr(0, end);
            pending.erase(0, end + 1);
            seen.push_back(line);
            return true;
        }
        const long long left = deadline - Now();
        if (left <= 0) return false;
        pollfd fd = {from, POLLIN, 0};
        if (poll(&fd, 1, int(left)) <= 0) continue;
        char buffer[4096];
        const ssize_t count = read(from, buffer, sizeof(buffer));
        if (count <= 0) return false;
        pending.append(buffer, size_t(count));
    }
}

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: expect_session ENGINE SCRIPT [SECONDS]\n";
        return 2;
    }
    int seconds = argc > 3 ? atoi(argv[3]) : 10;
    std::ifstream script_file(argv[2]);
    const std::string script_name = argv[2];
    const size_t slash = script_name.rfind('/');
    const std::string data =
        (slash == std::string::npos ? std::string(".") : script_name.substr(0, slash)) + "/../data";
    std::vector<std::string> script;
    std::vector<std::string> adapter, arguments = {argv[1]};
    bool terminal = false;
    for (std::string line; std::getline(script_file, line);) {
        if (line == "# on a terminal") terminal = true;
        for (auto [tag, words_out] : {std::pair{"# args:", &arguments}, std::pair{"# via:", &adapter}})
            if (line.rfind(tag, 0) == 0) {
                std::istringstream words(line.substr(strlen(tag)));
                for (std::string word; words >> word;) words_out->push_back(word);
            }
        if (!line.empty() && line[0] != '#') script.push_back(line);
    }
    if (!adapter.empty()) {
        if (access(adapter[0].c_str(), X_OK) != 0) {
            std::cout << adapter[0] << " is not installed: skipped\n";
            return 77;
        }
        arguments.insert(arguments.begin(), adapter.begin(), adapter.end());
    }
    signal(SIGPIPE, SIG_IGN);
    int to_engine[2], from_engine[2];
    if (terminal) {
        // Both ends on one pseudo-terminal; the line discipline neither echoes nor adds CRs.
        int controller = -1, device = -1;
        termios mode{};
        cfmakeraw(&mode);
        mode.c_lflag |= ICANON;
        mode.c_cc[VMIN] = 1;
        if (openpty(&controller, &device, nullptr, &mode, nullptr) != 0) return 1;
        to_engine[0] = device, from_engine[1] = dup(device);
        to_engine[1] = controller, from_engine[0] = dup(controller);
    } else if (pipe(to_engine) != 0 || pipe(from_engine) != 0) {
        return 1;
    }
    const pid_t child = fork();
    if (child == 0) {
        dup2(to_engine[0], 0);
        dup2(from_engine[1], 1);
        close(to_engine[1]);
        close(from_engine[0]);
        std::vector<char*> argv_list;
        for (std::string& a : arguments) argv_list.push_back(&a[0]);
        argv_list.push_back(nullptr);
        execv(argv_list[0], argv_list.data());
        _exit(127);
    }
    close(to_engine[0]);
    close(from_engine[1]);
    long long deadline = Now() + seconds * 1000LL;
    int failed = 0;
    size_t counted_from = 0;
    std::string kept;
    for (const std::string& step : script) {
        const std::string text = step.size() > 2 ? step.substr(2) : "";
        if (step[0] == '>') {
            std::string line = text + "\n";
            for (size_t at = line.find("$1"); at != std::string::npos; at = line.find("$1", at + kept.size()))
                line.replace(at, 2, kept);
            for (size_t at = line.find("$DATA"); at != std::string::npos; at = line.find("$DATA", at + data.size()))
                line.replace(at, 5, data);
            if (write(to_engine[1], line.data(), line.size()) != ssize_t(line.size())) {
                std::cerr << "the engine stopped reading before: " << text << "\n";
                failed = 1;
                break;
            }
            deadline = Now() + seconds * 1000LL;
        } else if (step[0] == '%') {
            seconds = atoi(text.c_str());
            deadline = Now() + seconds * 1000LL;
        } else if (step[0] == '=') {
            close(to_engine[1]);
            to_engine[1] = -1;
        } else if (step[0] == '~') {
            std::this_thread::sleep_for(std::chrono::milliseconds(atoi(text.c_str())));
        } else if (step[0] == '-') {
            counted_from = seen.size();
        } else if (step[0] == '!') {
            const std::regex unwanted(text);
            for (size_t i = counted_from; i < seen.size(); ++i)
                if (std::regex_search(seen[i], unwanted)) {
                    std::cerr << "a line matches \"" << text << "\": " << seen[i] << "\n";
                    failed = 1;
                }
            if (failed) break;
        } else if (step[0] == '<') {
            const std::regex wanted(text);
            std::string line;
            bool found = false;
            std::smatch match;
            while (!found && NextLine(from_engine[0], deadline, line)) found = std::regex_search(line, match, wanted);
            if (found && match.size() > 1) kept = match[1];
            if (!found) {
                std::cerr << "no line matching \"" << text << "\" came in time\n";
                failed = 1;
                break;
            }
        }
    }
    if (to_engine[1] >= 0) close(to_engine[1]);
    // The engine ends by itself once its input ends; a hang is killed and counts as a failure.
    int status = 0;
    for (int waited = 0; waitpid(child, &status, WNOHANG) == 0; waited += 10) {
        if (waited > seconds * 1000) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            std::cerr << "the engine did not end at the end of its input\n";
            failed = 1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!failed && (!WIFEXITED(status) || WEXITSTATUS(status) != 0)) {
        std::cerr << "the engine ended with status " << status << "\n";
        failed = 1;
    }
    if (failed) {
        std::cerr << "what the engine said:\n";
        for (const std::string& line : seen) std::cerr << "  " << line << "\n";
    }
    return failed;
}
