// The PGN compiler: the first byte chooses the ply limit, the rest is the game file.
#include "book/book.h"
#include "board/board.h"
#include "fuzz/fuzz_support.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSetUp();
    FuzzReset();
    if (size == 0) return 0;
    WriteScratchFile("games.pgn", data + 1, size - 1);
    CompileBook("games.pgn", "book.bin", data[0] % 64 - 2);
    if (board_key != ComputeBoardKey()) abort();
    return 0;
}
