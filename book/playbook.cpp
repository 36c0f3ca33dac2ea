// book/playbook.cpp: the book in play, for full mode: a book file held sorted by key, probed
// quietly, each move weighted by the number of its records as the classic probe weights it.
#include "book/book.h"

#include <algorithm>
#include <vector>

// Holds the records of one book file and answers which moves they give for the position in
// board_key. LoadPlayBook sorts them by key, and PlayBookMoves needs that order to find a
// position's records by binary search before tallying them per move. ChoosePlayBookMove draws from
// that tally. While the vector is empty, the lookups find nothing and the choice is 0.
static std::vector<BookEntry> play_book;

const char* LoadPlayBook(const char* name) {
    if (!name || !name[0]) return "no file named";
    FileFault fault;
    FILE* file = OpenRegularFile(name, &fault);
    if (!file)
        return fault == FILE_MISSING       ? "no such file"
               : fault == FILE_NOT_REGULAR ? "not a regular file"
                                           : "cannot be opened";
    if (ReadBookHeader(file) != BOOK_HEADER_READ) {
        fclose(file);
        return "not a book";
    }
    std::vector<BookEntry> entries;
    unsigned char record[BOOK_RECORD_SIZE];
    // A record cut short at the end of the file is dropped.
    while (fread(record, 1, sizeof(record), file) == sizeof(record)) {
        BookEntry entry = {0, 0, 0};
        for (int i = 7; i >= 0; --i) entry.key = entry.key << 8 | record[i];
        for (int i = 11; i >= 8; --i) entry.move = entry.move << 8 | record[i];
        entries.push_back(entry);
    }
    fclose(file);
    std::stable_sort(entries.begin(), entries.end(),
                     [](const BookEntry& a, const BookEntry& b) { return a.key < b.key; });
    // The error returns above leave the old book alone; it gives way only here, and its records
    // are freed with entries.
    play_book.swap(entries);
    return nullptr;
}

void ClearPlayBook() { play_book.clear(); }

int PlayBookSize() { return int(play_book.size()); }

int PlayBookMoves(BookChoice* choices, int capacity) {
    auto first = std::lower_bound(play_book.begin(), play_book.end(), board_key,
                                  [](const BookEntry& entry, uint64_t key) { return entry.key < key; });
    int count = 0;
    std::vector<Move> legal;
    for (auto entry = first; entry != play_book.end() && entry->key == board_key; ++entry) {
        // Only moves that are legal here: a key can collide, and a book can be damaged.
        const Move move = {entry->move};
        if (entry == first) legal = ListLegalMoves();
        if (std::none_of(legal.begin(), legal.end(), [&](Move listed) { return listed.id == move.id; })) continue;
        int i = 0;
        while (i < count && choices[i].move != move.id) ++i;
        if (i == count) {
            // With the array full, a new move is skipped, but further records of moves already
            // listed still add weight.
            if (count == capacity) continue;
            choices[count++] = {move.id, 0};
        }
        ++choices[i].weight;
    }
    return count;
}

uint32_t ChoosePlayBookMove(int* weight, int* total) {
    BookChoice choices[MAX_BOOK_CHOICES];
    const int count = PlayBookMoves(choices, MAX_BOOK_CHOICES);
    int sum = 0;
    for (int i = 0; i < count; ++i) sum += choices[i].weight;
    // Out of book, weight and total are left as the caller set them.
    if (sum == 0) return 0;
    int draw = NextRandom() % sum;
    for (int i = 0; i < count; ++i) {
        // With weights 3 and 1, draws 0 to 2 take the first move; a draw of 3 drops to 0 and takes
        // the second.
        if (draw < choices[i].weight) {
            *weight = choices[i].weight;
            *total = sum;
            return choices[i].move;
        }
        draw -= choices[i].weight;
    }
    return 0;
}
