// eval/nnue.cpp: the learned evaluation beside FullEvaluate: the net's file, its accumulators
// brought up to date move by move, and its integer arithmetic, plain and with AVX2.
#include "eval/eval.h"

#include "board/board.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#ifdef OSTREVANGLEN_KEY_CHECK
static const char SOURCE_NAME[] = "eval/nnue.cpp";
#endif

NnueNet nnue_net;
int nnue_loaded = 0;
int nnue_enabled = 0;

// ---- the file ----

// Magic, hidden units, inputs, then the weights as NnueNet lays them out (little-endian), then an
// FNV-1a sum of everything before it, so that a damaged file is refused rather than played.
static const char NNUE_MAGIC[8] = {'O', 'S', 'T', 'N', 'N', 'U', 'E', '1'};
static const size_t NNUE_HEADER_SIZE = 16;
static const size_t NNUE_BODY_SIZE = sizeof(int16_t) * (NNUE_INPUTS * NNUE_HIDDEN + NNUE_HIDDEN + 2 * NNUE_HIDDEN) + 4;

static uint32_t Fnv1a(const unsigned char* bytes, size_t size) {
    uint32_t hash = 2166136261u;
    for (size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 16777619u;
    return hash;
}

static uint32_t ReadWord(const unsigned char* bytes) {
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

const char* LoadNnue(const char* path) {
    if (!path || !*path) return "no network file was found beside the engine";
    FileFault fault;
    FILE* file = OpenRegularFile(path, &fault);
    if (!file) return fault == FILE_NOT_REGULAR ? "not a regular file" : "the file cannot be opened";
    const size_t expected = NNUE_HEADER_SIZE + NNUE_BODY_SIZE + 4;
    std::vector<unsigned char> bytes(expected + 1);
    const size_t size = fread(bytes.data(), 1, bytes.size(), file);
    fclose(file);
    if (size < NNUE_HEADER_SIZE || memcmp(bytes.data(), NNUE_MAGIC, sizeof(NNUE_MAGIC)))
        return "not a network file of this engine";
    if (ReadWord(&bytes[8]) != uint32_t(NNUE_HIDDEN) || ReadWord(&bytes[12]) != uint32_t(NNUE_INPUTS))
        return "a network of another shape";
    if (size != expected) return size < expected ? "the file is cut short" : "the file is longer than a network";
    if (Fnv1a(bytes.data(), expected - 4) != ReadWord(&bytes[expected - 4])) return "the file is damaged";
    const unsigned char* body = &bytes[NNUE_HEADER_SIZE];
    size_t offset = 0;
    auto take = [&](void* target, size_t length) {
        memcpy(target, body + offset, length);
        offset += length;
    };
    take(nnue_net.feature_weights, sizeof(nnue_net.feature_weights));
    take(nnue_net.feature_bias, sizeof(nnue_net.feature_bias));
    take(nnue_net.output_weights, sizeof(nnue_net.output_weights));
    take(&nnue_net.output_bias, sizeof(nnue_net.output_bias));
    nnue_loaded = 1;
    return nullptr;
}

// ---- the arithmetic ----

struct NnueKernels {
    void (*update)(const int16_t* from, int16_t* to, const int16_t* const* added, int added_count,
                   const int16_t* const* removed, int removed_count);
    int64_t (*output)(const int16_t* mine, const int16_t* theirs);
};

// Additions wrap as int16 in both paths; a net the trainer exported never comes near the limits.
static void UpdatePlain(const int16_t* from, int16_t* to, const int16_t* const* added, int added_count,
                        const int16_t* const* removed, int removed_count) {
    for (int h = 0; h < NNUE_HIDDEN; ++h) {
        int value = from[h];
        for (int i = 0; i < added_count; ++i) value += added[i][h];
        for (int i = 0; i < removed_count; ++i) value -= removed[i][h];
        to[h] = int16_t(value);
    }
}

static inline int Clipped(int value) { return value < 0 ? 0 : value > NNUE_QA ? NNUE_QA : value; }

// A hostile net's whole sum can pass int32 (units at the top, every weight at its largest), so it is
// summed as int64; each unit's two products still fit an int.
static int64_t OutputPlain(const int16_t* mine, const int16_t* theirs) {
    int64_t sum = 0;
    for (int h = 0; h < NNUE_HIDDEN; ++h)
        sum += Clipped(mine[h]) * nnue_net.output_weights[0][h] + Clipped(theirs[h]) * nnue_net.output_weights[1][h];
    return sum;
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) static void UpdateAvx2(const int16_t* from, int16_t* to, const int16_t* const* added,
                                                       int added_count, const int16_t* const* removed,
                                                       int removed_count) {
    for (int h = 0; h < NNUE_HIDDEN; h += 16) {
        __m256i value = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + h));
        for (int i = 0; i < added_count; ++i)
            value = _mm256_add_epi16(value, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(added[i] + h)));
        for (int i = 0; i < removed_count; ++i)
            value = _mm256_sub_epi16(value, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(removed[i] + h)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + h), value);
    }
}

// Each 32-bit lane gathers NNUE_HIDDEN / 8 pairs of products, which fits whatever the weights; the
// lanes are then summed as int64, so that both paths give the exact sum on every net.
static_assert(int64_t(NNUE_HIDDEN / 8) * 2 * NNUE_QA * 32768 <= INT32_MAX, "a lane of the output sum fits int32");
__attribute__((target("avx2"))) static int64_t OutputAvx2(const int16_t* mine, const int16_t* theirs) {
    const __m256i zero = _mm256_setzero_si256(), top = _mm256_set1_epi16(NNUE_QA);
    __m256i sum = _mm256_setzero_si256();
    for (int side = 0; side < 2; ++side) {
        const int16_t* units = side ? theirs : mine;
        for (int h = 0; h < NNUE_HIDDEN; h += 16) {
            __m256i value = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(units + h));
            value = _mm256_min_epi16(_mm256_max_epi16(value, zero), top);
            const __m256i weights =
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(nnue_net.output_weights[side] + h));
            sum = _mm256_add_epi32(sum, _mm256_madd_epi16(value, weights));
        }
    }
    const __m256i wide = _mm256_add_epi64(_mm256_cvtepi32_epi64(_mm256_castsi256_si128(sum)),
                                          _mm256_cvtepi32_epi64(_mm256_extracti128_si256(sum, 1)));
    __m128i half = _mm_add_epi64(_mm256_castsi256_si128(wide), _mm256_extracti128_si256(wide, 1));
    half = _mm_add_epi64(half, _mm_unpackhi_epi64(half, half));
    return _mm_cvtsi128_si64(half);
}
#endif

static NnueKernels kernels = {UpdatePlain, OutputPlain};

static int HasAvx2() {
#if defined(__x86_64__)
    return __builtin_cpu_supports("avx2");
#else
    return 0;
#endif
}

int SetNnueCode(NnueCode choice) {
    if (choice == NNUE_BEST) choice = HasAvx2() ? NNUE_AVX2 : NNUE_PLAIN;
    if (choice == NNUE_PLAIN) {
        kernels = {UpdatePlain, OutputPlain};
        return 1;
    }
#if defined(__x86_64__)
    if (!HasAvx2()) return 0;
    kernels = {UpdateAvx2, OutputAvx2};
    return 1;
#else
    return 0;
#endif
}

// ---- features and accumulators ----

int NnueFeature(int colour, int piece, int square) { return (colour * 6 + piece - 1) << 6 | square; }

// Colour swap and rank mirror of a feature: kinds 0-5 become 6-11 and the other way round.
static inline int SeenByBlack(int feature) {
    const int kind = feature >> 6, square = feature & 63;
    return (kind < 6 ? kind + 6 : kind - 6) << 6 | (square ^ 56);
}

// The same piece as each side sees it: its own pieces first, its own back rank as rank 1.
static inline const int16_t* FeatureRow(int feature, int viewer) {
    return nnue_net.feature_weights[viewer == WHITE ? feature : SeenByBlack(feature)];
}

void RefreshAccumulator(NnueAccumulator* accumulator) {
    for (int viewer = 0; viewer < 2; ++viewer) {
        const int16_t* rows[32];
        int count = 0;
        int16_t* units = accumulator->units[viewer];
        memcpy(units, nnue_net.feature_bias, sizeof(nnue_net.feature_bias));
        for (uint64_t pieces = occupied_bits; pieces; pieces &= pieces - 1) {
            const int square = LowestSquare(pieces);
            const int feature = NnueFeature(board[square].colour, board[square].piece, square);
            rows[count++] = FeatureRow(feature, viewer);
            if (count == 32) {
                kernels.update(units, units, rows, count, nullptr, 0);
                count = 0;
            }
        }
        kernels.update(units, units, rows, count, nullptr, 0);
    }
}

void NoteNnueMove(NnueDelta* delta) {
    const HistoryRecord& record = history[hply - 1];
    const Move move = record.move;
    const int from = move.from(), to = move.to(), flags = move.flags();
    const int mover = side_to_move ^ 1, arrived = board[to].piece;
    delta->removed_count = delta->added_count = 0;
    delta->removed[delta->removed_count++] =
        uint16_t(NnueFeature(mover, (flags & MOVE_PROMOTE) ? int(PAWN) : arrived, from));
    delta->added[delta->added_count++] = uint16_t(NnueFeature(mover, arrived, to));
    if (flags & MOVE_EN_PASSANT)
        delta->removed[delta->removed_count++] =
            uint16_t(NnueFeature(side_to_move, PAWN, mover == WHITE ? to - 8 : to + 8));
    else if (flags & MOVE_CAPTURE)
        delta->removed[delta->removed_count++] = uint16_t(NnueFeature(side_to_move, record.captured, to));
    if (flags & MOVE_CASTLE) {
        const Castling* castling = CastlingTo(to);
        delta->removed[delta->removed_count++] = uint16_t(NnueFeature(mover, ROOK, castling->rook_from));
        delta->added[delta->added_count++] = uint16_t(NnueFeature(mover, ROOK, castling->rook_to));
    }
}

void ApplyNnueDelta(const NnueAccumulator& parent, const NnueDelta& delta, NnueAccumulator* child) {
    for (int viewer = 0; viewer < 2; ++viewer) {
        const int16_t* added[2];
        const int16_t* removed[2];
        for (int i = 0; i < delta.added_count; ++i) added[i] = FeatureRow(delta.added[i], viewer);
        for (int i = 0; i < delta.removed_count; ++i) removed[i] = FeatureRow(delta.removed[i], viewer);
        kernels.update(parent.units[viewer], child->units[viewer], added, delta.added_count, removed,
                       delta.removed_count);
    }
}

int NnueOutput(const NnueAccumulator& accumulator, int side) {
    const int64_t sum = kernels.output(accumulator.units[side], accumulator.units[side ^ 1]) + nnue_net.output_bias;
    return int(sum * NNUE_SCALE / (NNUE_QA * NNUE_QB));
}

int NnueEvaluate() {
    NnueAccumulator accumulator;
    RefreshAccumulator(&accumulator);
    return NnueOutput(accumulator, side_to_move);
}

int NnueStack::Evaluate(int at) {
    int base = at;
    while (base > 0 && !ready[base]) --base;
    if (!ready[base]) {
        // Nothing below is ready: start from the board here rather than at the root.
        RefreshAccumulator(&accumulators[at]);
        ready[at] = 1;
        return NnueOutput(accumulators[at], side_to_move);
    }
    for (int p = base + 1; p <= at; ++p) {
        ApplyNnueDelta(accumulators[p - 1], deltas[p], &accumulators[p]);
        ready[p] = 1;
    }
#ifdef OSTREVANGLEN_KEY_CHECK
    // The test build rebuilds the units as it rebuilds the key: a drift must stop us here.
    NnueAccumulator fresh;
    RefreshAccumulator(&fresh);
    if (!CHECK(!memcmp(&fresh, &accumulators[at], sizeof(fresh)))) exit(1);
#endif
    return NnueOutput(accumulators[at], side_to_move);
}
