// The console word stream: any bytes a user could type.
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSetUp();
    FuzzReset();
    RunConsoleOn(data, size);
    return 0;
}
