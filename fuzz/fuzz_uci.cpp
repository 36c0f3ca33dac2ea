// The UCI line stream, after the console hands over to the driver.
#include <string>

#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSetUp();
    FuzzReset();
    std::string input = "uci\n";
    input.append(reinterpret_cast<const char*>(data), size);
    RunConsoleOn(reinterpret_cast<const uint8_t*>(input.data()), input.size());
    return 0;
}
