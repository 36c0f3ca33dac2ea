// board/board.h: the one position and everything that moves pieces on it.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

enum : int8_t { EMPTY, PAWN, COMMONER, BISHOP, ROOK, QUEEN, ROYAL };
enum : int8_t { WHITE, BLACK, NO_COLOUR };

enum : int {
    CASTLE_WHITE_SHORT = 1,
    CASTLE_WHITE_LONG = 2,
    CASTLE_BLACK_SHORT = 4,
    CASTLE_BLACK_LONG = 8,
};

enum : int {
    MOVE_CAPTURE = 1,
    MOVE_CASTLE = 2,
    MOVE_EN_PASSANT = 4,
    MOVE_DOUBLE_PUSH = 8,
    MOVE_PAWN = 16,
    MOVE_PROMOTE = 32,
};

// The square-table and material terms of one piece, added up per colour as pieces come and go, so
// that the evaluation reads sums instead of walking the board. The evaluation fills the table.
enum : int { TERM_MATERIAL, TERM_PIECES, TERM_PAWN_HIGH, TERM_PAWN_LOW, TERM_ROYAL_MIDDLE, TERM_ROYAL_END, TERM_COUNT };

// The position and everything a search changes on it belong to the thread that searches: each thread
// of a parallel search has its own. Plain data only, so that no access ever pays for an initialiser.
#define PER_THREAD __thread

constexpr int MAX_PLY = 32;
// The full search reaches deeper than the classic one, so the per-ply arrays have room for
// PLY_CAPACITY plies; MAX_PLY keeps the meaning the classic search and the game line limit rest on.
constexpr int PLY_CAPACITY = 128;
constexpr int NO_SQUARE = 64;
constexpr int OFF_BOARD = 100;
// The game line holds far more than any real game; the last MAX_PLY + 2 records stay free
// for the deepest search line, so a move is refused once hply reaches game_line_limit.
constexpr int HISTORY_SIZE = 2048;
constexpr int GAME_LINE_LIMIT = HISTORY_SIZE - MAX_PLY - 2;
// Past the end of the game line there are records for the deepest full-search line.
constexpr int HISTORY_CAPACITY = GAME_LINE_LIMIT + PLY_CAPACITY + 2;
// No position has more pseudo-legal moves than 64 queens could make (64 x 27) plus castling
// and en passant, so a stack of PLY_CAPACITY such lists never overflows.
constexpr int MAX_PLY_MOVES = 2048;
constexpr int MOVE_STACK_SIZE = PLY_CAPACITY * MAX_PLY_MOVES;

struct Cell {
    int8_t piece;
    int8_t colour;
};

// A move is one 32-bit value: from, to, promote and flags, one byte each.
struct Move {
    uint32_t id;
    int from() const { return id & 0xFF; }
    int to() const { return (id >> 8) & 0xFF; }
    int promote() const { return (id >> 16) & 0xFF; }
    int flags() const { return id >> 24; }
};

inline Move PackMove(int from, int to, int promote, int flags) {
    return Move{uint32_t(from) | uint32_t(to) << 8 | uint32_t(promote) << 16 | uint32_t(flags) << 24};
}

struct MoveEntry {
    Move move;
    int32_t score;
};

struct HistoryRecord {
    Move move;
    int32_t captured;
    int32_t castle;
    int32_t ep;
    int32_t fifty;
    uint64_t key;
};

// A position kept apart from the thread's board: what a FEN says, and what a game set up from it starts with.
struct Position {
    Cell cells[64];
    int side, castling, ep, fifty, move_number;
};

// The end of a game, as the judges see it. The classic judge never answers INSUFFICIENT_MATERIAL.
enum GameResult {
    GAME_GOES_ON,
    WHITE_MATES,
    BLACK_MATES,
    STALEMATE,
    REPETITION_DRAW,
    FIFTY_MOVE_DRAW,
    INSUFFICIENT_MATERIAL
};
// What became of a move for the game line.
enum TypedMove { MOVE_PLAYED, MOVE_NOT_LISTED, MOVE_LINE_FULL, MOVE_LEAVES_CHECK };

inline uint64_t SquareBit(int square) { return uint64_t(1) << square; }
inline int LowestSquare(uint64_t bits) { return __builtin_ctzll(bits); }
inline int HighestSquare(uint64_t bits) { return 63 - __builtin_clzll(bits); }
inline int FileOf(int square) { return square & 7; }
inline int RankOf(int square) { return square >> 3; }
inline bool IsFileChar(char c) { return c >= 'a' && c <= 'h'; }
inline bool IsRankChar(char c) { return c >= '1' && c <= '8'; }

// position.cpp
extern const char piece_letters[8];
extern PER_THREAD Cell board[64];
// The squares of each piece and colour, kept in step with board by every change to it, so that
// attack tests and the evaluation look at pieces rather than at 64 cells.
extern PER_THREAD uint64_t piece_bits[2][8];
extern PER_THREAD uint64_t colour_bits[2];
extern PER_THREAD uint64_t occupied_bits;
int CachesMatchBoard();  // the test build checks them after every move
extern PER_THREAD int side_to_move, opponent, castle_rights, ep_square, fifty, ply, hply;
extern PER_THREAD int first_record;  // the game line starts here: nothing below it was ever played
extern int game_line_limit;  // GAME_LINE_LIMIT; tests lower it to reach the end of the line
extern PER_THREAD HistoryRecord history[HISTORY_CAPACITY];
extern PER_THREAD uint64_t board_key;
extern uint64_t piece_keys[7][2][64];
extern uint64_t ep_keys[65];
extern uint64_t castle_keys[16];
extern uint64_t side_key;
extern int32_t piece_terms[8][2][64][TERM_COUNT];
extern PER_THREAD int32_t term_sums[2][TERM_COUNT];
// A table whose entries are dated by hply sets this to its clear, for NewGame(1) and
// MakeRoomOnGameLine to call: the board stands below the search and cannot call it itself.
extern void (*clear_dated_tables)();
inline void AddTerms(int square, int piece, int colour) {
    for (int t = 0; t < TERM_COUNT; ++t) term_sums[colour][t] += piece_terms[piece][colour][square][t];
}
inline void RemoveTerms(int square, int piece, int colour) {
    for (int t = 0; t < TERM_COUNT; ++t) term_sums[colour][t] -= piece_terms[piece][colour][square][t];
}
void SeedRandom(uint32_t seed);
int NextRandom();  // 0..32767
void InitHashKeys();
uint64_t ComputeBoardKey();
void ClearBoard();
void NewGame(int clear_table);
int GameLineHasRoom();
// Every set-up path ends here: the key is rebuilt and the game line starts afresh at hply.
void FinishSetup();
void RefreshPosition();  // the same for a copy of a game line, whose dropped moves stay where they are

// movetext.cpp
extern char commoner_promotion_letter;  // 'n' at the console; xboard speaks 'm'
void SquareToText(int square, char* buffer);
// Any two characters give a number; only IsSquareText tells whether it names a square.
int TextToSquare(const char* text);
int IsSquareText(const char* text);  // a file letter a-h and a rank digit 1-8
const char* MoveToText(Move move);
int IsCoordinateMove(const char* text);
// Generates ply 0 and answers the index of the first entry from and to name (for a promotion, the
// one the letter picks: n commoner, b bishop, r rook, anything else queen), or -1. Squares outside
// the board match nothing.
int FindListedMove(int from, int to, char letter);
// The legal move the coordinate text names, or 0; the position is unchanged.
uint32_t FindInputMove(const char* text);
// Whether the move is generated at this ply and legal: a move kept from another position, a book
// record or a table entry must never reach the move maker unless it is.
int IsListedMove(Move move);
// The ply-0 list index of a move as the protocols write it (e7e8m a commoner promotion, n read too), or -1.
int FindFullMove(const char* text);

// tables.cpp
extern uint8_t move_table[7][64][8][7];
extern int8_t direction_count[8];
extern uint64_t ray_bits[64][8];        // the squares of each queen direction, as move_table lists them
extern const bool ray_rises[8];         // whether a direction's squares rise in number
extern uint64_t step_bits[64];          // the commoner's steps
extern uint64_t jump_bits[64];          // the royal piece's jumps
extern uint64_t pawn_sources[2][64];    // where a pawn of the colour stands to attack the square
extern uint64_t file_bits[8];
extern int castle_mask[64];  // the rights a move from or to the square keeps
void InitMoveTables();
// The squares a slider reaches along the directions first to last (0 to 3 straight, 4 to 7
// diagonal), each up to and including its first occupied square: the generator, the attack tests
// and the evaluation all ask this.
inline uint64_t SliderAttacks(int square, int first, int last, uint64_t occupied) {
    uint64_t attacks = 0;
    for (int d = first; d <= last; ++d) {
        uint64_t ray = ray_bits[square][d];
        const uint64_t blockers = ray & occupied;
        if (blockers) ray ^= ray_bits[ray_rises[d] ? LowestSquare(blockers) : HighestSquare(blockers)][d];
        attacks |= ray;
    }
    return attacks;
}

// movegen.cpp
extern PER_THREAD MoveEntry move_list[MOVE_STACK_SIZE];
extern PER_THREAD int first_move[PLY_CAPACITY + 1];
extern PER_THREAD int move_end[PLY_CAPACITY + 1];
extern PER_THREAD int history_score[64][64];
void GenerateMoves();
void GenerateCaptures();
void GenerateNoisyMoves();  // the captures, then the pushes to the last rank as queen promotions

// board.cpp
// One castling: its right and FEN letter, the royal piece's and the rook's squares before and after,
// the squares that must be empty, and those the royal piece must not cross or reach attacked.
struct Castling {
    int right;
    char letter;
    int colour, royal_from, royal_to, rook_from, rook_to;
    int empty[3];
    int empty_count;
    int safe[2];
    const char* san;
};
// White's short and long, then Black's: the order the generator lists them and FEN writes them.
extern const Castling castlings[4];
const Castling* CastlingTo(int to);  // by the royal piece's destination, or nullptr
// A consistency check names its condition, its file and its line, then answers 0; the caller
// decides whether that ends the run. Each file that checks defines its SOURCE_NAME.
int ReportFailedCheck(const char* condition, const char* source, int line);
#define CHECK(condition) ((condition) || ReportFailedCheck(#condition, SOURCE_NAME, __LINE__))
int IsAttacked(int square, int colour);
// The same test for pieces that are not on the board: one colour's piece sets and everything occupied.
int IsAttackedBy(int square, int colour, const uint64_t pieces[8], uint64_t occupied);
// Every piece of either colour on occupied that attacks the square; sliders see through what is not occupied.
uint64_t AttackersOf(int square, uint64_t occupied);
int InCheck(int colour);
int MakeMove(Move move);  // 0, with the position untouched, if the move is illegal
void TakeBack();
int IsLegalMove(Move move);
// A pass for the search: the other side moves in the same position. It keeps a record of its own,
// so that repetitions never look across it.
void MakeNullMove();
void TakeBackNullMove();

// fen.cpp: positions as X-FEN, as xboard, cutechess and Fairy-Stockfish write them.
// Reads a FEN (N or M the commoner, K the royal piece; KQkq or the rooks' files for castling;
// counters may be left out) without touching the board. Rights the pieces cannot use and an
// en-passant square no pawn has just passed are dropped; nullptr, or why the text is no position.
const char* ReadFen(const char* text, Position* position);
// What no game can reach: the number of royal pieces, pawns on an end rank, the side not to move in
// check. Unusable castling rights and en-passant squares are dropped first. nullptr, or why.
const char* CheckPosition(Position* position);
std::string WriteFen(const Position& position, char commoner);
void PositionFromBoard(Position* position);  // all but the move number
// The reverse, all but the move number, with nothing rebuilt: the caller finishes the set-up.
void PositionToBoard(const Position& position);
// The same game seen from the other side: ranks mirrored, colours and the side to move swapped.
void FlipPosition(Position* position);
// A new game line from the position: the move number leaves the line room for a thousand more plies.
void PlacePosition(const Position& position);

// game.cpp: the game line between searches, where ply is 0.
void CheckGameLevel();  // the test build stops where a search's ply was left behind
// Plays a move onto the game line, or says why not: the line is full, or it leaves the royal piece attacked.
TypedMove PlayGameMove(Move move);
// Looks the move up at ply 0 as FindListedMove does, then plays it.
TypedMove PlayListedMove(int from, int to, char letter);
void TakeBackGameMove();  // nothing at the start of the game line
// Full mode plays games of any length: where the line is full, the records the rules no longer read
// make room, and their moves are kept for take-backs.
void MakeRoomOnGameLine();
void ForgetDroppedMoves();  // every set-up starts a line of its own
int GamePly();  // plies since the line began, the dropped ones counted
// The legal moves at this ply in the generator's order; the position is unchanged.
std::vector<Move> ListLegalMoves();
int HasLegalMove();
// The game as it stood, to go back to when a line of moves turns out to hold an illegal one.
void SaveGame();
void RestoreGame();
// The game line as one thread's board holds it, for another thread's board to copy.
struct SavedGame {
    Position position;  // all but the move number
    int line, first;
    HistoryRecord records[HISTORY_SIZE];
};
void SaveGameTo(SavedGame* game);
void RestoreGameFrom(const SavedGame& game);
// Repetitions as the classic search and judge count them: the moves since the last capture or pawn
// move that bring every piece back.
int CountRepetitions();
// How often this position, with the same side to move and rights, stood on the board before since
// the last capture or pawn move; *recent counts those from the record at since on.
int KeyRepetitions(int since, int* recent);
// Mate and stalemate come before both draws, and a repetition before the fifty-move rule.
GameResult JudgeGame();
// By the rules as the protocols' tools count them: the third occurrence, and two royal pieces alone.
GameResult FullJudgeGame();

// clock.cpp
uint32_t GetTicks();  // milliseconds of a monotonic clock, modulo 2^32

// textfile.cpp
// The next character of a text file, where a NUL byte ends the text as the end of the file does and
// sets *not_text; once set, EOF. Without this a file such as /dev/zero, which never ends, is read
// for ever.
int ReadTextChar(FILE* file, int* not_text);
// Opens a file for reading only if it is a regular one: a FIFO would block the open or the read for
// ever, and a terminal or /dev/stdin would eat the engine's own input. nullptr, with the fault, if not.
enum FileFault { FILE_OPENED, FILE_MISSING, FILE_UNOPENABLE, FILE_NOT_REGULAR };
FILE* OpenRegularFile(const char* name, FileFault* fault);
// A whole number from low to high, the whole word read: "12x", "" and overflow are refused (0).
int ReadWholeNumber(const char* text, int64_t low, int64_t high, int64_t* value);

// perft.cpp
extern int depth_ceiling;  // the deepest search or perft the per-ply tables allow; fuzzing lowers it
uint64_t Perft(int depth);
int PerftDivide(int depth);  // prints the per-move counts; 0 if the depth is refused
