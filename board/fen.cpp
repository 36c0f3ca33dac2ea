// board/fen.cpp: positions as X-FEN text and back, what no game can reach, and a new game line from a
// position. The interfaces, the UCI driver and the match tool all read and write FEN here.
#include "board/board.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>

// A set-up move number leaves the game line room for a thousand more plies.
static const int MAX_SET_UP_HPLY = 1000;
// Both ReadFen and PlacePosition hold the half-move clock to this, which leaves fifty ample room
// to count on as an int.
static const int MAX_SET_UP_FIFTY = 1000000;

// Indexed by piece code. The zeros stand at EMPTY and at the unused code 7, which the loop from
// PAWN to ROYAL in PieceOfLetter leaves out.
static const char fen_letters[8] = {0, 'P', 'N', 'B', 'R', 'Q', 'K', 0};

// M is the commoner as xboard, cutechess and Fairy-Stockfish write it; N is this engine's letter.
static int PieceOfLetter(char letter) {
    // The cast matters: a plain char may be negative, and toupper is undefined for negative values
    // other than EOF.
    const char upper = char(toupper(static_cast<unsigned char>(letter)));
    if (upper == 'M') return COMMONER;
    for (int piece = PAWN; piece <= ROYAL; ++piece)
        if (fen_letters[piece] == upper) return piece;
    // EMPTY is zero, so ReadPlacement can test the result as a condition and take it to mean an
    // unknown letter.
    return EMPTY;
}

static int IsBlank(char c) { return c == ' ' || c == '\t'; }

// The next field, cut to size - 1 characters; 0 when the text has no more fields.
static int NextField(const char*& text, char* field, size_t size) {
    while (IsBlank(*text)) ++text;
    if (!*text) return 0;
    size_t length = 0;
    // A field that is too long is still read to its end, so the next call starts at the next field
    // and not in the middle of this one.
    for (; *text && !IsBlank(*text); ++text)
        if (length + 1 < size) field[length++] = *text;
    field[length] = 0;
    return 1;
}

// Ranks from 8 down, files from a; nothing outside the 64 cells is ever written.
static const char* ReadPlacement(const char*& text, Cell* cells) {
    // Digits in the text only move the file on, so the squares they skip must already be empty.
    for (int square = 0; square < 64; ++square) cells[square] = {EMPTY, NO_COLOUR};
    while (IsBlank(*text)) ++text;
    int rank = 0, file = 0;
    for (; *text && !IsBlank(*text); ++text) {
        const char c = *text;
        if (c == '/') {
            // A slash closes a rank, so its width is tested here. The eighth rank has no slash
            // after it and is tested below the loop.
            if (file != 8) return "a rank does not hold eight squares";
            ++rank;
            file = 0;
        } else if (c >= '1' && c <= '8') {
            file += c - '0';
        } else if (const int piece = PieceOfLetter(c)) {
            // The first letter goes to (7 - 0) * 8 + 0 = 56, which is a8. Surplus slashes can take
            // rank past 7, and that is refused only after the loop; a ninth piece arrives with
            // file at 8. Both would write outside cells without this test.
            if (rank <= 7 && file < 8)
                cells[(7 - rank) * 8 + file] = {int8_t(piece),
                                                int8_t(islower(static_cast<unsigned char>(c)) ? BLACK : WHITE)};
            ++file;
        } else {
            return "an unknown piece letter";
        }
        // A digit can overshoot as well: a piece followed by 8 gives 1 + 8 = 9.
        if (file > 8) return "a rank holds more than eight squares";
    }
    if (rank == 7 && file != 8) return "a rank does not hold eight squares";
    if (rank != 7) return "the board does not have eight ranks of eight squares";
    return nullptr;
}

// KQkq, or a rook's file: beyond the royal piece's e-file is the short side.
static const char* ReadCastling(const char* field, int* rights) {
    *rights = 0;
    if (!strcmp(field, "-")) return nullptr;
    for (const char* c = field; *c; ++c) {
        char letter = *c;
        // K and Q lie outside A to H and pass unchanged, so HAha reads as KQkq. Whether the pieces
        // stand ready to use a right is left to CheckPosition.
        if (letter >= 'A' && letter <= 'H') letter = letter > 'E' ? 'K' : 'Q';
        if (letter >= 'a' && letter <= 'h') letter = letter > 'e' ? 'k' : 'q';
        const Castling* castling = nullptr;
        for (const Castling& entry : castlings)
            if (entry.letter == letter) castling = &entry;
        if (!castling) return "unknown castling rights";
        *rights |= castling->right;
    }
    return nullptr;
}

// A counter in decimal digits, held to limit; 0 when the field is no number.
static int ReadCounter(const char* field, long limit, int* value) {
    char* end = nullptr;
    // strtol saturates on overflow, so a run of digits too long for a long still ends at limit.
    // Negative numbers are let through for the caller to refuse with its own message.
    const long parsed = strtol(field, &end, 10);
    if (end == field || *end) return 0;
    *value = int(parsed > limit ? limit : parsed < -limit ? -limit : parsed);
    return 1;
}

// A fault can leave the position partly overwritten, so its contents count only when nullptr comes
// back.
const char* ReadFen(const char* text, Position* position) {
    const char* rest = text;
    if (const char* fault = ReadPlacement(rest, position->cells)) return fault;
    // NextField leaves its buffer alone when the text has run out, so these values stand in for
    // missing fields. The side has no default and must be given.
    char side[8] = "", castling[24] = "-", ep[8] = "-", clock[24] = "0", number[24] = "1";
    if (!NextField(rest, side, sizeof(side)) || (strcmp(side, "w") && strcmp(side, "b")))
        return "the side to move is not w or b";
    position->side = side[0] == 'w' ? WHITE : BLACK;
    NextField(rest, castling, sizeof(castling)) && NextField(rest, ep, sizeof(ep)) &&
        NextField(rest, clock, sizeof(clock)) && NextField(rest, number, sizeof(number));
    if (const char* fault = ReadCastling(castling, &position->castling)) return fault;
    position->ep = NO_SQUARE;
    if (strcmp(ep, "-")) {
        if (strlen(ep) != 2 || !IsSquareText(ep)) return "the en-passant square is not a square";
        position->ep = TextToSquare(ep);
    }
    if (!ReadCounter(clock, MAX_SET_UP_FIFTY, &position->fifty)) return "the half-move clock is not a number";
    if (position->fifty < 0) return "the half-move clock is negative";
    if (!ReadCounter(number, INT_MAX / 2, &position->move_number)) return "the move number is not a number";
    if (position->move_number < 1) return "the move number is below one";
    // This comes last because it needs the cells, side, rights and en-passant square together.
    return CheckPosition(position);
}

// The repairs to rights and en-passant square stay in the position even when a fault is returned.
const char* CheckPosition(Position* position) {
    Cell* cells = position->cells;
    for (const Castling& c : castlings)
        if (cells[c.royal_from].piece != ROYAL || cells[c.royal_from].colour != c.colour ||
            cells[c.rook_from].piece != ROOK || cells[c.rook_from].colour != c.colour)
            position->castling &= ~c.right;
    // Only a pawn that has just passed the square can be taken there.
    const int ep = position->ep;
    if (ep != NO_SQUARE) {
        // With Black to move, e3 is 20 and the white pawn must stand on 28, e4. On a wrong rank
        // behind may fall off the board, so rank_ok has to be tested before cells[behind] is read.
        const int behind = position->side == WHITE ? ep - 8 : ep + 8;
        const int rank_ok = RankOf(ep) == (position->side == WHITE ? 5 : 2);
        if (!rank_ok || cells[behind].piece != PAWN || cells[behind].colour != (position->side ^ 1) ||
            cells[ep].piece != EMPTY)
            position->ep = NO_SQUARE;
    }
    uint64_t pieces[2][8] = {}, occupied = 0;
    for (int square = 0; square < 64; ++square) {
        const Cell cell = cells[square];
        if (cell.piece == EMPTY) continue;
        pieces[cell.colour][cell.piece] |= SquareBit(square);
        occupied |= SquareBit(square);
    }
    // This must precede the check test below, since LowestSquare is undefined for an empty set.
    if (__builtin_popcountll(pieces[WHITE][ROYAL]) != 1 || __builtin_popcountll(pieces[BLACK][ROYAL]) != 1)
        return "each side needs one royal piece";
    // The mask is squares 0 to 7 and 56 to 63.
    if ((pieces[WHITE][PAWN] | pieces[BLACK][PAWN]) & 0xFF000000000000FFull)
        return "a pawn stands on the first or last rank";
    const int resting = position->side ^ 1;
    if (IsAttackedBy(LowestSquare(pieces[resting][ROYAL]), position->side, pieces[position->side], occupied))
        return "the side not to move is in check";
    return nullptr;
}

std::string WriteFen(const Position& position, char commoner) {
    std::string fen;
    for (int rank = 7; rank >= 0; --rank) {
        int empty = 0;
        for (int file = 0; file < 8; ++file) {
            const Cell cell = position.cells[rank * 8 + file];
            if (cell.piece == EMPTY) {
                ++empty;
                continue;
            }
            // A run of empty squares is written before the piece that ends it, or after the last
            // file.
            if (empty) fen += char('0' + empty);
            empty = 0;
            const char letter =
                cell.piece == COMMONER ? char(toupper(static_cast<unsigned char>(commoner))) : fen_letters[cell.piece];
            fen += cell.colour == WHITE ? letter : char(tolower(static_cast<unsigned char>(letter)));
        }
        if (empty) fen += char('0' + empty);
        if (rank) fen += '/';
    }
    fen += position.side == WHITE ? " w " : " b ";
    std::string rights;
    for (const Castling& castling : castlings)
        if (position.castling & castling.right) rights += castling.letter;
    fen += rights.empty() ? "-" : rights;
    char square[3] = {0, 0, 0};
    if (position.ep != NO_SQUARE) SquareToText(position.ep, square);
    fen += std::string(" ") + (position.ep != NO_SQUARE ? square : "-");
    return fen + " " + std::to_string(position.fifty) + " " + std::to_string(position.move_number);
}

void PositionFromBoard(Position* position) {
    for (int square = 0; square < 64; ++square) position->cells[square] = board[square];
    position->side = side_to_move;
    position->castling = castle_rights;
    position->ep = ep_square;
    position->fifty = fifty;
}

void FlipPosition(Position* position) {
    // The mirrored squares are read from the old cells, so writing in place would overwrite half
    // of them too early.
    Cell cells[64];
    for (int square = 0; square < 64; ++square) {
        // Flipping the three rank bits keeps the file: e2, 12, trades with e7, 52.
        const Cell cell = position->cells[square ^ 56];
        cells[square] = {cell.piece, cell.piece == EMPTY ? int8_t(NO_COLOUR) : int8_t(cell.colour ^ 1)};
    }
    for (int square = 0; square < 64; ++square) position->cells[square] = cells[square];
    position->side ^= 1;
    // White's short and long rights become Black's and the other way round.
    position->castling = (position->castling & 3) << 2 | (position->castling >> 2 & 3);
    // NO_SQUARE must stay as it is: 64 ^ 56 is 120, which would no longer read as no square.
    if (position->ep != NO_SQUARE) position->ep ^= 56;
}

// On return opponent, the piece sets, term_sums and board_key still describe the former position,
// so no attack test or move may run before the set-up is finished.
void PositionToBoard(const Position& position) {
    for (int square = 0; square < 64; ++square) board[square] = position.cells[square];
    side_to_move = position.side;
    castle_rights = position.castling;
    ep_square = position.ep;
    fifty = position.fifty;
}

void PlacePosition(const Position& position) {
    PositionToBoard(position);
    const int clock = position.fifty;
    fifty = clock < 0 ? 0 : clock > MAX_SET_UP_FIFTY ? MAX_SET_UP_FIFTY : clock;
    const int number = position.move_number;
    // Move 1 starts at record 0 and move 40 at 39; from 1001 on it stays at 1000. hply must be set
    // before FinishSetup, which starts the game line there.
    hply = number < 1 ? 0 : number > MAX_SET_UP_HPLY ? MAX_SET_UP_HPLY : number - 1;
    FinishSetup();
}
