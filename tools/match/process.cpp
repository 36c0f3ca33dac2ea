// tools/match/process.cpp: an engine as a child process, spoken to through two pipes.
#include "tools/match/match.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

int64_t NowUs() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

bool StartProcess(Process* process, const std::string& path, const std::vector<std::string>& args,
                  const std::string& directory, int error_fd) {
    // Every descriptor is closed on exec, so an engine never holds another engine's pipe open.
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0) return false;
    if (pipe2(out, O_CLOEXEC) != 0) {
        close(in[0]);
        close(in[1]);
        return false;
    }
    // Everything the child needs is built before the fork: other threads may hold the allocator's lock.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        // Its own process group, so that stopping it stops whatever it started; and it dies with us.
        setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        signal(SIGPIPE, SIG_DFL);
        dup2(in[0], 0);
        dup2(out[1], 1);
        if (error_fd >= 0) dup2(error_fd, 2);
        if (!directory.empty() && chdir(directory.c_str()) != 0) _exit(127);
        execv(path.c_str(), argv.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    if (pid < 0) {
        close(in[1]);
        close(out[0]);
        return false;
    }
    setpgid(pid, pid);
    *process = Process();
    process->pid = pid;
    process->to = in[1];
    process->from = out[0];
    return true;
}

bool WriteText(Process* process, const std::string& text) {
    size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = write(process->to, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        written += size_t(n);
    }
    return true;
}

// A line is cut here, so that an engine that never ends one cannot fill the memory.
static const size_t MAX_LINE = 1 << 20;

// A NUL would end the line early in every message and log that quotes it: it is shown as \0.
static std::string Visible(const std::string& text) {
    std::string shown;
    for (const char c : text) shown += c ? std::string(1, c) : "\\0";
    return shown;
}

int ReadLine(Process* process, int64_t deadline_us, std::string* line) {
    for (;;) {
        size_t end = process->pending.find('\n');
        const bool cut = end == std::string::npos && process->pending.size() >= MAX_LINE;
        if (cut) end = MAX_LINE;
        if (end != std::string::npos) {
            *line = process->pending.substr(0, end);
            if (!line->empty() && line->back() == '\r') line->pop_back();
            if (line->find('\0') != std::string::npos) *line = Visible(*line);
            process->pending.erase(0, cut ? end : end + 1);
            return READ_LINE;
        }
        if (process->from < 0) return READ_END;
        // A deadline already past still takes what the engine has written.
        const int64_t wait_us = deadline_us - NowUs();
        pollfd poll_fd = {process->from, POLLIN, 0};
        const int ready = poll(&poll_fd, 1, wait_us <= 0 ? 0 : int((wait_us + 999) / 1000));
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0) {
            if (NowUs() >= deadline_us) return READ_TIMEOUT;
            continue;
        }
        char buffer[4096];
        const ssize_t n = read(process->from, buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // The last words of a dying engine still count as a line.
            close(process->from);
            process->from = -1;
            if (!process->pending.empty()) process->pending += '\n';
            continue;
        }
        process->pending.append(buffer, size_t(n));
    }
}

bool HasExited(Process* process) {
    if (process->exited) return true;
    if (process->pid <= 0) return true;
    // Looked at, not reaped: the group keeps its number until StopProcess has killed the rest of it.
    siginfo_t info;
    memset(&info, 0, sizeof(info));
    if (waitid(P_PID, id_t(process->pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == 0) return false;
    process->exited = true;
    process->status = info.si_code == CLD_EXITED ? info.si_status << 8 : info.si_status;
    return true;
}

bool WaitForExit(Process* process, int64_t timeout_us) {
    for (const int64_t until = NowUs() + timeout_us; !HasExited(process) && NowUs() < until;) usleep(2000);
    return process->exited;
}

std::string ExitText(const Process& process) {
    if (!process.exited) return "still running";
    if (WIFEXITED(process.status)) return "exit status " + std::to_string(WEXITSTATUS(process.status));
    const int signal_number = WTERMSIG(process.status);
    return "signal " + std::to_string(signal_number) + " (" + strsignal(signal_number) + ")";
}

bool StopProcess(Process* process, int64_t grace_us) {
    if (process->pid <= 0) return true;
    if (process->to >= 0) close(process->to);
    process->to = -1;
    const bool ended_itself = WaitForExit(process, grace_us);
    kill(-process->pid, SIGKILL);
    int status = 0;
    while (waitpid(process->pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!process->exited) {
        process->exited = true;
        process->status = status;
    }
    if (process->from >= 0) close(process->from);
    process->from = -1;
    process->pid = -1;
    return ended_itself;
}
