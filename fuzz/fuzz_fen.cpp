// The FEN loader: whatever it loads must keep its key, and every generated move must play and take
// back exactly.
#include <cstdlib>
#include <cstring>

#include "board/board.h"
#include "frontend/frontend.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSetUp();
    FuzzReset();
    WriteScratchFile("fuzz.fen", data, size);
    if (!LoadFenFile("fuzz.fen") || board_key != ComputeBoardKey()) abort();
    for (const Cell& cell : board)
        if ((cell.piece == EMPTY) != (cell.colour == NO_COLOUR) || cell.piece < EMPTY || cell.piece > ROYAL) abort();
    ply = 0;
    GenerateMoves();
    for (int i = first_move[0]; i < move_end[0]; ++i) {
        Cell before[64];
        memcpy(before, board, sizeof(board));
        const uint64_t key = board_key;
        if (!MakeMove(move_list[i].move)) continue;
        if (board_key != ComputeBoardKey()) abort();
        TakeBack();
        if (board_key != key || memcmp(before, board, sizeof(board)) != 0) abort();
    }
    return 0;
}
