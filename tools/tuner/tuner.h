// tools/tuner/tuner.h: fits full mode's evaluation to games: self-play and PGN games become labelled
// positions, and the weights that best predict their results are written back as source.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "board/board.h"
#include "eval/eval.h"

// data.cpp
// One labelled position: "FEN | result | score | game", result 1, 0.5 or 0 and the score in
// centipawns, both from White's view; the game names where it came from, for splitting by game.
struct Sample {
    std::string fen;
    double result;
    int score;
    std::string game;
};
std::string SampleLine(const Sample& sample);
// Reads one line; false with the reason when it is malformed.
bool ParseSample(const std::string& line, Sample* sample, std::string* why);
// Every line of the file, duplicates of a position dropped; false with "FILE:LINE: why" at the first bad line.
bool ReadSamples(const std::string& file_name, std::vector<Sample>* samples, std::string* why);
bool IsHeldOut(const std::string& game);  // a tenth of the games, chosen by the game's name
// The position of a FEN on the engine's board; false if it does not read.
bool SetUpSample(const std::string& fen, std::string* why);
std::string BoardFen();  // the board as FEN, with this engine's letters
// Whether two names reach the same file (a name that does not exist reaches none).
bool IsSameFile(const std::string& first, const std::string& second);
// The data file, opened for appending after a torn last line is cut (said on the error stream);
// nullptr, said there, when it is no regular file or cannot be written.
FILE* OpenDataForAppending(const std::string& name);
// Appends the text and flushes it; false, with the file cut back to where it was, when it did not
// go in whole.
bool WriteWholeOrNothing(FILE* file, const std::string& text);
// Writes the text beside the name and moves it into place, so that a failed write leaves the old
// file as it was; false with why.
bool WriteFileInPlace(const std::string& name, const std::string& text, std::string* why);

// generate.cpp
struct GenerateOptions {
    int games = 100;
    uint32_t seed = 1;
    int64_t nodes = 5000;
    int random_plies = 8;  // plies played at random from the start, varied a little per game
    int skip_plies = 16;  // no position is kept from the first plies of a game
    int per_game = 10;  // positions kept from one game at most
    int max_plies = 400;  // a longer game is a draw
    int adjudicate_score = 1500;  // both sides' scores beyond this for adjudicate_plies ends the game
    int adjudicate_plies = 8;
    std::string progress;  // unless empty, a line on the error stream every hundred games, headed so
};
// Self-play games, their positions appended to the file. Answers the games played, or -1 when the
// file cannot be written (said on the error stream).
int GenerateGames(const GenerateOptions& options, const std::string& out_name);
// The games of a PGN file (match records), scored by a short search; answers the games read, or -1
// when the output cannot be written.
int ReadPgnSamples(const std::string& pgn_name, const GenerateOptions& options, const std::string& out_name);
// The net's data records (ostrevanglen-datagen's files): up to per_game positions a game, each its
// capture line's quiet end, labelled with the record's score and the game's result; answers the
// games read, or -1 when a file cannot be read or the output written.
int ReadRecordSamples(const std::string& data_name, const GenerateOptions& options, const std::string& out_name);

// fit.cpp
struct TuneOptions {
    double lambda = 0.5;  // the label's share of the game result; the rest is the search's score
    int epochs = 200;
    int threads = 6;
    double rate = 1.0;  // Adam's step in centipawns
    std::string without;  // term groups left out (held at zero), by name, comma-separated
    bool ablate = false;  // fit once without each group in turn and print the held-out losses
};
// One position as the fit sees it: its non-zero coefficients, the taper and the label's parts.
struct TracedPosition {
    uint32_t first;  // into TraceSet::terms
    uint16_t count;
    uint8_t phase;
    float result;
    int16_t score;
};
struct TracedTerm {
    uint16_t index;
    int16_t coefficient;
};
struct TraceSet {
    std::vector<TracedPosition> positions;
    std::vector<TracedTerm> terms;
};

// Each sample's trace, into the training or the held-out set by its game.
bool TracePositions(const std::vector<Sample>& samples, TraceSet* train, TraceSet* held_out, std::string* why);
struct FitResult {
    double train_before, held_before, train_after, held_after;
};
// K by the results with the weights the engine has, then every weight not left out; the losses
// before and after (of the rounded weights), and with ablate one fit without each group.
bool FitWeights(const TraceSet& train, const TraceSet& held, const TuneOptions& options,
                std::vector<FullWeight>* fitted, double* k, FitResult* result, std::string* why);
// Reads the data, fits K, then the weights; writes the weights source when out_name is given.
bool RunTuner(const std::string& data_name, const std::string& out_name, const TuneOptions& options);

// weightsfile.cpp
// The file as the writer lays it out: every row of the layout under its comment, the note below the
// opening lines. The engine's own file is exactly this text.
std::string WeightsFileText(const std::vector<FullWeight>& weights, const std::string& note);
bool WriteWeightsFile(const std::string& name, const std::vector<FullWeight>& weights, const std::string& note,
                      std::string* why);
// The weights and the note of such a file; false with why.
bool ReadWeightsFile(const std::string& name, std::vector<FullWeight>* weights, std::string* note, std::string* why);
