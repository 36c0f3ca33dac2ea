// tools/selfplay/selfplay.h: self-play games for the tools that make data and openings: a random
// start, the full search playing both sides on the board, and a call for every position it meets.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "board/board.h"

// selfplay.cpp
// SplitMix64: a seed gives the same numbers on every machine and with every library; it also
// serves std::shuffle.
struct SelfPlayRandom {
    using result_type = uint64_t;
    uint64_t state;
    explicit SelfPlayRandom(uint64_t seed) : state(seed) {}
    static constexpr uint64_t min() { return 0; }
    static constexpr uint64_t max() { return ~uint64_t(0); }
    uint64_t operator()() {
        uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
};
// Chooses one of the legal moves of the position (never none), listed in generation order. It may
// use the board: the walk sets it up again afterwards.
using MovePicker = Move (*)(const Position& position, const std::vector<Move>& legal, SelfPlayRandom& random);
Move PickAnyMove(const Position& position, const std::vector<Move>& legal, SelfPlayRandom& random);
// Plays min_plies + random % (max_plies - min_plies + 1) plies from start onto the board's game line,
// each chosen by pick, into *moves; false as soon as a move ends the game (full mode's judge).
bool PlayRandomPlies(const Position& start, int min_plies, int max_plies, MovePicker pick, SelfPlayRandom& random,
                     std::vector<Move>* moves);

struct RandomStartOptions {
    int min_plies = 7, max_plies = 9;
    int64_t level_nodes = 0;  // 0: any start; else a search of this many nodes must find it level
    int level_window = 150;  // centipawns either way
};
// A start of random plies from the initial position, drawn again until the game goes on and, with
// level_nodes, the search scores it within the window. The game line then starts there (so that
// the walk never counts towards a repetition); answers the plies walked.
int RandomLevelStart(const RandomStartOptions& options, SelfPlayRandom& random);

struct SelfPlayOptions {
    int64_t nodes = 5000;  // a move, varied by node_spread percent either way
    int node_spread = 0;
    int max_plies = 400;  // a game still going after this many plies is drawn
    int adjudicate_score = 1500;  // both sides' scores beyond this for adjudicate_plies plies decide the game
    int adjudicate_plies = 8;
};
// A position the game met, on the board, before its move is played: the search's choice and its
// score from the side to move, and the plies played since the start.
struct SelfPlayPosition {
    Move move;
    int score;
    int played;
};
using PositionSeen = std::function<void(const SelfPlayPosition&)>;
// Plays the game on from the board, the full search on both sides, calling seen at every position
// the search scored; the result from White's side: 1, 0.5 or 0.
double PlaySelfPlayGame(const SelfPlayOptions& options, SelfPlayRandom& random, const PositionSeen& seen);
