// The configuration reader: a NUL byte ends the file, so nothing after it changes a setting.
#include "frontend/frontend.h"
#include "fuzz/fuzz_support.h"
#include "search/search.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSetUp();
    WriteScratchFile("fuzz.ini", data, size);
    ReadConfigFile("fuzz.ini");
    const int megabytes = tt_memory_mb;
    if (const void* nul = memchr(data, 0, size)) {
        WriteScratchFile("fuzz.ini", data, size_t(static_cast<const uint8_t*>(nul) - data));
        ReadConfigFile("fuzz.ini");
        if (tt_memory_mb != megabytes) abort();
    }
    tt_memory_mb = 1;
    return 0;
}
