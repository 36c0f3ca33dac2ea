// frontend/input.cpp: the command lines of the full-mode drivers, also while a search runs. A pipe
// or a terminal is read by a thread of its own, apart from the search's threads; a file or
// a fuzzer's bytes are read only when the driver asks, so every run over them is the same.
#include "frontend/frontend.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

// Made on first use and never destroyed: the reader thread may still be reading, and then deliver
// the end of input, while the run ends and the statics go. The classic engine never makes it.
struct InputQueue {
    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<std::string> pending;  // lines read and not yet taken
    bool ended = false;
};
static bool threaded = false;

static InputQueue& Queue() {
    static InputQueue* const queue = new InputQueue;
    return *queue;
}

// A line longer than any interface sends keeps its first INPUT_LINE_SIZE characters.
static void KeepCharacter(std::string& line, char c) {
    if (line.size() < size_t(INPUT_LINE_SIZE)) line += c;
}

static void Deliver(std::string& line) {
    InputQueue& q = Queue();
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::lock_guard<std::mutex> lock(q.mutex);
    q.pending.push_back(std::move(line));
    line.clear();
    q.arrived.notify_one();
}

// Reads the descriptor itself, not the stdio stream, so that no stream lock is held while it waits.
static void ReadStandardInput() {
    InputQueue& q = Queue();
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
    std::lock_guard<std::mutex> lock(q.mutex);
    q.ended = true;
    q.arrived.notify_one();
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
    InputQueue& q = Queue();
    if (!threaded) {
        if (!q.pending.empty()) {
            line = std::move(q.pending.front());
            q.pending.pop_front();
            return 1;
        }
        return ReadDirectLine(line);
    }
    std::unique_lock<std::mutex> lock(q.mutex);
    q.arrived.wait(lock, [&q] { return !q.pending.empty() || q.ended; });
    if (q.pending.empty()) return 0;
    line = std::move(q.pending.front());
    q.pending.pop_front();
    return 1;
}

int PeekInputLine(size_t index, std::string& line, int may_read) {
    InputQueue& q = Queue();
    if (!threaded) {
        while (q.pending.size() <= index) {
            std::string read;
            if (!may_read || !ReadDirectLine(read)) return 0;
            q.pending.push_back(std::move(read));
        }
        line = q.pending[index];
        return 1;
    }
    std::lock_guard<std::mutex> lock(q.mutex);
    if (q.pending.size() <= index) return 0;
    line = q.pending[index];
    return 1;
}

int WaitForInput(size_t known) {
    InputQueue& q = Queue();
    if (!threaded) {
        std::string line;
        if (q.pending.size() > known) return 1;
        if (!ReadDirectLine(line)) return 0;
        q.pending.push_back(std::move(line));
        return 1;
    }
    std::unique_lock<std::mutex> lock(q.mutex);
    q.arrived.wait(lock, [&q, known] { return q.pending.size() > known || q.ended; });
    return q.pending.size() > known;
}

void TakeInputLine(size_t index) {
    InputQueue& q = Queue();
    std::lock_guard<std::mutex> lock(q.mutex);
    if (index < q.pending.size()) q.pending.erase(q.pending.begin() + long(index));
}

int InputEnded() {
    InputQueue& q = Queue();
    if (!threaded) return feof(command_input) && q.pending.empty();
    std::lock_guard<std::mutex> lock(q.mutex);
    return q.ended && q.pending.empty();
}

int InputClosed() {
    InputQueue& q = Queue();
    if (!threaded) return feof(command_input);
    std::lock_guard<std::mutex> lock(q.mutex);
    return q.ended;
}

void ForgetInput() {
    InputQueue& q = Queue();
    std::lock_guard<std::mutex> lock(q.mutex);
    if (!threaded) q.pending.clear();
}
