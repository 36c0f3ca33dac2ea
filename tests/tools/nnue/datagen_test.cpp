// The net's data generator as a user runs it: a restart after a torn record, and a write that fails.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <string>

static const size_t RECORD_SIZE = 70;

static std::string ReadWhole(const std::string& name) {
    std::ifstream file(name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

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
