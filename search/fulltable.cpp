// search/fulltable.cpp: the full search's own table, probed and stored at every node; the classic
// table beside it stays the classic search's.
#include "search/fullsearch.h"
#include "search/search.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

// Sixteen bytes an entry, four to a 64-byte bucket, so that one probe touches one cache line. The
// threads of a search share the table without a lock: each word is a relaxed atomic, and the key is
// stored XOR-ed with the data, so that an entry half written by one thread and half by another
// reads as some other position and is passed over.
struct FullEntry {
    std::atomic<uint64_t> lock;  // the position's key XOR the data word
    std::atomic<uint64_t> data;  // move, score, depth, bound and age
};
static_assert(sizeof(FullEntry) == 16, "a full-table entry is 16 bytes");
struct FullBucket {
    FullEntry entries[4];
};
static_assert(sizeof(FullBucket) == 64, "a bucket is one cache line");

// The data word: the move in the low 32 bits, then the score (16), the depth (8) and the bound
// with the search generation above it (8).
static inline uint64_t PackData(uint32_t move, int score, int depth, int bound_age) {
    return uint64_t(move) | uint64_t(uint16_t(int16_t(score))) << 32 | uint64_t(uint8_t(depth)) << 48 |
           uint64_t(uint8_t(bound_age)) << 56;
}
static inline uint32_t DataMove(uint64_t data) { return uint32_t(data); }
static inline int DataScore(uint64_t data) { return int16_t(uint16_t(data >> 32)); }
static inline int DataDepth(uint64_t data) { return uint8_t(data >> 48); }
static inline int DataBoundAge(uint64_t data) { return uint8_t(data >> 56); }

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
            if ((DataBoundAge(entry.data.load(std::memory_order_relaxed)) & 3) != BOUND_NONE &&
                (DataBoundAge(entry.data.load(std::memory_order_relaxed)) & ~3) == generation)
                ++used;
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
    for (FullEntry& entry : BucketOf(board_key).entries) {
        const uint64_t data = entry.data.load(std::memory_order_relaxed);
        if ((entry.lock.load(std::memory_order_relaxed) ^ data) != board_key || (DataBoundAge(data) & 3) == BOUND_NONE)
            continue;
        hit->move = Move{DataMove(data)};
        hit->score = FromTable(DataScore(data));
        hit->depth = DataDepth(data);
        hit->bound = DataBoundAge(data) & 3;
        // In use again this search.
        const uint64_t renewed =
            PackData(DataMove(data), DataScore(data), DataDepth(data), (DataBoundAge(data) & 3) | generation);
        if (renewed != data) {
            entry.data.store(renewed, std::memory_order_relaxed);
            entry.lock.store(board_key ^ renewed, std::memory_order_relaxed);
        }
        return 1;
    }
    return 0;
}

void StoreFullTable(Move move, int score, int depth, int bound) {
    if (!buckets) return;
    FullEntry* entries = BucketOf(board_key).entries;
    // The same position's entry, else the one worth least: shallow, and from older searches.
    FullEntry* victim = &entries[0];
    uint64_t victim_data = 0;
    int same = 0, lowest = 1 << 30;
    for (int i = 0; i < 4; ++i) {
        FullEntry& entry = entries[i];
        const uint64_t data = entry.data.load(std::memory_order_relaxed);
        const int bound_age = DataBoundAge(data);
        same = (entry.lock.load(std::memory_order_relaxed) ^ data) == board_key;
        if (same || (bound_age & 3) == BOUND_NONE) {
            victim = &entry;
            victim_data = data;
            break;
        }
        const int age = uint8_t(generation - (bound_age & ~3)) >> 2;
        const int worth = DataDepth(data) - 8 * age;
        if (worth < lowest) {
            lowest = worth;
            victim = &entry;
            victim_data = data;
        }
    }
    // A shallower result of the same position keeps a deeper exact one, and a known move is not forgotten.
    if (same && (DataBoundAge(victim_data) & 3) != BOUND_NONE) {
        if (bound != BOUND_EXACT && depth + 2 < DataDepth(victim_data) &&
            (DataBoundAge(victim_data) & ~3) == generation)
            return;
        if (move.id == 0) move.id = DataMove(victim_data);
    }
    const uint64_t data = PackData(move.id, ToTable(score), depth < 0 ? 0 : depth, bound | generation);
    victim->data.store(data, std::memory_order_relaxed);
    victim->lock.store(board_key ^ data, std::memory_order_relaxed);
}
