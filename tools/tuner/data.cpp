// tools/tuner/data.cpp: the text lines of the data, read strictly, and positions on the board.
#include "tools/tuner/tuner.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <unordered_set>

#include "tools/match/match.h"

// Turns samples into lines and back, sets positions up on the engine's board, and writes files so
// that a broken write does no lasting harm. ReadSamples passes the lines that are neither blank
// nor comments through ParseSample, which takes the four-field form written here, and keeps one
// sample a position. SetUpSample and BoardFen work on the shared board, one placing a position and
// the other reading it back. Files are either replaced whole through a temporary one, or opened by
// OpenDataForAppending and grown with WriteWholeOrNothing.
std::string SampleLine(const Sample& sample) {
    const char* result = sample.result == 1 ? "1" : sample.result == 0 ? "0" : "0.5";
    return sample.fen + " | " + result + " | " + std::to_string(sample.score) + " | " + sample.game;
}

// Strips a carriage return too, so lines with Windows ends read the same.
static std::string Trim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

bool ParseSample(const std::string& line, Sample* sample, std::string* why) {
    std::vector<std::string> fields;
    for (size_t start = 0;;) {
        const size_t bar = line.find('|', start);
        fields.push_back(Trim(line.substr(start, bar == std::string::npos ? std::string::npos : bar - start)));
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    if (fields.size() != 4) {
        *why = "expected four fields, FEN | result | score | game";
        return false;
    }
    Position position;
    if (const char* fault = ReadFen(fields[0].c_str(), &position)) {
        *why = std::string("bad FEN: ") + fault;
        return false;
    }
    if (fields[1] != "1" && fields[1] != "0" && fields[1] != "0.5") {
        *why = "the result must be 1, 0.5 or 0, not '" + fields[1] + "'";
        return false;
    }
    char* end = nullptr;
    const long score = strtol(fields[2].c_str(), &end, 10);
    // strtol stops at the ends of long on overflow, so the range test catches that as well; empty
    // text needs its own test because *end is 0 for it.
    if (fields[2].empty() || *end || score < -32000 || score > 32000) {
        *why = "the score must be whole centipawns, not '" + fields[2] + "'";
        return false;
    }
    if (fields[3].empty() || fields[3].find_first_of(" \t") != std::string::npos) {
        *why = "the game must be one word";
        return false;
    }
    *sample = {fields[0], fields[1] == "1" ? 1.0 : fields[1] == "0" ? 0.0 : 0.5, int(score), fields[3]};
    return true;
}

bool ReadSamples(const std::string& file_name, std::vector<Sample>* samples, std::string* why) {
    // A folder opens like a file and reads as nothing; a pipe may never end.
    struct stat status;
    if (stat(file_name.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        *why = "cannot read " + file_name + ": not a regular file";
        return false;
    }
    std::ifstream file(file_name);
    if (!file) {
        *why = "cannot read " + file_name;
        return false;
    }
    // The same placement, side and rights from two games is one position: the first label stays.
    std::unordered_set<std::string> seen;
    int number = 0;
    for (std::string line; std::getline(file, line);) {
        ++number;
        if (Trim(line).empty() || line[0] == '#') continue;
        Sample sample;
        if (!ParseSample(line, &sample, why)) {
            *why = file_name + ":" + std::to_string(number) + ": " + *why;
            return false;
        }
        // Drops the last two FEN fields, the move counters, from the key: a FEN ending in w - - 0
        // 1 and one ending in w - - 12 40 count as the same if the placement agrees.
        const size_t clocks = sample.fen.rfind(' ', sample.fen.rfind(' ') - 1);
        if (seen.insert(sample.fen.substr(0, clocks)).second) samples->push_back(sample);
    }
    if (file.bad()) {
        *why = "cannot read " + file_name;
        return false;
    }
    if (samples->empty()) {
        *why = file_name + " holds no positions";
        return false;
    }
    return true;
}

// Depends on the game's name alone, so the positions of one game all fall on the same side, and do
// so in every run; about one game in ten is held out. The cast makes the hash the same whether
// char is signed or not.
bool IsHeldOut(const std::string& game) {
    uint64_t hash = 1469598103934665603ull;
    for (const char c : game) hash = (hash ^ uint8_t(c)) * 1099511628211ull;
    return (hash >> 20) % 10 == 0;
}

bool SetUpSample(const std::string& fen, std::string* why) {
    Position position;
    if (const char* fault = ReadFen(fen.c_str(), &position)) {
        *why = fault;
        return false;
    }
    PlacePosition(position);
    return true;
}

std::string BoardFen() {
    Position position;
    PositionFromBoard(&position);
    // Boards that differ in the move number alone then give the same text.
    position.move_number = 1;
    return WriteFen(position, 'N');
}

// Device and inode together name a file, so links to it are recognised. If either name cannot be
// looked up the answer is false, as for an output not made yet.
bool IsSameFile(const std::string& first, const std::string& second) {
    struct stat a, b;
    if (stat(first.c_str(), &a) != 0 || stat(second.c_str(), &b) != 0) return false;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool WriteFileInPlace(const std::string& name, const std::string& text, std::string* why) {
    // A name of our own beside the file, so that the move stays on one file system and no file
    // of the user's is ever written over on the way.
    std::string partial = name + ".XXXXXX";
    const int descriptor = mkstemp(&partial[0]);
    if (descriptor < 0) {
        *why = "cannot write beside " + name + ": " + strerror(errno);
        return false;
    }
    // umask can only be read by setting it, so it goes to 0 and straight back. A mask of 022 gives
    // 0644 below.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(descriptor, 0666 & ~mask);  // as a file made by open, not mkstemp's owner-only
    size_t done = 0;
    // write may take fewer bytes than it was given, so the rest is offered again; a break leaves
    // done short, which written picks up.
    while (done < text.size()) {
        const ssize_t wrote = write(descriptor, text.data() + done, text.size() - done);
        if (wrote <= 0) break;
        done += size_t(wrote);
    }
    const bool written = done == text.size() && fsync(descriptor) == 0;
    const int error = errno;
    // The order matters: close runs in any case, and the rename only when the writing, the sync
    // and the close have succeeded.
    if (close(descriptor) != 0 || !written || rename(partial.c_str(), name.c_str()) != 0) {
        *why = "cannot write " + name + ": " + strerror(written ? errno : error);
        unlink(partial.c_str());
        return false;
    }
    return true;
}

FILE* OpenDataForAppending(const std::string& name) {
    FILE* file = fopen(name.c_str(), "a+");
    struct stat status;
    if (!file || fstat(fileno(file), &status) != 0 || !S_ISREG(status.st_mode)) {
        const int error = file ? EINVAL : errno;
        if (file) fclose(file);
        fprintf(stderr, "cannot write %s: %s\n", name.c_str(),
                error == EINVAL ? "not a regular file" : strerror(error));
        return nullptr;
    }
    // A last line without its end is what a run that died in a write leaves: cut it, since the
    // next line would run on from it.
    off_t end = status.st_size;
    char buffer[4096];
    while (end > 0) {
        // Goes back a buffer at a time to the last newline. In 10000 bytes with it at offset 5000,
        // the block from 5904 has none, the one from 1808 finds it and end becomes 5001. Without a
        // newline anywhere end reaches 0 and the file is emptied.
        const off_t from = end > off_t(sizeof(buffer)) ? end - off_t(sizeof(buffer)) : 0;
        const size_t length = size_t(end - from);
        if (fseeko(file, from, SEEK_SET) != 0 || fread(buffer, 1, length, file) != length) break;
        size_t at = length;
        while (at > 0 && buffer[at - 1] != '\n') --at;
        if (at > 0) {
            end = from + off_t(at);
            break;
        }
        end = from;
    }
    if (end < status.st_size) {
        if (ftruncate(fileno(file), end) != 0) {
            fprintf(stderr, "cannot write %s: %s\n", name.c_str(), strerror(errno));
            fclose(file);
            return nullptr;
        }
        fprintf(stderr, "%s ended in a torn line: cut its last %lld bytes\n", name.c_str(),
                static_cast<long long>(status.st_size - end));
    }
    fseeko(file, 0, SEEK_END);  // from reading to writing
    return file;
}

bool WriteWholeOrNothing(FILE* file, const std::string& text) {
    struct stat status;
    if (fstat(fileno(file), &status) != 0) return false;
    // fputs may only fill the buffer, so a full disk can show first in fflush; without the flush
    // the failure would come too late to cut back to the size taken above.
    if (fputs(text.c_str(), file) >= 0 && fflush(file) == 0) return true;
    // Kept for the caller, since ftruncate and fprintf may change it.
    const int error = errno;
    if (ftruncate(fileno(file), status.st_size) != 0) fprintf(stderr, "a torn line stays, for the next run to cut\n");
    errno = error;
    return false;
}
