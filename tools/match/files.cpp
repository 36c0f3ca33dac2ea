// tools/match/files.cpp: the files a match writes, made beside their names and moved into place,
// every write checked, and never onto a file the match reads.
#include "tools/match/match.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

bool SameFile(const std::string& first, const std::string& second) {
    if (first == second) return true;
    struct stat a, b;
    return stat(first.c_str(), &a) == 0 && stat(second.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

bool OpenOutput(OutputFile* output, const std::string& name, std::string* why) {
    struct stat status;
    if (stat(name.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
        *why = "cannot write " + name + ": it is not a regular file";
        return false;
    }
    output->name = name;
    output->part = name + ".part";
    // "x": a part left by a match that did not end holds its games, and is never written over.
    output->file = fopen(output->part.c_str(), "wxe");
    if (!output->file) {
        *why = "cannot write " + output->part + ": " + strerror(errno) +
               (errno == EEXIST ? " (left by a match that did not end? move it away)" : "");
        return false;
    }
    output->error.clear();
    return true;
}

bool WriteOutput(OutputFile* output, const std::string& text) {
    if (!output->error.empty()) return false;
    errno = 0;
    if (fwrite(text.data(), 1, text.size(), output->file) != text.size() || fflush(output->file) != 0)
        output->error = "cannot write " + output->part + ": " + strerror(errno ? errno : EIO);
    return output->error.empty();
}

bool CloseOutput(OutputFile* output) {
    if (!output->file) return output->error.empty();
    errno = 0;
    if (fclose(output->file) != 0 && output->error.empty())
        output->error = "cannot write " + output->part + ": " + strerror(errno ? errno : EIO);
    output->file = nullptr;
    // A file that could not be written whole stays a part, and the name keeps what it held.
    if (output->error.empty() && rename(output->part.c_str(), output->name.c_str()) != 0)
        output->error = "cannot move " + output->part + " to " + output->name + ": " + strerror(errno);
    return output->error.empty();
}
