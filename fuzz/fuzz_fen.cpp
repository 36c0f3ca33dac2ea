// The FEN readers: whatever the lenient loader loads must keep its key, and every generated move must
// play and take back exactly; whatever the strict reader accepts must come back from its own FEN with
// the same pieces and key.
#include <cstdlib>
#include <cstring>
#include <string>

#include "board/board.h"
#include "frontend/frontend.h"
#include "fuzz/fuzz_support.h"

static void RoundTrip(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    Position first, second;
    if (ReadFen(text.c_str(), &first)) return;
    PlacePosition(first);
    const uint64_t key = board_key;
    for (const char letter : {'M', 'N'}) {
        const std::string fen = WriteFen(first, letter);
        if (ReadFen(fen.c_str(), &second)) abort();
        if (memcmp(first.cells, second.cells, sizeof(first.cells)) != 0 ||
            WriteFen(second, 'M') != WriteFen(first, 'M'))
            abort();
        PlacePosition(second);
        if (board_key != key || board_key != ComputeBoardKey()) abort();
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSetUp();
    FuzzReset();
    RoundTrip(data, size);
    WriteScratchFile("fuzz.fen", data, size);
    if (!LoadFenFile("fuzz.fen") || board_key != ComputeBoardKey()) abort();
    for (const Cell& cell : board)
        if ((cell.piece == EMPTY) != (cell.colour == NO_COLOUR) || cell.piece < EMPTY || cell.piece > ROYAL) abort();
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
