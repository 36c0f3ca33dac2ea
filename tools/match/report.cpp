// tools/match/report.cpp: the score with its error margin, the Elo estimate, and the games as PGN.
#include "tools/match/match.h"

#include <cmath>
#include <cstdio>

static int Games(const Tally& tally) { return tally.wins + tally.draws + tally.losses; }

double ScoreFraction(const Tally& tally) {
    const int games = Games(tally);
    return games ? (tally.wins + 0.5 * tally.draws) / games : 0.5;
}

// Each game scores 1, 1/2 or 0; the margin is 1.96 standard errors of their mean, from the
// sample variance of the games themselves.
double ScoreMargin(const Tally& tally) {
    const int games = Games(tally);
    if (games < 2) return INFINITY;
    const double score = ScoreFraction(tally);
    const double squares = tally.wins * (1 - score) * (1 - score) + tally.draws * (0.5 - score) * (0.5 - score) +
                           tally.losses * score * score;
    return 1.96 * std::sqrt(squares / (games - 1) / games);
}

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

static std::string Tag(const char* name, const std::string& value) {
    std::string escaped;
    for (const char c : value) {
        if (c == '"' || c == '\\') escaped += '\\';
        escaped += c;
    }
    return std::string("[") + name + " \"" + escaped + "\"]\n";
}

// The moves from the start of the game line, opening moves included, so that the book compiler,
// which always starts from the initial position, reads the games of a startpos suite whole.
static std::string MoveText(const GameRecord& game) {
    std::string text, row;
    int number = game.line.start.move_number, side = game.line.start.side;
    for (size_t i = 0; i < game.line.san.size(); ++i) {
        std::string word;
        if (side == WHITE) word = std::to_string(number) + ". ";
        else if (i == 0) word = std::to_string(number) + "... ";
        word += game.line.san[i];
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

std::string PgnText(const GameRecord& game, const std::string& time_control, const std::string& date) {
    std::string text = Tag("Event", "ostrevanglen-match") + Tag("Site", "?") + Tag("Date", date) +
                       Tag("Round", std::to_string(game.number)) + Tag("White", game.white) + Tag("Black", game.black) +
                       Tag("Result", OutcomeText(game.outcome)) + Tag("Variant", "knightmate") +
                       Tag("TimeControl", time_control) + Tag("Termination", game.termination);
    if (!IsInitialPosition(game.line.start)) text += Tag("SetUp", "1") + Tag("FEN", WriteFen(game.line.start, 'N'));
    // Where the engines took over from the opening suite.
    Position opening = game.line.start;
    for (int i = 0; i < game.opening_plies; ++i) PlayOn(&opening, game.line.moves[size_t(i)]);
    text += Tag("OpeningFEN", WriteFen(opening, 'N')) + Tag("OpeningPlies", std::to_string(game.opening_plies));
    text += Tag("PlyCount", std::to_string(game.line.moves.size()));
    return text + "\n" + MoveText(game) + "\n";
}
