// tests/support/test_support.h: helpers shared by the unit tests.
#pragma once
#include <unistd.h>

#include <functional>
#include <string>

#include "frontend/frontend.h"

std::string TestData(const std::string& name);
std::string ReadWhole(const std::string& name);  // empty if it cannot be read
// A program as a user runs it: through the shell, the error stream kept apart; the scratch files
// are named by the running test, since tests may run side by side.
struct RunResult {
    int exit_code;
    std::string out, err;
};
RunResult RunCommand(const std::string& command);
// Runs the action with standard output sent to a string.
std::string CaptureOutput(const std::function<void()>& action);
// One book record as the file holds it: key and move little-endian, four reserved zero bytes.
std::string BookRecordBytes(uint64_t key, uint32_t move);
// A fresh game, then the position of the FEN text.
int SetUpFen(const std::string& fen);
// Runs the console loop on this input, in this process, and answers what it printed.
std::string RunConsoleOn(const std::string& input);

#include "board/board.h"

// The moves of ply 0 in list order, as "e2e4 e7e8q ...".
std::string GeneratedMoves(bool legal_only = false);
// The generated move of ply 0 with this coordinate text, or 0.
Move GeneratedMove(const std::string& text);
// Plays moves as the protocols write them ("e2e4 b7b8m") onto the game line; a test fails at the
// first that is not legal.
void PlayMoves(const std::string& moves);

// Everything MakeMove and TakeBack touch, for comparing before and after.
struct Snapshot {
    Cell cells[64];
    int side, other, rights, ep, clock, depth, line;
    uint64_t key;
    bool operator==(const Snapshot& o) const;
};
Snapshot TakeSnapshot();
