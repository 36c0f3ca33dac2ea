// frontend/console.cpp: the console loop, its commands and move entry.
#include "board/board.h"
#include "book/book.h"
#include "eval/eval.h"
#include "frontend/frontend.h"
#include "search/search.h"

#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// ReadWord and ReadInteger take every character from this stream, so pointing it elsewhere feeds
// the console from another source.
FILE* command_input = stdin;
// While null, EndRun exits the process; when set, it must point to a setjmp buffer whose function
// is still active.
jmp_buf* end_of_run = nullptr;
char console_token[TOKEN_SIZE];
char input_file_name[TOKEN_SIZE];
char output_file_name[TOKEN_SIZE];
// Keeps its last value when makebookpgn is given no integer.
int extract_ply = 0;
// The colour the engine plays; NO_COLOUR leaves both sides to the user. RunConsole compares it
// with side_to_move before each prompt.
static int computer_side = NO_COLOUR;

// Never returns, so the readers need no error path after calling it at the end of input. Through
// end_of_run the waiting setjmp yields 1 and the status is dropped.
void EndRun(int status) {
    if (end_of_run) longjmp(*end_of_run, 1);
    exit(status);
}
// Kept between commands: perft without a readable number repeats the last depth, 0 at first.
static int perft_depth = 0;

// One word as "%s" reads it. A longer word keeps its first 255 characters and drops the rest, and
// the end of input ends the run as "quit" does.
static void ReadWord(char* buffer) {
    int c;
    while ((c = fgetc(command_input)) != EOF && isspace(c)) {
    }
    if (c == EOF) EndRun(0);
    // Clearing the whole buffer ends the word with a zero at any length and lets EnterMove read
    // token[4] as 0 after a four-letter move.
    memset(buffer, 0, TOKEN_SIZE);
    int length = 0;
    for (; c != EOF && !isspace(c); c = fgetc(command_input))
        if (length < TOKEN_SIZE - 1) buffer[length++] = char(c);
    // The character that ended the word goes back, so the next reader starts right behind the
    // word.
    if (c != EOF) ungetc(c, command_input);
}

// An integer as "%i" reads it: decimal, octal after a 0, hexadecimal after 0x. The value is left
// alone when no integer stands there; digits beyond any int saturate.
static void ReadInteger(int* value) {
    int c;
    while ((c = fgetc(command_input)) != EOF && isspace(c)) {
    }
    if (c == EOF) EndRun(0);
    char digits[72];
    int length = 0;
    auto keep = [&](int ch) {
        // The cap of 70 characters leaves room for the closing zero in digits; further digits are
        // still consumed from the input but not kept.
        if (length < 70) digits[length++] = char(ch);
    };
    if (c == '+' || c == '-') {
        keep(c);
        c = fgetc(command_input);
    }
    // The first digit picks the set of digits accepted: 0x1F is read whole as 31 and 010 as 8,
    // while 09 gives 0 and leaves the 9 in the input for the next read.
    if (c == '0') {
        keep(c);
        c = fgetc(command_input);
        if (c == 'x' || c == 'X') {
            keep(c);
            for (c = fgetc(command_input); c != EOF && isxdigit(c); c = fgetc(command_input)) keep(c);
        } else {
            for (; c >= '0' && c <= '7'; c = fgetc(command_input)) keep(c);
        }
    } else {
        for (; c != EOF && isdigit(c); c = fgetc(command_input)) keep(c);
    }
    if (c != EOF) ungetc(c, command_input);
    digits[length] = 0;
    // Base 0 lets the prefix kept in digits decide between decimal, octal and hexadecimal.
    ParseInt(digits, value, 0);
}

// Reads text such as P@d4: the piece letter at index 0 and the square from index 2. An upper-case
// letter places a white piece, a lower-case one a black piece. Returns 1 once the piece stands and
// 0 after a syntax message, with the board untouched.
static int PlacePiece(char* text) {
    if (strnlen(text, 4) < 4 || !IsSquareText(text + 2)) {
        printf("Invalid syntax\n");
        return 0;
    }
    int colour = WHITE;
    if (text[0] >= 'a') {
        colour = BLACK;
        text[0] = char(toupper(static_cast<unsigned char>(text[0])));
    }
    // The search skips index 0, so the letter's distance from the start of piece_letters is a
    // piece code of at least 1.
    const char* letter = strchr(piece_letters + 1, text[0]);
    if (!text[0] || !letter) {
        printf("Invalid syntax\n");
        return 0;
    }
    board[TextToSquare(text + 2)] = {int8_t(letter - piece_letters), int8_t(colour)};
    // An edited board has no past: undo and the repetition count stop here.
    FinishSetup();
    return 1;
}

// Each line must fit 80 characters with its closing zero; a longer literal does not compile.
static const char help_lines[][80] = {
    "\nOSTREVANGLEN HELP\n",
    "-----------------\n",
    "Note: this is only a partial list. See source for advanced options.\n\n",
    "Command\t\t\t\tFunction\n",
    "new\t\t\t\tStart new game\n",
    "d\t\t\t\tDisplay board\n",
    "on\\off\t\t\t\tToggle computer player\n",
    "clear\t\t\t\tClears board\n",
    "nocastle\t\t\tVoids castle permissions\n",
    "undo\t\t\t\tTakes back last move\n",
    "bench\t\t\t\tLoads benchmark position\n",
    "load             \t\tLoads a FEN position\n",
    "exit\t\t\t\tQuits program\n",
    "\n",
    "Moves are entered in co-ordinant notation\n\n",
    "Example Move\t\t\tEffect\n",
    "d2d4\t\t\t\tMove piece at d2 to d4\n",
    "e1g1\t\t\t\tKingside castle for white\n",
    "e7e8r\t\t\t\tPawn promote to rook\n",
    "P@d4\t\t\t\tPuts a white pawn at d4\n\n",
};

// The move is read only after Think has returned, as the first move of the line the search left in
// pv.
static Move ConsoleChoice() {
    Think(console_reporter);
    return pv[0][0];
}
// Needed whenever the engine cannot move: with computer_side still equal to side_to_move,
// RunConsole would call EngineTurn again and again without reaching the prompt.
static void StopPlaying() { computer_side = NO_COLOUR; }
// The callbacks are matched by position, so their order must follow the fields of FrontEnd. The
// same set serves engine turns and typed moves.
static const FrontEnd console_front_end = {
    JudgeGame,
    ConsoleChoice,
    [](Move move) { printf("Computer's move: %s\n", MoveToText(move)); },
    [] {
        printf("(no legal moves)\n");
        StopPlaying();
    },
    [] {
        printf("The game line is full: the engine cannot move on in this game.\n");
        StopPlaying();
    },
    [](GameResult result) { printf("%s", ResultLine(result)); },
    [] {
        // The engine is switched off along with the reset, or it could start playing the new game
        // unasked.
        NewGame(1);
        StopPlaying();
    },
};

// Any word no command claimed lands here, so a mistyped command is handled as a move. Text not in
// coordinate form is parsed as SAN and overwritten in place with the parser's result, so one call
// below serves both notations.
static void EnterMove() {
    char* token = console_token;
    if (!IsCoordinateMove(token)) {
        char result[SAN_WORD_SIZE];
        ParseSanMove(token, result);
        memcpy(token, result, sizeof(result));
    }
    // The fifth character carries the promotion letter: r in e7e8r, 0 in d2d4.
    switch (PlayTypedMove(TextToSquare(token), TextToSquare(token + 2), token[4], console_front_end)) {
        case MOVE_NOT_LISTED: printf("Illegal Move\n"); break;
        case MOVE_LINE_FULL: printf("The game line is full: no more moves can be made in this game.\n"); break;
        case MOVE_LEAVES_CHECK: printf("That move would leave your king in check!\n"); break;
        case MOVE_PLAYED: break;
    }
}

// Takes the side to move now, so the engine moves as soon as the loop comes round.
static void CommandOn() { computer_side = side_to_move; }
static void CommandOff() { computer_side = NO_COLOUR; }
static void CommandZobrist() { printf("\nZobrist key: %" PRIu64 "\n", ComputeBoardKey()); }
static void CommandLoad() {
    printf("FEN position file: ");
    ReadWord(input_file_name);
    if (!LoadFenFile(input_file_name)) printf("\n\nFile Error!\n\n");
}
static void CommandQuit() { EndRun(0); }
static void CommandNew() { NewGame(1); }
static void CommandEval() { printf("Assessment: %i\n", Evaluate()); }
static void CommandPawnEval() {
    // EvaluatePawns reads the counts and ranks of the last scan, so the board must be scanned
    // first.
    ScanPawns();
    printf("Pawn structure assessment: %i\n", EvaluatePawns(side_to_move));
}
static void CommandSafe() { printf("King safety assessment: %i\n", RoyalSafety(side_to_move)); }
static void CommandMoveList(int legal_only) {
    GenerateMoves();
    PrintMoveList(legal_only);
}
static void CommandClear() {
    NewGame(1);
    ClearBoard();
    // The key is computed last, from the emptied board, since NewGame ran before the pieces were
    // removed.
    board_key = ComputeBoardKey();
}
static void CommandNoCastle() {
    castle_rights = 0;
    // The rights were changed by hand, so the position is finished again as after placing a piece.
    FinishSetup();
}
static void CommandUndo() { TakeBackGameMove(); }
static void CommandMakeBook() {
    printf("\nInput: ");
    ReadWord(input_file_name);
    printf("\nOutput: ");
    ReadWord(output_file_name);
    printf("\nExtract to ply: ");
    // A word typed instead of a number stays in the input and is read as the next command.
    ReadInteger(&extract_ply);
    printf(CompileBook(input_file_name, output_file_name, extract_ply) ? "\nFinished!\n\n"
                                                                         : "\nError in compilation!\n\n");
}
static void CommandPerft() {
    ReadInteger(&perft_depth);
    PerftDivide(perft_depth);
}
static void CommandHelp() {
    for (const char* line : help_lines) printf("%s", line);
}

enum Match { WHOLE_WORD, LOAD_PREFIX, CONTAINS_AT };
// The word is compared only for WHOLE_WORD entries; the other two kinds ignore it.
struct ConsoleCommand {
    const char* word;
    Match match;
    void (*run)();
};
// The order is the order of recognition: the first match wins.
static const ConsoleCommand console_commands[] = {
    {"on", WHOLE_WORD, CommandOn},
    {"off", WHOLE_WORD, CommandOff},
    {"zobrist", WHOLE_WORD, CommandZobrist},
    {"ttstats", WHOLE_WORD, PrintTableStats},
    {"clearstats", WHOLE_WORD, ClearStats},
    {"cleartable", WHOLE_WORD, ClearTable},
    {"cross", WHOLE_WORD, PrintTableDistribution},
    {"load", LOAD_PREFIX, CommandLoad},
    {"exit", WHOLE_WORD, CommandQuit},
    {"quit", WHOLE_WORD, CommandQuit},
    {"d", WHOLE_WORD, PrintBoard},
    {"bench", WHOLE_WORD, LoadBenchmark},
    {"new", WHOLE_WORD, CommandNew},
    {"eval", WHOLE_WORD, CommandEval},
    {"pawneval", WHOLE_WORD, CommandPawnEval},
    {"safe", WHOLE_WORD, CommandSafe},
    {"movegen", WHOLE_WORD, [] { CommandMoveList(0); }},
    {"legalgen", WHOLE_WORD, [] { CommandMoveList(1); }},
    {"clear", WHOLE_WORD, CommandClear},
    {"nocastle", WHOLE_WORD, CommandNoCastle},
    // The one place the mode chooses a front end; UCI is full mode whatever the switch says.
    {"xboard", WHOLE_WORD, [] { full_room.on ? FullXboardLoop(1) : XboardLoop(); }},
    {"uci", WHOLE_WORD,
     [] {
         printf("\n");
         UciLoop("uci");
     }},
    {"@", CONTAINS_AT, [] { PlacePiece(console_token); }},
    {"undo", WHOLE_WORD, CommandUndo},
    {"makebookpgn", WHOLE_WORD, CommandMakeBook},
    {"perft", WHOLE_WORD, CommandPerft},
    {"help", WHOLE_WORD, CommandHelp},
};

// Case counts, so New is not the command new. The prefix test accepts any word beginning with
// load, and the @ may stand anywhere in the word.
static int Matches(const ConsoleCommand& command, const char* word) {
    switch (command.match) {
        case LOAD_PREFIX: return !strncmp(word, "load", 4);
        case CONTAINS_AT: return strchr(word, '@') != nullptr;
        default: return !strcmp(word, command.word);
    }
}

static void Dispatch() {
    for (const ConsoleCommand& command : console_commands)
        if (Matches(command, console_token)) {
            command.run();
            return;
        }
    EnterMove();
}

static void ConsoleStart() {
    printf("\n");
    printf("OSTREVANGLEN-KM\n");
    printf("------------\n");
    printf("Version %s\n", ENGINE_VERSION);
    printf("%s Build\n", BUILD_DATE);
    printf("\nType help for commands\n");
    printf("\n");
    Initialise();
}

void ConsoleLoop() {
    ConsoleStart();
    RunConsole();
}

// Loops until EndRun leaves it. The engine's turn is checked before the prompt, so its reply comes
// before the next word is read.
void RunConsole() {
    computer_side = NO_COLOUR;
    for (;;) {
        if (side_to_move == computer_side) {
            EngineTurn(console_front_end);
            continue;
        }
        printf("Ostrevanglen> ");
        ReadWord(console_token);
        Dispatch();
    }
}
