// The book compiler and the book file, byte for byte.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "book/book.h"
#include "tests/support/test_support.h"

static std::string ReadBytes(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

static void WriteText(const std::string& name, const std::string& text) { std::ofstream(name, std::ios::binary) << text; }

// The book a correct compiler writes for these games, each a list of coordinate moves played from
// the initial position.
static std::string ExpectedBook(const std::vector<std::vector<const char*>>& games) {
    std::string bytes = "[Book IO Version: 3.00]";
    for (const auto& game : games) {
        NewGame(0);
        for (const char* text : game) {
            const uint32_t id = FindInputMove(text);
            EXPECT_NE(id, 0u) << text;
            bytes += BookRecordBytes(board_key, id);
            MakeMove(Move{id});
            ply = 0;
        }
    }
    NewGame(1);
    return bytes;
}

// The names in a folder, sorted, without . and ..
static std::vector<std::string> ListFolder(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir))
            if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) names.push_back(entry->d_name);
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

class CompileTest : public ::testing::Test {
  protected:
    std::string folder;
    void SetUp() override {
        char name[] = "/tmp/ostrevanglen-book-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        folder = name;
    }
    void TearDown() override { ASSERT_EQ(system(("rm -rf " + folder).c_str()), 0); }
    std::string Path(const std::string& name) { return folder + "/" + name; }
    // Compiles the PGN text; answers the compiler's result and keeps its output.
    int Compile(const std::string& pgn, int extract_ply, std::string* output = nullptr) {
        WriteText(Path("games.pgn"), pgn);
        int result = 0;
        const std::string text =
            CaptureOutput([&] { result = CompileBook(Path("games.pgn").c_str(), Path("book.bin").c_str(), extract_ply); });
        if (output) *output = text;
        return result;
    }
};

static const char four_moves[] = "[Event \"test\"]\n[Result \"1-0\"]\n\n1. e4 e5 2. Kf3 Kd6 1-0\n";

TEST_F(CompileTest, OneGameFourRecords) {
    std::string output;
    ASSERT_EQ(Compile(four_moves, 10, &output), 1);
    EXPECT_EQ(ReadBytes(Path("book.bin")), ExpectedBook({{"e2e4", "e7e5", "e1f3", "e8d6"}}));
    EXPECT_EQ(output.substr(0, 16), "Games parsed: 1\n");
    EXPECT_NE(output.find("Successfully parsed 1 games in "), std::string::npos);
    EXPECT_EQ(output.substr(output.size() - 23), "Book IO Version: 3.00\n\n");
    // The work board is back at the initial position with an empty game line.
    EXPECT_EQ(hply, 0);
    EXPECT_EQ(board_key, 0x5B28478314A5305Eull);
}

TEST_F(CompileTest, ThePlyLimitKeepsOneMoveMore) {
    ASSERT_EQ(Compile(four_moves, 1), 1);
    EXPECT_EQ(ReadBytes(Path("book.bin")), ExpectedBook({{"e2e4", "e7e5"}}));
    ASSERT_EQ(Compile(four_moves, 0), 1);
    EXPECT_EQ(ReadBytes(Path("book.bin")), ExpectedBook({{"e2e4"}}));
}

TEST_F(CompileTest, GamesEndAtResultsCommentsAndTheEndOfTheFile) {
    const struct {
        const char* name;
        const char* pgn;
        std::vector<std::vector<const char*>> games;
        int counted;
    } cases[] = {
        {"comment after the first move", "[E \"1.\"]\n1. e4 {a comment} e5 2. Kf3 1-0\n", {{"e2e4"}}, 1},
        {"no tags at all", "1. e4 e5 2. Kf3 1-0\n", {}, 0},
        {"castling both ways of writing", "[E]\n1. e4 e5 2. Bc4 Bc5 3. g3 g6 4. Ng2 Ng7 5. O-O 0-0 1/2-1/2\n",
         {{"e2e4", "e7e5", "f1c4", "f8c5", "g2g3", "g7g6", "g1g2", "g8g7", "e1g1", "e8g8"}}, 1},
        {"the commoner as xboard saves it", "[E]\n1. f4 f5 2. Mf2 Mf7 1-0\n", {{"f2f4", "f7f5", "g1f2", "g8f7"}}, 1},
        {"castling as xboard saves it", "[E]\n1. e4 e5 2. Bc4 Bc5 3. g3 g6 4. Ng2 Ng7 5. Kg1 Kg8 1-0\n",
         {{"e2e4", "e7e5", "f1c4", "f8c5", "g2g3", "g7g6", "g1g2", "g8g7", "e1g1", "e8g8"}}, 1},
        {"an unfinished game joins the next", "[E]\n1. e4 e5 *\n\n[E]\n1. d4 d5 1-0\n",
         {{"e2e4", "e7e5", "d2d4", "d7d5"}}, 1},
        {"two games", "[E]\n1. e4 e5 1-0\n[E]\n1. d4 0-1\n", {{"e2e4", "e7e5"}, {"d2d4"}}, 2},
        {"a move number after one move", "[E]\n1. e4 1... e5 2. Kf3 1-0\n", {{"e2e4", "e7e5", "e1f3"}}, 1},
        {"the file ends inside the moves", "[E]\n1. e4 e5 2. Kf3", {{"e2e4", "e7e5", "e1f3"}}, 1},
        {"the file ends inside the tags", "[E]\n1. e4 e5 1-0\n[Event \"cut", {{"e2e4", "e7e5"}}, 1},
        {"carriage returns", "[E]\r\n1. e4 e5\r\n2. Kf3 Kd6 1-0\r\n", {{"e2e4", "e7e5", "e1f3", "e8d6"}}, 1},
    };
    for (const auto& c : cases) {
        std::string output;
        ASSERT_EQ(Compile(c.pgn, 40, &output), 1) << c.name << "\n" << output;
        EXPECT_EQ(ReadBytes(Path("book.bin")), ExpectedBook(c.games)) << c.name;
        EXPECT_NE(output.find("Successfully parsed " + std::to_string(c.counted) + " games"), std::string::npos)
            << c.name << "\n" << output;
    }
}

TEST_F(CompileTest, AMoveThatCannotBeFollowedFailsAndKeepsWhatWasWritten) {
    const struct {
        const char* name;
        const char* pgn;
        std::vector<std::vector<const char*>> kept;
    } cases[] = {
        {"an annotated move", "[E]\n1. e4 e5 2. Kf3!! Kd6 1-0\n", {{"e2e4", "e7e5"}}},
        {"Black's move read as White's", "[E]\n1. e4 2. d4 1-0\n", {{"e2e4"}}},
        {"an overlong word", "[E]\n1. e4 e5 2. Qh5aaaaaaaaaaaaaaaaaaaaa Kd6 1-0\n", {{"e2e4", "e7e5"}}},
        {"a commoner that is not there", "[E]\n1. Nc3 1-0\n", {}},
    };
    for (const auto& c : cases) {
        std::string output;
        EXPECT_EQ(Compile(c.pgn, 40, &output), 0) << c.name;
        EXPECT_NE(output.find("Failed check: curmove.id != 0 (book/fileio.cpp, line "), std::string::npos)
            << c.name << "\n" << output;
        EXPECT_EQ(output.find("Successfully"), std::string::npos) << c.name;
        EXPECT_EQ(ReadBytes(Path("book.bin")), ExpectedBook(c.kept)) << c.name;
    }
}

TEST_F(CompileTest, FilesThatCannotBeOpenedOrWritten) {
    EXPECT_EQ(CompileBook(Path("missing.pgn").c_str(), Path("book.bin").c_str(), 10), 0);
    EXPECT_NE(access(Path("book.bin").c_str(), F_OK), 0) << "no output for a missing input";
    WriteText(Path("games.pgn"), four_moves);
    EXPECT_EQ(CompileBook(Path("games.pgn").c_str(), Path("no/such/folder/book.bin").c_str(), 10), 0);
    std::string output = CaptureOutput([&] { EXPECT_EQ(CompileBook(Path("games.pgn").c_str(), "/dev/full", 10), 0); });
    EXPECT_NE(output.find("Could not write the book file /dev/full completely."), std::string::npos) << output;
    EXPECT_EQ(output.find("Successfully"), std::string::npos);
    // An input that cannot be read (here a folder) is a failure, not a file without games.
    output = CaptureOutput([&] { EXPECT_EQ(CompileBook(folder.c_str(), Path("book.bin").c_str(), 10), 0); });
    EXPECT_NE(output.find("Could not read the game file"), std::string::npos) << output;
    EXPECT_EQ(output.find("Successfully"), std::string::npos);
    // A folder for the book is refused as it always was, and stays a folder.
    ASSERT_EQ(mkdir(Path("folder.bin").c_str(), 0777), 0);
    EXPECT_EQ(CompileBook(Path("games.pgn").c_str(), Path("folder.bin").c_str(), 10), 0);
    EXPECT_EQ(ListFolder(Path("folder.bin")), std::vector<std::string>{});
    // A device is written directly.
    output = CaptureOutput([&] { EXPECT_EQ(CompileBook(Path("games.pgn").c_str(), "/dev/null", 10), 1); });
    EXPECT_NE(output.find("Successfully parsed 1 games"), std::string::npos) << output;
    EXPECT_EQ(ListFolder(folder), (std::vector<std::string>{"book.bin", "folder.bin", "games.pgn"}));
}

TEST_F(CompileTest, TheRealCollectionCompilesAndEveryRecordIsLegal) {
    std::ifstream in(TestData("knightmate-games.pgn"), std::ios::binary);
    std::stringstream pgn;
    pgn << in.rdbuf();
    std::string output;
    ASSERT_EQ(Compile(pgn.str(), 40, &output), 1) << output.substr(output.size() > 2000 ? output.size() - 2000 : 0);
    EXPECT_NE(output.find("Successfully parsed 199 games"), std::string::npos);
    const std::string bytes = ReadBytes(Path("book.bin"));
    ASSERT_EQ((bytes.size() - BOOK_HEADER_SIZE) % BOOK_RECORD_SIZE, 0u);
    NewGame(1);
    const uint64_t initial_key = board_key;
    int records = 0, games = 0;
    for (size_t at = BOOK_HEADER_SIZE; at < bytes.size(); at += BOOK_RECORD_SIZE, ++records) {
        uint64_t key = 0;
        uint32_t move = 0;
        for (int i = 7; i >= 0; --i) key = key << 8 | uint8_t(bytes[at + i]);
        for (int i = 3; i >= 0; --i) move = move << 8 | uint8_t(bytes[at + 8 + i]);
        // Every game starts from the initial position; no later position of a game has its key.
        if (key == initial_key) {
            NewGame(0);
            ++games;
        }
        ASSERT_EQ(key, board_key) << "record " << records;
        ASSERT_TRUE(MakeMove(Move{move})) << "record " << records << " " << MoveToText(Move{move});
        ply = 0;
    }
    EXPECT_EQ(games, 199);
    EXPECT_GT(records, 199 * 20);
    NewGame(1);
}

// Games written with M for the commoner, as xboard and the match tool save them, make the same
// book byte for byte as the same games with N: the whole collection, and promotions to it.
TEST_F(CompileTest, TheCommonerAsMMakesTheSameBookAsN) {
    std::ifstream in(TestData("knightmate-games.pgn"), std::ios::binary);
    std::stringstream collection;
    collection << in.rdbuf();
    const std::string promotions =
        "[E]\n1. b4 a5 2. bxa5 b6 3. a6 b5 4. a7 b4 5. axb8=N b3 6. Nxa8 bxc2 7. e3 cxb1=N 1-0\n";
    for (const std::string& with_n : {collection.str(), promotions}) {
        // Every N outside the tags becomes M.
        std::string with_m = with_n;
        for (size_t at = 0; at < with_m.size(); ++at) {
            if (with_m[at] == '[' && (at == 0 || with_m[at - 1] == '\n')) at = with_m.find('\n', at);
            if (at == std::string::npos) break;
            if (with_m[at] == 'N') with_m[at] = 'M';
        }
        ASSERT_NE(with_m, with_n);
        std::string output;
        ASSERT_EQ(Compile(with_n, 40, &output), 1) << output;
        const std::string book_n = ReadBytes(Path("book.bin"));
        ASSERT_EQ(Compile(with_m, 40, &output), 1) << output;
        EXPECT_EQ(ReadBytes(Path("book.bin")), book_n) << with_m.substr(0, 200);
    }
    ASSERT_EQ(Compile(promotions, 40), 1);
    EXPECT_EQ(ReadBytes(Path("book.bin")), ExpectedBook({{"b2b4", "a7a5", "b4a5", "b7b6", "a5a6", "b6b5", "a6a7",
                                                          "b5b4", "a7b8n", "b4b3", "b8a8", "b3c2", "e2e3", "c2b1n"}}));
}

// However the output names the games, compiling them onto themselves would empty them first.
TEST_F(CompileTest, ABookIsNeverWrittenOntoItsOwnGames) {
    const struct {
        const char* name;
        const char* output;
        const char* link;  // "symbolic" or "hard": the output is made a link to the games first
    } cases[] = {
        {"the same name", "games.pgn", ""},
        {"through the folder's dot", "./games.pgn", ""},
        {"through a sub-folder and back", "sub/../games.pgn", ""},
        {"a symbolic link to the games", "link.pgn", "symbolic"},
        {"a hard link to the games", "link.pgn", "hard"},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(system(("rm -rf " + folder + "/*").c_str()), 0);
        ASSERT_EQ(mkdir(Path("sub").c_str(), 0777), 0);
        WriteText(Path("games.pgn"), four_moves);
        if (!strcmp(c.link, "symbolic")) {
            ASSERT_EQ(symlink("games.pgn", Path(c.output).c_str()), 0);
        } else if (!strcmp(c.link, "hard")) {
            ASSERT_EQ(link(Path("games.pgn").c_str(), Path(c.output).c_str()), 0);
        }
        const std::vector<std::string> before = ListFolder(folder);
        int result = 1;
        const std::string output =
            CaptureOutput([&] { result = CompileBook(Path("games.pgn").c_str(), Path(c.output).c_str(), 10); });
        EXPECT_EQ(result, 0) << c.name;
        EXPECT_EQ(output, "The book file " + Path(c.output) + " is the game file " + Path("games.pgn") +
                              " itself: nothing was written.\n")
            << c.name;
        EXPECT_EQ(ReadBytes(Path("games.pgn")), four_moves) << c.name;
        EXPECT_EQ(ListFolder(folder), before) << c.name;
    }
}

// A compile that a signal ends keeps the book that was there, or no book at all, and no part of
// the new one.
TEST_F(CompileTest, AnInterruptedCompileLeavesTheOldBook) {
    const struct {
        int signal_number;
        bool old_book;
    } cases[] = {{SIGINT, true}, {SIGTERM, true}, {SIGHUP, true}, {SIGTERM, false}};
    ASSERT_EQ(Compile(four_moves, 10), 1);
    const std::string old_book = ReadBytes(Path("book.bin"));
    for (const auto& c : cases) {
        const std::string name = std::string(strsignal(c.signal_number)) + (c.old_book ? "" : ", no old book");
        ASSERT_EQ(system(("rm -rf " + folder + "/*").c_str()), 0);
        if (c.old_book) WriteText(Path("book.bin"), old_book);
        // Games that arrive through a pipe keep the compiler waiting for more.
        ASSERT_EQ(mkfifo(Path("games.fifo").c_str(), 0600), 0);
        const std::vector<std::string> before = ListFolder(folder);
        fflush(stdout);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (!freopen("/dev/null", "w", stdout)) _exit(2);
            CompileBook(Path("games.fifo").c_str(), Path("book.bin").c_str(), 40);
            _exit(3);
        }
        const int pipe_end = open(Path("games.fifo").c_str(), O_WRONLY);
        ASSERT_GE(pipe_end, 0);
        const char games[] = "[E]\n1. e4 e5 2. Kf3 ";
        ASSERT_EQ(write(pipe_end, games, sizeof(games) - 1), ssize_t(sizeof(games) - 1));
        // The compiler has read its games and started its book once a new name shows up (or once
        // the old book has changed, as it did when books were written in place).
        for (int wait = 0; wait < 500 && ListFolder(folder) == before && ReadBytes(Path("book.bin")) ==
                                                                              (c.old_book ? old_book : "");
             ++wait)
            usleep(10000);
        usleep(50000);
        kill(child, c.signal_number);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        close(pipe_end);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal_number) << name << ": status " << status;
        EXPECT_EQ(ListFolder(folder), before) << name;
        EXPECT_EQ(ReadBytes(Path("book.bin")), c.old_book ? old_book : "") << name;
    }
}

// The book takes the place of the old one as an in-place write would have left it: the same
// permissions, the same links, the same owner.
TEST_F(CompileTest, TheBookKeepsItsPermissionsLinksAndOwner) {
    const std::string book = ExpectedBook({{"e2e4", "e7e5", "e1f3", "e8d6"}});
    const mode_t saved_mask = umask(027);
    struct stat status;
    // A new book: what the umask leaves of 0666.
    ASSERT_EQ(Compile(four_moves, 10), 1);
    ASSERT_EQ(stat(Path("book.bin").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    // An old book keeps its own permissions.
    ASSERT_EQ(chmod(Path("book.bin").c_str(), 0604), 0);
    ASSERT_EQ(Compile(four_moves, 10), 1);
    ASSERT_EQ(stat(Path("book.bin").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0604u);
    umask(saved_mask);
    // A symbolic link stays a link, and its target holds the book.
    ASSERT_EQ(mkdir(Path("books").c_str(), 0777), 0);
    WriteText(Path("books/real.bin"), "old");
    ASSERT_EQ(symlink("books/real.bin", Path("link.bin").c_str()), 0);
    ASSERT_EQ(CompileBook(Path("games.pgn").c_str(), Path("link.bin").c_str(), 10), 1);
    ASSERT_EQ(lstat(Path("link.bin").c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));
    EXPECT_EQ(ReadBytes(Path("books/real.bin")), book);
    EXPECT_EQ(ListFolder(Path("books")), std::vector<std::string>{"real.bin"});
    // A book with a second name is written under both.
    ASSERT_EQ(link(Path("book.bin").c_str(), Path("other.bin").c_str()), 0);
    WriteText(Path("book.bin"), "old");
    ASSERT_EQ(Compile(four_moves, 10), 1);
    EXPECT_EQ(ReadBytes(Path("other.bin")), book);
    // A book that belongs to someone else still does (where this test may give it away).
    ASSERT_EQ(unlink(Path("book.bin").c_str()), 0);
    if (chown(Path("other.bin").c_str(), 65534, 65534) == 0) {
        ASSERT_EQ(CompileBook(Path("games.pgn").c_str(), Path("other.bin").c_str(), 10), 1);
        ASSERT_EQ(stat(Path("other.bin").c_str(), &status), 0);
        EXPECT_EQ(status.st_uid, 65534u);
        EXPECT_EQ(ReadBytes(Path("other.bin")), book);
    }
    EXPECT_EQ(ListFolder(folder), (std::vector<std::string>{"books", "games.pgn", "link.bin", "other.bin"}));
}

// A book that cannot be written completely leaves the old one as it was.
TEST_F(CompileTest, AWriteFailureKeepsTheOldBook) {
    WriteText(Path("book.bin"), "old book");
    std::ifstream in(TestData("knightmate-games.pgn"), std::ios::binary);
    std::stringstream pgn;
    pgn << in.rdbuf();
    WriteText(Path("games.pgn"), pgn.str());
    // Files may grow to 4 KB here, and the write beyond that fails instead of ending the process.
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    void (*saved_handler)(int) = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    int result = 1;
    const std::string output =
        CaptureOutput([&] { result = CompileBook(Path("games.pgn").c_str(), Path("book.bin").c_str(), 40); });
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, saved_handler);
    EXPECT_EQ(result, 0);
    EXPECT_NE(output.find("Could not write the book file " + Path("book.bin") + " completely; it is left as it was.\n"),
              std::string::npos)
        << output.substr(output.size() > 500 ? output.size() - 500 : 0);
    EXPECT_EQ(ReadBytes(Path("book.bin")), "old book");
    EXPECT_EQ(ListFolder(folder), (std::vector<std::string>{"book.bin", "games.pgn"}));
}

// A NUL byte is not text: the games are read up to it, and the compile fails.
TEST_F(CompileTest, ReadingStopsAtANulByte) {
    ASSERT_EQ(symlink("/dev/zero", Path("zero.pgn").c_str()), 0);
    static const char games_with_nul[] = "[E]\n1. e4 e5\0 2. Kf3 1-0\n", nul_in_tags[] = "[E \"\0\"]\n1. e4 e5 1-0\n";
    const struct {
        const char* name;
        std::string input;  // written to games.pgn unless the name says otherwise
        std::string read_from;
        std::vector<std::vector<const char*>> kept;
    } cases[] = {
        {"a NUL after a move", std::string(games_with_nul, sizeof(games_with_nul) - 1), "games.pgn",
         {{"e2e4", "e7e5"}}},
        {"a NUL in the tags", std::string(nul_in_tags, sizeof(nul_in_tags) - 1), "games.pgn", {}},
        {"an endless stream of NUL bytes", "", "/dev/zero", {}},
        {"a symbolic link to it", "", "zero.pgn", {}},
    };
    for (const auto& c : cases) {
        WriteText(Path("games.pgn"), c.input);
        const std::string input = c.read_from[0] == '/' ? c.read_from : Path(c.read_from);
        int result = 1;
        const std::string output =
            CaptureOutput([&] { result = CompileBook(input.c_str(), Path("book.bin").c_str(), 40); });
        EXPECT_EQ(result, 0) << c.name;
        EXPECT_NE(output.find("The game file " + input + " is not text: reading stopped at a NUL byte.\n"),
                  std::string::npos)
            << c.name << "\n" << output;
        EXPECT_EQ(output.find("Successfully"), std::string::npos) << c.name;
        EXPECT_EQ(ReadBytes(Path("book.bin")), ExpectedBook(c.kept)) << c.name;
    }
}
