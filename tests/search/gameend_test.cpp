// Finished games and their result lines.
#include <gtest/gtest.h>

#include "search/search.h"
#include "tests/support/test_support.h"

// Gives CheckGameEnd set positions and compares the exact text it prints, its return value and the
// board before and after. An empty expected line stands for a game that goes on, so one string
// settles both output and return. Repetition depends on moves really played, so its test shuffles
// the rooks instead of loading a finished position.
TEST(GameEndTest, ResultLines) {
    const struct {
        const char* fen;
        const char* line;
    } cases[] = {
        {"7k/8/8/8/8/8/1q6/K7 w - - 0 1", "0-1 {-Black mates-}\n"},
        {"k7/1Q6/8/8/8/8/8/7K b - - 0 1", "1-0 {-White mates-}\n"},
        {"1rr4k/8/8/8/8/8/8/K7 w - - 0 1", "1/2-1/2 {-Stalemate-}\n"},
        {"7k/8/8/8/8/8/8/8 w - - 0 1", "1/2-1/2 {-Stalemate-}\n"},  // no pieces at all for White
        {"7k/8/8/8/8/8/1q6/K7 w - - 100 60", "0-1 {-Black mates-}\n"},
        {"4k3/8/8/8/8/8/8/Q3K3 w - - 100 60", "1/2-1/2 {Draw by fifty move rule}\n"},
        {"4k3/8/8/8/8/8/8/Q3K3 w - - 99 60", ""},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", ""},
    };
    for (const auto& c : cases) {
        SetUpFen(c.fen);
        const Snapshot before = TakeSnapshot();
        int over = 0;
        EXPECT_EQ(CaptureOutput([&] { over = CheckGameEnd(); }), c.line) << c.fen;
        EXPECT_EQ(over, c.line[0] != 0) << c.fen;
        EXPECT_TRUE(TakeSnapshot() == before) << c.fen;
    }
}

TEST(GameEndTest, TheFourthTimeOnTheBoardIsADraw) {
    SetUpFen("r3k3/8/8/8/8/8/8/R3K3 w - - 0 1");
    const char* cycle[] = {"a1a2", "a8a7", "a2a1", "a7a8"};
    // Four half-moves bring the first position back once. Round 3 is thus its fourth appearance:
    // CountRepetitions gives 3, and only then is the draw printed.
    for (int round = 1; round <= 3; ++round) {
        for (const char* text : cycle) {
            ASSERT_TRUE(MakeMove(GeneratedMove(text)));
            ply = 0;
        }
        EXPECT_EQ(CountRepetitions(), round);
        EXPECT_EQ(CaptureOutput([] { CheckGameEnd(); }), round == 3 ? "1/2-1/2 {Draw by repetition}\n" : "")
            << "round " << round;
    }
}
