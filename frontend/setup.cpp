// frontend/setup.cpp: loads FEN files and the benchmark position.
#include "board/board.h"
#include "book/book.h"
#include "frontend/frontend.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Written as a FEN placement: N is the commoner, K the royal piece.
const char benchmark_position[] = "1rb2rk1/p4ppp/1p1qp1n1/3n2N1/2pP4/2P3P1/PPQ2PBP/R1B1R1K1";

int ParseInt(const char* text, int* value, int base) {
    char* end;
    errno = 0;
    const long parsed = strtol(text, &end, base);
    if (end == text) return 0;
    *value = parsed > INT_MAX ? INT_MAX : parsed < INT_MIN ? INT_MIN : int(parsed);
    return 1;
}

// M is the commoner too: xboard, cutechess and Fairy-Stockfish write it so.
static int PieceFromLetter(char letter) {
    if (letter == 'M' || letter == 'm') return COMMONER;
    const char* found = letter ? strchr(piece_letters + 1, toupper(static_cast<unsigned char>(letter))) : nullptr;
    return found ? int(found - piece_letters) : EMPTY;
}

// Field 1: ranks from 8 down, files from a; nothing outside the 64 cells is ever written.
static const char* PlacePieces(const char* text, Cell* cells) {
    int rank = 7, file = 0;
    for (; *text && *text != ' '; ++text) {
        const char c = *text;
        if (c == '/') {
            if (rank > -1) --rank;
            file = 0;
        } else if (c >= '0' && c <= '9') {
            file += c - '0';
        } else {
            const int piece = PieceFromLetter(c);
            if (piece != EMPTY && rank >= 0 && file < 8)
                cells[rank * 8 + file] = {int8_t(piece),
                                          int8_t(islower(static_cast<unsigned char>(c)) ? BLACK : WHITE)};
            ++file;
        }
        if (file > 64) file = 64;
    }
    return text;
}

// The next blank-separated word, cut to size - 1 characters; 0 when the text has no more words.
static int NextWord(const char*& text, char* word, size_t size) {
    while (*text && isspace(static_cast<unsigned char>(*text))) ++text;
    if (!*text) return 0;
    size_t length = 0;
    for (; *text && !isspace(static_cast<unsigned char>(*text)); ++text)
        if (length + 1 < size) word[length++] = *text;
    word[length] = 0;
    return 1;
}

// The loader's reading of a file's first bytes onto the board as it stands.
static int LoadFenText(const char* text) {
    Position position;
    PositionFromBoard(&position);
    const char* rest = PlacePieces(text, position.cells);
    // Missing fields take the defaults of a fresh game: w - - 0 1.
    char side[16] = "w", castling[16] = "-", en_passant[4] = "-", number[16];
    int clock = 0, move_number = 1;
    if (NextWord(rest, side, sizeof(side)) && NextWord(rest, castling, sizeof(castling)) &&
        NextWord(rest, en_passant, sizeof(en_passant)) && NextWord(rest, number, sizeof(number)) &&
        ParseInt(number, &clock, 10) && NextWord(rest, number, sizeof(number)))
        ParseInt(number, &move_number, 10);
    position.side = side[0] == 'w' ? WHITE : BLACK;
    position.castling = 0;
    if (strchr(castling, 'K')) position.castling |= CASTLE_WHITE_SHORT;
    if (strchr(castling, 'Q')) position.castling |= CASTLE_WHITE_LONG;
    if (strchr(castling, 'k')) position.castling |= CASTLE_BLACK_SHORT;
    if (strchr(castling, 'q')) position.castling |= CASTLE_BLACK_LONG;
    position.ep = en_passant[0] != '-' && IsSquareText(en_passant) ? TextToSquare(en_passant) : NO_SQUARE;
    position.fifty = clock;
    position.move_number = move_number;
    PlacePosition(position);
    return 1;
}

// A new game, then an empty board: whatever the FEN text holds lands on nothing else.
static void StartFromEmptyBoard() {
    NewGame(1);
    ClearBoard();
    board_key = ComputeBoardKey();  // an unreadable file still leaves a consistent empty board
}

int LoadFenPosition(const char* fen) {
    StartFromEmptyBoard();
    return LoadFenText(fen);
}

int LoadFenFile(const char* name) {
    StartFromEmptyBoard();
    FILE* file = IsAllowedFileName(name) ? fopen(name, "r") : nullptr;
    if (!file) return 0;
    char text[257];
    const size_t length = fread(text, 1, 256, file);
    text[length] = 0;
    const int read_failed = ferror(file);
    fclose(file);
    return read_failed ? 0 : LoadFenText(text);
}

void LoadBenchmark() {
    ClearBoard();
    Position position;
    PositionFromBoard(&position);
    PlacePieces(benchmark_position, position.cells);
    position.side = WHITE;
    position.castling = 0;
    position.ep = NO_SQUARE;
    position.fifty = 0;
    position.move_number = 21;
    PlacePosition(position);
}
