// frontend/frontend.h: start-up, the console and xboard loops, position set-up and printing.
#pragma once
#include <csetjmp>
#include <cstdint>
#include <cstdio>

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
// The blocks, the tables, the keys and a new game: Initialise without the configuration file,
// the exit handlers and the seeding. The benchmark, the tests and the fuzzers start with it.
void StartEngine();
void ReadConfigFile(const char* name);

// play.cpp: the game road that every front end plays through.
// What differs between the front ends: how the engine chooses its move and how each event is worded.
struct FrontEnd {
    Move (*choose_move)();               // the engine's search; 0 when there is no legal move
    void (*announce_move)(Move move);     // the engine's move, before it is played
    void (*no_move)();                    // the search found no move to play
    void (*line_full)();                  // the engine's turn, with no room left on the game line
    void (*report_result)(GameResult result);  // a finished game; a new game follows
    void (*game_over)();                  // after that new game has started
};
enum TypedMove { MOVE_PLAYED, MOVE_NOT_LISTED, MOVE_LINE_FULL, MOVE_LEAVES_CHECK };
// Looks the move up, plays it when the line has room and it is legal, then judges the game.
TypedMove PlayTypedMove(int from, int to, char letter, const FrontEnd& front);
void EngineTurn(const FrontEnd& front);

// xboard.cpp
[[noreturn]] void XboardLoop();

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
