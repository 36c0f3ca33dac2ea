// book/output.cpp: the book file is written beside its final name and moved into place when the
// compiler is done, so that a compile cut short by a signal or a crash leaves the old book.
#include "book/book.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// The book while it is written, and the name it takes when complete; both empty while no book is
// written beside its name.
static char partial_name[PATH_MAX + 32] = "";
static char final_name[PATH_MAX] = "";

// The signals that end a run unless someone handles them: a book cut short by one must not stay.
static const int ending_signals[] = {SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGTERM, SIGXFSZ};
static const int ENDING_SIGNAL_COUNT = sizeof(ending_signals) / sizeof(ending_signals[0]);
static struct sigaction saved_actions[ENDING_SIGNAL_COUNT];
static int caught[ENDING_SIGNAL_COUNT];
static sigset_t saved_mask;

static void RemovePartialBook() {
    if (partial_name[0]) unlink(partial_name);
}

static void EndOnSignal(int signal_number) {
    RemovePartialBook();
    // The signal ends the run as it would have: it is delivered again once this handler returns.
    signal(signal_number, SIG_DFL);
    raise(signal_number);
}

// The name and the signal handlers change together, out of reach of the signals.
static void BlockEndingSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal_number : ending_signals) sigaddset(&set, signal_number);
    sigprocmask(SIG_BLOCK, &set, &saved_mask);
}

static void UnblockEndingSignals() { sigprocmask(SIG_SETMASK, &saved_mask, nullptr); }

// Only signals left at their default are caught: one that is ignored or handled ends nothing.
static void CatchEndingSignals() {
    static int exit_handler_registered = 0;
    if (!exit_handler_registered) exit_handler_registered = atexit(RemovePartialBook) == 0;
    struct sigaction action;
    memset(&action, 0, sizeof(action));
    action.sa_handler = EndOnSignal;
    sigemptyset(&action.sa_mask);
    for (int signal_number : ending_signals) sigaddset(&action.sa_mask, signal_number);
    for (int i = 0; i < ENDING_SIGNAL_COUNT; ++i) {
        caught[i] = sigaction(ending_signals[i], nullptr, &saved_actions[i]) == 0 &&
                    !(saved_actions[i].sa_flags & SA_SIGINFO) && saved_actions[i].sa_handler == SIG_DFL &&
                    sigaction(ending_signals[i], &action, nullptr) == 0;
    }
}

static void ReleaseEndingSignals() {
    for (int i = 0; i < ENDING_SIGNAL_COUNT; ++i)
        if (caught[i]) sigaction(ending_signals[i], &saved_actions[i], nullptr);
}

// A new file beside final_name with these permissions; 0 when the folder takes no new file.
static FILE* OpenBeside(mode_t mode) {
    if (snprintf(partial_name, sizeof(partial_name), "%s.partial-XXXXXX", final_name) >= int(sizeof(partial_name)))
        return nullptr;
    BlockEndingSignals();
    FILE* file = nullptr;
    const int descriptor = mkstemp(partial_name);
    if (descriptor >= 0) {
        if (fchmod(descriptor, mode) == 0) file = fdopen(descriptor, "wb");
        if (!file) {
            close(descriptor);
            unlink(partial_name);
        }
    }
    if (file)
        CatchEndingSignals();
    else
        partial_name[0] = 0;
    UnblockEndingSignals();
    return file;
}

FILE* OpenBookOutput(const char* name) {
    partial_name[0] = final_name[0] = 0;
    struct stat status;
    mode_t mode = 0;
    if (stat(name, &status) == 0) {
        // Replacing a file that has other names or another owner would part it from them: such a
        // file, and anything that is not a plain file (a device, a pipe), is written in place.
        if (S_ISREG(status.st_mode) && status.st_nlink == 1 && status.st_uid == geteuid()) {
            // Refused as opening it for writing would refuse it, before anything is written.
            const int descriptor = open(name, O_WRONLY);
            if (descriptor < 0) return nullptr;
            close(descriptor);
            // Beside the file itself, so that a symbolic link to it stays a link.
            if (!realpath(name, final_name)) final_name[0] = 0;
            mode = status.st_mode & 0777;
        }
    } else if (errno == ENOENT && lstat(name, &status) != 0 && strlen(name) < sizeof(final_name)) {
        // A new file, with the permissions fopen would give it. (A link to a missing file is
        // written in place: that creates the file it names.)
        strcpy(final_name, name);
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    if (final_name[0]) {
        if (FILE* file = OpenBeside(mode)) return file;
        final_name[0] = 0;
    }
    // Where no file can be made beside the name (a folder that takes no new file), the book is
    // written in place as it always was.
    return fopen(name, "wb");
}

int FinishBookOutput(FILE* file, const char* name, int written) {
    if (!final_name[0]) {
        if (fclose(file) != 0) written = 0;
        if (written) return 1;
        // A book cut short would read back as a smaller book; nobody may take it for the real one.
        // Only a plain file is removed: a device such as /dev/full stays where it is.
        struct stat status;
        if (stat(name, &status) == 0 && S_ISREG(status.st_mode) && remove(name) == 0)
            printf("Could not write the book file %s completely; it has been removed.\n", name);
        else
            printf("Could not write the book file %s completely.\n", name);
        return 0;
    }
    // Every byte is on the disk before the book takes the old one's place.
    if (fflush(file) != 0 || fsync(fileno(file)) != 0) written = 0;
    if (fclose(file) != 0) written = 0;
    BlockEndingSignals();
    if (written && rename(partial_name, final_name) != 0) written = 0;
    if (!written) unlink(partial_name);
    partial_name[0] = final_name[0] = 0;
    ReleaseEndingSignals();
    UnblockEndingSignals();
    if (!written) printf("Could not write the book file %s completely; it is left as it was.\n", name);
    return written;
}
