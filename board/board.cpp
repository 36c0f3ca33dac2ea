// board/board.cpp: makes and takes back moves, and answers the attack and check tests.
#include "board/board.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

static const char SOURCE_NAME[] = "board/board.cpp";
#define CHECK(condition) ((condition) || ReportFailedCheck(#condition, SOURCE_NAME, __LINE__))

// Moving from or capturing on a corner, or moving the royal piece from its square, loses rights.
const int castle_mask[64] = {
    13, 15, 15, 15, 12, 15, 15, 14,  // rank 1
    15, 15, 15, 15, 15, 15, 15, 15,  // rank 2
    15, 15, 15, 15, 15, 15, 15, 15,  // rank 3
    15, 15, 15, 15, 15, 15, 15, 15,  // rank 4
    15, 15, 15, 15, 15, 15, 15, 15,  // rank 5
    15, 15, 15, 15, 15, 15, 15, 15,  // rank 6
    15, 15, 15, 15, 15, 15, 15, 15,  // rank 7
    7,  15, 15, 15, 3,  15, 15, 11,  // rank 8
};

struct CastleRow {
    int to;
    int empty[3];
    int empty_count;
    int safe[2];
    int rook_from, rook_to;
};
// The b-file square must be empty but may be attacked.
static const CastleRow castle_rows[4] = {
    {6, {5, 6, 0}, 2, {5, 6}, 7, 5},
    {2, {1, 2, 3}, 3, {2, 3}, 0, 3},
    {62, {61, 62, 0}, 2, {61, 62}, 63, 61},
    {58, {57, 58, 59}, 3, {58, 59}, 56, 59},
};

static const CastleRow* CastleRowFor(int to) {
    for (const CastleRow& row : castle_rows)
        if (row.to == to) return &row;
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
int IsAttacked(int square, int colour) {
    const int file = FileOf(square);
    if (colour == WHITE) {
        if (file != 7 && square >= 8 && Holds(square - 7, PAWN, WHITE)) return 1;
        if (file != 0 && square >= 9 && Holds(square - 9, PAWN, WHITE)) return 1;
    } else {
        if (file != 7 && square + 9 < 64 && Holds(square + 9, PAWN, BLACK)) return 1;
        if (file != 0 && square + 7 < 64 && Holds(square + 7, PAWN, BLACK)) return 1;
    }
    for (int d = 0; d < 8; ++d) {
        int step = move_table[COMMONER][square][d][0];
        if (step != OFF_BOARD && Holds(step, COMMONER, colour)) return 1;
        int jump = move_table[ROYAL][square][d][0];
        if (jump != OFF_BOARD && Holds(jump, ROYAL, colour)) return 1;
    }
    for (int d = 0; d < 8; ++d) {
        const uint8_t* ray = move_table[QUEEN][square][d];
        const int slider = d < 4 ? int(ROOK) : int(BISHOP);
        for (int s = 0; s < 7 && ray[s] != OFF_BOARD; ++s) {
            const Cell cell = board[ray[s]];
            if (cell.colour == NO_COLOUR) continue;
            if (cell.colour == colour && (cell.piece == slider || cell.piece == QUEEN)) return 1;
            break;
        }
    }
    return 0;
}

int InCheck(int colour) {
    for (int square = 0; square < 64; ++square)
        if (Holds(square, ROYAL, colour)) return IsAttacked(square, colour ^ 1);
    return 0;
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
    board[from] = {int8_t((flags & MOVE_PROMOTE) ? int(PAWN) : int(board[to].piece)), int8_t(side_to_move)};
    if (flags & MOVE_CAPTURE)
        board[to] = {int8_t(record.captured), int8_t(opponent)};
    else
        board[to] = {EMPTY, NO_COLOUR};
    if (flags & MOVE_CASTLE) {
        const CastleRow* row = CastleRowFor(to);
        board[row->rook_from] = {ROOK, int8_t(side_to_move)};
        board[row->rook_to] = {EMPTY, NO_COLOUR};
    }
    if (flags & MOVE_EN_PASSANT) {
        board[ep_square] = {EMPTY, NO_COLOUR};
        if (opponent == BLACK)
            board[ep_square - 8] = {PAWN, BLACK};
        else
            board[ep_square + 8] = {PAWN, WHITE};
    }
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
        const CastleRow* row = CastleRowFor(to);
        if (!row || !Holds(from, ROYAL, side) || !Holds(row->rook_from, ROOK, side)) return 0;
        if (InCheck(side)) return 0;
        for (int i = 0; i < row->empty_count; ++i)
            if (board[row->empty[i]].colour != NO_COLOUR) return 0;
        if (IsAttacked(row->safe[0], opponent) || IsAttacked(row->safe[1], opponent)) return 0;
        board[row->rook_to] = board[row->rook_from];
        board[row->rook_from] = {EMPTY, NO_COLOUR};
        key ^= piece_keys[ROOK][side][row->rook_to] ^ piece_keys[ROOK][side][row->rook_from];
    }

    // 2. The undo record holds the state from before the move.
    history[hply] = {move, board[to].piece, castle_rights, ep_square, fifty, board_key};

    // 3. to 5. En-passant square, castling rights, fifty-move counter.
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

    // 6. to 9. The captured piece leaves, the mover arrives, perhaps promoted.
    if ((flags & MOVE_CAPTURE) && !(flags & MOVE_EN_PASSANT)) key ^= piece_keys[board[to].piece][board[to].colour][to];
    key ^= piece_keys[board[from].piece][board[from].colour][from];
    board[to] = board[from];
    board[from] = {EMPTY, NO_COLOUR};
    if (flags & MOVE_PROMOTE) board[to].piece = int8_t(move.promote());
    key ^= piece_keys[board[to].piece][board[to].colour][to];

    // 10. En passant: the captured pawn stands behind the destination square, not on it.
    if (flags & MOVE_EN_PASSANT) {
        const int captured = side == WHITE ? to - 8 : to + 8;
        key ^= piece_keys[PAWN][side ^ 1][captured];
        board[captured] = {EMPTY, NO_COLOUR};
    }

    // 11. The other side moves.
    side_to_move ^= 1;
    opponent ^= 1;
    key ^= side_key;
    ++ply;
    ++hply;

    // 12. A move that leaves the mover's royal piece attacked never happened.
    if (InCheck(opponent)) {
        UndoLastMove();
        return 0;
    }

    // 13. Rebuild the key from nothing: a drift in the incremental update must stop us here, not
    // ten moves later.
    board_key = key;
#ifdef OSTREVANGLEN_KEY_CHECK
    const uint64_t new_key = ComputeBoardKey();
    if (!CHECK(board_key == new_key)) exit(1);
#endif
    return 1;
}

int IsLegalMove(Move move) {
    int legal = MakeMove(move);
    if (legal) TakeBack();
    return legal;
}

int ChoosePromotion(int index, char letter) {
    switch (letter) {
        case 'n': return index;
        case 'b': return index + 1;
        case 'r': return index + 2;
        default: return index + 3;
    }
}

uint32_t FindInputMove(const char* text) {
    if (strnlen(text, 4) < 4) return 0;
    const int from = ((text[0] - 'a') + (text[1] - '1') * 8) & 255;
    const int to = ((text[2] - 'a') + (text[3] - '1') * 8) & 255;
    ply = 0;
    GenerateMoves();
    for (int i = first_move[0]; i < move_end[0]; ++i) {
        Move move = move_list[i].move;
        if (move.from() != from || move.to() != to) continue;
        if (move.flags() & MOVE_PROMOTE) move = move_list[ChoosePromotion(i, text[4])].move;
        if (!MakeMove(move)) return 0;
        TakeBack();
        return move.id;
    }
    return 0;
}
