// tools/match/match.h: the match tool: two engines through pipes, a referee on the engine's own
// board, clocks, openings, the score and the game records.
#pragma once
#include <sys/types.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "board/board.h"

// referee.cpp
// Positions are kept apart from the engine's board, so that games can run side by side: every
// question copies one onto the board under one lock. FEN is read and written by the board's pair.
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
Position InitialPosition();
bool IsInitialPosition(const Position& position);
std::vector<uint32_t> LegalMoves(const Position& position);
// An engine's move: coordinates with an optional promotion letter (m or n is the commoner), or
// O-O / O-O-O. 0 unless it names exactly one legal move.
uint32_t ReadMove(const Position& position, const std::string& text);
uint32_t ReadSan(const Position& position, const std::string& text);
std::string CoordinateText(uint32_t move, char commoner);
// SAN as xboard and fairy-stockfish read it: K royal, M commoner, =M promotes to the commoner. The
// book compiler reads M as well as N.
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
// The same from random games: each move drawn from those a shallow search finds nearly as good as
// the best, so that few lines throw a piece away. The same seed writes the same file.
int MakeRandomOpenings(int count, int min_plies, int max_plies, int score_limit, uint64_t seed);

// clock.cpp
struct TimeControl {
    int moves = 0;  // per control, repeating; 0 for the whole game
    int64_t base_ms = 0, increment_ms = 0;
    int64_t move_ms = 0;  // a fixed time for every move instead of a clock
    int depth = 0;        // a fixed depth, alone or beside a clock
    int64_t nodes = 0;  // a fixed node budget, alone or beside a clock (UCI only)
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
// Each side's clock, under each side's own control (the same for both unless an engine has a clock of its own).
std::string UciGo(const TimeControl controls[2], const Clock& white, const Clock& black, int side);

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

// files.cpp
// The same file (by device and inode), or the same name.
bool SameFile(const std::string& first, const std::string& second);
// An output the match writes as it goes, in NAME.part, moved onto NAME once it is whole.
struct OutputFile {
    std::string name, part;
    FILE* file = nullptr;
    std::string error;  // the first write that failed, with its reason
};
// Refuses a name that is not a regular file and a part that exists already.
bool OpenOutput(OutputFile* output, const std::string& name, std::string* why);
bool WriteOutput(OutputFile* output, const std::string& text);  // false once a write has failed
bool CloseOutput(OutputFile* output);  // false, with error, when any write failed

// machine.cpp
// The physical cores of the processors this process may run on (hyperthreads count once).
int PhysicalCores();
// The load averages of /proc/loadavg over 1, 5 and 15 minutes; false when it cannot be read.
bool ReadLoadAverage(double load[3]);
std::string LoadText();  // "load 0.52 0.40 0.31", or "load unknown"
// Games the machine has room for: the cores less the load of the last minute, rounded down, at least 1.
int FreeCores(int cores, double load);
// The games to run at once when asked for so many: at most the free cores unless forced, with a
// warning when that is fewer than asked or when it is forced past them.
int GamesAtOnce(int asked, int cores, double load, bool force, std::string* warning);

// protocol.cpp
struct EngineConfig {
    std::string path, protocol = "xboard", name, directory;
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> options;
    char fen_commoner = 'M';       // the letter the engine's FEN gives the commoner
    char promotion_letter = 'm';   // the letter it reads for a promotion to the commoner
    bool own_clock = false;  // tc= gave it a clock of its own
    TimeControl control;  // the match's control, or the match's with its own clock
};
enum : int { FAULT_ILLEGAL, FAULT_REFUSED, FAULT_CRASH, FAULT_HANG, FAULT_TIME, FAULT_CLAIM, FAULT_KINDS };
extern const char* const fault_names[FAULT_KINDS];
struct GameLog {
    int fd = -1;
    int64_t start_us = 0;
    int error = 0;  // the errno of the first write that failed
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
// Outside a game, its error stream discarded: false, having said why on standard error, when it cannot play.
bool LaunchQuietly(Engine* engine);
void SetEngineOptions(Engine* engine, std::vector<std::string>* warnings);
int NewEngineGame(Engine* engine, const TimeControl& control, const Opening* opening, std::string* why);
void SendLine(Engine* engine, const std::string& text);
void SendEngineMove(Engine* engine, uint32_t move);
int ReadEngineLine(Engine* engine, int64_t deadline_us, std::string* line);  // ReadLine, logged
enum : int { SAID_OTHER, SAID_MOVE, SAID_CLAIM, SAID_RESIGN, SAID_REFUSAL, SAID_ERROR, SAID_DRAW_OFFER, SAID_PONG };
int ClassifyLine(const Engine& engine, const std::string& line, std::string* argument);
// What a thinking line says of the search: its depth and its score from the engine's side.
struct Thinking {
    int depth = 0;
    bool scored = false, mate = false;  // a mate score counts moves, as UCI does
    int score = 0;
};
bool ReadThinking(const Engine& engine, const std::string& line, Thinking* thinking);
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
    // Set when the match has its answer: a game still running ends before its next move, uncounted.
    const std::atomic<bool>* stop = nullptr;
    const std::atomic<int>* stopping_signal = nullptr;  // not 0 beside stop when a signal stopped the match
};
struct Fault {
    int kind;
    int engine;  // 0 the first engine on the command line, 1 the second
    std::string text;
};
// An engine's move as the game record and the clock profile keep it; the opening's moves have none.
struct MoveNote {
    bool played = false;
    Thinking thinking;  // its last thinking line before the move
    int64_t used_us = 0;  // the time it took
    bool clock = false;
    int64_t left_us = 0;  // its clock after the move, increment included
};
struct GameRecord {
    int number = 0;
    int opening_index = -1;
    int first_engine_colour = WHITE;
    std::string white, black;
    int outcome = NOT_OVER;
    bool stopped = false;  // ended unfinished because the match had its answer
    std::string reason, termination;
    GameLine line;
    int opening_plies = 0;
    std::vector<MoveNote> notes;  // by ply
    std::string time_controls[2];  // by colour, as the PGN writes them
    std::vector<Fault> faults;
    std::vector<std::string> claims;
    std::string log_error;  // the game's log could not be written
};
GameRecord PlayGame(int number, const Opening* opening, int opening_index, const EngineConfig* configs[2],
                    const std::string names[2], int first_engine_colour, const MatchSettings& settings);
// SIGINT and SIGTERM set stop, the flag games read before each move, and the signal's number, so that
// a tool ends its games and writes what they played rather than dying. With second_ends, a second
// signal ends the tool at once.
struct SignalStop {
    std::atomic<bool> stop{false};
    std::atomic<int> signal_number{0};
};
SignalStop& StopOnSignals(bool second_ends);

// report.cpp
struct Tally {
    int wins = 0, draws = 0, losses = 0;
};
double ScoreFraction(const Tally& tally);
double ScoreMargin(const Tally& tally);  // half the 95 % confidence interval of the score fraction
double EloFromScore(double score);       // infinite at 0 and 1
double EloMargin(const Tally& tally);
std::string EloText(double elo);
// The mean of results worth values[i] (0 to 1) seen counts[i] times, with its 95 % interval: 1.96
// standard errors of the sample each way (margin, infinite below two results), and where every
// result is a win or every one a loss, the exact binomial end on the open side.
struct ScoreRange {
    double score = 0.5, margin = INFINITY, low = 0, high = 1;
};
ScoreRange RangeOf(const int counts[], const double values[], int kinds);
ScoreRange GameRange(const Tally& tally);
// "Elo: +12 +- 30 (95 %)"; where the interval reaches 0 or 100 % a one-sided bound, "Elo > +512 (95 %)".
std::string EloRangeText(const ScoreRange& range);
double Los(const Tally& tally);  // the likelihood of superiority, from the wins and losses
// A PGN move comment as testers' tools write it: "+0.31/17 1.24s [%clk 0:00:41]".
std::string MoveComment(const MoveNote& note);
// Without comments for the book compiler, which ends a game at its first comment.
std::string PgnText(const GameRecord& game, const std::string& date, bool comments = true);
// Each engine's median time left after its moves 20, 40 and 60, and its median depth, over the games counted.
constexpr int PROFILE_MOVES[3] = {20, 40, 60};
struct ClockProfile {
    std::vector<int64_t> left_us[2][3];  // by engine (first on the command line, second) and move
    std::vector<int> depths[2];
};
void AddToProfile(ClockProfile* profile, const GameRecord& game);
std::string ProfileText(const ClockProfile& profile, int engine);

// sprt.cpp
// The two games of an opening, one with each colour, are a pair: it scores 0, 1/2, 1, 3/2 or 2
// points for the first engine, one cell each of the pentanomial counts.
constexpr int PAIR_CELLS = 5;
struct SprtBounds {
    double elo0 = 0, elo1 = 0, alpha = 0.05, beta = 0.05;
};
// "elo0=E0 elo1=E1 [alpha=A] [beta=B]"; false, with why, for an unknown key or bounds that cannot be tested.
bool ReadSprtWords(const std::vector<std::string>& words, SprtBounds* bounds, std::string* why);
double ScoreOfElo(double elo);  // the logistic expected score
// The generalised log-likelihood ratio of elo1 against elo0, for pairs seen counts[i] times in cell i.
double PentanomialLlr(const int counts[PAIR_CELLS], double elo0, double elo1);
double LowerLlrBound(const SprtBounds& bounds);  // H0 is accepted at or below it
double UpperLlrBound(const SprtBounds& bounds);  // H1 is accepted at or above it
enum : int { SPRT_GOING, SPRT_H0, SPRT_H1 };
constexpr int NO_RESULT = -1;
struct Sprt {
    SprtBounds bounds;
    std::vector<int> points;  // by game index: twice the first engine's score, or NO_RESULT
    std::vector<int> ended;  // by pair: how many of its games have ended
    int counts[PAIR_CELLS] = {0};
    int pairs = 0;
    double llr = 0;
    double theta[2] = {0, 0};  // the multipliers of the last LLR, where the next one starts
    int decision = SPRT_GOING;
};
// Game game_index (from 0; games 2k and 2k + 1 share an opening) has ended with twice the first
// engine's score, or NO_RESULT. True when that completed a pair, which then moved the LLR; a pair
// with a game without a result is dropped.
bool AddPairGame(Sprt* sprt, int game_index, int points);
std::string SprtLine(const Sprt& sprt);  // the pairs, the counts, the LLR and its bounds

// plan.cpp
// A command line the tool cannot follow.
constexpr int USAGE_STATUS = 2;
struct MatchOptions {
    std::vector<EngineConfig> configs;
    MatchSettings settings;
    std::string openings_name, pgn_name;
    int games = 0, concurrency = 1;
    bool force_concurrency = false, has_control = false, has_sprt = false, first_faults_only = false, plain_pgn = false;
    SprtBounds sprt;
};
// One key=value word of an --engine: cmd, proto, name, arg, dir, fen, promotion, option.NAME, tc.
bool ReadEngineWord(const std::string& word, EngineConfig* config);
std::string MatchControlText(const MatchOptions& options);  // "10+0.1", or "30+0.3 against 60+0.6"
// USAGE_STATUS, having said why, when an output would land on an input or --log names a file; else 0.
int CheckOutputs(const MatchOptions& options);
// Warns when a suite starts again or an SPRT's pairs are mirrors; USAGE_STATUS for an SPRT at a fixed
// depth or node count that would count the same pairs again.
int CheckDesign(const MatchOptions& options, size_t opening_count, int games);
