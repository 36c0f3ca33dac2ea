// tools/tuner/weightsfile.cpp: writes the weights as eval/fullweights.cpp and reads such a file back.
#include "tools/tuner/tuner.h"

#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>

// The file's fixed opening lines; the fit's note, when there is one, follows as a comment.
static const char weights_header[] =
    "// eval/fullweights.cpp: full mode's weights as (middle game, endgame) pairs, written by\n"
    "// ostrevanglen-tuner; refit them rather than edit them by hand.\n";
static const char* const square_tables[6] = {"pawn", "commoner", "bishop", "rook", "queen", "royal"};

static std::string Pair(const FullWeight& weight) {
    return "{" + std::to_string(weight.mg) + ", " + std::to_string(weight.eg) + "},";
}

// Each row of the layout under its comment, six pairs a line; a square table in eight lines of
// eight, a1 first. The formatter is kept off the table, so the tree holds exactly these lines.
std::string WeightsFileText(const std::vector<FullWeight>& weights, const std::string& note) {
    std::string text = weights_header;
    if (!note.empty()) text += "// " + note + "\n";
    text += "#include \"eval/eval.h\"\n\n// clang-format off\nconst FullWeight full_weights[FW_COUNT] = {\n";
    for (const FullWeightRow& row : full_weight_rows) {
        const bool squares = row.group == GROUP_SQUARES;
        if (!squares) text += "    // " + std::string(row.comment) + "\n";
        const int per_line = squares ? 8 : 6;
        for (int i = 0; i < row.count; i += per_line) {
            if (squares && i % 64 == 0) text += "    // " + std::string(square_tables[i / 64 % 6]) + " square table\n";
            std::string line = "   ";
            for (int j = i; j < i + per_line && j < row.count; ++j) line += " " + Pair(weights[size_t(row.first + j)]);
            if (squares) line += "  // rank " + std::to_string(i / 8 % 8 + 1);
            text += line + "\n";
        }
    }
    return text + "};\n// clang-format on\n";
}

bool WriteWeightsFile(const std::string& name, const std::vector<FullWeight>& weights, const std::string& note,
                      std::string* why) {
    if (int(weights.size()) != FW_COUNT) {
        *why = std::to_string(weights.size()) + " weights, not " + std::to_string(FW_COUNT);
        return false;
    }
    return WriteFileInPlace(name, WeightsFileText(weights, note), why);
}

bool ReadWeightsFile(const std::string& name, std::vector<FullWeight>* weights, std::string* note, std::string* why) {
    std::ifstream file(name);
    if (!file) {
        *why = "cannot read " + name;
        return false;
    }
    // The note is the comment line after the fixed opening; then the pairs in order, comments left
    // out, from the table's '= {'.
    std::string whole((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    note->clear();
    if (whole.compare(0, sizeof(weights_header) - 1, weights_header) == 0 &&
        whole.compare(sizeof(weights_header) - 1, 3, "// ") == 0) {
        const size_t from = sizeof(weights_header) + 2;
        *note = whole.substr(from, whole.find('\n', from) - from);
    }
    std::istringstream lines(whole);
    std::string text, line;
    while (std::getline(lines, line)) text += line.substr(0, line.find("//")) + "\n";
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
