// tools/tuner/weightsfile.cpp: writes the weights as eval/fullweights.cpp and reads such a file back.
#include "tools/tuner/tuner.h"

#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>

// How the file lays the weights out: each row a comment, then its pairs; a square table in eight
// lines of eight, a1 first.
struct WeightRow {
    const char* comment;
    int first, count;
    bool squares;
};
static const WeightRow weight_rows[] = {
    {"piece values: pawn, commoner, bishop, rook, queen", FW_VALUE, 5, false},
    {"pawn square table", FW_SQUARE, 64, true},
    {"commoner square table", FW_SQUARE + 64, 64, true},
    {"bishop square table", FW_SQUARE + 128, 64, true},
    {"rook square table", FW_SQUARE + 192, 64, true},
    {"queen square table", FW_SQUARE + 256, 64, true},
    {"royal square table", FW_SQUARE + 320, 64, true},
    {"commoner mobility, 0 to 8 safe squares", FW_COMMONER_MOBILITY, 9, false},
    {"bishop mobility, 0 to 13", FW_BISHOP_MOBILITY, 14, false},
    {"rook mobility, 0 to 14", FW_ROOK_MOBILITY, 15, false},
    {"queen mobility, 0 to 27", FW_QUEEN_MOBILITY, 28, false},
    {"royal mobility, 0 to 8 legal jumps", FW_ROYAL_MOBILITY, 9, false},
    {"a pawn attacks a commoner, bishop, rook, queen", FW_PAWN_THREAT, 4, false},
    {"a commoner or bishop attacks a rook, a queen; a rook attacks a queen", FW_MINOR_THREAT, 3, false},
    {"a piece, a pawn attacked and not defended", FW_HANGING, 2, false},
    {"safe checks by commoner, bishop, rook, queen", FW_SAFE_CHECK, 4, false},
    {"royal zone squares attacked by pawn, commoner, bishop, rook, queen", FW_ZONE_ATTACK, 5, false},
    {"royal zone squares attacked at all, 0 to 16", FW_ZONE_PRESSURE, 17, false},
    {"shelter pawn, open file beside the royal piece", FW_SHELTER, 2, false},
    {"doubled, isolated, backward pawn", FW_DOUBLED, 3, false},
    {"connected pawn by rank", FW_CONNECTED, 8, false},
    {"phalanx pawn by rank", FW_PHALANX, 8, false},
    {"passed pawn by rank", FW_PASSED, 8, false},
    {"passed pawn per rank beyond the second: blocked, free path, defended", FW_PASSED_BLOCKED, 3, false},
    {"passed pawn per rank beyond the second and distance: own royal, enemy royal, own commoner, enemy commoner",
     FW_PASSED_OWN_ROYAL, 4, false},
    {"bishop pair; rook on an open file, a half-open file, the seventh rank", FW_BISHOP_PAIR, 4, false},
    {"outpost of a commoner, a bishop", FW_OUTPOST, 2, false},
    {"tempo", FW_TEMPO, 1, false},
};
static_assert(FW_TEMPO + 1 == FW_COUNT, "the rows end with the last weight");

static std::string Pair(const FullWeight& weight) {
    return "{" + std::to_string(weight.mg) + ", " + std::to_string(weight.eg) + "},";
}

bool WriteWeightsFile(const std::string& name, const std::vector<FullWeight>& weights, const std::string& note) {
    if (int(weights.size()) != FW_COUNT) return false;
    std::ostringstream text;
    text << "// eval/fullweights.cpp: full mode's weights as (middle game, endgame) pairs, written by\n"
         << "// ostrevanglen-tuner; refit them rather than edit them by hand.\n";
    if (!note.empty()) text << "// " << note << "\n";
    text << "#include \"eval/eval.h\"\n\nconst FullWeight full_weights[FW_COUNT] = {\n";
    int next = 0;
    for (const WeightRow& row : weight_rows) {
        if (row.first != next) return false;
        next = row.first + row.count;
        text << "    // " << row.comment << "\n";
        const int per_line = row.squares ? 8 : 6;
        for (int i = 0; i < row.count; i += per_line) {
            std::string line = "   ";
            for (int j = i; j < i + per_line && j < row.count; ++j) line += " " + Pair(weights[size_t(row.first + j)]);
            if (row.squares) line += "  // rank " + std::to_string(i / 8 + 1);
            text << line << "\n";
        }
    }
    text << "};\n";
    std::ofstream file(name);
    file << text.str();
    return bool(file);
}

bool ReadWeightsFile(const std::string& name, std::vector<FullWeight>* weights, std::string* why) {
    std::ifstream file(name);
    if (!file) {
        *why = "cannot read " + name;
        return false;
    }
    // The pairs in order, comments left out; the table starts after its '= {'.
    std::string text, line;
    while (std::getline(file, line)) text += line.substr(0, line.find("//")) + "\n";
    size_t at = text.find("full_weights[FW_COUNT]");
    at = at == std::string::npos ? at : text.find('{', at);
    if (at == std::string::npos) {
        *why = name + " holds no full_weights table";
        return false;
    }
    weights->clear();
    for (++at; at < text.size();) {
        const size_t open = text.find_first_of("{}", at);
        if (open == std::string::npos || text[open] == '}') break;
        long mg = 0, eg = 0;
        if (sscanf(text.c_str() + open, "{ %ld , %ld }", &mg, &eg) != 2) {
            *why = name + ": a weight is not a pair of numbers";
            return false;
        }
        weights->push_back({int32_t(mg), int32_t(eg)});
        at = text.find('}', open) + 1;
    }
    if (int(weights->size()) != FW_COUNT) {
        *why = name + ": " + std::to_string(weights->size()) + " weights, not " + std::to_string(FW_COUNT);
        return false;
    }
    return true;
}
