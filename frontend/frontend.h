// frontend/frontend.h: start-up, the console and xboard loops, position set-up and printing.
#pragma once
#include <csetjmp>
#include <cstdint>
#include <cstdio>

constexpr int TOKEN_SIZE = 256;
constexpr char ENGINE_VERSION[] = "5.00 RV";
constexpr char BUILD_DATE[] = "May 28, 2008";

// display.cpp
void PrintBoard();
void PrintMoveList(int legal_only);

// setup.cpp
extern const char benchmark_position[];
int LoadFenFile(const char* name);
int LoadFenText(const char* text);      // the loader's reading of a file's first bytes onto the board as it is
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
int FindIniKey(const char* key);
void SetIniKey(const char* key, const char* value, int use_default);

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
int PlacePiece(char* text);
[[noreturn]] void ConsoleLoop();  // the banner, start-up, then the loop
void ConsoleStart();
[[noreturn]] void RunConsole();
