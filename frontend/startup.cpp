// frontend/startup.cpp: reads the configuration, allocates the big blocks and registers the exit handlers.
#include "board/board.h"
#include "eval/eval.h"
#include "book/book.h"
#include "frontend/frontend.h"
#include "search/search.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

const char ini_file_name[] = "ostrevanglenKM_5_00.ini";
char ini_keys[INI_KEY_COUNT][40] = {"TRANSPOSITION_TABLE_MEMORY_MB", ""};

static const int INI_KEY_BUFFER = 48;
static const int INI_VALUE_BUFFER = 256;

static int FindIniKey(const char* key) {
    for (int i = 0; i < INI_KEY_COUNT; ++i)
        if (ini_keys[i][0] && !strcmp(key, ini_keys[i])) return i;
    return -1;
}

static void SetIniKey(const char* key, const char* value, int use_default) {
    if (strcmp(key, "TRANSPOSITION_TABLE_MEMORY_MB") != 0) return;
    if (use_default) {
        tt_memory_mb = 4;
        return;
    }
    int megabytes = 0;
    if (!ParseInt(value, &megabytes, 10)) megabytes = 0;  // no leading digits reads as 0, as atoi does
    tt_memory_mb = megabytes;
}

// A NUL byte is no text: the reading ends there, as at the end of the file.
static int config_not_text = 0;
static int ReadConfigChar(FILE* file) { return ReadTextChar(file, &config_not_text); }

// One white-space separated word, as "%s" reads it, cut to size - 1 characters; 0 at the end of the file.
static int ReadConfigWord(FILE* file, char* word, int size) {
    int c;
    while ((c = ReadConfigChar(file)) != EOF && isspace(c)) {
    }
    if (c == EOF) return 0;
    int length = 0;
    for (; c != EOF && !isspace(c); c = ReadConfigChar(file))
        if (length + 1 < size) word[length++] = char(c);
    word[length] = 0;
    return 1;
}

void ReadConfigFile(const char* name, ConfigVoice voice) {
    char key[INI_KEY_BUFFER], value[INI_VALUE_BUFFER] = {0};
    int found[INI_KEY_COUNT] = {0};
    FILE* file = fopen(name, "r");
    if (!file) {
        if (voice == CONFIG_ON_CONSOLE) printf("No %s file found - setting INI keys to default values.\n", name);
    } else {
        if (voice == CONFIG_ON_CONSOLE) printf("%s found. Loading engine attributes.\n", name);
        config_not_text = 0;
        int have_key = 0;  // the key of the next entry is already read
        for (;;) {
            if (!have_key) {
                int c;
                while ((c = ReadConfigChar(file)) != EOF && c != '#') {
                }
                // A '#' without two words after it changes nothing.
                if (c == EOF || !ReadConfigWord(file, key, sizeof(key))) break;
            }
            have_key = 0;
            if (!ReadConfigWord(file, value, sizeof(value))) break;
            if (value[0] == '#') {
                // The entry has no value: this '#' begins the next one, whose key follows it in
                // the same word or in the next.
                if (value[1]) {
                    const size_t length = strnlen(value + 1, sizeof(key) - 1);  // cut as a key word is
                    memcpy(key, value + 1, length);
                    key[length] = 0;
                } else if (!ReadConfigWord(file, key, sizeof(key))) {
                    break;
                }
                have_key = 1;
                continue;
            }
            const int slot = FindIniKey(key);
            if (slot < 0) {
                SetFullModeKey(key, value);
                continue;
            }
            SetIniKey(key, value, 0);
            found[slot] = 1;
            memset(value, 0, sizeof(value));
        }
        if (config_not_text && voice == CONFIG_ON_CONSOLE)
            printf("%s is not text: reading stopped at a NUL byte.\n", name);
        if (config_not_text && voice == CONFIG_REPORTED)
            ReportStartProblem(std::string(name) + " is not text: reading stopped at a NUL byte");
        fclose(file);
    }
    for (int i = 0; i < INI_KEY_COUNT; ++i)
        if (!found[i]) SetIniKey(ini_keys[i], nullptr, 1);
}

void Initialise() {
    ReadConfigFile(ini_file_name, CONFIG_ON_CONSOLE);
    atexit(FreeTable);
    atexit(FreeBook);
    AllocateTable();  // says its size on the console
    AllocateBook();
    InitEngineTables();
    if (knightmate_variant == 0) LoadBook(book_file_name);
    SeedRandom(GetTicks());
}

// As Initialise, but nothing is said on standard output: that belongs to the protocol.
void InitialiseFullMode() {
    ReadConfigFile(ini_file_name, CONFIG_REPORTED);
    atexit(ReleaseTable);
    atexit(ReleaseBook);
    StartEngine();
    SeedRandom(GetTicks());
}
