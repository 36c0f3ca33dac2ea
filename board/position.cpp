// board/position.cpp: the position, the hash keys and NewGame.
#include "board/board.h"

// Keeps each thread's position in several forms that must agree: board is the source, and the
// bitboards, term_sums and board_key are derived from it. Set-up code writes board, side, rights
// and ep_square first and then has the rest rebuilt, by FinishSetup or RefreshPosition. The key
// tables are shared by the threads and must be filled by InitHashKeys before any board_key is
// computed.
const char piece_letters[8] = ".PNBRQK";
PER_THREAD Cell board[64];
PER_THREAD uint64_t piece_bits[2][8];
PER_THREAD uint64_t colour_bits[2];
PER_THREAD uint64_t occupied_bits;
PER_THREAD int side_to_move = WHITE, opponent = BLACK, castle_rights = 15, ep_square = NO_SQUARE;
// ply counts from the search root, hply from the start of the line in history; the two differ once
// game moves have been played.
PER_THREAD int fifty = 0, ply = 0, hply = 0;
// Records from here up to hply belong to the current line; take-backs and repetition counts stop
// at it.
PER_THREAD int first_record = 0;
int game_line_limit = GAME_LINE_LIMIT;
PER_THREAD HistoryRecord history[HISTORY_CAPACITY];
PER_THREAD uint64_t board_key = 0;
uint64_t piece_keys[7][2][64];
// Indexed by ep_square even when it is NO_SQUARE, hence one more than the 64 squares.
uint64_t ep_keys[65];
uint64_t castle_keys[16];
uint64_t side_key;
int32_t piece_terms[8][2][64][TERM_COUNT];
PER_THREAD int32_t term_sums[2][TERM_COUNT];
// May be null, so callers test it before the call.
void (*clear_dated_tables)() = nullptr;

static uint32_t random_state = 1;

// The keys are stored in book files, so this generator must draw exactly the same sequence forever.
void SeedRandom(uint32_t seed) { random_state = seed; }

// Yields 15 bits, 0 to 32767, with unsigned wrap-around: state 1 becomes 2745024, which gives 41.
int NextRandom() {
    random_state = random_state * 214013u + 2531011u;
    return int((random_state >> 16) & 32767u);
}

// The draws are separate initialisers because their order is then fixed; inside one expression it
// would not be. Four draws fill 60 bits and the fifth supplies the top four.
static uint64_t Random64() {
    uint64_t r1 = uint64_t(NextRandom()), r2 = uint64_t(NextRandom()), r3 = uint64_t(NextRandom());
    uint64_t r4 = uint64_t(NextRandom()), r5 = uint64_t(NextRandom());
    return r1 ^ (r2 << 15) ^ (r3 << 30) ^ (r4 << 45) ^ (r5 << 60);
}

// Reseeding makes the keys independent of earlier draws. The order of these loops is part of the
// keys: swapping two would change them and lose the match with stored books.
void InitHashKeys() {
    SeedRandom(12345);
    for (int piece = PAWN; piece <= ROYAL; ++piece)
        for (int colour = WHITE; colour <= BLACK; ++colour)
            for (int square = 0; square < 64; ++square) piece_keys[piece][colour][square] = Random64();
    for (uint64_t& key : ep_keys) key = Random64();
    for (uint64_t& key : castle_keys) key = Random64();
    side_key = Random64();
}

uint64_t ComputeBoardKey() {
    uint64_t key = 0;
    for (int square = 0; square < 64; ++square)
        if (board[square].piece != EMPTY) key ^= piece_keys[board[square].piece][board[square].colour][square];
    key ^= ep_keys[ep_square];
    key ^= castle_keys[castle_rights];
    if (side_to_move == BLACK) key ^= side_key;
    return key;
}

// Rebuilds the bitboards and the evaluation sums from board, after any set-up.
static void RefreshBoardCaches() {
    // Everything is zeroed first because the loop below only adds bits and terms, so old ones
    // would survive.
    for (auto& colour : piece_bits)
        for (uint64_t& bits : colour) bits = 0;
    colour_bits[WHITE] = colour_bits[BLACK] = occupied_bits = 0;
    for (auto& sums : term_sums)
        for (int32_t& sum : sums) sum = 0;
    for (int square = 0; square < 64; ++square) {
        const Cell cell = board[square];
        if (cell.piece == EMPTY) continue;
        AddTerms(square, cell.piece, cell.colour);
        piece_bits[cell.colour][cell.piece] |= SquareBit(square);
        colour_bits[cell.colour] |= SquareBit(square);
        occupied_bits |= SquareBit(square);
    }
}

int CachesMatchBoard() {
    uint64_t occupied = 0;
    for (int square = 0; square < 64; ++square) {
        const Cell cell = board[square];
        if (cell.piece == EMPTY) {
            if (cell.colour != NO_COLOUR) return 0;
            continue;
        }
        occupied |= SquareBit(square);
        if (!(piece_bits[cell.colour][cell.piece] & SquareBit(square)) || !(colour_bits[cell.colour] & SquareBit(square)))
            return 0;
    }
    // Every piece has its bit by now, so equal counts prove there is no stray one: 32 pieces and
    // one stale bit would give 33.
    uint64_t pieces = 0;
    for (const auto& colour : piece_bits)
        for (uint64_t bits : colour) pieces += uint64_t(__builtin_popcountll(bits));
    return occupied == occupied_bits && pieces == uint64_t(__builtin_popcountll(occupied));
}

static const int8_t initial_row[8] = {ROOK, COMMONER, BISHOP, QUEEN, ROYAL, BISHOP, COMMONER, ROOK};

static void SetInitialPosition() {
    for (int file = 0; file < 8; ++file) {
        board[file] = {initial_row[file], WHITE};
        board[8 + file] = {PAWN, WHITE};
        for (int rank = 2; rank < 6; ++rank) board[rank * 8 + file] = {EMPTY, NO_COLOUR};
        board[48 + file] = {PAWN, BLACK};
        board[56 + file] = {initial_row[file], BLACK};
    }
    RefreshBoardCaches();
}

// Leaves side, rights, counters and board_key alone; FinishSetup is due once the pieces are
// placed.
void ClearBoard() {
    for (Cell& cell : board) cell = {EMPTY, NO_COLOUR};
    RefreshBoardCaches();
}

void NewGame(int clear_table) {
    ForgetDroppedMoves();
    SetInitialPosition();
    if (clear_table == 1 && clear_dated_tables) clear_dated_tables();
    side_to_move = WHITE;
    opponent = BLACK;
    ply = 0;
    hply = 0;
    first_record = 0;
    fifty = 0;
    castle_rights = 15;
    ep_square = NO_SQUARE;
    // Comes last, as the key reads the board, side, rights and ep_square set above.
    board_key = ComputeBoardKey();
}

int GameLineHasRoom() { return hply < game_line_limit; }

void RefreshPosition() {
    RefreshBoardCaches();
    opponent = side_to_move ^ 1;
    board_key = ComputeBoardKey();
    ply = 0;
    // Older records do not lead to this position, so the line starts afresh here. RestoreGameFrom
    // puts its own first_record back after this call for that reason.
    first_record = hply;
}

void FinishSetup() {
    ForgetDroppedMoves();
    RefreshPosition();
}
