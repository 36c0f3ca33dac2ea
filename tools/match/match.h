// tools/match/match.h: the match tool: two engines through pipes, a referee on the engine's own
// board, clocks, openings, the score and the game records.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "board/board.h"

// referee.cpp
// A position kept apart from the engine's one board, so that games can run side by side: every
// question copies it onto the board under one lock.
struct Position {
    Cell cells[64];
    int side, castling, ep, fifty, move_number;
};
enum : int { NOT_OVER, WHITE_WINS, BLACK_WINS, DRAWN };
struct Verdict {
    int outcome = NOT_OVER;
    std::string reason;
};
// One game as the referee follows it: the position now and every position since the start.
struct GameLine {
    Position start, position;
    std::vector<uint32_t> moves;
    std::vector<std::string> san;
    std::vector<std::string> seen;  // each position as repetition compares it
};
// The engine's board from the position and back; the caller holds the board alone while it uses it.
void LoadOnBoard(const Position& position);
void SaveFromBoard(Position* position);
Position InitialPosition();
bool IsInitialPosition(const Position& position);
// The royal piece is K; the commoner is N (this engine's letter) or M (most others'); either reads.
bool ReadFen(const std::string& fen, Position* position, std::string* why);
std::string WriteFen(const Position& position, char commoner);
std::vector<uint32_t> LegalMoves(const Position& position);
// An engine's move: coordinates with an optional promotion letter (m or n is the commoner), or
// O-O / O-O-O. 0 unless it names exactly one legal move.
uint32_t ReadMove(const Position& position, const std::string& text);
uint32_t ReadSan(const Position& position, const std::string& text);
std::string CoordinateText(uint32_t move, char commoner);
// SAN as the book compiler reads it: K royal, N commoner, =N promotes to the commoner.
std::string SanText(const Position& position, uint32_t move);
void PlayOn(Position* position, uint32_t move);
void StartLine(GameLine* line, const Position& start);
void PlayLine(GameLine* line, uint32_t move);
int Repetitions(const GameLine& line);  // how often the current position has stood on the board
Verdict Judge(const GameLine& line);
const char* OutcomeText(int outcome);  // "1-0", "0-1", "1/2-1/2" or "*"
// The classic search's score of the position, from the side to move, at a fixed depth.
int LevelScore(const Position& position, int depth);

// openings.cpp
// A line of the openings file: a FEN or "startpos", optionally "moves" and coordinate moves.
struct Opening {
    std::string text;
    int line_number = 0;
    Position start;
    std::vector<uint32_t> moves;
    Position position;  // after the moves
};
bool ReadOpeningLine(const std::string& text, Opening* opening, std::string* why);
bool ReadOpenings(const std::string& file_name, std::vector<Opening>* openings, std::string* why);
// The SAN words of each game's moves, in order; games from a set-up position are left out whole.
std::vector<std::vector<std::string>> ReadPgnGames(const std::string& pgn_name);
constexpr int OPENING_SEARCH_DEPTH = 4;
// Positions some plies into each game of a PGN file, distinct, legal, not over, and level by a
// short search; written one a line to standard output.
int MakeOpenings(const std::string& pgn_name, int min_plies, int max_plies, int count, int score_limit);

// clock.cpp
struct TimeControl {
    int moves = 0;  // per control, repeating; 0 for the whole game
    int64_t base_ms = 0, increment_ms = 0;
    int64_t move_ms = 0;  // a fixed time for every move instead of a clock
    int depth = 0;        // a fixed depth, alone or beside a clock
};
struct Clock {
    int64_t left_us = 0;
    int moves = 0;
};
bool ParseTimeControl(const std::string& text, TimeControl* control);
bool HasClock(const TimeControl& control);
std::string TimeControlText(const TimeControl& control);  // as a PGN TimeControl tag
void StartClock(const TimeControl& control, Clock* clock);
int MovesToGo(const TimeControl& control, const Clock& clock);
// The time a move may take before the flag falls: the clock, or the fixed time as the engine was told it.
int64_t AllowanceUs(const TimeControl& control, const Clock& clock, bool whole_seconds);
// Charges the move; false, with the clock untouched, when it took longer than the allowance and the margin.
bool ChargeMove(const TimeControl& control, Clock* clock, int64_t elapsed_us, int64_t margin_us, bool whole_seconds);
int64_t HangLimitUs(const TimeControl& control, const Clock& clock, int64_t grace_us);
std::string XboardLevel(const TimeControl& control);  // the lines that set the control, each ending in a newline
std::string XboardClocks(const Clock& own, const Clock& other);
std::string UciGo(const TimeControl& control, const Clock& white, const Clock& black, int side);

// process.cpp
struct Process {
    pid_t pid = -1;
    int to = -1, from = -1;
    std::string pending;
    bool exited = false;
    int status = 0;
};
int64_t NowUs();  // the monotonic clock
bool StartProcess(Process* process, const std::string& path, const std::vector<std::string>& args,
                  const std::string& directory, int error_fd);
bool WriteText(Process* process, const std::string& text);
enum : int { READ_LINE, READ_TIMEOUT, READ_END };
int ReadLine(Process* process, int64_t deadline_us, std::string* line);
bool HasExited(Process* process);
bool WaitForExit(Process* process, int64_t timeout_us);  // true once it has ended
std::string ExitText(const Process& process);
// Closes its input, waits, then kills its group; true when it ended by itself within the grace.
bool StopProcess(Process* process, int64_t grace_us);

// protocol.cpp
struct EngineConfig {
    std::string path, protocol = "xboard", name, directory;
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> options;
    char fen_commoner = 'M';       // the letter the engine's FEN gives the commoner
    char promotion_letter = 'm';   // the letter it reads for a promotion to the commoner
};
enum : int { FAULT_ILLEGAL, FAULT_REFUSED, FAULT_CRASH, FAULT_HANG, FAULT_TIME, FAULT_CLAIM, FAULT_KINDS };
extern const char* const fault_names[FAULT_KINDS];
struct GameLog {
    int fd = -1;
    int64_t start_us = 0;
};
void LogText(GameLog* log, const char* format, ...) __attribute__((format(printf, 2, 3)));
struct Engine {
    const EngineConfig* config = nullptr;
    std::string name;  // as the log and the results call it
    GameLog* log = nullptr;
    Process process;
    // xboard features
    bool ping = false, setboard = false, usermove = false, playing = false;
    int pings = 0;
    std::string myname, variants;
    std::vector<std::string> option_names;
    std::vector<std::string> sent_moves;
    uint32_t pending_move = 0;  // the opponent's last move, sent with the engine's next turn
    bool hung = false;          // no more waiting for it: it is stopped at once
    int moved_at = -1;          // the number of plies played when it made its last move
    // UCI
    bool has_uci_variant = false, uci_knightmate = false;
};
// key=value pairs of a feature line; values may be quoted.
std::vector<std::pair<std::string, std::string>> ParseFeatures(const std::string& line);
std::string OptionName(const std::string& description, bool uci);  // of a feature option= value or a UCI option line
bool IsUci(const Engine& engine);
// Start-up and a new game answer -1 when all went well, else the fault (FAULT_CRASH, FAULT_HANG,
// FAULT_REFUSED), or SETUP_ERROR when the engine cannot play this match at all; why says more.
constexpr int SETUP_ERROR = FAULT_KINDS;
int LaunchEngine(Engine* engine, int error_fd, std::string* why);
void SetEngineOptions(Engine* engine, std::vector<std::string>* warnings);
int NewEngineGame(Engine* engine, const TimeControl& control, const Opening* opening, std::string* why);
void SendLine(Engine* engine, const std::string& text);
void SendEngineMove(Engine* engine, uint32_t move);
int ReadEngineLine(Engine* engine, int64_t deadline_us, std::string* line);  // ReadLine, logged
enum : int { SAID_OTHER, SAID_MOVE, SAID_CLAIM, SAID_RESIGN, SAID_REFUSAL, SAID_ERROR, SAID_DRAW_OFFER, SAID_PONG };
int ClassifyLine(const Engine& engine, const std::string& line, std::string* argument);
// Waits for the engine to answer everything sent so far (ping, isready, or a short silence);
// false on a time-out or its end. The lines before the answer are handed back.
bool Synchronise(Engine* engine, int64_t timeout_us, std::vector<std::string>* lines);
bool QuitEngine(Engine* engine);  // true when the engine ended by itself

// game.cpp
struct MatchSettings {
    TimeControl control;
    int64_t margin_us = 5000;
    int64_t hang_grace_us = 10000000;
    int max_plies = 0;
    std::string log_directory;
};
struct Fault {
    int kind;
    int engine;  // 0 the first engine on the command line, 1 the second
    std::string text;
};
struct GameRecord {
    int number = 0;
    int opening_index = -1;
    int first_engine_colour = WHITE;
    std::string white, black;
    int outcome = NOT_OVER;
    std::string reason, termination;
    GameLine line;
    int opening_plies = 0;
    std::vector<Fault> faults;
    std::vector<std::string> claims;
};
GameRecord PlayGame(int number, const Opening* opening, int opening_index, const EngineConfig* configs[2],
                    const std::string names[2], int first_engine_colour, const MatchSettings& settings);

// report.cpp
struct Tally {
    int wins = 0, draws = 0, losses = 0;
};
double ScoreFraction(const Tally& tally);
double ScoreMargin(const Tally& tally);  // half the 95 % confidence interval of the score fraction
double EloFromScore(double score);       // infinite at 0 and 1
double EloMargin(const Tally& tally);
std::string EloText(double elo);
std::string PgnText(const GameRecord& game, const std::string& time_control, const std::string& date);
