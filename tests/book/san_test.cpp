// Algebraic moves and the look-ahead for the end of a game.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "book/book.h"
#include "tests/support/test_support.h"

// Turns algebraic move words into coordinate text on a given board, and checks two helpers beside
// that: whether a piece can reach a square, and whether a game's text is about to end. The word
// table goes through Parse, which gives ParseSanMove a buffer and hands back a string. Parsing and
// reaching both depend on the global board, so SetUpFen has to run before either. The look-ahead
// needs no board, only an open file whose read position it must leave alone.
static std::string Parse(const char* san) {
    char result[SAN_WORD_SIZE];
    ParseSanMove(san, result);
    // The length is capped at the buffer size, so a result that fills the array without a closing
    // zero is not read beyond its end.
    return std::string(result, strnlen(result, SAN_WORD_SIZE));
}

// Each row is judged twice, by the coordinates produced and by the exact text printed. The same
// word can depend on the side to move: O-O+ gives e1g1 for White and e8g8 for Black.
TEST(SanTest, Dialect) {
    const struct {
        const char* fen;
        const char* san;
        // Origin, target and an optional lower-case promotion letter, as in e7d8q. Empty means
        // that no full move came out.
        const char* coordinates;
        // Compared exactly, so an empty string demands silence. A word can fail silently, as z9
        // does, or with a message, as fxd5 does.
        const char* message;
    } cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "e4", "e2e4", ""},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "e3", "e2e3", ""},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "Kf3", "e1f3", ""},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "Nc3", "", "ERROR!!! PGN file is ill-formed!\n"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "Pe4", "", "Piece not found, PGN Error!\n"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1", "e5", "e7e5", ""},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "e2e4", "e2e4", ""},
        {"4k3/8/8/8/8/2N1N3/8/4K3 w - - 0 1", "Ncd2", "c3d2", ""},
        {"4k3/8/8/8/8/2N1N3/8/4K3 w - - 0 1", "Ned2", "e3d2", ""},
        {"4k3/8/8/8/8/2N1N3/8/4K3 w - - 0 1", "Nd2", "c3d2", ""},
        {"4k3/8/8/8/8/4N3/8/4K3 w - - 0 1", "Md2", "e3d2", ""},  // the commoner as xboard writes it
        {"k3R3/8/8/8/8/8/8/4R1K1 w - - 0 1", "R1e2", "e1e2", ""},
        {"k3R3/8/8/8/8/8/8/4R1K1 w - - 0 1", "R8e2", "e8e2", ""},
        {"4k3/8/8/3p4/2P1P3/8/8/4K3 w - - 0 1", "exd5", "e4d5", ""},
        {"4k3/8/8/3p4/2P1P3/8/8/4K3 w - - 0 1", "cxd5", "c4d5", ""},
        {"4k3/8/8/3p4/2P1P3/8/8/4K3 w - - 0 1", "fxd5", "", "ERROR!!! PGN file is ill-formed!\n"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "O-O+", "e1g1", ""},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "O-O+", "e8g8", ""},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "0-0-0", "e1c1", ""},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "O-O-O#", "e8c8", ""},
        {"k2r4/4P3/8/8/8/8/8/4K3 w - - 0 1", "e8", "e7e8", ""},
        {"k2r4/4P3/8/8/8/8/8/4K3 w - - 0 1", "exd8=Q", "e7d8q", ""},
        {"k2r4/4P3/8/8/8/8/8/4K3 w - - 0 1", "exd8=N", "e7d8n", ""},
        {"k2r4/4P3/8/8/8/8/8/4K3 w - - 0 1", "e8=R", "e7e8r", ""},
        {"4k3/8/8/8/8/8/3p4/K7 b - - 0 1", "d1=N", "d2d1n", ""},
        {"k2r4/4P3/8/8/8/8/8/4K3 w - - 0 1", "exd8=M", "e7d8n", ""},  // the commoner's promotion as xboard writes it
        {"4k3/8/8/8/8/8/3p4/K7 b - - 0 1", "d1=M", "d2d1n", ""},
        // Castling as xboard writes it: the royal piece's own move to its castling square.
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "Kg1", "e1g1", ""},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "Kc8+", "e8c8", ""},
        // Of two commoners that reach d2, the first in square order, on c1, is pinned by the h1 rook.
        {"4k3/8/8/8/8/4N3/8/K1N4r w - - 0 1", "Nd2", "e3d2", ""},
        // Words the dialect has no square for.
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "x", "", ""},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "+", "", ""},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "z9", "", ""},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "e1", "", ""},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "Nx", "", ""},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "=Q", "", ""},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "zxz9", "", "ERROR!!! PGN file is ill-formed!\n"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "Qh4xe1zzzzzzzzzz", "",
         "ERROR!!! PGN file is ill-formed!\n"},
    };
    for (const auto& c : cases) {
        SetUpFen(c.fen);
        std::string coordinates;
        // The parse runs inside the capture and passes its result out by reference, so one call
        // supplies both the text and the coordinates.
        EXPECT_EQ(CaptureOutput([&] { coordinates = Parse(c.san); }), c.message) << c.san;
        // A promotion letter may stand alone where no square was found; only the squares matter.
        EXPECT_EQ(coordinates.size() >= 4 ? coordinates : std::string(), c.coordinates) << c.san << " in " << c.fen;
    }
}

// The answer depends on the piece on the origin square and on what stands on the target. A pawn's
// diagonal counts whether or not the target is occupied, while a square held by its own side does
// not.
TEST(SanTest, CanReachIgnoresPinsButNotOwnPieces) {
    SetUpFen("4k3/8/8/3p4/4P3/8/8/R3K3 w - - 0 1");
    EXPECT_EQ(CanReach(TextToSquare("e4"), TextToSquare("d5")), 1);
    EXPECT_EQ(CanReach(TextToSquare("e4"), TextToSquare("f5")), 1);  // an empty diagonal, as for en passant
    EXPECT_EQ(CanReach(TextToSquare("e4"), TextToSquare("e5")), 0);  // straight advances are not captures
    // b1, c1 and d1 are empty, so the rook's path is clear and only the piece on e1 makes the
    // answer 0.
    EXPECT_EQ(CanReach(TextToSquare("a1"), TextToSquare("e1")), 0);  // own piece
    EXPECT_EQ(CanReach(TextToSquare("a1"), TextToSquare("a8")), 1);
    EXPECT_EQ(CanReach(TextToSquare("a2"), TextToSquare("a3")), 0);  // empty origin
    // A target of -1 is off the board, and the answer must be a plain 0.
    EXPECT_EQ(CanReach(TextToSquare("a1"), -1), 0);
}

// The cases cover results after blanks, line breaks and a comment in braces, and text that simply
// runs out, which also counts as an end. A move number such as 12. starts with the same digit as
// 1-0, and 1/2 alone is not the full draw mark, so neither ends the game.
TEST(SanTest, GameEndLookAhead) {
    const struct {
        const char* text;
        int ended;
    } cases[] = {{" 1-0", 1}, {" 0-1\n", 1}, {"\r\n 1/2-1/2", 1}, {" Nf3 Nc6", 0}, {" {White mates} 1-0", 1},
                 {"  ", 1},   {" *", 1},     {" 12. Kf3", 0},     {" 1/2 more", 0}};
    for (const auto& c : cases) {
        // tmpfile gives an unnamed file that disappears when closed, so no case leaves anything
        // behind.
        FILE* file = tmpfile();
        fputs(c.text, file);
        // A stream that was written to must be repositioned before it is read, and the look-ahead
        // has to start at the first character.
        rewind(file);
        EXPECT_EQ(PgnGameEnded(file), c.ended) << '"' << c.text << '"';
        // Looking ahead must not consume input: the caller goes on reading moves from the same
        // place.
        EXPECT_EQ(ftell(file), 0);
        fclose(file);
    }
}
