// frontend/frontend.h: the front ends: start-up and configuration, the console and classic xboard
// loops, the classic position loader and printing, and full mode's protocol drivers on engine/.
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
#include "engine/engine.h"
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

// uci.cpp
[[noreturn]] void UciLoop(const std::string& first_line);  // the line that chose the protocol comes first
// With --full there is no console: the first word xboard starts protocol 2, and anything else is
// the first command of a UCI session.
[[noreturn]] void FullModeLoop();

// fullxboard.cpp: protocol 2, in full mode; after_prompt ends the console's prompt line first.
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
