// Whole thinking lines, depths 1 to 5, pinned for positions that reach every rule of the search:
// captures, promotions, mate, stalemate, repetitions, the fifty-move rule and table hits. The
// files were checked against the rules when written; set OSTREVANGLEN_REGENERATE=1 to rewrite them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

#include "search/search.h"
#include "tests/support/test_support.h"

struct PinnedPosition {
    const char* name;
    const char* fen;
};
static const PinnedPosition pinned_positions[] = {
    {"captures", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"},
    {"promotions", "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1"},
    {"mate", "k7/8/8/8/8/8/8/1Q2K3 w - - 0 1"},
    {"commoner-defends", "7k/8/8/8/8/8/1q6/K1N5 w - - 0 1"},
    {"repetitions", "4k3/8/8/8/8/8/8/R3K3 w - - 0 1"},
    {"stalemate", "k7/8/8/2Q5/8/8/8/4K3 w - - 0 1"},
    {"fifty-move-rule", "4k3/8/8/8/8/8/8/R3K3 w - - 97 60"},
    {"endgame", "4k3/pp3ppp/2n5/8/8/2N5/PP3PPP/4K3 w - - 0 30"},
};

static std::string ThinkingLines(const char* fen) {
    SetUpFen(fen);
    max_depth = 5;
    std::string text = CaptureOutput([] { Think(xboard_reporter); });
    // The centiseconds are the clock's; everything else follows from the rules.
    return std::regex_replace(text, std::regex("^([0-9]+ -?[0-9]+) [0-9]+ ", std::regex::multiline), "$1 <CS> ");
}

TEST(PinnedLinesTest, DepthsOneToFive) {
    const bool regenerate = getenv("OSTREVANGLEN_REGENERATE") != nullptr;
    for (const PinnedPosition& position : pinned_positions) {
        const std::string path = TestData(std::string("search-pins/") + position.name + ".txt");
        const std::string lines = ThinkingLines(position.fen);
        if (regenerate) std::ofstream(path) << lines;
        std::ifstream file(path);
        std::stringstream expected;
        expected << file.rdbuf();
        EXPECT_EQ(lines, expected.str()) << position.name << ": " << position.fen;
    }
}
