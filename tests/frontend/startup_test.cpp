// The configuration reader on entries the transcripts cannot write: no value, NUL bytes, endless files.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "frontend/frontend.h"
#include "search/search.h"
#include "tests/support/test_support.h"

// Feeds ReadConfigFile awkward bytes and checks both the table size it settles on and the exact
// text it prints. Each row is written to a file in a fresh temporary folder, except the endless
// one, which is read through a link to /dev/zero. The size lives in a global, so it is saved
// before the rows and put back after them.
TEST(StartupTest, ConfigurationEntriesWithoutAValueOrPastANulByte) {
    char name[] = "/tmp/ostrevanglen-config-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    const std::string folder = name, file = folder + "/config.ini", zero = folder + "/zero.ini";
    ASSERT_EQ(symlink("/dev/zero", zero.c_str()), 0);
    // Each '@' in a row's text stands for the key.
    static const char nul_after_entry[] = "#@ 8\n\0#@ 64\n", nul_first[] = "\0#@ 64\n", nul_in_value[] = "#@ 1\0" "6\n";
    const struct {
        const char* name;
        std::string text;  // the file's bytes; empty: read the endless link instead
        // A row with no usable entry expects 4 though the row before it left 8 or 1, so each read
        // must start again from 4.
        int megabytes;
        bool not_text;
    } cases[] = {
        {"an entry without a value, then the entry", "#@\n#@ 64\n", 64, false},
        {"a value that is a lone '#'", "#@ # @ 16\n", 16, false},
        {"an unknown key without a value", "#REMARK\n#@ 16\n", 16, false},
        {"the last entry without a value", "#@ 32\n#@\n", 32, false},
        {"two entries without a value", "#@ #@ #@ 8", 8, false},
        {"a '#' inside a value", "#@ 16#\n", 16, false},
        {"a NUL byte after an entry", std::string(nul_after_entry, sizeof(nul_after_entry) - 1), 8, true},
        {"a NUL byte before any entry", std::string(nul_first, sizeof(nul_first) - 1), 4, true},
        {"a NUL byte inside a value", std::string(nul_in_value, sizeof(nul_in_value) - 1), 1, true},
        {"an endless stream of NUL bytes", "", 4, true},
    };
    const int saved = tt_memory_mb;
    for (const auto& c : cases) {
        std::string text;
        // Copying byte by byte keeps the NULs, which appending a C string would cut off.
        for (char ch : c.text) text += ch == '@' ? std::string("TRANSPOSITION_TABLE_MEMORY_MB") : std::string(1, ch);
        // The stream is a temporary: it is closed, and its bytes written out, at the end of this
        // statement, before the reader opens the file.
        std::ofstream(file, std::ios::binary) << text;
        const std::string read = c.text.empty() ? zero : file;
        const std::string output = CaptureOutput([&] { ReadConfigFile(read.c_str()); });
        EXPECT_EQ(tt_memory_mb, c.megabytes) << c.name;
        EXPECT_EQ(output, read + " found. Loading engine attributes.\n" +
                              (c.not_text ? read + " is not text: reading stopped at a NUL byte.\n" : ""))
            << c.name;
    }
    tt_memory_mb = saved;
    // rm removes the link itself and does not follow it to /dev/zero.
    ASSERT_EQ(system(("rm -rf " + folder).c_str()), 0);
}
