// The engine room's choice of move: strict set-up, judging by the rules, move text, the book in
// play and the levels.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <set>
#include <string>
#include <thread>

#include "book/book.h"
#include "engine/engine.h"
#include "search/fullsearch.h"
#include "tests/support/test_support.h"

TEST(ChoiceTest, PositionsAreSetUpOrRefusedWithTheGameKept) {
    const struct {
        const char* fen;
        const char* fault;  // nullptr: accepted
        int rights;
        int ep;
    } cases[] = {
        {"rmbqkbmr/pppppppp/8/8/8/8/PPPPPPPP/RMBQKBMR w KQkq - 0 1", nullptr, 15, NO_SQUARE},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HAha - 0 1", nullptr, 15, NO_SQUARE},  // the rooks' files
        {"rmbqkbmr/pppp1ppp/8/4p3/8/8/PPPPPPPP/RMBQKBMR w KQkq e6 0 2", nullptr, 15, 44},
        {"rmbqkbmr/pppppppp/8/8/8/8/PPPPPPPP/RMBQKBMR w KQkq e6 0 1", nullptr, 15, NO_SQUARE},  // no pawn passed e6
        {"4k3/8/8/8/8/8/8/R3K3 w KQkq - 0 1", nullptr, CASTLE_WHITE_LONG,
         NO_SQUARE},  // rights the pieces cannot use go
        {"4k3/8/8/8/8/8/8/4K3 w - -", nullptr, 0, NO_SQUARE},  // counters may be left out
        {"4k3/8/8/8/8/8/8/4K3 x - - 0 1", "the side to move is not w or b", 0, 0},
        {"4k3/8/8/8/8/8/8/4K2 w - - 0 1", "a rank does not hold eight squares", 0, 0},
        {"4k3/8/8/8/8/8/8/4K3/8 w - - 0 1", "the board does not have eight ranks of eight squares", 0, 0},
        {"4k3/8/8/8/8/8/8/4X3 w - - 0 1", "an unknown piece letter", 0, 0},
        {"8/8/8/8/8/8/8/4K3 w - - 0 1", "each side needs one royal piece", 0, 0},
        {"4k3/8/8/8/8/8/8/3KK3 w - - 0 1", "each side needs one royal piece", 0, 0},
        {"4k2P/8/8/8/8/8/8/4K3 w - - 0 1", "a pawn stands on the first or last rank", 0, 0},
        {"4k3/8/5K2/8/8/8/8/8 w - - 0 1", "the side not to move is in check", 0, 0},  // a royal jump from f6
        {"4k3/8/8/8/8/8/8/4K3 w Z - 0 1", "unknown castling rights", 0, 0},
        {"4k3/8/8/8/8/8/8/4K3 w - z9 0 1", "the en-passant square is not a square", 0, 0},
        {"4k3/8/8/8/8/8/8/4K3 w - - -1 1", "the half-move clock is negative", 0, 0},
        {"", "the board does not have eight ranks of eight squares", 0, 0},
    };
    for (const auto& c : cases) {
        NewGame(1);
        PlayMoves("e2e4 e7e5");
        const Snapshot before = TakeSnapshot();
        const char* fault = SetUpFullPosition(c.fen);
        EXPECT_STREQ(fault, c.fault) << c.fen;
        EXPECT_EQ(board_key, ComputeBoardKey()) << c.fen;
        if (c.fault) {
            EXPECT_TRUE(TakeSnapshot() == before) << c.fen;
            continue;
        }
        EXPECT_EQ(castle_rights, c.rights) << c.fen;
        EXPECT_EQ(ep_square, c.ep) << c.fen;
    }
}

TEST(ChoiceTest, MovesAreReadAsFairyStockfishWritesThem) {
    SetUpFullPosition("4k3/1P6/8/8/8/8/8/R3K3 w Q - 0 1");
    const struct {
        const char* text;
        bool listed;
    } cases[] = {{"b7b8m", true},  {"b7b8n", true}, {"b7b8q", true},  {"b7b8", true}, {"b7b8k", false},
                 {"b7b8p", false}, {"e1c1", true},  {"a1a2m", false}, {"e1c", false}, {"i1a2", false}};
    for (const auto& c : cases) EXPECT_EQ(FindFullMove(c.text) >= 0, c.listed) << c.text;
    ASSERT_TRUE(PlayFullMove("b7b8m"));
    EXPECT_EQ(board[TextToSquare("b8")].piece, COMMONER);
}

TEST(ChoiceTest, TheBookIsProbedByItsRecordsAndOnlyForLegalMoves) {
    NewGame(1);
    const uint64_t start = board_key;
    std::string bytes = "[Book IO Version: 3.00]";
    const Move e4 = GeneratedMove("e2e4"), d4 = GeneratedMove("d2d4");
    const Move e5 = PackMove(TextToSquare("e7"), TextToSquare("e5"), 0, MOVE_PAWN | MOVE_DOUBLE_PUSH);
    for (int i = 0; i < 3; ++i) bytes += BookRecordBytes(start, e4.id);
    bytes += BookRecordBytes(start, d4.id);
    bytes += BookRecordBytes(start, e5.id);  // Black's move in White's position: never offered
    bytes += BookRecordBytes(start, 0);  // nor a record without a move
    const std::string name = testing::TempDir() + "ostrevanglen-play-book.bin";
    FILE* file = fopen(name.c_str(), "wb");
    fwrite(bytes.data(), 1, bytes.size(), file);
    fclose(file);
    ASSERT_EQ(LoadPlayBook(name.c_str()), nullptr);
    ASSERT_EQ(PlayBookSize(), 6);
    BookChoice choices[MAX_BOOK_CHOICES];
    ASSERT_EQ(PlayBookMoves(choices, MAX_BOOK_CHOICES), 2);
    EXPECT_EQ(choices[0].move, e4.id);
    EXPECT_EQ(choices[0].weight, 3);
    EXPECT_EQ(choices[1].weight, 1);
    int e4_chosen = 0;
    for (int i = 0; i < 400; ++i) {
        int weight = 0, total = 0;
        const uint32_t move = ChoosePlayBookMove(&weight, &total);
        EXPECT_EQ(total, 4);
        e4_chosen += move == e4.id;
    }
    EXPECT_GT(e4_chosen, 240);  // about three in four
    EXPECT_LT(e4_chosen, 360);
    PlayMoves("e2e4");
    EXPECT_EQ(PlayBookMoves(choices, MAX_BOOK_CHOICES), 0);
    EXPECT_STREQ(LoadPlayBook("/nonexistent/book.bin"), "no such file");
    EXPECT_STREQ(LoadPlayBook("/dev/null"), "not a regular file");
    EXPECT_EQ(PlayBookSize(), 6) << "a refused book keeps the old one";
    remove(name.c_str());
}

// A book move is played only if a short search finds it within a margin of the best: the pawn's
// step to g5 here leaves nothing to block the queen's check from h5, and she mates in three.
TEST(ChoiceTest, ABookMoveThatLosesIsPassedOver) {
    const int saved_book = full_settings.own_book;
    full_settings.own_book = 1;
    ResizeFullTable(1);
    NewGame(1);
    std::string bytes = "[Book IO Version: 3.00]";
    bytes += BookRecordBytes(board_key, GeneratedMove("e2e4").id);
    PlayMoves("e2e4 e8d6 c2c3 f7f6 d2d4 e7e6 e1c2 d6f7 f1d3");
    const Move blunder = GeneratedMove("g7g5");
    bytes += BookRecordBytes(board_key, blunder.id);
    const std::string name = testing::TempDir() + "ostrevanglen-vetted-book.bin";
    FILE* file = fopen(name.c_str(), "wb");
    fwrite(bytes.data(), 1, bytes.size(), file);
    fclose(file);
    ASSERT_EQ(LoadPlayBook(name.c_str()), nullptr);
    FullLimits limits;
    limits.depth = 6;
    FullChoice choice = ChooseFullMove(limits, FullHooks{});
    EXPECT_NE(choice.move.id, blunder.id);
    EXPECT_EQ(choice.book_total, 0) << "searched, not taken from the book";
    EXPECT_TRUE(IsListedMove(choice.move));
    NewGame(1);
    choice = ChooseFullMove(limits, FullHooks{});
    EXPECT_EQ(MoveToText(choice.move), std::string("e2e4"));
    EXPECT_EQ(choice.book_total, 1) << "a sound book move is played";
    ClearPlayBook();
    remove(name.c_str());
    full_settings.own_book = saved_book;
}

// What the searches of one choice did, as their polls see it: how often they looked, and the nodes
// of each search at its last look, added up (a count that drops is the next search).
static int choice_polls = 0;
static int64_t choice_nodes_seen = 0, search_nodes_seen = 0;
static int CountingPoll() {
    ++choice_polls;
    const int64_t nodes = FullNodes();
    if (nodes < search_nodes_seen) choice_nodes_seen += search_nodes_seen;
    search_nodes_seen = nodes;
    return 0;
}
// A look that takes a millisecond, so that the looks a search makes are bounded by its time.
static int SlowPoll() {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return CountingPoll();
}
static void StartCounting() { choice_polls = 0, choice_nodes_seen = 0, search_nodes_seen = 0; }

// The check of a book move is part of the move: it keeps to the move's time and to a strength's
// node budget, with the book's move sound (e2e4) or losing (f7d6 after the line), the search after
// the check included.
TEST(ChoiceTest, TheBookCheckKeepsToTheMovesTimeAndNodes) {
    const int saved_book = full_settings.own_book, saved_level = full_settings.level;
    full_settings.own_book = 1;
    ResizeFullTable(1);
    NewGame(1);
    std::string bytes = "[Book IO Version: 3.00]";
    bytes += BookRecordBytes(board_key, GeneratedMove("e2e4").id);
    const char* line = "e2e4 e8d6 c2c3 f7f6 d2d4 e7e6 e1c2 d6f7 f1d3";
    PlayMoves(line);
    bytes += BookRecordBytes(board_key, GeneratedMove("f7d6").id);
    const std::string name = testing::TempDir() + "ostrevanglen-timed-book.bin";
    FILE* file = fopen(name.c_str(), "wb");
    fwrite(bytes.data(), 1, bytes.size(), file);
    fclose(file);
    ASSERT_EQ(LoadPlayBook(name.c_str()), nullptr);
    const int move_ms = 12;
    for (const char* moves : {"", line}) {
        NewGame(1);
        PlayMoves(moves);
        FullLimits limits;
        limits.soft_ms = limits.hard_ms = move_ms;
        StartCounting();
        FullChoice choice = ChooseFullMove(limits, FullHooks{nullptr, SlowPoll, nullptr});
        EXPECT_TRUE(IsListedMove(choice.move)) << "after " << moves;
        EXPECT_LE(choice_polls, 2 * move_ms) << "each look a millisecond, after " << moves;
        // The least Elo, and level 4 at the top of its variety.
        const struct {
            int limit_strength, level;
            int64_t budget;
        } strengths[] = {{1, MAX_LEVEL, NodesForElo(MIN_UCI_ELO)}, {0, 4, 1200}};
        for (const auto& strength : strengths) {
            NewGame(1);
            PlayMoves(moves);
            full_settings.limit_strength = strength.limit_strength;
            full_settings.uci_elo = MIN_UCI_ELO;
            full_settings.level = strength.level;
            StartCounting();
            choice = ChooseFullMove(FullLimits(), FullHooks{nullptr, CountingPoll, nullptr});
            EXPECT_TRUE(IsListedMove(choice.move)) << "level " << strength.level << " after " << moves;
            EXPECT_LE(choice_nodes_seen + search_nodes_seen, strength.budget)
                << "level " << strength.level << " after " << moves;
        }
        full_settings.limit_strength = 0;
        full_settings.level = saved_level;
    }
    ClearPlayBook();
    remove(name.c_str());
    full_settings.own_book = saved_book;
}

TEST(ChoiceTest, LowLevelsPlayLegalMovesWithVariety) {
    const int saved_level = full_settings.level, saved_book = full_settings.own_book;
    full_settings.own_book = 0;
    ResizeFullTable(1);
    for (int level : {1, 2, 3, 5}) {
        full_settings.level = level;
        std::set<uint32_t> moves;
        for (int i = 0; i < 12; ++i) {
            NewGame(1);
            FullLimits limits;
            limits.depth = 4;
            const FullChoice choice = ChooseFullMove(limits, FullHooks{});
            EXPECT_NE(FindFullMove(MoveToText(choice.move)), -1) << "level " << level;
            moves.insert(choice.move.id);
        }
        if (level <= 3) {
            EXPECT_GT(moves.size(), 1u) << "level " << level;
        }
    }
    full_settings.level = saved_level;
    full_settings.own_book = saved_book;
}

// UCI_Elo maps onto nodes through measured points, geometrically between them; UCI_LimitStrength
// overrides Level.
TEST(ChoiceTest, StrengthLimitsAreNodeBudgets) {
    int64_t previous = 0;
    for (int elo = MIN_UCI_ELO - 100; elo <= MAX_UCI_ELO + 100; elo += 25) {
        const int64_t nodes = NodesForElo(elo);
        EXPECT_GE(nodes, previous) << elo;
        EXPECT_GE(nodes, NodesForElo(MIN_UCI_ELO)) << elo;
        EXPECT_LE(nodes, NodesForElo(MAX_UCI_ELO)) << elo;
        previous = nodes;
    }
    EXPECT_LT(NodesForElo(MIN_UCI_ELO), NodesForElo(MAX_UCI_ELO));
    full_settings.own_book = 0;
    full_settings.level = 2;
    full_settings.limit_strength = 1;
    full_settings.uci_elo = MIN_UCI_ELO;
    EXPECT_EQ(LevelNodeBudget(), NodesForElo(MIN_UCI_ELO));
    EXPECT_TRUE(LevelPonders());
    NewGame(1);
    const FullChoice choice = ChooseFullMove(FullLimits(), FullHooks{});
    EXPECT_LE(FullNodes(), NodesForElo(MIN_UCI_ELO)) << "the full search within the budget, not the classic level";
    EXPECT_TRUE(IsListedMove(choice.move));
    full_settings.limit_strength = 0;
    EXPECT_EQ(LevelNodeBudget(), 0) << "level 2 is the classic search";
}
