// The PGN compiler. The first byte chooses the ply limit (its low six bits) and where the book goes
// (its top two): a new file, a file that holds a book already, the games themselves, or a link to
// them. The rest is the game file.
#include "book/book.h"
#include "board/board.h"
#include "fuzz/fuzz_support.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

static std::string ReadScratchFile(const char* name) {
    std::ifstream in(name, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

static void WriteScratchText(const char* name, const std::string& text) {
    WriteScratchFile(name, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// A book as the compiler writes it: the header, then whole records, none of them without a move.
static bool IsCompiledBook(const std::string& bytes) {
    if (bytes.size() < size_t(BOOK_HEADER_SIZE) || (bytes.size() - BOOK_HEADER_SIZE) % BOOK_RECORD_SIZE != 0 ||
        bytes.compare(0, BOOK_HEADER_SIZE, "[Book IO Version: 3.00]") != 0)
        return false;
    for (size_t at = BOOK_HEADER_SIZE; at < bytes.size(); at += BOOK_RECORD_SIZE)
        if (!memcmp(bytes.data() + at + 8, "\0\0\0\0", 4)) return false;
    return true;
}

// No book that was being written stays behind.
static bool NoPartialBooks() {
    DIR* folder = opendir(".");
    if (!folder) return false;
    bool none = true;
    while (dirent* entry = readdir(folder))
        if (strstr(entry->d_name, ".partial-")) none = false;
    closedir(folder);
    return none;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSetUp();
    FuzzReset();
    if (size == 0) return 0;
    const std::string games(reinterpret_cast<const char*>(data) + 1, size - 1);
    const int extract_ply = data[0] % 64 - 2, destination = data[0] / 64;
    WriteScratchText("games.pgn", games);
    // An old book whose one record has no move: no compiled book holds such a record.
    if (destination == 1) WriteScratchText("book.bin", "[Book IO Version: 3.00]" + std::string(16, '\0'));
    if (destination == 0) remove("book.bin");
    if (destination == 3 && access("link.pgn", F_OK) != 0 && symlink("games.pgn", "link.pgn") != 0) abort();
    const char* output = destination == 2 ? "games.pgn" : destination == 3 ? "link.pgn" : "book.bin";
    const int compiled = CompileBook("games.pgn", output, extract_ply);
    if (board_key != ComputeBoardKey() || !NoPartialBooks()) abort();
    if (destination >= 2) {
        // Onto its own games: refused, and the games are as they were.
        if (compiled || ReadScratchFile("games.pgn") != games) abort();
        return 0;
    }
    const std::string book = ReadScratchFile("book.bin");
    if (!IsCompiledBook(book)) abort();
    // A NUL byte ends the games: the compile fails, with the book of the games cut there.
    const size_t nul = games.find('\0');
    if (nul != std::string::npos) {
        if (compiled) abort();
        WriteScratchText("games.pgn", games.substr(0, nul) + "\n");
        CompileBook("games.pgn", "book.bin", extract_ply);
        if (ReadScratchFile("book.bin") != book) abort();
    }
    return 0;
}
