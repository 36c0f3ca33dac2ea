// book/probe.cpp: picks a book move for the position, weighted by how often it was played.
#include "book/book.h"

#include <cstdio>

uint32_t ProbeBook() {
    if (book_count <= 0) return 0;
    int candidates = 0;
    for (int i = 0; i < book_count; ++i) {
        if (book[i].key == board_key) ++candidates;
        if (book[i].key == 0) break;
    }
    if (candidates == 0) return 0;
    const int choice = NextRandom() % candidates;
    printf("Choosing move %i from %i possible moves in book.\n", choice + 1, candidates);
    for (int i = 0, seen = 0; i < book_count; ++i)
        if (book[i].key == board_key && seen++ == choice) return book[i].move;
    return 0;
}
