// The full search's time plan: soft before hard, and never more than the clock can give.
#include <gtest/gtest.h>

#include "search/fullsearch.h"

struct ClockCase {
    FullClock clock;
    int soft, hard;  // the limits planned
};
static const ClockCase clock_cases[] = {
    {{60000, 0, 40, 0}, 1423, 4269},  // the start of 40 moves in a minute
    {{1500, 0, 1, 0}, 687, 687},  // even the last move of a control keeps half back
    {{1500, 0, 2, 0}, 687, 687},
    {{60000, 1000, 0, 0}, 2648, 7944},  // sudden death with an increment
    {{100, 1000, 0, 0}, 22, 22},  // an increment never lends time the clock has not got
    {{20, 0, 0, 0}, 1, 1},  // almost flagged: a move at once
    {{0, 0, 0, 5000}, 4950, 4950},  // a fixed time a move
    {{0, 0, 0, 40}, 20, 20},
    {{0, 0, 0, 0}, 0, 0},  // no clock: no limit
    {{60000, 0, 40, 0, 0}, 1425, 4275},  // no overhead kept back
    {{0, 0, 0, 5000, 200}, 4800, 4800},
    {{0, 0, 0, 300, 200}, 150, 150},  // an overhead larger than half the move time leaves half
};

TEST(FullClockTest, ClockToSoftAndHardLimits) {
    for (const ClockCase& c : clock_cases) {
        const FullLimits limits = PlanFullTime(c.clock);
        EXPECT_EQ(limits.soft_ms, c.soft) << "time " << c.clock.time_ms << " increment " << c.clock.increment_ms
                                          << " moves " << c.clock.moves_to_go << " move time " << c.clock.move_time_ms;
        EXPECT_EQ(limits.hard_ms, c.hard) << "time " << c.clock.time_ms << " increment " << c.clock.increment_ms
                                          << " moves " << c.clock.moves_to_go << " move time " << c.clock.move_time_ms;
        if (c.clock.time_ms > 1) {
            EXPECT_LE(limits.hard_ms, c.clock.time_ms / 2);
        }
    }
}
