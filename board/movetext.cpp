// board/movetext.cpp: squares and moves as coordinate text, and text back to the listed move it names.
#include "board/board.h"

#include <cstring>

char commoner_promotion_letter = 'n';

void SquareToText(int square, char* buffer) {
    buffer[0] = char('a' + square % 8);
    buffer[1] = char('1' + square / 8);
}

int TextToSquare(const char* text) { return (text[0] - 'a') + (text[1] - '1') * 8; }

int IsSquareText(const char* text) { return IsFileChar(text[0]) && IsRankChar(text[1]); }

const char* MoveToText(Move move) {
    static char text[6];
    SquareToText(move.from() & 63, text);
    SquareToText(move.to() & 63, text + 2);
    text[4] = 0;
    if (move.flags() & MOVE_PROMOTE) {
        int piece = move.promote();
        text[4] = piece == COMMONER ? commoner_promotion_letter : char(piece_letters[piece & 7] + 32);
    }
    text[5] = 0;
    return text;
}

int IsCoordinateMove(const char* text) {
    if (!text[0]) return 0;
    int letters = 0, digits = 0;
    for (const char* c = text; *c; ++c) {
        if ((*c >= 'A' && *c <= 'Z') || *c == 'x' || *c == '=') return 0;
        if (*c >= 'a' && *c <= 'z') ++letters;
        if (*c >= '0' && *c <= '9') ++digits;
    }
    return letters >= 2 && digits == 2;
}

// The generator lists a promotion as four entries: commoner, bishop, rook, queen.
static int ChoosePromotion(int index, char letter) {
    switch (letter) {
        case 'n': return index;
        case 'b': return index + 1;
        case 'r': return index + 2;
        default: return index + 3;
    }
}

int FindListedMove(int from, int to, char letter) {
    CheckGameLevel();
    GenerateMoves();
    for (int i = first_move[0]; i < move_end[0]; ++i) {
        const Move move = move_list[i].move;
        if (move.from() == from && move.to() == to) return (move.flags() & MOVE_PROMOTE) ? ChoosePromotion(i, letter) : i;
    }
    return -1;
}

uint32_t FindInputMove(const char* text) {
    if (strnlen(text, 4) < 4) return 0;
    // Squares are compared as single bytes, as the book's move fields hold them.
    const int from = TextToSquare(text) & 255, to = TextToSquare(text + 2) & 255;
    const int index = FindListedMove(from, to, text[4]);
    if (index < 0) return 0;
    const Move move = move_list[index].move;
    if (!MakeMove(move)) return 0;
    TakeBack();
    return move.id;
}

int IsListedMove(Move move) {
    if (move.id == 0) return 0;
    GenerateMoves();
    for (int i = first_move[ply]; i < move_end[ply]; ++i)
        if (move_list[i].move.id == move.id) return IsLegalMove(move);
    return 0;
}

int FindFullMove(const char* text) {
    const size_t length = strlen(text);
    if (length < 4 || length > 5 || !IsSquareText(text) || !IsSquareText(text + 2)) return -1;
    // m is the commoner, as xboard and Fairy-Stockfish write it; n is read as the commoner too.
    const char letter = length == 5 ? text[4] : 0;
    if (length == 5 && !strchr("mnbrq", letter)) return -1;
    const int index = FindListedMove(TextToSquare(text), TextToSquare(text + 2), letter == 'm' ? 'n' : letter);
    if (index < 0) return -1;
    // A promotion must name its piece only when it is one; other moves take no letter.
    if (length == 5 && !(move_list[index].move.flags() & MOVE_PROMOTE)) return -1;
    return index;
}
