// The configuration reader.
#include "frontend/frontend.h"
#include "fuzz/fuzz_support.h"
#include "search/search.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSetUp();
    WriteScratchFile("fuzz.ini", data, size);
    ReadConfigFile("fuzz.ini");
    tt_memory_mb = 1;
    return 0;
}
