// tools/match/openings.cpp: reads the openings file, and makes one from a collection of games.
#include "tools/match/match.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>

#include "search/search.h"
#include "tools/selfplay/selfplay.h"

// Turns text into openings that can be played, and prints openings as text. The readers cut their
// input into words, and moves are resolved one at a time against the position the earlier ones
// reached, so a GameLine has to be advanced before the next word can be read. The two makers write
// lines of the form that ReadOpeningLine parses, with their remarks behind '#', and pass their
// candidates through one kind of sieve. Openings go to standard output and failures of the games
// file to standard error; both makers return how many they wrote, which may be fewer than asked.
static std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    // The added space ends the last word, which would otherwise stay in the buffer and be lost.
    for (const char c : text + " ") {
        if (!isspace(static_cast<unsigned char>(c))) {
            word += c;
        } else if (!word.empty()) {
            words.push_back(word);
            word.clear();
        }
    }
    return words;
}

// The words before "moves" are the start, those after it the moves. On failure the opening is left
// half filled: position is set only on success, and line_number is the caller's to set.
bool ReadOpeningLine(const std::string& text, Opening* opening, std::string* why) {
    const std::vector<std::string> words = Words(text.substr(0, text.find('#')));
    size_t moves_at = 0;
    while (moves_at < words.size() && words[moves_at] != "moves") ++moves_at;
    std::string fen;
    // Joined with single spaces, so that tabs or wider gaps in the file do not reach ReadFen.
    for (size_t i = 0; i < moves_at; ++i) fen += (i ? " " : "") + words[i];
    opening->text = text;
    opening->moves.clear();
    if (fen == "startpos")
        opening->start = InitialPosition();
    else if (const char* fault = ReadFen(fen.c_str(), &opening->start)) {
        *why = fault;
        return false;
    }
    GameLine line;
    StartLine(&line, opening->start);
    // In "startpos moves e2e4 e7e5" moves_at is 1, so word 2 is reported as move 1. Without the
    // word "moves", moves_at equals the word count and the loop does not run.
    for (size_t i = moves_at + 1; i < words.size(); ++i) {
        const uint32_t move = ReadMove(line.position, words[i]);
        if (!move) {
            *why = "move " + std::to_string(i - moves_at) + " (" + words[i] + ") is not legal";
            return false;
        }
        PlayLine(&line, move);
        opening->moves.push_back(move);
    }
    // An opening from which no game could be played is refused here, even if every move in it was
    // legal.
    const Verdict verdict = Judge(line);
    if (verdict.outcome != NOT_OVER) {
        *why = "the game is already over (" + verdict.reason + ")";
        return false;
    }
    opening->position = line.position;
    return true;
}

// Limits that an openings file far beyond any suite, or a device without end, runs into first.
static const size_t MAX_OPENING_LINE = 4096;
static const size_t MAX_OPENINGS_BYTES = size_t(64) << 20;

// Appends to openings and stops at the first bad line, leaving the earlier ones in the vector. The
// check for no openings looks at the whole vector, so it should be empty on entry.
bool ReadOpenings(const std::string& file_name, std::vector<Opening>* openings, std::string* why) {
    // The "e" sets close-on-exec, so a process started while the file is open does not inherit it.
    FILE* file = fopen(file_name.c_str(), "re");
    if (!file) {
        *why = "cannot read " + file_name + ": " + strerror(errno);
        return false;
    }
    int number = 0;
    size_t total = 0;
    std::string text;
    bool read = true;
    // c starts as 0 only to enter the loop; once it is EOF, the text gathered so far is still
    // handled as a last line without a newline.
    for (int c = 0; read && c != EOF;) {
        text.clear();
        while ((c = getc(file)) != EOF && c != '\n' && text.size() <= MAX_OPENING_LINE) text += char(c);
        // The newline counts too, so an endless run of blank lines also reaches the limit.
        total += text.size() + 1;
        ++number;
        if (text.size() > MAX_OPENING_LINE || total > MAX_OPENINGS_BYTES) {
            *why = file_name + ":" + std::to_string(number) + ": " +
                   (text.size() > MAX_OPENING_LINE ? "a line longer than " + std::to_string(MAX_OPENING_LINE) + " bytes"
                                                   : "more than " + std::to_string(MAX_OPENINGS_BYTES >> 20) + " MB") +
                   ": not an openings file";
            read = false;
        } else if (c == EOF && ferror(file)) {
            *why = "cannot read " + file_name + ": " + strerror(errno);
            read = false;
        } else if (c == EOF && text.empty()) {
            // The file ended right after a newline: there is no further line to parse, and this is
            // no error.
            break;
        } else if (!Words(text.substr(0, text.find('#'))).empty()) {
            // Blank and comment-only lines do not get here, but they were counted, so number
            // matches what an editor shows.
            Opening opening;
            opening.line_number = number;
            read = ReadOpeningLine(text, &opening, why);
            if (!read)
                *why = file_name + ":" + std::to_string(number) + ": " + *why;
            else
                openings->push_back(opening);
        }
    }
    // Errors inside the loop only clear read instead of returning, so that the file is closed on
    // every path.
    fclose(file);
    if (!read) return false;
    if (openings->empty()) {
        *why = file_name + " holds no openings";
        return false;
    }
    return true;
}

// The SAN words of each game's moves, in order; tags, comments, variations, move numbers and
// results left out. Games that start from a set-up position are left out whole.
std::vector<std::vector<std::string>> ReadPgnGames(const std::string& pgn_name) {
    std::vector<std::vector<std::string>> games;
    std::ifstream file(pgn_name);
    std::string text;
    // A device without end is read only as far as a collection of games could go, and a NUL is no text.
    static const size_t MAX_PGN_BYTES = size_t(1) << 30;
    char buffer[65536];
    // The last, short block makes read() fail but still leaves its bytes in gcount(), which is why
    // the count is tested and not the stream. A file that did not open gives 0 at once, and so no
    // games.
    while (text.size() < MAX_PGN_BYTES && file.read(buffer, sizeof(buffer)).gcount() > 0) {
        const size_t count = size_t(file.gcount());
        if (memchr(buffer, 0, count)) {
            fprintf(stderr, "%s is not text (a NUL byte): not read\n", pgn_name.c_str());
            return games;
        }
        text.append(buffer, count);
    }
    if (text.size() >= MAX_PGN_BYTES) {
        fprintf(stderr, "%s is larger than %zu MB: not read\n", pgn_name.c_str(), MAX_PGN_BYTES >> 20);
        return games;
    }
    // after_moves starts true so that the first tag opens a game; words before that tag are
    // dropped because in_game is still false.
    bool in_game = false, set_up = false, after_moves = true;
    int depth = 0;
    std::string word;
    auto end_word = [&] {
        if (word.empty()) return;
        // Catches move numbers such as "12." and results such as "1-0" or "1/2-1/2".
        const bool number = isdigit(static_cast<unsigned char>(word[0])) &&
                            (word.find('.') != std::string::npos || word.find('-') != std::string::npos);
        const bool dots = word.find_first_not_of('.') == std::string::npos;
        // A game with a set-up position keeps its entry in games, but an empty one, so callers
        // must expect games without moves.
        if (!number && !dots && word != "*" && word[0] != '$' && in_game && !set_up) games.back().push_back(word);
        word.clear();
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Only outside comments and variations does a bracket start a tag; one inside braces is
        // skipped with the rest.
        if (c == '[' && depth == 0) {
            end_word();
            const size_t close = text.find(']', i);
            const std::string tag = text.substr(i, close == std::string::npos ? std::string::npos : close - i);
            // Only the first tag after other text opens a new game. The later tags of the same
            // header find after_moves false and join it.
            if (after_moves) {
                games.emplace_back();
                set_up = after_moves = false;
            }
            in_game = true;
            if (tag.rfind("[FEN ", 0) == 0 || tag.rfind("[SetUp ", 0) == 0) set_up = true;
            // The loop's increment then steps past the bracket; a tag that is never closed ends
            // the scan.
            i = close == std::string::npos ? text.size() : close;
            continue;
        }
        if (!isspace(static_cast<unsigned char>(c))) after_moves = true;
        if (c == '{' || c == '(') {
            end_word();
            ++depth;
        } else if (c == '}' || c == ')') {
            // A stray closing mark must not take depth below zero, or the moves after it would be
            // skipped.
            if (depth) --depth;
        } else if (depth == 0 && (isspace(static_cast<unsigned char>(c)) || c == '.')) {
            // The dot ends its word, so "1.e4" gives "1." and "e4", and "1..." gives "1.", "." and
            // "."; end_word drops all but the move.
            if (c == '.') word += c;
            end_word();
        } else if (depth == 0) {
            word += c;
        }
    }
    end_word();
    return games;
}

// One kept opening: the moves from the initial position, and the position reached as a comment.
static void PrintOpening(const GameLine& line) {
    printf("startpos moves");
    for (const uint32_t move : line.moves) printf(" %s", CoordinateText(move, 'm').c_str());
    printf("  # %s\n", WriteFen(line.position, 'N').c_str());
}

// Whether a line that is not over becomes an opening: its position not seen before (another
// order of moves counts once) and level by the short search. Counts why a line is left out.
struct OpeningSieve {
    int score_limit;
    // Holds the rejected positions too, not just the kept ones.
    std::set<std::string> seen;
    int repeated = 0, lopsided = 0;
};
static bool Keep(OpeningSieve* sieve, const GameLine& line) {
    // Inserting before the search spares a second search of the same position: a lopsided one that
    // comes back is counted as repeated.
    if (!sieve->seen.insert(line.seen.back()).second) {
        ++sieve->repeated;
        return false;
    }
    // The limit applies to both sides and is inclusive: with 50, scores of 50 and -50 pass and 51
    // does not.
    if (abs(LevelScore(line.position, OPENING_SEARCH_DEPTH)) > sieve->score_limit) {
        ++sieve->lopsided;
        return false;
    }
    return true;
}

// Takes at most one opening from a game, in file order, until count are written. max_plies must
// not be below min_plies, or the remainder below has no valid divisor.
int MakeOpenings(const std::string& pgn_name, int min_plies, int max_plies, int count, int score_limit) {
    const std::vector<std::vector<std::string>> games = ReadPgnGames(pgn_name);
    if (games.empty()) {
        fprintf(stderr, "no games in %s\n", pgn_name.c_str());
        return 0;
    }
    printf("# Knightmate openings for ostrevanglen-match: each line is the start position and the\n");
    printf("# moves of one game of %s, %d to %d plies deep, followed by the position reached.\n", pgn_name.c_str(),
           min_plies, max_plies);
    printf("# Kept: positions that are legal, distinct, not over, and within %d centipawns by a\n", score_limit);
    printf("# depth-%d search of this engine's classic search.\n", OPENING_SEARCH_DEPTH);
    OpeningSieve sieve{score_limit, {}};
    int written = 0, unreadable = 0;
    for (size_t game = 0; game < games.size() && written < count; ++game) {
        // Depths rotate through the range: with 8 to 12 plies, games 0 to 4 are cut at 8, 9, 10,
        // 11 and 12, and game 5 at 8 again.
        const int plies = min_plies + int(game % size_t(max_plies - min_plies + 1));
        GameLine line;
        StartLine(&line, InitialPosition());
        // The game must have at least one move beyond the cut; shorter and empty games count as
        // unreadable.
        bool readable = int(games[game].size()) > plies;
        for (int i = 0; readable && i < plies; ++i) {
            const uint32_t move = ReadSan(line.position, games[game][size_t(i)]);
            readable = move != 0;
            if (readable) PlayLine(&line, move);
        }
        if (!readable || Judge(line).outcome != NOT_OVER) {
            ++unreadable;
            continue;
        }
        if (!Keep(&sieve, line)) continue;
        PrintOpening(line);
        ++written;
    }
    printf("# %d positions; left out: %d unreadable or over, %d repeated, %d lopsided.\n", written, unreadable,
           sieve.repeated, sieve.lopsided);
    return written;
}

// A random move of the position, among those a depth-1 search finds this close to the best.
static const int RANDOM_MOVE_WINDOW = 50;
// moves must not be empty, since the draw divides by the number of good moves.
static Move RandomGoodMove(const Position& position, const std::vector<Move>& moves, SelfPlayRandom& random) {
    std::vector<int> scores;
    int best = -INFINITE_SCORE;
    for (const Move move : moves) {
        Position after = position;
        PlayOn(&after, move.id);
        // After the move the other side is to play, so its score is negated to compare moves from
        // the mover's view.
        scores.push_back(-LevelScore(after, 1));
        if (scores.back() > best) best = scores.back();
    }
    std::vector<Move> good;
    for (size_t i = 0; i < moves.size(); ++i)
        if (scores[i] >= best - RANDOM_MOVE_WINDOW) good.push_back(moves[i]);
    // The best move is within its own window, so good has at least one entry. With a best of 30,
    // moves down to -20 are drawn from equally.
    return good[random() % good.size()];
}

int MakeRandomOpenings(int count, int min_plies, int max_plies, int score_limit, uint64_t seed) {
    printf("# Knightmate openings for ostrevanglen-match: each line is a random game of %d to %d plies\n", min_plies,
           max_plies);
    printf("# from the start position, followed by the position reached. Each move was drawn from those a\n");
    printf("# depth-1 search finds within %d centipawns of the best. Kept: positions that are distinct, not\n",
           RANDOM_MOVE_WINDOW);
    printf("# over, and within %d centipawns by a depth-%d search of this engine's classic search.\n", score_limit,
           OPENING_SEARCH_DEPTH);
    printf("#   ostrevanglen-match --make-random-openings %d --plies %d-%d --score %d --seed %llu\n", count, min_plies,
           max_plies, score_limit, static_cast<unsigned long long>(seed));
    SelfPlayRandom random(seed);
    const Position initial = InitialPosition();
    OpeningSieve sieve{score_limit, {}};
    // A count of 200 gives up after 20000 games, with whatever was written by then.
    int written = 0, games = 0, over = 0;
    // A window too narrow for the count asked ends after this many games a position.
    for (; written < count && games < 100 * count; ++games) {
        std::vector<Move> moves;
        if (!PlayRandomPlies(initial, min_plies, max_plies, RandomGoodMove, random, &moves)) {
            ++over;
            continue;
        }
        GameLine line;
        StartLine(&line, initial);
        // Replayed into a GameLine because Keep and PrintOpening need its record of positions and
        // moves.
        for (const Move move : moves) PlayLine(&line, move.id);
        if (!Keep(&sieve, line)) continue;
        PrintOpening(line);
        ++written;
    }
    // Each game adds to exactly one of written, over, repeated and lopsided, so these sum to
    // games.
    printf("# %d positions from %d games; left out: %d over, %d repeated, %d lopsided.\n", written, games, over,
           sieve.repeated, sieve.lopsided);
    return written;
}
