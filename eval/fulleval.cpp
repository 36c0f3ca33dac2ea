// eval/fulleval.cpp: the full search's evaluation beside the classic Evaluate: material, square
// tables, mobility, threats, royal safety, pawns and passed pawns, tapered by phase, every weight
// fitted to games. Written once for the engine, the tuner's trace and the printout.
#include "eval/eval.h"

#include <cstdio>
#include <cstring>

#include "board/board.h"

// Each row of the list becomes one printable entry: the name as text, its first index, count,
// group and comment. COMMONER_MOBILITY, for example, starts at 5 + 384 = 389, after the piece
// values and the square tables.
#define FULL_ROW_ENTRY(name, count, group, comment) {#name, FW_##name, count, GROUP_##group, comment},
const FullWeightRow full_weight_rows[FULL_ROW_COUNT] = {FULL_WEIGHT_ROWS(FULL_ROW_ENTRY)};
#undef FULL_ROW_ENTRY

// A group's first weight and its count, from the rows; a group whose rows stand apart stops the build.
#define FULL_ROW_GROUP(name, count, group, comment) GROUP_##group,
// The groups alone, in row order, as a constexpr array so that the static_assert and the group
// table below can be worked out while compiling.
static constexpr int full_row_groups[FULL_ROW_COUNT] = {FULL_WEIGHT_ROWS(FULL_ROW_GROUP)};
#undef FULL_ROW_GROUP
// The first row of the group gives the index. The -1 for a group without rows never reaches the
// table, because GroupsFollowEachOther stops the build first.
static constexpr int GroupFirst(int group) {
    for (int row = 0; row < FULL_ROW_COUNT; ++row)
        if (full_row_groups[row] == group) return FullRowFirst(row);
    return -1;
}
// Adds up the group's rows wherever they stand; mobility gives 9 + 14 + 15 + 28 + 9 = 75. First
// and count describe one unbroken run only because the rows of a group are adjacent.
static constexpr int GroupCount(int group) {
    int count = 0;
    for (int row = 0; row < FULL_ROW_COUNT; ++row)
        if (full_row_groups[row] == group) count += full_row_counts[row];
    return count;
}
// From one row to the next the group may stay or rise by one. Together with a first row in group 0
// and a last row in the last group, this means that no group is left out, split or out of order,
// which GroupTrace::Add needs for its search.
static constexpr bool GroupsFollowEachOther() {
    for (int row = 1; row < FULL_ROW_COUNT; ++row)
        if (full_row_groups[row] != full_row_groups[row - 1] && full_row_groups[row] != full_row_groups[row - 1] + 1)
            return false;
    return full_row_groups[0] == 0 && full_row_groups[FULL_ROW_COUNT - 1] == FULL_GROUP_COUNT - 1;
}
static_assert(GroupsFollowEachOther(), "the groups stand in the layout one after another, each once");

// Indexed by the GROUP_ constants, so the entries must keep the order of that enum.
const FullWeightGroup full_weight_groups[FULL_GROUP_COUNT] = {
    {"material", GroupFirst(GROUP_MATERIAL), GroupCount(GROUP_MATERIAL)},
    {"squares", GroupFirst(GROUP_SQUARES), GroupCount(GROUP_SQUARES)},
    {"mobility", GroupFirst(GROUP_MOBILITY), GroupCount(GROUP_MOBILITY)},
    {"threats", GroupFirst(GROUP_THREATS), GroupCount(GROUP_THREATS)},
    {"royal-safety", GroupFirst(GROUP_ROYAL_SAFETY), GroupCount(GROUP_ROYAL_SAFETY)},
    {"shelter", GroupFirst(GROUP_SHELTER), GroupCount(GROUP_SHELTER)},
    {"pawns", GroupFirst(GROUP_PAWNS), GroupCount(GROUP_PAWNS)},
    {"passed", GroupFirst(GROUP_PASSED), GroupCount(GROUP_PASSED)},
    {"pieces", GroupFirst(GROUP_PIECES), GroupCount(GROUP_PIECES)},
    {"tempo", GroupFirst(GROUP_TEMPO), GroupCount(GROUP_TEMPO)},
};

static const uint64_t FILE_A = 0x0101010101010101ull, FILE_H = FILE_A << 7;
// Indexed by piece code; pawns and royal pieces weigh nothing. Two commoners, two bishops, two
// rooks and a queen a side give 2 * (2 + 2 + 4 + 4) = 24, which is FULL_PHASE_MAX.
static const int phase_weight[8] = {0, 0, 1, 1, 2, 4, 0, 0};

static uint64_t front_span[2][64];  // the squares ahead on the pawn's own file
static uint64_t passed_span[2][64];  // ahead on its file and the two beside it
static uint64_t beside_files[64];  // the two files beside the square, all ranks
static uint64_t behind_beside[2][64];  // the files beside, on the square's rank and behind it
static uint64_t shelter_zone[2][64];  // the two ranks in front of a royal piece, three files wide
static int jump_distance[64][64];  // royal jumps between two squares
// Only the trace and the printout test this flag. FullEvaluate does not, so InitFullEval must have
// run before the first call to it.
static bool full_eval_ready = false;

// The rank as the colour sees it, 0 to 7: a pawn on its starting rank gives 1 for either side, and
// the seventh rank is 6.
static int Relative(int colour, int square) { return colour == WHITE ? RankOf(square) : 7 - RankOf(square); }

// A breadth-first search from every square over jump_bits, which must be filled already. Pieces in
// the way are ignored: the distances are those of an empty board.
static void InitJumpDistances() {
    for (int from = 0; from < 64; ++from) {
        // 99 stays for a square no run of jumps reaches; AttackTerms caps the distance at 6, so it
        // counts merely as far away.
        for (int to = 0; to < 64; ++to) jump_distance[from][to] = 99;
        jump_distance[from][from] = 0;
        uint64_t reached = SquareBit(from), frontier = reached;
        for (int steps = 1; frontier; ++steps) {
            uint64_t next = 0;
            for (uint64_t f = frontier; f; f &= f - 1) next |= jump_bits[LowestSquare(f)];
            // Dropping the squares already reached gives each square its smallest number of jumps,
            // and lets the frontier run empty so that the loop ends.
            frontier = next & ~reached;
            reached |= frontier;
            for (uint64_t f = frontier; f; f &= f - 1) jump_distance[from][LowestSquare(f)] = steps;
        }
    }
}

// Builds the masks by walking the square's own file and its neighbours over all ranks. For square
// 28 (rank 3, file 4) White's passed_span is files 3 to 5 on ranks 4 to 7, 12 squares, and Black's
// is the same files on ranks 0 to 2, 9 squares. The masks are cleared first, so a second call
// gives the same tables.
void InitFullEval() {
    for (int square = 0; square < 64; ++square) {
        const int file = FileOf(square), rank = RankOf(square);
        front_span[WHITE][square] = front_span[BLACK][square] = passed_span[WHITE][square] =
            passed_span[BLACK][square] = 0;
        behind_beside[WHITE][square] = behind_beside[BLACK][square] = beside_files[square] = 0;
        shelter_zone[WHITE][square] = shelter_zone[BLACK][square] = 0;
        for (int r = 0; r < 8; ++r)
            for (int f = file - 1; f <= file + 1; ++f) {
                if (f < 0 || f > 7) continue;
                const uint64_t bit = SquareBit(r * 8 + f);
                if (r > rank) passed_span[WHITE][square] |= bit;
                if (r < rank) passed_span[BLACK][square] |= bit;
                if (f == file && r > rank) front_span[WHITE][square] |= bit;
                if (f == file && r < rank) front_span[BLACK][square] |= bit;
                if (f != file) beside_files[square] |= bit;
                // The square's own rank is included, so a pawn standing level on a neighbouring
                // file counts as support and keeps a pawn from being called backward.
                if (f != file && r <= rank) behind_beside[WHITE][square] |= bit;
                if (f != file && r >= rank) behind_beside[BLACK][square] |= bit;
                if (r == rank + 1 || r == rank + 2) shelter_zone[WHITE][square] |= bit;
                if (r == rank - 1 || r == rank - 2) shelter_zone[BLACK][square] |= bit;
            }
    }
    InitJumpDistances();
    full_eval_ready = true;
}

// Shifts all the pawns at once. The edge file is masked off first, or a capture would wrap round
// the board: a White pawn on square 8 shifted by 7 would land on 15, at the far end of its own
// rank. A square attacked by two pawns is one bit.
static inline uint64_t PawnAttacks(int colour, uint64_t pawns) {
    return colour == WHITE ? ((pawns & ~FILE_A) << 7) | ((pawns & ~FILE_H) << 9)
                           : ((pawns & ~FILE_A) >> 9) | ((pawns & ~FILE_H) >> 7);
}

static inline int Count(uint64_t bits) { return __builtin_popcountll(bits); }

// Both colours' sums; the tracer sees every weight as it is counted and costs nothing in the engine.
struct FullSums {
    // Unweighted by phase and kept apart by colour; EvaluateFor takes the difference and tapers it
    // only at the end.
    int32_t mg[2], eg[2];
};
// With `on` false EvaluateFor takes the pawn terms from the cache, which a tracer that must see
// each count cannot do.
struct NoTrace {
    static constexpr bool on = false;
    void Add(int, int, int) {}
};

// Every term passes through here, so the sums and the tracer get the same index, colour and count,
// and the trace's dot product agrees with the score. The colour is the side credited; whether that
// helps or hurts it is up to the sign of the weight.
template <class Tracer>
static inline void Term(Tracer& tracer, FullSums& sums, int index, int colour, int count) {
    sums.mg[colour] += full_weights[index].mg * count;
    sums.eg[colour] += full_weights[index].eg * count;
    tracer.Add(index, colour, count);
}

// 1. Everything that depends on the pawns alone: their values, squares, structure and which are passed.
template <class Tracer>
static void PawnTerms(Tracer& tracer, FullSums& sums, uint64_t passed[2]) {
    // Nothing but the two pawn bitboards may be read in this loop. LookUpFullPawns keys its
    // entries by them alone, so a term that looked at another piece would be served stale.
    for (int colour = 0; colour < 2; ++colour) {
        const uint64_t own = piece_bits[colour][PAWN], enemy = piece_bits[colour ^ 1][PAWN];
        const uint64_t own_attacks = PawnAttacks(colour, own), enemy_attacks = PawnAttacks(colour ^ 1, enemy);
        passed[colour] = 0;
        Term(tracer, sums, FW_VALUE, colour, Count(own));
        for (uint64_t pawns = own; pawns; pawns &= pawns - 1) {
            const int square = LowestSquare(pawns), rank = Relative(colour, square);
            // The square straight ahead. It lies on the board only because no pawn stands on its
            // last rank.
            const int stop = colour == WHITE ? square + 8 : square - 8;
            // The tables are written from White's side, and ^ 56 turns the rank over: a Black pawn
            // on 52 reads entry 12, as a White pawn on 12 does.
            Term(tracer, sums, FW_SQUARE + (colour == WHITE ? square : square ^ 56), colour, 1);
            // Charged to each pawn with an own pawn ahead of it, so two on a file count once and
            // three count twice.
            if (front_span[colour][square] & own) Term(tracer, sums, FW_DOUBLED, colour, 1);
            // A pawn is isolated or backward, never both. Backward means that it has neighbours,
            // but all of them are further ahead, and an enemy pawn attacks its stop square.
            if (!(beside_files[square] & own))
                Term(tracer, sums, FW_ISOLATED, colour, 1);
            else if (!(behind_beside[colour][square] & own) && (SquareBit(stop) & enemy_attacks))
                Term(tracer, sums, FW_BACKWARD, colour, 1);
            if (own_attacks & SquareBit(square)) Term(tracer, sums, FW_CONNECTED + rank, colour, 1);
            // The shifted 0xFF is the pawn's own rank. Both pawns of a pair see each other, so a
            // pair scores twice.
            if (own & beside_files[square] & (uint64_t(0xFF) << (8 * RankOf(square))))
                Term(tracer, sums, FW_PHALANX + rank, colour, 1);
            // An own pawn ahead also rules a pawn out, so of two doubled pawns only the front one
            // can be passed.
            if (!(passed_span[colour][square] & enemy) && !(front_span[colour][square] & own)) {
                passed[colour] |= SquareBit(square);
                Term(tracer, sums, FW_PASSED + rank, colour, 1);
            }
        }
    }
}

// The pawn terms of the last few thousand pawn placements; the trace never looks here.
struct FullPawnEntry {
    // Both bitboards are stored whole, so two placements that share a slot are told apart and the
    // later one replaces the earlier; a collision costs time, not correctness.
    uint64_t pawns[2];
    FullSums sums;
    uint64_t passed[2];
};
// Must be a power of two, since the slot is taken with a mask of the size less one. 16384 is 2 to
// the 14th, matching the 14 bits that the shift by 50 leaves.
static const int FULL_PAWN_CACHE_SIZE = 16384;
static PER_THREAD FullPawnEntry full_pawn_cache[FULL_PAWN_CACHE_SIZE];
static PER_THREAD bool full_pawn_cache_ready = false;

// The reference points into this thread's table and holds only until another placement takes the
// slot, so EvaluateFor copies out what it needs.
static const FullPawnEntry& LookUpFullPawns() {
    const uint64_t white = piece_bits[WHITE][PAWN], black = piece_bits[BLACK][PAWN];
    if (!full_pawn_cache_ready) {
        // No placement has both colours' pawns on every square: each slot starts out empty.
        for (FullPawnEntry& entry : full_pawn_cache) entry = {{~uint64_t(0), ~uint64_t(0)}, {{0, 0}, {0, 0}}, {0, 0}};
        full_pawn_cache_ready = true;
    }
    // The upper bits of a product depend on the lower bits of both factors, so the index comes
    // from the top. The two colours get different multipliers, so that swapping them does not give
    // the same value.
    const uint64_t mixed = (white * 0x9E3779B97F4A7C15ull) ^ (black * 0xC2B2AE3D27D4EB4Full);
    FullPawnEntry& entry = full_pawn_cache[(mixed >> 50) & (FULL_PAWN_CACHE_SIZE - 1)];
    if (entry.pawns[WHITE] != white || entry.pawns[BLACK] != black) {
        NoTrace quiet;
        entry.pawns[WHITE] = white;
        entry.pawns[BLACK] = black;
        // PawnTerms adds to the sums, so the old placement's must be cleared first; the passed
        // sets it clears itself.
        entry.sums = {{0, 0}, {0, 0}};
        PawnTerms(quiet, entry.sums, entry.passed);
    }
    return entry;
}

// What both colours attack, found once per evaluation.
struct AttackMaps {
    // Each entry is the union over all pieces of that kind, so a square attacked by two rooks is
    // one bit. Only the codes from PAWN to ROYAL are filled.
    uint64_t by[2][8];  // by piece code
    uint64_t all[2];
};

// 2. The pieces: values, squares, mobility, outposts, rooks' files, and their attacks for what follows.
template <class Tracer>
static void PieceTerms(Tracer& tracer, FullSums& sums, AttackMaps& maps) {
    // Both colours' pawn attacks must be known before the main loop, because White's mobility
    // already asks for Black's. A side without a royal piece gets an empty set.
    for (int colour = 0; colour < 2; ++colour) {
        maps.by[colour][PAWN] = PawnAttacks(colour, piece_bits[colour][PAWN]);
        maps.by[colour][ROYAL] = piece_bits[colour][ROYAL] ? jump_bits[LowestSquare(piece_bits[colour][ROYAL])] : 0;
    }
    for (int colour = 0; colour < 2; ++colour) {
        const int enemy = colour ^ 1;
        const uint64_t own_pawns = piece_bits[colour][PAWN], enemy_pawns = piece_bits[enemy][PAWN];
        // Mobility leaves out squares held by own pieces or attacked by enemy pawns; captures of
        // enemy pieces still count.
        const uint64_t safe = ~colour_bits[colour] & ~maps.by[enemy][PAWN];
        for (int piece = COMMONER; piece <= QUEEN; ++piece) {
            uint64_t attacked = 0;
            const uint64_t pieces = piece_bits[colour][piece];
            if (pieces) Term(tracer, sums, FW_VALUE + piece - 1, colour, Count(pieces));
            for (uint64_t p = pieces; p; p &= p - 1) {
                const int square = LowestSquare(p), rank = Relative(colour, square);
                Term(tracer, sums, FW_SQUARE + 64 * (piece - 1) + (colour == WHITE ? square : square ^ 56), colour, 1);
                // Directions 0 to 3 are the straight lines and 4 to 7 the diagonals. The set goes
                // into the map unfiltered, since AttackTerms also reads it as defence of own
                // pieces; only the mobility count is cut down to `safe`.
                const uint64_t attacks = piece == COMMONER ? step_bits[square]
                                         : piece == BISHOP ? SliderAttacks(square, 4, 7, occupied_bits)
                                         : piece == ROOK   ? SliderAttacks(square, 0, 3, occupied_bits)
                                                           : SliderAttacks(square, 0, 7, occupied_bits);
                attacked |= attacks;
                const int mobility = Count(attacks & safe);
                const int table = piece == COMMONER ? FW_COMMONER_MOBILITY
                                  : piece == BISHOP ? FW_BISHOP_MOBILITY
                                  : piece == ROOK   ? FW_ROOK_MOBILITY
                                                    : FW_QUEEN_MOBILITY;
                // Each count has a weight of its own rather than a price per square: a rook with 6
                // such squares takes FW_ROOK_MOBILITY + 6. The length of each run in the layout
                // must therefore cover the largest possible count.
                Term(tracer, sums, table + mobility, colour, 1);
                // An outpost lies on the fourth to sixth rank, is defended by an own pawn, and has
                // no enemy pawn ahead on the files beside it that could advance to attack it.
                if ((piece == COMMONER || piece == BISHOP) && rank >= 3 && rank <= 5 &&
                    (maps.by[colour][PAWN] & SquareBit(square)) &&
                    !(passed_span[colour][square] & beside_files[square] & enemy_pawns))
                    Term(tracer, sums, FW_OUTPOST + (piece == BISHOP), colour, 1);
                if (piece == ROOK) {
                    const uint64_t file = file_bits[FileOf(square)];
                    if (!(file & own_pawns))
                        Term(tracer, sums, (file & enemy_pawns) ? FW_ROOK_HALF_OPEN : FW_ROOK_OPEN, colour, 1);
                    if (rank == 6) Term(tracer, sums, FW_ROOK_SEVENTH, colour, 1);
                }
            }
            // Stored even when the side has no such piece, because the maps start out unset.
            maps.by[colour][piece] = attacked;
        }
        if (Count(piece_bits[colour][BISHOP]) >= 2) Term(tracer, sums, FW_BISHOP_PAIR, colour, 1);
        // The royal piece has a square table, the sixth, but no piece value; its mobility waits
        // for AttackTerms, which knows all the enemy's attacks.
        if (piece_bits[colour][ROYAL]) {
            const int royal = LowestSquare(piece_bits[colour][ROYAL]);
            Term(tracer, sums, FW_SQUARE + 5 * 64 + (colour == WHITE ? royal : royal ^ 56), colour, 1);
        }
    }
    // A separate pass, as the unions are complete only when both colours' pieces have been seen.
    for (int colour = 0; colour < 2; ++colour) {
        maps.all[colour] = 0;
        for (int piece = PAWN; piece <= ROYAL; ++piece) maps.all[colour] |= maps.by[colour][piece];
    }
}

// 3. Threats, the royal piece's safety and shelter, and what the passed pawns need beyond their rank.
template <class Tracer>
static void AttackTerms(Tracer& tracer, FullSums& sums, const AttackMaps& maps, const uint64_t passed[2]) {
    // Counts in the threat terms are of victims, not attackers: a rook attacked by two pawns is
    // one pawn threat, though a commoner attacking it as well adds a minor threat.
    for (int colour = 0; colour < 2; ++colour) {
        const int enemy = colour ^ 1;
        const uint64_t* theirs = piece_bits[enemy];
        // Threats made by this colour.
        for (int victim = COMMONER; victim <= QUEEN; ++victim)
            if (const int n = Count(maps.by[colour][PAWN] & theirs[victim]))
                Term(tracer, sums, FW_PAWN_THREAT + victim - COMMONER, colour, n);
        const uint64_t minors = maps.by[colour][COMMONER] | maps.by[colour][BISHOP];
        if (const int n = Count(minors & theirs[ROOK])) Term(tracer, sums, FW_MINOR_THREAT, colour, n);
        if (const int n = Count(minors & theirs[QUEEN])) Term(tracer, sums, FW_MINOR_THREAT + 1, colour, n);
        if (const int n = Count(maps.by[colour][ROOK] & theirs[QUEEN])) Term(tracer, sums, FW_ROOK_THREAT, colour, n);
        // Attacked by this colour and defended by nothing at all, the enemy royal piece included.
        // A piece defended once but attacked twice is not loose.
        const uint64_t loose = maps.all[colour] & ~maps.all[enemy];
        if (const int n = Count(loose & colour_bits[enemy] & ~theirs[PAWN] & ~theirs[ROYAL]))
            Term(tracer, sums, FW_HANGING, colour, n);
        if (const int n = Count(loose & theirs[PAWN])) Term(tracer, sums, FW_HANGING_PAWN, colour, n);

        // This colour's royal piece: where it may go, checks that can reach it, pressure on its zone.
        if (piece_bits[colour][ROYAL]) {
            const int royal = LowestSquare(piece_bits[colour][ROYAL]);
            Term(tracer, sums, FW_ROYAL_MOBILITY + Count(jump_bits[royal] & ~colour_bits[colour] & ~maps.all[enemy]),
                 colour, 1);
            // A check is safe where this colour does not defend and the checker does not already stand.
            const uint64_t check_squares = ~maps.all[colour] & ~colour_bits[enemy];
            // Lines are drawn outward from the royal piece: a bishop gives check from just those
            // squares that a bishop on the royal square would reach. Where they meet the enemy's
            // attack map, a checker can arrive.
            const uint64_t diagonal = SliderAttacks(royal, 4, 7, occupied_bits),
                           straight = SliderAttacks(royal, 0, 3, occupied_bits);
            const uint64_t checks[4] = {step_bits[royal] & maps.by[enemy][COMMONER], diagonal & maps.by[enemy][BISHOP],
                                        straight & maps.by[enemy][ROOK], (diagonal | straight) & maps.by[enemy][QUEEN]};
            // Safe checks and the zone terms are credited to the attacking side, not to the owner
            // of the royal piece.
            for (int i = 0; i < 4; ++i)
                if (const int n = Count(checks[i] & check_squares)) Term(tracer, sums, FW_SAFE_CHECK + i, enemy, n);
            // Jumps and steps together make at most 16 squares, hence the 17 weights of
            // FW_ZONE_PRESSURE, 0 included. The loop below counts a square once for each kind of
            // piece attacking it; the pressure term counts it once in all.
            const uint64_t zone = jump_bits[royal] | step_bits[royal];
            for (int piece = PAWN; piece <= QUEEN; ++piece)
                if (const int n = Count(maps.by[enemy][piece] & zone))
                    Term(tracer, sums, FW_ZONE_ATTACK + piece - PAWN, enemy, n);
            Term(tracer, sums, FW_ZONE_PRESSURE + Count(maps.all[enemy] & zone), enemy, 1);
            // Shelter matters only while the royal piece stands on its first three ranks; further
            // up neither term is counted.
            if (Relative(colour, royal) <= 2) {
                const uint64_t shelter = shelter_zone[colour][royal] & piece_bits[colour][PAWN];
                if (shelter) Term(tracer, sums, FW_SHELTER, colour, Count(shelter));
                // Counts the royal piece's own file as well as its neighbours. At the edge the
                // file off the board is skipped, not taken as open.
                int open = 0;
                for (int f = FileOf(royal) - 1; f <= FileOf(royal) + 1; ++f)
                    if (f >= 0 && f <= 7 && !(file_bits[f] & piece_bits[colour][PAWN])) ++open;
                if (open) Term(tracer, sums, FW_SHELTER_OPEN, colour, open);
            }
        }

        // Passed pawns: by how far they have come, what stands in their way and who is near.
        for (uint64_t pawns = passed[colour]; pawns; pawns &= pawns - 1) {
            // Stage is the number of ranks beyond the second, and it multiplies every term below.
            // A pawn on its fifth rank has stage 3; one still on its second has 0 and is skipped.
            const int square = LowestSquare(pawns), stage = Relative(colour, square) - 1;
            if (stage <= 0) continue;
            const int stop = colour == WHITE ? square + 8 : square - 8;
            if (occupied_bits & SquareBit(stop)) Term(tracer, sums, FW_PASSED_BLOCKED, colour, stage);
            // Looks at the whole path, while the blocked term looks only at the next square. A
            // piece standing further up the file therefore gives neither term.
            if (!(front_span[colour][square] & occupied_bits)) Term(tracer, sums, FW_PASSED_FREE, colour, stage);
            if (maps.all[colour] & SquareBit(square)) Term(tracer, sums, FW_PASSED_SUPPORTED, colour, stage);
            // Side 0 is the pawn's own colour and side 1 the enemy; both distances are credited to
            // the pawn's colour, under different weights.
            for (int side = 0; side < 2; ++side) {
                const uint64_t royals = piece_bits[colour ^ side][ROYAL],
                               commoners = piece_bits[colour ^ side][COMMONER];
                // A missing royal piece counts as 6, the same as the cap. At stage 3 an enemy
                // royal piece 4 jumps from the stop square counts 12, and one 6 or more away
                // counts 18.
                const int jumps = royals ? jump_distance[LowestSquare(royals)][stop] : 6;
                Term(tracer, sums, side ? FW_PASSED_ENEMY_ROYAL : FW_PASSED_OWN_ROYAL, colour,
                     stage * (jumps < 6 ? jumps : 6));
                // The nearest commoner counts, by the larger of its file and rank distances: 2
                // files and 5 ranks away is 5 steps. 7 is the longest such distance on the board
                // and also stands for having no commoner.
                int steps = 7;
                for (uint64_t c = commoners; c; c &= c - 1) {
                    const int from = LowestSquare(c);
                    const int files =
                        FileOf(from) > FileOf(stop) ? FileOf(from) - FileOf(stop) : FileOf(stop) - FileOf(from);
                    const int ranks =
                        RankOf(from) > RankOf(stop) ? RankOf(from) - RankOf(stop) : RankOf(stop) - RankOf(from);
                    const int distance = files > ranks ? files : ranks;
                    if (distance < steps) steps = distance;
                }
                Term(tracer, sums, side ? FW_PASSED_ENEMY_COMMONER : FW_PASSED_OWN_COMMONER, colour, stage * steps);
            }
        }
    }
}

// Promotions can lift the sum above the starting 24; without the cap TaperFull would give the
// endgame a negative share.
static int Phase() {
    int phase = 0;
    for (int piece = COMMONER; piece <= QUEEN; ++piece)
        phase += phase_weight[piece] * Count(piece_bits[WHITE][piece] | piece_bits[BLACK][piece]);
    return phase < FULL_PHASE_MAX ? phase : FULL_PHASE_MAX;
}

// At phase 24 only the middle game counts, at 0 only the endgame. With mg 120, eg 60 and phase 6
// the score is (720 + 1080) / 24 = 75. The division rounds toward zero, so swapping the colours'
// sums exactly negates the result.
int TaperFull(int64_t mg, int64_t eg, int phase) {
    return int((mg * phase + eg * (FULL_PHASE_MAX - phase)) / FULL_PHASE_MAX);
}

// White's score; the trace gets every count and the phase.
template <class Tracer>
static int EvaluateFor(Tracer& tracer, FullSums& sums, int* phase_out) {
    // The order matters: the pawn terms yield the passed pawns and PieceTerms yields the attack
    // maps, and AttackTerms needs both.
    uint64_t passed[2];
    if (Tracer::on) {
        PawnTerms(tracer, sums, passed);
    } else {
        const FullPawnEntry& pawns = LookUpFullPawns();
        // An assignment, not an addition, so it must come before any other term; it is also why
        // FullEvaluate may pass its sums unset. A tracer takes the other branch, which adds to the
        // caller's sums, and these must start at zero.
        sums = pawns.sums;
        passed[WHITE] = pawns.passed[WHITE];
        passed[BLACK] = pawns.passed[BLACK];
    }
    AttackMaps maps;
    PieceTerms(tracer, sums, maps);
    AttackTerms(tracer, sums, maps, passed);
    // Depends on who is to move, so it is counted here and not among the cached pawn terms.
    Term(tracer, sums, FW_TEMPO, side_to_move, 1);
    const int phase = Phase();
    *phase_out = phase;
    return TaperFull(sums.mg[WHITE] - sums.mg[BLACK], sums.eg[WHITE] - sums.eg[BLACK], phase);
}

// Counting bits is much of the evaluation: where the processor has an instruction for it, the whole
// evaluation is compiled a second time to use it, chosen when the program starts. Not under
// ThreadSanitizer, whose instrumented chooser would run before its runtime is up.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
__attribute__((target_clones("popcnt", "default"), flatten))
#endif
int FullEvaluate() {
    NoTrace quiet;
    FullSums sums;
    int phase;
    const int white = EvaluateFor(quiet, sums, &phase);
    return side_to_move == WHITE ? white : -white;
}

// The search fills the tables before it evaluates; the tuner and the printout may come first.
void TraceFullEvaluation(FullTrace* trace) {
    if (!full_eval_ready) InitFullEval();
    // Add accumulates, so a trace used for an earlier position must be emptied first.
    memset(trace->coefficient, 0, sizeof(trace->coefficient));
    FullSums sums = {{0, 0}, {0, 0}};
    EvaluateFor(*trace, sums, &trace->phase);
}

// Each group's sums per colour, for the printout.
struct GroupTrace {
    // Must be true: the cached pawn sums come without calls to Add, and the pawn groups would
    // print as zero.
    static constexpr bool on = true;
    int64_t mg[FULL_GROUP_COUNT][2] = {}, eg[FULL_GROUP_COUNT][2] = {};
    void Add(int index, int colour, int count) {
        // The groups lie in ascending order and cover every weight, so the first one ending beyond
        // the index holds it. Index 389 passes material, ending at 5, and squares, ending at 389,
        // and stops at mobility.
        int group = 0;
        while (index >= full_weight_groups[group].first + full_weight_groups[group].count) ++group;
        mg[group][colour] += full_weights[index].mg * count;
        eg[group][colour] += full_weights[index].eg * count;
    }
};

// The group rows come from GroupTrace and the sum row from FullSums, two separate tallies of the
// same Term calls, so each column of groups adds up to its sum.
void PrintFullEvaluation() {
    if (!full_eval_ready) InitFullEval();
    GroupTrace groups;
    FullSums sums = {{0, 0}, {0, 0}};
    int phase;
    const int white = EvaluateFor(groups, sums, &phase);
    // Each heading of 13 characters spans two numbers of 6 and the space between them.
    printf("%-14s %13s %13s %13s\n", "term", "White mg eg", "Black mg eg", "total mg eg");
    for (int g = 0; g < FULL_GROUP_COUNT; ++g) {
        printf("%-14s %6lld %6lld %6lld %6lld %6lld %6lld\n", full_weight_groups[g].name,
               (long long)groups.mg[g][WHITE], (long long)groups.eg[g][WHITE], (long long)groups.mg[g][BLACK],
               (long long)groups.eg[g][BLACK], (long long)(groups.mg[g][WHITE] - groups.mg[g][BLACK]),
               (long long)(groups.eg[g][WHITE] - groups.eg[g][BLACK]));
    }
    printf("%-14s %6d %6d %6d %6d %6d %6d\n", "sum", sums.mg[WHITE], sums.eg[WHITE], sums.mg[BLACK], sums.eg[BLACK],
           sums.mg[WHITE] - sums.mg[BLACK], sums.eg[WHITE] - sums.eg[BLACK]);
    printf("phase %d of %d\n", phase, FULL_PHASE_MAX);
    printf("tapered: %d for White, %d for the side to move\n", white, side_to_move == WHITE ? white : -white);
}
