// How many games at once: the machine's cores, its load, and what was asked.
#include <gtest/gtest.h>

#include <unistd.h>

#include "tools/match/match.h"

TEST(MatchMachineTest, GamesAtOnce) {
    const struct {
        int asked, cores;
        double load;
        bool force;
        int games;
        const char* warning;
    } cases[] = {
        {3, 15, 0.0, false, 3, ""},
        {15, 15, 0.0, false, 15, ""},
        {15, 15, 0.01, false, 14, "--concurrency 15, but 15 cores at load 0.01 leave room for 14 games at once"},
        {8, 15, 9.5, false, 5, "--concurrency 8, but 15 cores at load 9.50 leave room for 5 games at once"},
        {4, 4, 30.0, false, 1, "--concurrency 4, but 4 cores at load 30.00 leave room for 1 game at once"},
        {1, 4, 30.0, false, 1, ""},  // one game always has room
        {8, 15, 9.5, true, 8, "--force-concurrency: 8 games at once where 15 cores at load 9.50 leave room for 5"},
        {3, 15, 9.5, true, 3, ""},
    };
    for (const auto& c : cases) {
        std::string warning;
        EXPECT_EQ(GamesAtOnce(c.asked, c.cores, c.load, c.force, &warning), c.games)
            << c.asked << " asked of " << c.cores << " cores at load " << c.load;
        EXPECT_EQ(warning, c.warning) << c.asked << " asked of " << c.cores << " cores at load " << c.load;
    }
}

// Hyperthreads count once: never more cores than processors, and at least one.
TEST(MatchMachineTest, ThisMachine) {
    const int cores = PhysicalCores();
    EXPECT_GE(cores, 1);
    EXPECT_LE(cores, sysconf(_SC_NPROCESSORS_ONLN));
    double load[3] = {-1, -1, -1};
    ASSERT_TRUE(ReadLoadAverage(load));
    for (const double value : load) EXPECT_GE(value, 0);
    EXPECT_EQ(LoadText().substr(0, 5), "load ");
}
