// Match openings: lines of the openings file, whole files, and the suite that ships with the tool.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>

#include "tests/support/test_support.h"
#include "tools/match/match.h"

// Checks openings in both directions: the readers turn lines and files into Opening records, and
// the two generators print lines that must read back the same way. Reading plays the listed moves
// from the start position, so a record holds the start, the moves and the position reached.
// Positions are compared as FEN text throughout, which makes castling rights, the en-passant
// square and the move counters part of each check. The generators write to standard output, so
// their tests capture it.
TEST(MatchOpeningsTest, Lines) {
    const struct {
        const char* text;
        // Messages are compared whole. Text that does not begin with "startpos" is read as a FEN,
        // which is why "start moves e2e4" is refused for a piece letter. The check for a finished
        // game covers the position reached as well: one row is legal at its start and refused
        // because e1c3 mates.
        const char* why;  // "" when the line reads
        int moves;
        const char* fen;  // of the position reached
    } cases[] = {
        {"startpos", "", 0, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"},
        {"startpos moves e2e4 e7e5  # a comment", "", 2,
         "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6 0 2"},
        {"  startpos   moves\te2e4  ", "", 1, "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1"},
        {"rmbqkbmr/pppppppp/8/8/8/8/PPPPPPPP/RMBQKBMR b KQkq - 0 1", "", 0,
         "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1"},
        {"4k3/1P6/8/8/8/8/8/4K3 w - - 0 1 moves b7b8m", "", 1, "1N2k3/8/8/8/8/8/8/4K3 b - - 0 1"},
        // Rights the pieces cannot use are dropped, as the protocols' set-up drops them.
        {"4k3/8/8/8/8/8/8/R3K3 w KQkq - 0 1", "", 0, "4k3/8/8/8/8/8/8/R3K3 w Q - 0 1"},
        {"startpos moves e2e4 e7e5 e2e4", "move 3 (e2e4) is not legal", 0, ""},
        {"startpos moves e4", "move 1 (e4) is not legal", 0, ""},
        {"start moves e2e4", "an unknown piece letter", 0, ""},
        {"8/8/8/8/3K4/2B5/8/k7 b - - 0 1", "the game is already over (White mates)", 0, ""},
        {"8/8/8/8/3K4/8/8/k3B3 w - - 0 1 moves e1c3", "the game is already over (White mates)", 0, ""},
        {"8/8/8/8/3K4/8/8/k7 w - - 0 1", "the game is already over (insufficient material)", 0, ""},
    };
    for (const auto& c : cases) {
        Opening opening;
        std::string why;
        const bool read = ReadOpeningLine(c.text, &opening, &why);
        // An empty reason in the table means that the line must be accepted, so this one
        // comparison covers both outcomes.
        EXPECT_EQ(read, c.why[0] == 0) << c.text << ": " << why;
        if (!read) {
            EXPECT_EQ(why, c.why) << c.text;
            continue;
        }
        EXPECT_EQ(int(opening.moves.size()), c.moves) << c.text;
        // The last argument picks the letter written for one kind of piece: the row given with M
        // in its FEN is expected back with N.
        EXPECT_EQ(WriteFen(opening.position, 'N'), c.fen) << c.text;
    }
}

// Gives a test its own file and returns the name, which mkstemp has written over the X's. The
// caller removes the file.
static std::string WriteScratch(const std::string& text) {
    char name[] = "/tmp/ostrevanglen-openings-XXXXXX";
    const int fd = mkstemp(name);
    EXPECT_EQ(write(fd, text.data(), text.size()), ssize_t(text.size()));
    close(fd);
    return name;
}

TEST(MatchOpeningsTest, Files) {
    const struct {
        const char* text;
        int count;
        const char* why;  // after the file name
    } cases[] = {
        {"# a suite\n\nstartpos moves e2e4\n   # indented comment\nstartpos moves d2d4\n", 2, ""},
        {"startpos\r\n", 1, ""},
        {"startpos moves e2e4\n\nstartpos moves e2e5\n", 0, ":3: move 1 (e2e5) is not legal"},
        {"# only comments\n\n", 0, " holds no openings"},
        {"", 0, " holds no openings"},
    };
    for (const auto& c : cases) {
        const std::string name = WriteScratch(c.text);
        std::vector<Opening> openings;
        std::string why;
        EXPECT_EQ(ReadOpenings(name, &openings, &why), c.why[0] == 0) << c.text;
        // The scratch name differs from run to run, so it is put before the expected text here.
        // The count is checked only for files that read.
        if (c.why[0]) EXPECT_EQ(why, name + c.why) << c.text;
        else EXPECT_EQ(int(openings.size()), c.count) << c.text;
        remove(name.c_str());
    }
    std::vector<Opening> openings;
    std::string why;
    EXPECT_FALSE(ReadOpenings("/nonexistent/openings.txt", &openings, &why));
    EXPECT_EQ(why, "cannot read /nonexistent/openings.txt: No such file or directory");
}

// The suites are many distinct positions, each some plies from the start and not yet over.
TEST(MatchOpeningsTest, ShippedSuites) {
    const struct {
        const char* name;
        // The bounds are inclusive; equal ones, as for the second suite, demand an exact count.
        size_t least, most;
        size_t min_plies, max_plies;
    } suites[] = {
        {"knightmate-6-10.txt", 100, 200, 6, 10},
        {"knightmate-random-2400.txt", 2400, 2400, 6, 9},
    };
    for (const auto& suite : suites) {
        std::vector<Opening> openings;
        std::string why;
        // The path climbs out of the test data folder to reach the tool's own files. A failed read
        // stops the test, since the checks below would have nothing to work on.
        ASSERT_TRUE(ReadOpenings(TestData(std::string("../../tools/match/openings/") + suite.name), &openings, &why))
            << why;
        EXPECT_GE(openings.size(), suite.least) << suite.name;
        EXPECT_LE(openings.size(), suite.most) << suite.name;
        std::set<std::string> positions;
        for (const Opening& opening : openings) {
            // Starting from the initial position makes the number of moves equal to the plies from
            // the start, which the next two checks rely on.
            EXPECT_TRUE(IsInitialPosition(opening.start)) << suite.name << ":" << opening.line_number;
            EXPECT_GE(opening.moves.size(), suite.min_plies) << suite.name << ":" << opening.line_number;
            EXPECT_LE(opening.moves.size(), suite.max_plies) << suite.name << ":" << opening.line_number;
            // The comment holds the position reached.
            EXPECT_EQ(opening.text.substr(opening.text.find('#') + 2), WriteFen(opening.position, 'N'))
                << suite.name << ":" << opening.line_number;
            // The set drops repeats, so its size equals the number of openings only if no two
            // share the same FEN text.
            positions.insert(WriteFen(opening.position, 'N'));
        }
        EXPECT_EQ(positions.size(), openings.size()) << suite.name << ": every position once";
    }
}

// The generator keeps its promise on a small collection: positions at the plies asked, distinct.
TEST(MatchOpeningsTest, MakeOpeningsFromGames) {
    // Each game supplies at most one position. Games 1, 2 and 5 give the three lines expected
    // below, game 4 is the repeat, and game 3, which starts from a set-up position, is the one
    // counted as unreadable or over. Game 2's side variation must be skipped, so its line ends in
    // a2a3 and not b2b3.
    const std::string pgn = WriteScratch(
        "[Event \"1\"]\n\n1. e4 e5 2. Kf3 Kf6 3. d4 d5 {a comment} 4. c3 c6 1-0\n\n"
        "[Event \"2\"]\n\n1. e4 e5 2. Kf3 Kf6 3. d4 d5 4. a3 (4. b3) 4... a6 1/2-1/2\n\n"
        "[Event \"3\"]\n[SetUp \"1\"]\n[FEN \"4k3/8/8/8/8/8/8/R3K3 w - - 0 1\"]\n\n1. Ra2 Kd6 *\n\n"
        "[Event \"4\"]\n\n1. e4 e5 2. Kf3 Kf6 3. a3 d5 4. d4 c6 *\n"  // game 2's position, with a dead en-passant
                                                                      // square
        "[Event \"5\"]\n\n1. f4 f5 2. Mf2 Mf7 3. e4 e5 4. d3 *\n");  // the commoner as xboard writes it
    std::string printed;
    int written = 0;
    printed = CaptureOutput([&] { written = MakeOpenings(pgn, 6, 7, 10, 100000); });
    remove(pgn.c_str());
    EXPECT_EQ(written, 3) << printed;
    // The newline in front and the "  # " behind pin down the whole move list. Without the ending,
    // the seven-ply line checked next would satisfy this search too, as it begins with the same
    // six plies.
    EXPECT_NE(printed.find("\nstartpos moves e2e4 e7e5 e1f3 e8f6 d2d4 d7d5  # "), std::string::npos) << printed;
    EXPECT_NE(printed.find("\nstartpos moves e2e4 e7e5 e1f3 e8f6 d2d4 d7d5 a2a3  # "), std::string::npos) << printed;
    EXPECT_NE(printed.find("\nstartpos moves f2f4 f7f5 g1f2 g8f7 e2e4 e7e5  # "), std::string::npos) << printed;
    EXPECT_NE(printed.find("# 3 positions; left out: 1 unreadable or over, 1 repeated, 0 lopsided.\n"),
              std::string::npos)
        << printed;
}

// Random openings: the same seed writes the same lines, another seed others; every line reads back
// as an opening of the plies asked, distinct, and level by the search that kept it.
TEST(MatchOpeningsTest, MakeRandomOpenings) {
    int written = 0;
    // The arguments are the count, the fewest and most plies, the score limit and the seed, as the
    // command line printed in the header shows.
    const std::string first = CaptureOutput([&] { written = MakeRandomOpenings(6, 6, 9, 60, 7); });
    EXPECT_EQ(written, 6) << first;
    // The second run is in the same process, so the output must not depend on anything the first
    // run left behind.
    EXPECT_EQ(CaptureOutput([&] { MakeRandomOpenings(6, 6, 9, 60, 7); }), first);
    EXPECT_NE(CaptureOutput([&] { MakeRandomOpenings(6, 6, 9, 60, 8); }), first);
    EXPECT_NE(first.find("#   ostrevanglen-match --make-random-openings 6 --plies 6-9 --score 60 --seed 7\n"),
              std::string::npos)
        << first;
    std::set<std::string> positions;
    int lines = 0;
    // Each round takes the text up to the next newline and starts again just after it; text with
    // no newline after it would not be looked at.
    for (size_t at = 0, end; (end = first.find('\n', at)) != std::string::npos; at = end + 1) {
        const std::string text = first.substr(at, end - at);
        if (text[0] == '#') continue;
        ++lines;
        Opening opening;
        std::string why;
        ASSERT_TRUE(ReadOpeningLine(text, &opening, &why)) << text << ": " << why;
        EXPECT_GE(opening.moves.size(), 6u) << text;
        EXPECT_LE(opening.moves.size(), 9u) << text;
        // The limit holds for either side, hence the absolute value: -60 passes and -61 does not.
        EXPECT_LE(abs(LevelScore(opening.position, OPENING_SEARCH_DEPTH)), 60) << text;
        positions.insert(WriteFen(opening.position, 'N'));
    }
    // Comment lines were skipped before counting, so this ties the number of openings printed to
    // the six asked for.
    EXPECT_EQ(lines, 6);
    EXPECT_EQ(positions.size(), 6u);
}
