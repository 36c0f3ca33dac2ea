// tools/spsa/state.cpp: the tuner's state file, read and written whole, and the arithmetic of one
// iteration: the perturbation, the two sides' values and the step towards the better one.
#include "tools/spsa/spsa.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "board/board.h"
#include "tools/selfplay/selfplay.h"

// Turns the tuner's state into text and back, and computes what an iteration plays and how its
// result moves the values. A parameter from the command line and one from the file pass the same
// field and range checks, and the readers fill the caller's object only once everything has been
// accepted. PlanSpsaStep fixes the signs and the two sides' values for an iteration number;
// ApplySpsaResult needs that same step back, since it takes the signs from it and works out the
// step sizes again from its number.
static const char STATE_HEADER[] = "ostrevanglen-spsa 1";

static bool ReadReal(const std::string& text, double* value) {
    char* end = nullptr;
    errno = 0;
    const double parsed = strtod(text.c_str(), &end);
    // strtod sets errno only on an error, hence the zero above. Empty text needs its own test, as
    // *end is 0 for it too; isfinite turns away inf and nan, which strtod accepts.
    if (text.empty() || *end || errno || !std::isfinite(parsed)) return false;
    *value = parsed;
    return true;
}

// The checks a parameter passes wherever it comes from.
static bool CheckParam(const SpsaParam& param, std::string* why) {
    // These characters separate things elsewhere: a blank the fields of the state file, a colon
    // those of --param, and = the name from the value in SpsaOptionText.
    if (param.name.empty() || param.name.find_first_of(" \t=:") != std::string::npos)
        return *why = "a parameter's name is empty or holds a blank, = or :", false;
    if (param.low >= param.high) return *why = param.name + ": the range is empty", false;
    if (param.value < param.low || param.value > param.high)
        return *why = param.name + ": the value lies outside its range", false;
    // ApplySpsaResult divides by a multiple of c_end, so 0 must not get through.
    if (!(param.c_end > 0) || !(param.r_end > 0)) return *why = param.name + ": c_end and r_end must be above 0", false;
    return true;
}

static bool ReadParamFields(const std::vector<std::string>& fields, SpsaParam* param, std::string* why) {
    if (fields.size() != 6) return *why = "a parameter has six fields: name value low high c_end r_end", false;
    SpsaParam read;
    read.name = fields[0];
    int64_t low = 0, high = 0;
    if (!ReadReal(fields[1], &read.value) || !ReadWholeNumber(fields[2].c_str(), -1000000, 1000000, &low) ||
        !ReadWholeNumber(fields[3].c_str(), -1000000, 1000000, &high) || !ReadReal(fields[4], &read.c_end) ||
        !ReadReal(fields[5], &read.r_end))
        return *why = "a parameter's value, range, c_end or r_end is not a number", false;
    read.low = int(low);
    read.high = int(high);
    if (!CheckParam(read, why)) return false;
    *param = read;
    return true;
}

// With a blank, runs of white space count as one separator and no field is empty. With another
// separator empty fields stay, so the six-field check counts them.
static std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream stream(text);
    if (separator == ' ') {
        while (stream >> field) fields.push_back(field);
        return fields;
    }
    while (std::getline(stream, field, separator)) fields.push_back(field);
    // getline gives no field after a trailing separator. a:1:0:5:1: would come out as five fields;
    // with this it is six, and the empty r_end is refused as not a number.
    if (!text.empty() && text.back() == separator) fields.emplace_back();
    return fields;
}

bool ReadSpsaParam(const std::string& text, SpsaParam* param, std::string* why) {
    if (!ReadParamFields(Split(text, ':'), param, why)) return *why = "--param " + text + ": " + *why, false;
    return true;
}

// Reads the text whole, then line by line into a local state. seed and results may be missing and
// then keep their defaults; a key given twice takes the later value, except param, where a name
// may come once.
bool ReadSpsaState(const std::string& file_name, SpsaState* state, std::string* why) {
    FileFault fault;
    FILE* file = OpenRegularFile(file_name.c_str(), &fault);
    if (!file) return *why = "cannot read the state " + file_name, false;
    std::string text;
    char buffer[4096];
    for (size_t got; (got = fread(buffer, 1, sizeof(buffer), file)) > 0;) {
        text.append(buffer, got);
        if (text.size() > (1u << 20)) break;
    }
    const bool failed = ferror(file) || text.size() > (1u << 20);
    fclose(file);
    if (failed) return *why = "cannot read the state " + file_name + " whole (or it is over 1 MB)", false;

    SpsaState read;
    bool header = false, has_iterations = false, has_done = false;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    auto refuse = [&](const std::string& what) {
        *why = file_name + ":" + std::to_string(number) + ": " + what;
        return false;
    };
    while (std::getline(lines, line)) {
        ++number;
        const std::vector<std::string> words = Split(line, ' ');
        if (words.empty() || words[0][0] == '#') continue;
        if (!header) {
            if (line != STATE_HEADER) return refuse("not a state of this tuner");
            header = true;
            continue;
        }
        int64_t value = 0;
        const std::string& key = words[0];
        if (key == "iterations" && words.size() == 2 && ReadWholeNumber(words[1].c_str(), 1, 100000000, &value)) {
            read.iterations = int(value);
            has_iterations = true;
        } else if (key == "done" && words.size() == 2 && ReadWholeNumber(words[1].c_str(), 0, 100000000, &value)) {
            read.done = int(value);
            has_done = true;
        } else if (key == "seed" && words.size() == 2 && ReadWholeNumber(words[1].c_str(), 0, INT64_MAX, &value)) {
            read.seed = uint64_t(value);
        } else if (key == "results" && words.size() == 4) {
            int64_t counts[3];
            for (int i = 0; i < 3; ++i)
                if (!ReadWholeNumber(words[size_t(i + 1)].c_str(), 0, 1000000000, &counts[i]))
                    return refuse("bad results");
            read.wins = int(counts[0]), read.draws = int(counts[1]), read.losses = int(counts[2]);
        } else if (key == "param") {
            SpsaParam param;
            std::string problem;
            if (!ReadParamFields(std::vector<std::string>(words.begin() + 1, words.end()), &param, &problem))
                return refuse(problem);
            for (const SpsaParam& other : read.params)
                if (other.name == param.name) return refuse(param.name + " comes twice");
            read.params.push_back(param);
        } else {
            return refuse("cannot read: " + line);
        }
    }
    if (!header) return *why = file_name + ": not a state of this tuner", false;
    if (!has_iterations || !has_done || read.params.empty())
        return *why = file_name + ": the state needs iterations, done and at least one param", false;
    // Equal is accepted: it is a finished run, for which the workers in main find nothing to play.
    if (read.done > read.iterations) return *why = file_name + ": more iterations done than planned", false;
    *state = read;
    return true;
}

std::string SpsaStateText(const SpsaState& state) {
    char line[512];
    std::string text = std::string(STATE_HEADER) + "\n";
    snprintf(line, sizeof(line), "iterations %d\ndone %d\nseed %llu\nresults %d %d %d\n", state.iterations, state.done,
             static_cast<unsigned long long>(state.seed), state.wins, state.draws, state.losses);
    text += line;
    text += "# param name value low high c_end r_end\n";
    for (const SpsaParam& param : state.params) {
        snprintf(line, sizeof(line), "param %s %.6f %d %d %.6g %.6g\n", param.name.c_str(), param.value, param.low,
                 param.high, param.c_end, param.r_end);
        text += line;
    }
    return text;
}

bool WriteSpsaState(const std::string& file_name, const SpsaState& state, std::string* why) {
    const std::string part = file_name + ".part";
    // The x makes the open fail if the .part file is already there, so nothing is written over and
    // two writers cannot share it.
    FILE* file = fopen(part.c_str(), "wx");
    if (!file) return *why = "cannot write " + part + ": " + strerror(errno), false;
    const std::string text = SpsaStateText(state);
    // The data is forced to disk before the rename, or a crash could leave the state's name on a
    // file whose contents never arrived.
    const bool written =
        fwrite(text.data(), 1, text.size(), file) == text.size() && fflush(file) == 0 && fsync(fileno(file)) == 0;
    const int error = errno;
    if (fclose(file) != 0 || !written) {
        unlink(part.c_str());
        return *why = "cannot write " + part + ": " + strerror(written ? errno : error), false;
    }
    if (rename(part.c_str(), file_name.c_str()) != 0) {
        // Saved because unlink may change errno.
        const int failed = errno;
        unlink(part.c_str());
        return *why = "cannot move " + part + " onto " + file_name + ": " + strerror(failed), false;
    }
    return true;
}

// Falls to 1 at the last iteration: with 2000 iterations it is about 2.15 at the first. iteration
// must be at least 1.
double SpsaC(const SpsaState& state, int iteration) {
    return std::pow(double(state.iterations) / double(iteration), SPSA_GAMMA);
}

double SpsaA(const SpsaState& state, int iteration) {
    // Holds the early gain down: with 2000 iterations it is 200, and the first gain is
    // (2200/201)^0.602, about 4.2; without it that would be 2000^0.602, about 97.
    const double stability = SPSA_A_FRACTION * state.iterations;
    return std::pow((stability + state.iterations) / (stability + iteration), SPSA_ALPHA);
}

static int Clamped(double value, const SpsaParam& param) {
    // Rounded first, then held in the range. lround takes halves away from zero: 2.5 gives 3, -2.5
    // gives -3.
    const long rounded = std::lround(value);
    return int(rounded < param.low ? param.low : rounded > param.high ? param.high : rounded);
}

SpsaStep PlanSpsaStep(const SpsaState& state, int iteration) {
    SpsaStep step;
    step.iteration = iteration;
    // The signs of an iteration follow from the seed and its number alone, so that a run that went
    // on from its state plays what one run would have.
    SelfPlayRandom random(state.seed * 0x9e3779b97f4a7c15ULL + uint64_t(iteration));
    const double c = SpsaC(state, iteration);
    for (const SpsaParam& param : state.params) {
        // One draw a parameter, in the order of state.params, so another order of the param lines
        // would give the parameters other signs.
        const int sign = random() & 1 ? 1 : -1;
        step.signs.push_back(sign);
        // plus is the side that follows the sign, not the larger value: with value 50, c_end 4, c
        // 1 and sign -1 it plays 46 and minus plays 54. At value 99 with high 100 and sign 1 the
        // two play 100 and 95.
        step.plus.push_back(Clamped(param.value + sign * c * param.c_end, param));
        step.minus.push_back(Clamped(param.value - sign * c * param.c_end, param));
    }
    return step;
}

void ApplySpsaResult(SpsaState* state, const SpsaStep& step, int result) {
    const double c = SpsaC(*state, step.iteration), a = SpsaA(*state, step.iteration);
    for (size_t i = 0; i < state->params.size(); ++i) {
        SpsaParam& param = state->params[i];
        const double c_k = c * param.c_end, a_k = a * param.r_end * param.c_end * param.c_end;
        // At the last iteration c and a are 1. With c_end 4 and r_end 0.002, c_k is 4 and a_k
        // 0.032, so a point moves the value by 0.008; result 2 with sign -1 takes 50 to 49.984.
        double value = param.value + a_k / c_k * result * step.signs[i];
        value = value < param.low ? param.low : value > param.high ? param.high : value;
        param.value = value;
    }
    ++state->done;
}

// values must run parallel to state.params, as the lists in SpsaStep do: two parameters give text
// such as a=3 b=-2.
std::string SpsaOptionText(const SpsaState& state, const std::vector<int>& values) {
    std::string text;
    for (size_t i = 0; i < state.params.size(); ++i)
        text += (i ? " " : "") + state.params[i].name + "=" + std::to_string(values[i]);
    return text;
}
