// Reading a book back into memory and choosing a move from it.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "book/book.h"
#include "tests/support/test_support.h"

// Makes the memory book the size of the named file, as start-up does for its book.
static void ResizeBook(const char* name) {
    // FreeBook runs before the name changes, and its printed text is captured so that it stays out
    // of the test's output. AllocateBook comes last because it takes its size from book_file_name.
    CaptureOutput(FreeBook);
    snprintf(book_file_name, sizeof(book_file_name), "%s", name);
    AllocateBook();
}

// Three of the four records carry the start position's key: a, b and a again. The record under
// 12345 must not be counted, so the probe reports 3 moves and should pick a two times in three.
TEST(ProbeTest, MovesAreChosenByHowOftenTheyWerePlayed) {
    NewGame(1);
    const uint32_t a = FindInputMove("e2e4"), b = FindInputMove("d2d4");
    const std::string name = "probe_test.bin";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before CountBookRecords opens it.
    std::ofstream(name, std::ios::binary) << "[Book IO Version: 3.00]" << BookRecordBytes(board_key, a)
                                          << BookRecordBytes(12345, b) << BookRecordBytes(board_key, b)
                                          << BookRecordBytes(board_key, a);
    EXPECT_EQ(CountBookRecords(name.c_str()), 4);
    ResizeBook(name.c_str());
    EXPECT_EQ(CaptureOutput([&] { LoadBook(name.c_str()); }), "Opening book probe_test.bin loaded!\n");
    int chosen_a = 0;
    SeedRandom(7);
    for (int i = 0; i < 3000; ++i) {
        uint32_t move = 0;
        const std::string line = CaptureOutput([&] { move = ProbeBook(); });
        EXPECT_TRUE(line == "Choosing move 1 from 3 possible moves in book.\n" ||
                    line == "Choosing move 2 from 3 possible moves in book.\n" ||
                    line == "Choosing move 3 from 3 possible moves in book.\n")
            << line;
        EXPECT_TRUE(move == a || move == b);
        chosen_a += move == a;
    }
    // With 3000 draws at 2/3 the standard deviation is about 0.0086, so the margin of 0.05 is
    // nearly six of them.
    EXPECT_NEAR(chosen_a / 3000.0, 2.0 / 3.0, 0.05);
    // One flipped bit gives a key that no record holds, and the probe then returns 0 without
    // printing.
    board_key ^= 1;
    EXPECT_EQ(CaptureOutput([] { EXPECT_EQ(ProbeBook(), 0u); }), "");
    remove(name.c_str());
    ResizeBook("");
}

TEST(ProbeTest, FilesTheLoaderRefuses) {
    const std::string old_version = "old_version.bin", short_file = "short.bin";
    std::ofstream(old_version, std::ios::binary) << "[Book IO Version: 2.00]" << BookRecordBytes(1, 2);
    std::ofstream(short_file, std::ios::binary) << "[Book IO";
    EXPECT_EQ(CaptureOutput([&] { EXPECT_EQ(LoadBook(old_version.c_str()), 0); }),
              "Cannot read book file old_version.bin. The format is not supported by this version of Ostrevanglen.\n"
              "Please provide a book with IO version: 3.00\n\n");
    EXPECT_EQ(CaptureOutput([] { EXPECT_EQ(LoadBook("missing.bin"), 0); }), "Book file missing.bin not found.\n");
    EXPECT_EQ(CaptureOutput([&] { EXPECT_EQ(LoadBook(short_file.c_str()), 0); }), "");
    EXPECT_EQ(CountBookRecords(short_file.c_str()), 0);
    // An empty or missing name counts as one record, while a file that exists but is too short
    // counts as none.
    EXPECT_EQ(CountBookRecords(""), 1);
    EXPECT_EQ(CountBookRecords("missing.bin"), 1);
    // This leaves a book of zero records, where the probe has nothing to draw from and must still
    // return 0.
    ResizeBook(short_file.c_str());
    EXPECT_EQ(book_count, 0);
    EXPECT_EQ(ProbeBook(), 0u);
    remove(old_version.c_str());
    remove(short_file.c_str());
    ResizeBook("");
    EXPECT_EQ(book_count, 1);
}
