// book/fileio.cpp: compiles PGN games into book files, and reads and frees the memory book.
#include "book/book.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

static const char SOURCE_NAME[] = "book/fileio.cpp";

char book_file_name[40] = "";
int knightmate_variant = 1;
int book_count = 0;
BookEntry* book = nullptr;

int confine_file_names = 0;

int IsAllowedFileName(const char* name) { return !confine_file_names || (name[0] != '.' && !strchr(name, '/')); }

int CountBookRecords(const char* name) {
    if (!name[0]) return 1;
    FILE* file = fopen(name, "rb");
    if (!file) return 1;
    fseek(file, 0, SEEK_END);
    const long length = ftell(file);
    fclose(file);
    // The 23-byte header makes length / 16 one more than the number of whole records.
    if (length < BOOK_RECORD_SIZE) return 0;
    const long records = length / BOOK_RECORD_SIZE - 1;
    return records > 0x7FFFFFF ? 0x7FFFFFF : int(records);
}

void AllocateBook() {
    book_count = CountBookRecords(book_file_name);
    // Room for one record always: LoadBook marks the first one even when the file has none.
    book = static_cast<BookEntry*>(calloc(size_t(book_count > 0 ? book_count : 1), sizeof(BookEntry)));
    if (!book) {
        printf("Opening book memory allocation failed!!!\n");
        exit(1);
    }
}

static uint64_t ReadLittleEndian(const unsigned char* bytes, int count) {
    uint64_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = value << 8 | bytes[i];
    return value;
}

static void WriteLittleEndian(unsigned char* bytes, uint64_t value, int count) {
    for (int i = 0; i < count; ++i, value >>= 8) bytes[i] = uint8_t(value & 0xFF);
}

BookHeader ReadBookHeader(FILE* file) {
    char header[BOOK_HEADER_SIZE];
    if (fread(header, 1, sizeof(header), file) < sizeof(header)) return BOOK_HEADER_SHORT;
    return memcmp(header + 18, BOOK_IO_VERSION, 4) == 0 ? BOOK_HEADER_READ : BOOK_HEADER_OTHER_VERSION;
}

int LoadBook(const char* name) {
    book[0].key &= ~uint64_t(0xFFFFFFFF);
    FILE* file = fopen(name, "rb");
    if (!file) {
        printf("Book file %s not found.\n", name);
        return 0;
    }
    const BookHeader header = ReadBookHeader(file);
    if (header == BOOK_HEADER_SHORT) {
        fclose(file);
        return 0;
    }
    if (header == BOOK_HEADER_OTHER_VERSION) {
        fclose(file);
        printf("Cannot read book file %s. The format is not supported by this version of Ostrevanglen.\n", name);
        printf("Please provide a book with IO version: %s\n\n", BOOK_IO_VERSION);
        return 0;
    }
    board_key = ComputeBoardKey();
    unsigned char record[BOOK_RECORD_SIZE];
    for (int stored = 0; stored < book_count && fread(record, 1, sizeof(record), file) == sizeof(record); ++stored)
        book[stored] = {ReadLittleEndian(record, 8), uint32_t(ReadLittleEndian(record + 8, 4)), 0};
    fclose(file);
    printf("Opening book %s loaded!\n", name);
    return 1;
}

void ReleaseBook() {
    free(book);
    book = nullptr;
}

void FreeBook() {
    ReleaseBook();
    printf("Book memory freed.\n");
}

// A NUL byte is no text: the games end there, as at the end of the file, and the compile fails.
static int games_not_text = 0;
static int ReadGameChar(FILE* input) { return ReadTextChar(input, &games_not_text); }

// One game's worth of reading state.
struct PgnGame {
    int bracket_depth = 1;
    int in_moves = 0;
    int moves_since_dot = 0;
    int plies = 0;
    char word[SAN_WORD_SIZE] = {0};
    int word_length = 0;
};

static int WriteRecord(FILE* output, uint64_t key, uint32_t move) {
    unsigned char record[BOOK_RECORD_SIZE] = {0};
    WriteLittleEndian(record, key, 8);
    WriteLittleEndian(record + 8, move, 4);
    return fwrite(record, 1, sizeof(record), output) == sizeof(record);
}

enum MoveResult { MOVE_FOLLOWED, GAME_FINISHED, MOVE_FAILED, WRITE_FAILED };

// Follows one move word of the game: finds the move, writes its record, plays it, and tells
// whether the game goes on.
static MoveResult ProcessWord(PgnGame& game, FILE* input, FILE* output, int extract_ply) {
    char coordinates[SAN_WORD_SIZE];
    ParseSanMove(game.word, coordinates);
    Move curmove = {FindInputMove(coordinates)};
    if (!CHECK(curmove.id != 0) || !CHECK(IsLegalMove(curmove))) return MOVE_FAILED;
    if (!WriteRecord(output, board_key, curmove.id)) return WRITE_FAILED;
    PlayGameMove(curmove);
    ++game.moves_since_dot;
    ++game.plies;
    memset(game.word, 0, sizeof(game.word));
    if (game.moves_since_dot == 2) {
        game.in_moves = 0;
        game.moves_since_dot = 0;
    }
    // A game longer than the game line holds ends where the line is full.
    if (PgnGameEnded(input) || game.plies > extract_ply || !GameLineHasRoom()) return GAME_FINISHED;
    game.word_length = 0;
    return MOVE_FOLLOWED;
}

// Reads one game from its first '['; answers the outcome of its last move, or GAME_FINISHED at
// the end of the input.
static MoveResult ReadGame(FILE* input, FILE* output, int extract_ply) {
    PgnGame game;
    for (int c; (c = ReadGameChar(input)) != EOF;) {
        if (c == '[') {
            ++game.bracket_depth;
            continue;
        }
        if (c == ']') {
            --game.bracket_depth;
            continue;
        }
        if (game.bracket_depth != 0) continue;
        if (c == '.') {
            // A dot can come while a word is being read ("1. e4 2. d4"): the word starts over.
            memset(game.word, 0, sizeof(game.word));
            game.word_length = 0;
            game.in_moves = 1;
            continue;
        }
        if (!game.in_moves) continue;
        if (c == ' ' || c == '\n' || c == '\r') {
            if (!game.word[0]) continue;
            MoveResult result = ProcessWord(game, input, output, extract_ply);
            if (result != MOVE_FOLLOWED) return result;
            continue;
        }
        // Words longer than seven characters are cut; the rest of the word is dropped.
        if (game.word_length < SAN_WORD_SIZE - 1) game.word[game.word_length++] = char(c);
    }
    // The input ended inside the game: its last word still counts, and so does the game if any of
    // its moves were followed.
    if (game.bracket_depth == 0 && game.in_moves && game.word[0]) {
        MoveResult result = ProcessWord(game, input, output, extract_ply);
        if (result == MOVE_FAILED || result == WRITE_FAILED) return result;
    }
    return game.plies > 0 ? GAME_FINISHED : MOVE_FOLLOWED;
}

// Compiling a file onto itself would empty it before a byte is read, whatever name reaches it.
static int IsSameFile(FILE* input, const char* output_name) {
    struct stat input_status, output_status;
    return fstat(fileno(input), &input_status) == 0 && stat(output_name, &output_status) == 0 &&
           input_status.st_dev == output_status.st_dev && input_status.st_ino == output_status.st_ino;
}

int CompileBook(const char* input_name, const char* output_name, int extract_ply) {
    NewGame(1);
    if (!IsAllowedFileName(input_name) || !IsAllowedFileName(output_name)) return 0;
    FILE* input = fopen(input_name, "rb");
    if (!input) return 0;
    if (IsSameFile(input, output_name)) {
        printf("The book file %s is the game file %s itself: nothing was written.\n", output_name, input_name);
        fclose(input);
        return 0;
    }
    FILE* output = OpenBookOutput(output_name);
    if (!output) {
        fclose(input);
        return 0;
    }
    const uint32_t start = GetTicks();
    char header[BOOK_HEADER_SIZE + 1];
    snprintf(header, sizeof(header), "[Book IO Version: %s]", BOOK_IO_VERSION);
    int written = fwrite(header, 1, BOOK_HEADER_SIZE, output) == size_t(BOOK_HEADER_SIZE);
    int games = 0;
    MoveResult result = MOVE_FOLLOWED;
    games_not_text = 0;
    while (written) {
        NewGame(0);
        int c;
        while ((c = ReadGameChar(input)) != EOF && c != '[') {
        }
        if (c == EOF) break;
        result = ReadGame(input, output, extract_ply);
        if (result == MOVE_FAILED || result == WRITE_FAILED) break;
        if (result == GAME_FINISHED) printf("Games parsed: %i\n", ++games);
        if (feof(input) || games_not_text) break;
    }
    // A read that failed is no end of the games: the book would silently miss the rest.
    const int read_failed = ferror(input);
    fclose(input);
    if (result == WRITE_FAILED) written = 0;
    if (!FinishBookOutput(output, output_name, written)) return 0;
    if (games_not_text) printf("The game file %s is not text: reading stopped at a NUL byte.\n", input_name);
    if (result == MOVE_FAILED || games_not_text) return 0;
    if (read_failed) {
        printf("Could not read the game file %s to its end.\n", input_name);
        return 0;
    }
    printf("Successfully parsed %i games in %.4g seconds.\n", games, (GetTicks() - start) / 1000.0);
    printf("Book IO Version: %s\n\n", BOOK_IO_VERSION);
    NewGame(1);
    return 1;
}
