// tests/frontend/xboard_match.cpp: plays whole Knightmate games between the engine and another
// xboard engine, both under a clock, acting as the interface. It follows every game on its own
// board, and counts as a fault: an illegal move sent by either side, an error or illegal-move reply
// to a legal move, a crash, a hang, and a loss on time.
//   xboard_match --engine PATH --opponent PATH [--games N] [--seconds S] [--max-plies P] [--log FILE]
// Exits 0 when every game ended with a result and no fault was seen, 77 when the opponent is
// missing, 1 otherwise.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "board/board.h"
#include "frontend/frontend.h"
#include "eval/eval.h"
#include "book/book.h"
#include "search/search.h"
#include "tests/support/test_support.h"

// Runs two engines as child processes and referees between them over pipes. Start connects a Peer,
// Send and ReadLine carry whole lines to and from it, and main relays each move to the other side
// after checking it on the global board of the engine code linked in here. That board, set up once
// by StartEngine and reset for each game, decides legality and the end of the game. Faults add up
// in one counter, and any fault keeps the next game from starting.
struct Peer {
    std::string name;
    pid_t pid = -1;
    // Our ends of the two pipes: to feeds the peer's standard input, from drains its standard
    // output.
    int to = -1, from = -1;
    // Bytes read but not yet handed out as lines; one read may bring several lines or only part of
    // one.
    std::string pending;
    // Only the opponent's result lines are taken as claims.
    bool is_ours = false;
};

static FILE* match_log = nullptr;
static int faults = 0;

static void Fault(const std::string& what) {
    ++faults;
    printf("FAULT: %s\n", what.c_str());
    fflush(stdout);
    if (match_log) fprintf(match_log, "FAULT: %s\n", what.c_str());
}

static bool Start(Peer& peer, const std::string& path) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return false;
    peer.pid = fork();
    if (peer.pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        // Were the child to keep this write end of its own input, it would never see that input
        // end.
        close(in[1]);
        close(out[0]);
        execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
        // Reached only when execl fails. _exit skips the exit handlers and stdio buffers copied
        // from the parent. Start still returns true then, and the failure shows later as a peer
        // that has died.
        _exit(127);
    }
    close(in[0]);
    // While the parent held this end open, reading from a dead peer would wait for the time-out
    // instead of reporting the end of output.
    close(out[1]);
    peer.to = in[1];
    peer.from = out[0];
    return peer.pid > 0;
}

static void Send(Peer& peer, const std::string& text) {
    if (match_log) fprintf(match_log, "> %s: %s", peer.name.c_str(), text.c_str());
    if (write(peer.to, text.data(), text.size()) != ssize_t(text.size())) Fault(peer.name + " stopped reading (crash?)");
}

// One line from the peer within the time limit; false on a time-out or the end of its output.
static bool ReadLine(Peer& peer, int timeout_ms, std::string& line) {
    for (;;) {
        // Look here before polling: poll sees only the pipe, not a line already waiting in
        // pending.
        size_t end = peer.pending.find('\n');
        if (end != std::string::npos) {
            line = peer.pending.substr(0, end);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            peer.pending.erase(0, end + 1);
            if (match_log) fprintf(match_log, "< %s: %s\n", peer.name.c_str(), line.c_str());
            return true;
        }
        pollfd poll_fd = {peer.from, POLLIN, 0};
        if (poll(&poll_fd, 1, timeout_ms) <= 0) return false;
        char buffer[4096];
        ssize_t n = read(peer.from, buffer, sizeof(buffer));
        if (n <= 0) return false;
        peer.pending.append(buffer, size_t(n));
    }
}

static bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// The legal move of the followed position that the text names; both m and n name the commoner.
static uint32_t LegalMove(std::string text) {
    if (text.size() >= 5 && text[4] == 'm') text[4] = 'n';
    // The length is checked first, so that the second square, at offset 2, lies inside the text.
    if (text.size() < 4 || !IsSquareText(text.c_str()) || !IsSquareText(text.c_str() + 2)) return 0;
    return FindInputMove(text.c_str());
}

int main(int argc, char** argv) {
    std::string engine_path, opponent_path, log_path;
    int games = 4, seconds = 60, max_plies = 300;
    // Options come in pairs; an unknown one is skipped together with its value, and a lone last
    // word is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string option = argv[i];
        if (option == "--engine") engine_path = argv[i + 1];
        else if (option == "--opponent") opponent_path = argv[i + 1];
        else if (option == "--games") games = atoi(argv[i + 1]);
        else if (option == "--seconds") seconds = atoi(argv[i + 1]);
        else if (option == "--max-plies") max_plies = atoi(argv[i + 1]);
        else if (option == "--log") log_path = argv[i + 1];
    }
    if (opponent_path.empty() || access(opponent_path.c_str(), X_OK) != 0) {
        printf("opponent %s is not installed: skipped\n", opponent_path.c_str());
        return 77;
    }
    // Without this, writing to a crashed engine would kill the referee before Send could report
    // the fault.
    signal(SIGPIPE, SIG_IGN);
    if (!log_path.empty()) match_log = fopen(log_path.c_str(), "w");
    // The referee needs this engine for the rules only and never searches with it, so a small
    // table will do; its output is kept out of the report.
    CaptureOutput([] {
        tt_memory_mb = 1;
        StartEngine();
    });

    Peer ours, theirs;
    ours.name = "ostrevanglen";
    ours.is_ours = true;
    theirs.name = "opponent";
    if (!Start(ours, engine_path) || !Start(theirs, opponent_path)) {
        Fault("could not start the engines");
        return 1;
    }
    Peer* peers[2] = {&ours, &theirs};
    for (Peer* peer : peers) Send(*peer, "xboard\nprotover 2\n");
    // The opponent answers ping once all it had to say is out, claims of the last game included;
    // ours answers every command in order and claims nothing.
    int pings = 0;
    auto synchronise = [&] {
        // A new number each time, so a late answer to an earlier ping cannot end this wait.
        const std::string pong = "pong " + std::to_string(++pings);
        Send(theirs, "ping " + std::to_string(pings) + "\n");
        for (std::string line; ReadLine(theirs, 10000, line) && line != pong;) {
        }
    };
    synchronise();

    int wins = 0, draws = 0, losses = 0, finished = 0;
    const int hang_ms = 120000;
    for (int game = 0; game < games && faults == 0; ++game) {
        Peer* white = game % 2 == 0 ? &ours : &theirs;
        Peer* black = white == &ours ? &theirs : &ours;
        char level[64];
        // Minutes and seconds for 40 moves: 90 seconds becomes "level 40 1:30 0".
        snprintf(level, sizeof(level), "level 40 %d:%02d 0\n", seconds / 60, seconds % 60);
        for (Peer* peer : peers) Send(*peer, std::string("new\nvariant knightmate\n") + level + "post\n");
        synchronise();
        CaptureOutput([] { NewGame(1); });
        long long clock_ms[2] = {seconds * 1000LL, seconds * 1000LL};
        std::string result, last_move;
        for (int plies = 0; result.empty(); ++plies) {
            if (plies >= max_plies) {
                result = "1/2-1/2 {adjudicated after " + std::to_string(max_plies) + " plies}";
                break;
            }
            const int side = side_to_move;
            Peer* mover = side == WHITE ? white : black;
            char clocks[64];
            // The protocol counts in hundredths of a second: 60000 ms is sent as 6000. The mover's
            // own clock comes first.
            snprintf(clocks, sizeof(clocks), "time %lld\notim %lld\n", clock_ms[side] / 10, clock_ms[side ^ 1] / 10);
            // After "new" an engine plays Black, so only White needs "go"; from then on the other
            // side's move is enough to make each reply.
            Send(*mover, clocks + (plies == 0 ? std::string("go\n") : last_move + "\n"));
            const long long start = GetTicks();
            std::string line, move;
            // Thinking lines and other chatter fall through, and reading goes on until a move or a
            // result arrives.
            while (move.empty() && result.empty()) {
                if (!ReadLine(*mover, hang_ms, line)) {
                    // waitpid gives 0 while the process still runs, which tells a hang from a
                    // death.
                    Fault(mover->name + (waitpid(mover->pid, nullptr, WNOHANG) ? " died" : " hangs") +
                          " after " + last_move);
                    result = "*";
                    break;
                }
                if (StartsWith(line, "move ")) move = line.substr(5);
                else if (StartsWith(line, "Illegal move") || StartsWith(line, "Error"))
                    Fault(mover->name + " refused the legal move " + last_move + ": " + line);
                else if (StartsWith(line, "resign")) result = side == WHITE ? "0-1 {White resigns}" : "1-0 {Black resigns}";
                else if (!mover->is_ours && (StartsWith(line, "1-0") || StartsWith(line, "0-1") || StartsWith(line, "1/2-1/2")))
                    result = line;  // the opponent claims the result before moving
            }
            if (!result.empty()) break;
            clock_ms[side] -= GetTicks() - start;
            if (clock_ms[side] < 0) {
                Fault(mover->name + " lost on time");
                result = side == WHITE ? "0-1 {White flags}" : "1-0 {Black flags}";
                break;
            }
            // plies / 2 + 1 is the mover's move number, so plies 78 and 79 are the 40th moves of
            // White and Black. The new time is added to what is left.
            if ((plies / 2 + 1) % 40 == 0 && plies % 2 == side) clock_ms[side] += seconds * 1000LL;
            const uint32_t id = LegalMove(move);
            if (!id) {
                Fault(mover->name + " sent the illegal move " + move);
                result = "*";
                break;
            }
            MakeMove(Move{id});
            // The position after a played move is a new root, so ply starts from 0 again.
            ply = 0;
            last_move = move;
            // CheckGameEnd prints the result when the game is over; no output means it goes on.
            const std::string end = CaptureOutput([] { CheckGameEnd(); });
            if (!end.empty()) result = end.substr(0, end.find('\n'));
        }
        // "*" marks a game broken off without a result: it is not counted as finished and ends the
        // match.
        if (result == "*") break;
        ++finished;
        Send(theirs, "result " + result + "\n");
        const bool ours_white = white == &ours;
        if (StartsWith(result, "1/2")) ++draws;
        else if (StartsWith(result, "1-0") == ours_white) ++wins;
        else ++losses;
        printf("game %d: ostrevanglen %s, %s\n", game + 1, ours_white ? "white" : "black", result.c_str());
        fflush(stdout);
    }
    for (Peer* peer : peers) {
        Send(*peer, "quit\n");
        close(peer->to);
    }
    for (Peer* peer : peers) {
        int status = 0;
        // Up to 50 waits of 0.1 s, about five seconds for each peer to quit. A peer reaped here
        // makes the next waitpid return -1, not 0, so only one still running is killed.
        for (int waited = 0; waited < 50 && waitpid(peer->pid, &status, WNOHANG) == 0; ++waited) usleep(100000);
        if (waitpid(peer->pid, &status, WNOHANG) == 0) kill(peer->pid, SIGKILL);
    }
    printf("games %d of %d finished: ostrevanglen won %d, drew %d, lost %d; faults %d\n", finished, games, wins, draws,
           losses, faults);
    // Games without a result and faults both count as failed: 2 finished of 4 with one fault gives
    // 4 - 2 + 1 = 3.
    printf("%d passed, %d failed\n", finished, games - finished + faults);
    return faults == 0 && finished == games ? 0 : 1;
}
