// What transcripts cannot pin: the clock-bound deepening after "st".
#include <gtest/gtest.h>

#include <string>

#include "search/search.h"
#include "tests/support/test_support.h"

TEST(XboardTest, UnderAClockOnlyTheFirstIterationIsSureToRun) {
    NewGame(1);
    max_depth = 10000;
    max_time = 0;
    time_limited = 1;
    const std::string text = CaptureOutput([] { Think(2); });
    time_limited = 0;
    max_depth = 6;
    max_time = 10000000;
    EXPECT_EQ(text.substr(0, 2), "1 ");
    EXPECT_EQ(text.find("\n2 "), std::string::npos) << text;
    EXPECT_NE(pv[0][0].id, 0u);
}

TEST(XboardTest, CommonerPromotionsAreWrittenWithTheInterfacesLetter) {
    commoner_promotion_letter = 'm';
    EXPECT_STREQ(MoveToText(PackMove(52, 60, COMMONER, 48)), "e7e8m");
    EXPECT_STREQ(MoveToText(PackMove(52, 60, ROOK, 48)), "e7e8r");
    commoner_promotion_letter = 'n';
}
