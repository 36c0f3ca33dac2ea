// book/san.cpp: reads algebraic moves from PGN text, and looks ahead for the end of a game.
#include "book/book.h"

#include <cctype>
#include <cstring>

static const char ILL_FORMED[] = "ERROR!!! PGN file is ill-formed!\n";

static int SquareOrNone(const char* text) { return IsSquareText(text) ? TextToSquare(text) : -1; }

int CanReach(int from, int to) {
    if (from < 0 || from > 63 || to < 0 || to > 63) return 0;
    const Cell mover = board[from];
    if (mover.piece == EMPTY || mover.colour == board[to].colour) return 0;
    const int file = FileOf(from);
    if (mover.piece == PAWN) {
        if (mover.colour == WHITE) return (file != 0 && to == from + 7) || (file != 7 && to == from + 9);
        return (file != 0 && to == from - 9) || (file != 7 && to == from - 7);
    }
    for (int d = 0; d < direction_count[mover.piece]; ++d) {
        const uint8_t* ray = move_table[mover.piece][from][d];
        for (int step = 0; step < 7 && ray[step] != OFF_BOARD; ++step) {
            if (ray[step] == to) return 1;
            if (board[ray[step]].colour != NO_COLOUR) break;
        }
    }
    return 0;
}

static void WriteSquares(char* result, int from, int to) {
    SquareToText(from, result);
    SquareToText(to, result + 2);
}

// Of the pieces that fit the text, the first whose move is legal: SAN leaves a pinned rival unnamed.
static int FirstLegalCandidate(const int* candidates, int count, int to, char promotion) {
    for (int i = 0; count > 1 && i < count; ++i) {
        char text[SAN_WORD_SIZE] = {0};
        WriteSquares(text, candidates[i], to);
        text[4] = promotion;
        if (FindInputMove(text)) return candidates[i];
    }
    return candidates[0];
}

static int PieceCode(char letter) {
    switch (letter) {
        case 'Q': return QUEEN;
        case 'K': return ROYAL;
        case 'N':
        case 'M': return COMMONER;  // xboard saves the commoner's moves as M
        case 'B': return BISHOP;
        case 'R': return ROOK;
        default: return EMPTY;
    }
}

void ParseSanMove(const char* text, char* result) {
    memset(result, 0, SAN_WORD_SIZE);
    char san[16];
    size_t length = strnlen(text, sizeof(san) - 1);
    memcpy(san, text, length);
    san[length] = 0;

    // 1. Check and mate marks go; other marks stay and make the word unreadable.
    if (char* mark = strchr(san, '+')) *mark = 0;
    if (char* mark = strchr(san, '#')) *mark = 0;
    length = strlen(san);
    if (length < 2) return;
    if (length > 7) {
        printf(ILL_FORMED);
        return;
    }
    const int side = side_to_move;
    const int back = side == WHITE ? -8 : 8;

    // 2. Pawn advance: one square, or two when no pawn stands right behind.
    if (length == 2) {
        const int to = SquareOrNone(san);
        if (to < 0) return;
        int from = to + back;
        if (from >= 0 && from < 64 && board[from].piece != PAWN) from += back;
        if (from >= 0 && from < 64) WriteSquares(result, from, to);
        return;
    }

    // 3. Castling.
    for (const Castling& castling : castlings) {
        char digits[8] = {0};
        for (int i = 0; castling.san[i]; ++i) digits[i] = castling.san[i] == 'O' ? '0' : castling.san[i];
        if (castling.colour == side && (!strcmp(san, castling.san) || !strcmp(san, digits))) {
            WriteSquares(result, castling.royal_from, castling.royal_to);
            return;
        }
    }

    // 4. Prefix and destination.
    char prefix[SAN_WORD_SIZE] = {0};
    int to = -1, has_destination = 0;
    const char* capture = strchr(san, 'x');
    if (capture) {
        if (capture[1] && capture[2]) to = SquareOrNone(capture + 1);
        has_destination = 1;
        memcpy(prefix, san, size_t(capture - san));
    }
    if (const char* equals = strchr(san, '=')) {
        // xboard promotes to the commoner as =M; the move list knows it as n.
        if (equals[1]) result[4] = equals[1] == 'M' ? 'n' : char(tolower(static_cast<unsigned char>(equals[1])));
        if (!capture) {
            // A promotion without capture: the pawn stands right behind the destination.
            to = equals - san >= 2 ? SquareOrNone(equals - 2) : -1;
            if (to >= 0 && to + back >= 0 && to + back < 64) WriteSquares(result, to + back, to);
            return;
        }
    }
    if (!has_destination) to = SquareOrNone(san + length - 2);
    if (!prefix[0]) memcpy(prefix, san, length - 2);
    const size_t prefix_length = strlen(prefix);

    // 5. Pawn moves: an origin square, or the file of a capturing pawn.
    if (prefix[0] >= 'a' && prefix[0] <= 'z') {
        if (prefix_length == 2) {
            const int from = SquareOrNone(prefix);
            if (from >= 0 && to >= 0)
                WriteSquares(result, from, to);
            else
                printf(ILL_FORMED);
            return;
        }
        if (IsFileChar(prefix[0]))
            for (int rank = 0; rank < 8; ++rank) {
                const int square = rank * 8 + (prefix[0] - 'a');
                if (board[square].piece == PAWN && board[square].colour == side && CanReach(square, to)) {
                    WriteSquares(result, square, to);
                    return;
                }
            }
        printf(ILL_FORMED);
        return;
    }

    // 6. Piece moves, with an optional file and rank to tell two pieces apart.
    int rank = -1, file = -1;
    if (prefix_length >= 2) {
        if (prefix_length >= 3 && isdigit(static_cast<unsigned char>(prefix[2])))
            rank = prefix[2] - '1';
        else if (isdigit(static_cast<unsigned char>(prefix[1])))
            rank = prefix[1] - '1';
        if (prefix[1] >= 'a' && prefix[1] <= 'z') file = prefix[1] - 'a';
    }
    const int piece = PieceCode(prefix[0]);
    if (piece == EMPTY) {
        printf("Piece not found, PGN Error!\n");
        return;
    }
    int candidates[64], count = 0;
    for (int square = 0; square < 64; ++square)
        if (board[square].piece == piece && board[square].colour == side && (rank < 0 || RankOf(square) == rank) &&
            (file < 0 || FileOf(square) == file) && CanReach(square, to))
            candidates[count++] = square;
    if (count) {
        WriteSquares(result, FirstLegalCandidate(candidates, count, to, result[4]), to);
        return;
    }
    // Castling written as the royal piece's own move to its castling square.
    const int home = side == WHITE ? 4 : 60;
    if (piece == ROYAL && (to == home + 2 || to == home - 2) && board[home].piece == ROYAL && board[home].colour == side) {
        WriteSquares(result, home, to);
        return;
    }
    printf(ILL_FORMED);
}

int PgnGameEnded(FILE* file) {
    const long position = ftell(file);
    fseek(file, 0, SEEK_END);
    const long length = ftell(file);
    fseek(file, position, SEEK_SET);
    int ended = 1;
    if (position >= 0 && length - position >= 3) {
        int c;
        do c = fgetc(file);
        while (c == ' ' || c == '\n' || c == '\r');
        if (c != EOF) {
            char text[8] = {char(c), 0};
            for (int i = 1; i < 3; ++i) text[i] = char(fgetc(file));
            ended = text[0] == '{' || !strncmp(text, "0-1", 3) || !strncmp(text, "1-0", 3);
            if (!ended) {
                for (int i = 3; i < 7; ++i) text[i] = char(fgetc(file));
                ended = !strncmp(text, "1/2-1/2", 7);
            }
        }
    }
    fseek(file, position, SEEK_SET);
    return ended;
}
