// The options table against the settings struct: every option set off its start-up value comes
// back with a reset, but for the resources the reset keeps on purpose.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "book/book.h"
#include "engine/engine.h"
#include "eval/eval.h"
#include "tests/support/test_support.h"

// The value as the interfaces see it.
static std::string OptionValue(const FullOption& option) {
    switch (option.kind) {
        case OPTION_SPIN: return std::to_string(option.value());
        case OPTION_CHECK: return option.value() ? "true" : "false";
        case OPTION_STRING:
        case OPTION_COMBO: return option.text();
        case OPTION_BUTTON: return "";
    }
    return "";
}

struct ResetCase {
    const char* name;
    std::string value;  // off the start-up value where the option has another one
    bool kept;  // the reset keeps it on purpose
};

TEST(SettingsTest, ResetBringsEveryOptionBackButTheKeptResources) {
    const ResetCase cases[] = {
        {"Hash", "2", true},  // the table is not given back and taken again at every reset
        {"Threads", "2", false},
        {"Clear Hash", "", false},
        {"OwnBook", "false", false},
        {"Book File", TestData("book-collection.bin"), false},
        {"EvalFile", TestData("nnue-test.nnue"), false},
        {"Use NNUE", "true", false},
        {"Level", "5", false},
        {"Search Switches", "-lmr -nullmove", false},
        {"Search Params", "rfp_margin=85 lmr_divisor=250", false},
        {"Move Overhead", "100", false},
        {"MultiPV", "3", false},
        {"UCI_LimitStrength", "true", false},
        {"UCI_Elo", "2000", false},
        {"UCI_AnalyseMode", "true", false},
        {"Ponder", "true", false},
        {"UCI_Variant", "knightmate", false},  // the only value there is
    };
    const int table_mb = full_table_mb, book_size = PlayBookSize();
    std::string start[64];
    ASSERT_LE(FULL_OPTION_COUNT, 64);
    for (int i = 0; i < FULL_OPTION_COUNT; ++i) {
        start[i] = OptionValue(full_options[i]);
        bool listed = false;
        for (const ResetCase& c : cases) listed |= !strcmp(c.name, full_options[i].name);
        EXPECT_TRUE(listed) << full_options[i].name << " needs a row here";
    }
    for (const ResetCase& c : cases) {
        const FullOption* option = FindFullOption(c.name);
        ASSERT_NE(option, nullptr) << c.name;
        EXPECT_EQ(option->set(c.value.c_str()), nullptr) << c.name;
        // On one processor the team is capped at the main search, and Threads stays 1.
        const bool capped = !strcmp(c.name, "Threads") && UsableProcessors() < 2;
        if (option->kind != OPTION_BUTTON && option->kind != OPTION_COMBO && !capped) {
            EXPECT_NE(OptionValue(*option), start[option - full_options]) << c.name << " is set off its start-up value";
        }
    }
    EXPECT_NE(PlayBookSize(), book_size) << "the book named is in play";
    ResetFullMode();
    for (const ResetCase& c : cases) {
        const FullOption* option = FindFullOption(c.name);
        EXPECT_EQ(OptionValue(*option), c.kept ? c.value : start[option - full_options]) << c.name;
    }
    // The resources behind the settings follow them.
    EXPECT_EQ(FullThreads(), 1);
    EXPECT_EQ(PlayBookSize(), book_size) << "the book of start-up";
    EXPECT_EQ(nnue_enabled, 0);
    EXPECT_EQ(search_switches[SWITCH_LMR].on, 1);
    EXPECT_EQ(search_switches[SWITCH_NULL_MOVE].on, 1);
    for (int i = 0; i < PARAM_COUNT; ++i) EXPECT_EQ(search_param_values[i], search_params[i].fallback);
    if (table_mb)
        ResizeFullTable(table_mb);
    else
        FreeFullTable();
}
