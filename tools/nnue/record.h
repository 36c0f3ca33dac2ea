// tools/nnue/record.h: one position of the net's data as the files keep it, 28 bytes: the occupied
// squares, a nibble for each piece on them in square order, the score, and the ply with the side
// to move and the game's result. Small enough that tens of millions of positions can be kept and moved.
#pragma once
#include <cstdint>
#include <cstring>

#include "board/board.h"

// A data file starts with these 8 bytes; the records follow.
constexpr char PACKED_MAGIC[8] = {'O', 'S', 'T', 'D', 'A', 'T', '2', '8'};
constexpr int PACKED_MAX_PLY = (1 << 13) - 1;

#pragma pack(push, 1)
struct PackedRecord {
    uint64_t occupied;  // bit s for square s, a1 = 0
    uint8_t pieces[16];  // two a byte, low nibble first: colour * 6 + piece - 1
    int16_t score;  // the search's, from the side to move
    uint16_t info;  // the ply in bits 0-12, the side to move in bit 13, the result (0 Black won, 1 drawn, 2 White won)
                    // in 14-15
};
#pragma pack(pop)
static_assert(sizeof(PackedRecord) == 28, "a record is 28 bytes");

// The board's pieces as a record; a record holds at most 32 pieces, and a board with more keeps the first 32.
inline PackedRecord PackRecord(const Cell cells[64], int side, int score, int ply, int result) {
    PackedRecord record;
    memset(&record, 0, sizeof(record));
    int count = 0;
    for (int square = 0; square < 64 && count < 32; ++square) {
        const Cell cell = cells[square];
        if (cell.piece == EMPTY) continue;
        record.occupied |= uint64_t(1) << square;
        record.pieces[count / 2] |= uint8_t((cell.colour * 6 + cell.piece - 1) << (count % 2 * 4));
        ++count;
    }
    record.score = int16_t(score);
    const int clipped = ply < 0 ? 0 : ply > PACKED_MAX_PLY ? PACKED_MAX_PLY : ply;
    record.info = uint16_t(clipped | (side & 1) << 13 | (result & 3) << 14);
    return record;
}

inline void SetRecordResult(PackedRecord* record, int result) {
    record->info = uint16_t((record->info & 0x3FFF) | (result & 3) << 14);
}

// The pieces back onto a board of cells; 0 for a record no position can have.
inline int UnpackRecord(const PackedRecord& record, Cell cells[64], int* side, int* ply, int* result) {
    for (int square = 0; square < 64; ++square) cells[square] = Cell{EMPTY, NO_COLOUR};
    if (__builtin_popcountll(record.occupied) > 32) return 0;
    int count = 0;
    for (uint64_t bits = record.occupied; bits; bits &= bits - 1, ++count) {
        const int kind = record.pieces[count / 2] >> (count % 2 * 4) & 15;
        if (kind >= 12) return 0;
        cells[__builtin_ctzll(bits)] = Cell{int8_t(kind % 6 + 1), int8_t(kind / 6)};
    }
    *side = record.info >> 13 & 1;
    *ply = record.info & PACKED_MAX_PLY;
    *result = record.info >> 14;
    return *result <= 2;
}
