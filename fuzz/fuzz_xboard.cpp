// The xboard line stream, after the console hands over to the driver.
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSetUp();
    FuzzReset();
    RunDriverOn("xboard", data, size);
    return 0;
}
