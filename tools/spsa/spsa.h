// tools/spsa/spsa.h: the search tuner: simultaneous perturbation stochastic approximation over the
// engine's search parameters, one game pair an iteration, its state in a file it can go on from.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// One parameter as the tuner moves it: its value (a real number; the engine gets it rounded), its
// range, the perturbation at the last iteration (c_end) and the learning rate there (r_end, as a
// fraction: the step at the end is r_end * c_end^2 per point of game result, over c_end).
struct SpsaParam {
    std::string name;
    double value = 0;
    int low = 0, high = 0;
    double c_end = 0, r_end = 0;
};
struct SpsaState {
    int iterations = 0;  // the run's length, which the step sizes are planned for
    int done = 0;  // iterations played and counted
    uint64_t seed = 1;
    int wins = 0, draws = 0, losses = 0;  // for the plus side
    std::vector<SpsaParam> params;
};
constexpr double SPSA_ALPHA = 0.602, SPSA_GAMMA = 0.101;  // the classic decay exponents
constexpr double SPSA_A_FRACTION = 0.1;  // the stability constant A, as a fraction of the iterations

// state.cpp
// "name:value:low:high:c_end:r_end", as --param gives it; false with why.
bool ReadSpsaParam(const std::string& text, SpsaParam* param, std::string* why);
// The state file: false with why (the line and what is wrong) for anything broken.
bool ReadSpsaState(const std::string& file_name, SpsaState* state, std::string* why);
std::string SpsaStateText(const SpsaState& state);
// Written beside its name and moved into place: a stop at any moment leaves the old state or the new.
bool WriteSpsaState(const std::string& file_name, const SpsaState& state, std::string* why);

// One iteration: the sign of each parameter's perturbation, the two sides' values, and the update.
struct SpsaStep {
    int iteration = 0;  // from 1
    std::vector<int> signs;  // +1 or -1 a parameter
    std::vector<int> plus, minus;  // the rounded values each side plays with, inside the range
};
double SpsaC(const SpsaState& state, int iteration);  // the perturbation at an iteration, per c_end 1
double SpsaA(const SpsaState& state, int iteration);  // the gain at an iteration, per a_end 1
SpsaStep PlanSpsaStep(const SpsaState& state, int iteration);
// result: the plus side's points less the minus side's over the pair, from -2 to 2.
void ApplySpsaResult(SpsaState* state, const SpsaStep& step, int result);
// The engine option's value for one side: "name=value name=value".
std::string SpsaOptionText(const SpsaState& state, const std::vector<int>& values);
