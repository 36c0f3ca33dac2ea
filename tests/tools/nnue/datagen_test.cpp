// The net's data generator as a user runs it: a restart after a torn record, and a write that fails.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/support/test_support.h"

static const size_t RECORD_SIZE = 70;

// The exit code; the error stream into *err.
static int RunDatagen(const std::string& prefix, const std::string& arguments, std::string* err) {
    const std::string err_name =
        testing::TempDir() + testing::UnitTest::GetInstance()->current_test_info()->name() + ".err";
    const int status = system((prefix + DATAGEN_PATH + " " + arguments + " 2>" + err_name).c_str());
    *err = ReadWhole(err_name);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(DatagenTest, ARestartCutsATornRecordBeforeItAppends) {
    const std::string out = testing::TempDir() + "torn.bin";
    std::string err;
    remove(out.c_str());
    ASSERT_EQ(RunDatagen("", "--out " + out + " --positions 1 --nodes 60 --seed 2", &err), 0) << err;
    const std::string first = ReadWhole(out);
    ASSERT_GT(first.size(), 0u);
    ASSERT_EQ(first.size() % RECORD_SIZE, 0u);
    // A run killed in the middle of a record.
    std::ofstream(out, std::ios::binary | std::ios::app) << std::string(13, 'x');
    ASSERT_EQ(RunDatagen("", "--out " + out + " --positions 1 --nodes 60 --seed 3", &err), 0) << err;
    EXPECT_NE(err.find("ended in a torn record: cut its last 13 bytes"), std::string::npos) << err;
    const std::string second = ReadWhole(out);
    EXPECT_EQ(second.size() % RECORD_SIZE, 0u);
    EXPECT_GT(second.size(), first.size());
    EXPECT_EQ(second.compare(0, first.size(), first), 0);
}

TEST(DatagenTest, AFailedWriteSaysSoAndLeavesWholeRecords) {
    // A file that may grow no further than 512 bytes stands for a full disk.
    const std::string out = testing::TempDir() + "full.bin";
    std::string err;
    remove(out.c_str());
    EXPECT_EQ(RunDatagen("ulimit -f 1; trap '' XFSZ; ", "--out " + out + " --positions 1000 --nodes 60", &err), 1);
    EXPECT_NE(err.find("cannot write " + out), std::string::npos) << err;
    EXPECT_EQ(ReadWhole(out).size() % RECORD_SIZE, 0u);
    EXPECT_EQ(RunDatagen("", "--out " + testing::TempDir() + " --positions 1", &err), 1);
    EXPECT_NE(err.find("cannot be written: Is a directory"), std::string::npos) << err;
    EXPECT_EQ(RunDatagen("", "--out /dev/full --positions 1", &err), 1);
    EXPECT_NE(err.find("/dev/full cannot be written: not a regular file"), std::string::npos) << err;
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
        if (arguments.find("OUT") != std::string::npos) arguments.replace(arguments.find("OUT"), 3, out);
        std::string err;
        EXPECT_EQ(RunDatagen("", arguments, &err), 2) << bad.arguments;
        EXPECT_NE(err.find(bad.message), std::string::npos) << bad.arguments << "\n" << err;
        EXPECT_NE(access(out.c_str(), F_OK), 0) << bad.arguments;
    }
    std::string err;
    EXPECT_EQ(RunDatagen("", "--help", &err), 0);
}
