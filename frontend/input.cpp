// frontend/input.cpp: the command lines of the full-mode drivers, also while a search runs. A pipe
// or a terminal is read by a thread of its own, the one place that knows about threads; a file or
// a fuzzer's bytes are read only when the driver asks, so every run over them is the same.
#include "frontend/frontend.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

// Never destroyed: the reader thread may still be reading, and then deliver the end of input,
// while the run ends and the statics go.
static std::mutex& input_mutex = *new std::mutex;
static std::condition_variable& input_arrived = *new std::condition_variable;
static std::deque<std::string>& pending = *new std::deque<std::string>;  // lines read and not yet taken
static bool input_ended = false;
static bool threaded = false;

// A line longer than any interface sends keeps its first INPUT_LINE_SIZE characters.
static void KeepCharacter(std::string& line, char c) {
    if (line.size() < size_t(INPUT_LINE_SIZE)) line += c;
}

static void Deliver(std::string& line) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::lock_guard<std::mutex> lock(input_mutex);
    pending.push_back(std::move(line));
    line.clear();
    input_arrived.notify_one();
}

// Reads the descriptor itself, not the stdio stream, so that no stream lock is held while it waits.
static void ReadStandardInput() {
    std::string line;
    char buffer[4096];
    for (;;) {
        const ssize_t count = read(0, buffer, sizeof(buffer));
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) break;
        for (ssize_t i = 0; i < count; ++i) {
            if (buffer[i] == '\n')
                Deliver(line);
            else
                KeepCharacter(line, buffer[i]);
        }
    }
    if (!line.empty()) Deliver(line);
    std::lock_guard<std::mutex> lock(input_mutex);
    input_ended = true;
    input_arrived.notify_one();
}

// One line from command_input; 0 at its end.
static int ReadDirectLine(std::string& line) {
    line.clear();
    int c = fgetc(command_input);
    if (c == EOF) return 0;
    for (; c != EOF && c != '\n'; c = fgetc(command_input)) KeepCharacter(line, char(c));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return 1;
}

void StartInput() {
    if (threaded || command_input != stdin) return;
    struct stat status;
    if (fstat(0, &status) != 0 || S_ISREG(status.st_mode)) return;
    threaded = true;
    std::thread(ReadStandardInput).detach();
}

int NextInputLine(std::string& line) {
    if (!threaded) {
        if (!pending.empty()) {
            line = std::move(pending.front());
            pending.pop_front();
            return 1;
        }
        return ReadDirectLine(line);
    }
    std::unique_lock<std::mutex> lock(input_mutex);
    input_arrived.wait(lock, [] { return !pending.empty() || input_ended; });
    if (pending.empty()) return 0;
    line = std::move(pending.front());
    pending.pop_front();
    return 1;
}

int PeekInputLine(size_t index, std::string& line, int may_read) {
    if (!threaded) {
        while (pending.size() <= index) {
            std::string read;
            if (!may_read || !ReadDirectLine(read)) return 0;
            pending.push_back(std::move(read));
        }
        line = pending[index];
        return 1;
    }
    std::lock_guard<std::mutex> lock(input_mutex);
    if (pending.size() <= index) return 0;
    line = pending[index];
    return 1;
}

int WaitForInput(size_t known) {
    if (!threaded) {
        std::string line;
        if (pending.size() > known) return 1;
        if (!ReadDirectLine(line)) return 0;
        pending.push_back(std::move(line));
        return 1;
    }
    std::unique_lock<std::mutex> lock(input_mutex);
    input_arrived.wait(lock, [known] { return pending.size() > known || input_ended; });
    return pending.size() > known;
}

void TakeInputLine(size_t index) {
    std::lock_guard<std::mutex> lock(input_mutex);
    if (index < pending.size()) pending.erase(pending.begin() + long(index));
}

int InputEnded() {
    if (!threaded) return feof(command_input) && pending.empty();
    std::lock_guard<std::mutex> lock(input_mutex);
    return input_ended && pending.empty();
}

void ForgetInput() {
    std::lock_guard<std::mutex> lock(input_mutex);
    if (!threaded) pending.clear();
}
