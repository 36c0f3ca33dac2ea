// tools/match/protocol.cpp: speaking xboard and UCI to an engine: start-up, options, a new game,
// and what its lines mean.
#include "tools/match/match.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Speaks to one engine process in xboard or UCI, the configured protocol choosing the branch.
// LaunchEngine starts the process and runs the handshake, which records on the Engine what it
// announced: ping, setboard, usermove, variants, option names. Later calls rely on that record, so
// options and new games must come after the launch. The launch and new-game steps return -1 for
// success, or else a fault or setup error with its reason in why. Traffic goes through SendLine
// and ReadEngineLine, which copy it to the game log, and ClassifyLine and ReadThinking turn the
// engine's lines into meanings.
const char* const fault_names[FAULT_KINDS] = {"illegal move", "refused move", "crash", "hang", "time", "false claim"};

// An xboard engine that does not say done=1 has this long to announce its features.
static const int64_t FEATURE_WAIT_US = 2000000;
// A done=0 feature restarts the start-up deadline at this length, counted from the moment that
// line is handled.
static const int64_t DONE_WAIT_US = 30000000;
static const int64_t ANSWER_WAIT_US = 30000000;
// An engine without ping has said what it had to say once it has been silent this long.
static const int64_t QUIET_US = 300000;
// An engine whose output has ended is given this long to be seen dead.
static const int64_t EXIT_WAIT_US = 1000000;

// Does nothing without a log or an open descriptor, so callers need not check. The first write
// failure is kept in log->error, and while it is set further lines are dropped.
void LogText(GameLog* log, const char* format, ...) {
    if (!log || log->fd < 0) return;
    char text[8192];
    int length = snprintf(text, sizeof(text), "[%9.3f] ", double(NowUs() - log->start_us) / 1e6);
    va_list args;
    va_start(args, format);
    // The size passed is one short of the space left, which keeps a byte free for the newline.
    const int body = vsnprintf(text + length, sizeof(text) - size_t(length) - 1, format, args);
    va_end(args);
    length = body < 0 ? length : length + body;
    // vsnprintf returns the length the text wanted, not what fitted. Without this cap an overlong
    // line would put the newline beyond the buffer; with it, the newline lands at index 8190 at
    // the latest.
    if (length > int(sizeof(text)) - 2) length = int(sizeof(text)) - 2;
    text[length++] = '\n';
    // One write a line: the engines' error output lands in the same file between whole lines.
    for (int written = 0; written < length && log->error == 0;) {
        // A short write resumes from where it stopped, and an interrupted one is simply tried
        // again.
        const ssize_t n = write(log->fd, text + written, size_t(length - written));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            log->error = n < 0 ? errno : EIO;
        else
            written += int(n);
    }
}

void SendLine(Engine* engine, const std::string& text) {
    LogText(engine->log, "> %s: %s", engine->name.c_str(), text.c_str());
    // A failed write is only logged, not returned. Callers learn of a dead engine from the next
    // read.
    if (!WriteText(&engine->process, text + "\n")) LogText(engine->log, "! %s stopped reading", engine->name.c_str());
}

int ReadEngineLine(Engine* engine, int64_t deadline_us, std::string* line) {
    const int status = ReadLine(&engine->process, deadline_us, line);
    if (status == READ_LINE) LogText(engine->log, "< %s: %s", engine->name.c_str(), line->c_str());
    return status;
}

// rfind with position 0 can match only at the start, so the rest of the text is not searched.
static bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// The line's first word is this one: "bestmoves e2e4" is not "bestmove".
static bool StartsWithWord(const std::string& text, const char* word) {
    const size_t length = strlen(word);
    return StartsWith(text, word) && (text.size() == length || text[length] == ' ' || text[length] == '\t');
}

static std::string Trim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    // An all-blank text has no first character to cut from, and substr would throw on npos.
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Splits a line such as: feature ping=1 myname="A B" done=1 into (ping, 1), (myname, A B), (done,
// 1), in the order written. Quotes are dropped and protect spaces. A quote that is never closed
// takes the rest of the line.
std::vector<std::pair<std::string, std::string>> ParseFeatures(const std::string& line) {
    std::vector<std::pair<std::string, std::string>> features;
    size_t at = StartsWith(line, "feature") ? 7 : 0;
    while (at < line.size()) {
        while (at < line.size() && line[at] == ' ') ++at;
        const size_t equals = line.find('=', at);
        // Text with no further equals sign ends the parse; the pairs found so far are still
        // returned.
        if (at >= line.size() || equals == std::string::npos) break;
        const std::string key = line.substr(at, equals - at);
        std::string value;
        at = equals + 1;
        if (at < line.size() && line[at] == '"') {
            const size_t close = line.find('"', at + 1);
            value = line.substr(at + 1, close == std::string::npos ? std::string::npos : close - at - 1);
            at = close == std::string::npos ? line.size() : close + 1;
        } else {
            const size_t space = line.find(' ', at);
            value = line.substr(at, space == std::string::npos ? std::string::npos : space - at);
            at = space == std::string::npos ? line.size() : space;
        }
        features.emplace_back(key, value);
    }
    return features;
}

// Gives the bare name by which an option is set. UCI: "option name Hash type spin default 16"
// gives "Hash". xboard: "Hash Size -spin 16 1 1024" gives "Hash Size".
std::string OptionName(const std::string& description, bool uci) {
    if (uci) {
        const size_t name = description.find(" name ");
        if (name == std::string::npos) return "";
        const size_t type = description.find(" type ", name);
        return Trim(description.substr(name + 6, type == std::string::npos ? std::string::npos : type - name - 6));
    }
    static const char* const kinds[] = {"check", "spin", "combo", "button", "save", "reset", "string", "file", "path", "slider"};
    // A name may itself contain " -", so the cut is made only where a known kind follows: "Foo
    // -bar -check 1" gives "Foo -bar".
    for (size_t at = description.find(" -"); at != std::string::npos; at = description.find(" -", at + 1))
        for (const char* kind : kinds)
            if (description.compare(at + 2, strlen(kind), kind) == 0) return Trim(description.substr(0, at));
    return Trim(description);
}

// Compares whole items with the blanks around them removed, so "normal, knightmate" has knightmate
// but a longer name that merely contains it does not match.
static bool ListHas(const std::string& list, const std::string& word) {
    size_t at = 0;
    while (at <= list.size()) {
        const size_t comma = list.find(',', at);
        if (Trim(list.substr(at, comma == std::string::npos ? std::string::npos : comma - at)) == word) return true;
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    return false;
}

// The end of input or a time-out, as the fault it is.
static int Silence(Engine* engine, int status, const char* waiting_for, std::string* why) {
    // A read can time out just as the process dies, so the exit is checked as well, or a crash
    // would be reported as a hang. The wait that follows gives ExitText an exit to describe.
    if (status == READ_END || HasExited(&engine->process)) {
        WaitForExit(&engine->process, EXIT_WAIT_US);
        *why = engine->name + " died while " + waiting_for + " (" + ExitText(engine->process) + ")";
        return FAULT_CRASH;
    }
    *why = engine->name + " did not answer while " + waiting_for;
    return FAULT_HANG;
}

static int StartXboard(Engine* engine, std::string* why) {
    SendLine(engine, "xboard");
    SendLine(engine, "protover 2");
    int64_t deadline = NowUs() + FEATURE_WAIT_US;
    for (std::string line;;) {
        const int status = ReadEngineLine(engine, deadline, &line);
        // Running out of time is no fault here: an engine may announce nothing, and start-up goes
        // on with whatever has been gathered.
        if (status == READ_TIMEOUT) break;
        if (status == READ_END) return Silence(engine, status, "announcing its features", why);
        if (!StartsWith(line, "feature ")) continue;
        // Acted on only after the whole line is handled, so features written after done=1 on the
        // same line still count.
        bool done = false;
        for (const auto& [key, value] : ParseFeatures(line)) {
            // Moves go in coordinates: an engine that asks for SAN is told no.
            const bool refused = key == "san" && value == "1";
            // Each feature gets its own answer, and names not known below are accepted too.
            SendLine(engine, (refused ? "rejected " : "accepted ") + key);
            if (key == "ping") engine->ping = value == "1";
            else if (key == "setboard") engine->setboard = value == "1";
            else if (key == "usermove") engine->usermove = value == "1";
            else if (key == "myname") engine->myname = value;
            else if (key == "variants") engine->variants = value;
            else if (key == "option") engine->option_names.push_back(OptionName(value, false));
            else if (key == "done" && value == "0") deadline = NowUs() + DONE_WAIT_US;
            else if (key == "done") done = true;
        }
        if (done) break;
    }
    // Only an announced list can rule an engine out; one that names no variants is let through.
    if (!engine->variants.empty() && !ListHas(engine->variants, "knightmate")) {
        *why = engine->name + " does not list knightmate among its variants";
        return SETUP_ERROR;
    }
    return -1;
}

static int StartUci(Engine* engine, std::string* why) {
    SendLine(engine, "uci");
    const int64_t deadline = NowUs() + ANSWER_WAIT_US;
    for (std::string line;;) {
        const int status = ReadEngineLine(engine, deadline, &line);
        // Unlike the xboard start, a time-out is a fault here, because uciok is required to end
        // the handshake.
        if (status != READ_LINE) return Silence(engine, status, "waiting for uciok", why);
        if (line == "uciok") break;
        if (StartsWith(line, "id name ")) engine->myname = Trim(line.substr(8));
        if (!StartsWith(line, "option ")) continue;
        const std::string name = OptionName(line, true);
        engine->option_names.push_back(name);
        if (name != "UCI_Variant") continue;
        engine->has_uci_variant = true;
        // The added space lets the search match "var knightmate" at the very end of the line while
        // still demanding a whole word.
        engine->uci_knightmate = (line + " ").find(" var knightmate ") != std::string::npos;
    }
    if (engine->has_uci_variant && !engine->uci_knightmate) {
        *why = engine->name + " offers no knightmate for UCI_Variant";
        return SETUP_ERROR;
    }
    // An engine without a UCI_Variant option is accepted as it is and is sent no variant.
    if (engine->has_uci_variant) SendLine(engine, "setoption name UCI_Variant value knightmate");
    return -1;
}

// Any protocol setting other than exactly "uci" is handled as xboard.
bool IsUci(const Engine& engine) { return engine.config->protocol == "uci"; }

int LaunchEngine(Engine* engine, int error_fd, std::string* why) {
    const EngineConfig& config = *engine->config;
    if (!StartProcess(&engine->process, config.path, config.args, config.directory, error_fd)) {
        *why = "could not start " + config.path;
        return SETUP_ERROR;
    }
    return IsUci(*engine) ? StartUci(engine, why) : StartXboard(engine, why);
}

// Launches with the engine's error output sent to /dev/null. On success the engine is left running
// for the caller to quit; on failure it is stopped here and the reason is printed.
bool LaunchQuietly(Engine* engine) {
    const int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    std::string why;
    const int fault = LaunchEngine(engine, null_fd, &why);
    if (null_fd >= 0) close(null_fd);
    if (fault < 0) return true;
    QuitEngine(engine);
    fprintf(stderr, "%s\n", why.c_str());
    return false;
}

// Names must match the announced ones exactly, case included. The warnings list may be null, which
// drops the messages but changes nothing in what is sent.
void SetEngineOptions(Engine* engine, std::vector<std::string>* warnings) {
    for (const auto& [name, value] : engine->config->options) {
        bool offered = false;
        for (const std::string& known : engine->option_names) offered |= known == name;
        if (!offered && IsUci(*engine)) {
            if (warnings) warnings->push_back(engine->name + " offers no option \"" + name + "\"; it is not set");
            continue;
        }
        // An xboard engine may keep options out of its dialog and still take them by name.
        if (!offered && warnings)
            warnings->push_back(engine->name + " lists no option \"" + name + "\"; it is sent anyway");
        // An empty value leaves out the value part altogether, the form for a button: "setoption
        // name X" or "option X".
        if (IsUci(*engine)) SendLine(engine, "setoption name " + name + (value.empty() ? "" : " value " + value));
        else SendLine(engine, "option " + name + (value.empty() ? "" : "=" + value));
    }
}

// The move as this engine reads it, remembered so that an error naming it reads as a refusal.
static void SendMove(Engine* engine, uint32_t move) {
    const std::string text = CoordinateText(move, engine->config->promotion_letter);
    // Kept without the usermove prefix; ClassifyLine tries both forms when an error quotes the
    // move.
    engine->sent_moves.push_back(text);
    SendLine(engine, (engine->usermove ? "usermove " : "") + text);
}

int NewEngineGame(Engine* engine, const TimeControl& control, const Opening* opening, std::string* why) {
    std::vector<std::string> lines;
    // For UCI the opening is not sent here; this branch only announces the game and waits for
    // readyok.
    if (IsUci(*engine)) {
        SendLine(engine, "ucinewgame");
        if (Synchronise(engine, ANSWER_WAIT_US, &lines)) return -1;
        // Synchronise reports only failure, so the state of the process's output descriptor
        // decides between a crash and a hang.
        return Silence(engine, engine->process.from < 0 ? READ_END : READ_TIMEOUT, "starting a new game", why);
    }
    // The order matters: "new" puts an xboard engine back to its defaults and takes it out of
    // force mode, so the variant, the level and "force" must follow it. "easy" turns off thinking
    // on the opponent's time, and "post" turns on the lines ReadThinking reads.
    SendLine(engine, "new");
    SendLine(engine, "variant knightmate");
    SendLine(engine, "easy");
    SendLine(engine, "post");
    std::string level = XboardLevel(control);
    // The level may be several commands, each ended by a newline and sent as its own line. Text
    // after the last newline would not be sent.
    for (size_t end; (end = level.find('\n')) != std::string::npos; level.erase(0, end + 1))
        SendLine(engine, level.substr(0, end));
    // In force mode the engine takes moves for both sides without replying, so it does not start
    // playing in the middle of the opening.
    SendLine(engine, "force");
    if (opening && !IsInitialPosition(opening->start)) {
        if (!engine->setboard) {
            *why = engine->name + " cannot be given a position (no setboard): write the opening as moves from startpos";
            return SETUP_ERROR;
        }
        SendLine(engine, "setboard " + WriteFen(opening->start, engine->config->fen_commoner));
    }
    if (opening)
        for (const uint32_t move : opening->moves) SendMove(engine, move);
    // With no ping there is no answer to wait for, so success is returned at once and a refused
    // opening move is not noticed here.
    if (!engine->ping) return -1;
    if (!Synchronise(engine, ANSWER_WAIT_US, &lines))
        return Silence(engine, engine->process.from < 0 ? READ_END : READ_TIMEOUT, "setting up the game", why);
    // The lines that came before the pong answer the set-up commands, so a refusal among them
    // concerns the opening.
    for (const std::string& line : lines) {
        std::string argument;
        if (ClassifyLine(*engine, line, &argument) == SAID_REFUSAL) {
            *why = engine->name + " refused a move of the opening: " + line;
            return FAULT_REFUSED;
        }
    }
    return -1;
}

void SendEngineMove(Engine* engine, uint32_t move) { SendMove(engine, move); }

// Sorts one engine line into a SAID_ kind. The argument is the move, the pong's number, the whole
// result claim or the text after an error's colon, and is empty for the other kinds.
int ClassifyLine(const Engine& engine, const std::string& line, std::string* argument) {
    argument->clear();
    if (IsUci(engine)) {
        if (StartsWithWord(line, "bestmove")) {
            // "bestmove e2e4 ponder e7e5" yields just e2e4.
            const std::string rest = Trim(line.substr(8));
            *argument = rest.substr(0, rest.find_first_of(" \t"));
            return SAID_MOVE;
        }
        return line == "readyok" ? SAID_PONG : SAID_OTHER;
    }
    if (StartsWithWord(line, "move")) {
        *argument = Trim(line.substr(4));
        return SAID_MOVE;
    }
    if (StartsWith(line, "1-0") || StartsWith(line, "0-1") || StartsWith(line, "1/2-1/2")) {
        *argument = line;
        return SAID_CLAIM;
    }
    if (StartsWithWord(line, "resign")) return SAID_RESIGN;
    if (StartsWith(line, "offer draw")) return SAID_DRAW_OFFER;
    if (StartsWithWord(line, "pong")) {
        *argument = Trim(line.substr(4));
        return SAID_PONG;
    }
    // "Illegal move: e2e4", "Illegal move (reason): e2e4", "Error (reason): e2e4": the word after the colon.
    const bool refusal = StartsWith(line, "Illegal move"), error = StartsWith(line, "Error");
    if (!refusal && !error) return SAID_OTHER;
    // The last colon is used, so one inside the bracketed reason does not cut the move short.
    const size_t colon = line.rfind(':');
    *argument = colon == std::string::npos ? "" : Trim(line.substr(colon + 1));
    if (refusal) return SAID_REFUSAL;
    // A plain "Error" counts as a refusal only if it quotes a move sent to this engine. An error
    // about some other command stays SAID_ERROR.
    for (const std::string& sent : engine.sent_moves)
        if (sent == *argument || "usermove " + sent == *argument) return SAID_REFUSAL;
    return SAID_ERROR;
}

// Accepts only a whole word, so "12a" fails, and leaves the value untouched on failure. The limits
// keep the result within an int, and errno must be cleared first because strtol sets it only on
// overflow.
static bool ReadInteger(const std::string& word, int* value) {
    char* end = nullptr;
    errno = 0;
    const long parsed = strtol(word.c_str(), &end, 10);
    if (word.empty() || *end || errno || parsed < -1000000000 || parsed > 1000000000) return false;
    *value = int(parsed);
    return true;
}

// UCI: "info depth 17 ... score cp 31 ..." (a bound is not the search's answer); xboard: "ply score
// time nodes pv", the score in centipawns.
bool ReadThinking(const Engine& engine, const std::string& line, Thinking* thinking) {
    std::vector<std::string> words;
    for (size_t at = 0; (at = line.find_first_not_of(" \t", at)) != std::string::npos;) {
        const size_t end = line.find_first_of(" \t", at);
        words.push_back(line.substr(at, end == std::string::npos ? std::string::npos : end - at));
        at = end;
    }
    // Filled separately and copied out only on success, so a rejected line leaves the caller's
    // last thinking intact.
    Thinking read;
    if (!IsUci(engine)) {
        // "12. 31 150 48213 e2e4" reads as depth 12, score 31. Time and nodes are only checked to
        // be numbers, which keeps other output from passing as thinking.
        if (words.size() < 4) return false;
        std::string ply = words[0];
        while (!ply.empty() && strchr(".&", ply.back())) ply.pop_back();  // some engines mark the depth
        int time = 0, nodes = 0;
        if (!ReadInteger(ply, &read.depth) || !ReadInteger(words[1], &read.score) || !ReadInteger(words[2], &time))
            return false;
        // Node counts can outgrow ReadInteger's limit, so all the digits are checked but only the
        // first nine are parsed.
        if (words[3].find_first_not_of("0123456789") != std::string::npos ||
            !ReadInteger(words[3].substr(0, 9), &nodes))
            return false;
        read.scored = true;
        *thinking = read;
        return true;
    }
    if (words.empty() || words[0] != "info") return false;
    for (size_t i = 1; i + 1 < words.size(); ++i) {
        // What follows "string" is free text that could contain words like score, so the whole
        // line is rejected.
        if (words[i] == "string") return false;
        if (words[i] == "depth" && !ReadInteger(words[i + 1], &read.depth)) return false;
        if (words[i] == "lowerbound" || words[i] == "upperbound") return false;
        if (words[i] != "score" || i + 2 >= words.size()) continue;
        if (words[i + 1] != "cp" && words[i + 1] != "mate") continue;
        if (!ReadInteger(words[i + 2], &read.score)) return false;
        // A mate score counts moves to mate, not centipawns, and must be kept apart from them.
        read.mate = words[i + 1] == "mate";
        read.scored = true;
    }
    // The loop stops before the last word, so a bound marker that ends the line has to be caught
    // here.
    if (words.back() == "lowerbound" || words.back() == "upperbound" || !read.scored) return false;
    *thinking = read;
    return true;
}

// Waits until the engine has dealt with everything sent so far, adding the other lines read on the
// way to lines, which is not cleared first. False means that the output ended or an expected
// answer did not come in time.
bool Synchronise(Engine* engine, int64_t timeout_us, std::vector<std::string>* lines) {
    const int64_t deadline = NowUs() + timeout_us;
    std::string expected;
    if (IsUci(*engine)) {
        SendLine(engine, "isready");
    } else if (engine->ping) {
        // Numbering the pings tells a late answer from the current one: after "ping 4", a leftover
        // "pong 3" is just another line.
        expected = std::to_string(++engine->pings);
        SendLine(engine, "ping " + expected);
    }
    const bool waits = IsUci(*engine) || engine->ping;
    for (std::string line, argument;;) {
        // Without an answer to wait for, the quiet period starts afresh with each line and
        // timeout_us plays no part.
        const int status = ReadEngineLine(engine, waits ? deadline : NowUs() + QUIET_US, &line);
        if (status == READ_END) return false;
        // Silence is success for an engine without ping and failure for one that owes an answer.
        if (status == READ_TIMEOUT) return !waits;
        if (ClassifyLine(*engine, line, &argument) == SAID_PONG && (IsUci(*engine) || argument == expected)) return true;
        lines->push_back(line);
    }
}

bool QuitEngine(Engine* engine) {
    // With no process there is nothing to stop, and that counts as success.
    if (engine->process.pid <= 0) return true;
    SendLine(engine, "quit");
    return StopProcess(&engine->process, 1000000);
}
