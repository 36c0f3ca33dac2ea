// fuzz/fuzz_support.cpp: sets the engine up for fuzzing and feeds it bytes.
#include "fuzz/fuzz_support.h"

#include <unistd.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "board/board.h"
#include "eval/eval.h"
#include "book/book.h"
#include "frontend/frontend.h"
#include "search/search.h"

// Deep enough for every rule of the search, quick enough to fuzz.
static const int FUZZ_DEPTH_CEILING = 3;

void FuzzSetUp() {
    static bool done = false;
    if (done) return;
    done = true;
    // mkdtemp writes the folder's real name over the X's, so this must be a writable array.
    char folder[] = "/tmp/ostrevanglen-fuzz-XXXXXX";
    if (!mkdtemp(folder) || chdir(folder) != 0) abort();
    if (!freopen("/dev/null", "w", stdout)) abort();
    tt_memory_mb = 1;
    full_settings.hash_mb = 1;
    full_room.hash_ceiling_mb = 16;
    full_room.threads_ceiling = 2;
    StartEngine();
    // The files the seed transcripts name.
    const char endgame[] = "4k3/pp3ppp/2n5/8/8/2N5/PP3PPP/4K3 w - - 0 30\n";
    const char games[] = "[Event \"seed\"]\n\n1. e4 e5 2. Kf3 Kd6 1-0\n";
    WriteScratchFile("endgame.fen", reinterpret_cast<const uint8_t*>(endgame), sizeof(endgame) - 1);
    WriteScratchFile("games.pgn", reinterpret_cast<const uint8_t*>(games), sizeof(games) - 1);
    confine_file_names = 1;  // fuzzed words name files: only plain names in the scratch folder
}

// Inputs share one process, so state left by one would otherwise carry into the next.
void FuzzReset() {
    NewGame(1);
    ResetSearchLimits(FUZZ_DEPTH_CEILING);
    ResetFullMode(FUZZ_DEPTH_CEILING);
    ForgetInput();
    out_of_book = 1;
}

void WriteScratchFile(const char* name, const uint8_t* data, size_t size) {
    FILE* file = fopen(name, "wb");
    if (!file) abort();
    // An empty input skips fwrite, as its data may be null, and leaves an empty file.
    if (size && fwrite(data, 1, size, file) != size) abort();
    fclose(file);
}

void RunDriverOn(const char* word, const uint8_t* data, size_t size) {
    // The newline ends the driver's word, so the fuzzed bytes start on a line of their own.
    std::string input = std::string(word) + "\n";
    input.append(reinterpret_cast<const char*>(data), size);
    RunConsoleOn(reinterpret_cast<const uint8_t*>(input.data()), input.size());
}

void RunConsoleOn(const uint8_t* data, size_t size) {
    WriteScratchFile("input.txt", data, size);
    command_input = fopen("input.txt", "rb");
    if (!command_input) abort();
    jmp_buf here;
    end_of_run = &here;
    // Called directly, setjmp returns 0 and the console runs; a longjmp through end_of_run returns
    // here non-zero and goes on to the cleanup.
    if (!setjmp(here)) RunConsole();
    // The jump buffer dies with this call, so no pointer to it may outlive the run.
    end_of_run = nullptr;
    fclose(command_input);
    command_input = stdin;
    // However the run ended, the kept key must equal one computed afresh.
    if (board_key != ComputeBoardKey()) abort();
}
