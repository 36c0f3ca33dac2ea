// The book loader and the probe on any file.
#include "book/book.h"
#include "board/board.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSetUp();
    FuzzReset();
    WriteScratchFile("book.bin", data, size);
    FreeBook();
    snprintf(book_file_name, sizeof(book_file_name), "book.bin");
    AllocateBook();
    LoadBook("book.bin");
    ProbeBook();
    // With no records, book_count - 1 would index before the array.
    if (book_count > 0) {
        // Borrows the last record's key, so the second probe looks for a key the book holds.
        board_key = book[book_count - 1].key;
        ProbeBook();
        board_key = ComputeBoardKey();
    }
    return 0;
}
