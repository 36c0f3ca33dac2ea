// tools/match/sprt.cpp: the sequential test of one Elo against another on pairs of games.
#include "tools/match/match.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

// An empty cell would make the nearest distribution put nothing there for ever.
static const double EMPTY_CELL = 1e-3;

static bool ReadSprtNumber(const std::string& text, double* value) {
    char* end = nullptr;
    const double parsed = strtod(text.c_str(), &end);
    if (text.empty() || *end || !std::isfinite(parsed)) return false;
    *value = parsed;
    return true;
}

bool ReadSprtWords(const std::vector<std::string>& words, SprtBounds* bounds, std::string* why) {
    SprtBounds read;
    bool elo0 = false, elo1 = false;
    for (const std::string& word : words) {
        const size_t equals = word.find('=');
        const std::string key = word.substr(0, equals),
                          value = equals == std::string::npos ? "" : word.substr(equals + 1);
        double number = 0;
        double* target = key == "elo0"    ? &read.elo0
                         : key == "elo1"  ? &read.elo1
                         : key == "alpha" ? &read.alpha
                         : key == "beta"  ? &read.beta
                                          : nullptr;
        if (!target || equals == std::string::npos) {
            *why = "--sprt takes elo0=, elo1=, alpha= and beta=, not " + word;
            return false;
        }
        if (!ReadSprtNumber(value, &number)) {
            *why = "--sprt " + key + " needs a number, not \"" + value + "\"";
            return false;
        }
        *target = number;
        elo0 |= key == "elo0";
        elo1 |= key == "elo1";
    }
    if (!elo0 || !elo1)
        *why = "--sprt needs both elo0= and elo1=";
    else if (read.elo0 >= read.elo1)
        *why = "--sprt needs elo0 below elo1";
    else if (std::fabs(read.elo0) > 1000 || std::fabs(read.elo1) > 1000)
        *why = "--sprt takes Elo from -1000 to 1000";
    else if (!(read.alpha > 0 && read.alpha < 0.5) || !(read.beta > 0 && read.beta < 0.5))
        *why = "--sprt needs alpha and beta between 0 and 0.5";
    else {
        *bounds = read;
        return true;
    }
    return false;
}

double ScoreOfElo(double elo) { return 1 / (1 + std::pow(10.0, -elo / 400)); }

double LowerLlrBound(const SprtBounds& bounds) { return std::log(bounds.beta / (1 - bounds.alpha)); }

double UpperLlrBound(const SprtBounds& bounds) { return std::log((1 - bounds.beta) / bounds.alpha); }

// The pair's points as a share of the two games.
static double CellScore(int cell) { return cell / 4.0; }

// The distribution of the largest likelihood among those with this mean score: by the Lagrange
// multiplier, q[i] = p[i] / (1 + theta (a[i] - score)), where theta is the root of
// g(theta) = sum p[i] (a[i] - score) / (1 + theta (a[i] - score)). g falls from +inf to -inf
// between the poles -1 / (1 - score) and 1 / score, so Newton's steps, from the theta of the last
// pair, are kept inside a bracket that halves whenever a step would leave it.
static double NearestTheta(const double p[PAIR_CELLS], double score, double theta) {
    double low = -1 / (1 - score), high = 1 / score;
    if (!(theta > low && theta < high)) theta = 0;
    for (int step = 0; step < 200; ++step) {
        double g = 0, slope = 0;
        for (int i = 0; i < PAIR_CELLS; ++i) {
            const double d = CellScore(i) - score, step = d / (1 + theta * d), share = p[i] * step;
            g += share;
            slope -= share * step;
        }
        if (g == 0) break;
        if (g > 0)
            low = theta;
        else
            high = theta;
        double next = theta - g / slope;
        if (!(next > low && next < high)) next = (low + high) / 2;
        // Newton's error squares each step: after one this small the next is below rounding.
        const bool settled = std::fabs(next - theta) <= 1e-9 * (1 + std::fabs(theta));
        theta = next;
        if (settled) break;
    }
    return theta;
}

// The LLR, with the multipliers to start from and to keep for the next pair.
static double LlrFrom(const int counts[PAIR_CELLS], double elo0, double elo1, double theta[2]) {
    double n[PAIR_CELLS], total = 0;
    for (int i = 0; i < PAIR_CELLS; ++i) total += n[i] = counts[i] > 0 ? counts[i] : EMPTY_CELL;
    double p[PAIR_CELLS];
    for (int i = 0; i < PAIR_CELLS; ++i) p[i] = n[i] / total;
    const double s0 = ScoreOfElo(elo0), s1 = ScoreOfElo(elo1);
    theta[0] = NearestTheta(p, s0, theta[0]);
    theta[1] = NearestTheta(p, s1, theta[1]);
    // log(q1 / q0) for each cell, q as above: p cancels.
    double llr = 0;
    for (int i = 0; i < PAIR_CELLS; ++i)
        llr += n[i] * std::log((1 + theta[0] * (CellScore(i) - s0)) / (1 + theta[1] * (CellScore(i) - s1)));
    return llr;
}

double PentanomialLlr(const int counts[PAIR_CELLS], double elo0, double elo1) {
    double theta[2] = {0, 0};
    return LlrFrom(counts, elo0, elo1, theta);
}

bool AddPairGame(Sprt* sprt, int game_index, int points) {
    const size_t pair = size_t(game_index / 2);
    if (sprt->ended.size() <= pair) {
        sprt->ended.resize(pair + 1, 0);
        sprt->points.resize(2 * pair + 2, NO_RESULT);
    }
    sprt->points[size_t(game_index)] = points;
    if (++sprt->ended[pair] < 2) return false;
    const int first = sprt->points[2 * pair], second = sprt->points[2 * pair + 1];
    if (first == NO_RESULT || second == NO_RESULT) return false;
    ++sprt->counts[first + second];
    ++sprt->pairs;
    sprt->llr = LlrFrom(sprt->counts, sprt->bounds.elo0, sprt->bounds.elo1, sprt->theta);
    if (sprt->llr >= UpperLlrBound(sprt->bounds))
        sprt->decision = SPRT_H1;
    else if (sprt->llr <= LowerLlrBound(sprt->bounds))
        sprt->decision = SPRT_H0;
    return true;
}

std::string SprtLine(const Sprt& sprt) {
    char text[160];
    snprintf(text, sizeof(text), "%d pair%s, pentanomial %d %d %d %d %d, LLR %.2f (%.2f, %.2f)", sprt.pairs,
             sprt.pairs == 1 ? "" : "s", sprt.counts[0], sprt.counts[1], sprt.counts[2], sprt.counts[3], sprt.counts[4],
             sprt.llr + 0.0, LowerLlrBound(sprt.bounds), UpperLlrBound(sprt.bounds));
    return text;
}
