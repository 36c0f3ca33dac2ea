// The xboard line stream in full mode: protocol 2, setboard, edit and analysis.
#include <string>

#include "frontend/frontend.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSetUp();
    FuzzReset();
    full_mode = 1;
    std::string input = "xboard\n";
    input.append(reinterpret_cast<const char*>(data), size);
    RunConsoleOn(reinterpret_cast<const uint8_t*>(input.data()), input.size());
    return 0;
}
