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

// Magic, hidden units, inputs and (from the second layout on) the bucket count, then the weights
// (little-endian): the transformer's rows bucket by bucket, its biases, the output's weights and
// bias; then an FNV-1a sum of everything before it, so that a damaged file is refused rather than
// played. The first layout is one bucket.
static const char NNUE_MAGIC_ONE_BUCKET[8] = {'O', 'S', 'T', 'N', 'N', 'U', 'E', '1'};
static const char NNUE_MAGIC[8] = {'O', 'S', 'T', 'N', 'N', 'U', 'E', '2'};
static const size_t NNUE_WORD = 4;

static size_t NnueBodySize(size_t buckets, size_t hidden) {
    return sizeof(int16_t) * (buckets * NNUE_INPUTS * hidden + hidden + 2 * hidden) + NNUE_WORD;
}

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
    // A byte beyond the largest net tells a long file from a whole one.
    std::vector<unsigned char> bytes(5 * NNUE_WORD + NnueBodySize(NNUE_MAX_BUCKETS, NNUE_MAX_HIDDEN) + NNUE_WORD + 1);
    const size_t size = fread(bytes.data(), 1, bytes.size(), file);
    fclose(file);
    const int one_bucket = size >= 8 && !memcmp(bytes.data(), NNUE_MAGIC_ONE_BUCKET, 8);
    if (size < 4 * NNUE_WORD || (!one_bucket && memcmp(bytes.data(), NNUE_MAGIC, 8)))
        return "not a network file of this engine";
    // The vector code takes the units 16 at a time.
    const uint32_t hidden = ReadWord(&bytes[8]);
    if (hidden == 0 || hidden > uint32_t(NNUE_MAX_HIDDEN) || hidden % 16 ||
        ReadWord(&bytes[12]) != uint32_t(NNUE_INPUTS))
        return "a network of another shape";
    const size_t header = one_bucket ? 4 * NNUE_WORD : 5 * NNUE_WORD;
    if (size < header) return "the file is cut short";
    const uint32_t buckets = one_bucket ? 1 : ReadWord(&bytes[16]);
    static_assert(NNUE_MAX_BUCKETS == 4, "the refusal names the range");
    if (buckets < 1 || buckets > uint32_t(NNUE_MAX_BUCKETS)) return "a bucket count other than 1 to 4";
    const size_t expected = header + NnueBodySize(buckets, hidden) + NNUE_WORD;
    if (size != expected) return size < expected ? "the file is cut short" : "the file is longer than a network";
    if (Fnv1a(bytes.data(), expected - NNUE_WORD) != ReadWord(&bytes[expected - NNUE_WORD]))
        return "the file is damaged";
    const unsigned char* body = &bytes[header];
    size_t offset = 0;
    auto take = [&](void* target, size_t length) {
        memcpy(target, body + offset, length);
        offset += length;
    };
    const size_t row = sizeof(int16_t) * hidden;
    take(nnue_net.feature_weights, row * NNUE_INPUTS * buckets);
    take(nnue_net.feature_bias, row);
    take(nnue_net.output_weights[0], row);
    take(nnue_net.output_weights[1], row);
    take(&nnue_net.output_bias, sizeof(nnue_net.output_bias));
    nnue_net.buckets = int(buckets);
    nnue_net.hidden = int(hidden);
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
    for (int h = 0; h < nnue_net.hidden; ++h) {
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
    for (int h = 0; h < nnue_net.hidden; ++h)
        sum += Clipped(mine[h]) * nnue_net.output_weights[0][h] + Clipped(theirs[h]) * nnue_net.output_weights[1][h];
    return sum;
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) static void UpdateAvx2(const int16_t* from, int16_t* to, const int16_t* const* added,
                                                       int added_count, const int16_t* const* removed,
                                                       int removed_count) {
    for (int h = 0; h < nnue_net.hidden; h += 16) {
        __m256i value = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + h));
        for (int i = 0; i < added_count; ++i)
            value = _mm256_add_epi16(value, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(added[i] + h)));
        for (int i = 0; i < removed_count; ++i)
            value = _mm256_sub_epi16(value, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(removed[i] + h)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + h), value);
    }
}

// Each 32-bit lane gathers at most NNUE_MAX_HIDDEN / 8 pairs of products, which fits whatever the
// weights; the lanes are then summed as int64, so that both paths give the exact sum on every net.
static_assert(int64_t(NNUE_MAX_HIDDEN / 8) * 2 * NNUE_QA * 32768 <= INT32_MAX, "a lane of the output sum fits int32");
__attribute__((target("avx2"))) static int64_t OutputAvx2(const int16_t* mine, const int16_t* theirs) {
    const __m256i zero = _mm256_setzero_si256(), top = _mm256_set1_epi16(NNUE_QA);
    __m256i sum = _mm256_setzero_si256();
    for (int side = 0; side < 2; ++side) {
        const int16_t* units = side ? theirs : mine;
        for (int h = 0; h < nnue_net.hidden; h += 16) {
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

// Coarse on purpose, so that every bucket sees a good share of the games: first the royal piece at
// home on its first two ranks (behind its pawns, castled or about to) against one that has come out,
// which changes what is safe for both sides the most; then the wing, where castling takes it. The
// start square and the short castle share a bucket. tools/nnue/train.py keeps the same tables.
const int8_t nnue_bucket_tables[NNUE_MAX_BUCKETS][64] = {
    {
        0, 0, 0, 0, 0, 0, 0, 0,  // rank 1
        0, 0, 0, 0, 0, 0, 0, 0,  // rank 2
        0, 0, 0, 0, 0, 0, 0, 0,  // rank 3
        0, 0, 0, 0, 0, 0, 0, 0,  // rank 4
        0, 0, 0, 0, 0, 0, 0, 0,  // rank 5
        0, 0, 0, 0, 0, 0, 0, 0,  // rank 6
        0, 0, 0, 0, 0, 0, 0, 0,  // rank 7
        0, 0, 0, 0, 0, 0, 0, 0,  // rank 8
    },
    {
        0, 0, 0, 0, 0, 0, 0, 0,  // rank 1
        0, 0, 0, 0, 0, 0, 0, 0,  // rank 2
        1, 1, 1, 1, 1, 1, 1, 1,  // rank 3
        1, 1, 1, 1, 1, 1, 1, 1,  // rank 4
        1, 1, 1, 1, 1, 1, 1, 1,  // rank 5
        1, 1, 1, 1, 1, 1, 1, 1,  // rank 6
        1, 1, 1, 1, 1, 1, 1, 1,  // rank 7
        1, 1, 1, 1, 1, 1, 1, 1,  // rank 8
    },
    {
        0, 0, 0, 0, 1, 1, 1, 1,  // rank 1
        0, 0, 0, 0, 1, 1, 1, 1,  // rank 2
        2, 2, 2, 2, 2, 2, 2, 2,  // rank 3
        2, 2, 2, 2, 2, 2, 2, 2,  // rank 4
        2, 2, 2, 2, 2, 2, 2, 2,  // rank 5
        2, 2, 2, 2, 2, 2, 2, 2,  // rank 6
        2, 2, 2, 2, 2, 2, 2, 2,  // rank 7
        2, 2, 2, 2, 2, 2, 2, 2,  // rank 8
    },
    {
        0, 0, 0, 0, 1, 1, 1, 1,  // rank 1
        0, 0, 0, 0, 1, 1, 1, 1,  // rank 2
        2, 2, 2, 2, 3, 3, 3, 3,  // rank 3
        2, 2, 2, 2, 3, 3, 3, 3,  // rank 4
        2, 2, 2, 2, 3, 3, 3, 3,  // rank 5
        2, 2, 2, 2, 3, 3, 3, 3,  // rank 6
        2, 2, 2, 2, 3, 3, 3, 3,  // rank 7
        2, 2, 2, 2, 3, 3, 3, 3,  // rank 8
    },
};

int NnueFeature(int colour, int piece, int square) { return (colour * 6 + piece - 1) << 6 | square; }

// Colour swap and rank mirror of a feature: kinds 0-5 become 6-11 and the other way round.
static inline int SeenByBlack(int feature) {
    const int kind = feature >> 6, square = feature & 63;
    return (kind < 6 ? kind + 6 : kind - 6) << 6 | (square ^ 56);
}

// The bucket of a royal piece of the viewer's colour on this square, seen from the viewer's side.
static inline int SquareBucket(int viewer, int square) {
    if (nnue_net.buckets <= 1) return 0;
    return nnue_bucket_tables[nnue_net.buckets - 1][viewer == WHITE ? square : square ^ 56];
}

// A board without its royal piece (a test's, never a game's) is read as bucket 0.
int NnueBucket(int viewer) {
    const uint64_t royal = piece_bits[viewer][ROYAL];
    return royal ? SquareBucket(viewer, LowestSquare(royal)) : 0;
}

// The same piece as each side sees it: its own pieces first, its own back rank as rank 1.
static inline const int16_t* FeatureRow(int feature, int viewer, int bucket) {
    const int row = bucket * NNUE_INPUTS + (viewer == WHITE ? feature : SeenByBlack(feature));
    return nnue_net.feature_weights + row * nnue_net.hidden;
}

static void RefreshUnits(int viewer, int16_t* units) {
    const int bucket = NnueBucket(viewer);
    const int16_t* rows[32];
    int count = 0;
    memcpy(units, nnue_net.feature_bias, sizeof(int16_t) * nnue_net.hidden);
    for (uint64_t pieces = occupied_bits; pieces; pieces &= pieces - 1) {
        const int square = LowestSquare(pieces);
        const int feature = NnueFeature(board[square].colour, board[square].piece, square);
        rows[count++] = FeatureRow(feature, viewer, bucket);
        if (count == 32) {
            kernels.update(units, units, rows, count, nullptr, 0);
            count = 0;
        }
    }
    kernels.update(units, units, rows, count, nullptr, 0);
}

void RefreshAccumulator(NnueAccumulator* accumulator) {
    for (int viewer = 0; viewer < 2; ++viewer) RefreshUnits(viewer, accumulator->units[viewer]);
}

void NoteNnueMove(NnueDelta* delta) {
    const HistoryRecord& record = history[hply - 1];
    const Move move = record.move;
    const int from = move.from(), to = move.to(), flags = move.flags();
    const int mover = side_to_move ^ 1, arrived = board[to].piece;
    delta->removed_count = delta->added_count = 0;
    delta->rebuilt = 0;
    if (arrived == ROYAL && SquareBucket(mover, from) != SquareBucket(mover, to)) delta->rebuilt = uint8_t(1 << mover);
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

static void UpdateUnits(const int16_t* parent, const NnueDelta& delta, int viewer, int bucket, int16_t* child) {
    const int16_t* added[2];
    const int16_t* removed[2];
    for (int i = 0; i < delta.added_count; ++i) added[i] = FeatureRow(delta.added[i], viewer, bucket);
    for (int i = 0; i < delta.removed_count; ++i) removed[i] = FeatureRow(delta.removed[i], viewer, bucket);
    kernels.update(parent, child, added, delta.added_count, removed, delta.removed_count);
}

void ApplyNnueDelta(const NnueAccumulator& parent, const NnueDelta& delta, NnueAccumulator* child) {
    for (int viewer = 0; viewer < 2; ++viewer) {
        if (delta.rebuilt >> viewer & 1)
            RefreshUnits(viewer, child->units[viewer]);
        else
            UpdateUnits(parent.units[viewer], delta, viewer, NnueBucket(viewer), child->units[viewer]);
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

// Each side on its own: its units follow the deltas up from the nearest ply where they are current,
// in the bucket the board gives it here. A move on the way that took its royal piece into another
// bucket leaves the units below in the wrong rows, and so does a start with nothing ready (the root):
// then they are summed from the board here, and the plies in between stay as they were.
int NnueStack::Evaluate(int at) {
    for (int viewer = 0; viewer < 2; ++viewer) {
        const uint8_t bit = uint8_t(1 << viewer);
        int base = at;
        while (base > 0 && !(ready[base] & bit) && !(deltas[base].rebuilt & bit)) --base;
        if (!(ready[base] & bit)) {
            RefreshUnits(viewer, accumulators[at].units[viewer]);
            ready[at] |= bit;
            continue;
        }
        const int bucket = NnueBucket(viewer);
        for (int p = base + 1; p <= at; ++p) {
            UpdateUnits(accumulators[p - 1].units[viewer], deltas[p], viewer, bucket, accumulators[p].units[viewer]);
            ready[p] |= bit;
        }
    }
#ifdef OSTREVANGLEN_KEY_CHECK
    // The test build rebuilds the units as it rebuilds the key: a drift must stop us here.
    NnueAccumulator fresh;
    RefreshAccumulator(&fresh);
    for (int viewer = 0; viewer < 2; ++viewer)
        if (!CHECK(!memcmp(fresh.units[viewer], accumulators[at].units[viewer], sizeof(int16_t) * nnue_net.hidden)))
            exit(1);
#endif
    return NnueOutput(accumulators[at], side_to_move);
}
