// tools/match/game.cpp: one game between two engine processes, refereed move by move.
#include "tools/match/match.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

// An engine that claims before it moves has this long to send the move the claim is about.
static const int64_t CLAIM_GRACE_US = 1000000;
// How long an engine has, once it has heard the result, to finish what it is still writing.
static const int64_t END_WAIT_US = 5000000;
static const int64_t SYNC_AFTER_MOVE_US = 10000000;
// How long an engine whose output has ended is given to exit, so that its exit status can go into
// the report.
static const int64_t EXIT_WAIT_US = 1000000;

// The state of one game, handed to each step. The record and settings are only pointed to and must
// outlive the table. Engines are indexed by their number in the match, clocks by colour; engine_of
// leads from a colour to an engine, and faults are recorded under the engine's number.
struct Table {
    GameRecord* record;
    const MatchSettings* settings;
    GameLog log;
    Engine engines[2];
    int engine_of[2];  // by colour
    Clock clocks[2];   // by colour
};

static const char* ColourName(int colour) { return colour == WHITE ? "White" : "Black"; }

// The control of the side's engine: the match's, or the clock of its own it was given.
static const TimeControl& ControlOf(const Table& table, int colour) {
    return table.engines[table.engine_of[colour]].config->control;
}

// Serves both as the result of a forfeit and as the test for a claim by which an engine concedes.
static int LossFor(int colour) { return colour == WHITE ? BLACK_WINS : WHITE_WINS; }

// A termination that is not empty is what marks the game as over: PlayGame's loop and the steps of
// a turn test it. A second call would overwrite the first result, so callers look before they go
// on.
static void Finish(Table& table, int outcome, const std::string& reason, const char* termination) {
    GameRecord& record = *table.record;
    record.outcome = outcome;
    record.reason = reason;
    record.termination = termination;
    LogText(&table.log, "= %s {%s} (%s)", OutcomeText(outcome), reason.c_str(), termination);
}

// Records the fault but leaves the result alone, which lets EndGame add faults to a game already
// decided.
static void AddFault(Table& table, int engine, int kind, const std::string& text) {
    table.record->faults.push_back({kind, engine, text});
    LogText(&table.log, "FAULT (%s): %s", fault_names[kind], text.c_str());
}

static const char* TerminationOf(int kind) {
    switch (kind) {
        case FAULT_TIME: return "time forfeit";
        case FAULT_CRASH:
        case FAULT_HANG: return "abandoned";
        default: return "rules infraction";
    }
}

// A fault that ends the game: the colour at fault loses.
static void Forfeit(Table& table, int colour, int kind, const std::string& text, const std::string& reason) {
    AddFault(table, table.engine_of[colour], kind, text);
    Finish(table, LossFor(colour), reason, TerminationOf(kind));
}

// The outcome a result line claims, as "1-0 {White mates}" writes it.
static int ClaimedOutcome(const std::string& claim) {
    // Only the start of the text counts, and whatever begins with neither win is taken as a draw.
    if (claim.rfind("1-0", 0) == 0) return WHITE_WINS;
    if (claim.rfind("0-1", 0) == 0) return BLACK_WINS;
    return DRAWN;
}

// The game as it stood after its first plies moves.
static GameLine LineAt(const GameLine& line, size_t plies) {
    // Positions are not stepped back; an earlier one is reached by replaying the moves from the
    // start, so Judge also sees the history that led to it.
    if (plies >= line.moves.size()) return line;
    GameLine earlier;
    StartLine(&earlier, line.start);
    for (size_t i = 0; i < plies; ++i) PlayLine(&earlier, line.moves[i]);
    return earlier;
}

// Judges a claim against the position after the first plies moves; answers whether it stands.
static bool ClaimHolds(Table& table, int colour, const std::string& claim, size_t plies) {
    const Verdict verdict = Judge(LineAt(table.record->line, plies));
    // The game must be over at that point with the very outcome claimed: a draw claimed while
    // Judge answers NOT_OVER is false. The claim is recorded either way, and ending the game is
    // left to the caller.
    const bool holds = verdict.outcome != NOT_OVER && verdict.outcome == ClaimedOutcome(claim);
    const Engine& engine = table.engines[table.engine_of[colour]];
    table.record->claims.push_back("ply " + std::to_string(plies) + " " + engine.name + ": " + claim +
                                   (holds ? "" : " (false)"));
    LogText(&table.log, "= claim by %s after ply %zu: %s (%s)", engine.name.c_str(), plies, claim.c_str(),
            holds ? "holds" : "false");
    return holds;
}

// What the engine has written since it was last read, without waiting for more.
static std::vector<std::string> Pending(Engine* engine) {
    std::vector<std::string> lines;
    // The current time as the deadline takes only what is already there. The end of the output
    // stops the loop just as a timeout does, so a crash is left for a later check to find.
    for (std::string line; ReadEngineLine(engine, NowUs(), &line) == READ_LINE;) lines.push_back(line);
    return lines;
}

// Lines an engine wrote after its own move, about the position after the first plies moves: a
// resignation, or a claim, which ends the game when it is false. A claim to have lost resigns.
static void AfterMoveLines(Table& table, int colour, const std::vector<std::string>& lines, size_t plies) {
    Engine& engine = table.engines[table.engine_of[colour]];
    const std::string side = ColourName(colour);
    for (const std::string& line : lines) {
        // The first line that ends the game settles it; later ones must not replace its result.
        if (!table.record->termination.empty()) return;
        std::string argument;
        const int said = ClassifyLine(engine, line, &argument);
        // White writing "0-1" claims BLACK_WINS, which is LossFor(WHITE), and so resigns. A claim
        // that holds does nothing here, as PlayGame judges the position itself before the next
        // turn.
        if (said == SAID_RESIGN || (said == SAID_CLAIM && ClaimedOutcome(argument) == LossFor(colour)))
            Finish(table, LossFor(colour), side + " resigns", "normal");
        else if (said == SAID_CLAIM && !ClaimHolds(table, colour, argument, plies))
            Forfeit(table, colour, FAULT_CLAIM, engine.name + " claimed falsely: " + argument, side + " claims falsely");
        else if (said == SAID_REFUSAL)
            Forfeit(table, colour, FAULT_REFUSED, engine.name + " refused a legal move: " + line,
                    side + " refuses a legal move");
    }
}

static void StartEngines(Table& table, int error_fd, const Opening* opening) {
    // White's engine is started first, and if that ends the game Black's is not launched at all;
    // EndGame knows such an engine by its missing process id.
    for (int colour = WHITE; colour <= BLACK && table.record->termination.empty(); ++colour) {
        Engine& engine = table.engines[table.engine_of[colour]];
        std::string why;
        int fault = LaunchEngine(&engine, error_fd, &why);
        // A negative value means no fault so far; only then are the options and the new game sent.
        if (fault < 0) {
            SetEngineOptions(&engine, nullptr);
            fault = NewEngineGame(&engine, ControlOf(table, colour), opening, &why);
        }
        const std::string side = ColourName(colour);
        // A setup error is not held against either engine: the game ends without a result and
        // without a fault.
        if (fault == SETUP_ERROR) Finish(table, NOT_OVER, why, "abandoned");
        else if (fault == FAULT_REFUSED) Forfeit(table, colour, fault, why, side + " refuses a move of the opening");
        else if (fault >= 0) Forfeit(table, colour, fault, why, side + (fault == FAULT_CRASH ? " crashes" : " hangs"));
        // Remembered so that EndGame stops this engine outright instead of waiting for it to
        // answer.
        engine.hung = fault == FAULT_HANG;
    }
}

// The engine's turn is announced: the clocks and either "go" or the opponent's last move.
static void SendTurn(Table& table, int colour) {
    Engine& engine = table.engines[table.engine_of[colour]];
    const GameLine& line = table.record->line;
    // A UCI engine gets the whole game afresh each turn, so Forward has nothing to keep for it. An
    // xboard engine follows the game move by move.
    if (IsUci(engine)) {
        std::string position = IsInitialPosition(line.start)
                                   ? "position startpos"
                                   : "position fen " + WriteFen(line.start, engine.config->fen_commoner);
        if (!line.moves.empty()) position += " moves";
        for (const uint32_t move : line.moves) position += " " + CoordinateText(move, engine.config->promotion_letter);
        SendLine(&engine, position);
        const TimeControl controls[2] = {ControlOf(table, WHITE), ControlOf(table, BLACK)};
        SendLine(&engine, UciGo(controls, table.clocks[WHITE], table.clocks[BLACK], colour));
        return;
    }
    // The clocks go ahead of the move or "go", because either of those sets the engine thinking.
    if (HasClock(ControlOf(table, colour))) {
        const std::string clocks = XboardClocks(table.clocks[colour], table.clocks[colour ^ 1]);
        SendLine(&engine, clocks.substr(0, clocks.find('\n')));
        // Takes the second line without its newline: "time 500\notim 600\n" has 18 characters with
        // the first newline at 8, so 18 - 8 - 2 = 8 characters remain, "otim 600".
        SendLine(&engine, clocks.substr(clocks.find('\n') + 1, clocks.size() - clocks.find('\n') - 2));
    }
    // "go" is needed once, to take the engine out of force mode; from then on the opponent's move
    // is itself the signal to answer.
    if (!engine.playing) {
        SendLine(&engine, "go");
        engine.playing = true;
    } else {
        SendEngineMove(&engine, engine.pending_move);
        // Cleared once delivered, since EndGame sends a move that is still pending.
        engine.pending_move = 0;
    }
}

// An engine that is not yet playing follows the game in force mode; one that is gets the move with its turn.
static void Forward(Table& table, int colour, uint32_t move) {
    Engine& engine = table.engines[table.engine_of[colour]];
    if (IsUci(engine)) return;
    // Held back because sending it now would start the engine's search before it had its new
    // clocks.
    if (engine.playing) engine.pending_move = move;
    else SendEngineMove(&engine, move);
}

// One move of the side to move, from announcing the turn to the referee's check.
static void PlayTurn(Table& table) {
    GameRecord& record = *table.record;
    // Taken before the move is played, since PlayLine passes the turn to the other side and
    // everything below still speaks of the mover.
    const int colour = record.line.position.side;
    Engine& engine = table.engines[table.engine_of[colour]];
    const std::string side = ColourName(colour);
    Clock& clock = table.clocks[colour];
    // Whatever came in late is about the position after the engine's own last move.
    AfterMoveLines(table, colour, Pending(&engine), engine.moved_at < 0 ? record.line.moves.size() : engine.moved_at);
    if (!record.termination.empty()) return;
    SendTurn(table, colour);
    // Timing starts once the turn has been sent, so the time taken to write it is not charged to
    // the engine.
    const int64_t start = NowUs();
    const TimeControl& control = ControlOf(table, colour);
    // Fixed once for the turn: a stream of thinking lines does not put it off.
    const int64_t deadline = start + HangLimitUs(control, clock, table.settings->hang_grace_us);
    std::string claim, move_text;
    MoveNote note;
    note.played = true;
    int64_t claim_deadline = 0;
    for (std::string line, argument; move_text.empty();) {
        // Once a claim is waiting, its short grace replaces the deadline for the move.
        const int status = ReadEngineLine(&engine, claim.empty() ? deadline : claim_deadline, &line);
        // No move followed the claim, so it is held against the position on the board, which
        // PlayGame found not to be over before this turn.
        if (status == READ_TIMEOUT && !claim.empty()) {
            if (!ClaimHolds(table, colour, claim, record.line.moves.size()))
                Forfeit(table, colour, FAULT_CLAIM, engine.name + " claimed falsely: " + claim, side + " claims falsely");
            return;
        }
        // An engine's death shows either as the end of its output or as a timeout with the process
        // gone. The wait that follows lets ExitText tell how it ended.
        if (status == READ_END || (status == READ_TIMEOUT && HasExited(&engine.process))) {
            WaitForExit(&engine.process, EXIT_WAIT_US);
            Forfeit(table, colour, FAULT_CRASH, engine.name + " died (" + ExitText(engine.process) + ")", side + " crashes");
            return;
        }
        if (status == READ_TIMEOUT) {
            engine.hung = true;
            Forfeit(table, colour, FAULT_HANG,
                    engine.name + " sent no move in " + std::to_string((NowUs() - start) / 1000) + " ms", side + " hangs");
            return;
        }
        switch (ClassifyLine(engine, line, &argument)) {
            // The loop runs while move_text is empty, so a move line without a move needs some
            // text to end it; ReadMove then gets that text like any other.
            case SAID_MOVE: move_text = argument.empty() ? "(none)" : argument; break;
            case SAID_RESIGN: Finish(table, LossFor(colour), side + " resigns", "normal"); return;
            case SAID_REFUSAL:
                Forfeit(table, colour, FAULT_REFUSED, engine.name + " refused a legal move: " + line,
                        side + " refuses a legal move");
                return;
            case SAID_CLAIM:
                // A claim to have lost is a resignation; any other waits a moment for the move it may be about.
                if (ClaimedOutcome(argument) == LossFor(colour)) {
                    Finish(table, LossFor(colour), side + " resigns", "normal");
                    return;
                }
                // Only the first claim starts the grace. A later one replaces the text but gains
                // no more time.
                if (claim.empty()) claim_deadline = NowUs() + CLAIM_GRACE_US;
                claim = argument;
                break;
            default:
                // The last thinking line before the move is the search's answer.
                ReadThinking(engine, line, &note.thinking);
                break;
        }
    }
    const int64_t elapsed = NowUs() - start;
    // An xboard engine is judged by the rounded time it was told: with 1500 ms a move it may use
    // 2000 ms, while a UCI engine is held to 1500, both plus the margin.
    const bool whole_seconds = !IsUci(engine);
    // Read before ChargeMove changes the clock, so that the report shows what the engine had when
    // its turn began.
    const int64_t allowed = AllowanceUs(control, clock, whole_seconds);
    // Time is judged before legality, so a move that is both late and illegal loses on time and is
    // never played.
    if (!ChargeMove(control, &clock, elapsed, table.settings->margin_us, whole_seconds)) {
        Forfeit(table, colour, FAULT_TIME,
                engine.name + " lost on time: " + std::to_string(elapsed / 1000) + " ms used, " +
                    std::to_string(allowed / 1000) + " ms left",
                side + " loses on time");
        return;
    }
    // Zero means that the text gives no move that can be played here.
    const uint32_t move = ReadMove(record.line.position, move_text);
    if (!move) {
        Forfeit(table, colour, FAULT_ILLEGAL,
                engine.name + " played the illegal move " + move_text + " in " + WriteFen(record.line.position, 'N'),
                side + " plays an illegal move");
        return;
    }
    PlayLine(&record.line, move);
    note.used_us = elapsed;
    note.clock = HasClock(control);
    // This is the time after the charge, with the increment and any new base already added.
    note.left_us = clock.left_us;
    // Notes run alongside the moves. After an opening of 8 plies the first engine move makes the
    // size 9, and the eight before it get blank notes without the played mark.
    record.notes.resize(record.line.moves.size());
    record.notes.back() = note;
    LogText(&table.log, "= %s %s (%lld ms)", side.c_str(), record.line.san.back().c_str(),
            static_cast<long long>(elapsed / 1000));
    Forward(table, colour ^ 1, move);
    // Counts the plies up to and including this move, and stays put while the opponent answers. A
    // late claim is thus judged on the position this engine left: White's after the first move of
    // a game is 1.
    engine.moved_at = int(record.line.moves.size());
    // A claim sent ahead of its move is judged with the move on the board: "1-0 {White mates}"
    // before the mating move is true only now.
    if (!claim.empty() && !ClaimHolds(table, colour, claim, record.line.moves.size())) {
        Forfeit(table, colour, FAULT_CLAIM, engine.name + " claimed falsely: " + claim, side + " claims falsely");
        return;
    }
    // An engine that answers ping has said all it had to say about its move before the pong.
    std::vector<std::string> lines;
    // Without ping there is no telling when the engine has finished, so only what has arrived is
    // read; the rest is picked up at its next turn or in EndGame.
    if (!IsUci(engine) && engine.ping) Synchronise(&engine, SYNC_AFTER_MOVE_US, &lines);
    else lines = Pending(&engine);
    AfterMoveLines(table, colour, lines, record.line.moves.size());
}

// The game is over: each xboard engine hears the last move and the result, and what either
// claims now is held against the referee's verdict.
static void EndGame(Table& table) {
    GameRecord& record = *table.record;
    // A resignation also ends as "normal", so the position is judged again to tell whether the
    // board decided the game. Only then can a closing claim be false.
    const bool by_rules = record.termination == "normal" && Judge(record.line).outcome != NOT_OVER;
    for (int colour = WHITE; colour <= BLACK; ++colour) {
        Engine& engine = table.engines[table.engine_of[colour]];
        if (engine.process.pid <= 0) continue;
        // A hung engine is stopped at once: nothing more is read from it and no quit is sent.
        if (engine.hung) {
            StopProcess(&engine.process, 0);
            continue;
        }
        const bool died = HasExited(&engine.process);
        if (died) {
            bool counted = false;
            // PlayTurn or StartEngines may have recorded this crash already, and it must count
            // once. A crash first seen here is added as a fault but does not change the result.
            for (const Fault& fault : record.faults) counted |= fault.engine == table.engine_of[colour] && fault.kind == FAULT_CRASH;
            if (!counted)
                AddFault(table, table.engine_of[colour], FAULT_CRASH, engine.name + " died (" + ExitText(engine.process) + ")");
        }
        // Late lines are about the engine's own last move; what it says after the result, about the end.
        std::vector<std::string> lines = died ? std::vector<std::string>() : Pending(&engine);
        for (const std::string& line : lines) {
            std::string argument;
            // A resignation comes too late to matter now, and an engine that has made no move has
            // no position of its own to be judged on.
            if (ClassifyLine(engine, line, &argument) != SAID_CLAIM || engine.moved_at < 0) continue;
            if (!ClaimHolds(table, colour, argument, size_t(engine.moved_at)))
                AddFault(table, table.engine_of[colour], FAULT_CLAIM, engine.name + " claimed falsely: " + argument);
        }
        lines.clear();
        if (!died && !IsUci(engine)) {
            // The last move may still be waiting for a turn that never came. "force" goes first so
            // that the engine takes the move without starting to think about a reply.
            if (engine.pending_move) {
                SendLine(&engine, "force");
                SendEngineMove(&engine, engine.pending_move);
            }
            SendLine(&engine, std::string("result ") + OutcomeText(record.outcome) + " {" + record.reason + "}");
        }
        if (!died) Synchronise(&engine, END_WAIT_US, &lines);
        for (const std::string& line : lines) {
            std::string argument;
            const int said = ClassifyLine(engine, line, &argument);
            // The move just sent may be the one refused, which counts as a fault though the result
            // stands.
            if (said == SAID_REFUSAL)
                AddFault(table, table.engine_of[colour], FAULT_REFUSED, engine.name + " refused a legal move: " + line);
            if (said != SAID_CLAIM) continue;
            // After a forfeit, a resignation or an adjudication the engine may see the end
            // differently, so its claim passes; after a mate or a draw on the board it has to
            // match.
            const bool holds = !by_rules || ClaimedOutcome(argument) == record.outcome;
            record.claims.push_back("end " + engine.name + ": " + argument + (holds ? "" : " (false)"));
            LogText(&table.log, "= claim by %s at the end: %s (%s)", engine.name.c_str(), argument.c_str(),
                    holds ? "holds" : "false");
            if (!holds) AddFault(table, table.engine_of[colour], FAULT_CLAIM, engine.name + " claimed falsely: " + argument);
        }
        const bool ended_itself = QuitEngine(&engine);
        // A process killed by the match also shows a signal in its status, so the signal counts as
        // a crash only when the engine ended by itself.
        if (!died && ended_itself && WIFSIGNALED(engine.process.status))
            AddFault(table, table.engine_of[colour], FAULT_CRASH, engine.name + " died on quit (" + ExitText(engine.process) + ")");
    }
}

// The log is written beside its name and moved into place when the game is over.
static std::string LogName(const MatchSettings& settings, int number) {
    char name[64];
    // The leading slash joins the name to the directory: game 7 gives "/game-0007.log", and
    // numbers above 9999 simply take more digits.
    snprintf(name, sizeof(name), "/game-%04d.log", number);
    return settings.log_directory + name;
}

static void CloseLog(Table& table, const std::string& name) {
    GameLog& log = table.log;
    std::string& error = table.record->log_error;
    if (log.error) error = "cannot write " + name + ".part: " + strerror(log.error);
    // The log is closed even after a failed write, but the first error is the one kept. On failure
    // the rename is skipped and the log stays under its ".part" name.
    if (close(log.fd) != 0 && error.empty()) error = "cannot write " + name + ".part: " + strerror(errno);
    if (error.empty() && rename((name + ".part").c_str(), name.c_str()) != 0)
        error = "cannot move " + name + ".part to " + name + ": " + strerror(errno);
}

// Plays one game from launch to quit and returns its record. configs and names are in the order of
// the match, so entry 0 takes first_engine_colour and entry 1 the other.
GameRecord PlayGame(int number, const Opening* opening, int opening_index, const EngineConfig* configs[2],
                    const std::string names[2], int first_engine_colour, const MatchSettings& settings) {
    GameRecord record;
    record.number = number;
    record.opening_index = opening_index;
    record.first_engine_colour = first_engine_colour;
    Table table;
    table.record = &record;
    table.settings = &settings;
    table.log.start_us = NowUs();
    table.engine_of[first_engine_colour] = 0;
    // Flipping the low bit gives the other colour, which relies on WHITE and BLACK being 0 and 1,
    // as the arrays by colour do.
    table.engine_of[first_engine_colour ^ 1] = 1;
    for (int i = 0; i < 2; ++i) {
        table.engines[i].config = configs[i];
        table.engines[i].name = names[i];
        table.engines[i].log = &table.log;
    }
    record.white = names[table.engine_of[WHITE]];
    record.black = names[table.engine_of[BLACK]];
    const std::string log_name = settings.log_directory.empty() ? "" : LogName(settings, number);
    if (!log_name.empty()) {
        // Appending matters because the engines' error output goes to this same file, and each
        // writer has to add at the end. A part left by an earlier run is emptied.
        table.log.fd = open((log_name + ".part").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
        if (table.log.fd < 0) {
            record.log_error = "cannot write " + log_name + ".part: " + strerror(errno);
            record.reason = record.log_error;
            // Without its log the game is not played: no engine has been started, and termination
            // is still empty.
            return record;
        }
    }
    StartLine(&record.line, opening ? opening->start : InitialPosition());
    if (opening)
        for (const uint32_t move : opening->moves) PlayLine(&record.line, move);
    // Marks where the engines took over, so that max_plies counts only their own moves.
    record.opening_plies = int(record.line.moves.size());
    LogText(&table.log, "game %d: %s - %s from %s", number, record.white.c_str(), record.black.c_str(),
            WriteFen(record.line.position, 'N').c_str());

    for (int colour = WHITE; colour <= BLACK; ++colour) {
        // Needs the engines' configs and engine_of set above, because ControlOf goes through both.
        StartClock(ControlOf(table, colour), &table.clocks[colour]);
        record.time_controls[colour] = TimeControlText(ControlOf(table, colour));
    }
    // Engines' error output goes to the log, or nowhere.
    const int null_fd = table.log.fd >= 0 ? -1 : open("/dev/null", O_WRONLY | O_CLOEXEC);
    StartEngines(table, table.log.fd >= 0 ? table.log.fd : null_fd, opening);
    while (record.termination.empty()) {
        const Verdict verdict = Judge(record.line);
        const int played = int(record.line.moves.size()) - record.opening_plies;
        // The board is asked first, so a mate on the last ply allowed counts as a mate and not as
        // an adjudicated draw, and a finished game keeps its result when a stop is requested.
        if (verdict.outcome != NOT_OVER) Finish(table, verdict.outcome, verdict.reason, "normal");
        else if (settings.max_plies && played >= settings.max_plies)
            Finish(table, DRAWN, "adjudicated after " + std::to_string(played) + " plies", "adjudication");
        else if (settings.stop && *settings.stop) {
            // The stop is looked at between turns only, so a move being thought about is still
            // waited for.
            record.stopped = true;
            const bool interrupted = settings.stopping_signal && *settings.stopping_signal;
            Finish(table, NOT_OVER,
                   interrupted ? "stopped: the match was interrupted" : "stopped: the match has its answer",
                   "abandoned");
        } else
            PlayTurn(table);
    }
    // The engines must have quit before the descriptors are closed and the log is moved to its
    // final name, since what they say at the end is logged too.
    EndGame(table);
    if (null_fd >= 0) close(null_fd);
    if (table.log.fd >= 0) CloseLog(table, log_name);
    return record;
}

// Static, so that a late signal still finds it; the handler only stores to lock-free atomics.
static SignalStop signal_stop;
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "the signal handler's atomics");

static void StopOnSignal(int signal_number) {
    // The number is stored before the flag, so whoever sees stop set also finds the signal that
    // caused it.
    signal_stop.signal_number = signal_number;
    signal_stop.stop = true;
}

SignalStop& StopOnSignals(bool second_ends) {
    struct sigaction action = {};
    action.sa_handler = StopOnSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART resumes many system calls that the signal interrupts. With second_ends,
    // SA_RESETHAND restores the default action after the first signal, so a second of the same
    // kind ends the process; SIGINT and SIGTERM are reset separately.
    action.sa_flags = SA_RESTART | (second_ends ? SA_RESETHAND : 0);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    return signal_stop;
}
