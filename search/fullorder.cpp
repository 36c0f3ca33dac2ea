// search/fullorder.cpp: the full search's move order, beside the classic SelectMove: the table's
// move, winning captures by value, killers, history, and captures that lose material last.
#include "search/fullsearch.h"

#include "eval/eval.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

// The royal piece can never be given up, so an exchange that would lose it is one it never starts.
static const int see_value[8] = {0, 100, 280, 315, 500, 900, 30000, 0};

constexpr int HISTORY_LIMIT = 16384;

int StaticExchange(Move move) {
    const int from = move.from(), to = move.to(), flags = move.flags();
    uint64_t occupied = occupied_bits ^ SquareBit(from);
    int gain[40];
    gain[0] = (flags & MOVE_EN_PASSANT) ? see_value[PAWN] : see_value[board[to].piece];
    int on_square = see_value[board[from].piece];
    if (flags & MOVE_PROMOTE) {
        gain[0] += see_value[move.promote()] - see_value[PAWN];
        on_square = see_value[move.promote()];
    }
    if (flags & MOVE_EN_PASSANT) occupied ^= SquareBit(side_to_move == WHITE ? to - 8 : to + 8);
    int side = side_to_move ^ 1, d = 0;
    uint64_t attackers = AttackersOf(to, occupied);
    const uint64_t queens = piece_bits[WHITE][QUEEN] | piece_bits[BLACK][QUEEN];
    const uint64_t straight = piece_bits[WHITE][ROOK] | piece_bits[BLACK][ROOK] | queens;
    const uint64_t diagonal = piece_bits[WHITE][BISHOP] | piece_bits[BLACK][BISHOP] | queens;
    while (d < 38) {
        const uint64_t mine = attackers & colour_bits[side];
        if (!mine) break;
        int piece = PAWN;
        while (!(mine & piece_bits[side][piece])) ++piece;  // the least valuable attacker goes first
        const uint64_t attacker = mine & piece_bits[side][piece];
        ++d;
        gain[d] = on_square - gain[d - 1];
        on_square = see_value[piece];
        const uint64_t taker = attacker & (~attacker + 1);
        occupied ^= taker;
        // Only the ray the taker stood on can change: a slider behind it comes through.
        for (int r = 0; r < 8; ++r)
            if (ray_bits[to][r] & taker) {
                attackers |= SliderAttacks(to, r, r, occupied) & occupied & (r < 4 ? straight : diagonal);
                break;
            }
        attackers &= occupied;
        side ^= 1;
    }
    // Each side may stop taking when going on would cost it.
    while (d > 0) {
        if (-gain[d - 1] > gain[d]) gain[d] = -gain[d - 1];
        gain[d - 1] = -gain[d];
        --d;
    }
    return gain[0];
}

int IsQuiet(Move move) { return !(move.flags() & (MOVE_CAPTURE | MOVE_PROMOTE)); }

// Captures by the value taken, then by the cheapest taker; an exchange that loses goes last.
static int32_t CaptureOrder(Move move) {
    const int flags = move.flags();
    if ((flags & MOVE_PROMOTE) && move.promote() != QUEEN) return ORDER_UNDER_PROMOTION + move.promote();
    const int victim = (flags & MOVE_EN_PASSANT) ? int(PAWN) : (flags & MOVE_CAPTURE) ? int(board[move.to()].piece) : 0;
    const int attacker = board[move.from()].piece;
    const int32_t value = see_value[victim] * 16 + (flags & MOVE_PROMOTE ? 900 * 16 : 0) - attacker;
    if (search_switches[SWITCH_SEE].on && see_value[attacker] > see_value[victim] && !(flags & MOVE_PROMOTE) &&
        StaticExchange(move) < 0)
        return ORDER_BAD_CAPTURE + value;
    return ORDER_GOOD_CAPTURE + value;
}

void ScoreFullMoves(const FullOrderMemory& memory, Move table_move, const ContinuationRows rows) {
    const int side = side_to_move;
    const Move* killers = memory.killers[ply];
    const int use_killers = search_switches[SWITCH_KILLERS].on, use_history = search_switches[SWITCH_HISTORY].on;
    for (int i = first_move[ply]; i < move_end[ply]; ++i) {
        MoveEntry& entry = move_list[i];
        const Move move = entry.move;
        if (move.id == table_move.id)
            entry.score = ORDER_TABLE;
        else if (!IsQuiet(move))
            entry.score = CaptureOrder(move);
        else if (use_killers && move.id == killers[0].id)
            entry.score = ORDER_KILLER + 1;
        else if (use_killers && move.id == killers[1].id)
            entry.score = ORDER_KILLER;
        else if (use_history) {
            const int piece = board[move.from()].piece, to = move.to();
            entry.score = memory.history[side][move.from()][to];
            for (int k = 0; k < 2; ++k)
                if (rows[k]) entry.score += (*rows[k])[piece][to];
        } else
            entry.score = 0;
    }
}

void ScoreFullCaptures(Move table_move) {
    for (int i = first_move[ply]; i < move_end[ply]; ++i) {
        MoveEntry& entry = move_list[i];
        entry.score = entry.move.id == table_move.id ? int32_t(ORDER_TABLE) : CaptureOrder(entry.move);
    }
}

void PickFullMove(int index) {
    const int end = move_end[ply];
    int candidate = index;
    for (int j = index + 1; j < end; ++j)
        if (move_list[j].score > move_list[candidate].score) candidate = j;
    if (candidate != index) {
        const MoveEntry swap = move_list[index];
        move_list[index] = move_list[candidate];
        move_list[candidate] = swap;
    }
}

// The bonus pulls an entry towards the limit and the malus away, so that neither ever runs over.
static inline void Nudge(int32_t& entry, int bonus) {
    entry += bonus - entry * (bonus < 0 ? -bonus : bonus) / HISTORY_LIMIT;
}
static inline void Nudge(int16_t& entry, int bonus) {
    int32_t wide = entry;
    Nudge(wide, bonus);
    entry = int16_t(wide);
}

// A quiet move's history and the continuation rows that apply, by the same bonus.
static void NudgeQuiet(FullOrderMemory& memory, Move move, int bonus, const ContinuationRows rows) {
    const int piece = board[move.from()].piece, to = move.to();
    Nudge(memory.history[side_to_move][move.from()][to], bonus);
    for (int k = 0; k < 2; ++k)
        if (rows[k]) Nudge((*rows[k])[piece][to], bonus);
}

void RewardQuiet(FullOrderMemory& memory, Move move, int depth, const Move* tried, int tried_count,
                 const ContinuationRows rows) {
    Move* killers = memory.killers[ply];
    if (killers[0].id != move.id) {
        killers[1] = killers[0];
        killers[0] = move;
    }
    // Linear in the depth, so that the many shallow cutoffs teach the histories as well as the few deep ones.
    const int slope = search_param_values[PARAM_HISTORY_BONUS], cap = search_param_values[PARAM_HISTORY_BONUS_CAP];
    const int bonus = depth * slope > cap ? cap : depth * slope;
    NudgeQuiet(memory, move, bonus, rows);
    for (int i = 0; i < tried_count; ++i) NudgeQuiet(memory, tried[i], -bonus, rows);
}

int CorrectionIndex() {
    const uint64_t mix =
        piece_bits[WHITE][PAWN] * 0x9E3779B97F4A7C15ull ^ piece_bits[BLACK][PAWN] * 0xC2B2AE3D27D4EB4Full;
    return int(mix >> (64 - CORRECTION_BITS));
}

int CorrectedScore(const FullOrderMemory& memory, int score) {
    return std::clamp(score + memory.correction[side_to_move][CorrectionIndex()] / CORRECTION_GRAIN, -FULL_EVAL_LIMIT,
                      FULL_EVAL_LIMIT);
}

// A deeper search moves the average further; no correction goes beyond 64 centipawns either way.
void LearnCorrection(FullOrderMemory& memory, int depth, int error) {
    constexpr int SCALE = 256, LIMIT = 64 * CORRECTION_GRAIN;
    const int weight = depth + 1 < 16 ? depth + 1 : 16;
    int32_t& entry = memory.correction[side_to_move][CorrectionIndex()];
    const int64_t blended = (int64_t(entry) * (SCALE - weight) + int64_t(error) * CORRECTION_GRAIN * weight) / SCALE;
    entry = int32_t(std::clamp<int64_t>(blended, -LIMIT, LIMIT));
}

void ClearOrderMemory(FullOrderMemory& memory) {
    memset(memory.history, 0, sizeof(memory.history));
    memset(memory.correction, 0, sizeof(memory.correction));
    memset(memory.continuation, 0, sizeof(memory.continuation));
    for (auto& pair : memory.killers) pair[0] = pair[1] = Move{0};
}

// Every entry of a table of histories, whatever its shape, halved.
template <typename Table>
static void Halve(Table& table) {
    using Entry = std::remove_all_extents_t<Table>;
    Entry* entries = reinterpret_cast<Entry*>(&table);
    for (size_t i = 0; i < sizeof(table) / sizeof(Entry); ++i) entries[i] = Entry(entries[i] / 2);
}

void AgeOrderMemory(FullOrderMemory& memory) {
    Halve(memory.history);
    Halve(memory.continuation);
    for (auto& pair : memory.killers) pair[0] = pair[1] = Move{0};
}
