// The transposition table: keys, the hply rule, counters and the distribution.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>

#include "search/search.h"
#include "tests/support/test_support.h"

// Checks the table through StoreTable and ProbeTable, which take their key and game line from the
// globals board_key and hply, so the cases set those first. An entry stored at hply 12 answers at
// 12 and 10 but not at 13. The distribution test counts on finding the table empty right after
// NewGame.
TEST(TableTest, EntriesServeTheirOwnAndLaterPlies) {
    NewGame(1);
    ClearStats();
    hply = 12;
    StoreTable(55);
    const struct {
        int line, score;
    } cases[] = {{12, 55}, {10, 55}, {13, NO_ENTRY}};
    for (const auto& c : cases) {
        hply = c.line;
        EXPECT_EQ(ProbeTable(), c.score) << "hply " << c.line;
    }
    EXPECT_EQ(TTablePeeks, 3);
    EXPECT_EQ(TTableHits, 2);
    EXPECT_EQ(TTableMisses, 1);
    EXPECT_EQ(CaptureOutput(PrintTableStats), "TTablePeeks: 3, TTableHits: 2, TTableMisses: 1\n");
    ClearTable();
    hply = 12;
    EXPECT_EQ(ProbeTable(), NO_ENTRY);
    // The probe after ClearTable was counted as well, so the counters must be cleared before zeros
    // can be expected.
    ClearStats();
    EXPECT_EQ(CaptureOutput(PrintTableStats), "TTablePeeks: 0, TTableHits: 0, TTableMisses: 0\n");
    NewGame(1);
}

TEST(TableTest, KeysSharingAnIndexOverwriteEachOther) {
    NewGame(1);
    // Keys a whole table apart share a slot: with the 166666 entries of the 4 MB test table, 12345
    // and 179011.
    const uint64_t first = 12345, second = 12345 + uint64_t(tt_size);
    board_key = first;
    StoreTable(1);
    board_key = second;
    StoreTable(2);
    EXPECT_EQ(ProbeTable(), 2);
    board_key = first;
    // The slot now holds the second key, so the first must miss and not be handed the 2.
    EXPECT_EQ(ProbeTable(), NO_ENTRY);
    NewGame(1);
}

TEST(TableTest, DistributionWindow) {
    NewGame(1);
    const std::string empty = CaptureOutput(PrintTableDistribution);
    EXPECT_EQ(empty.substr(0, 35), "hply   0:          0     \nhply   1:");
    EXPECT_NE(empty.find("hply  18:          0     \nhply  19:          0     \nTotal entries: 0\tTable size: 166666"),
              std::string::npos);
    board_key = 99;
    hply = 5;
    StoreTable(3);
    board_key = 100;
    hply = 4;
    StoreTable(3);
    // At hply 25 the window runs from 5 to 44; at hply 0 above it was cut to 0 to 19. The entry at
    // 5 sits on the lower edge, and the one at 4 is left out of the total too.
    hply = 25;
    const std::string text = CaptureOutput(PrintTableDistribution);
    EXPECT_EQ(text.substr(0, 9), "hply   5:");
    EXPECT_NE(text.find("hply  44:"), std::string::npos);
    EXPECT_EQ(text.find("hply  45:"), std::string::npos);
    EXPECT_NE(text.find("hply   5:          1     hply   6:"), std::string::npos);  // the entry at 4 lies outside
    EXPECT_NE(text.find("Total entries: 1\t"), std::string::npos);
    NewGame(1);
}

// The machine's memory as the table sees it: the real figure unless a test makes the machine smaller.
static long fake_physical_pages = 0;
// Takes the place of the C library's sysconf in the whole test program. RTLD_NEXT finds the
// library's own, which still answers everything except a faked page count.
extern "C" long sysconf(int name) {
    static long (*real)(int) = reinterpret_cast<long (*)(int)>(dlsym(RTLD_NEXT, "sysconf"));
    if (name == _SC_PHYS_PAGES && fake_physical_pages > 0) return fake_physical_pages;
    return real(name);
}

// With memory overcommitted, a table beyond the machine would be allocated and then end the
// engine when it is cleared: it fails at allocation instead.
TEST(TableTest, ATableLargerThanTheMachineIsAFailedAllocation) {
    // A megabyte is 1,000,000 bytes here and an entry takes 24: 4 MB gives 166666 entries, 67 MB
    // gives 2791666.
    const struct {
        int megabytes;
        int status;
        const char* message;
    } cases[] = {
        {4, 0, "Transposition table memory allocated.\nTable size: 166666\tTable memory footprint: 4 MB\n"},
        {67, 0, "Transposition table memory allocated.\nTable size: 2791666\tTable memory footprint: 67 MB\n"},
        {68, 1, "Transposition table memory allocation failed!!!\n"},
        {1000, 1, "Transposition table memory allocation failed!!!\n"},
    };
    // EXPECT_EXIT runs its block in a child process, so the faked memory and the freed table never
    // reach the other tests. It matches only stderr, hence descriptor 1 is pointed at 2, after a
    // flush that keeps older buffered text out.
    for (const auto& c : cases) {
        // A machine of 64 MiB, 67.1 MB.
        EXPECT_EXIT(
            {
                fake_physical_pages = (64L << 20) / sysconf(_SC_PAGESIZE);
                fflush(stdout);
                dup2(2, 1);
                tt_memory_mb = c.megabytes;
                free(tt_table);
                tt_table = nullptr;
                AllocateTable();
                exit(0);
            },
            ::testing::ExitedWithCode(c.status), c.message)
            << c.megabytes << " MB";
    }
}
