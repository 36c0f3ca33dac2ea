// What transcripts cannot pin: the end of the game line, clock budgets at their extremes, long lines.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "search/search.h"
#include "tests/support/test_support.h"

TEST(XboardTest, CommonerPromotionsAreWrittenWithTheInterfacesLetter) {
    commoner_promotion_letter = 'm';
    EXPECT_STREQ(MoveToText(PackMove(52, 60, COMMONER, MOVE_PAWN | MOVE_PROMOTE)), "e7e8m");
    EXPECT_STREQ(MoveToText(PackMove(52, 60, ROOK, MOVE_PAWN | MOVE_PROMOTE)), "e7e8r");
}

TEST(XboardTest, TheEndOfTheGameLineThroughXboard) {
    NewGame(1);
    game_line_limit = 4;
    const std::string output = RunConsoleOn("xboard\nnew\nforce\ne2e4\ne7e5\nd2d4\nd7d5\ng2g3\ngo\ne2e4\nquit\n");
    EXPECT_NE(output.find("Error (game line full): g2g3\n"), std::string::npos) << output;
    EXPECT_NE(output.find("1/2-1/2 {Game line full}\n"), std::string::npos) << output;
    // The interface's next game goes on normally.
    EXPECT_EQ(hply, 1);
}

TEST(XboardTest, ClockBudgetsStayWithinAnInt) {
    NewGame(1);
    RunConsoleOn("xboard\nlevel 2147483647 2147483647\nlevel\nst 99999999999\ntime 99999999999\nquit\n");
    EXPECT_EQ(max_time, INT_MAX);
    EXPECT_EQ(max_depth, 7);
    RunConsoleOn("xboard\nlevel -2147483647 2147483647\nquit\n");
    EXPECT_EQ(max_time, INT_MIN);
    EXPECT_EQ(max_depth, 3);
}

// However long, a line is one command: its tail is never read as a command of its own.
TEST(XboardTest, ALongLineIsOneCommand) {
    const std::string word(1000, 'z');
    const struct {
        std::string line, reply;
    } cases[] = {
        {"variant " + word, "unknown variant\n"},
        {word, "Error (unknown command): " + word + "\n"},
        {"told " + word, "tellics kibitz " + word + "\n\ntellics draw\n"},
    };
    for (const auto& c : cases) {
        NewGame(1);
        EXPECT_EQ(RunConsoleOn("xboard\n" + c.line + "\nquit\n"), "Ostrevanglen> \n" + c.reply) << c.line.substr(0, 10);
    }
}

// "st" without a number it can read changes nothing: scaling the old budget again would make the
// next search run for days.
TEST(XboardTest, AnUnreadableSearchTimeChangesNothing) {
    const struct {
        const char* commands;
        int depth, time, limited;
    } cases[] = {
        {"sd 3\nst\n", 3, 1000000, 0},
        {"sd 3\nst x\n", 3, 1000000, 0},
        {"st 5\nst\nst -\n", 10000, 5000, 1},
        {"st 5\nst 2\n", 10000, 2000, 1},
    };
    for (const auto& c : cases) {
        NewGame(1);
        ResetSearchLimits();
        RunConsoleOn(std::string("xboard\n") + c.commands + "quit\n");
        EXPECT_EQ(max_depth, c.depth) << c.commands;
        EXPECT_EQ(max_time, c.time) << c.commands;
        EXPECT_EQ(time_limited, c.limited) << c.commands;
    }
}
