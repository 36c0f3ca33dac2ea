// search/fulltable.cpp: the full search's own table, probed and stored at every node; the classic
// table beside it stays the classic search's.
#include "search/fullsearch.h"
#include "search/search.h"

#include <cstdlib>
#include <cstring>

// Sixteen bytes an entry, four to a 64-byte bucket, so that one probe touches one cache line.
struct FullEntry {
    uint32_t check;  // the key's high half; the low half picked the bucket
    uint32_t move;
    int16_t score;
    uint8_t depth;
    uint8_t bound_age;  // bound in the low two bits, the search generation above
    uint32_t spare;
};
static_assert(sizeof(FullEntry) == 16, "a full-table entry is 16 bytes");
struct FullBucket {
    FullEntry entries[4];
};
static_assert(sizeof(FullBucket) == 64, "a bucket is one cache line");

int full_table_mb = 0;
static FullBucket* buckets = nullptr;
static uint64_t bucket_count = 0;
static uint8_t generation = 0;  // six bits, in steps of 4 above the bound

int ResizeFullTable(int megabytes) {
    // 1 MB = 1,000,000 bytes, as the classic table counts.
    if (megabytes <= 0) return 0;
    const uint64_t count = uint64_t(megabytes) * 1000000u / sizeof(FullBucket);
    if (count == 0 || count > (uint64_t(1) << 32)) return 0;
    // Beyond the machine an overcommitted allocation is granted, and clearing it ends the engine.
    const double memory = PhysicalMemory();
    if (memory > 0.0 && double(count) * sizeof(FullBucket) > memory) return 0;
    void* block = aligned_alloc(64, size_t(count * sizeof(FullBucket)));
    if (!block) return 0;
    free(buckets);
    buckets = static_cast<FullBucket*>(block);
    bucket_count = count;
    full_table_mb = megabytes;
    ClearFullTable();
    return 1;
}

void ClearFullTable() {
    if (buckets) memset(static_cast<void*>(buckets), 0, size_t(bucket_count * sizeof(FullBucket)));
    generation = 0;
}

void FreeFullTable() {
    free(buckets);
    buckets = nullptr;
    bucket_count = 0;
    full_table_mb = 0;
}

void AgeFullTable() { generation = uint8_t(generation + 4); }

int FullHashfull() {
    if (!buckets) return 0;
    const uint64_t sample = bucket_count < 250 ? bucket_count : 250;
    int used = 0;
    for (uint64_t b = 0; b < sample; ++b)
        for (const FullEntry& entry : buckets[b].entries)
            if ((entry.bound_age & 3) != BOUND_NONE && (entry.bound_age & ~3) == generation) ++used;
    return int(used * 1000 / int(sample * 4));
}

static inline FullBucket& BucketOf(uint64_t key) { return buckets[(uint64_t(uint32_t(key)) * bucket_count) >> 32]; }

void PrefetchFullTable() {
    if (buckets) __builtin_prefetch(&BucketOf(board_key));
}

// Mate scores are stored as distances from this node, so that they stay right wherever the
// position comes up again.
static inline int ToTable(int score) {
    if (score >= FULL_MATE_BOUND) return score + ply;
    if (score <= -FULL_MATE_BOUND) return score - ply;
    return score;
}

static inline int FromTable(int score) {
    if (score >= FULL_MATE_BOUND) return score - ply;
    if (score <= -FULL_MATE_BOUND) return score + ply;
    return score;
}

int ProbeFullTable(FullHit* hit) {
    if (!buckets) return 0;
    const uint32_t check = uint32_t(board_key >> 32);
    for (FullEntry& entry : BucketOf(board_key).entries)
        if (entry.check == check && (entry.bound_age & 3) != BOUND_NONE) {
            hit->move = Move{entry.move};
            hit->score = FromTable(entry.score);
            hit->depth = entry.depth;
            hit->bound = entry.bound_age & 3;
            entry.bound_age = uint8_t((entry.bound_age & 3) | generation);  // in use again this search
            return 1;
        }
    return 0;
}

void StoreFullTable(Move move, int score, int depth, int bound) {
    if (!buckets) return;
    const uint32_t check = uint32_t(board_key >> 32);
    FullEntry* entries = BucketOf(board_key).entries;
    // The same position's entry, else the one worth least: shallow, and from older searches.
    FullEntry* victim = &entries[0];
    int lowest = 1 << 30;
    for (int i = 0; i < 4; ++i) {
        FullEntry& entry = entries[i];
        if (entry.check == check || (entry.bound_age & 3) == BOUND_NONE) {
            victim = &entry;
            break;
        }
        const int age = uint8_t(generation - (entry.bound_age & ~3)) >> 2;
        const int worth = entry.depth - 8 * age;
        if (worth < lowest) {
            lowest = worth;
            victim = &entry;
        }
    }
    // A shallower result of the same position keeps a deeper exact one, and a known move is not forgotten.
    if (victim->check == check && (victim->bound_age & 3) != BOUND_NONE) {
        if (bound != BOUND_EXACT && depth + 2 < victim->depth && (victim->bound_age & ~3) == generation) return;
        if (move.id == 0) move.id = victim->move;
    }
    victim->check = check;
    victim->move = move.id;
    victim->score = int16_t(ToTable(score));
    victim->depth = uint8_t(depth < 0 ? 0 : depth);
    victim->bound_age = uint8_t(bound | generation);
    victim->spare = 0;
}
