// tools/match/referee.cpp: the rules of a game the engines play, judged on the engine's own board.
#include "tools/match/match.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "frontend/frontend.h"
#include "search/search.h"

// The engine has one board; each game keeps its own position and borrows the board under this lock.
static std::mutex board_lock;

static const char fen_letters[8] = {0, 'P', 'N', 'B', 'R', 'Q', 'K', 0};

void LoadOnBoard(const Position& position) {
    for (int square = 0; square < 64; ++square) board[square] = position.cells[square];
    side_to_move = position.side;
    castle_rights = position.castling;
    ep_square = position.ep;
    fifty = position.fifty;
    hply = 0;
    FinishSetup();
}

void SaveFromBoard(Position* position) {
    for (int square = 0; square < 64; ++square) position->cells[square] = board[square];
    position->side = side_to_move;
    position->castling = castle_rights;
    position->ep = ep_square;
    position->fifty = fifty;
}

// The legal moves of the position on the board, in generation order.
static std::vector<uint32_t> BoardLegalMoves() {
    std::vector<uint32_t> moves;
    ply = 0;
    GenerateMoves();
    const int first = first_move[0], end = move_end[0];
    for (int i = first; i < end; ++i)
        if (IsLegalMove(move_list[i].move)) moves.push_back(move_list[i].move.id);
    return moves;
}

Position InitialPosition() {
    std::lock_guard<std::mutex> hold(board_lock);
    Position position;
    NewGame(0);
    SaveFromBoard(&position);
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

static bool Fail(std::string* why, const std::string& text) {
    if (why) *why = text;
    return false;
}

static std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && isspace(static_cast<unsigned char>(text[at]))) ++at;
        const size_t start = at;
        while (at < text.size() && !isspace(static_cast<unsigned char>(text[at]))) ++at;
        if (at > start) words.push_back(text.substr(start, at - start));
    }
    return words;
}

// The placement field is checked here; the board is then set up by the frontend's FEN loader.
static bool CheckPlacement(const std::string& text, std::string* why) {
    int rank = 7, file = 0;
    for (const char c : text) {
        if (c == '/') {
            if (file != 8 || rank == 0) return Fail(why, "a rank of the placement is not eight squares");
            --rank;
            file = 0;
            continue;
        }
        if (c >= '1' && c <= '8') file += c - '0';
        else if (strchr("PNMBRQKpnmbrqk", c)) ++file;
        else return Fail(why, std::string("unknown piece letter ") + c);
        if (file > 8) return Fail(why, "a rank of the placement is not eight squares");
    }
    if (rank != 0 || file != 8) return Fail(why, "the placement does not have eight ranks of eight squares");
    return true;
}

// What the loader leaves to its caller: one royal piece a side, no pawn on a first or last rank.
static bool CheckPieces(const Position& position, std::string* why) {
    int royals[2] = {0, 0};
    for (int square = 0; square < 64; ++square) {
        const Cell cell = position.cells[square];
        if (cell.piece == ROYAL) ++royals[cell.colour];
        if (cell.piece == PAWN && (RankOf(square) == 0 || RankOf(square) == 7))
            return Fail(why, "a pawn stands on its first or last rank");
    }
    if (royals[WHITE] != 1 || royals[BLACK] != 1) return Fail(why, "each side needs exactly one royal piece");
    return true;
}

struct CastlingLetter {
    char letter;
    int right, royal, rook;
};
static const CastlingLetter castling_letters[4] = {
    {'K', CASTLE_WHITE_SHORT, 4, 7},
    {'Q', CASTLE_WHITE_LONG, 4, 0},
    {'k', CASTLE_BLACK_SHORT, 60, 63},
    {'q', CASTLE_BLACK_LONG, 60, 56},
};

static bool CheckCastling(const std::string& text, const Position& position, std::string* why) {
    if (text == "-") return true;
    for (const char c : text) {
        const CastlingLetter* found = nullptr;
        for (const CastlingLetter& entry : castling_letters)
            if (entry.letter == c) found = &entry;
        if (!found) return Fail(why, "castling rights must be - or letters of KQkq");
        const int colour = islower(static_cast<unsigned char>(c)) ? BLACK : WHITE;
        const Cell royal = position.cells[found->royal], rook = position.cells[found->rook];
        if (royal.piece != ROYAL || royal.colour != colour || rook.piece != ROOK || rook.colour != colour)
            return Fail(why, std::string("castling right ") + c + " without the royal piece and rook at home");
    }
    return true;
}

static bool CheckEnPassant(const std::string& text, const Position& position, std::string* why) {
    if (text == "-") return true;
    if (text.size() != 2 || !IsSquareText(text.c_str())) return Fail(why, "the en-passant field is not a square");
    const int square = TextToSquare(text.c_str());
    const int behind = position.side == WHITE ? square - 8 : square + 8;
    const int expected_rank = position.side == WHITE ? 5 : 2;
    if (RankOf(square) != expected_rank || position.cells[behind].piece != PAWN ||
        position.cells[behind].colour != (position.side ^ 1) || position.cells[square].piece != EMPTY)
        return Fail(why, "no pawn has just passed the en-passant square");
    return true;
}

static bool ReadCount(const std::string& text, int low, int high, int* value) {
    char* end = nullptr;
    const long parsed = strtol(text.c_str(), &end, 10);
    if (text.empty() || *end || parsed < low || parsed > high) return false;
    *value = int(parsed);
    return true;
}

bool ReadFen(const std::string& fen, Position* position, std::string* why) {
    std::vector<std::string> fields = Words(fen);
    if (fields.size() < 2 || fields.size() > 6) return Fail(why, "a FEN has two to six fields");
    if (!CheckPlacement(fields[0], why)) return false;
    if (fields[1] != "w" && fields[1] != "b") return Fail(why, "the side to move must be w or b");
    int fifty = 0, move_number = 1;
    if (fields.size() > 4 && !ReadCount(fields[4], 0, 1000, &fifty))
        return Fail(why, "the half-move clock is not a number from 0 to 1000");
    if (fields.size() > 5 && !ReadCount(fields[5], 1, 10000, &move_number))
        return Fail(why, "the move number is not a number from 1 to 10000");
    // Either letter reads as the commoner: Knightmate has no knights to confuse it with.
    for (char& c : fields[0])
        if (c == 'M' || c == 'm') c = c == 'M' ? 'N' : 'n';
    std::string text;
    for (const std::string& field : fields) text += (text.empty() ? "" : " ") + field;
    std::lock_guard<std::mutex> hold(board_lock);
    LoadFenPosition(text.c_str());
    SaveFromBoard(position);
    position->move_number = move_number;
    if (!CheckPieces(*position, why) || !CheckCastling(fields.size() > 2 ? fields[2] : "-", *position, why) ||
        !CheckEnPassant(fields.size() > 3 ? fields[3] : "-", *position, why))
        return false;
    if (InCheck(side_to_move ^ 1)) return Fail(why, "the side not to move stands in check");
    return true;
}

std::string WriteFen(const Position& position, char commoner) {
    std::string fen;
    for (int rank = 7; rank >= 0; --rank) {
        int empty = 0;
        for (int file = 0; file < 8; ++file) {
            const Cell cell = position.cells[rank * 8 + file];
            if (cell.piece == EMPTY) {
                ++empty;
                continue;
            }
            if (empty) fen += char('0' + empty);
            empty = 0;
            const char letter = cell.piece == COMMONER ? char(toupper(static_cast<unsigned char>(commoner)))
                                                       : fen_letters[cell.piece];
            fen += cell.colour == WHITE ? letter : char(tolower(static_cast<unsigned char>(letter)));
        }
        if (empty) fen += char('0' + empty);
        if (rank) fen += '/';
    }
    fen += position.side == WHITE ? " w " : " b ";
    std::string rights;
    for (const CastlingLetter& entry : castling_letters)
        if (position.castling & entry.right) rights += entry.letter;
    fen += rights.empty() ? "-" : rights;
    char square[3] = {0, 0, 0};
    if (position.ep != NO_SQUARE) SquareToText(position.ep, square);
    fen += std::string(" ") + (position.ep != NO_SQUARE ? square : "-");
    return fen + " " + std::to_string(position.fifty) + " " + std::to_string(position.move_number);
}

std::vector<uint32_t> LegalMoves(const Position& position) {
    std::lock_guard<std::mutex> hold(board_lock);
    LoadOnBoard(position);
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

uint32_t ReadMove(const Position& position, const std::string& text) {
    int from, to, promote = EMPTY;
    const int home = position.side == WHITE ? 4 : 60;
    if (text == "O-O" || text == "0-0") {
        from = home;
        to = home + 2;
    } else if (text == "O-O-O" || text == "0-0-0") {
        from = home;
        to = home - 2;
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
    LoadOnBoard(position);
    const std::vector<uint32_t> legal = BoardLegalMoves();
    const int from = move.from(), to = move.to(), piece = board[from].piece;
    char square[3] = {0, 0, 0};
    SquareToText(to, square);
    std::string san;
    if (move.flags() & MOVE_CASTLE) {
        san = FileOf(to) == 6 ? "O-O" : "O-O-O";
    } else if (piece == PAWN) {
        if (move.flags() & MOVE_CAPTURE) san = std::string(1, char('a' + FileOf(from))) + "x";
        san += square;
        if (move.flags() & MOVE_PROMOTE) san += std::string("=") + fen_letters[move.promote()];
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
        san = fen_letters[piece];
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
    // Engines and files differ in marks and letters: compare without check marks, and read M as N.
    std::string bare;
    for (const char c : text)
        if (c != '+' && c != '#' && c != '!' && c != '?') bare += c == 'M' ? 'N' : c;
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
    LoadOnBoard(*position);
    MakeMove(Move{id});
    SaveFromBoard(position);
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
        LoadOnBoard(position);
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
    LoadOnBoard(position);
    ClearTable();
    follow_pv = 0;
    return Search(depth, -INFINITE_SCORE, INFINITE_SCORE);
}
