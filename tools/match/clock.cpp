// tools/match/clock.cpp: time controls, the clocks of a game, and how each protocol is told them.
#include "tools/match/match.h"

#include <cmath>
#include <cstdlib>

// Reads time-control text, keeps what each side has left, and words it for the engines. A parsed
// control starts a clock, AllowanceUs and HangLimitUs bound the wait for a move, and ChargeMove
// then settles it; it must run once for each move, since MovesToGo counts by it. Controls are in
// milliseconds and clocks in microseconds. A fixed time per move takes precedence over base and
// increment. NO_LIMIT_US is a quarter of the integer range, which leaves room to add a margin to
// it.
static const int64_t NO_LIMIT_US = INT64_MAX / 4;
// Without a clock (a fixed depth or node count) an engine still has to move some time.
static const int64_t DEPTH_BUDGET_US = 60000000;

// Seconds, as a decimal number or as minutes:seconds; -1 when the text is neither.
static int64_t ReadSecondsAsMs(const std::string& text) {
    if (text.empty()) return -1;
    const size_t colon = text.find(':');
    const std::string seconds = colon == std::string::npos ? text : text.substr(colon + 1);
    char* end = nullptr;
    double value = strtod(seconds.c_str(), &end);
    // The negated test also turns away "nan", which strtod reads, and the upper bound turns away
    // infinity.
    if (seconds.empty() || *end || !(value >= 0) || value > 1e7) return -1;
    if (colon != std::string::npos) {
        const std::string minutes = text.substr(0, colon);
        const long whole = strtol(minutes.c_str(), &end, 10);
        if (minutes.empty() || *end || whole < 0 || whole > 100000 || value >= 60) return -1;
        // "1:30" has read 30 by now and becomes 30 + 60 * 1 = 90 seconds, returned as 90000.
        value += 60.0 * double(whole);
    }
    return int64_t(std::llround(value * 1000.0));
}

// Reads [moves/]base[+increment]: "40/5:00+2" gives 40 moves, a base of 300000 ms and an increment
// of 2000 ms. On failure *control is left as it was, because the result is built in a local copy.
bool ParseTimeControl(const std::string& text, TimeControl* control) {
    TimeControl parsed;
    std::string rest = text;
    const size_t slash = rest.find('/');
    if (slash != std::string::npos) {
        char* end = nullptr;
        const std::string moves = rest.substr(0, slash);
        const long count = strtol(moves.c_str(), &end, 10);
        if (moves.empty() || *end || count < 1 || count > 1000) return false;
        parsed.moves = int(count);
        rest = rest.substr(slash + 1);
    }
    const size_t plus = rest.find('+');
    if (plus != std::string::npos) {
        parsed.increment_ms = ReadSecondsAsMs(rest.substr(plus + 1));
        // The increment is plain seconds only, so a colon after the plus is refused.
        if (parsed.increment_ms < 0 || rest.find(':', plus) != std::string::npos) return false;
        rest = rest.substr(0, plus);
    }
    parsed.base_ms = ReadSecondsAsMs(rest);
    if (parsed.base_ms < 0 || (parsed.base_ms == 0 && parsed.increment_ms == 0)) return false;
    // The text says nothing of these three limits, so those already set by the caller are carried
    // over.
    parsed.move_ms = control->move_ms;
    parsed.depth = control->depth;
    parsed.nodes = control->nodes;
    *control = parsed;
    return true;
}

bool HasClock(const TimeControl& control) {
    return control.move_ms == 0 && (control.base_ms > 0 || control.increment_ms > 0);
}

static std::string Seconds(int64_t ms) {
    char text[32];
    snprintf(text, sizeof(text), "%g", double(ms) / 1000.0);
    return text;
}

// Limits are joined by commas, as in "40/300+2, depth 12"; "-" means there is none.
std::string TimeControlText(const TimeControl& control) {
    std::string text;
    if (control.move_ms) text = "st " + Seconds(control.move_ms);
    else if (HasClock(control))
        text = (control.moves ? std::to_string(control.moves) + "/" : "") + Seconds(control.base_ms) +
               (control.increment_ms ? "+" + Seconds(control.increment_ms) : "");
    if (control.depth) text += (text.empty() ? "" : ", ") + std::string("depth ") + std::to_string(control.depth);
    if (control.nodes) text += (text.empty() ? "" : ", ") + std::string("nodes ") + std::to_string(control.nodes);
    return text.empty() ? "-" : text;
}

void StartClock(const TimeControl& control, Clock* clock) {
    clock->left_us = HasClock(control) ? control.base_ms * 1000 : 0;
    clock->moves = 0;
}

int MovesToGo(const TimeControl& control, const Clock& clock) {
    // With 40 moves to a control this gives 40 at the start, 1 after 39 moves and 40 again after
    // the 40th; 0 means the base is for the whole game.
    return control.moves ? control.moves - clock.moves % control.moves : 0;
}

// xboard's st takes whole seconds, so an xboard engine is told the fixed time rounded up.
static int64_t FixedMoveUs(const TimeControl& control, bool whole_seconds) {
    if (!whole_seconds) return control.move_ms * 1000;
    // 1500 ms becomes 2499 / 1000 = 2 whole seconds, that is 2000000.
    return (control.move_ms + 999) / 1000 * 1000000;
}

int64_t AllowanceUs(const TimeControl& control, const Clock& clock, bool whole_seconds) {
    if (control.move_ms) return FixedMoveUs(control, whole_seconds);
    if (HasClock(control)) return clock.left_us;
    return NO_LIMIT_US;
}

bool ChargeMove(const TimeControl& control, Clock* clock, int64_t elapsed_us, int64_t margin_us, bool whole_seconds) {
    // An overstepped move leaves the clock untouched. One within the margin is charged in full, so
    // left_us may go below zero: 100 ms left and 120 ms used leaves -20 ms before the increment.
    if (elapsed_us > AllowanceUs(control, *clock, whole_seconds) + margin_us) return false;
    if (!HasClock(control)) return true;
    // The increment comes after the move, and a new control's base once its last move is made.
    clock->left_us += control.increment_ms * 1000 - elapsed_us;
    ++clock->moves;
    if (control.moves && clock->moves % control.moves == 0) clock->left_us += control.base_ms * 1000;
    return true;
}

int64_t HangLimitUs(const TimeControl& control, const Clock& clock, int64_t grace_us) {
    // Whole seconds are asked for whatever the protocol, so the limit is not too short for an
    // engine told a rounded time.
    int64_t budget = AllowanceUs(control, clock, true);
    if (budget >= NO_LIMIT_US) budget = DEPTH_BUDGET_US;
    if (budget < 0) budget = 0;
    // Doubled so that a late move can still arrive and lose on time instead of counting as a hang:
    // 10 s left, 1 s increment and 5 s grace wait 27 s.
    return 2 * (budget + control.increment_ms * 1000) + grace_us;
}

std::string XboardLevel(const TimeControl& control) {
    std::string text;
    if (control.move_ms) {
        text = "st " + std::to_string(FixedMoveUs(control, true) / 1000000) + "\n";
    } else if (HasClock(control)) {
        // The base in minutes, or minutes:seconds; the increment in seconds.
        const int64_t seconds = control.base_ms / 1000;
        char base[32];
        // 300 seconds are written "5", 90 are "1:30" and 5 are "0:05".
        if (seconds % 60 == 0) snprintf(base, sizeof(base), "%lld", static_cast<long long>(seconds / 60));
        else snprintf(base, sizeof(base), "%lld:%02lld", static_cast<long long>(seconds / 60), static_cast<long long>(seconds % 60));
        text = "level " + std::to_string(control.moves) + " " + base + " " + Seconds(control.increment_ms) + "\n";
    }
    if (control.depth) text += "sd " + std::to_string(control.depth) + "\n";
    return text;
}

// The clock as a protocol counts it: never below zero, cut down to the unit.
static long long Units(const Clock& clock, int64_t unit_us) {
    return clock.left_us > 0 ? static_cast<long long>(clock.left_us / unit_us) : 0;
}

std::string XboardClocks(const Clock& own, const Clock& other) {
    // The unit is a hundredth of a second, so 12345678 us is sent as 1234.
    return "time " + std::to_string(Units(own, 10000)) + "\notim " + std::to_string(Units(other, 10000)) + "\n";
}

std::string UciGo(const TimeControl controls[2], const Clock& white, const Clock& black, int side) {
    const TimeControl& control = controls[side];
    std::string text = "go";
    if (HasClock(control)) {
        text += " wtime " + std::to_string(Units(white, 1000)) + " btime " + std::to_string(Units(black, 1000));
        // Both increments are sent when either side has one, since the two engines may have
        // different controls.
        if (controls[WHITE].increment_ms || controls[BLACK].increment_ms)
            text += " winc " + std::to_string(controls[WHITE].increment_ms) + " binc " +
                    std::to_string(controls[BLACK].increment_ms);
        if (control.moves) text += " movestogo " + std::to_string(MovesToGo(control, side == WHITE ? white : black));
    }
    if (control.move_ms) text += " movetime " + std::to_string(control.move_ms);
    if (control.depth) text += " depth " + std::to_string(control.depth);
    if (control.nodes) text += " nodes " + std::to_string(control.nodes);
    return text;
}
