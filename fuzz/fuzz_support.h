// fuzz/fuzz_support.h: what every fuzz target shares.
#pragma once
#include <cstddef>
#include <cstdint>

// Once per process: the tables, a scratch folder to work in, output to /dev/null, shallow searches.
void FuzzSetUp();
// Before each input: a new game and the default limits.
void FuzzReset();
void WriteScratchFile(const char* name, const uint8_t* data, size_t size);
// Runs the console loop on these bytes as its standard input, until they run out or it quits.
void RunConsoleOn(const uint8_t* data, size_t size);
// The same, after a first line that hands the console over to a protocol driver ("xboard", "uci").
void RunDriverOn(const char* word, const uint8_t* data, size_t size);
