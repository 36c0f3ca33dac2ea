// The search tuner: its parameters and state file, the arithmetic of an iteration, and a run of the
// program that stops and goes on from its state.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <fstream>

#include "tests/support/test_support.h"
#include "tools/spsa/spsa.h"

// Checks the tuner from the inside out: the text of a parameter, the state file, the arithmetic of
// one iteration, and then the program itself. TwoParams builds the state that two of the tests
// share, and WriteScratch puts an input into the temporary folder, replacing a file of the same
// name. The last test is one chain of runs: the state its first full run writes is then refused a
// new parameter, lengthened and continued, so the order of its steps matters. An iteration plays
// two games, which is why the expected game counts are twice the iterations done.
static std::string WriteScratch(const std::string& name, const std::string& text) {
    const std::string path = testing::TempDir() + name;
    std::ofstream(path) << text;
    return path;
}

// Built through ReadSpsaParam, so the text form is name, value, low, high, then c_end and r_end.
// The failures are EXPECTs because a function that returns a value cannot use ASSERT; a bad text
// is reported and the test goes on.
static SpsaState TwoParams() {
    SpsaState state;
    state.iterations = 100;
    std::string why;
    SpsaParam param;
    EXPECT_TRUE(ReadSpsaParam("rfp_margin:90:20:250:10:0.002", &param, &why)) << why;
    state.params.push_back(param);
    EXPECT_TRUE(ReadSpsaParam("lmp_base:3:1:12:1:0.002", &param, &why)) << why;
    state.params.push_back(param);
    return state;
}

TEST(SpsaTest, ParamsAreReadAndBadOnesRefused) {
    SpsaParam param;
    std::string why;
    ASSERT_TRUE(ReadSpsaParam("rfp_margin:90.5:20:250:10:0.002", &param, &why)) << why;
    EXPECT_EQ(param.name, "rfp_margin");
    // The value may be a fraction although the engine is given whole numbers; the ends of the
    // range may not, as the 20.5 below shows.
    EXPECT_EQ(param.value, 90.5);
    EXPECT_EQ(param.low, 20);
    EXPECT_EQ(param.high, 250);
    // Each text breaks one rule: too few or too many fields, a value that is no number, a range
    // upside down, a value outside it, a zero or negative step size, an empty name, nan, and a
    // fractional limit.
    const char* bad[] = {
        "rfp_margin:90:20:250:10",        "rfp_margin:90:20:250:10:0.002:1",
        "rfp_margin:x:20:250:10:0.002",   "rfp_margin:90:250:20:10:0.002",
        "rfp_margin:300:20:250:10:0.002", "rfp_margin:90:20:250:0:0.002",
        "rfp_margin:90:20:250:10:-1",     ":90:20:250:10:0.002",
        "rfp_margin:90:20:250:10:nan",    "rfp_margin:90:20.5:250:10:0.002",
    };
    for (const char* text : bad) EXPECT_FALSE(ReadSpsaParam(text, &param, &why)) << text;
}

TEST(SpsaTest, TheStateReadsBackAsWrittenAndBrokenStatesAreRefused) {
    SpsaState state = TwoParams();
    state.done = 7;
    state.seed = 42;
    state.wins = 3, state.draws = 5, state.losses = 6;
    const std::string name = testing::TempDir() + "state.spsa";
    unlink(name.c_str());
    std::string why;
    ASSERT_TRUE(WriteSpsaState(name, state, &why)) << why;
    // A finished write leaves no .part file beside the state.
    EXPECT_EQ(access((name + ".part").c_str(), F_OK), -1);
    SpsaState read;
    ASSERT_TRUE(ReadSpsaState(name, &read, &why)) << why;
    // Comparing the texts covers whatever the file holds, without a field by field check here.
    EXPECT_EQ(SpsaStateText(read), SpsaStateText(state));

    const std::string good = SpsaStateText(state);
    struct Broken {
        std::string text;
        const char* why;  // a part of the reason
    };
    const Broken broken[] = {
        {"", "not a state"},
        {"something else\n", "not a state"},
        {"ostrevanglen-spsa 1\niterations 10\ndone 11\nparam a 1 0 2 1 0.1\n", "more iterations done"},
        {"ostrevanglen-spsa 1\niterations 10\ndone 1\n", "at least one param"},
        {"ostrevanglen-spsa 1\niterations 10\ndone 1\nparam a 1 0 2 1 0.1\nparam a 1 0 2 1 0.1\n", "twice"},
        {"ostrevanglen-spsa 1\niterations 10\ndone 1\nparam a 5 0 2 1 0.1\n", "outside its range"},
        {"ostrevanglen-spsa 1\niterations ten\ndone 1\nparam a 1 0 2 1 0.1\n", ":2: cannot read"},
        {"ostrevanglen-spsa 1\niterations 10\ndone 1\nparam a 1 0 2 1\n", "six fields"},
        {good + "surprise 1\n", "cannot read: surprise"},
    };
    for (const Broken& b : broken) {
        const std::string file = WriteScratch("broken.spsa", b.text);
        // Starts as a full copy, so a reader that filled in fields before it met the error would
        // be caught by the text comparison below.
        SpsaState kept = state;
        EXPECT_FALSE(ReadSpsaState(file, &kept, &why)) << b.text;
        EXPECT_NE(why.find(b.why), std::string::npos) << b.text << " -> " << why;
        EXPECT_EQ(SpsaStateText(kept), good) << "a refused state changes nothing";
    }
    // On Linux a folder can be opened for reading and only the read fails, so this is another path
    // than a missing file.
    EXPECT_FALSE(ReadSpsaState(testing::TempDir(), &read, &why)) << "a folder";
}

TEST(SpsaTest, AnIterationPerturbsBothWaysAndStepsTowardsTheWinner) {
    SpsaState state = TwoParams();
    // At the last iteration the perturbation is c_end and a point moves a parameter r_end * c_end.
    const SpsaStep last = PlanSpsaStep(state, state.iterations);
    for (size_t i = 0; i < state.params.size(); ++i) {
        const SpsaParam& param = state.params[i];
        // For rfp_margin, 90 with a c_end of 10, a sign of +1 gives plus 100 and minus 80, and a
        // sign of -1 swaps the two.
        EXPECT_EQ(last.plus[i], std::lround(param.value + last.signs[i] * param.c_end));
        EXPECT_EQ(last.minus[i], std::lround(param.value - last.signs[i] * param.c_end));
    }
    SpsaState after = state;
    ApplySpsaResult(&after, last, 2);
    for (size_t i = 0; i < state.params.size(); ++i) {
        const SpsaParam& param = state.params[i];
        // The result 2 means that the plus side took both games. For rfp_margin that is 2 * 0.002
        // * 10 = 0.04 in the direction of its sign, so 90 becomes 90.04 or 89.96. The value keeps
        // its fraction; rounding it here would lose steps this small.
        EXPECT_NEAR(after.params[i].value - param.value, 2 * last.signs[i] * param.r_end * param.c_end, 1e-9);
    }
    // The count goes up by one for a result applied, whatever iteration the step was planned for.
    EXPECT_EQ(after.done, 1);
    // Earlier iterations perturb more, and the same iteration always draws the same signs.
    const SpsaStep first = PlanSpsaStep(state, 1);
    EXPECT_GT(SpsaC(state, 1), 1.0);
    // A run that goes on from its state can therefore plan an iteration again and get the same
    // step.
    EXPECT_EQ(PlanSpsaStep(state, 1).signs, first.signs);
    // Values stay inside their ranges, on both sides and after a step.
    state.params[1].value = 1;
    const SpsaStep edge = PlanSpsaStep(state, 1);
    // The value stands at its low end, 1, so whichever side is perturbed downwards would fall
    // below the range if it were not held there.
    EXPECT_GE(std::min(edge.plus[1], edge.minus[1]), 1);
    // The step is planned for iteration 1 each time, so the signs stay the same and the 50 losses
    // push a value in one direction. Which direction depends on the sign, so both ends are
    // checked.
    for (int k = 0; k < 50; ++k) ApplySpsaResult(&state, PlanSpsaStep(state, 1), -2);
    EXPECT_GE(state.params[1].value, 1.0);
    EXPECT_LE(state.params[1].value, 12.0);
    // Names come from the state and numbers from the plan, so the two must keep the same order.
    EXPECT_EQ(SpsaOptionText(state, edge.plus),
              "rfp_margin=" + std::to_string(edge.plus[0]) + " lmp_base=" + std::to_string(edge.plus[1]));
}

TEST(SpsaTest, ARunWritesItsStateGoesOnFromItAndRefusesWhatWouldChangeIt) {
    const std::string state = testing::TempDir() + "run.spsa";
    unlink(state.c_str());
    const std::string openings = WriteScratch("run-openings.txt", "startpos\nstartpos moves e2e4 e7e5\n");
    const std::string base = std::string(SPSA_PATH) + " --state " + state + " --engine cmd=" + ENGINE_PATH +
                             " proto=uci option.OwnBook=false --nodes 200 --max-plies 0 --openings " + openings;
    // --max-plies is not the tuner's: refused before anything is written.
    RunResult run = RunCommand(base);
    EXPECT_EQ(run.exit_code, 2) << run.err;
    EXPECT_EQ(access(state.c_str(), F_OK), -1);

    const std::string command = std::string(SPSA_PATH) + " --state " + state + " --engine cmd=" + ENGINE_PATH +
                                " proto=uci option.OwnBook=false --nodes 200 --openings " + openings;
    run = RunCommand(command + " --param rfp_margin:90:20:250:10:0.002 --param lmp_base:3:1:12:1:0.002 --iterations 2");
    ASSERT_EQ(run.exit_code, 0) << run.err;
    SpsaState read;
    std::string why;
    ASSERT_TRUE(ReadSpsaState(state, &read, &why)) << why;
    EXPECT_EQ(read.done, 2);
    // Two iterations of two games each.
    EXPECT_EQ(read.wins + read.draws + read.losses, 4);
    EXPECT_EQ(ReadWhole(openings), "startpos\nstartpos moves e2e4 e7e5\n") << "the input is left alone";

    // A state that exists holds its parameters: a new --param is refused and the state kept.
    const std::string before = ReadWhole(state);
    // The parameter is one the state already has, with the same numbers; it is refused all the
    // same.
    run = RunCommand(command + " --param lmp_base:3:1:12:1:0.002");
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_NE(run.err.find("exists"), std::string::npos) << run.err;
    EXPECT_EQ(ReadWhole(state), before);

    // A range the engine cannot take would tune nothing.
    const std::string wide = testing::TempDir() + "wide.spsa";
    unlink(wide.c_str());
    // The low end is 1 where the runs above use 20. The line itself is well formed and only the
    // engine can turn the range down, hence exit code 1 and not 2.
    run = RunCommand(std::string(SPSA_PATH) + " --state " + wide + " --engine cmd=" + ENGINE_PATH +
                     " proto=uci --nodes 200 --openings " + openings + " --param rfp_margin:90:1:250:10:0.002");
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_NE(run.err.find("refuses"), std::string::npos) << run.err;
    EXPECT_EQ(access(wide.c_str(), F_OK), -1) << "no state for a run that cannot start";

    // Planned for one more iteration, the same command goes on from where it stopped.
    read.iterations = 3;
    ASSERT_TRUE(WriteSpsaState(state, read, &why)) << why;
    // Neither --param nor --iterations is given: both come from the state, which now plans 3 with
    // 2 done.
    run = RunCommand(command);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    ASSERT_TRUE(ReadSpsaState(state, &read, &why)) << why;
    EXPECT_EQ(read.done, 3);
    EXPECT_EQ(read.wins + read.draws + read.losses, 6);

    // Workers that each go on to the next iteration stop at the planned length exactly.
    const std::string busy = testing::TempDir() + "busy.spsa";
    unlink(busy.c_str());
    run = RunCommand(std::string(SPSA_PATH) + " --state " + busy + " --engine cmd=" + ENGINE_PATH +
                     " proto=uci option.OwnBook=false --nodes 200 --openings " + openings +
                     " --param rfp_margin:90:20:250:10:0.002 --iterations 5 --concurrency 3 --force-concurrency");
    ASSERT_EQ(run.exit_code, 0) << run.err;
    ASSERT_TRUE(ReadSpsaState(busy, &read, &why)) << why;
    // Five iterations do not divide among three workers. One that looked only at the finished
    // count, and not at those still being played, would run past 5.
    EXPECT_EQ(read.done, 5);
    EXPECT_EQ(read.wins + read.draws + read.losses, 10);

    // The state may not land on an input.
    run = RunCommand(std::string(SPSA_PATH) + " --state " + openings + " --engine cmd=" + ENGINE_PATH +
                     " proto=uci --nodes 200 --openings " + openings + " --param rfp_margin:90:20:250:10:0.002");
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(ReadWhole(openings), "startpos\nstartpos moves e2e4 e7e5\n");
}
