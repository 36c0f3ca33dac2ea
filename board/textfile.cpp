// board/textfile.cpp: reading a text file that the user named, for the book compiler and the
// configuration file alike.
#include "board/board.h"

int ReadTextChar(FILE* file, int* not_text) {
    if (*not_text) return EOF;
    const int c = fgetc(file);
    if (c != 0) return c;
    *not_text = 1;
    return EOF;
}
