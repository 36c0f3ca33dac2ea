// frontend/display.cpp: prints the board and the move lists.
#include "board/board.h"
#include "frontend/frontend.h"

#include <cstdio>

void PrintBoard() {
    printf("\n\n");
    for (int rank = 7; rank >= 0; --rank) {
        printf("\t%d  ", rank + 1);
        for (int file = 0; file < 8; ++file) {
            // Squares count from a1 along each rank, so e4, with rank 3 and file 4, is board[28].
            const Cell cell = board[rank * 8 + file];
            const char letter = piece_letters[cell.piece & 7];
            // Adding 32 turns an ASCII capital into its small letter, 'R' (82) into 'r' (114), so
            // Black's pieces print in lower case.
            printf("%c ", cell.colour == BLACK ? letter + 32 : letter);
        }
        printf("\n");
    }
    printf("\n\t   a b c d e f g h\n");
    printf("\n\n");
}

void PrintMoveList(int legal_only) {
    printf("\nPossible Moves:\n");
    int count = 0;
    // Reads the list already standing at ply 0; nothing is generated here.
    for (int i = first_move[0]; i < move_end[0]; ++i) {
        const Move move = move_list[i].move;
        if (legal_only == 1) {
            // A refused move is skipped without TakeBack, which undoes only a move that MakeMove
            // accepted.
            if (!MakeMove(move)) continue;
            TakeBack();
        }
        printf("%s ", MoveToText(move));
        ++count;
    }
    printf("\nTotal Moves: %i\n\n", count);
}
