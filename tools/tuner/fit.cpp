// tools/tuner/fit.cpp: the fit: every position's trace, the sigmoid's scale K, then all weights
// together by Adam over the mean squared error, in threads.
#include "tools/tuner/tuner.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>

// Samples go in one at a time, and the first one that can't be set up ends the work with false,
// leaving both sets filled up to that point. The side is chosen from the sample's game, not from
// the position, so that a game's positions stay together and the held-out loss is not measured on
// near copies of trained ones.
bool TracePositions(const std::vector<Sample>& samples, TraceSet* train, TraceSet* held_out, std::string* why) {
    FullTrace trace;
    for (const Sample& sample : samples) {
        if (!SetUpSample(sample.fen, why)) return false;
        TraceFullEvaluation(&trace);
        TraceSet& set = IsHeldOut(sample.game) ? *held_out : *train;
        // The terms of a set lie in one flat array: first is where this position's run begins, so
        // it must be taken before any term is pushed. The score is held within 4000 either way so
        // that it fits int16_t; 6500 is stored as 4000.
        TracedPosition position = {uint32_t(set.terms.size()), 0, uint8_t(trace.phase), float(sample.result),
                                   int16_t(sample.score < -4000  ? -4000
                                           : sample.score > 4000 ? 4000
                                                                 : sample.score)};
        // Only terms with a nonzero coefficient are kept, so each later pass over the set costs
        // what the positions hold, not FW_COUNT for each.
        for (int i = 0; i < FW_COUNT; ++i)
            if (trace.coefficient[i]) {
                set.terms.push_back({uint16_t(i), trace.coefficient[i]});
                ++position.count;
            }
        // Pushed last, because the set takes a copy and count is complete only now.
        set.positions.push_back(position);
    }
    return true;
}

// Maps a scaled score to an expected result from 0 to 1, with 0 giving 0.5. For a very negative x
// the exponential overflows to infinity and the quotient is 0, which is still right.
static inline double Sigmoid(double x) { return 1.0 / (1.0 + std::exp(-x)); }

// White's score of a traced position under weights, as the engine tapers it, without rounding.
static inline double TracedScore(const TraceSet& set, const TracedPosition& position, const double* weights) {
    // Weights are interleaved: term i has its middlegame value at 2 * i and its endgame value at 2
    // * i + 1. At phase FULL_PHASE_MAX only the first sum counts, at phase 0 only the second.
    double mg = 0, eg = 0;
    const TracedTerm* term = &set.terms[position.first];
    for (int i = 0; i < position.count; ++i) {
        mg += term[i].coefficient * weights[2 * term[i].index];
        eg += term[i].coefficient * weights[2 * term[i].index + 1];
    }
    return (mg * position.phase + eg * (FULL_PHASE_MAX - position.phase)) / FULL_PHASE_MAX;
}

// k turns centipawns into the sigmoid's argument; lambda is the share of the game's result in the
// label, the rest coming from the search's score.
struct FitSettings {
    double k, lambda;
};

// The target a prediction is measured against. With lambda 0.7, a won game and a score of 0 it is
// 0.7 * 1 + 0.3 * 0.5 = 0.85. It doesn't depend on the weights, so the gradient has no part from
// it.
static inline double Label(const TracedPosition& position, const FitSettings& fit) {
    return fit.lambda * position.result + (1 - fit.lambda) * Sigmoid(fit.k * position.score);
}

// The mean squared error, and into gradient (when given) its derivative by every weight; the
// positions are shared out among the threads and their sums added in order.
static double Loss(const TraceSet& set, const double* weights, const FitSettings& fit, int threads, double* gradient) {
    const size_t n = set.positions.size();
    // An empty set has loss 0 and leaves gradient as it was, which also avoids dividing by zero
    // below.
    if (!n) return 0;
    // Each worker writes only to its own slot of errors and gradients, so no lock is needed.
    std::vector<double> errors(static_cast<size_t>(threads), 0.0);
    std::vector<std::vector<double>> gradients(static_cast<size_t>(threads));
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            std::vector<double>& own = gradients[size_t(t)];
            if (gradient) own.assign(2 * FW_COUNT, 0.0);
            double error = 0;
            // Neighbouring shares meet exactly, so no position is missed or counted twice: 10
            // positions in 4 threads give 0-2, 2-5, 5-7 and 7-10, the end left out. With more
            // threads than positions some shares are empty.
            for (size_t p = n * size_t(t) / size_t(threads); p < n * size_t(t + 1) / size_t(threads); ++p) {
                const TracedPosition& position = set.positions[p];
                const double predicted = Sigmoid(fit.k * TracedScore(set, position, weights));
                const double difference = predicted - Label(position, fit);
                error += difference * difference;
                if (!gradient) continue;
                // The chain rule: 2 * difference from the square, predicted * (1 - predicted) from
                // the sigmoid, k from its argument. What remains is the score's own derivative by
                // a weight, its coefficient times the taper's share.
                const double slope = 2 * difference * predicted * (1 - predicted) * fit.k;
                const double to_mg = slope * position.phase / FULL_PHASE_MAX;
                const double to_eg = slope * (FULL_PHASE_MAX - position.phase) / FULL_PHASE_MAX;
                const TracedTerm* term = &set.terms[position.first];
                for (int i = 0; i < position.count; ++i) {
                    own[2 * term[i].index] += to_mg * term[i].coefficient;
                    own[2 * term[i].index + 1] += to_eg * term[i].coefficient;
                }
            }
            errors[size_t(t)] = error;
        });
    // All must have ended before the sums are read, and before the locals that the workers hold by
    // reference go away.
    for (std::thread& worker : workers) worker.join();
    double error = 0;
    // Adding in thread order gives the same rounding on each run with the same number of threads.
    // The gradient is added to, not overwritten, so the caller must zero it first.
    for (int t = 0; t < threads; ++t) {
        error += errors[size_t(t)];
        if (gradient)
            for (int i = 0; i < 2 * FW_COUNT; ++i) gradient[i] += gradients[size_t(t)][size_t(i)] / double(n);
    }
    return error / double(n);
}

// K by the game results alone: with the search's score in the label as well, K -> 0 would fit
// that part perfectly. Golden-section search on a logarithmic scale.
static double FitK(const TraceSet& set, const double* weights, int threads) {
    double low = std::log(1e-4), high = std::log(0.05);
    // The golden ratio's inverse, about 0.618. Its square equals 1 minus itself, so after the
    // interval shrinks one inner point falls where the other has to be, and each step needs only
    // one new Loss.
    const double ratio = (std::sqrt(5.0) - 1) / 2;
    auto loss = [&](double log_k) { return Loss(set, weights, {std::exp(log_k), 1.0}, threads, nullptr); };
    double a = high - ratio * (high - low), b = low + ratio * (high - low);
    double loss_a = loss(a), loss_b = loss(b);
    // Each step keeps 0.618 of the interval; 40 steps bring its width in log K from about 6.2 down
    // to about 3e-8.
    for (int i = 0; i < 40; ++i) {
        if (loss_a < loss_b) {
            // The lower loss is at a, so with a single minimum it can't lie beyond b: that end is
            // cut off and a becomes the new b.
            high = b;
            b = a;
            loss_b = loss_a;
            a = high - ratio * (high - low);
            loss_a = loss(a);
        } else {
            low = a;
            a = b;
            loss_a = loss_b;
            b = low + ratio * (high - low);
            loss_b = loss(b);
        }
    }
    return std::exp((low + high) / 2);
}

// Which weights take part: all, less the groups named in without (a comma-separated list).
static bool FreeWeights(const std::string& without, std::vector<bool>* free, std::string* why) {
    free->assign(FW_COUNT, true);
    // The added comma closes the last name too, so the loop needs no case for it. Empty names are
    // skipped, so an empty list or a doubled comma leaves all weights free.
    std::string rest = without + ",";
    for (size_t comma; (comma = rest.find(',')) != std::string::npos; rest = rest.substr(comma + 1)) {
        const std::string name = rest.substr(0, comma);
        if (name.empty()) continue;
        bool known = false;
        for (const FullWeightGroup& group : full_weight_groups)
            if (name == group.name) {
                known = true;
                for (int i = group.first; i < group.first + group.count; ++i) (*free)[size_t(i)] = false;
            }
        if (!known) {
            *why = "no term group is called " + name;
            return false;
        }
    }
    return true;
}

// Adam from the weights as they are; weights outside the fit stay at zero.
static FitResult Fit(const TraceSet& train, const TraceSet& held, std::vector<double>& weights,
                     const std::vector<bool>& free, const FitSettings& fit, const TuneOptions& options, bool verbose) {
    // Done before the first loss, so that the losses before and after are for the same set of
    // terms.
    for (int i = 0; i < FW_COUNT; ++i)
        if (!free[size_t(i)]) weights[size_t(2 * i)] = weights[size_t(2 * i + 1)] = 0;
    FitResult result;
    result.train_before = Loss(train, weights.data(), fit, options.threads, nullptr);
    result.held_before = Loss(held, weights.data(), fit, options.threads, nullptr);
    if (verbose) printf("before: training loss %.6f, held-out loss %.6f\n", result.train_before, result.held_before);
    std::vector<double> moment(2 * FW_COUNT, 0.0), velocity(2 * FW_COUNT, 0.0), gradient(2 * FW_COUNT);
    const double beta1 = 0.9, beta2 = 0.999;
    // Counted from 1, since the corrections below divide by 1 - beta^epoch, which is 0 at epoch 0.
    for (int epoch = 1; epoch <= options.epochs; ++epoch) {
        std::fill(gradient.begin(), gradient.end(), 0.0);
        // This is the loss of the weights before the epoch's step, while the held-out loss printed
        // beside it is taken after the step.
        const double train_loss = Loss(train, weights.data(), fit, options.threads, gradient.data());
        for (int i = 0; i < 2 * FW_COUNT; ++i) {
            if (!free[size_t(i / 2)]) continue;
            moment[size_t(i)] = beta1 * moment[size_t(i)] + (1 - beta1) * gradient[size_t(i)];
            velocity[size_t(i)] = beta2 * velocity[size_t(i)] + (1 - beta2) * gradient[size_t(i)] * gradient[size_t(i)];
            // Both averages start at zero and are scaled up to make good for it. In epoch 1 they
            // come out as g and g * g, so each free weight with a gradient moves by about
            // options.rate, whatever the gradient's size.
            const double m = moment[size_t(i)] / (1 - std::pow(beta1, epoch)),
                         v = velocity[size_t(i)] / (1 - std::pow(beta2, epoch));
            // The small constant avoids 0 / 0 for a term that has had no gradient; such a weight
            // stays where it is.
            weights[size_t(i)] -= options.rate * m / (std::sqrt(v) + 1e-12);
        }
        if (verbose)
            printf("epoch %d: training loss %.6f, held-out loss %.6f\n", epoch, train_loss,
                   Loss(held, weights.data(), fit, options.threads, nullptr));
    }
    // The engine reads whole centipawns: the losses after are those of the rounded weights.
    for (double& weight : weights) weight = std::round(weight);
    result.train_after = Loss(train, weights.data(), fit, options.threads, nullptr);
    result.held_after = Loss(held, weights.data(), fit, options.threads, nullptr);
    if (verbose) printf("after: training loss %.6f, held-out loss %.6f\n", result.train_after, result.held_after);
    return result;
}

bool FitWeights(const TraceSet& train, const TraceSet& held, const TuneOptions& options,
                std::vector<FullWeight>* fitted, double* k_out, FitResult* result, std::string* why) {
    std::vector<double> weights(2 * FW_COUNT);
    for (int i = 0; i < FW_COUNT; ++i) {
        weights[size_t(2 * i)] = full_weights[i].mg;
        weights[size_t(2 * i + 1)] = full_weights[i].eg;
    }
    std::vector<bool> free;
    if (!FreeWeights(options.without, &free, why)) return false;
    // 1. K, from the weights the engine has now, then frozen.
    const double k = FitK(train, weights.data(), options.threads);
    *k_out = k;
    printf("K = %.6f (per centipawn), fitted on %zu training positions; %zu held out\n", k, train.positions.size(),
           held.positions.size());
    // 2. Every weight together; then, if asked, once without each group in turn.
    const std::vector<double> start = weights;
    const FitResult all = Fit(train, held, weights, free, {k, options.lambda}, options, true);
    *result = all;
    fitted->resize(FW_COUNT);
    // Fit has already rounded the weights, so the conversion cuts nothing off.
    for (int i = 0; i < FW_COUNT; ++i)
        (*fitted)[size_t(i)] = {int32_t(weights[size_t(2 * i)]), int32_t(weights[size_t(2 * i + 1)])};
    if (!options.ablate) return true;
    printf("\n%-14s %14s %14s %14s\n", "without", "training loss", "held-out loss", "worth");
    printf("%-14s %14.6f %14.6f %14s\n", "(nothing)", all.train_after, all.held_after, "");
    for (const FullWeightGroup& group : full_weight_groups) {
        if (!strcmp(group.name, "material")) continue;
        // The group is taken out on top of those in options.without. For a group already left out
        // the fit is the same as the full one, and its worth is 0.
        std::vector<bool> fewer = free;
        for (int i = group.first; i < group.first + group.count; ++i) fewer[size_t(i)] = false;
        std::vector<double> again = start;
        const FitResult result = Fit(train, held, again, fewer, {k, options.lambda}, options, false);
        // Worth is the held-out loss without the group less that with everything: 0.0812 against
        // 0.0800 prints +0.001200, so a positive figure means the group helps.
        printf("%-14s %14.6f %14.6f %+14.6f\n", group.name, result.train_after, result.held_after,
               result.held_after - all.held_after);
        fflush(stdout);
    }
    return true;
}

bool RunTuner(const std::string& data_name, const std::string& out_name, const TuneOptions& options) {
    std::string why;
    // Checked before the data is read, so that a clash of names costs no fitting time and the
    // samples are still there.
    if (!out_name.empty() && (out_name == data_name || IsSameFile(out_name, data_name))) {
        fprintf(stderr, "the weights would be written over the data %s: name another --out\n", data_name.c_str());
        return false;
    }
    std::vector<Sample> samples;
    if (!ReadSamples(data_name, &samples, &why)) {
        fprintf(stderr, "%s\n", why.c_str());
        return false;
    }
    TraceSet train, held;
    if (!TracePositions(samples, &train, &held, &why)) {
        fprintf(stderr, "%s\n", why.c_str());
        return false;
    }
    printf("%zu positions from %s\n", samples.size(), data_name.c_str());
    std::vector<FullWeight> fitted;
    double k = 0;
    FitResult result;
    if (!FitWeights(train, held, options, &fitted, &k, &result, &why)) {
        fprintf(stderr, "%s\n", why.c_str());
        return false;
    }
    char note[200];
    snprintf(note, sizeof(note), "Fitted to %zu positions, K = %.6f, lambda = %.2f.", samples.size(), k,
             options.lambda);
    // Without an output name the fit is only printed. The file is written last, so a failed
    // reading, tracing or fit leaves it untouched.
    if (!out_name.empty() && !WriteWeightsFile(out_name, fitted, note, &why)) {
        fprintf(stderr, "%s\n", why.c_str());
        return false;
    }
    return true;
}
