// board/movetext.cpp: squares and moves as coordinate text, and back.
#include "board/board.h"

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
