// Match results: the score, its margin, the Elo estimate, and the PGN the book compiler reads.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "book/book.h"
#include "tests/support/test_support.h"
#include "tools/match/match.h"

// Checks the numbers and the texts a match ends with. Tallies of wins, draws and losses go through
// score, margin, Elo and likelihood of superiority. Game records, mostly built by RecordOf, go
// through PgnText, and two of the resulting PGN texts are written to temporary files and compiled
// into a book, to prove that the compiler can follow them. The date is passed in, so the expected
// text is fixed. Move notes are indexed by ply, alongside the moves of the game line, and feed
// both the PGN comments and the clock profile.
TEST(MatchReportTest, ScoreMarginAndElo) {
    const struct {
        int wins, draws, losses;
        // The margin is half of a 95 % interval, 1.96 sqrt(variance / (games - 1)). For 10-0-10
        // the variance is 0.25, giving 1.96 sqrt(0.25 / 19) = 0.224827. The single game leaves no
        // degree of freedom, and its margin is expected to be infinite.
        double score, margin, elo, elo_margin;
    } cases[] = {
        {10, 0, 10, 0.5, 0.224827, 0, 168.252},
        {12, 10, 18, 0.425, 0.133848, -52.512, 97.827},
        {0, 20, 0, 0.5, 0, 0, 0},
        {30, 5, 5, 0.8125, 0.109216, 254.729, 139.226},
        {1, 1, 0, 0.75, 0.49, 190.849, INFINITY},  // the interval reaches past a perfect score
        {1, 0, 0, 1, INFINITY, INFINITY, INFINITY},
        {0, 0, 3, 0, 0, -INFINITY, INFINITY},
    };
    for (const auto& c : cases) {
        const Tally tally{c.wins, c.draws, c.losses};
        const std::string name = std::to_string(c.wins) + "-" + std::to_string(c.draws) + "-" + std::to_string(c.losses);
        EXPECT_NEAR(ScoreFraction(tally), c.score, 1e-6) << name;
        // Infinite values take their own branch, since the difference of two infinities is NaN and
        // would never fall within a tolerance.
        if (std::isinf(c.margin)) EXPECT_TRUE(std::isinf(ScoreMargin(tally))) << name;
        else EXPECT_NEAR(ScoreMargin(tally), c.margin, 1e-6) << name;
        // Elo is 400 log10(s / (1 - s)): a score of 0.425 gives -52.512. A score of 0 or 1 gives
        // an infinity whose sign matters, hence the exact comparison below.
        const double elo = EloFromScore(ScoreFraction(tally));
        if (std::isinf(c.elo)) EXPECT_EQ(elo, c.elo) << name;
        else EXPECT_NEAR(elo, c.elo, 1e-3) << name;
        // The Elo margin is half the width of the score interval once both ends are turned into
        // Elo. For 12-10-18 the ends lie near -154.6 and +41.1, so it is about 97.8, although the
        // interval is not symmetric around -52.5.
        if (std::isinf(c.elo_margin)) EXPECT_TRUE(std::isinf(EloMargin(tally))) << name;
        else EXPECT_NEAR(EloMargin(tally), c.elo_margin, 1e-3) << name;
    }
    // Rounds to whole Elo with halves away from zero, and a value that rounds to zero prints as
    // +0, never as -0.
    EXPECT_EQ(EloText(-52.512), "-53");
    EXPECT_EQ(EloText(0), "+0");
    EXPECT_EQ(EloText(-0.4), "+0");
    EXPECT_EQ(EloText(-0.5), "-1");
    EXPECT_EQ(EloText(INFINITY), "+inf");
    EXPECT_EQ(EloText(-INFINITY), "-inf");
}

// The Elo line: an interval both ways, or a bound on the side the score interval does not reach
// past 0 or 100 %; every win or every loss bounds the open side by the exact binomial chance. The
// likelihood of superiority, 0.5 (1 + erf((W - L) / sqrt(2 (W + L)))), computed apart in Python.
TEST(MatchReportTest, EloRangeAndLos) {
    const struct {
        int wins, draws, losses;
        const char* elo;
        // Draws do not enter this figure: 1-1-0 and 1-0-0 both give 0.8413. With no decisive game
        // the formula would divide zero by zero, and 0.5 is expected instead.
        double los;
    } cases[] = {
        {10, 0, 10, "Elo: +0 +- 168 (95 %)", 0.5},
        {12, 10, 18, "Elo: -53 +- 98 (95 %)", 0.13666083914615},
        {30, 5, 5, "Elo: +255 +- 139 (95 %)", 0.99998809381158},
        {1, 1, 0, "Elo > -182 (95 %)", 0.84134474606854},  // 75 % +- 49 %
        {1, 0, 0, "Elo > -636 (95 %)", 0.84134474606854},  // 0.025 = s
        {100, 0, 0, "Elo > +570 (95 %)", 1.0},  // 0.025 = s^100
        {0, 0, 3, "Elo < +154 (95 %)", 0.04163225833178},  // 0.025 = (1 - s)^3
        {1, 0, 1, "Elo: +0 (the 95 % interval is unbounded)", 0.5},
        {0, 1, 0, "Elo: +0 (the 95 % interval is unbounded)", 0.5},
        {0, 0, 0, "Elo: +0 (the 95 % interval is unbounded)", 0.5},
        {30, 0, 20, "Elo: +70 +- 103 (95 %)", 0.92135039647486},
    };
    for (const auto& c : cases) {
        const Tally tally{c.wins, c.draws, c.losses};
        const std::string name =
            std::to_string(c.wins) + "-" + std::to_string(c.draws) + "-" + std::to_string(c.losses);
        // For 1-1-0 the lower end is 26 %, which is -182 Elo, while the upper end passes 100 % and
        // is left open. For 1-0-1 the margin is 98 %, so both ends fall outside and no bound can
        // be given.
        EXPECT_EQ(EloRangeText(GameRange(tally)), c.elo) << name;
        EXPECT_NEAR(Los(tally), c.los, 1e-9) << name;
    }
    // Pairs of games, scored by the share of their two points.
    const int pairs[5] = {1, 2, 3, 2, 1};
    const double values[5] = {0, 0.25, 0.5, 0.75, 1};
    const ScoreRange range = RangeOf(pairs, values, 5);
    EXPECT_NEAR(range.score, 0.5, 1e-12);
    // The mean is 0.5, and the weighted squared deviations are 0.25 + 0.125 + 0 + 0.125 + 0.25 =
    // 0.75. Dividing by 8, one less than the number of pairs, gives the variance, and by 9 the
    // variance of the mean.
    EXPECT_NEAR(range.margin, 1.96 * std::sqrt(0.75 / 8 / 9), 1e-12);
    EXPECT_NEAR(range.high - range.low, 2 * range.margin, 1e-12);
}

// Plays the moves and fills the record as a finished game. Outcome and reason come from Judge, so
// a game that the board has not ended is left as NOT_OVER until the caller sets a result.
// ReadMove's answer is played unchecked, so the texts passed in must be legal.
static GameRecord RecordOf(const Position& start, const std::vector<const char*>& moves, int opening_plies) {
    GameRecord game;
    game.number = 7;
    // The quotes inside the name make the PGN writer escape them.
    game.white = "Alpha \"A\"";
    game.black = "Beta";
    StartLine(&game.line, start);
    for (const char* text : moves) PlayLine(&game.line, ReadMove(game.line.position, text));
    game.opening_plies = opening_plies;
    const Verdict verdict = Judge(game.line);
    game.outcome = verdict.outcome;
    game.reason = verdict.reason;
    game.termination = "normal";
    game.time_controls[WHITE] = game.time_controls[BLACK] = "40/60";
    return game;
}

TEST(MatchReportTest, PgnOfAGameFromTheInitialPosition) {
    GameRecord game = RecordOf(InitialPosition(), {"e2e4", "f7f5", "d1h5", "e8f6", "h5f7", "f6e4"}, 2);
    // The moves end in no mate or draw, so the resignation has to be entered by hand.
    game.outcome = BLACK_WINS;
    game.reason = "White resigns";
    const std::string expected =
        "[Event \"ostrevanglen-match\"]\n[Site \"?\"]\n[Date \"2030.01.02\"]\n[Round \"7\"]\n"
        "[White \"Alpha \\\"A\\\"\"]\n[Black \"Beta\"]\n[Result \"0-1\"]\n"
        "[Variant \"knightmate\"]\n[TimeControl \"40/60\"]\n[Termination \"normal\"]\n"
        "[OpeningFEN \"rmbqkbmr/ppppp1pp/8/5p2/4P3/8/PPPP1PPP/RMBQKBMR w KQkq f6 0 2\"]\n[OpeningPlies \"2\"]\n"
        "[PlyCount \"6\"]\n\n1. e4 f5 2. Qh5+ Kf6 3. Qf7+ Kxe4 {White resigns} 0-1\n\n";
    const std::string text = PgnText(game, "2030.01.02");
    // An exact match, so tag order, escaping and blank lines are pinned down. Two opening plies
    // put OpeningFEN after 1. e4 f5, and a game from the initial position carries no SetUp or FEN
    // tag.
    EXPECT_EQ(text, expected);

    // The book compiler follows every move of it from the initial position.
    char name[] = "/tmp/ostrevanglen-match-pgn-XXXXXX";
    // mkstemp writes the chosen name over the X's, which is why the name is a writable array and
    // not a pointer to a literal.
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, text.data(), text.size()), ssize_t(text.size()));
    // Closed before compiling, because CompileBook opens the file by its name.
    close(fd);
    const std::string book_name = std::string(name) + ".bin";
    int compiled = 0;
    const std::string printed = CaptureOutput([&] { compiled = CompileBook(name, book_name.c_str(), 100); });
    EXPECT_TRUE(compiled) << printed;
    EXPECT_NE(printed.find("Games parsed: 1\n"), std::string::npos) << printed;
    // One record for each of the six plies: had the compiler stopped at a move it could not read,
    // there would be fewer.
    EXPECT_EQ(CountBookRecords(book_name.c_str()), 6);
    remove(name);
    remove(book_name.c_str());
}

TEST(MatchReportTest, PgnOfAGameFromASetUpPositionWithBlackToMove) {
    Position start;
    ASSERT_EQ(ReadFen("4k3/8/8/8/8/8/8/R3K3 b Q - 3 40", &start), nullptr);
    // With no opening plies the OpeningFEN tag must repeat the starting FEN.
    GameRecord game = RecordOf(start, {"e8d6", "e1c1", "d6e8"}, 0);
    game.outcome = DRAWN;
    game.reason = "adjudicated after 3 plies";
    game.termination = "adjudication";
    game.time_controls[WHITE] = game.time_controls[BLACK] = "st 1";
    const std::string text = PgnText(game, "2030.01.02");
    EXPECT_NE(text.find("[SetUp \"1\"]\n[FEN \"4k3/8/8/8/8/8/8/R3K3 b Q - 3 40\"]\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[OpeningFEN \"4k3/8/8/8/8/8/8/R3K3 b Q - 3 40\"]\n[OpeningPlies \"0\"]\n"), std::string::npos);
    // Numbering starts from the FEN's move 40 with dots, as Black moves first, and White's reply
    // is 41. Castling brings the rook to d1, where it checks the king on d6, hence the plus sign.
    EXPECT_NE(text.find("\n\n40... Kd6 41. O-O-O+ Ke8 {adjudicated after 3 plies} 1/2-1/2\n\n"), std::string::npos) << text;
}

TEST(MatchReportTest, LongGamesWrapBeforeEightyColumns) {
    std::vector<const char*> moves;
    for (int i = 0; i < 10; ++i)
        for (const char* move : {"e1d3", "e8d6", "d3e1", "d6e8"}) moves.push_back(move);
    GameRecord game;
    StartLine(&game.line, InitialPosition());
    // Forty plies that repeat the same positions. The line is never passed to Judge here, so the
    // repetition does not end the game, and the result is set by hand below.
    for (const char* text : moves) PlayLine(&game.line, ReadMove(game.line.position, text));
    game.outcome = DRAWN;
    game.reason = "a reason long enough to need a line of its own at the end";
    const std::string text = PgnText(game, "2030.01.02");
    // The first blank line separates the tags from the moves, so the long tag lines are not
    // measured.
    const std::string moves_text = text.substr(text.find("\n\n") + 2);
    size_t start = 0, lines = 0;
    // Walks line by line and stops at the blank line that closes the game, where end equals start.
    for (size_t end; (end = moves_text.find('\n', start)) != std::string::npos && end > start; start = end + 1, ++lines)
        EXPECT_LE(end - start, 79u) << moves_text.substr(start, end - start);
    EXPECT_GT(lines, 3u);
    // The reason is kept whole: it moves to a new line instead of being broken in the middle.
    EXPECT_NE(moves_text.find("\n{a reason long enough"), std::string::npos) << moves_text;
}

// The comments testers' tools write: score/depth, the time the move took, and the clock after it.
TEST(MatchReportTest, MoveComments) {
    const struct {
        bool scored, mate;
        // Ordinary scores are centipawns, so 31 prints as +0.31; with mate set the number is
        // printed as it stands after M. A depth of 0 leaves out the slash and the depth.
        int score, depth;
        int64_t used_us;
        bool clock;
        // Microseconds, cut down to whole seconds: 41900000 shows 0:00:41, not 42, and 3725000000
        // shows 1:02:05. A clock that has run below zero shows 0:00:00.
        int64_t left_us;
        const char* comment;
    } cases[] = {
        {true, false, 31, 17, 1240000, true, 41900000, "+0.31/17 1.24s [%clk 0:00:41]"},
        {true, false, -5, 9, 300000, true, 3725000000, "-0.05/9 0.30s [%clk 1:02:05]"},
        {true, true, 3, 22, 50000, false, 0, "+M3/22 0.05s"},
        {true, true, -2, 0, 50000, false, 0, "-M2 0.05s"},
        {false, false, 0, 0, 1000, true, -20000, "0.00s [%clk 0:00:00]"},
    };
    for (const auto& c : cases) {
        MoveNote note;
        note.played = true;
        note.thinking.scored = c.scored;
        note.thinking.mate = c.mate;
        note.thinking.score = c.score;
        note.thinking.depth = c.depth;
        note.used_us = c.used_us;
        note.clock = c.clock;
        note.left_us = c.left_us;
        EXPECT_EQ(MoveComment(note), c.comment);
    }
}

// The engines' moves carry comments, the opening's do not; time odds give each side its tag; the
// book compiler reads every move of the plain record.
TEST(MatchReportTest, PgnWithCommentsAndTimeOdds) {
    GameRecord game = RecordOf(InitialPosition(), {"e2e4", "f7f5", "d1h5", "e8f6", "h5f7", "f6e4"}, 2);
    game.outcome = BLACK_WINS;
    game.reason = "White resigns";
    game.time_controls[WHITE] = "30+0.3";
    game.time_controls[BLACK] = "60+0.6";
    game.notes.resize(6);
    // Starts after the two opening plies, whose notes keep their defaults and so produce no
    // comment. Ply 2 gets depth 12 and score 20, printed as +0.20/12.
    for (size_t ply = 2; ply < 6; ++ply) {
        game.notes[ply].played = true;
        game.notes[ply].thinking.scored = true;
        game.notes[ply].thinking.depth = int(ply) + 10;
        game.notes[ply].thinking.score = int(ply) * 10;
        game.notes[ply].used_us = 500000;
        game.notes[ply].clock = true;
        game.notes[ply].left_us = 29000000;
    }
    const std::string text = PgnText(game, "2030.01.02");
    EXPECT_NE(text.find("[WhiteTimeControl \"30+0.3\"]\n[BlackTimeControl \"60+0.6\"]\n"), std::string::npos) << text;
    // When the two sides differ, the two colour tags replace the shared TimeControl tag.
    EXPECT_EQ(text.find("[TimeControl"), std::string::npos) << text;
    // A move and its comment wrap as one unit. The first line is 48 columns long, and Kf6 alone
    // would fit at 52, but with its comment the line would reach 84, so both go to the next line.
    EXPECT_NE(text.find("\n\n1. e4 f5 2. Qh5+ {+0.20/12 0.50s [%clk 0:00:29]}\n"
                        "Kf6 {+0.30/13 0.50s [%clk 0:00:29]} 3. Qf7+ {+0.40/14 0.50s [%clk 0:00:29]}\n"
                        "Kxe4 {+0.50/15 0.50s [%clk 0:00:29]} {White resigns} 0-1\n"),
              std::string::npos)
        << text;
    // The book compiler ends a game at its first comment: it is given the moves alone.
    const std::string plain = PgnText(game, "2030.01.02", false);
    // The false argument drops the notes on the moves; the closing reason stays, as it comes after
    // the last move.
    EXPECT_NE(plain.find("\n\n1. e4 f5 2. Qh5+ Kf6 3. Qf7+ Kxe4 {White resigns} 0-1\n"), std::string::npos) << plain;
    char name[] = "/tmp/ostrevanglen-match-pgn-XXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, plain.data(), plain.size()), ssize_t(plain.size()));
    close(fd);
    const std::string book_name = std::string(name) + ".bin";
    int compiled = 0;
    const std::string printed = CaptureOutput([&] { compiled = CompileBook(name, book_name.c_str(), 100); });
    EXPECT_TRUE(compiled) << printed;
    EXPECT_EQ(CountBookRecords(book_name.c_str()), 6);
    remove(name);
    remove(book_name.c_str());
}

// Medians by engine, at the moves that have a clock; depth over every move that reported one.
TEST(MatchReportTest, ClockProfile) {
    ClockProfile profile;
    for (int g = 0; g < 3; ++g) {
        GameRecord game;
        StartLine(&game.line, InitialPosition());
        // The first engine changes colour from game to game, so the profile has to file each clock
        // under the engine and not under the colour.
        game.first_engine_colour = g % 2 ? BLACK : WHITE;
        game.notes.resize(80);  // plies 0 .. 79: moves 1 to 40 of each side
        for (size_t ply = 0; ply < game.notes.size(); ++ply) {
            MoveNote& note = game.notes[ply];
            // The first four plies count as opening, which leaves 38 moves a side in each game and
            // 114 an engine over three games. The last full move is 40, at plies 78 and 79, so
            // move 60 has no samples.
            note.played = ply >= 4;
            note.clock = true;
            // White's clock by game 10, 20, 30 s; Black's always 5 s.
            note.left_us = ply % 2 ? 5000000 : 10000000 * (g + 1);
            note.thinking.depth = ply % 2 ? 8 : 12;
        }
        AddToProfile(&profile, game);
    }
    // The first engine was White in games 0 and 2 (10 and 30 s), Black in game 1 (5 s).
    EXPECT_EQ(ProfileText(profile, 0),
              "time left at move 20 10.0 s (3), 40 10.0 s (3), 60 - (0); depth 12 (114 moves)");
    // The second engine's clocks are 5, 20 and 5 s, with median 5. Its depths are 8 in two games
    // and 12 in one, so the median depth is 8.
    EXPECT_EQ(ProfileText(profile, 1), "time left at move 20 5.0 s (3), 40 5.0 s (3), 60 - (0); depth 8 (114 moves)");
    // An empty profile prints dashes, since there is no median to take.
    EXPECT_EQ(ProfileText(ClockProfile(), 0),
              "time left at move 20 - (0), 40 - (0), 60 - (0); depth - (no thinking lines)");
}
