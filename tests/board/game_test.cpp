// The game line: moves onto it and back, repetitions, and the judges of a finished game.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/board.h"
#include "tests/support/test_support.h"

TEST(GameTest, MovesGoOntoTheLineAtPlyZeroAndComeBack) {
    NewGame(1);
    const Snapshot start = TakeSnapshot();
    TakeBackGameMove();
    EXPECT_TRUE(TakeSnapshot() == start) << "nothing before the start of the line";
    EXPECT_EQ(PlayListedMove(TextToSquare("e2"), TextToSquare("e5"), 0), MOVE_NOT_LISTED);
    EXPECT_EQ(PlayListedMove(TextToSquare("e2"), TextToSquare("e4"), 0), MOVE_PLAYED);
    EXPECT_EQ(ply, 0);
    EXPECT_EQ(hply, 1);
    TakeBackGameMove();
    EXPECT_TRUE(TakeSnapshot() == start);
    // A pinned piece cannot move, and the line holds game_line_limit plies.
    SetUpFen("4k3/4r3/8/8/8/8/4Q3/4K3 w - - 0 1");
    EXPECT_EQ(PlayListedMove(TextToSquare("e2"), TextToSquare("d2"), 0), MOVE_LEAVES_CHECK);
    game_line_limit = hply;
    EXPECT_EQ(PlayGameMove(GeneratedMove("e2e3")), MOVE_LINE_FULL);
    game_line_limit = GAME_LINE_LIMIT;
    NewGame(1);
}

TEST(GameTest, ClassicResultLines) {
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

TEST(GameTest, TheFourthTimeOnTheBoardIsAClassicDraw) {
    SetUpFen("r3k3/8/8/8/8/8/8/R3K3 w - - 0 1");
    const char* cycle[] = {"a1a2", "a8a7", "a2a1", "a7a8"};
    for (int round = 1; round <= 3; ++round) {
        for (const char* text : cycle) ASSERT_EQ(PlayGameMove(GeneratedMove(text)), MOVE_PLAYED);
        EXPECT_EQ(CountRepetitions(), round);
        EXPECT_EQ(CaptureOutput([] { CheckGameEnd(); }), round == 3 ? "1/2-1/2 {Draw by repetition}\n" : "")
            << "round " << round;
    }
}

TEST(GameTest, FullGamesAreJudgedByTheRules) {
    const struct {
        const char* name;
        const char* fen;
        const char* moves;
        GameResult result;
    } cases[] = {
        {"goes on", "4k3/8/8/8/8/8/8/R3K3 w - - 0 1", "", GAME_GOES_ON},
        // The same position, side and rights for the third time: a draw, one occurrence before the
        // classic judge would call it.
        {"threefold", "4k3/8/8/8/8/8/8/R3K3 w - - 0 1", "a1a2 e8d6 a2a1 d6e8 a1a2 e8d6 a2a1 d6e8", REPETITION_DRAW},
        {"twice is not yet", "4k3/8/8/8/8/8/8/R3K3 w - - 0 1", "a1a2 e8d6 a2a1 d6e8", GAME_GOES_ON},
        {"fifty moves", "4k3/8/8/8/8/8/8/R3K3 w - - 99 60", "a1a2", FIFTY_MOVE_DRAW},
        {"two royal pieces alone", "4k3/8/8/8/8/8/2r5/4K3 w - - 0 1", "e1c2", INSUFFICIENT_MATERIAL},
        // Mate comes before the fifty-move rule: the royal piece on d5 guards both of a8's jumps.
        {"mate on the hundredth ply", "k7/8/8/3K4/8/8/8/7R w - - 99 60", "h1h8", WHITE_MATES},
    };
    for (const auto& c : cases) {
        SetUpFen(c.fen);
        PlayMoves(c.moves);
        EXPECT_EQ(FullJudgeGame(), c.result) << c.name;
    }
}

// A game of any length: where the line is full, the records the rules no longer read make room,
// and every move can still be taken back.
TEST(GameTest, LongGamesMakeRoomAndTakeBackPastIt) {
    NewGame(1);
    const char* shuffle[4] = {"e1d3", "e8d6", "d3e1", "d6e8"};
    std::vector<uint64_t> keys = {board_key};
    const int plies = 2 * GAME_LINE_LIMIT + 40;
    for (int n = 0; n < plies; ++n) {
        MakeRoomOnGameLine();
        ASSERT_EQ(PlayGameMove(GeneratedMove(shuffle[n % 4])), MOVE_PLAYED) << "ply " << n;
        keys.push_back(board_key);
    }
    EXPECT_EQ(GamePly(), plies);
    EXPECT_LT(hply, GAME_LINE_LIMIT);
    EXPECT_EQ(FullJudgeGame(), FIFTY_MOVE_DRAW);
    // Past the kept records the game is played again from its start.
    for (int n = plies, last = plies - (hply - first_record) - 60; n > last; --n) {
        TakeBackGameMove();
        ASSERT_EQ(board_key, keys[size_t(n - 1)]) << "after taking back ply " << n;
        ASSERT_EQ(board_key, ComputeBoardKey());
        ASSERT_EQ(GamePly(), n - 1);
    }
    NewGame(1);
    EXPECT_EQ(GamePly(), 0);
}
