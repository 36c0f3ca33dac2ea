// The xboard line stream in full mode: protocol 2, setboard, edit and analysis.
#include "frontend/frontend.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSetUp();
    FuzzReset();
    full_room.on = 1;
    RunDriverOn("xboard", data, size);
    return 0;
}
