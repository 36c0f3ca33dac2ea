// frontend/xboard.cpp: the xboard protocol loop, which owns standard input and output once entered.
#include "board/board.h"
#include "frontend/frontend.h"
#include "search/search.h"

#include <cctype>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// A line longer than any interface sends is cut here; its tail is read and dropped, never taken
// for a command of its own.
static const int XBOARD_LINE_SIZE = 16384;
static char line[XBOARD_LINE_SIZE];
static char command[XBOARD_LINE_SIZE];
static int computer_side = BLACK;
static int level_moves = 0;
static const int VARIANT_NAME_SIZE = 100;

static int ClampToInt(long long value) { return value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : int(value); }

// A budget times a factor, held to the range of an int however large both are.
static int Scale(int value, double factor) {
    const double product = double(value) * factor;
    return product >= double(INT_MAX) ? INT_MAX : product <= double(INT_MIN) ? INT_MIN : int(product);
}

// The integer after the command word, as "%d" reads it; 0 when there is none, and then the
// variable keeps its value.
static const char* ReadNumber(const char* text, int* value) {
    char* end;
    const long long parsed = strtoll(text, &end, 10);
    if (end == text) return nullptr;
    *value = ClampToInt(parsed);
    return end;
}

static const char* Arguments() { return line + strspn(line, " \t") + strlen(command); }

// The depth a time budget in milliseconds affords.
static int DepthForBudget(int budget) {
    if (budget >= 180000) return 7;
    if (budget >= 16000) return 6;
    if (budget >= 5000) return 5;
    if (budget >= 3000) return 4;
    return 3;
}

static void StopPlaying() { computer_side = NO_COLOUR; }

static void ReportResult(GameResult result) {
    printf("%s", ResultLine(result));
    fflush(stdout);
}

static Move XboardChoice() {
    Think(xboard_reporter);
    return pv[0][0];
}

static const FrontEnd xboard_front_end = {
    JudgeGame,
    XboardChoice,
    [](Move move) {
        printf("move %s\n", MoveToText(move));
        fflush(stdout);
    },
    [] {
        printf("(no legal moves)\n");
        fflush(stdout);
        StopPlaying();
    },
    [] {
        // The game cannot go on: claim the draw and start over.
        printf("1/2-1/2 {Game line full}\n");
        fflush(stdout);
        NewGame(1);
        StopPlaying();
    },
    ReportResult,
    [] {
        NewGame(1);
        StopPlaying();
    },
};

static void UnknownCommand() {
    printf("Error (unknown command): %s\n", command);
    fflush(stdout);
}

static void UserMove() {
    if (strcspn(line, "\r\n") < 4) {
        UnknownCommand();
        return;
    }
    // The interface writes the commoner as m; n is read as the commoner too.
    switch (PlayTypedMove(TextToSquare(line), TextToSquare(line + 2), line[4] == 'm' ? 'n' : line[4], xboard_front_end)) {
        case MOVE_LINE_FULL:
            printf("Error (game line full): %s\n", command);
            fflush(stdout);
            break;
        case MOVE_NOT_LISTED:
        case MOVE_LEAVES_CHECK: UnknownCommand(); break;
        case MOVE_PLAYED: break;
    }
}

static void XboardProtover() {
    printf("feature time=1 myname=\"Ostrevanglen v%s\"\n", ENGINE_VERSION);
    printf("feature variants=\"normal,knightmate\" ics=1\n");
    fflush(stdout);
}

static void XboardVariant() {
    char name[VARIANT_NAME_SIZE] = {0};
    const char* text = Arguments();
    text += strspn(text, " \t\r\n");
    const size_t length = strcspn(text, " \t\r\n");
    memcpy(name, text, length < sizeof(name) - 1 ? length : sizeof(name) - 1);
    printf(strcmp(name, "knightmate") == 0 ? "[variant = knightmate]\n" : "unknown variant\n");
}

static void XboardTold() {
    printf("tellics kibitz %s\n", strlen(line) > 5 ? line + 5 : "");
    printf("tellics draw\n");
    fflush(stdout);
}

static void XboardNew() {
    NewGame(1);
    printf("tellics say Thanks for playing me!\n");
    fflush(stdout);
    computer_side = BLACK;
}

// The side to move changes in the same position; the game line starts afresh here.
static void SetSideToMove(int side) {
    side_to_move = side;
    hply = 0;
    FinishSetup();
    computer_side = side ^ 1;
}

static void XboardSt() {
    // Without a number the limits stay: scaling the old budget again would make it days long.
    int seconds = 0;
    if (!ReadNumber(Arguments(), &seconds)) return;
    max_time = Scale(seconds, 1000);
    max_depth = 10000;
    time_limited = 1;
}

static void XboardSd() {
    ReadNumber(Arguments(), &max_depth);
    // A search of no plies has no move to send, and the interface would wait for one for ever.
    if (max_depth < 1) max_depth = 1;
    max_time = 1000000;
    time_limited = max_depth > MAX_SEARCH_DEPTH;
}

static void XboardTime() {
    // The clock arrives in centiseconds; the budget is in milliseconds.
    ReadNumber(Arguments(), &max_time);
    max_time = Scale(max_time, 10);
    max_depth = DepthForBudget(max_time);
    time_limited = 0;
}

static void XboardLevel() {
    // Moves per control, then the base in minutes; an increment is not read.
    const char* rest = ReadNumber(Arguments(), &level_moves);
    if (rest) ReadNumber(rest, &max_time);
    max_time = Scale(max_time, 100.0 * level_moves);
    max_depth = DepthForBudget(max_time);
    time_limited = 0;
}

static void XboardHint() {
    if (!GameLineHasRoom()) return;
    Think(console_reporter);
    if (pv[0][0].id != 0) {
        printf("Hint: %s\n", MoveToText(pv[0][0]));
        fflush(stdout);
    }
}

static void XboardUndo() { TakeBackGameMove(); }

static void XboardRemove() {
    if (hply - first_record < 2) return;
    TakeBackGameMove();
    TakeBackGameMove();
}

static void Nothing() {}

struct XboardCommand {
    const char* word;
    void (*run)();
};
static const XboardCommand xboard_commands[] = {
    {"xboard", Nothing},
    {"protover", XboardProtover},
    {"variant", XboardVariant},
    {"told", XboardTold},
    {"ics", Nothing},
    {"new", XboardNew},
    {"quit", [] { EndRun(0); }},
    {"exit", [] { EndRun(0); }},
    {"force", [] { computer_side = NO_COLOUR; }},
    {"white", [] { SetSideToMove(WHITE); }},
    {"black", [] { SetSideToMove(BLACK); }},
    {"st", XboardSt},
    {"sd", XboardSd},
    {"time", XboardTime},
    {"level", XboardLevel},
    {"otim", Nothing},
    {"go", [] { computer_side = side_to_move; }},
    {"hint", XboardHint},
    {"undo", XboardUndo},
    {"remove", XboardRemove},
    {"post", Nothing},
    {"nopost", Nothing},
};

// One whole line; the end of input ends the run as "quit" does.
static void ReadCommand() {
    for (;;) {
        if (!fgets(line, sizeof(line), command_input)) EndRun(0);
        if (!strchr(line, '\n'))
            for (int c = fgetc(command_input); c != EOF && c != '\n'; c = fgetc(command_input)) {
            }
        const char* word = line + strspn(line, " \t");
        const size_t length = strcspn(word, " \t\r\n\v\f");
        if (length == 0) continue;  // a line with no word has nothing to act on
        memcpy(command, word, length);
        command[length] = 0;
        return;
    }
}

void XboardLoop() {
    NewGame(1);
    signal(SIGINT, SIG_IGN);
    printf("\n");
    computer_side = BLACK;
    commoner_promotion_letter = 'm';
    for (;;) {
        if (side_to_move == computer_side) {
            EngineTurn(xboard_front_end);
            continue;
        }
        ReadCommand();
        const XboardCommand* found = nullptr;
        for (const XboardCommand& entry : xboard_commands)
            if (!strcmp(command, entry.word)) found = &entry;
        if (found)
            found->run();
        else
            UserMove();
    }
}
