// The match referee: FEN in and out, engines' move text, SAN, and the rules that end a game.
#include <gtest/gtest.h>

#include "book/book.h"
#include "tests/support/test_support.h"
#include "tools/match/match.h"

// Builds positions from FEN, plays coordinate moves on them and checks the move text, the SAN and
// the verdict that come out. The game is knightmate: the royal piece on e1 moves like a knight,
// and the pieces on b1 and g1 step like a king, written M or N. Moves travel as integers in which
// 0 means the text was refused. A GameLine has to be begun with StartLine and extended with
// PlayLine before Judge or Repetitions can look at its history. Fen and LineAfter fail the running
// test when their input does not read.
static Position Fen(const std::string& fen) {
    Position position;
    const char* fault = ReadFen(fen.c_str(), &position);
    EXPECT_EQ(fault, nullptr) << fen << ": " << fault;
    return position;
}

// Reads each text against the position reached so far, because the same coordinates can be legal
// at one ply and not at the next. A refused move fails the test but is not played, so the later
// texts are then read from the position before it.
static GameLine LineAfter(const std::string& fen, const std::vector<std::string>& moves) {
    GameLine line;
    StartLine(&line, fen == "startpos" ? InitialPosition() : Fen(fen));
    for (const std::string& text : moves) {
        const uint32_t move = ReadMove(line.position, text);
        EXPECT_NE(move, 0u) << text << " in " << WriteFen(line.position, 'N');
        if (move) PlayLine(&line, move);
    }
    return line;
}

TEST(MatchRefereeTest, TheInitialPosition) {
    EXPECT_TRUE(IsInitialPosition(Fen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1")));
    EXPECT_TRUE(IsInitialPosition(InitialPosition()));
    // The same placement with Black's queenside right missing, which shows that castling rights
    // count in the comparison.
    EXPECT_FALSE(IsInitialPosition(Fen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQk - 0 1")));
}

// The reader takes m, n or M for the same promotion, and a bare b7b8 means a queen, while k, p and
// a trailing space are refused. Castling may be spelled with letters or zeros but needs the right
// in the FEN. The capture e5d6 is legal only while d6 is given as the en-passant square.
TEST(MatchRefereeTest, EngineMoveText) {
    // One position serves two purposes: the b7 pawn is a step from promoting, and White still has
    // both castling rights with clear squares between king and rooks.
    const char* promotion = "4k3/1P6/8/8/8/8/8/R3K2R w KQ - 0 1";
    const struct {
        const char* fen;
        const char* text;
        const char* move;  // as this engine writes it, or "" when refused
    } cases[] = {
        {"startpos", "e2e4", "e2e4"},
        {"startpos", "e2e5", ""},
        {"startpos", "e1f3", "e1f3"},
        {"startpos", "e1e2", ""},
        {"startpos", "e2e4q", ""},
        {"startpos", "e2", ""},
        {"startpos", "e2e4 ", ""},
        {promotion, "b7b8m", "b7b8n"},
        {promotion, "b7b8n", "b7b8n"},
        {promotion, "b7b8M", "b7b8n"},
        {promotion, "b7b8b", "b7b8b"},
        {promotion, "b7b8r", "b7b8r"},
        {promotion, "b7b8q", "b7b8q"},
        {promotion, "b7b8", "b7b8q"},
        {promotion, "b7b8k", ""},
        {promotion, "b7b8p", ""},
        {promotion, "O-O", "e1g1"},
        {promotion, "0-0", "e1g1"},
        {promotion, "O-O-O", "e1c1"},
        {promotion, "e1g1", "e1g1"},
        {"4k3/8/8/8/8/8/8/R3K2R w - - 0 1", "O-O", ""},
        {"r3k3/8/8/8/8/8/8/4K3 b q - 0 1", "O-O-O", "e8c8"},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", "e5d6"},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - - 0 1", "e5d6", ""},
    };
    for (const auto& c : cases) {
        const Position position = std::string(c.fen) == "startpos" ? InitialPosition() : Fen(c.fen);
        const uint32_t move = ReadMove(position, c.text);
        // A refused text gives 0, which is compared as an empty string, so CoordinateText is only
        // called with a real move.
        EXPECT_EQ(move ? CoordinateText(move, 'n') : "", c.move) << c.text << " in " << c.fen;
    }
    // The second argument picks the letter for the promoted piece, so the move printed with n in
    // the table above is printed with m here.
    EXPECT_EQ(CoordinateText(ReadMove(Fen(promotion), "b7b8n"), 'm'), "b7b8m");
}

// The origin is spelled out only as far as needed: file first, then rank, then both. With queens
// on a4, h4 and a1 all reaching d4, h4 needs just its file (Qhd4), a1 shares its file with a4 and
// takes its rank (Q1d4), and a4 shares file and rank with the others, giving Qa4d4. The piece on
// c2 cannot reach d4, so c4d4 stays Md4.
TEST(MatchRefereeTest, SanOfSpecialMoves) {
    const struct {
        const char* fen;
        const char* move;
        const char* san;
    } cases[] = {
        {"startpos", "e2e4", "e4"},
        {"startpos", "e1f3", "Kf3"},
        {"startpos", "b1a1", ""},
        {"r3k2r/8/8/3pP3/8/8/8/R3K2R w KQkq d6 0 1", "e5d6", "exd6"},
        {"r3k2r/8/8/3pP3/8/8/8/R3K2R w KQkq d6 0 1", "e1g1", "O-O"},
        {"r3k2r/8/8/3pP3/8/8/8/R3K2R w KQkq d6 0 1", "e1c1", "O-O-O"},
        {"r3k2r/8/8/3pP3/8/8/8/R3K2R b KQkq - 0 1", "e8c8", "O-O-O"},
        {"1r2k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7a8n", "a8=M"},
        {"1r2k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7b8q", "axb8=Q+"},
        {"4k3/8/8/8/2N5/8/2N5/4K3 w - - 0 1", "c4c3", "M4c3"},
        {"4k3/8/8/8/2N5/8/2N5/4K3 w - - 0 1", "c4d4", "Md4"},
        {"4k3/8/8/8/2N1N3/8/8/4K3 w - - 0 1", "e4d4", "Med4"},
        {"5k2/8/8/8/Q6Q/8/8/Q3K3 w - - 0 1", "a4d4", "Qa4d4"},
        {"5k2/8/8/8/Q6Q/8/8/Q3K3 w - - 0 1", "a1d4", "Q1d4"},
        {"5k2/8/8/8/Q6Q/8/8/Q3K3 w - - 0 1", "h4d4", "Qhd4"},
        {"5k2/8/8/8/Q6Q/8/8/Q3K3 w - - 0 1", "h4h6", "Qh6#"},
        {"8/8/8/8/3K4/8/2B5/k7 w - - 0 1", "c2b3", "Bb3"},
        {"8/8/8/8/3K4/8/8/k3B3 w - - 0 1", "e1c3", "Bc3#"},
    };
    for (const auto& c : cases) {
        const Position position = std::string(c.fen) == "startpos" ? InitialPosition() : Fen(c.fen);
        const uint32_t move = ReadMove(position, c.move);
        // The one refused row is b1a1, which would land on White's own rook, so no SAN is expected
        // for it.
        EXPECT_EQ(move ? SanText(position, move) : "", c.san) << c.move << " in " << c.fen;
        if (move) {
            // Reading back shows that the text singles out one move; SAN that lacked a needed file
            // or rank could not do so.
            EXPECT_EQ(ReadSan(position, c.san), move) << c.san << " reads back";
            // Older records and this engine's own book games write the commoner N.
            std::string with_n = c.san;
            // Only capital M changes, in piece and promotion letters alike: M4c3 becomes N4c3 and
            // a8=M becomes a8=N. File letters are lower case and stay as they are.
            for (char& letter : with_n) letter = letter == 'M' ? 'N' : letter;
            EXPECT_EQ(ReadSan(position, with_n), move) << with_n << " reads back";
        }
    }
}

// Every legal move of these positions, written as SAN, reads back through the book compiler's reader.
TEST(MatchRefereeTest, SanReadsBackThroughTheBookCompiler) {
    // Between them these positions offer castling on both wings, en passant, promotions with and
    // without capture for both colours, and several like pieces aiming at one square.
    const char* fens[] = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "r3k2r/1P4P1/8/3pP3/8/8/8/R3K2R w KQkq d6 0 1",
        "5k2/8/8/8/Q6Q/8/8/Q3K3 w - - 0 1",
        "r3k2r/pp1n1ppp/2n1N3/2Pp4/1n1N4/2N5/PP3PPP/R3K2R w KQkq d6 0 1",
        "r3k2r/8/8/8/8/8/1p4p1/R3K2R b KQkq - 0 1",
    };
    for (const char* fen : fens) {
        const Position position = Fen(fen);
        const std::vector<uint32_t> moves = LegalMoves(position);
        std::vector<std::string> sans;
        for (const uint32_t move : moves) sans.push_back(SanText(position, move));
        for (size_t i = 0; i < moves.size(); ++i) {
            // ParseSanMove and FindInputMove are handed no position, so they work on the one set
            // up here. It is set up again before every move, so that no move depends on what the
            // one before it left.
            SetUpFen(fen);
            char coordinates[SAN_WORD_SIZE];
            const std::string printed = CaptureOutput([&] { ParseSanMove(sans[i].c_str(), coordinates); });
            // The parser reports trouble by printing, so silence is part of a correct read.
            EXPECT_EQ(printed, "") << sans[i];
            // Both sides use the same integer encoding, so equality covers the promotion piece and
            // special moves as well as the squares.
            EXPECT_EQ(FindInputMove(coordinates), moves[i]) << sans[i] << " in " << fen;
            EXPECT_EQ(ReadSan(position, sans[i]), moves[i]) << sans[i] << " in " << fen;
        }
    }
}

// Mate is decided before the fifty-move rule: with the clock at 100 a mated side still loses,
// while an unmated position is drawn at 100 and goes on at 99. In the stalemate row the royal
// piece on d4 covers b3 and c2, the only squares a knight's move from a1, and nothing attacks a1
// itself.
TEST(MatchRefereeTest, GameEnds) {
    const struct {
        const char* fen;
        int outcome;
        const char* reason;
    } cases[] = {
        {"8/8/8/8/3K4/2B5/8/k7 b - - 0 1", WHITE_WINS, "White mates"},  // a lone bishop and the royal piece mate
        {"K7/8/2b5/3k4/8/8/8/8 w - - 0 1", BLACK_WINS, "Black mates"},
        {"8/7P/8/8/3K4/8/8/k7 b - - 0 1", DRAWN, "stalemate"},
        {"8/8/8/8/3K4/8/8/k7 w - - 0 1", DRAWN, "insufficient material"},
        {"8/8/8/8/3K4/8/2B5/k7 w - - 0 1", NOT_OVER, ""},
        {"8/8/8/8/3K4/2N5/8/k7 w - - 0 1", NOT_OVER, ""},
        {"8/8/8/8/3K4/8/7p/k7 w - - 0 1", NOT_OVER, ""},
        {"4k3/8/8/8/8/8/8/R3K3 w - - 100 70", DRAWN, "fifty-move rule"},
        {"4k3/8/8/8/8/8/8/R3K3 w - - 99 70", NOT_OVER, ""},
        {"8/8/8/8/3K4/2B5/8/k7 b - - 100 70", WHITE_WINS, "White mates"},  // mate on the hundredth half-move
    };
    for (const auto& c : cases) {
        GameLine line;
        StartLine(&line, Fen(c.fen));
        const Verdict verdict = Judge(line);
        EXPECT_EQ(verdict.outcome, c.outcome) << c.fen;
        EXPECT_EQ(verdict.reason, c.reason) << c.fen;
    }
}

// The ply at which the referee first calls a threefold repetition: castling rights and a live
// en-passant capture make positions differ, a dead en-passant square does not.
TEST(MatchRefereeTest, ThreefoldRepetition) {
    // The royal pieces are home again every four plies. Without castling rights the start position
    // stands after plies 0, 4 and 8, so the draw comes at 8. With rights, the first two plies lose
    // them; the earliest position to recur is the one after ply 2, seen again at 6 and 10.
    const std::vector<std::string> royal_shuffle = {"e1d3", "e8d6", "d3e1", "d6e8", "e1d3", "e8d6", "d3e1",
                                                    "d6e8", "e1d3", "e8d6", "d3e1", "d6e8"};
    // After e2e4 the home position stands at plies 1, 5 and 9. If a pawn on d4 could capture en
    // passant at ply 1, that first occurrence differs, and the position after ply 2 is the first
    // to come three times, at 2, 6 and 10.
    const std::vector<std::string> after_push = {"e2e4", "e8d6", "e1f3", "d6e8", "f3e1", "e8d6", "e1f3",
                                                 "d6e8", "f3e1", "e8d6", "e1f3", "d6e8", "f3e1"};
    const struct {
        const char* name;
        const char* fen;
        // A reference to one of the vectors above, so they must be declared before the table and
        // outlive it.
        const std::vector<std::string>& moves;
        int declared;
    } cases[] = {
        {"castling rights lost on the first moves", "startpos", royal_shuffle, 10},
        {"no castling rights to lose", "r3k3/pppppppp/8/8/8/8/PPPPPPPP/R3K3 w - - 0 1", royal_shuffle, 8},
        {"a live en-passant capture", "4k3/8/8/8/3p4/8/4P3/4K3 w - - 0 1", after_push, 10},
        {"a dead en-passant square", "4k3/8/8/8/p7/8/4P3/4K3 w - - 0 1", after_push, 9},
    };
    for (const auto& c : cases) {
        GameLine line;
        StartLine(&line, std::string(c.fen) == "startpos" ? InitialPosition() : Fen(c.fen));
        int declared = 0;
        // Stops at the first verdict, because only the earliest ply matters. A result of 0 would
        // mean no draw was declared; otherwise the index plus one is the number of plies played.
        for (size_t i = 0; i < c.moves.size() && !declared; ++i) {
            PlayLine(&line, ReadMove(line.position, c.moves[i]));
            const Verdict verdict = Judge(line);
            if (verdict.outcome != NOT_OVER) {
                EXPECT_EQ(verdict.reason, "threefold repetition") << c.name;
                declared = int(i) + 1;
            }
        }
        EXPECT_EQ(declared, c.declared) << c.name;
    }
}

TEST(MatchRefereeTest, GameLineKeepsSanAndMoveNumbers) {
    const GameLine line = LineAfter("startpos", {"e2e4", "e7e5", "e1f3", "e8f6", "f3e5"});
    EXPECT_EQ(line.san, (std::vector<std::string>{"e4", "e5", "Kf3", "Kf6", "Kxe5"}));
    // After five plies Black is to move in move 3, and the capture on e5 has reset the half-move
    // clock to 0. The 'N' argument chooses the letter for the pieces that SAN writes as M.
    EXPECT_EQ(WriteFen(line.position, 'N'), "rnbq1bnr/pppp1ppp/5k2/4K3/4P3/8/PPPP1PPP/RNBQ1BNR b - - 0 3");
    // The count includes the current occurrence, so a position seen for the first time gives 1,
    // not 0.
    EXPECT_EQ(Repetitions(line), 1);
}
