// Static evaluation, pawn structure and royal safety.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "board/board.h"
#include "eval/eval.h"
#include "tests/support/test_support.h"

// The same position seen from the other side: ranks mirrored, colours and side to move swapped.
static std::string MirrorFen(const std::string& fen) {
    std::string placement = fen.substr(0, fen.find(' ')), side = fen.substr(fen.find(' ') + 1, 1), mirrored;
    size_t start = 0;
    while (true) {
        size_t slash = placement.find('/', start);
        std::string rank = placement.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        for (char& c : rank) c = isupper(c) ? char(tolower(c)) : char(toupper(c));
        mirrored = mirrored.empty() ? rank : rank + "/" + mirrored;
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return mirrored + (side == "w" ? " b" : " w") + " - - 0 1";
}

TEST(EvaluateTest, Scores) {
    const struct {
        const char* fen;
        int score;
    } cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 0},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1", 0},
        // Castled royal piece: g1 earns 50 where e1 cost 15.
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQNBKR w kq - 0 1", 65},
        // The queen has no square table while both sides have 1200.
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNB1KBNR w KQkq - 0 1", -900},
        {"rnbqkbnr/pppppppp/8/8/7Q/8/PPPPPPPP/RNB1KBNR w KQkq - 0 1", 0},
    };
    for (const auto& c : cases) {
        SetUpFen(c.fen);
        EXPECT_EQ(Evaluate(), c.score) << c.fen;
    }
}

TEST(EvaluateTest, MirroredPositionsScoreTheSame) {
    const char* fens[] = {
        "1rb2rk1/p4ppp/1p1qp1n1/3n2N1/2pP4/2P3P1/PPQ2PBP/R1B1R1K1 w - - 0 1",
        "4k3/pp3ppp/2n5/8/8/2N5/PP3PPP/4K3 w - - 0 1",
        "4k3/1p6/8/3K4/8/8/5P2/8 b - - 0 1",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    };
    for (const char* fen : fens) {
        SetUpFen(fen);
        const int score = Evaluate();
        SetUpFen(MirrorFen(fen));
        EXPECT_EQ(Evaluate(), score) << fen;
    }
}

TEST(EvaluateTest, EndgameThresholdIsStrict) {
    // White: royal 100 + rook 500 + commoner 280 + bishop 315 = 1195 plus a pawn = 1295; Black 1200.
    SetUpFen("4k3/8/8/8/8/8/8/4K3 w - - 0 1");
    Evaluate();
    EXPECT_EQ(endgame, 1);
    SetUpFen("2qrk3/8/8/8/8/8/8/2QRK3 w - - 0 1");  // 100 + 900 + 500 = 1500 each
    Evaluate();
    EXPECT_EQ(endgame, 0);
    SetUpFen("3rk3/8/8/8/8/8/8/1NQ1K3 w - - 0 1");  // White exactly 1280, Black 600
    Evaluate();
    EXPECT_EQ(endgame, 1);
    SetUpFen("1bq1k3/8/8/8/8/8/8/1BQ1K3 w - - 0 1");  // 100 + 315 + 900 = 1315 each
    Evaluate();
    EXPECT_EQ(endgame, 0);
    SetUpFen("2q1k3/1p6/8/8/8/8/8/1BQ1K3 w - - 0 1");  // Black 1100: endgame for both
    Evaluate();
    EXPECT_EQ(endgame, 1);
}

TEST(EvaluateTest, ExactlyTwelveHundredIsNotBelow) {
    // 100 royal + 900 queen + 2 pawns = 1200 for each side.
    SetUpFen("3qk3/3pp3/8/8/8/8/3PP3/3QK3 w - - 0 1");
    Evaluate();
    EXPECT_EQ(material[WHITE], 1200);
    EXPECT_EQ(endgame, 0);
}

TEST(PawnsTest, Structure) {
    const struct {
        const char* fen;
        int colour, score;
    } cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", WHITE, 280},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", BLACK, 280},
        {"4k3/p7/8/8/8/8/4P3/4K3 w - - 0 1", WHITE, 210},
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", WHITE, 770},
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", WHITE, 0},
        // c: doubled and isolated, and no neighbour bonus beside the empty b and d files; the
        // empty files a, b, e, f, g and h earn 40 each.
        {"4k3/p7/8/8/8/2P5/2P5/4K3 w - - 0 1", WHITE, -50 - 30 + 40 * 6},
    };
    for (const auto& c : cases) {
        SetUpFen(c.fen);
        ScanPawns();
        EXPECT_EQ(EvaluatePawns(c.colour), c.score) << c.fen;
    }
}

TEST(PawnsTest, RoyalSafety) {
    const struct {
        const char* fen;
        int colour, score;
    } cases[] = {
        {"4k3/8/8/8/8/8/8/K7 w - - 0 1", WHITE, -30},                     // six jumps off the board
        {"4k3/8/8/8/8/8/2P5/K7 w - - 0 1", WHITE, -30 + 10},              // c2 held
        {"4k3/8/8/8/8/r7/2P5/K7 w - - 0 1", WHITE, -30 - 15 + 10},        // the a3 rook eyes b3
        {"4k3/8/8/8/8/qq6/8/K7 w - - 0 1", WHITE, -30 - 15 - 15},         // b3 twice attacked costs 15
        {"8/8/8/8/4K3/8/8/8 w - - 0 1", WHITE, 0},
        {"4k3/8/8/8/8/8/8/8 w - - 0 1", WHITE, 0},                        // no royal piece
    };
    for (const auto& c : cases) {
        SetUpFen(c.fen);
        EXPECT_EQ(RoyalSafety(c.colour), c.score) << c.fen;
    }
    // The bounds: eight attacked empty jump squares, and eight held ones.
    SetUpFen("8/8/2q1q3/1q3q2/4K3/1q3q2/2q1q3/7k w - - 0 1");
    EXPECT_EQ(RoyalSafety(WHITE), -120);
    SetUpFen("k7/8/3B1B2/2B3B1/4K3/2B3B1/3B1B2/8 w - - 0 1");
    EXPECT_EQ(RoyalSafety(WHITE), 80);
}
