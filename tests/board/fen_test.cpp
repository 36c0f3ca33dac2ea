// FEN in and out: what xboard, Fairy-Stockfish, cutechess and the match tool write, what no game can
// reach, and the round trip.
#include <gtest/gtest.h>

#include <string>

#include "board/board.h"
#include "tests/support/test_support.h"

struct FenCase {
    const char* fen;
    const char* fault;  // nullptr: accepted
    const char* written;  // what WriteFen gives back with M as the commoner ("" when accepted unchanged)
};
static const FenCase fen_cases[] = {
    // As the tools write them.
    {"rmbqkbmr/pppppppp/8/8/8/8/PPPPPPPP/RMBQKBMR w KQkq - 0 1", nullptr, ""},  // Fairy-Stockfish, xboard
    {"rmbqkbmr/pppppppp/8/8/4P3/8/PPPP1PPP/RMBQKBMR b KQkq - 0 1", nullptr, ""},  // Fairy-Stockfish after e2e4
    {"rmbqkbmr/pppppppp/8/8/4P3/8/PPPP1PPP/RMBQKBMR b KQkq e3 0 1", nullptr, ""},  // xboard after e2e4
    {"rmbqkbmr/pp2pppp/8/2pP4/8/8/PPPP1PPP/RMBQKBMR w KQkq c6 0 3", nullptr, ""},  // a capture there
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HAha - 0 1", nullptr,  // rooks' files
     "rmbqkbmr/pppppppp/8/8/8/8/PPPPPPPP/RMBQKBMR w KQkq - 0 1"},
    {"8/8/8/8/3K4/2B5/8/k7 b - - 37 80", nullptr, ""},
    // Tidied, not refused.
    {"4k3/8/8/8/8/8/8/R3K3 w KQkq - 0 1", nullptr, "4k3/8/8/8/8/8/8/R3K3 w Q - 0 1"},  // rights the pieces cannot use
    {"rmbqkbmr/pppppppp/8/8/8/8/PPPPPPPP/RMBQKBMR w KQkq e6 0 1", nullptr,  // no pawn passed e6
     "rmbqkbmr/pppppppp/8/8/8/8/PPPPPPPP/RMBQKBMR w KQkq - 0 1"},
    {"4k3/8/8/8/4P3/8/8/4K3 b - e4 0 1", nullptr, "4k3/8/8/8/4P3/8/8/4K3 b - - 0 1"},  // e4 is no square passed
    {"4k3/8/8/8/8/8/8/4K3 w - -", nullptr, "4k3/8/8/8/8/8/8/4K3 w - - 0 1"},  // counters left out
    {"4k3/8/8/8/8/8/8/4K2R w", nullptr, "4k3/8/8/8/8/8/8/4K2R w - - 0 1"},
    {"  4k3/8/8/8/8/8/8/4K3\tw  -  -  3  9", nullptr, "4k3/8/8/8/8/8/8/4K3 w - - 3 9"},
    // Text that is no FEN.
    {"", "the board does not have eight ranks of eight squares", ""},
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP w KQkq - 0 1", "the board does not have eight ranks of eight squares", ""},
    {"4k3/8/8/8/8/8/8/4K3/8 w - - 0 1", "the board does not have eight ranks of eight squares", ""},
    {"rnbqkbnr/ppppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - - 0 1", "a rank holds more than eight squares", ""},
    {"4k3/8/8/8/8/8/8/4K2 w - - 0 1", "a rank does not hold eight squares", ""},
    {"rnbqkbnr/pppppppp/54/8/8/8/PPPPPPPP/RNBQKBNR w - - 0 1", "a rank holds more than eight squares", ""},
    {"rnbqkbnr/pppppppp/9/8/8/8/PPPPPPPP/RNBQKBNR w - - 0 1", "an unknown piece letter", ""},
    {"garbage", "an unknown piece letter", ""},
    {"4k3/8/8/8/8/8/8/4K3 x - - 0 1", "the side to move is not w or b", ""},
    {"4k3/8/8/8/8/8/8/4K3", "the side to move is not w or b", ""},
    {"4k3/8/8/8/8/8/8/R3K3 w Qx - 0 1", "unknown castling rights", ""},
    {"4k3/8/8/8/8/8/8/4K3 w - z9 0 1", "the en-passant square is not a square", ""},
    {"4k3/8/8/8/8/8/8/4K3 w - - x 1", "the half-move clock is not a number", ""},
    {"4k3/8/8/8/8/8/8/4K3 w - - -1 1", "the half-move clock is negative", ""},
    {"4k3/8/8/8/8/8/8/4K3 w - - 0 0", "the move number is below one", ""},
    {"4k3/8/8/8/8/8/8/4K3 w - - 0 one", "the move number is not a number", ""},
    // Positions no game can reach.
    {"8/8/8/8/8/8/8/4K3 w - - 0 1", "each side needs one royal piece", ""},
    {"4k3/8/8/8/8/8/8/4K1K1 w - - 0 1", "each side needs one royal piece", ""},
    {"4k2P/8/8/8/8/8/8/4K3 w - - 0 1", "a pawn stands on the first or last rank", ""},
    {"4k3/8/5K2/8/8/8/8/8 w - - 0 1", "the side not to move is in check", ""},  // a royal jump from f6
    {"4k3/8/3N4/8/8/8/8/4K3 w - - 0 1", nullptr,
     "4k3/8/3M4/8/8/8/8/4K3 w - - 0 1"},  // a commoner on d6 does not reach e8
    {"4k3/3M4/8/8/8/8/8/4K3 w - - 0 1", "the side not to move is in check", ""},
};

TEST(FenTest, ToolsFensAreReadTidiedOrRefused) {
    for (const FenCase& c : fen_cases) {
        NewGame(1);
        const Snapshot before = TakeSnapshot();
        Position position;
        const char* fault = ReadFen(c.fen, &position);
        EXPECT_STREQ(fault, c.fault) << c.fen;
        EXPECT_TRUE(TakeSnapshot() == before) << "the board is never touched: " << c.fen;
        if (fault) continue;
        const std::string written = c.written[0] ? c.written : std::string(c.fen);
        EXPECT_EQ(WriteFen(position, 'M'), written) << c.fen;
    }
}

// Written and read back, every accepted FEN gives the same pieces and key, in either commoner letter.
TEST(FenTest, RoundTripKeepsPiecesAndKey) {
    for (const FenCase& c : fen_cases) {
        Position first, second;
        if (ReadFen(c.fen, &first)) continue;
        PlacePosition(first);
        const uint64_t key = board_key;
        for (const char letter : {'M', 'N'}) {
            const std::string text = WriteFen(first, letter);
            ASSERT_EQ(ReadFen(text.c_str(), &second), nullptr) << text;
            EXPECT_EQ(WriteFen(second, 'M'), WriteFen(first, 'M')) << text;
            PlacePosition(second);
            EXPECT_EQ(board_key, key) << text;
            EXPECT_EQ(board_key, ComputeBoardKey()) << text;
        }
    }
    NewGame(1);
}

TEST(FenTest, APositionFromTheBoardIsItsFen) {
    NewGame(1);
    for (const char* text : {"e2e4", "d7d5", "e4d5", "c7c5"}) ASSERT_EQ(PlayGameMove(GeneratedMove(text)), MOVE_PLAYED);
    Position position;
    PositionFromBoard(&position);
    position.move_number = 3;
    EXPECT_EQ(WriteFen(position, 'M'), "rmbqkbmr/pp2pppp/8/2pP4/8/8/PPPP1PPP/RMBQKBMR w KQkq c6 0 3");
    const uint64_t key = board_key;
    PlacePosition(position);
    EXPECT_EQ(board_key, key) << "set up from its FEN, the position keeps its key";
    NewGame(1);
}
