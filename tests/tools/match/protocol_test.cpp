// Match protocols: feature and option lines, and what an engine's line means.
#include <gtest/gtest.h>

#include "tools/match/match.h"

// Runs literal engine output through the match tool's line parsers and compares the results with
// tables. Feature lines become ordered name and value pairs, option descriptions are cut down to
// the bare name, and whole lines are sorted into kinds or read as thinking output. The last two
// depend on the engine's config, since one text can mean different things in the two protocols:
// "bestmove e2e4" is a move from a uci engine and nothing special from an xboard one. A failing
// row prints its input line.
TEST(MatchProtocolTest, FeatureLines) {
    using Features = std::vector<std::pair<std::string, std::string>>;
    const struct {
        const char* line;
        Features features;
    } cases[] = {
        {"feature setboard=1 ping=1 done=0", {{"setboard", "1"}, {"ping", "1"}, {"done", "0"}}},
        {"feature myname=\"Sjaak II 1.4.1\" variants=\"normal,knightmate\"",
         {{"myname", "Sjaak II 1.4.1"}, {"variants", "normal,knightmate"}}},
        {"feature option=\"Resign Threshold -spin 800 200 1200\"", {{"option", "Resign Threshold -spin 800 200 1200"}}},
        {"feature  time=1  myname=\"Ostrevanglen v5.00 RV\"", {{"time", "1"}, {"myname", "Ostrevanglen v5.00 RV"}}},
        {"feature myname=\"cut off", {{"myname", "cut off"}}},
        {"feature", {}},
    };
    // Comparing vectors checks order as well as content. Values lose their quotes but keep inner
    // spaces and commas, and a quote that never closes runs to the end of the line, so myname="cut
    // off still yields cut off.
    for (const auto& c : cases) EXPECT_EQ(ParseFeatures(c.line), c.features) << c.line;
}

// An xboard name ends where the option's type begins, at " -spin" or " -check", not at the first
// hyphen: "Send O-O/O-O-O for castling -check 1" must keep its castling signs. In a uci line the
// name is what stands between "name" and "type", spaces included.
TEST(MatchProtocolTest, OptionNames) {
    const struct {
        const char* description;
        bool uci;
        const char* name;
    } cases[] = {
        {"Resign Threshold -spin 800 200 1200", false, "Resign Threshold"},
        {"Info -button", false, "Info"},
        {"Variant fairy selects -combo FIDE-Clobberers /// Clobberers-FIDE", false, "Variant fairy selects"},
        {"Send O-O/O-O-O for castling -check 1", false, "Send O-O/O-O-O for castling"},
        {"option name Move Overhead type spin default 30 min 0 max 5000", true, "Move Overhead"},
        {"option name UCI_Variant type combo default chess var knightmate", true, "UCI_Variant"},
        {"option name Clear Hash type button", true, "Clear Hash"},
    };
    for (const auto& c : cases) EXPECT_EQ(OptionName(c.description, c.uci), c.name) << c.description;
}

TEST(MatchProtocolTest, WhatALineSays) {
    // Only the uci config names its protocol; the other relies on the default being xboard. The
    // engines hold pointers to these locals, so the configs have to outlive them.
    EngineConfig xboard_config, uci_config;
    uci_config.protocol = "uci";
    Engine xboard, uci;
    xboard.config = &xboard_config;
    // The refusal rows name e7e5, the last of these moves. The "unknown command" rows name easy
    // and result, which are no moves, and must come out as SAID_ERROR instead.
    xboard.sent_moves = {"e2e4", "e7e5"};
    uci.config = &uci_config;
    const struct {
        const Engine* engine;
        const char* line;
        int said;
        const char* argument;
    } cases[] = {
        {&xboard, "move e2e4", SAID_MOVE, "e2e4"},
        {&xboard, "move O-O", SAID_MOVE, "O-O"},
        {&xboard, "move  b7b8m ", SAID_MOVE, "b7b8m"},
        {&xboard, "1-0 {White mates}", SAID_CLAIM, "1-0 {White mates}"},
        {&xboard, "1/2-1/2 {3-fold repetition}", SAID_CLAIM, "1/2-1/2 {3-fold repetition}"},
        {&xboard, "0-1 {White resigns}", SAID_CLAIM, "0-1 {White resigns}"},
        {&xboard, "resign", SAID_RESIGN, ""},
        {&xboard, "offer draw", SAID_DRAW_OFFER, ""},
        {&xboard, "pong 3", SAID_PONG, "3"},
        {&xboard, "Illegal move:e7e5", SAID_REFUSAL, "e7e5"},
        {&xboard, "Illegal move (no such piece): e7e5", SAID_REFUSAL, "e7e5"},
        {&xboard, "Error (Illegal move or unknown command): e7e5", SAID_REFUSAL, "e7e5"},
        {&xboard, "Error (unknown command): easy", SAID_ERROR, "easy"},
        {&xboard, "Error (unknown command): result", SAID_ERROR, "result"},
        {&xboard, "tellics say hello", SAID_OTHER, ""},
        {&xboard, "9 35 120 40000 e2e4 e7e5", SAID_OTHER, ""},
        {&xboard, "bestmove e2e4", SAID_OTHER, ""},
        {&xboard, "movee2e4", SAID_OTHER, ""},
        {&xboard, "move", SAID_MOVE, ""},
        {&xboard, "resigned", SAID_OTHER, ""},
        {&xboard, "pong\t4", SAID_PONG, "4"},
        {&uci, "bestmove e2e4 ponder e7e5", SAID_MOVE, "e2e4"},
        {&uci, "bestmove d7d8m", SAID_MOVE, "d7d8m"},
        {&uci, "bestmove (none)", SAID_MOVE, "(none)"},
        {&uci, "bestmove", SAID_MOVE, ""},
        {&uci, "bestmoves e2e4", SAID_OTHER, ""},
        {&uci, "bestmove\te2e4\tponder e7e5", SAID_MOVE, "e2e4"},
        {&uci, "readyok", SAID_PONG, ""},
        {&uci, "info depth 5 score cp 20 pv e2e4", SAID_OTHER, ""},
        {&uci, "move e2e4", SAID_OTHER, ""},
    };
    for (const auto& c : cases) {
        // A fresh string for each row, so the SAID_OTHER rows also prove that an unrecognised line
        // leaves no argument behind.
        std::string argument;
        // Keywords match as whole words: "movee2e4", "resigned" and "bestmoves e2e4" are
        // SAID_OTHER, while a tab or a double space separates as well as one space. A bare "move"
        // or "bestmove (none)" is still SAID_MOVE, so the kind alone does not promise a playable
        // move.
        EXPECT_EQ(ClassifyLine(*c.engine, c.line, &argument), c.said) << c.line;
        EXPECT_EQ(argument, c.argument) << c.line;
    }
}

TEST(MatchProtocolTest, ThinkingLines) {
    EngineConfig xboard_config, uci_config;
    uci_config.protocol = "uci";
    Engine xboard, uci;
    xboard.config = &xboard_config;
    uci.config = &uci_config;
    const struct {
        const Engine* engine;
        const char* line;
        bool read;
        int depth;
        // When this is set, score holds the signed mate distance and not centipawns: "score mate
        // -3" gives true and -3.
        bool mate;
        int score;
    } cases[] = {
        {&uci, "info depth 17 seldepth 24 multipv 1 score cp 31 nodes 91234 nps 500000 pv e2e4 e7e5", true, 17, false,
         31},
        {&uci, "info depth 22 score mate -3 pv e2e4", true, 22, true, -3},
        {&uci, "info depth 9 score cp 40 lowerbound nodes 100 pv e2e4", false, 0, false, 0},
        {&uci, "info depth 9 currmove e2e4 currmovenumber 1", false, 0, false, 0},
        {&uci, "info string score cp 5", false, 0, false, 0},
        {&uci, "info depth x score cp 5", false, 0, false, 0},
        {&uci, "bestmove e2e4", false, 0, false, 0},
        {&xboard, "12 -35 120 40000 e2e4 e7e5", true, 12, false, -35},
        {&xboard, "7. 20 3 900 d2d4", true, 7, false, 20},
        {&xboard, "tellics say 1 2 3 4", false, 0, false, 0},
        {&xboard, "9 35 120", false, 0, false, 0},
        {&xboard, "move e2e4", false, 0, false, 0},
    };
    for (const auto& c : cases) {
        // Starts from the defaults for each row. Rows that are not read expect zeros, so a
        // rejected line must not leave half its values: "depth 9 score cp 40 lowerbound" has to
        // leave depth at 0, not 9.
        Thinking thinking;
        // An xboard line needs four leading numbers, so "9 35 120" is not read, though a dot after
        // the depth is accepted. A uci line needs a numeric depth and an exact score; a bound or
        // the free text after "info string" does not count.
        EXPECT_EQ(ReadThinking(*c.engine, c.line, &thinking), c.read) << c.line;
        EXPECT_EQ(thinking.depth, c.depth) << c.line;
        EXPECT_EQ(thinking.mate, c.mate) << c.line;
        EXPECT_EQ(thinking.score, c.score) << c.line;
    }
}
