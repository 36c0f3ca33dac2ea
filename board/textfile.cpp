// board/textfile.cpp: reading a file that the user named, for the book compiler, the configuration
// file, the book and the net alike.
#include "board/board.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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
