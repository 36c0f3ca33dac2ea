// tests/support/engine_environment_shared.cpp: helpers for the unit tests.
#include "tests/support/test_support.h"

#include <fcntl.h>

#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>

#include "board/board.h"

#ifndef TEST_DATA_DIR
// Helpers that drive the engine through its globals: load a position, play or list moves, capture
// what is printed, and copy the state for comparison. The move helpers set ply to 0 and generate
// afresh, overwriting the root's move list. RunConsoleOn builds on CaptureOutput.
#define TEST_DATA_DIR "tests/data"
#endif

std::string TestData(const std::string& name) { return std::string(TEST_DATA_DIR) + "/" + name; }

// Redirects descriptor 1 itself, so output of child processes is caught too. The first flush keeps
// earlier text out of the file, the second gets the action's text in before the switch back. The
// action must return normally, as the restore comes after it.
std::string CaptureOutput(const std::function<void()>& action) {
    fflush(stdout);
    char name[] = "/tmp/ostrevanglen-capture-XXXXXX";
    int fd = mkstemp(name);
    int saved = dup(1);
    dup2(fd, 1);
    action();
    fflush(stdout);
    dup2(saved, 1);
    close(saved);
    std::string text;
    // Descriptor 1 shared this file's offset, which now stands behind the last byte written.
    lseek(fd, 0, SEEK_SET);
    char buffer[4096];
    for (ssize_t n; (n = read(fd, buffer, sizeof(buffer))) > 0;) text.append(buffer, size_t(n));
    close(fd);
    unlink(name);
    return text;
}

int SetUpFen(const std::string& fen) { return LoadFenPosition(fen.c_str()); }

std::string RunConsoleOn(const std::string& input) {
    // The stream reads straight from input's own bytes; mode "r" keeps them unwritten.
    FILE* stream = fmemopen(const_cast<char*>(input.data()), input.size(), "r");
    command_input = stream;
    jmp_buf here;
    end_of_run = &here;
    std::string output = CaptureOutput([&] {
        // The jump target lies inside the captured action, so a jump through end_of_run still lets
        // CaptureOutput restore stdout.
        if (!setjmp(here)) RunConsole();
    });
    // Both globals are reset before the jump buffer and the stream they point to are gone.
    end_of_run = nullptr;
    command_input = stdin;
    fclose(stream);
    commoner_promotion_letter = 'n';
    return output;
}


std::string GeneratedMoves(bool legal_only) {
    ply = 0;
    GenerateMoves();
    std::string text;
    for (int i = first_move[0]; i < move_end[0]; ++i) {
        Move move = move_list[i].move;
        if (legal_only && !IsLegalMove(move)) continue;
        if (!text.empty()) text += ' ';
        text += MoveToText(move);
    }
    return text;
}

// Lowest byte first: eight of key, four of move, four zeros, 16 in all. A move of 0x0102 becomes
// 02 01 00 00.
std::string BookRecordBytes(uint64_t key, uint32_t move) {
    std::string bytes;
    for (int i = 0; i < 8; ++i) bytes += char((key >> (8 * i)) & 0xFF);
    for (int i = 0; i < 4; ++i) bytes += char((move >> (8 * i)) & 0xFF);
    return bytes + std::string(4, '\0');
}

Move GeneratedMove(const std::string& text) {
    ply = 0;
    GenerateMoves();
    for (int i = first_move[0]; i < move_end[0]; ++i)
        if (text == MoveToText(move_list[i].move)) return move_list[i].move;
    // No generated move has this text: the zero move tells the caller so.
    return Move{0};
}

// A failed ASSERT leaves only this function: the calling test runs on with the remaining moves
// unplayed.
void PlayMoves(const std::string& moves) {
    size_t start = 0;
    while (start < moves.size()) {
        size_t end = moves.find(' ', start);
        if (end == std::string::npos) end = moves.size();
        const std::string text = moves.substr(start, end - start);
        const int index = FindFullMove(text.c_str());
        ASSERT_GE(index, 0) << text;
        ASSERT_EQ(PlayGameMove(move_list[index].move), MOVE_PLAYED) << text;
        start = end + 1;
    }
}

// Key, clock and both ply counters count too, so restoring the pieces alone is not enough for
// equality.
bool Snapshot::operator==(const Snapshot& o) const {
    for (int i = 0; i < 64; ++i)
        if (cells[i].piece != o.cells[i].piece || cells[i].colour != o.cells[i].colour) return false;
    return side == o.side && other == o.other && rights == o.rights && ep == o.ep && clock == o.clock &&
           depth == o.depth && line == o.line && key == o.key;
}

Snapshot TakeSnapshot() {
    Snapshot s;
    for (int i = 0; i < 64; ++i) s.cells[i] = board[i];
    s.side = side_to_move;
    s.other = opponent;
    s.rights = castle_rights;
    s.ep = ep_square;
    s.clock = fifty;
    s.depth = ply;
    s.line = hply;
    s.key = board_key;
    return s;
}
