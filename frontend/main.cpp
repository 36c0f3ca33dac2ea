// frontend/main.cpp: the entry point. The console loop runs the whole show; --full switches on the
// full mode, whose protocols and search go beyond the classic engine.
#include "frontend/frontend.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

static const char usage[] =
    "Usage: ostrevanglen [--full] [--help] [--version]\n"
    "  (none)     the classic engine: its console; the word xboard hands it to an xboard interface,\n"
    "             the word uci starts the UCI driver of full mode\n"
    "  --full     full mode: xboard protocol 2 after the word xboard, UCI otherwise\n"
    "  --help     this text\n"
    "  --version  the version\n";

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (!strcmp(argv[i], "--full")) {
            full_room.on = 1;
        } else if (!strcmp(argv[i], "--help")) {
            printf("%s", usage);
            return 0;
        } else if (!strcmp(argv[i], "--version")) {
            printf("Ostrevanglen %s\n", ENGINE_VERSION);
            return 0;
        } else {
            fprintf(stderr, "ostrevanglen: unknown argument %s\n%s", argv[i], usage);
            return 2;
        }
    }
    // From a pipe or a terminal, the full-mode drivers read the descriptor itself once the console
    // hands over: nothing may wait unread in a stream buffer then.
    struct stat status;
    if (fstat(0, &status) == 0 && !S_ISREG(status.st_mode)) setvbuf(stdin, nullptr, _IONBF, 0);
    if (full_room.on) FullModeLoop();
    ConsoleLoop();
}
