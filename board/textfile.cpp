// board/textfile.cpp: reading a file or a number that the user named, for the book compiler, the
// configuration file, the book, the net and the tools alike.
#include "board/board.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

int ReadTextChar(FILE* file, int* not_text) {
    if (*not_text) return EOF;
    const int c = fgetc(file);
    if (c != 0) return c;
    *not_text = 1;
    return EOF;
}

FILE* OpenRegularFile(const char* name, FileFault* fault) {
    const int fd = open(name, O_RDONLY | O_NONBLOCK);
    if (fd < 0) {
        *fault = errno == ENOENT ? FILE_MISSING : FILE_UNOPENABLE;
        return nullptr;
    }
    struct stat status;
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(fd);
        *fault = FILE_NOT_REGULAR;
        return nullptr;
    }
    FILE* file = fdopen(fd, "rb");
    if (!file) {
        close(fd);
        *fault = FILE_UNOPENABLE;
        return nullptr;
    }
    *fault = FILE_OPENED;
    return file;
}

int ReadWholeNumber(const char* text, int64_t low, int64_t high, int64_t* value) {
    char* end = nullptr;
    errno = 0;
    const long long parsed = strtoll(text, &end, 10);
    if (!*text || *end || errno || parsed < low || parsed > high) return 0;
    *value = parsed;
    return 1;
}
