// The tuner: its data lines, generating and reading games, the fit, and the weights file it writes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>

#include "tests/support/test_support.h"
#include "tools/tuner/tuner.h"

static const char good_line[] = "4k3/8/8/3P4/8/8/8/4K3 w - - 0 1 | 1 | 250 | s1g0";

static std::string WriteScratch(const std::string& name, const std::string& text) {
    const std::string path = testing::TempDir() + name;
    std::ofstream(path) << text;
    return path;
}

TEST(TunerTest, DataLinesReadBackAsWritten) {
    Sample sample;
    std::string why;
    ASSERT_TRUE(ParseSample(good_line, &sample, &why)) << why;
    EXPECT_EQ(sample.result, 1.0);
    EXPECT_EQ(sample.score, 250);
    EXPECT_EQ(SampleLine(sample), good_line);
}

struct BadLine {
    const char* line;
    const char* why;  // a part of the reason given
};
static const BadLine bad_lines[] = {
    {"4k3/8/8/3P4/8/8/8/4K3 w - - 0 1 | 1 | 250", "four fields"},
    {"4k3/8/8/3P4/8/8/8/4K3 w - - 0 1 | 1 | 250 | s1g0 | extra", "four fields"},
    {"4k3/8/8/3P4/8/8/8 w - - 0 1 | 1 | 250 | s1g0", "bad FEN"},
    {"4k3/8/8/3P4/8/8/8/4K3 w - - 0 1 | 1-0 | 250 | s1g0", "result"},
    {"4k3/8/8/3P4/8/8/8/4K3 w - - 0 1 | 0.7 | 250 | s1g0", "result"},
    {"4k3/8/8/3P4/8/8/8/4K3 w - - 0 1 | 1 | 2.5 | s1g0", "score"},
    {"4k3/8/8/3P4/8/8/8/4K3 w - - 0 1 | 1 | | s1g0", "score"},
    {"4k3/8/8/3P4/8/8/8/4K3 w - - 0 1 | 1 | 250 | s1 g0", "game"},
};

TEST(TunerTest, MalformedLineIsRefusedWithItsNumber) {
    for (const BadLine& bad : bad_lines) {
        const std::string path = WriteScratch("bad.txt", std::string(good_line) + "\n# a comment\n" + bad.line + "\n");
        std::vector<Sample> samples;
        std::string why;
        EXPECT_FALSE(ReadSamples(path, &samples, &why)) << bad.line;
        EXPECT_NE(why.find("bad.txt:3: "), std::string::npos) << why;
        EXPECT_NE(why.find(bad.why), std::string::npos) << why;
    }
}

TEST(TunerTest, RepeatedPositionsCountOnce) {
    const std::string other = "4k3/8/8/3P4/8/8/8/4K3 w - - 7 30 | 0 | -20 | s1g1";
    const std::string path = WriteScratch("twice.txt", std::string(good_line) + "\n" + other + "\n");
    std::vector<Sample> samples;
    std::string why;
    ASSERT_TRUE(ReadSamples(path, &samples, &why)) << why;
    ASSERT_EQ(samples.size(), 1u);
    EXPECT_EQ(samples[0].game, "s1g0");
}

// Every line the generator writes reads back, past the opening, not in check, at most per_game a game.
static void ExpectGoodData(const std::string& path, const GenerateOptions& options, int games) {
    std::ifstream file(path);
    std::map<std::string, int> per_game;
    std::map<std::string, double> result_of;
    for (std::string line; std::getline(file, line);) {
        Sample sample;
        std::string why;
        ASSERT_TRUE(ParseSample(line, &sample, &why)) << line << ": " << why;
        ASSERT_TRUE(SetUpSample(sample.fen, &why)) << why;
        EXPECT_FALSE(InCheck(side_to_move)) << line;
        EXPECT_LE(++per_game[sample.game], options.per_game) << line;
        if (result_of.count(sample.game)) {
            EXPECT_EQ(result_of[sample.game], sample.result) << line;
        }
        result_of[sample.game] = sample.result;
    }
    EXPECT_GT(per_game.size(), 0u);
    EXPECT_LE(int(per_game.size()), games);
    NewGame(1);
}

TEST(TunerTest, SelfPlayWritesLabelledQuietPositions) {
    GenerateOptions options;
    options.games = 3;
    options.nodes = 400;
    options.seed = 7;
    const std::string path = WriteScratch("selfplay.txt", "");
    ASSERT_EQ(GenerateGames(options, path), 3);
    ExpectGoodData(path, options, 3);
}

TEST(TunerTest, PgnGamesBecomeLabelledPositions) {
    GenerateOptions options;
    options.nodes = 100;
    options.per_game = 2;
    const std::string path = WriteScratch("pgn.txt", "");
    ASSERT_EQ(ReadPgnSamples(TestData("knightmate-games.pgn"), options, path), 199);
    ExpectGoodData(path, options, 199);
}

TEST(TunerTest, FitOnTheSampleLowersTheLoss) {
    std::vector<Sample> samples;
    std::string why;
    ASSERT_TRUE(ReadSamples(TestData("tuner-sample.txt"), &samples, &why)) << why;
    TraceSet train, held;
    ASSERT_TRUE(TracePositions(samples, &train, &held, &why)) << why;
    ASSERT_GT(held.positions.size(), 0u);
    TuneOptions options;
    options.epochs = 30;
    options.threads = 2;
    std::vector<FullWeight> fitted;
    double k = 0;
    FitResult result;
    const std::string output =
        CaptureOutput([&] { ASSERT_TRUE(FitWeights(train, held, options, &fitted, &k, &result, &why)) << why; });
    EXPECT_GT(k, 0.0005);
    EXPECT_LT(k, 0.05);
    EXPECT_LT(result.train_after, result.train_before) << output;
    EXPECT_NE(output.find("epoch 30: training loss"), std::string::npos) << output;
    NewGame(1);
}

TEST(TunerTest, UnknownGroupIsRefused) {
    TraceSet train, held;
    TuneOptions options;
    options.without = "pawns,no-such-group";
    std::vector<FullWeight> fitted;
    double k = 0;
    FitResult result;
    std::string why;
    EXPECT_FALSE(FitWeights(train, held, options, &fitted, &k, &result, &why));
    EXPECT_NE(why.find("no-such-group"), std::string::npos) << why;
}

static bool SameWeights(const std::vector<FullWeight>& weights) {
    for (int i = 0; i < FW_COUNT; ++i)
        if (weights[size_t(i)].mg != full_weights[i].mg || weights[size_t(i)].eg != full_weights[i].eg) return false;
    return true;
}

TEST(TunerTest, WeightsFileRoundTrips) {
    // The file the engine compiles reads back as the weights it has, and so does one the tuner writes.
    std::vector<FullWeight> weights;
    std::string why;
    ASSERT_TRUE(ReadWeightsFile(std::string(TEST_DATA_DIR) + "/../../eval/fullweights.cpp", &weights, &why)) << why;
    EXPECT_TRUE(SameWeights(weights));
    const std::string path = testing::TempDir() + "weights.cpp";
    ASSERT_TRUE(WriteWeightsFile(path, weights, "a note"));
    std::vector<FullWeight> again;
    ASSERT_TRUE(ReadWeightsFile(path, &again, &why)) << why;
    EXPECT_TRUE(SameWeights(again));
    // The square tables are laid out a rank a line, a1 first.
    std::ifstream file(path);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("// rank 8\n    // commoner square table"), std::string::npos);
    weights.pop_back();
    EXPECT_FALSE(WriteWeightsFile(path, weights, ""));
    EXPECT_FALSE(ReadWeightsFile(WriteScratch("short.cpp", "const FullWeight full_weights[FW_COUNT] = {{1, 2}};\n"),
                                 &again, &why));
    EXPECT_NE(why.find("1 weights"), std::string::npos) << why;
}
