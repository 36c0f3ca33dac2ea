// board/movegen.cpp: lists the pseudo-legal moves of the side to move on the shared move stack.
#include "board/board.h"

// Each ply owns one slice of move_list, from first_move[ply] up to move_end[ply]. A generator sets
// the end back to the start, appends its entries, then stores the end as the start for ply + 1, so
// listing at a deeper ply leaves the slices of the plies above intact. Pawns come first, then
// pieces in rising square order. The score ranks promotions above captures and gives quiet moves
// their history_score. Entries may leave the mover in check, so callers must still try them with
// MakeMove or IsLegalMove.
PER_THREAD MoveEntry move_list[MOVE_STACK_SIZE];
// One entry more than there are plies, because generating at a ply writes the start of the next
// one. The generators never write element 0, which static storage starts at zero.
PER_THREAD int first_move[PLY_CAPACITY + 1];
PER_THREAD int move_end[PLY_CAPACITY + 1];
PER_THREAD int history_score[64][64];

// Appends at move_end[ply], so a generator must have reset that end first. The score is copied
// here and does not follow later changes to history_score.
static inline void AddMove(int from, int to, int flags, int score) {
    move_list[move_end[ply]++] = {PackMove(from, to, 0, flags), score};
}

// The four entries stay adjacent and in rising piece order because ChoosePromotion reaches the
// others by adding 1 to 3 to the first one's index. Scores run from 1000002 to 1000005, above any
// capture score.
static void AddPromotions(int from, int to, int flags) {
    for (int piece = COMMONER; piece <= QUEEN; ++piece)
        move_list[move_end[ply]++] = {PackMove(from, to, piece, flags | MOVE_PROMOTE), 1000000 + piece};
}

// The most valuable victim dominates and the cheapest capturer breaks ties: pawn takes queen gives
// 100000 + 50 - 1 = 100049, queen takes pawn 100000 + 10 - 5 = 100005. The victim must still stand
// on to.
static inline int CaptureScore(int to, int mover) { return 100000 + 10 * board[to].piece - mover; }

// A pawn's capture onto to, which the caller has found on the board.
static inline void AddPawnCapture(int from, int to, int last_rank) {
    // A capture that promotes is scored as a promotion, whatever it takes.
    if (last_rank)
        AddPromotions(from, to, MOVE_PAWN | MOVE_CAPTURE);
    else
        AddMove(from, to, MOVE_PAWN | MOVE_CAPTURE, CaptureScore(to, PAWN));
}

// A pawn's two diagonal captures, a-file side first.
static inline void PawnCaptures(int square) {
    int file = FileOf(square);
    if (side_to_move == WHITE) {
        if (square >= 56) return;  // a pawn set up on its last rank has nowhere to go
        int last = square + 8 >= 56;
        // The file tests stop a wrap round the board edge: from a3 (16), adding 7 would give h3
        // (23), which is no diagonal step.
        if (file != 0 && board[square + 7].colour == BLACK) AddPawnCapture(square, square + 7, last);
        if (file != 7 && board[square + 9].colour == BLACK) AddPawnCapture(square, square + 9, last);
    } else {
        if (square < 8) return;
        int last = square - 8 < 8;
        if (file != 0 && board[square - 9].colour == WHITE) AddPawnCapture(square, square - 9, last);
        if (file != 7 && board[square - 7].colour == WHITE) AddPawnCapture(square, square - 7, last);
    }
}

// Only a pawn that really just passed ep_square can be taken there: the square is empty and the
// opponent's pawn stands behind it.
static void EnPassantCaptures() {
    // Beyond ruling out squares where no pawn can be passed, this range keeps the neighbours read
    // below on the board: 16 - 9 = 7 and 47 + 9 = 56.
    if (ep_square < 16 || ep_square >= 48) return;
    int file = FileOf(ep_square);
    if (board[ep_square].colour != NO_COLOUR) return;
    if (side_to_move == WHITE) {
        if (board[ep_square - 8].piece != PAWN || board[ep_square - 8].colour != BLACK) return;
        // With ep_square d6 (43) the passed pawn is on d5 (35) and the takers on c5 (34) and e5
        // (36). The target square is empty, so CaptureScore has no victim to read; the fixed 99999
        // sorts just below ordinary captures.
        if (file != 0 && board[ep_square - 9].piece == PAWN && board[ep_square - 9].colour == WHITE)
            AddMove(ep_square - 9, ep_square, MOVE_PAWN | MOVE_EN_PASSANT | MOVE_CAPTURE, 99999);
        if (file != 7 && board[ep_square - 7].piece == PAWN && board[ep_square - 7].colour == WHITE)
            AddMove(ep_square - 7, ep_square, MOVE_PAWN | MOVE_EN_PASSANT | MOVE_CAPTURE, 99999);
    } else {
        if (board[ep_square + 8].piece != PAWN || board[ep_square + 8].colour != WHITE) return;
        if (file != 0 && board[ep_square + 7].piece == PAWN && board[ep_square + 7].colour == BLACK)
            AddMove(ep_square + 7, ep_square, MOVE_PAWN | MOVE_EN_PASSANT | MOVE_CAPTURE, 99999);
        if (file != 7 && board[ep_square + 9].piece == PAWN && board[ep_square + 9].colour == BLACK)
            AddMove(ep_square + 9, ep_square, MOVE_PAWN | MOVE_EN_PASSANT | MOVE_CAPTURE, 99999);
    }
}

static void GeneratePawnMoves() {
    const int side = side_to_move;
    // The and with pawns - 1 clears the lowest set bit, so each pawn is visited once, from the
    // lowest square up.
    for (uint64_t pawns = piece_bits[side][PAWN]; pawns; pawns &= pawns - 1) {
        const int square = LowestSquare(pawns);
        PawnCaptures(square);
        if (side == WHITE) {
            // The rank test comes first so that board is not read past square 63. A blocked pawn
            // skips the double push too.
            if (square >= 56 || board[square + 8].colour != NO_COLOUR) continue;
            if (square + 8 >= 56) {
                AddPromotions(square, square + 8, MOVE_PAWN);
                continue;
            }
            AddMove(square, square + 8, MOVE_PAWN, history_score[square][square + 8]);
            // The square in between was found empty above, so only the landing square is left to
            // test.
            if (square >= 8 && square < 16 && board[square + 16].colour == NO_COLOUR)
                AddMove(square, square + 16, MOVE_PAWN | MOVE_DOUBLE_PUSH, history_score[square][square + 16]);
        } else {
            if (square < 8 || board[square - 8].colour != NO_COLOUR) continue;
            if (square - 8 < 8) {
                AddPromotions(square, square - 8, MOVE_PAWN);
                continue;
            }
            AddMove(square, square - 8, MOVE_PAWN, history_score[square][square - 8]);
            if (square >= 48 && square < 56 && board[square - 16].colour == NO_COLOUR)
                AddMove(square, square - 16, MOVE_PAWN | MOVE_DOUBLE_PUSH, history_score[square][square - 16]);
        }
    }
    // Run once after the loop, since it starts from ep_square and finds both possible takers
    // itself.
    EnPassantCaptures();
}

// The captures of one sliding piece: in each direction only the nearest occupied square counts.
static inline void SliderCaptures(int square, int piece) {
    const uint64_t enemies = colour_bits[side_to_move ^ 1];
    // Bishop directions are the queen's 4 to 7, while rook and queen start at 0. Captures
    // therefore come out in the same order as from PieceWalk.
    const int first = piece == BISHOP ? 4 : 0;
    for (int d = first; d < first + direction_count[piece]; ++d)
        if (const uint64_t target = SliderAttacks(square, d, d, occupied_bits) & enemies) {
            const int to = LowestSquare(target);
            AddMove(square, to, MOVE_CAPTURE, CaptureScore(to, piece));
        }
}

// The walk of move_table for one piece; captures_only drops the quiet moves.
template <bool captures_only>
static inline void PieceWalk(int square, int piece) {
    const int enemy = side_to_move ^ 1;
    for (int d = 0; d < direction_count[piece]; ++d) {
        const uint8_t* ray = move_table[piece][square][d];
        // A ray may fill all seven entries, as a rook's from a1 to a8 does, and then has no
        // OFF_BOARD to end it. Pieces that do not slide have OFF_BOARD from the second entry on,
        // so one loop serves both kinds.
        for (int step = 0; step < 7; ++step) {
            int target = ray[step];
            if (target == OFF_BOARD) break;
            int colour = board[target].colour;
            if (colour == NO_COLOUR) {
                if (!captures_only) AddMove(square, target, 0, history_score[square][target]);
                continue;
            }
            if (colour == enemy) AddMove(square, target, MOVE_CAPTURE, CaptureScore(target, piece));
            break;
        }
    }
}

// Castling is listed on the right alone; the squares between are not looked at here.
static void GeneratePieceMoves() {
    const int side = side_to_move;
    for (uint64_t pieces = colour_bits[side] & ~piece_bits[side][PAWN]; pieces; pieces &= pieces - 1) {
        const int square = LowestSquare(pieces);
        PieceWalk<false>(square, board[square].piece);
    }
    // The side's two castlings stand side by side in the table, short first.
    for (const Castling* castling = castlings + 2 * side; castling < castlings + 2 * side + 2; ++castling)
        if (castle_rights & castling->right)
            AddMove(castling->royal_from, castling->royal_to, MOVE_CASTLE,
                    history_score[castling->royal_from][castling->royal_to]);
}

void GenerateMoves() {
    move_end[ply] = first_move[ply];
    GeneratePawnMoves();
    GeneratePieceMoves();
    // Must follow the last append, or the next ply would write over this one's tail.
    first_move[ply + 1] = move_end[ply];
}

void GenerateCaptures() {
    move_end[ply] = first_move[ply];
    const int side = side_to_move;
    for (uint64_t pawns = piece_bits[side][PAWN]; pawns; pawns &= pawns - 1) PawnCaptures(LowestSquare(pawns));
    for (uint64_t pieces = colour_bits[side] & ~piece_bits[side][PAWN]; pieces; pieces &= pieces - 1) {
        const int square = LowestSquare(pieces);
        const int piece = board[square].piece;
        // These two take single steps or jumps, so the table walk is short; sliders go straight to
        // the first piece on each line.
        if (piece == COMMONER || piece == ROYAL)
            PieceWalk<true>(square, piece);
        else
            SliderCaptures(square, piece);
    }
    EnPassantCaptures();
    first_move[ply + 1] = move_end[ply];
}

// Adds promotions by a plain push, to a queen only, so the four adjacent entries ChoosePromotion
// counts on are not there for these.
void GenerateNoisyMoves() {
    GenerateCaptures();
    const int side = side_to_move;
    // Squares 48 to 55 for White and 8 to 15 for Black, one step from promotion, so to stays on
    // the board.
    const uint64_t seventh = side == WHITE ? 0x00FF000000000000ull : 0xFF00ull;
    for (uint64_t pawns = piece_bits[side][PAWN] & seventh; pawns; pawns &= pawns - 1) {
        const int from = LowestSquare(pawns), to = side == WHITE ? from + 8 : from - 8;
        if (board[to].piece == EMPTY)
            move_list[move_end[ply]++] = {PackMove(from, to, QUEEN, MOVE_PAWN | MOVE_PROMOTE), 0};
    }
    // GenerateCaptures set this before the promotions were appended, so it has to be moved past
    // them.
    first_move[ply + 1] = move_end[ply];
}
