// frontend/frontend.h: start-up, the console and xboard loops, position set-up and printing.
#pragma once
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

constexpr int TOKEN_SIZE = 256;
constexpr char ENGINE_VERSION[] = "5.00 RV";
constexpr char BUILD_DATE[] = "May 28, 2008";

#include "board/board.h"
#include "search/search.h"

// display.cpp
void PrintBoard();
void PrintMoveList(int legal_only);

// setup.cpp
extern const char benchmark_position[];
int LoadFenFile(const char* name);
int LoadFenPosition(const char* fen);  // a new game with this position, as loading a file holding it
void LoadBenchmark();
// Reads a decimal number as %d would, but saturates instead of overflowing; 0 when there is none.
int ParseInt(const char* text, int* value, int base);

// startup.cpp
extern const char ini_file_name[];
constexpr int INI_KEY_COUNT = 2;
extern char ini_keys[INI_KEY_COUNT][40];
void Initialise();
void InitialiseFullMode();  // the same for --full, with nothing said on standard output
// The blocks, the tables, the keys and a new game: Initialise without the configuration file,
// the exit handlers and the seeding. The benchmark, the tests and the fuzzers start with it.
void StartEngine();
// What the reading says: on the console, or nothing but what a full-mode driver reports later.
enum ConfigVoice { CONFIG_ON_CONSOLE, CONFIG_REPORTED };
void ReadConfigFile(const char* name, ConfigVoice voice = CONFIG_ON_CONSOLE);

// play.cpp: the game road that every front end plays through.
// What differs between the front ends: how the engine chooses its move and how each event is worded.
struct FrontEnd {
    GameResult (*judge)();               // JudgeGame, or the full mode's judge
    Move (*choose_move)();               // the engine's search; 0 when there is no legal move
    void (*announce_move)(Move move);     // the engine's move, before it is played
    void (*no_move)();                    // the search found no move to play
    void (*line_full)();                  // the engine's turn, with no room left on the game line
    void (*report_result)(GameResult result);  // a finished game, in the front end's words
    void (*game_over)();                  // then: the classic front ends start a new game
};
// Looks the move up, plays it when the line has room and it is legal, then judges the game.
TypedMove PlayTypedMove(int from, int to, char letter, const FrontEnd& front);
void EngineTurn(const FrontEnd& front);
const char* ResultLine(GameResult result);  // the classic PGN result with its comment, and the line end
int CheckGameEnd();  // prints the result line when the game is over, and answers 1 then
const char* FullResultLine(GameResult result);  // as the protocols write it, without the line end

// xboard.cpp
[[noreturn]] void XboardLoop();

// input.cpp: whole command lines for the full-mode drivers, also while a search runs.
constexpr int INPUT_LINE_SIZE = 16384;  // a longer line keeps this much; its tail is dropped
void StartInput();  // a thread reads standard input when it is a pipe or a terminal
int NextInputLine(std::string& line);  // waits for the next line; 0 at the end of input
// The line that stands at this index among those waiting, without taking it. A file is read one
// more line only when may_read is set, so a search sees exactly the lines it asks for.
int PeekInputLine(size_t index, std::string& line, int may_read);
void TakeInputLine(size_t index);
int WaitForInput(size_t known);  // until more than known lines wait; 0 at the end of input
int InputEnded();  // the input has ended and every line was taken
int InputClosed();  // the input has ended, though lines may still wait
void ForgetInput();  // drops what a file's last run left waiting

// fullmode.cpp: what the full-mode drivers share.
constexpr int DEFAULT_FULL_HASH_MB = 64;
constexpr int MAX_FULL_HASH_MB = 65536;
constexpr int DEFAULT_MOVE_OVERHEAD_MS = 30;
constexpr int MAX_FULL_THREADS = 512;
constexpr int MAX_FULL_LINES = 256;
constexpr int MIN_UCI_ELO = 1700, MAX_UCI_ELO = 2500;  // the ends of the measured strengths
constexpr int MAX_MOVE_OVERHEAD_MS = 5000;
constexpr int MAX_LEVEL = 10;  // full strength
constexpr char DEFAULT_BOOK_NAME[] = "ostrevanglen-book.bin";
constexpr int64_t BOOK_VETTING_NODES = 10000;  // a search of each book move: about 8 plies, 7 ms
constexpr int BOOK_VETTING_MARGIN = 60;  // centipawns below the best move that a book move may be
// The fitted evaluation plays unless Use NNUE is asked for: no net has beaten it yet.
constexpr int NNUE_BY_DEFAULT = 0;
extern int full_mode;  // --full on the command line, or FULL_MODE 1 in the configuration file
extern int full_hash_mb, full_level, own_book;
extern int move_overhead_ms;  // kept back from every move for the interface's delay
extern int full_lines;  // the principal variations an analysis shows
extern int analyse_mode;  // UCI_AnalyseMode: no book
extern int limit_strength, uci_elo;  // UCI_LimitStrength and UCI_Elo, over Level
extern int full_depth_ceiling;  // 0, or the deepest full search; the fuzzers keep it shallow
extern int full_hash_ceiling_mb;  // 0, or the largest table the options may ask for; the fuzzers keep it small
extern int full_threads_ceiling;  // 0, or the most threads a search may have; the fuzzers keep them few
void SetFullModeKey(const char* key, const char* value);  // the configuration's full-mode entries
// What the start-up refused or could not do, for the first full-mode driver to tell in its protocol.
void ReportStartProblem(const std::string& text);
std::vector<std::string> TakeStartReports();
void EnterFullMode();  // the full table and the book, once
// A file built with the engine: under share/ once installed, or beside the binary in a build folder; empty if neither.
std::string InstalledFile(const char* name);
// The full mode's settings back to their start-up values, beside ResetSearchLimits; the fuzzers pass
// a shallow ceiling for the full search.
void ResetFullMode(int depth_ceiling = 0);
enum OptionKind { OPTION_SPIN, OPTION_CHECK, OPTION_STRING, OPTION_BUTTON, OPTION_COMBO };
enum : int { PROTOCOL_UCI = 1, PROTOCOL_XBOARD = 2, PROTOCOL_BOTH = 3 };
struct FullOption {
    const char* name;
    OptionKind kind;
    int min, max;
    int (*value)();          // spin and check
    const char* (*text)();   // string and combo
    const char* (*set)(const char* value);  // nullptr, or why the value is refused
    int protocols;
};
extern const FullOption full_options[];
extern const int FULL_OPTION_COUNT;
const FullOption* FindFullOption(const char* name);  // case does not matter
// Sets up an X-FEN position as a new game, or answers why not and keeps the game as it was.
const char* SetUpFullPosition(const char* fen);
int PlayFullMove(const char* text);  // 0, with nothing played, if it is not a legal move here
struct FullChoice {
    Move move, ponder;
    int book_weight, book_total;  // a book move: its records, and all records of the position
};
struct FullLimits;
struct FullHooks;
FullChoice ChooseFullMove(FullLimits limits, const FullHooks& hooks);
// Levels 4 to 9 hold the full search to nodes that grow fourfold a level, varied a little so that
// games differ; 0 at full strength and at the classic levels 1 to 3, which never ponder.
int64_t LevelNodeBudget();
int LevelPonders();
int64_t NodesForElo(int elo);
Move FullSearchMove(FullLimits limits, const FullHooks& hooks, Move* ponder);  // under the depth ceiling

// uci.cpp
[[noreturn]] void UciLoop(const std::string& first_line);  // the line that chose the protocol comes first
// With --full there is no console: the first word xboard starts protocol 2, and anything else is
// the first command of a UCI session.
[[noreturn]] void FullModeLoop();

// xboard2.cpp: protocol 2, in full mode; after_prompt ends the console's prompt line first.
[[noreturn]] void FullXboardLoop(int after_prompt);

// console.cpp
extern FILE* command_input;   // standard input, or a fuzzer's bytes
extern jmp_buf* end_of_run;   // when set, the end of a run jumps here instead of leaving the process
[[noreturn]] void EndRun(int status);
extern char console_token[TOKEN_SIZE];
extern char input_file_name[TOKEN_SIZE];
extern char output_file_name[TOKEN_SIZE];
extern int extract_ply;
[[noreturn]] void ConsoleLoop();  // the banner, start-up, then the loop
[[noreturn]] void RunConsole();
