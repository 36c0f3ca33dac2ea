// The end of the game line, at the console and through xboard: refused cleanly, nothing lost.
#include <gtest/gtest.h>

#include <dirent.h>

#include <climits>
#include <csetjmp>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "board/board.h"
#include "frontend/frontend.h"
#include "search/search.h"
#include "tests/support/test_support.h"

static std::vector<std::string> ListFiles(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.') names.push_back(entry->d_name);
        closedir(dir);
    }
    return names;
}

// Runs the console loop on this input, in this process, and answers what it printed.
static std::string RunConsoleOn(const std::string& input) {
    FILE* stream = fmemopen(const_cast<char*>(input.data()), input.size(), "r");
    command_input = stream;
    jmp_buf here;
    end_of_run = &here;
    std::string output = CaptureOutput([&] {
        if (!setjmp(here)) RunConsole();
    });
    end_of_run = nullptr;
    command_input = stdin;
    fclose(stream);
    commoner_promotion_letter = 'n';
    return output;
}

TEST(ConsoleTest, TheEndOfTheGameLineRefusesMovesAndKeepsTheGame) {
    NewGame(1);
    game_line_limit = 4;
    const std::string output = RunConsoleOn("e2e4 e7e5 d2d4 d7d5 g2g3 on zobrist quit\n");
    game_line_limit = GAME_LINE_LIMIT;
    EXPECT_NE(output.find("The game line is full: no more moves can be made in this game.\n"), std::string::npos)
        << output;
    EXPECT_NE(output.find("The game line is full: the engine cannot move on in this game.\n"), std::string::npos)
        << output;
    EXPECT_EQ(output.find("Computer's move"), std::string::npos);
    EXPECT_EQ(hply, 4);
    EXPECT_EQ(board[TextToSquare("d5")].piece, PAWN);
    EXPECT_EQ(board[TextToSquare("g2")].piece, PAWN);
}

TEST(ConsoleTest, TheEndOfTheGameLineThroughXboard) {
    NewGame(1);
    game_line_limit = 4;
    const std::string output = RunConsoleOn("xboard\nnew\nforce\ne2e4\ne7e5\nd2d4\nd7d5\ng2g3\ngo\ne2e4\nquit\n");
    game_line_limit = GAME_LINE_LIMIT;
    EXPECT_NE(output.find("Error (game line full): g2g3\n"), std::string::npos) << output;
    EXPECT_NE(output.find("1/2-1/2 {Game line full}\n"), std::string::npos) << output;
    // The interface's next game goes on normally.
    EXPECT_EQ(hply, 1);
}

TEST(ConsoleTest, LongWordsAreCutAndTheRestDropped) {
    NewGame(1);
    const std::string long_word(1000, 'q');
    const std::string output = RunConsoleOn(long_word + " e2e4 d\n");
    EXPECT_EQ(board[TextToSquare("e4")].piece, PAWN);
    // The prompt comes three times: the long word, the move, the board; then the input ends.
    size_t prompts = 0;
    for (size_t at = output.find("Ostrevanglen> "); at != std::string::npos; at = output.find("Ostrevanglen> ", at + 1))
        ++prompts;
    EXPECT_EQ(prompts, 4u) << output;
}

// Inputs the fuzzers once broke the engine with, replayed as they were found.
TEST(ConsoleTest, FuzzFindingsStayFixed) {
    const struct {
        const char* folder;
        const char* prefix;
    } kinds[] = {{"fuzz/console", ""}, {"fuzz/xboard", "xboard\n"}};
    int replayed = 0;
    for (const auto& kind : kinds) {
        const std::string folder = TestData(kind.folder);
        for (const std::string& name : ListFiles(folder)) {
            std::ifstream file(folder + "/" + name, std::ios::binary);
            std::stringstream bytes;
            bytes << file.rdbuf();
            NewGame(1);
            RunConsoleOn(kind.prefix + bytes.str());
            EXPECT_EQ(board_key, ComputeBoardKey()) << name;
            ++replayed;
        }
    }
    EXPECT_GE(replayed, 1);
    max_depth = 6;
    max_time = 10000000;
    time_limited = 0;
}

TEST(ConsoleTest, ClockBudgetsStayWithinAnInt) {
    NewGame(1);
    RunConsoleOn("xboard\nlevel 2147483647 2147483647\nlevel\nst 99999999999\ntime 99999999999\nquit\n");
    EXPECT_EQ(max_time, INT_MAX);
    EXPECT_EQ(max_depth, 7);
    RunConsoleOn("xboard\nlevel -2147483647 2147483647\nquit\n");
    EXPECT_EQ(max_time, INT_MIN);
    EXPECT_EQ(max_depth, 3);
    max_depth = 6;
    max_time = 10000000;
    time_limited = 0;
}
