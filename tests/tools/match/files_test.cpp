// Match outputs: written beside their name, moved into place whole, and every write checked.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "tools/match/match.h"

static std::string Contents(const std::string& name) {
    std::ifstream file(name);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST(MatchFilesTest, AnOutputReplacesItsNameOnlyWhenWhole) {
    char folder[] = "/tmp/ostrevanglen-match-files-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string name = std::string(folder) + "/games.pgn";
    { std::ofstream(name) << "the user's games\n"; }
    OutputFile output;
    std::string why;
    ASSERT_TRUE(OpenOutput(&output, name, &why)) << why;
    EXPECT_TRUE(WriteOutput(&output, "game 1\n"));
    EXPECT_EQ(Contents(name), "the user's games\n") << "the name keeps its file while the match runs";
    // A second match on the same name finds the part and leaves it alone.
    OutputFile second;
    EXPECT_FALSE(OpenOutput(&second, name, &why));
    EXPECT_NE(why.find("games.pgn.part: File exists"), std::string::npos) << why;
    EXPECT_TRUE(CloseOutput(&output)) << output.error;
    EXPECT_EQ(Contents(name), "game 1\n");
    EXPECT_NE(access((name + ".part").c_str(), F_OK), 0);
    remove(name.c_str());
    rmdir(folder);
}

TEST(MatchFilesTest, AFullDiskIsAnError) {
    OutputFile device;
    std::string why;
    EXPECT_FALSE(OpenOutput(&device, "/dev/full", &why));
    EXPECT_EQ(why, "cannot write /dev/full: it is not a regular file");
    // As a full disk answers: the write fails, and the part is not moved onto the name.
    OutputFile output;
    output.name = "/nonexistent/games.pgn";
    output.part = "/dev/full";
    output.file = fopen("/dev/full", "we");
    ASSERT_NE(output.file, nullptr);
    EXPECT_FALSE(WriteOutput(&output, std::string(100000, 'x')));
    EXPECT_EQ(output.error, "cannot write /dev/full: No space left on device");
    EXPECT_FALSE(WriteOutput(&output, "more")) << "no write after a failed one";
    EXPECT_FALSE(CloseOutput(&output));
    EXPECT_EQ(output.error, "cannot write /dev/full: No space left on device");
}
