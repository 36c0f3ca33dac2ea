// tools/match/referee.cpp: the rules of a game the engines play, judged on the engine's own board.
#include "tools/match/match.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "engine/engine.h"
#include "search/search.h"

// Each game keeps its own position and copies it onto the board for every question, one question at
// a time under this lock.
static std::mutex board_lock;

static const char fen_letters[8] = {0, 'P', 'N', 'B', 'R', 'Q', 'K', 0};
// Game records give the commoner M, the letter xboard and fairy-stockfish read.
static const char san_letters[8] = {0, 'P', 'M', 'B', 'R', 'Q', 'K', 0};

// The legal moves of the position on the board, in generation order.
static std::vector<uint32_t> BoardLegalMoves() {
    std::vector<uint32_t> moves;
    for (const Move move : ListLegalMoves()) moves.push_back(move.id);
    return moves;
}

Position InitialPosition() {
    std::lock_guard<std::mutex> hold(board_lock);
    Position position;
    NewGame(0);
    PositionFromBoard(&position);
    position.move_number = 1;
    return position;
}

bool IsInitialPosition(const Position& position) {
    const Position initial = InitialPosition();
    for (int square = 0; square < 64; ++square)
        if (position.cells[square].piece != initial.cells[square].piece ||
            position.cells[square].colour != initial.cells[square].colour)
            return false;
    return position.side == WHITE && position.castling == 15 && position.ep == NO_SQUARE && position.fifty == 0 &&
           position.move_number == 1;
}

std::vector<uint32_t> LegalMoves(const Position& position) {
    std::lock_guard<std::mutex> hold(board_lock);
    PlacePosition(position);
    return BoardLegalMoves();
}

static int PromotionPiece(char letter) {
    switch (tolower(static_cast<unsigned char>(letter))) {
        case 'm':
        case 'n': return COMMONER;
        case 'b': return BISHOP;
        case 'r': return ROOK;
        case 'q': return QUEEN;
        default: return EMPTY;
    }
}

// Castling as SAN writes it, with the letter O or the digit 0.
static const Castling* CastlingWritten(int side, const std::string& text) {
    for (const Castling& castling : castlings) {
        std::string digits = castling.san;
        for (char& c : digits) c = c == 'O' ? '0' : c;
        if (castling.colour == side && (text == castling.san || text == digits)) return &castling;
    }
    return nullptr;
}

uint32_t ReadMove(const Position& position, const std::string& text) {
    int from, to, promote = EMPTY;
    if (const Castling* castling = CastlingWritten(position.side, text)) {
        from = castling->royal_from;
        to = castling->royal_to;
    } else {
        if (text.size() < 4 || text.size() > 5 || !IsSquareText(text.c_str()) || !IsSquareText(text.c_str() + 2))
            return 0;
        from = TextToSquare(text.c_str());
        to = TextToSquare(text.c_str() + 2);
        if (text.size() == 5 && (promote = PromotionPiece(text[4])) == EMPTY) return 0;
    }
    for (const uint32_t id : LegalMoves(position)) {
        const Move move{id};
        if (move.from() != from || move.to() != to) continue;
        if (!(move.flags() & MOVE_PROMOTE)) return promote == EMPTY ? id : 0;
        // A promotion without a letter makes a queen, as xboard reads it.
        if (move.promote() == (promote == EMPTY ? int(QUEEN) : promote)) return id;
    }
    return 0;
}

std::string CoordinateText(uint32_t id, char commoner) {
    const Move move{id};
    char text[6] = {0};
    SquareToText(move.from(), text);
    SquareToText(move.to(), text + 2);
    if (move.flags() & MOVE_PROMOTE)
        text[4] = move.promote() == COMMONER ? commoner : char(tolower(static_cast<unsigned char>(fen_letters[move.promote()])));
    return text;
}

std::string SanText(const Position& position, uint32_t id) {
    const Move move{id};
    std::lock_guard<std::mutex> hold(board_lock);
    PlacePosition(position);
    const std::vector<uint32_t> legal = BoardLegalMoves();
    const int from = move.from(), to = move.to(), piece = board[from].piece;
    char square[3] = {0, 0, 0};
    SquareToText(to, square);
    std::string san;
    if (move.flags() & MOVE_CASTLE) {
        san = CastlingTo(to)->san;
    } else if (piece == PAWN) {
        if (move.flags() & MOVE_CAPTURE) san = std::string(1, char('a' + FileOf(from))) + "x";
        san += square;
        if (move.flags() & MOVE_PROMOTE) san += std::string("=") + san_letters[move.promote()];
    } else {
        // Name the file, else the rank, else both, of a piece that another of its kind could replace.
        bool rival = false, same_file = false, same_rank = false;
        for (const uint32_t other_id : legal) {
            const Move other{other_id};
            if (other.to() != to || other.from() == from || board[other.from()].piece != piece) continue;
            rival = true;
            same_file |= FileOf(other.from()) == FileOf(from);
            same_rank |= RankOf(other.from()) == RankOf(from);
        }
        san = san_letters[piece];
        if (rival && (!same_file || same_rank)) san += char('a' + FileOf(from));
        if (rival && same_file) san += char('1' + RankOf(from));
        if (move.flags() & MOVE_CAPTURE) san += "x";
        san += square;
    }
    MakeMove(move);
    if (InCheck(side_to_move)) san += BoardLegalMoves().empty() ? "#" : "+";
    TakeBack();
    return san;
}

uint32_t ReadSan(const Position& position, const std::string& text) {
    for (const uint32_t id : LegalMoves(position))
        if (SanText(position, id) == text) return id;
    // Engines and files differ in marks and letters: compare without check marks, and read N as M.
    std::string bare;
    for (const char c : text)
        if (c != '+' && c != '#' && c != '!' && c != '?') bare += c == 'N' ? 'M' : c;
    for (const uint32_t id : LegalMoves(position)) {
        std::string san = SanText(position, id);
        while (!san.empty() && (san.back() == '+' || san.back() == '#')) san.pop_back();
        if (san == bare) return id;
    }
    // Castling may be written as the royal piece's own move to its castling square.
    for (const uint32_t id : LegalMoves(position)) {
        char square[3] = {0, 0, 0};
        SquareToText(Move{id}.to(), square);
        if ((Move{id}.flags() & MOVE_CASTLE) && bare == std::string("K") + square) return id;
    }
    return 0;
}

void PlayOn(Position* position, uint32_t id) {
    std::lock_guard<std::mutex> hold(board_lock);
    PlacePosition(*position);
    MakeMove(Move{id});
    PositionFromBoard(position);
    if (position->side == WHITE) ++position->move_number;
}

// The position as repetition compares it: pieces, side to move, castling rights, and the
// en-passant square only while a capture there is legal.
static std::string Signature(const Position& position) {
    std::string text;
    for (const Cell& cell : position.cells) text += char('a' + cell.piece + 8 * cell.colour);
    text += char('0' + position.side);
    text += char('a' + position.castling);
    int ep = NO_SQUARE;
    if (position.ep != NO_SQUARE)
        for (const uint32_t id : LegalMoves(position))
            if (Move{id}.flags() & MOVE_EN_PASSANT) ep = position.ep;
    return text + char('0' + ep);
}

void StartLine(GameLine* line, const Position& start) {
    line->start = line->position = start;
    line->moves.clear();
    line->san.clear();
    line->seen.assign(1, Signature(start));
}

void PlayLine(GameLine* line, uint32_t move) {
    line->san.push_back(SanText(line->position, move));
    line->moves.push_back(move);
    PlayOn(&line->position, move);
    line->seen.push_back(Signature(line->position));
}

int Repetitions(const GameLine& line) {
    int count = 0;
    for (const std::string& signature : line.seen) count += signature == line.seen.back();
    return count;
}

Verdict Judge(const GameLine& line) {
    const Position& position = line.position;
    bool in_check;
    {
        std::lock_guard<std::mutex> hold(board_lock);
        PlacePosition(position);
        in_check = InCheck(side_to_move);
    }
    // A mate on the hundredth half-move still wins, so mate and stalemate are judged first.
    if (LegalMoves(position).empty()) {
        if (!in_check) return {DRAWN, "stalemate"};
        return position.side == WHITE ? Verdict{BLACK_WINS, "Black mates"} : Verdict{WHITE_WINS, "White mates"};
    }
    // Two royal pieces alone can never mate: a royal piece cannot check the other, and nothing
    // else is left. Any other piece, even one bishop, can help to mate in Knightmate.
    int others = 0;
    for (const Cell& cell : position.cells) others += cell.piece != EMPTY && cell.piece != ROYAL;
    if (others == 0) return {DRAWN, "insufficient material"};
    if (Repetitions(line) >= 3) return {DRAWN, "threefold repetition"};
    if (position.fifty >= 100) return {DRAWN, "fifty-move rule"};
    return {};
}

const char* OutcomeText(int outcome) {
    switch (outcome) {
        case WHITE_WINS: return "1-0";
        case BLACK_WINS: return "0-1";
        case DRAWN: return "1/2-1/2";
        default: return "*";
    }
}

int LevelScore(const Position& position, int depth) {
    std::lock_guard<std::mutex> hold(board_lock);
    PlacePosition(position);
    ClearTable();
    follow_pv = 0;
    return Search(depth, -INFINITE_SCORE, INFINITE_SCORE);
}
