// Match clocks: reading time controls, charging moves, the flag, and what each protocol is told.
#include <gtest/gtest.h>

#include "tools/match/match.h"

// Follows a time control through the match tool: text is parsed into a TimeControl, StartClock
// sets a Clock from it, ChargeMove takes a move's time off or reports a fallen flag, and the
// protocol writers turn what is left into commands. Controls are held in milliseconds and clocks
// in microseconds, so expected values differ by a factor of 1000 between the two. This helper is
// for texts known to be readable; a refused one fails the test that asked.
static TimeControl Control(const char* text) {
    TimeControl control;
    EXPECT_TRUE(ParseTimeControl(text, &control)) << text;
    return control;
}

TEST(MatchClockTest, TimeControlText) {
    // The text is moves, a slash, a base time and an increment, with the moves and the increment
    // optional. "40/1:30+2" reads as 40 moves, 90000 ms and 2000 ms, and is written back in plain
    // seconds as "40/90+2". A base of zero is accepted only with an increment, the seconds after a
    // colon must stay below 60, and an increment cannot use the colon form.
    const struct {
        const char* text;
        bool read;
        int moves;
        int64_t base_ms, increment_ms;
        const char* pgn;
    } cases[] = {
        {"40/60", true, 40, 60000, 0, "40/60"},
        {"10+0.1", true, 0, 10000, 100, "10+0.1"},
        {"40/1:30+2", true, 40, 90000, 2000, "40/90+2"},
        {"0:05", true, 0, 5000, 0, "5"},
        {"0.5", true, 0, 500, 0, "0.5"},
        {"0+1", true, 0, 0, 1000, "0+1"},
        {"", false, 0, 0, 0, ""},
        {"0", false, 0, 0, 0, ""},
        {"40/", false, 0, 0, 0, ""},
        {"/60", false, 0, 0, 0, ""},
        {"0/60", false, 0, 0, 0, ""},
        {"x/60", false, 0, 0, 0, ""},
        {"10+", false, 0, 0, 0, ""},
        {"10+1:00", false, 0, 0, 0, ""},
        {"1:75", false, 0, 0, 0, ""},
        {"-5", false, 0, 0, 0, ""},
        {"60s", false, 0, 0, 0, ""},
    };
    for (const auto& c : cases) {
        TimeControl control;
        ASSERT_EQ(ParseTimeControl(c.text, &control), c.read) << c.text;
        // A refused text ends its row here, so the zeros in those rows are fillers and are not
        // compared.
        if (!c.read) continue;
        EXPECT_EQ(control.moves, c.moves) << c.text;
        EXPECT_EQ(control.base_ms, c.base_ms) << c.text;
        EXPECT_EQ(control.increment_ms, c.increment_ms) << c.text;
        EXPECT_EQ(TimeControlText(control), c.pgn) << c.text;
    }
    TimeControl fixed;
    fixed.move_ms = 1500;
    EXPECT_EQ(TimeControlText(fixed), "st 1.5");
    fixed.depth = 6;
    EXPECT_EQ(TimeControlText(fixed), "st 1.5, depth 6");
    TimeControl nodes;
    nodes.nodes = 5000;
    EXPECT_EQ(TimeControlText(nodes), "nodes 5000");
    // A clock read after the node count keeps it.
    ASSERT_TRUE(ParseTimeControl("10+0.1", &nodes));
    EXPECT_EQ(TimeControlText(nodes), "10+0.1, nodes 5000");
}

// Forty moves of a second each under 40/60 leave 20 s, and then the next 60 s arrive.
TEST(MatchClockTest, RepeatingControlAndIncrement) {
    const TimeControl repeating = Control("40/60");
    Clock clock;
    StartClock(repeating, &clock);
    EXPECT_EQ(MovesToGo(repeating, clock), 40);
    for (int move = 1; move <= 40; ++move) {
        ASSERT_TRUE(ChargeMove(repeating, &clock, 1000000, 0, false));
        // The count falls from 39 to 1 and is back at 40 after the fortieth move, when the next
        // period begins.
        EXPECT_EQ(MovesToGo(repeating, clock), move == 40 ? 40 : 40 - move) << "after move " << move;
    }
    EXPECT_EQ(clock.left_us, 80000000);
    // The clock's own move count is not reset when a new period begins.
    EXPECT_EQ(clock.moves, 40);

    const TimeControl increment = Control("10+0.1");
    StartClock(increment, &clock);
    // Zero means that the control has no move count to reach.
    EXPECT_EQ(MovesToGo(increment, clock), 0);
    ASSERT_TRUE(ChargeMove(increment, &clock, 500000, 0, false));
    // 10000000 - 500000 + 100000 = 9600000: the increment is added after the move's time is taken
    // off. The next move takes no time and still earns its 100000.
    EXPECT_EQ(clock.left_us, 9600000);
    ASSERT_TRUE(ChargeMove(increment, &clock, 0, 0, false));
    EXPECT_EQ(clock.left_us, 9700000);
}

TEST(MatchClockTest, TheFlagFallsBeyondTheMargin) {
    const TimeControl control = Control("1+0");
    const struct {
        int64_t elapsed_us, margin_us;
        bool in_time;
    } cases[] = {
        {1000000, 0, true},
        {1000001, 0, false},
        {1005000, 5000, true},
        {1005001, 5000, false},
    };
    for (const auto& c : cases) {
        Clock clock;
        StartClock(control, &clock);
        EXPECT_EQ(ChargeMove(control, &clock, c.elapsed_us, c.margin_us, false), c.in_time) << c.elapsed_us;
        // A move inside the margin is charged in full, so 1005000 us on a one-second clock leaves
        // -5000. Code that reads left_us must therefore accept a negative value.
        EXPECT_EQ(clock.left_us, c.in_time ? 1000000 - c.elapsed_us : 1000000) << "a fallen flag leaves the clock";
    }
    // A fixed time is judged as the engine was told it: xboard's st has whole seconds.
    TimeControl fixed;
    fixed.move_ms = 500;
    Clock clock;
    StartClock(fixed, &clock);
    EXPECT_EQ(AllowanceUs(fixed, clock, false), 500000);
    // Half a second is rounded up to 1 s for xboard, which is why the same 600000 us loses on time
    // below without xboard and passes with it.
    EXPECT_EQ(AllowanceUs(fixed, clock, true), 1000000);
    EXPECT_FALSE(ChargeMove(fixed, &clock, 600000, 0, false));
    EXPECT_TRUE(ChargeMove(fixed, &clock, 600000, 0, true));
    // A fixed depth has no flag, only the hang limit.
    TimeControl depth;
    depth.depth = 5;
    StartClock(depth, &clock);
    // A thousand seconds is far beyond the 120 s hang limit checked next, yet the move is
    // accepted: ChargeMove does not apply that limit itself.
    EXPECT_TRUE(ChargeMove(depth, &clock, 1000000000, 0, false));
    EXPECT_EQ(HangLimitUs(depth, clock, 0), 120000000);
    // Nor has a fixed node count.
    TimeControl nodes;
    nodes.nodes = 5000;
    StartClock(nodes, &clock);
    EXPECT_FALSE(HasClock(nodes));
    EXPECT_TRUE(ChargeMove(nodes, &clock, 1000000000, 0, false));
    EXPECT_EQ(HangLimitUs(nodes, clock, 0), 120000000);
}

TEST(MatchClockTest, HangLimitIsTwiceTheTimeLeftAndTheGrace) {
    const TimeControl control = Control("10+0.5");
    Clock clock;
    StartClock(control, &clock);
    // The increment is doubled with the time left and the grace is added once: 2 * 10500000 +
    // 3000000 = 24000000 us.
    EXPECT_EQ(HangLimitUs(control, clock, 3000000), 2 * (10000000 + 500000) + 3000000);
    clock.left_us = -2000;
    // A negative clock counts as zero here: 2 * (0 + 500000) = 1000000, where using -2000 as it
    // stands would give 996000.
    EXPECT_EQ(HangLimitUs(control, clock, 0), 1000000);
}

TEST(MatchClockTest, WhatEachProtocolIsTold) {
    const struct {
        const char* control;
        int64_t move_ms;
        int depth;
        int64_t nodes;  // only UCI is told a node count
        const char* level;
        const char* go;
    } cases[] = {
        {"40/60", 0, 0, 0, "level 40 1 0\n", "go wtime 60000 btime 59000 movestogo 40"},
        {"40/1:30+2", 0, 0, 0, "level 40 1:30 2\n", "go wtime 90000 btime 89000 winc 2000 binc 2000 movestogo 40"},
        {"10+0.1", 0, 0, 0, "level 0 0:10 0.1\n", "go wtime 10000 btime 9000 winc 100 binc 100"},
        {"10+0.1", 0, 7, 0, "level 0 0:10 0.1\nsd 7\n", "go wtime 10000 btime 9000 winc 100 binc 100 depth 7"},
        {"10+0.1", 0, 0, 20000, "level 0 0:10 0.1\n", "go wtime 10000 btime 9000 winc 100 binc 100 nodes 20000"},
        {nullptr, 2000, 0, 0, "st 2\n", "go movetime 2000"},
        {nullptr, 1500, 0, 0, "st 2\n", "go movetime 1500"},
        {nullptr, 0, 5, 0, "sd 5\n", "go depth 5"},
        {nullptr, 0, 0, 5000, "", "go nodes 5000"},
    };
    for (const auto& c : cases) {
        TimeControl control;
        if (c.control) control = Control(c.control);
        control.move_ms = c.move_ms;
        control.depth = c.depth;
        control.nodes = c.nodes;
        EXPECT_EQ(XboardLevel(control), c.level);
        Clock white, black;
        StartClock(control, &white);
        StartClock(control, &black);
        // Black gets a second less than White, so a command with the two clocks swapped would not
        // match. In the rows without a clock this goes below zero, and the expected commands leave
        // the clocks out.
        black.left_us -= 1000000;
        const TimeControl both[2] = {control, control};
        EXPECT_EQ(UciGo(both, white, black, WHITE), c.go);
    }
    // The clocks in centiseconds, cut down, never below zero; movestogo counts the mover's moves.
    const TimeControl control = Control("40/60");
    Clock own, other;
    StartClock(control, &own);
    StartClock(control, &other);
    own.left_us = 12345678;
    other.left_us = -5000;
    // 12345678 us is 1234 centiseconds for xboard and, below, 12345 ms for UCI, both cut down
    // rather than rounded.
    EXPECT_EQ(XboardClocks(own, other), "time 1234\notim 0\n");
    // A move of no time under a control without increment leaves left_us alone and only counts the
    // move. White then has 39 to go while Black, who has not moved, still has 40.
    ASSERT_TRUE(ChargeMove(control, &own, 0, 0, false));
    const TimeControl both[2] = {control, control};
    EXPECT_EQ(UciGo(both, own, other, WHITE), "go wtime 12345 btime 0 movestogo 39");
    EXPECT_EQ(UciGo(both, own, other, BLACK), "go wtime 12345 btime 0 movestogo 40");
    // Time odds: each side's clock and increment under its own control.
    const TimeControl odds[2] = {Control("30+0.3"), Control("60+0.6")};
    Clock white, black;
    StartClock(odds[WHITE], &white);
    StartClock(odds[BLACK], &black);
    // The command carries both sides' values, so it is the same whoever is to move. Each increment
    // comes from the control at that colour's index.
    EXPECT_EQ(UciGo(odds, white, black, WHITE), "go wtime 30000 btime 60000 winc 300 binc 600");
    EXPECT_EQ(UciGo(odds, white, black, BLACK), "go wtime 30000 btime 60000 winc 300 binc 600");
}
