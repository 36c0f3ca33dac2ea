// The net's data generator as a user runs it: a restart after a torn record, and a write that fails.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "tests/support/test_support.h"
#include "tools/nnue/record.h"

// Runs the data generator at DATAGEN_PATH through a shell and judges it by its exit code, its
// error stream and the bytes it leaves. RunDatagen supplies the first two, ReadWhole the third,
// and IsWhole tells whether a file is the magic followed by a whole number of records. The
// generator appends to a file that exists, so the tests delete a leftover output before a run that
// should start afresh.
static const size_t HEADER_SIZE = sizeof(PACKED_MAGIC), RECORD_SIZE = sizeof(PackedRecord);

// Whole records after the header.
static bool IsWhole(const std::string& file) {
    // The size test comes first because the subtraction below is unsigned and would wrap for a
    // file shorter than the header. A bare header passes, as zero records.
    return file.size() >= HEADER_SIZE && !file.compare(0, HEADER_SIZE, PACKED_MAGIC, HEADER_SIZE) &&
           (file.size() - HEADER_SIZE) % RECORD_SIZE == 0;
}

// The exit code; the error stream into *err.
static int RunDatagen(const std::string& prefix, const std::string& arguments, std::string* err) {
    // Named after the running test, so two tests do not share an error file; a later run in the
    // same test replaces it.
    const std::string err_name =
        testing::TempDir() + testing::UnitTest::GetInstance()->current_test_info()->name() + ".err";
    // The prefix stands in the same shell line, so a limit or trap set there holds for the
    // generator too.
    const int status = system((prefix + DATAGEN_PATH + " " + arguments + " 2>" + err_name).c_str());
    *err = ReadWhole(err_name);
    // A shell that did not exit by itself gives -1, which equals none of the codes the tests
    // expect (0, 1 and 2).
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(DatagenTest, ARestartCutsATornRecordBeforeItAppends) {
    const std::string out = testing::TempDir() + "torn.bin";
    std::string err;
    remove(out.c_str());
    ASSERT_EQ(RunDatagen("", "--out " + out + " --positions 1 --nodes 60 --seed 2", &err), 0) << err;
    const std::string first = ReadWhole(out);
    ASSERT_GT(first.size(), 0u);
    ASSERT_TRUE(IsWhole(first));
    // A run killed in the middle of a record.
    std::ofstream(out, std::ios::binary | std::ios::app) << std::string(13, 'x');
    ASSERT_EQ(RunDatagen("", "--out " + out + " --positions 1 --nodes 60 --seed 3", &err), 0) << err;
    // The count is exactly the 13 bytes appended above only because the first file was shown to be
    // whole.
    EXPECT_NE(err.find("ended in a torn record: cut its last 13 bytes"), std::string::npos) << err;
    const std::string second = ReadWhole(out);
    EXPECT_TRUE(IsWhole(second));
    EXPECT_GT(second.size(), first.size());
    // Together with the growth in size, the unchanged start shows that the cut took no finished
    // record and that the new ones went after the old.
    EXPECT_EQ(second.compare(0, first.size(), first), 0);
}

TEST(DatagenTest, AFailedWriteSaysSoAndLeavesWholeRecords) {
    // A file that may grow no further than 512 bytes stands for a full disk.
    const std::string out = testing::TempDir() + "full.bin";
    std::string err;
    remove(out.c_str());
    // The ignored XFSZ signal is inherited by the generator. Without the trap the signal would
    // kill it at the limit, and there would be no failed write to report.
    EXPECT_EQ(RunDatagen("ulimit -f 1; trap '' XFSZ; ", "--out " + out + " --positions 1000 --nodes 60", &err), 1);
    EXPECT_NE(err.find("cannot write " + out), std::string::npos) << err;
    // The limit can fall inside a record, so the part of a record that still fitted must not stay
    // in the file.
    EXPECT_TRUE(IsWhole(ReadWhole(out))) << ReadWhole(out).size();
    EXPECT_EQ(RunDatagen("", "--out " + testing::TempDir() + " --positions 1", &err), 1);
    EXPECT_NE(err.find("cannot be written: Is a directory"), std::string::npos) << err;
    // On Linux /dev/full opens for writing and fails at each write; here it must be turned down
    // for its file type.
    EXPECT_EQ(RunDatagen("", "--out /dev/full --positions 1", &err), 1);
    EXPECT_NE(err.find("/dev/full cannot be written: not a regular file"), std::string::npos) << err;
}

TEST(DatagenTest, RecordsReadBackAsLegalPositionsOfWholeGames) {
    const std::string out = testing::TempDir() + "records.bin";
    std::string err;
    remove(out.c_str());
    ASSERT_EQ(RunDatagen("", "--out " + out + " --positions 40 --nodes 60 --seed 5", &err), 0) << err;
    const std::string file = ReadWhole(out);
    ASSERT_TRUE(IsWhole(file));
    const size_t count = (file.size() - HEADER_SIZE) / RECORD_SIZE;
    ASSERT_GE(count, 40u);
    int last_ply = -1, last_result = -1;
    for (size_t i = 0; i < count; ++i) {
        PackedRecord record;
        // Copied out because the string's bytes need not be aligned for a PackedRecord.
        memcpy(&record, file.data() + HEADER_SIZE + i * RECORD_SIZE, RECORD_SIZE);
        Cell cells[64];
        int side = 0, ply = 0, result = 0;
        ASSERT_TRUE(UnpackRecord(record, cells, &side, &ply, &result)) << i;
        int royals[2] = {0, 0};
        for (const Cell& cell : cells)
            if (cell.piece == ROYAL) ++royals[cell.colour];
        EXPECT_EQ(royals[WHITE], 1) << i;
        EXPECT_EQ(royals[BLACK], 1) << i;
        // A game's plies grow and its records share its result.
        if (ply > last_ply && last_result >= 0) {
            // With plies 20, 24, 18 the second record is compared with the first, while the third,
            // whose ply fell, begins a new game.
            EXPECT_EQ(result, last_result) << i;
        }
        last_ply = ply;
        last_result = result;
        // UnpackRecord does not hand back the score, so it is taken from the record itself. The
        // comparison covers the whole struct, so PackRecord may leave no byte to chance.
        const PackedRecord again = PackRecord(cells, side, record.score, ply, result);
        EXPECT_EQ(memcmp(&again, &record, RECORD_SIZE), 0) << i;
    }
    // A file of the older layout is not appended to, and stays as it was.
    const std::string old = testing::TempDir() + "older.bin";
    // 140 bytes are two records of the 70 bytes that the message names.
    std::ofstream(old, std::ios::binary) << std::string(140, '\xff');
    EXPECT_EQ(RunDatagen("", "--out " + old + " --positions 1 --nodes 60", &err), 1);
    EXPECT_NE(err.find("an older 70-byte file"), std::string::npos) << err;
    EXPECT_EQ(ReadWhole(old), std::string(140, '\xff'));
}

struct BadDatagenLine {
    const char* arguments;
    const char* message;  // a part of what the error stream says; the exit code is 2
};
static const BadDatagenLine bad_datagen_lines[] = {
    {"", "--out FILE is needed"},
    {"--out OUT --nodes 0", "--nodes takes a whole number from 1 to 1000000000, not '0'"},
    {"--out OUT --positions -5", "--positions takes a whole number from 1"},
    {"--out OUT --seed 1x", "--seed takes a whole number from 0 to 2147483647, not '1x'"},
    {"--out OUT --random-plies", "--random-plies needs a value"},
    {"--out OUT --bogus 3", "--bogus is no option"},
};

TEST(DatagenTest, BadCommandLinesAreRefusedAndWriteNothing) {
    const std::string out = testing::TempDir() + "refused.bin";
    for (const BadDatagenLine& bad : bad_datagen_lines) {
        remove(out.c_str());
        std::string arguments = bad.arguments;
        // The search minds case, so the option --out is not touched; a row without OUT runs as it
        // stands.
        if (arguments.find("OUT") != std::string::npos) arguments.replace(arguments.find("OUT"), 3, out);
        std::string err;
        EXPECT_EQ(RunDatagen("", arguments, &err), 2) << bad.arguments;
        EXPECT_NE(err.find(bad.message), std::string::npos) << bad.arguments << "\n" << err;
        // The output must not even be created, so a bad line has to be refused before the file is
        // opened.
        EXPECT_NE(access(out.c_str(), F_OK), 0) << bad.arguments;
    }
    std::string err;
    EXPECT_EQ(RunDatagen("", "--help", &err), 0);
}
