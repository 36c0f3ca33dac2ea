// tools/match/report.cpp: the score with its error margin, the Elo estimate, and the games as PGN.
#include "tools/match/match.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

static int Games(const Tally& tally) { return tally.wins + tally.draws + tally.losses; }

double ScoreFraction(const Tally& tally) {
    const int games = Games(tally);
    return games ? (tally.wins + 0.5 * tally.draws) / games : 0.5;
}

// The margin is 1.96 standard errors of the mean, from the sample variance of the results themselves.
ScoreRange RangeOf(const int counts[], const double values[], int kinds) {
    ScoreRange range;
    double results = 0, points = 0, squares = 0;
    bool all_won = true, all_lost = true;
    for (int i = 0; i < kinds; ++i) {
        results += counts[i];
        points += counts[i] * values[i];
        all_won &= !counts[i] || values[i] == 1;
        all_lost &= !counts[i] || values[i] == 0;
    }
    if (!results) return range;
    range.score = points / results;
    for (int i = 0; i < kinds; ++i) squares += counts[i] * (values[i] - range.score) * (values[i] - range.score);
    if (results >= 2) range.margin = 1.96 * std::sqrt(squares / (results - 1) / results);
    range.low = range.score - range.margin;
    range.high = range.score + range.margin;
    // Every result alike at an end leaves no spread to measure: the exact end instead, the score at
    // which such a run has a chance of 2.5 %.
    if (all_won) range.low = std::pow(0.025, 1 / results);
    if (all_lost) range.high = 1 - std::pow(0.025, 1 / results);
    return range;
}

ScoreRange GameRange(const Tally& tally) {
    const int counts[3] = {tally.wins, tally.draws, tally.losses};
    static const double values[3] = {1, 0.5, 0};
    return RangeOf(counts, values, 3);
}

double ScoreMargin(const Tally& tally) { return GameRange(tally).margin; }

double EloFromScore(double score) {
    if (score <= 0) return -INFINITY;
    if (score >= 1) return INFINITY;
    return -400.0 * std::log10(1.0 / score - 1.0);
}

// Half the width of the score interval carried over to Elo, which stretches it unevenly.
double EloMargin(const Tally& tally) {
    const double score = ScoreFraction(tally), margin = ScoreMargin(tally);
    if (!std::isfinite(margin)) return INFINITY;
    const double high = EloFromScore(score + margin), low = EloFromScore(score - margin);
    if (!std::isfinite(high) || !std::isfinite(low)) return INFINITY;
    return (high - low) / 2;
}

std::string EloText(double elo) {
    if (std::isinf(elo)) return elo > 0 ? "+inf" : "-inf";
    char text[32];
    const double rounded = std::round(elo);
    snprintf(text, sizeof(text), "%+.0f", rounded == 0 ? 0.0 : rounded);  // never "-0"
    return text;
}

std::string EloRangeText(const ScoreRange& range) {
    const std::string elo = EloText(EloFromScore(range.score));
    if (range.low <= 0 && range.high >= 1) return "Elo: " + elo + " (the 95 % interval is unbounded)";
    if (range.high >= 1) return "Elo > " + EloText(EloFromScore(range.low)) + " (95 %)";
    if (range.low <= 0) return "Elo < " + EloText(EloFromScore(range.high)) + " (95 %)";
    char margin[32];
    snprintf(margin, sizeof(margin), "%.0f", (EloFromScore(range.high) - EloFromScore(range.low)) / 2);
    return "Elo: " + elo + " +- " + margin + " (95 %)";
}

// The chance that the first engine is the stronger, from the normal approximation to its wins
// among the decisive games: draws say nothing about it.
double Los(const Tally& tally) {
    const int decisive = tally.wins + tally.losses;
    if (!decisive) return 0.5;
    return 0.5 * (1 + std::erf((tally.wins - tally.losses) / std::sqrt(2.0 * decisive)));
}

static std::string Tag(const char* name, const std::string& value) {
    std::string escaped;
    for (const char c : value) {
        if (c == '"' || c == '\\') escaped += '\\';
        escaped += c;
    }
    return std::string("[") + name + " \"" + escaped + "\"]\n";
}

std::string MoveComment(const MoveNote& note) {
    char text[96];
    std::string comment;
    const Thinking& thinking = note.thinking;
    if (thinking.scored && thinking.mate)
        snprintf(text, sizeof(text), "%sM%d", thinking.score < 0 ? "-" : "+", std::abs(thinking.score));
    else if (thinking.scored)
        snprintf(text, sizeof(text), "%+.2f", thinking.score / 100.0);
    if (thinking.scored) comment = text + (thinking.depth > 0 ? "/" + std::to_string(thinking.depth) : "") + " ";
    snprintf(text, sizeof(text), "%.2fs", double(note.used_us) / 1e6);
    comment += text;
    if (note.clock) {
        const long long seconds = note.left_us > 0 ? static_cast<long long>(note.left_us / 1000000) : 0;
        snprintf(text, sizeof(text), " [%%clk %lld:%02lld:%02lld]", seconds / 3600, seconds / 60 % 60, seconds % 60);
        comment += text;
    }
    return comment;
}

// The moves from the start of the game line, opening moves included, so that the book compiler,
// which always starts from the initial position, reads the games of a startpos suite whole.
static std::string MoveText(const GameRecord& game, bool comments) {
    std::string text, row;
    int number = game.line.start.move_number, side = game.line.start.side;
    for (size_t i = 0; i < game.line.san.size(); ++i) {
        std::string word;
        if (side == WHITE) word = std::to_string(number) + ". ";
        else if (i == 0) word = std::to_string(number) + "... ";
        word += game.line.san[i];
        // The engine's move with its comment: one piece that a wrap never splits.
        if (comments && i < game.notes.size() && game.notes[i].played) word += " {" + MoveComment(game.notes[i]) + "}";
        if (!row.empty() && row.size() + 1 + word.size() > 79) {
            text += row + "\n";
            row.clear();
        }
        row += (row.empty() ? "" : " ") + word;
        if (side == BLACK) ++number;
        side ^= 1;
    }
    const std::string end = "{" + game.reason + "} " + OutcomeText(game.outcome);
    if (!row.empty() && row.size() + 1 + end.size() > 79) {
        text += row + "\n";
        row.clear();
    }
    return text + row + (row.empty() ? "" : " ") + end + "\n";
}

std::string PgnText(const GameRecord& game, const std::string& date, bool comments) {
    std::string text = Tag("Event", "ostrevanglen-match") + Tag("Site", "?") + Tag("Date", date) +
                       Tag("Round", std::to_string(game.number)) + Tag("White", game.white) + Tag("Black", game.black) +
                       Tag("Result", OutcomeText(game.outcome)) + Tag("Variant", "knightmate");
    // Time odds: each side's control in a tag of its own.
    const std::string* controls = game.time_controls;
    if (controls[WHITE] == controls[BLACK])
        text += Tag("TimeControl", controls[WHITE].empty() ? "-" : controls[WHITE]);
    else
        text += Tag("WhiteTimeControl", controls[WHITE]) + Tag("BlackTimeControl", controls[BLACK]);
    text += Tag("Termination", game.termination);
    // M for the commoner, as in the moves: xboard refuses a FEN tag that gives it N.
    if (!IsInitialPosition(game.line.start)) text += Tag("SetUp", "1") + Tag("FEN", WriteFen(game.line.start, 'M'));
    // Where the engines took over from the opening suite.
    Position opening = game.line.start;
    for (int i = 0; i < game.opening_plies; ++i) PlayOn(&opening, game.line.moves[size_t(i)]);
    text += Tag("OpeningFEN", WriteFen(opening, 'M')) + Tag("OpeningPlies", std::to_string(game.opening_plies));
    text += Tag("PlyCount", std::to_string(game.line.moves.size()));
    return text + "\n" + MoveText(game, comments) + "\n";
}

void AddToProfile(ClockProfile* profile, const GameRecord& game) {
    const Position& start = game.line.start;
    for (size_t ply = 0; ply < game.notes.size(); ++ply) {
        const MoveNote& note = game.notes[ply];
        if (!note.played) continue;
        const int colour = start.side ^ int(ply % 2);
        const int engine = colour == game.first_engine_colour ? 0 : 1;
        const int number = start.move_number + (int(ply) + (start.side == BLACK)) / 2;
        for (int i = 0; i < 3; ++i)
            if (note.clock && number == PROFILE_MOVES[i]) profile->left_us[engine][i].push_back(note.left_us);
        if (note.thinking.depth > 0) profile->depths[engine].push_back(note.thinking.depth);
    }
}

template <typename T>
static double Median(std::vector<T> values) {
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? double(values[middle]) : (double(values[middle - 1]) + double(values[middle])) / 2;
}

// "time left at move 20 4.1 s (12 games), 40 2.3 s (10), 60 - (0); depth 16 (1234 moves)"
std::string ProfileText(const ClockProfile& profile, int engine) {
    std::string text = "time left at move";
    char part[64];
    for (int i = 0; i < 3; ++i) {
        const std::vector<int64_t>& left = profile.left_us[engine][i];
        if (left.empty())
            snprintf(part, sizeof(part), " %d - (0)", PROFILE_MOVES[i]);
        else
            snprintf(part, sizeof(part), " %d %.1f s (%zu)", PROFILE_MOVES[i], Median(left) / 1e6, left.size());
        text += std::string(i ? "," : "") + part;
    }
    const std::vector<int>& depths = profile.depths[engine];
    if (depths.empty()) return text + "; depth - (no thinking lines)";
    snprintf(part, sizeof(part), "; depth %g (%zu moves)", Median(depths), depths.size());
    return text + part;
}
