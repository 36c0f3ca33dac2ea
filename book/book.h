// book/book.h: opening books, from PGN games to a file of (position key, move) records and back.
#pragma once
#include <cstdint>
#include <cstdio>

#include "board/board.h"

// In the file and in memory alike: key low half first, then the move, then four reserved bytes.
struct BookEntry {
    uint64_t key;
    uint32_t move;
    uint32_t reserved;
};
static_assert(sizeof(BookEntry) == 16, "a book record is 16 bytes");

constexpr char BOOK_IO_VERSION[] = "3.00";
constexpr int BOOK_HEADER_SIZE = 23;
constexpr int BOOK_RECORD_SIZE = 16;
constexpr int SAN_WORD_SIZE = 8;  // seven characters and the terminator

// san.cpp
void ParseSanMove(const char* text, char* result);  // result: 8 bytes of coordinate text, zeros if unreadable
int CanReach(int from, int to);
int PgnGameEnded(FILE* file);

// fileio.cpp
extern int confine_file_names;  // set by the fuzzers: only plain names in the working folder
int IsAllowedFileName(const char* name);
extern char book_file_name[40];
extern int knightmate_variant;
extern int book_count;
extern BookEntry* book;
int CountBookRecords(const char* name);
// The header of a book file, which the file then stands after.
enum BookHeader { BOOK_HEADER_READ, BOOK_HEADER_SHORT, BOOK_HEADER_OTHER_VERSION };
BookHeader ReadBookHeader(FILE* file);
void AllocateBook();
int LoadBook(const char* name);
void ReleaseBook();
void FreeBook();  // says so
int CompileBook(const char* input, const char* output, int extract_ply);

// output.cpp
FILE* OpenBookOutput(const char* name);  // 0 where opening the name for writing fails
// Closes the book, which takes its name when every byte was written; else prints why not, and 0.
int FinishBookOutput(FILE* file, const char* name, int written);

// probe.cpp
uint32_t ProbeBook();

// playbook.cpp: the book in play, in full mode.
struct BookChoice {
    uint32_t move;
    int weight;  // the records of this move
};
constexpr int MAX_BOOK_CHOICES = 64;
// Replaces the book in play with the file's records; nullptr, or why not, keeping the old book.
const char* LoadPlayBook(const char* name);
void ClearPlayBook();
int PlayBookSize();
int PlayBookMoves(BookChoice* choices, int capacity);  // the legal book moves of this position
uint32_t ChoosePlayBookMove(int* weight, int* total);  // weighted by records; 0 out of book
