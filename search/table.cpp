// search/table.cpp: the transposition table, consulted at the horizon of the search.
#include "search/search.h"

#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int tt_memory_mb = 4;
int tt_size = 0;
TableEntry* tt_table = nullptr;
int64_t TTablePeeks = 0, TTableHits = 0, TTableMisses = 0;

double PhysicalMemory() {
    const long pages = sysconf(_SC_PHYS_PAGES), page_size = sysconf(_SC_PAGESIZE);
    return pages > 0 && page_size > 0 ? double(pages) * double(page_size) : 0.0;
}

int TryAllocateTable() {
    // Entries are dated by hply, so a new game or a renumbered game line must find the table empty.
    clear_dated_tables = ClearTable;
    // A size of zero or below, or one whose entry count does not fit, is a failed allocation. So is
    // one beyond the machine: where memory is overcommitted it would be granted, and clearing it
    // would end the engine.
    const double entries = tt_memory_mb * 1000000.0 / 24.0, memory = PhysicalMemory();
    if (tt_memory_mb > 0 && entries >= 1.0 && entries <= 2147483647.0 &&
        (memory == 0.0 || double(int(entries)) * sizeof(TableEntry) <= memory)) {
        tt_size = int(entries);
        tt_table = static_cast<TableEntry*>(malloc(size_t(tt_size) * sizeof(TableEntry)));
    }
    if (!tt_table) tt_size = 0;
    return tt_table != nullptr;
}

void AllocateTable() {
    if (!TryAllocateTable()) {
        printf("Transposition table memory allocation failed!!!\n");
        exit(1);
    }
    printf("Transposition table memory allocated.\n");
    printf("Table size: %d\tTable memory footprint: %d MB\n", tt_size, tt_memory_mb);
}

void ReleaseTable() {
    free(tt_table);
    tt_table = nullptr;
}

void FreeTable() {
    ReleaseTable();
    printf("Transposition table memory freed.\n");
}

void ClearTable() {
    if (tt_table) memset(tt_table, 0, size_t(tt_size) * sizeof(TableEntry));
}

void ClearStats() { TTablePeeks = TTableHits = TTableMisses = 0; }

void PrintTableStats() {
    printf("TTablePeeks: %" PRId64 ", TTableHits: %" PRId64 ", TTableMisses: %" PRId64 "\n", TTablePeeks, TTableHits,
           TTableMisses);
}

void PrintTableDistribution() {
    const int low = hply - 20 > 0 ? hply - 20 : 0, high = hply + 20;
    int64_t counts[40] = {0}, total = 0;
    for (int i = 0; i < tt_size; ++i) {
        const TableEntry& entry = tt_table[i];
        if ((entry.key_low == 0 && entry.key_high == 0) || entry.hply < low || entry.hply >= high) continue;
        ++counts[entry.hply - low];
        ++total;
    }
    for (int h = low; h < high; ++h) {
        printf("hply %3d: %10" PRId64 "     ", h, counts[h - low]);
        if (h % 3 == 0) printf("\n");
    }
    printf("\nTotal entries: %" PRId64 "\tTable size: %d\tTable memory footprint: %d MB\n", total, tt_size,
           tt_memory_mb);
}

int ProbeTable() {
    ++TTablePeeks;
    const TableEntry& entry = *TableSlot();
    if (entry.key_low == uint32_t(board_key) && entry.key_high == uint32_t(board_key >> 32) && hply <= entry.hply &&
        entry.bound == 0) {
        ++TTableHits;
        return entry.score;
    }
    ++TTableMisses;
    return NO_ENTRY;
}

void StoreTable(int score) {
    *TableSlot() = {uint32_t(board_key), uint32_t(board_key >> 32), hply, 0, score, 0};
}
