// frontend/main.cpp: the entry point. The console loop runs the whole show; --full switches on the
// full mode, whose protocols and search go beyond the classic engine.
#include "frontend/frontend.h"

#include <sys/stat.h>

#include <cstring>

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (!strcmp(argv[i], "--full"))
            full_mode = 1;
        else
            fprintf(stderr, "ostrevanglen: unknown argument %s (--full switches on the full mode)\n", argv[i]);
    }
    // From a pipe or a terminal, the full-mode drivers read the descriptor itself once the console
    // hands over: nothing may wait unread in a stream buffer then.
    struct stat status;
    if (fstat(0, &status) == 0 && !S_ISREG(status.st_mode)) setvbuf(stdin, nullptr, _IONBF, 0);
    ConsoleLoop();
}
