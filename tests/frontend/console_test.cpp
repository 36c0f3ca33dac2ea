// The console loop run in process: the end of the game line, long words, and the fuzzers' finds.
#include <gtest/gtest.h>

#include <dirent.h>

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

TEST(ConsoleTest, TheEndOfTheGameLineRefusesMovesAndKeepsTheGame) {
    NewGame(1);
    game_line_limit = 4;
    const std::string output = RunConsoleOn("e2e4 e7e5 d2d4 d7d5 g2g3 on zobrist quit\n");
    EXPECT_NE(output.find("The game line is full: no more moves can be made in this game.\n"), std::string::npos)
        << output;
    EXPECT_NE(output.find("The game line is full: the engine cannot move on in this game.\n"), std::string::npos)
        << output;
    EXPECT_EQ(output.find("Computer's move"), std::string::npos);
    EXPECT_EQ(hply, 4);
    EXPECT_EQ(board[TextToSquare("d5")].piece, PAWN);
    EXPECT_EQ(board[TextToSquare("g2")].piece, PAWN);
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

// Inputs the fuzzers once broke the engine with, replayed as they were found (the sanitizer build
// also sees a leak among them).
TEST(ConsoleTest, FuzzFindingsStayFixed) {
    const struct {
        const char* folder;
        const char* prefix;
        int full;
    } kinds[] = {{"fuzz/console", "", 0}, {"fuzz/xboard", "xboard\n", 0}, {"fuzz/fullxboard", "xboard\n", 1}};
    int replayed = 0;
    for (const auto& kind : kinds) {
        const std::string folder = TestData(kind.folder);
        for (const std::string& name : ListFiles(folder)) {
            std::ifstream file(folder + "/" + name, std::ios::binary);
            std::stringstream bytes;
            bytes << file.rdbuf();
            NewGame(1);
            full_room.on = kind.full;
            full_room.depth_ceiling = 3;
            ForgetInput();
            RunConsoleOn(kind.prefix + bytes.str());
            full_room.on = 0;
            full_room.depth_ceiling = 0;
            EXPECT_EQ(board_key, ComputeBoardKey()) << name;
            ++replayed;
        }
    }
    EXPECT_GE(replayed, 1);
}
