// The learned evaluation: its accumulators kept move by move against a refresh, its integers
// against the trainer's floats, the vector path against the plain one, and the file it refuses.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "eval/eval.h"
#include "search/fullsearch.h"
#include "tests/support/test_support.h"

static const char TEST_NET[] = "nnue-test.nnue";

class NnueTest : public ::testing::Test {
  protected:
    void SetUp() override {
        NewGame(1);
        ASSERT_EQ(LoadNnue(TestData(TEST_NET).c_str()), nullptr);
    }
    void TearDown() override {
        SetNnueCode(NNUE_BEST);
        nnue_enabled = nnue_loaded = 0;
        NewGame(1);
    }
};

// The net's units of both sides; those beyond its width are never read.
static bool SameUnits(const NnueAccumulator& a, const NnueAccumulator& b) {
    const size_t size = sizeof(int16_t) * nnue_net.hidden;
    return !memcmp(a.units[0], b.units[0], size) && !memcmp(a.units[1], b.units[1], size);
}

// Starting points with every kind of special move close at hand: castling both ways, en passant,
// pawns a step from promotion with pieces to take on the last rank.
static const char* const walk_starts[] = {
    "rmbqkbmr/pppppppp/8/8/8/8/PPPPPPPP/RMBQKBMR w KQkq - 0 1",
    "r3k2r/pPpp1ppp/8/3Pp3/8/8/PpPP1PPP/R3K2R w KQkq e6 0 1",
    "1r1q1b1r/PPPk1PPP/8/8/8/8/ppp2ppp/1R1QKB1R b - - 0 1",
    "4k3/1P4P1/8/2pP4/8/8/1p4p1/4K3 w - c6 0 1",
};

struct WalkCounts {
    int castles = 0, en_passants = 0, captures = 0, passes = 0, promotions[8] = {}, rebuilt[2] = {};
};

// Plays random legal moves, special ones first as often as not, keeps an NnueStack as the search
// does, evaluates now and then, and checks each ready accumulator against a refresh.
static void RandomWalk(uint32_t seed, int plies, WalkCounts* counts) {
    static NnueStack stack;
    SeedRandom(seed);
    stack.Reset();
    std::vector<int> passed;
    for (int step = 0; step < plies; ++step) {
        if (!InCheck(side_to_move) && NextRandom() % 8 == 0) {
            MakeNullMove();
            stack.Passed(ply);
            passed.push_back(1);
            ++counts->passes;
        } else {
            GenerateMoves();
            std::vector<Move> legal, special;
            for (int i = first_move[ply]; i < move_end[ply]; ++i) {
                const Move move = move_list[i].move;
                if (!IsLegalMove(move)) continue;
                legal.push_back(move);
                if (move.flags() & (MOVE_CASTLE | MOVE_EN_PASSANT | MOVE_PROMOTE | MOVE_CAPTURE))
                    special.push_back(move);
            }
            if (legal.empty()) break;
            const std::vector<Move>& pool = !special.empty() && NextRandom() % 2 ? special : legal;
            const Move move = pool[size_t(NextRandom()) % pool.size()];
            ASSERT_TRUE(MakeMove(move));
            stack.Moved(ply);
            passed.push_back(0);
            for (int colour = 0; colour < 2; ++colour)
                counts->rebuilt[colour] += stack.deltas[ply].rebuilt >> colour & 1;
            if (move.flags() & MOVE_CASTLE) ++counts->castles;
            if (move.flags() & MOVE_EN_PASSANT) ++counts->en_passants;
            if (move.flags() & MOVE_CAPTURE) ++counts->captures;
            if (move.flags() & MOVE_PROMOTE) ++counts->promotions[move.promote()];
        }
        if (NextRandom() % 3 == 0) {
            const int score = stack.Evaluate(ply);
            NnueAccumulator fresh;
            RefreshAccumulator(&fresh);
            ASSERT_TRUE(SameUnits(stack.accumulators[ply], fresh)) << "seed " << seed << " ply " << ply;
            ASSERT_EQ(score, NnueEvaluate()) << "seed " << seed << " ply " << ply;
        }
    }
    for (size_t i = passed.size(); i-- > 0;) passed[i] ? TakeBackNullMove() : TakeBack();
}

TEST_F(NnueTest, IncrementalUpdateMatchesRefresh) {
    WalkCounts counts;
    for (uint32_t seed = 1; seed <= 400; ++seed) {
        const char* start = walk_starts[seed % (sizeof(walk_starts) / sizeof(walk_starts[0]))];
        ASSERT_TRUE(SetUpFen(start)) << start;
        RandomWalk(seed, 24, &counts);
        if (HasFatalFailure()) return;
    }
    EXPECT_GT(counts.castles, 0) << "castling";
    EXPECT_GT(counts.en_passants, 0) << "en passant";
    EXPECT_GT(counts.captures, 0) << "captures";
    EXPECT_GT(counts.passes, 0) << "null moves";
    for (int piece : {COMMONER, BISHOP, ROOK, QUEEN})
        EXPECT_GT(counts.promotions[piece], 0) << "promotion to " << piece;
}

struct TrainerCase {
    std::string fen;
    double score;
};

static std::vector<TrainerCase> TrainerCases() {
    std::vector<TrainerCase> cases;
    std::ifstream in(TestData("nnue-positions.txt"));
    std::string text;
    while (std::getline(in, text)) {
        if (text.empty() || text[0] == '#') continue;
        const size_t cut = text.find(" ; ");
        cases.push_back({text.substr(0, cut), atof(text.c_str() + cut + 3)});
    }
    return cases;
}

TEST_F(NnueTest, IntegersFollowTheTrainersFloats) {
    const std::vector<TrainerCase> cases = TrainerCases();
    ASSERT_GE(cases.size(), size_t(100));
    for (const TrainerCase& c : cases) {
        ASSERT_TRUE(SetUpFen(c.fen)) << c.fen;
        EXPECT_LE(std::fabs(NnueEvaluate() - c.score), 1.0) << c.fen;
    }
}

TEST_F(NnueTest, VectorAndPlainPathsAgree) {
    if (!SetNnueCode(NNUE_AVX2)) GTEST_SKIP() << "no AVX2 here";
    for (const TrainerCase& c : TrainerCases()) {
        ASSERT_TRUE(SetUpFen(c.fen));
        NnueAccumulator vector_units, plain_units, vector_child, plain_child;
        SetNnueCode(NNUE_AVX2);
        RefreshAccumulator(&vector_units);
        const int vector_score = NnueOutput(vector_units, side_to_move);
        SetNnueCode(NNUE_PLAIN);
        RefreshAccumulator(&plain_units);
        EXPECT_TRUE(SameUnits(vector_units, plain_units)) << c.fen;
        EXPECT_EQ(NnueOutput(plain_units, side_to_move), vector_score) << c.fen;
        // And one move on, through the update rather than the refresh.
        GenerateMoves();
        for (int i = first_move[0]; i < move_end[0]; ++i) {
            if (!MakeMove(move_list[i].move)) continue;
            NnueDelta delta;
            NoteNnueMove(&delta);
            SetNnueCode(NNUE_AVX2);
            ApplyNnueDelta(vector_units, delta, &vector_child);
            SetNnueCode(NNUE_PLAIN);
            ApplyNnueDelta(plain_units, delta, &plain_child);
            TakeBack();
            EXPECT_TRUE(SameUnits(vector_child, plain_child)) << c.fen << " " << MoveToText(move_list[i].move);
            break;
        }
    }
}

// Every unit of the widest net at the top and every output weight at an end: the sum passes int32,
// and both paths still give it exactly.
TEST_F(NnueTest, OutputSumBeyondInt32IsExactOnBothPaths) {
    nnue_net.hidden = NNUE_MAX_HIDDEN;
    memset(nnue_net.feature_weights, 0, sizeof(nnue_net.feature_weights));
    for (int16_t& bias : nnue_net.feature_bias) bias = NNUE_QA;
    nnue_net.output_bias = 0;
    for (const int weight : {32767, -32768}) {
        for (auto& side : nnue_net.output_weights)
            for (int16_t& w : side) w = int16_t(weight);
        const int64_t sum = int64_t(2) * NNUE_MAX_HIDDEN * NNUE_QA * weight;
        const int expected = int(sum * NNUE_SCALE / (NNUE_QA * NNUE_QB));
        for (const NnueCode code : {NNUE_PLAIN, NNUE_AVX2}) {
            if (!SetNnueCode(code)) continue;
            EXPECT_EQ(NnueEvaluate(), expected) << "weights " << weight << ", code " << code;
        }
    }
    ASSERT_EQ(LoadNnue(TestData(TEST_NET).c_str()), nullptr);
}

// Each trainer position and its colour-flipped twin score alike with the net in use.
static void ExpectFlippedTwinsScoreAlike(const std::vector<TrainerCase>& cases) {
    for (const TrainerCase& c : cases) {
        ASSERT_TRUE(SetUpFen(c.fen));
        const int score = NnueEvaluate();
        Position position;
        PositionFromBoard(&position);
        FlipPosition(&position);
        NewGame(1);
        PlacePosition(position);
        EXPECT_EQ(NnueEvaluate(), score) << "colours flipped, " << c.fen;
    }
}

TEST_F(NnueTest, ColourFlippedPositionScoresAlike) { ExpectFlippedTwinsScoreAlike(TrainerCases()); }

static std::string ReadBytes(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

struct DamageCase {
    const char* what;
    std::string (*damage)(std::string bytes);
    const char* why;
};
static const DamageCase damage_cases[] = {
    {"an empty file", [](std::string) { return std::string(); }, "not a network file of this engine"},
    {"another magic", [](std::string b) { return b.replace(0, 8, "NOTANNET"); }, "not a network file of this engine"},
    {"a hidden size the vector code cannot take", [](std::string b) { return b.replace(8, 1, 1, char(b[8] + 1)); },
     "a network of another shape"},
    {"more hidden units than the widest net",
     [](std::string b) { return b.replace(8, 4, std::string("\x10\x02\0\0", 4)); }, "a network of another shape"},
    {"cut short", [](std::string b) { return b.substr(0, b.size() - 100); }, "the file is cut short"},
    {"a byte too many", [](std::string b) { return b + '\0'; }, "the file is longer than a network"},
    {"a weight changed", [](std::string b) { return b.replace(1000, 1, 1, char(b[1000] ^ 1)); }, "the file is damaged"},
};

TEST_F(NnueTest, DamagedFilesAreRefusedAndTheNetKept) {
    const std::string good = ReadBytes(TestData(TEST_NET));
    ASSERT_TRUE(SetUpFen(walk_starts[1]));
    const int score = NnueEvaluate();
    const std::string name = "nnue-damaged.nnue";
    for (const DamageCase& c : damage_cases) {
        std::ofstream(name, std::ios::binary) << c.damage(good);
        const char* why = LoadNnue(name.c_str());
        ASSERT_NE(why, nullptr) << c.what;
        EXPECT_STREQ(why, c.why) << c.what;
        EXPECT_EQ(NnueEvaluate(), score) << c.what << " left the net as it was";
    }
    remove(name.c_str());
    // Anything but a regular file is refused at once: a FIFO nobody writes to would block for ever.
    const std::string fifo = "nnue-fifo.nnue";
    remove(fifo.c_str());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const char* other : {fifo.c_str(), ".", "/dev/null"}) {
        EXPECT_STREQ(LoadNnue(other), "not a regular file") << other;
        EXPECT_EQ(NnueEvaluate(), score) << other << " left the net as it was";
    }
    remove(fifo.c_str());
    EXPECT_STREQ(LoadNnue("no-such-file.nnue"), "the file cannot be opened");
    EXPECT_STREQ(LoadNnue(""), "no network file was found beside the engine");
}

// Through the options as both protocols set them, then a search with it on one thread and on two:
// the test build checks every accumulator the search evaluates against a refresh.
TEST_F(NnueTest, OptionsSwitchTheSearchToTheNet) {
    const FullOption* file = FindFullOption("EvalFile");
    const FullOption* use = FindFullOption("Use NNUE");
    ASSERT_TRUE(file && use);
    // As a fresh engine with no net beside it: asked for first, the net comes with the file. An
    // earlier test may have left a net in use and its name behind.
    nnue_loaded = nnue_enabled = 0;
    full_settings.net_file.clear();
    EXPECT_NE(use->set("true"), nullptr);
    EXPECT_EQ(nnue_enabled, 0);
    ASSERT_EQ(file->set(TestData(TEST_NET).c_str()), nullptr);
    EXPECT_EQ(nnue_enabled, 1) << "Use NNUE before EvalFile";
    EXPECT_STREQ(file->set("no-such-file.nnue"), "the file cannot be opened");
    ASSERT_EQ(file->set(TestData(TEST_NET).c_str()), nullptr);
    EXPECT_STREQ(use->set("maybe"), "not true or false");
    int64_t nodes[2][2] = {};
    for (int learned = 0; learned < 2; ++learned) {
        ASSERT_EQ(use->set(learned ? "true" : "false"), nullptr);
        EXPECT_EQ(nnue_enabled, learned);
        for (int threads = 1; threads <= 2; ++threads) {
            SetFullThreads(threads);
            FullNewGame();
            ASSERT_TRUE(SetUpFen(walk_starts[1]));
            FullLimits limits;
            limits.depth = 7;
            const Move best = FullThink(limits, FullHooks{}).move;
            EXPECT_TRUE(IsLegalMove(best)) << "net " << learned << ", threads " << threads;
            nodes[learned][threads - 1] = FullNodes();
        }
    }
    SetFullThreads(1);
    ASSERT_EQ(use->set("false"), nullptr);
    EXPECT_NE(nodes[0][0], nodes[1][0]) << "the net searched the tree the fitted evaluation searched";
}

// ---- nets with buckets ----

static uint32_t Fnv1a(const std::string& bytes) {
    uint32_t hash = 2166136261u;
    for (const char c : bytes) hash = (hash ^ uint8_t(c)) * 16777619u;
    return hash;
}

static void PutWord(std::string* bytes, uint32_t word) {
    for (int shift = 0; shift < 32; shift += 8) bytes->push_back(char(word >> shift & 0xFF));
}

static uint32_t ReadWordAt(const std::string& bytes, size_t at) {
    uint32_t word = 0;
    for (int i = 3; i >= 0; --i) word = word << 8 | uint8_t(bytes[at + i]);
    return word;
}

// The one-bucket test net widened to `hidden` units a side: each new unit repeats unit u % narrow
// in its weights and bias, and weighs `extra_output` in the output, so that with 0 the net
// scores as the narrow one.
static std::string WidenedNet(const std::string& narrow_net, uint32_t hidden, int16_t extra_output) {
    const uint32_t narrow = ReadWordAt(narrow_net, 8);
    const size_t unit = sizeof(int16_t);
    std::string bytes = narrow_net.substr(0, 8);
    PutWord(&bytes, hidden);
    PutWord(&bytes, NNUE_INPUTS);
    size_t at = 16;
    auto widen = [&](int16_t extra, bool copies) {  // one row of the narrow net into a row of the wide
        for (uint32_t h = 0; h < hidden; ++h) {
            if (h < narrow || copies)
                bytes += narrow_net.substr(at + h % narrow * unit, unit);
            else
                bytes += std::string{char(extra & 0xFF), char(extra >> 8 & 0xFF)};
        }
        at += narrow * unit;
    };
    for (int row = 0; row < NNUE_INPUTS + 1; ++row) widen(0, true);  // the rows, then the biases
    widen(extra_output, false);
    widen(extra_output, false);
    bytes += narrow_net.substr(at, 4);  // the output bias
    PutWord(&bytes, Fnv1a(bytes));
    return bytes;
}

// A net of the bucketed layout made from the test net: bucket b's row of feature f is the test
// net's row of feature (f + shift * b) % 768, so bucket 0 is the test net and shift 0 copies it.
static std::string BucketedNet(const std::string& one_bucket, int buckets, int shift) {
    const size_t row = ReadWordAt(one_bucket, 8) * sizeof(int16_t), weights = NNUE_INPUTS * row;
    std::string bytes = "OSTNNUE2" + one_bucket.substr(8, 8);
    PutWord(&bytes, uint32_t(buckets));
    for (int b = 0; b < buckets; ++b)
        for (int f = 0; f < NNUE_INPUTS; ++f) bytes += one_bucket.substr(16 + (f + shift * b) % NNUE_INPUTS * row, row);
    bytes += one_bucket.substr(16 + weights, one_bucket.size() - 4 - 16 - weights);
    PutWord(&bytes, Fnv1a(bytes));
    return bytes;
}

static const char* LoadNetBytes(const std::string& bytes) {
    // One file a test: ctest may run the tests that write it side by side.
    const std::string name =
        std::string("nnue-bucketed-") + testing::UnitTest::GetInstance()->current_test_info()->name() + ".nnue";
    std::ofstream(name, std::ios::binary) << bytes;
    const char* why = LoadNnue(name.c_str());
    remove(name.c_str());
    return why;
}

// The net in use's score of each trainer position.
static std::vector<int> NetScores(const std::vector<TrainerCase>& cases) {
    std::vector<int> scores;
    for (const TrainerCase& c : cases) {
        if (!SetUpFen(c.fen)) ADD_FAILURE() << c.fen;
        scores.push_back(NnueEvaluate());
    }
    return scores;
}

// A net of twice the units whose new units weigh nothing scores as the narrow one; once they do
// weigh, the two paths agree on its scores and its units follow the moves as a refresh sums them.
TEST_F(NnueTest, WiderNetsScoreByAllTheirUnits) {
    const std::vector<TrainerCase> cases = TrainerCases();
    const std::vector<int> scores = NetScores(cases);
    const std::string narrow = ReadBytes(TestData(TEST_NET));
    ASSERT_EQ(LoadNetBytes(WidenedNet(narrow, 2 * nnue_net.hidden, 0)), nullptr);
    EXPECT_EQ(nnue_net.hidden, NNUE_MAX_HIDDEN);
    EXPECT_EQ(NetScores(cases), scores);
    ASSERT_EQ(LoadNetBytes(WidenedNet(narrow, NNUE_MAX_HIDDEN, 300)), nullptr);
    const std::vector<int> wide = NetScores(cases);
    EXPECT_NE(wide, scores);
    if (SetNnueCode(NNUE_PLAIN)) {
        EXPECT_EQ(NetScores(cases), wide);
    }
    SetNnueCode(NNUE_BEST);
    WalkCounts counts;
    for (uint32_t seed = 1; seed <= 40 && !HasFatalFailure(); ++seed) {
        ASSERT_TRUE(SetUpFen(walk_starts[seed % (sizeof(walk_starts) / sizeof(walk_starts[0]))]));
        RandomWalk(seed, 24, &counts);
    }
    ASSERT_EQ(LoadNnue(TestData(TEST_NET).c_str()), nullptr);
}

TEST_F(NnueTest, BucketsOfTheSameWeightsScoreAsOneBucket) {
    const std::vector<TrainerCase> cases = TrainerCases();
    const std::vector<int> scores = NetScores(cases);
    const std::string one_bucket = ReadBytes(TestData(TEST_NET));
    for (int buckets = 1; buckets <= NNUE_MAX_BUCKETS; ++buckets) {
        ASSERT_EQ(LoadNetBytes(BucketedNet(one_bucket, buckets, 0)), nullptr) << buckets << " buckets";
        EXPECT_EQ(nnue_net.buckets, buckets);
        for (size_t i = 0; i < cases.size(); ++i) {
            ASSERT_TRUE(SetUpFen(cases[i].fen));
            EXPECT_EQ(NnueEvaluate(), scores[i]) << buckets << " buckets, " << cases[i].fen;
        }
    }
}

// Bucket 0 is the test net and the others are not: with two buckets, a position whose royal pieces
// both stand on their own first two ranks scores as the test net does, and the others mostly do not.
// With four, a position and its colour-flipped twin still score alike, and the search's lazy units
// follow the royal pieces across the buckets on both paths.
TEST_F(NnueTest, EachSidesBucketFollowsItsRoyalPiece) {
    const std::vector<TrainerCase> cases = TrainerCases();
    const std::vector<int> scores = NetScores(cases);
    const std::string one_bucket = ReadBytes(TestData(TEST_NET));
    ASSERT_EQ(LoadNetBytes(BucketedNet(one_bucket, 2, 97)), nullptr);
    int at_home = 0, differ = 0;
    for (size_t i = 0; i < cases.size(); ++i) {
        ASSERT_TRUE(SetUpFen(cases[i].fen));
        const int white = LowestSquare(piece_bits[WHITE][ROYAL]), black = LowestSquare(piece_bits[BLACK][ROYAL]);
        if (RankOf(white) <= 1 && RankOf(black) >= 6) {
            ++at_home;
            EXPECT_EQ(NnueEvaluate(), scores[i]) << cases[i].fen;
        } else {
            differ += NnueEvaluate() != scores[i];
        }
    }
    EXPECT_GT(at_home, 0);
    EXPECT_GT(differ, 0) << "the other bucket was never read";
    ASSERT_EQ(LoadNetBytes(BucketedNet(one_bucket, 4, 97)), nullptr);
    ExpectFlippedTwinsScoreAlike(cases);
    for (const NnueCode code : {NNUE_PLAIN, NNUE_AVX2}) {
        if (!SetNnueCode(code)) continue;
        WalkCounts counts;
        for (uint32_t seed = 1; seed <= 200; ++seed) {
            ASSERT_TRUE(SetUpFen(walk_starts[seed % (sizeof(walk_starts) / sizeof(walk_starts[0]))]));
            RandomWalk(seed, 24, &counts);
            if (HasFatalFailure()) return;
        }
        EXPECT_GT(counts.rebuilt[WHITE], 0) << "code " << code;
        EXPECT_GT(counts.rebuilt[BLACK], 0) << "code " << code;
    }
    // And a search, whose every evaluated accumulator the test build checks against a refresh.
    nnue_enabled = 1;
    FullNewGame();
    ASSERT_TRUE(SetUpFen(walk_starts[1]));
    FullLimits limits;
    limits.depth = 7;
    EXPECT_TRUE(IsLegalMove(FullThink(limits, FullHooks{}).move));
}

static std::string WithWord(std::string bytes, size_t at, uint32_t word) {
    std::string text;
    PutWord(&text, word);
    return bytes.replace(at, 4, text);
}

static const DamageCase bucketed_damage_cases[] = {
    {"no buckets", [](std::string b) { return WithWord(b, 16, 0); }, "a bucket count other than 1 to 4"},
    {"five buckets", [](std::string b) { return WithWord(b, 16, 5); }, "a bucket count other than 1 to 4"},
    {"a count that wraps the size", [](std::string b) { return WithWord(b, 16, 0x80000001u); },
     "a bucket count other than 1 to 4"},
    {"more buckets than it holds", [](std::string b) { return WithWord(b, 16, 4); }, "the file is cut short"},
    {"cut in the header", [](std::string b) { return b.substr(0, 18); }, "the file is cut short"},
    {"cut short", [](std::string b) { return b.substr(0, b.size() - 1); }, "the file is cut short"},
    {"a byte too many", [](std::string b) { return b + '\0'; }, "the file is longer than a network"},
    {"fewer buckets than it holds", [](std::string b) { return WithWord(b, 16, 2); },
     "the file is longer than a network"},
    {"a weight of the last bucket changed",
     [](std::string b) { return b.replace(b.size() - 2000, 1, 1, char(b[b.size() - 2000] ^ 1)); },
     "the file is damaged"},
};

TEST_F(NnueTest, DamagedBucketedFilesAreRefusedAndTheNetKept) {
    const std::string good = BucketedNet(ReadBytes(TestData(TEST_NET)), 3, 5);
    ASSERT_EQ(LoadNetBytes(good), nullptr);
    ASSERT_TRUE(SetUpFen(walk_starts[1]));
    PlayMoves("e1d3 e8d6");  // both royal pieces out of bucket 0
    const int score = NnueEvaluate();
    for (const DamageCase& c : bucketed_damage_cases) {
        EXPECT_STREQ(LoadNetBytes(c.damage(good)), c.why) << c.what;
        EXPECT_EQ(nnue_net.buckets, 3) << c.what;
        EXPECT_EQ(NnueEvaluate(), score) << c.what << " left the net as it was";
    }
}

// The trainer keeps its own copy of the tables: both must say the same, and this one is pinned.
TEST_F(NnueTest, BucketTablesArePinnedAndTheTrainerAgrees) {
    static const char* const pinned[NNUE_MAX_BUCKETS] = {
        "00000000 00000000 00000000 00000000 00000000 00000000 00000000 00000000",
        "00000000 00000000 11111111 11111111 11111111 11111111 11111111 11111111",
        "00001111 00001111 22222222 22222222 22222222 22222222 22222222 22222222",
        "00001111 00001111 22223333 22223333 22223333 22223333 22223333 22223333",
    };
    const std::string trainer = ReadWhole(TestData("../../tools/nnue/train.py"));
    const size_t start = trainer.find("BUCKET_TABLES = [");
    ASSERT_NE(start, std::string::npos) << "the trainer's tables";
    const size_t end = trainer.find("\n]", start);
    std::istringstream section(trainer.substr(start, end - start));
    std::vector<std::string> trainer_tables(1);
    std::string text;
    while (section >> text)  // every rank as a quoted run of eight digits, rank 1 first
        if (text.size() == 10 && text[0] == '"' && text[9] == '"') {
            if (trainer_tables.back().size() == 71) trainer_tables.emplace_back();
            trainer_tables.back() += (trainer_tables.back().empty() ? "" : " ") + text.substr(1, 8);
        }
    ASSERT_EQ(trainer_tables.size(), size_t(NNUE_MAX_BUCKETS));
    for (int b = 0; b < NNUE_MAX_BUCKETS; ++b) {
        std::string engine;
        for (int square = 0; square < 64; ++square)
            engine += (square && square % 8 == 0 ? " " : "") + std::to_string(nnue_bucket_tables[b][square]);
        EXPECT_EQ(engine, pinned[b]) << b + 1 << " buckets";
        EXPECT_EQ(trainer_tables[b], engine) << b + 1 << " buckets in the trainer";
    }
}
