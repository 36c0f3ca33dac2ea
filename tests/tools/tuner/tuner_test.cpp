// The tuner: its data lines, generating and reading games, the fit, and the weights file it writes.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>

#include "tests/support/test_support.h"
#include "tools/nnue/record.h"
#include "tools/tuner/tuner.h"

// Tests the tuner's functions in turn (data lines, game sources, the fit, the weights file) and
// then the program, run through RunCommand with good and bad command lines. Data moves through
// text files: a generator or reader of games writes sample lines, ExpectGoodData checks them, and
// ReadSamples loads them for the fit. The engine's board and side to move are globals shared by
// the tests in a process, so those that set up positions call NewGame(1) to put them back. The
// line here has the four fields of a sample: position, result, score and game.
static const char good_line[] = "4k3/8/8/3P4/8/8/8/4K3 w - - 0 1 | 1 | 250 | s1g0";

// An empty text still creates the file and empties an old one; the tests whose output is appended
// to count on that.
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
    // The text must match exactly, so the result 1.0 has to be written as "1".
    EXPECT_EQ(SampleLine(sample), good_line);
}

struct BadLine {
    const char* line;
    const char* why;  // a part of the reason given
};
// Each line is good_line with one thing spoilt: a field missing or added, a board of seven ranks,
// a result or score in the wrong form, a space inside the game's name.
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
    // The same pieces and side to move as good_line, with other move counters, result and score.
    // The counters do not make it a new position, and the first line read is the one kept.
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
        // An ASSERT needs a function that returns nothing and leaves only this helper; the calling
        // test goes on after it.
        ASSERT_TRUE(ParseSample(line, &sample, &why)) << line << ": " << why;
        // Puts the position on the engine's global board, which InCheck then looks at; the two
        // calls must stay in this order.
        ASSERT_TRUE(SetUpSample(sample.fen, &why)) << why;
        EXPECT_FALSE(InCheck(side_to_move)) << line;
        // Counted before it is compared: with a limit of 2, the third line of a game fails.
        EXPECT_LE(++per_game[sample.game], options.per_game) << line;
        // Asked first because operator[] would add a missing game with the result 0.0, and a
        // game's first line would be compared with that.
        if (result_of.count(sample.game)) {
            EXPECT_EQ(result_of[sample.game], sample.result) << line;
        }
        result_of[sample.game] = sample.result;
    }
    EXPECT_GT(per_game.size(), 0u);
    // Only an upper bound, since a game may give no position that is fit to write.
    EXPECT_LE(int(per_game.size()), games);
    // The last sample is still on the shared board; later tests begin from the start position
    // again.
    NewGame(1);
}

TEST(TunerTest, SelfPlayWritesLabelledQuietPositions) {
    GenerateOptions options;
    options.games = 3;
    options.nodes = 400;
    options.seed = 7;
    // Emptied beforehand, as lines left by an earlier run would be appended to and counted among
    // the games.
    const std::string path = WriteScratch("selfplay.txt", "");
    // The return value counts games, not lines.
    ASSERT_EQ(GenerateGames(options, path), 3);
    ExpectGoodData(path, options, 3);
}

TEST(TunerTest, SelfPlayCutsATornLineBeforeItAppends) {
    GenerateOptions options;
    options.games = 1;
    options.nodes = 60;
    // A line of an earlier run, then one that run died writing.
    const std::string kept = "4k3/8/8/3P4/8/8/8/4K3 w - - 0 1 | 1 | 250 | earlier";
    // The second line ends without a game field or a newline. If it were left, the first new line
    // would be joined to it and would not parse.
    const std::string path = WriteScratch("torn.txt", kept + "\n4k3/8/8/3P4/8/8/8/4K3 w - - 0 1 | 1 |");
    ASSERT_EQ(GenerateGames(options, path), 1);
    // Two games: the one named "earlier" and the one played now.
    ExpectGoodData(path, options, 2);
    std::ifstream file(path);
    std::string first;
    std::getline(file, first);
    EXPECT_EQ(first, kept);
}

TEST(TunerTest, PgnGamesBecomeLabelledPositions) {
    GenerateOptions options;
    options.nodes = 100;
    options.per_game = 2;
    const std::string path = WriteScratch("pgn.txt", "");
    // The file holds 199 games, and the return value counts them all; per_game limits the lines
    // written for each, not the games.
    ASSERT_EQ(ReadPgnSamples(TestData("knightmate-games.pgn"), options, path), 199);
    ExpectGoodData(path, options, 199);
}

TEST(TunerTest, TheNetsRecordsBecomeLabelledPositions) {
    // Two games of the start position: plies that fall again begin the second game. The first is
    // White's win with White to move, the second Black's with Black to move; the opening ply is skipped.
    NewGame(1);
    // Built with an explicit length, so the magic is copied in full and not as a string that ends
    // at a zero byte.
    std::string bytes(PACKED_MAGIC, sizeof(PACKED_MAGIC));
    // The pieces are the start position each time; only the side to move, score, ply and result
    // differ. A result of 2 is a win for White and 0 one for Black, read back below as 1.0 and
    // 0.0.
    auto add = [&](int side, int score, int ply, int result) {
        const PackedRecord record = PackRecord(board, side, score, ply, result);
        bytes.append(reinterpret_cast<const char*>(&record), sizeof(record));
    };
    // Ply 3 lies below skip_plies, so this record must not come through; its score of 300 would
    // give it away.
    add(WHITE, 300, 3, 2);
    add(WHITE, 30, 20, 2);
    add(WHITE, 31, 21, 2);
    // The ply falls from 21 to 18, which begins the second game. The score of 40 is from the side
    // to move, Black, and so becomes -40.
    add(BLACK, 40, 18, 0);
    const std::string data = WriteScratch("records.bin", bytes);
    GenerateOptions options;
    options.skip_plies = 16;
    const std::string path = WriteScratch("records.txt", "");
    ASSERT_EQ(ReadRecordSamples(data, options, path), 2);
    ExpectGoodData(path, options, 2);
    std::vector<Sample> samples;
    std::string why;
    ASSERT_TRUE(ReadSamples(path, &samples, &why)) << why;
    ASSERT_EQ(samples.size(), 2u) << ReadWhole(path);  // the first game's two records are one position
    EXPECT_EQ(samples[0].result, 1.0);
    // The records at plies 20 and 21 are the same position, and the test leaves open which of them
    // is kept.
    EXPECT_TRUE(samples[0].score == 30 || samples[0].score == 31) << samples[0].score;
    EXPECT_EQ(samples[1].result, 0.0);
    EXPECT_EQ(samples[1].score, -40);  // from White's side
    EXPECT_NE(samples[0].game, samples[1].game);
}

TEST(TunerTest, FitOnTheSampleLowersTheLoss) {
    std::vector<Sample> samples;
    std::string why;
    ASSERT_TRUE(ReadSamples(TestData("tuner-sample.txt"), &samples, &why)) << why;
    TraceSet train, held;
    ASSERT_TRUE(TracePositions(samples, &train, &held, &why)) << why;
    // Without held-out positions the split would go untested, so the test stops here.
    ASSERT_GT(held.positions.size(), 0u);
    TuneOptions options;
    options.epochs = 30;
    options.threads = 2;
    std::vector<FullWeight> fitted;
    double k = 0;
    FitResult result;
    // The ASSERT leaves only the lambda, which returns nothing; the checks after it still run.
    const std::string output =
        CaptureOutput([&] { ASSERT_TRUE(FitWeights(train, held, options, &fitted, &k, &result, &why)) << why; });
    // A loose range: it catches a k that shrinks to nothing or runs away without tying the test to
    // the sample's exact value.
    EXPECT_GT(k, 0.0005);
    EXPECT_LT(k, 0.05);
    EXPECT_LT(result.train_after, result.train_before) << output;
    // The last epoch has to be reported, and its number shows that all 30 were run.
    EXPECT_NE(output.find("epoch 30: training loss"), std::string::npos) << output;
    NewGame(1);
}

TEST(TunerTest, UnknownGroupIsRefused) {
    TraceSet train, held;
    TuneOptions options;
    // One name is meant to be known and one is not. The trace sets are empty, so the refusal must
    // come from the names and must tell which one is wrong.
    options.without = "pawns,no-such-group";
    std::vector<FullWeight> fitted;
    double k = 0;
    FitResult result;
    std::string why;
    EXPECT_FALSE(FitWeights(train, held, options, &fitted, &k, &result, &why));
    EXPECT_NE(why.find("no-such-group"), std::string::npos) << why;
}

// Compares with the table compiled into the engine. The vector must hold at least FW_COUNT
// weights, as the index is not checked; ReadWeightsFile refuses a shorter list.
static bool SameWeights(const std::vector<FullWeight>& weights) {
    for (int i = 0; i < FW_COUNT; ++i)
        if (weights[size_t(i)].mg != full_weights[i].mg || weights[size_t(i)].eg != full_weights[i].eg) return false;
    return true;
}

TEST(TunerTest, WeightsFileRoundTrips) {
    // The file the engine compiles reads back as the weights it has, and so does one the tuner writes.
    std::vector<FullWeight> weights;
    std::string note, why;
    ASSERT_TRUE(ReadWeightsFile(std::string(TEST_DATA_DIR) + "/../../eval/fullweights.cpp", &weights, &note, &why))
        << why;
    EXPECT_TRUE(SameWeights(weights));
    const std::string path = testing::TempDir() + "weights.cpp";
    ASSERT_TRUE(WriteWeightsFile(path, weights, "a note", &why)) << why;
    std::vector<FullWeight> again;
    ASSERT_TRUE(ReadWeightsFile(path, &again, &note, &why)) << why;
    EXPECT_TRUE(SameWeights(again));
    // The note goes into the file with the weights and must come out unchanged.
    EXPECT_EQ(note, "a note");
    // The square tables are laid out a rank a line, a1 first.
    std::ifstream file(path);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // With a1 first, the line of rank 8 closes a table, so the next table's heading must follow
    // straight after it.
    EXPECT_NE(text.find("// rank 8\n    // commoner square table"), std::string::npos);
    // One weight short of FW_COUNT: the writer has to refuse it rather than write a table that
    // does not fill the array.
    weights.pop_back();
    EXPECT_FALSE(WriteWeightsFile(path, weights, "", &why));
    EXPECT_FALSE(ReadWeightsFile(WriteScratch("short.cpp", "const FullWeight full_weights[FW_COUNT] = {{1, 2}};\n"),
                                 &again, &note, &why));
    EXPECT_NE(why.find("1 weights"), std::string::npos) << why;
}

TEST(TunerTest, TheTreesWeightsAreWhatTheWriterWrites) {
    // Read and written again, the engine's file comes back byte for byte: nothing but the tuner
    // lays it out. On a mismatch the writer's text is left in the scratch folder to take over.
    const std::string tree_name = std::string(TEST_DATA_DIR) + "/../../eval/fullweights.cpp";
    std::vector<FullWeight> weights;
    std::string note, why;
    ASSERT_TRUE(ReadWeightsFile(tree_name, &weights, &note, &why)) << why;
    std::ifstream file(tree_name);
    const std::string tree((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The note just read is passed back in, since the comparison covers the whole file and not
    // only the numbers.
    const std::string written = WeightsFileText(weights, note);
    if (written != tree) WriteScratch("fullweights.cpp", written);
    EXPECT_EQ(written, tree) << "the writer's text is in " << testing::TempDir() << "fullweights.cpp";
    EXPECT_NE(tree.find("// clang-format off\nconst FullWeight full_weights"), std::string::npos);
    EXPECT_NE(tree.find("};\n// clang-format on\n"), std::string::npos);
}

TEST(TunerTest, EveryWeightBelongsToOneRowAndOneGroup) {
    int next = 0;
    for (const FullWeightRow& row : full_weight_rows) {
        // Each row must begin where the last one ended: after a row with first 0 and count 5 the
        // next has to begin at 5. Starting at 0 and ending at FW_COUNT, this leaves no gap and no
        // overlap.
        EXPECT_EQ(row.first, next) << row.name;
        next = row.first + row.count;
        const FullWeightGroup& group = full_weight_groups[row.group];
        // A row must lie wholly inside its group, or leaving a group out of the fit could split
        // the row.
        EXPECT_GE(row.first, group.first) << row.name;
        EXPECT_LE(row.first + row.count, group.first + group.count) << row.name;
    }
    EXPECT_EQ(next, FW_COUNT);
}

struct BadCommand {
    const char* arguments;  // DATA names a good data file, EMPTY an empty one, DIR a folder
    int exit_code;
    const char* message;  // a part of what the error stream says
};
// Exit code 2 mostly means that the line itself is wrong, 1 that a file or its contents are. The
// same clash differs by command: pgn and records give 2 for writing onto their input, tune gives
// 1.
static const BadCommand bad_commands[] = {
    {"tune --data DATA --threads 0", 2, "--threads takes a whole number from 1 to 256, not '0'"},
    {"tune --data DATA --threads -1", 2, "--threads takes a whole number from 1 to 256, not '-1'"},
    {"tune --data DATA --threads 2x", 2, "not '2x'"},
    {"tune --data DATA --rate nan", 2, "--rate takes a number above 0 to 1000, not 'nan'"},
    {"tune --data DATA --rate inf", 2, "--rate takes a number above 0 to 1000, not 'inf'"},
    {"tune --data DATA --rate 0", 2, "--rate takes a number above 0"},
    {"tune --data DATA --lambda nan", 2, "--lambda takes a number from 0 to 1, not 'nan'"},
    {"tune --data DATA --lambda 1.5", 2, "--lambda takes a number from 0 to 1, not '1.5'"},
    {"tune --data DATA --epochs 0", 2, "--epochs takes a whole number from 1"},
    {"tune --data DATA --epochs", 2, "--epochs needs a value"},
    {"tune --data DATA --bogus 1", 2, "unknown option --bogus"},
    {"tune", 2, "tune needs --data FILE"},
    {"fit --data DATA", 2, "unknown command fit"},
    {"", 2, "a command is needed"},
    {"generate --games 5", 2, "generate needs --out FILE"},
    {"generate --out OUT --games 0", 2, "--games takes a whole number from 1"},
    {"generate --out OUT --jobs 0", 2, "--jobs takes a whole number from 1 to 256"},
    {"generate --out OUT --seed -3", 2, "--seed takes a whole number from 0"},
    {"pgn --out OUT", 2, "pgn needs one or more files to read"},
    {"pgn --out DATA DATA", 2, "written onto its own input"},
    {"records --out OUT", 2, "records needs one or more files to read"},
    {"records --out DATA DATA", 2, "written onto its own input"},
    {"records --out OUT DATA", 1, "not a file of the net's data records"},
    {"records --out OUT DIR", 1, "not a regular file"},
    {"tune --data EMPTY", 1, "holds no positions"},
    {"tune --data DIR", 1, "not a regular file"},
    {"tune --data DATA --out DATA", 1, "would be written over the data"},
    {"generate --out DIR --games 1 --nodes 50", 1, "cannot write"},
};

static std::string Substitute(std::string text, const std::string& word, const std::string& by) {
    // Searches from the start until the word is gone, so the replacement must not contain the word
    // or the loop would not end.
    for (size_t at; (at = text.find(word)) != std::string::npos;) text.replace(at, word.size(), by);
    return text;
}

TEST(TunerTest, BadCommandLinesAreRefusedAndChangeNothing) {
    const std::string data = WriteScratch("cli-data.txt", std::string(good_line) + "\n");
    const std::string empty = WriteScratch("cli-empty.txt", "");
    const std::string folder = testing::TempDir() + "cli-folder";
    // The result is not looked at: a folder left by an earlier run serves as well.
    mkdir(folder.c_str(), 0755);
    const std::string out = testing::TempDir() + "cli-out.txt";
    for (const BadCommand& bad : bad_commands) {
        remove(out.c_str());
        // The placeholders are in capitals and the search minds case, so options such as --data
        // and --out stay as they are.
        std::string arguments = Substitute(bad.arguments, "EMPTY", empty);
        arguments = Substitute(Substitute(Substitute(arguments, "DATA", data), "DIR", folder), "OUT", out);
        const RunResult run = RunCommand(std::string(TUNER_PATH) + " " + arguments);
        EXPECT_EQ(run.exit_code, bad.exit_code) << bad.arguments << "\n" << run.err;
        EXPECT_NE(run.err.find(bad.message), std::string::npos) << bad.arguments << "\n" << run.err;
        // Some rows name the data file as the output too, so it is compared after each row and not
        // once at the end.
        EXPECT_EQ(ReadWhole(data), std::string(good_line) + "\n") << bad.arguments;
        EXPECT_EQ(ReadWhole(empty), "") << bad.arguments;
        EXPECT_EQ(access(out.c_str(), F_OK), -1) << bad.arguments;
    }
    const RunResult help = RunCommand(std::string(TUNER_PATH) + " --help");
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_NE(help.out.find("usage: ostrevanglen-tuner generate"), std::string::npos) << help.out;
}

TEST(TunerTest, JobsLeaveTheUsersFilesAloneAndCountWhatTheyWrote) {
    const std::string out = testing::TempDir() + "jobs.txt";
    remove(out.c_str());
    // These names are the output's own with a job number added, the ones that jobs might pick for
    // their parts. They belong to the user here and must survive the run.
    const std::string first = WriteScratch("jobs.txt.0", "mine\n"), second = WriteScratch("jobs.txt.1", "mine too\n");
    const RunResult run =
        RunCommand(std::string(TUNER_PATH) + " generate --out " + out + " --jobs 2 --games 2 --nodes 60 --seed 3");
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(ReadWhole(first), "mine\n");
    EXPECT_EQ(ReadWhole(second), "mine too\n");
    // The command gave no --per-game, so the default limit is the one to check against.
    GenerateOptions options;
    ExpectGoodData(out, options, 2);
    std::ifstream file(out);
    int lines = 0;
    for (std::string line; std::getline(file, line);) ++lines;
    // The count in the message must equal the lines in the joined file, so it has to add up what
    // both jobs wrote.
    EXPECT_NE(run.out.find("2 games, " + std::to_string(lines) + " positions written to " + out), std::string::npos)
        << run.out;
    // Two games over two jobs leave one for each, hence "1 of 1".
    EXPECT_NE(run.err.find("job 1: 1 of 1 games"), std::string::npos) << run.err;
}

TEST(TunerTest, AFailedWriteIsAnErrorAndTheWeightsStayWhole) {
    // A file that may grow no further than 512 bytes stands for a full disk.
    const std::string limit = "ulimit -f 1; trap '' XFSZ; ";
    const std::string out = testing::TempDir() + "limited.txt";
    remove(out.c_str());
    // A line like good_line takes about 50 bytes, so some ten lines reach the limit, far fewer
    // than 20 games of up to 10 positions can give.
    const RunResult generate =
        RunCommand(limit + TUNER_PATH + " generate --out " + out + " --games 20 --nodes 60 --per-game 10");
    EXPECT_EQ(generate.exit_code, 1) << generate.err;
    EXPECT_NE(generate.err.find("cannot write " + out), std::string::npos) << generate.err;
    // The weights file is written beside its name: a failure leaves the old one as it was.
    const std::string weights = WriteScratch("limited.cpp", "the old weights\n");
    // The same limit holds for this run, and the text of the full weight table does not fit in 512
    // bytes.
    const RunResult tune = RunCommand(limit + TUNER_PATH + " tune --data " + TestData("tuner-sample.txt") +
                                      " --epochs 1 --threads 1 --out " + weights);
    EXPECT_EQ(tune.exit_code, 1) << tune.err;
    EXPECT_NE(tune.err.find("cannot write " + weights), std::string::npos) << tune.err;
    EXPECT_EQ(ReadWhole(weights), "the old weights\n");
}
