// The book compiler and the book file, byte for byte.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "book/book.h"
#include "tests/support/test_support.h"

static std::string ReadBytes(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

static void WriteText(const std::string& name, const std::string& text) { std::ofstream(name, std::ios::binary) << text; }

// The book a correct compiler writes for these games, each a list of coordinate moves played from
// the initial position.
static std::string ExpectedBook(const std::vector<std::vector<const char*>>& games) {
    std::string bytes = "[Book IO Version: 3.00]";
    for (const auto& game : games) {
        NewGame(0);
        for (const char* text : game) {
            const uint32_t id = FindInputMove(text);
            EXPECT_NE(id, 0u) << text;
            bytes += BookRecordBytes(board_key, id);
            MakeMove(Move{id});
            ply = 0;
        }
    }
    NewGame(1);
    return bytes;
}

class CompileTest : public ::testing::Test {
  protected:
    std::string folder;
    void SetUp() override {
        char name[] = "/tmp/ostrevanglen-book-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        folder = name;
    }
    void TearDown() override { ASSERT_EQ(system(("rm -rf " + folder).c_str()), 0); }
    std::string Path(const char* name) { return folder + "/" + name; }
    // Compiles the PGN text; answers the compiler's result and keeps its output.
    int Compile(const std::string& pgn, int extract_ply, std::string* output = nullptr) {
        WriteText(Path("games.pgn"), pgn);
        int result = 0;
        const std::string text =
            CaptureOutput([&] { result = CompileBook(Path("games.pgn").c_str(), Path("book.bin").c_str(), extract_ply); });
        if (output) *output = text;
        return result;
    }
};

static const char four_moves[] = "[Event \"test\"]\n[Result \"1-0\"]\n\n1. e4 e5 2. Kf3 Kd6 1-0\n";

TEST_F(CompileTest, OneGameFourRecords) {
    std::string output;
    ASSERT_EQ(Compile(four_moves, 10, &output), 1);
    EXPECT_EQ(ReadBytes(Path("book.bin")), ExpectedBook({{"e2e4", "e7e5", "e1f3", "e8d6"}}));
    EXPECT_EQ(output.substr(0, 16), "Games parsed: 1\n");
    EXPECT_NE(output.find("Successfully parsed 1 games in "), std::string::npos);
    EXPECT_EQ(output.substr(output.size() - 23), "Book IO Version: 3.00\n\n");
    // The work board is back at the initial position with an empty game line.
    EXPECT_EQ(hply, 0);
    EXPECT_EQ(board_key, 0x5B28478314A5305Eull);
}

TEST_F(CompileTest, ThePlyLimitKeepsOneMoveMore) {
    ASSERT_EQ(Compile(four_moves, 1), 1);
    EXPECT_EQ(ReadBytes(Path("book.bin")), ExpectedBook({{"e2e4", "e7e5"}}));
    ASSERT_EQ(Compile(four_moves, 0), 1);
    EXPECT_EQ(ReadBytes(Path("book.bin")), ExpectedBook({{"e2e4"}}));
}

TEST_F(CompileTest, GamesEndAtResultsCommentsAndTheEndOfTheFile) {
    const struct {
        const char* name;
        const char* pgn;
        std::vector<std::vector<const char*>> games;
        int counted;
    } cases[] = {
        {"comment after the first move", "[E \"1.\"]\n1. e4 {a comment} e5 2. Kf3 1-0\n", {{"e2e4"}}, 1},
        {"no tags at all", "1. e4 e5 2. Kf3 1-0\n", {}, 0},
        {"castling both ways of writing", "[E]\n1. e4 e5 2. Bc4 Bc5 3. g3 g6 4. Ng2 Ng7 5. O-O 0-0 1/2-1/2\n",
         {{"e2e4", "e7e5", "f1c4", "f8c5", "g2g3", "g7g6", "g1g2", "g8g7", "e1g1", "e8g8"}}, 1},
        {"the commoner as xboard saves it", "[E]\n1. f4 f5 2. Mf2 Mf7 1-0\n", {{"f2f4", "f7f5", "g1f2", "g8f7"}}, 1},
        {"castling as xboard saves it", "[E]\n1. e4 e5 2. Bc4 Bc5 3. g3 g6 4. Ng2 Ng7 5. Kg1 Kg8 1-0\n",
         {{"e2e4", "e7e5", "f1c4", "f8c5", "g2g3", "g7g6", "g1g2", "g8g7", "e1g1", "e8g8"}}, 1},
        {"an unfinished game joins the next", "[E]\n1. e4 e5 *\n\n[E]\n1. d4 d5 1-0\n",
         {{"e2e4", "e7e5", "d2d4", "d7d5"}}, 1},
        {"two games", "[E]\n1. e4 e5 1-0\n[E]\n1. d4 0-1\n", {{"e2e4", "e7e5"}, {"d2d4"}}, 2},
        {"a move number after one move", "[E]\n1. e4 1... e5 2. Kf3 1-0\n", {{"e2e4", "e7e5", "e1f3"}}, 1},
        {"the file ends inside the moves", "[E]\n1. e4 e5 2. Kf3", {{"e2e4", "e7e5", "e1f3"}}, 1},
        {"the file ends inside the tags", "[E]\n1. e4 e5 1-0\n[Event \"cut", {{"e2e4", "e7e5"}}, 1},
        {"carriage returns", "[E]\r\n1. e4 e5\r\n2. Kf3 Kd6 1-0\r\n", {{"e2e4", "e7e5", "e1f3", "e8d6"}}, 1},
    };
    for (const auto& c : cases) {
        std::string output;
        ASSERT_EQ(Compile(c.pgn, 40, &output), 1) << c.name << "\n" << output;
        EXPECT_EQ(ReadBytes(Path("book.bin")), ExpectedBook(c.games)) << c.name;
        EXPECT_NE(output.find("Successfully parsed " + std::to_string(c.counted) + " games"), std::string::npos)
            << c.name << "\n" << output;
    }
}

TEST_F(CompileTest, AMoveThatCannotBeFollowedFailsAndKeepsWhatWasWritten) {
    const struct {
        const char* name;
        const char* pgn;
        std::vector<std::vector<const char*>> kept;
    } cases[] = {
        {"an annotated move", "[E]\n1. e4 e5 2. Kf3!! Kd6 1-0\n", {{"e2e4", "e7e5"}}},
        {"Black's move read as White's", "[E]\n1. e4 2. d4 1-0\n", {{"e2e4"}}},
        {"an overlong word", "[E]\n1. e4 e5 2. Qh5aaaaaaaaaaaaaaaaaaaaa Kd6 1-0\n", {{"e2e4", "e7e5"}}},
        {"a commoner that is not there", "[E]\n1. Nc3 1-0\n", {}},
    };
    for (const auto& c : cases) {
        std::string output;
        EXPECT_EQ(Compile(c.pgn, 40, &output), 0) << c.name;
        EXPECT_NE(output.find("Failed check: curmove.id != 0 (book/fileio.cpp, line "), std::string::npos)
            << c.name << "\n" << output;
        EXPECT_EQ(output.find("Successfully"), std::string::npos) << c.name;
        EXPECT_EQ(ReadBytes(Path("book.bin")), ExpectedBook(c.kept)) << c.name;
    }
}

TEST_F(CompileTest, FilesThatCannotBeOpenedOrWritten) {
    EXPECT_EQ(CompileBook(Path("missing.pgn").c_str(), Path("book.bin").c_str(), 10), 0);
    EXPECT_NE(access(Path("book.bin").c_str(), F_OK), 0) << "no output for a missing input";
    WriteText(Path("games.pgn"), four_moves);
    EXPECT_EQ(CompileBook(Path("games.pgn").c_str(), Path("no/such/folder/book.bin").c_str(), 10), 0);
    std::string output = CaptureOutput([&] { EXPECT_EQ(CompileBook(Path("games.pgn").c_str(), "/dev/full", 10), 0); });
    EXPECT_NE(output.find("Could not write the book file /dev/full completely."), std::string::npos) << output;
    EXPECT_EQ(output.find("Successfully"), std::string::npos);
    // An input that cannot be read (here a folder) is a failure, not a file without games.
    output = CaptureOutput([&] { EXPECT_EQ(CompileBook(folder.c_str(), Path("book.bin").c_str(), 10), 0); });
    EXPECT_NE(output.find("Could not read the game file"), std::string::npos) << output;
    EXPECT_EQ(output.find("Successfully"), std::string::npos);
}

TEST_F(CompileTest, TheRealCollectionCompilesAndEveryRecordIsLegal) {
    std::ifstream in(TestData("knightmate-games.pgn"), std::ios::binary);
    std::stringstream pgn;
    pgn << in.rdbuf();
    std::string output;
    ASSERT_EQ(Compile(pgn.str(), 40, &output), 1) << output.substr(output.size() > 2000 ? output.size() - 2000 : 0);
    EXPECT_NE(output.find("Successfully parsed 199 games"), std::string::npos);
    const std::string bytes = ReadBytes(Path("book.bin"));
    ASSERT_EQ((bytes.size() - BOOK_HEADER_SIZE) % BOOK_RECORD_SIZE, 0u);
    NewGame(1);
    const uint64_t initial_key = board_key;
    int records = 0, games = 0;
    for (size_t at = BOOK_HEADER_SIZE; at < bytes.size(); at += BOOK_RECORD_SIZE, ++records) {
        uint64_t key = 0;
        uint32_t move = 0;
        for (int i = 7; i >= 0; --i) key = key << 8 | uint8_t(bytes[at + i]);
        for (int i = 3; i >= 0; --i) move = move << 8 | uint8_t(bytes[at + 8 + i]);
        // Every game starts from the initial position; no later position of a game has its key.
        if (key == initial_key) {
            NewGame(0);
            ++games;
        }
        ASSERT_EQ(key, board_key) << "record " << records;
        ASSERT_TRUE(MakeMove(Move{move})) << "record " << records << " " << MoveToText(Move{move});
        ply = 0;
    }
    EXPECT_EQ(games, 199);
    EXPECT_GT(records, 199 * 20);
    NewGame(1);
}
