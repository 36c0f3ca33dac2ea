// board/board.cpp: makes and takes back moves, and answers the attack and check tests.
#include "board/board.h"

#include <cstdio>
#include <cstdlib>

static const char SOURCE_NAME[] = "board/board.cpp";

// The b-file square must be empty but may be attacked.
const Castling castlings[4] = {
    {CASTLE_WHITE_SHORT, 'K', WHITE, 4, 6, 7, 5, {5, 6, 0}, 2, {5, 6}, "O-O"},
    {CASTLE_WHITE_LONG, 'Q', WHITE, 4, 2, 0, 3, {1, 2, 3}, 3, {2, 3}, "O-O-O"},
    {CASTLE_BLACK_SHORT, 'k', BLACK, 60, 62, 63, 61, {61, 62, 0}, 2, {61, 62}, "O-O"},
    {CASTLE_BLACK_LONG, 'q', BLACK, 60, 58, 56, 59, {57, 58, 59}, 3, {58, 59}, "O-O-O"},
};

const Castling* CastlingTo(int to) {
    for (const Castling& castling : castlings)
        if (castling.royal_to == to) return &castling;
    return nullptr;
}

int ReportFailedCheck(const char* condition, const char* source, int line) {
    printf("Failed check: %s (%s, line %d)\n", condition, source, line);
    fflush(stdout);
    return 0;
}

static inline int Holds(int square, int piece, int colour) {
    return board[square].piece == piece && board[square].colour == colour;
}

// Looks outward from the square for each kind of attacker: the same answer as asking every piece
// of the colour whether it reaches the square, at a fraction of the cost.
static inline int AttackedFrom(int square, int colour, const uint64_t* pieces, uint64_t occupied) {
    if ((pawn_sources[colour][square] & pieces[PAWN]) || (step_bits[square] & pieces[COMMONER]) ||
        (jump_bits[square] & pieces[ROYAL]))
        return 1;
    const uint64_t straight = pieces[ROOK] | pieces[QUEEN], diagonal = pieces[BISHOP] | pieces[QUEEN];
    for (int d = 0; d < 8; ++d) {
        const uint64_t sliders = d < 4 ? straight : diagonal;
        // Most rays hold no slider of the colour at all, and those need no walk.
        if ((ray_bits[square][d] & sliders) && (SliderAttacks(square, d, d, occupied) & sliders)) return 1;
    }
    return 0;
}

int IsAttacked(int square, int colour) { return AttackedFrom(square, colour, piece_bits[colour], occupied_bits); }

int IsAttackedBy(int square, int colour, const uint64_t pieces[8], uint64_t occupied) {
    return AttackedFrom(square, colour, pieces, occupied);
}

uint64_t AttackersOf(int square, uint64_t occupied) {
    uint64_t attackers = (pawn_sources[WHITE][square] & piece_bits[WHITE][PAWN]) |
                         (pawn_sources[BLACK][square] & piece_bits[BLACK][PAWN]) |
                         (step_bits[square] & (piece_bits[WHITE][COMMONER] | piece_bits[BLACK][COMMONER])) |
                         (jump_bits[square] & (piece_bits[WHITE][ROYAL] | piece_bits[BLACK][ROYAL]));
    const uint64_t queens = piece_bits[WHITE][QUEEN] | piece_bits[BLACK][QUEEN];
    const uint64_t straight = (piece_bits[WHITE][ROOK] | piece_bits[BLACK][ROOK] | queens) & occupied;
    const uint64_t diagonal = (piece_bits[WHITE][BISHOP] | piece_bits[BLACK][BISHOP] | queens) & occupied;
    for (int d = 0; d < 8; ++d) {
        const uint64_t sliders = d < 4 ? straight : diagonal;
        if (ray_bits[square][d] & sliders) attackers |= SliderAttacks(square, d, d, occupied) & sliders;
    }
    return attackers & occupied;
}

int InCheck(int colour) {
    // The first royal piece in square order is the one that counts.
    const uint64_t royals = piece_bits[colour][ROYAL];
    return royals ? IsAttacked(LowestSquare(royals), colour ^ 1) : 0;
}

static inline void AddPiece(int square, int piece, int colour) {
    board[square] = {int8_t(piece), int8_t(colour)};
    AddTerms(square, piece, colour);
    piece_bits[colour][piece] |= SquareBit(square);
    colour_bits[colour] |= SquareBit(square);
    occupied_bits |= SquareBit(square);
}

static inline void RemovePiece(int square) {
    const Cell cell = board[square];
    RemoveTerms(square, cell.piece, cell.colour);
    piece_bits[cell.colour][cell.piece] &= ~SquareBit(square);
    colour_bits[cell.colour] &= ~SquareBit(square);
    occupied_bits &= ~SquareBit(square);
    board[square] = {EMPTY, NO_COLOUR};
}

// Undoes history[hply - 1] unconditionally; TakeBack adds the guard for the start of the game line.
static void UndoLastMove() {
    --ply;
    --hply;
    side_to_move ^= 1;
    opponent ^= 1;
    const HistoryRecord& record = history[hply];
    const int from = record.move.from(), to = record.move.to(), flags = record.move.flags();
    ep_square = record.ep;
    fifty = record.fifty;
    castle_rights = record.castle;
    board_key = record.key;
    const int piece = (flags & MOVE_PROMOTE) ? int(PAWN) : int(board[to].piece);
    RemovePiece(to);
    AddPiece(from, piece, side_to_move);
    // An en-passant capture has captured = EMPTY: its pawn returns below.
    if ((flags & MOVE_CAPTURE) && record.captured != EMPTY) AddPiece(to, record.captured, opponent);
    if (flags & MOVE_CASTLE) {
        const Castling* castling = CastlingTo(to);
        RemovePiece(castling->rook_to);
        AddPiece(castling->rook_from, ROOK, side_to_move);
    }
    if (flags & MOVE_EN_PASSANT) AddPiece(opponent == BLACK ? ep_square - 8 : ep_square + 8, PAWN, opponent);
}

void TakeBack() {
    if (hply <= first_record) return;
    UndoLastMove();
}

int MakeMove(Move move) {
    const int from = move.from(), to = move.to(), flags = move.flags();
    const int side = side_to_move;
    uint64_t key = board_key;

    // 1. Castling: everything is tested before anything changes. Rights set up without the royal
    // piece or the rook in place give a move that is refused, never a rook from nowhere.
    if (flags & MOVE_CASTLE) {
        const Castling* castling = CastlingTo(to);
        if (!castling || !Holds(from, ROYAL, side) || !Holds(castling->rook_from, ROOK, side)) return 0;
        if (InCheck(side)) return 0;
        for (int i = 0; i < castling->empty_count; ++i)
            if (board[castling->empty[i]].colour != NO_COLOUR) return 0;
        if (IsAttacked(castling->safe[0], opponent) || IsAttacked(castling->safe[1], opponent)) return 0;
        RemovePiece(castling->rook_from);
        AddPiece(castling->rook_to, ROOK, side);
        key ^= piece_keys[ROOK][side][castling->rook_to] ^ piece_keys[ROOK][side][castling->rook_from];
    }

    // 2. The undo record holds the state from before the move.
    history[hply] = {move, board[to].piece, castle_rights, ep_square, fifty, board_key};

    // 3. En-passant square, castling rights, fifty-move counter.
    const int new_ep = (flags & MOVE_DOUBLE_PUSH) ? (side == WHITE ? to - 8 : to + 8) : NO_SQUARE;
    if (new_ep != ep_square) {
        key ^= ep_keys[ep_square] ^ ep_keys[new_ep];
        ep_square = new_ep;
    }
    const int new_rights = castle_rights & castle_mask[from] & castle_mask[to];
    if (new_rights != castle_rights) {
        key ^= castle_keys[castle_rights] ^ castle_keys[new_rights];
        castle_rights = new_rights;
    }
    fifty = (flags & (MOVE_CAPTURE | MOVE_PAWN)) ? 0 : fifty + 1;

    // 4. The captured piece leaves, the mover arrives, perhaps promoted.
    if ((flags & MOVE_CAPTURE) && !(flags & MOVE_EN_PASSANT)) {
        key ^= piece_keys[board[to].piece][board[to].colour][to];
        RemovePiece(to);
    }
    const Cell mover = board[from];
    key ^= piece_keys[mover.piece][mover.colour][from];
    RemovePiece(from);
    const int arriving = (flags & MOVE_PROMOTE) ? move.promote() : mover.piece;
    AddPiece(to, arriving, mover.colour);
    key ^= piece_keys[arriving][mover.colour][to];

    // 5. En passant: the captured pawn stands behind the destination square, not on it.
    if (flags & MOVE_EN_PASSANT) {
        const int captured = side == WHITE ? to - 8 : to + 8;
        key ^= piece_keys[PAWN][side ^ 1][captured];
        RemovePiece(captured);
    }

    // 6. The other side moves.
    side_to_move ^= 1;
    opponent ^= 1;
    key ^= side_key;
    ++ply;
    ++hply;

    // 7. A move that leaves the mover's royal piece attacked never happened.
    if (InCheck(opponent)) {
        UndoLastMove();
        return 0;
    }

    // 8. Rebuild the key from nothing: a drift in the incremental update must stop us here, not
    // ten moves later.
    board_key = key;
#ifdef OSTREVANGLEN_KEY_CHECK
    const uint64_t new_key = ComputeBoardKey();
    if (!CHECK(board_key == new_key) || !CHECK(CachesMatchBoard())) exit(1);
#endif
    return 1;
}

int IsLegalMove(Move move) {
    int legal = MakeMove(move);
    if (legal) TakeBack();
    return legal;
}

void MakeNullMove() {
    history[hply] = {Move{0}, EMPTY, castle_rights, ep_square, fifty, board_key};
    board_key ^= side_key ^ ep_keys[ep_square] ^ ep_keys[NO_SQUARE];
    ep_square = NO_SQUARE;
    fifty = 0;
    side_to_move ^= 1;
    opponent ^= 1;
    ++ply;
    ++hply;
}

void TakeBackNullMove() {
    --ply;
    --hply;
    side_to_move ^= 1;
    opponent ^= 1;
    ep_square = history[hply].ep;
    fifty = history[hply].fifty;
    board_key = history[hply].key;
}
