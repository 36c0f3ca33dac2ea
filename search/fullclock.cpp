// search/fullclock.cpp: the full search's time plan, beside the classic fixed depths: turns the clock
// into a soft limit for starting an iteration and a hard limit that stops one.
#include "search/fullsearch.h"

static const int SUDDEN_DEATH_MOVES = 30;  // how many more moves a clock without a count is shared among

FullLimits PlanFullTime(const FullClock& clock) {
    FullLimits limits;
    // The interface's delay in passing the move on must never flag us: it is kept back from every move.
    const int overhead = clock.overhead_ms > 0 ? clock.overhead_ms : 0;
    if (clock.move_time_ms > 0) {
        const int usable = clock.move_time_ms > 2 * overhead ? clock.move_time_ms - overhead : clock.move_time_ms / 2;
        limits.soft_ms = limits.hard_ms = usable > 1 ? usable : 1;
        return limits;
    }
    if (clock.time_ms <= 0 && clock.increment_ms <= 0) return limits;

    // The reserve grows with the clock, so that a long game keeps a cushion for its last moves.
    const int64_t time = clock.time_ms > 0 ? clock.time_ms : 0;
    const int64_t reserve = overhead + time / 20;
    const int64_t usable = time - reserve > 1 ? time - reserve : 1;
    const int moves = clock.moves_to_go > 0 ? (clock.moves_to_go < 50 ? clock.moves_to_go : 50) : SUDDEN_DEATH_MOVES;
    const int64_t increment = clock.increment_ms > 0 ? clock.increment_ms : 0;

    // An average move's share. No depth starts past it, so a move takes a little more on average
    // (the last depth runs on); the hard limit lets a hard move run on to a few shares.
    int64_t share = usable / moves + increment * 3 / 4;
    if (share > usable) share = usable;
    int64_t soft = share;
    int64_t hard = share * 3;
    // Half of what is left is the most one move may take, even the last of a control: the next
    // control brings time enough, and the rest is the cushion against a slow interface.
    const int64_t ceiling = usable / 2;
    if (hard > ceiling) hard = ceiling;
    if (soft > hard) soft = hard;
    limits.soft_ms = int(soft > 1 ? soft : 1);
    limits.hard_ms = int(hard > 1 ? hard : 1);
    return limits;
}

int PonderHitExpired(const FullLimits& limits, uint32_t hit_at, int64_t nodes) {
    if (limits.nodes) return nodes >= limits.nodes;
    const int64_t spent = GetTicks() - hit_at;
    const int64_t allowed = limits.soft_ms + limits.soft_ms / 4;
    return limits.hard_ms && spent >= (allowed < limits.hard_ms ? allowed : limits.hard_ms);
}
