// MicroStation's version as the version macro writes it: the answer file's first line and its number.
#include "cadlink/CadUstnMacro.h"
#include "fuzz/FuzzSupport.h"

#include <cmath>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const float number = hookplane::UstnVersionNumber(hookplane::AnswerFirstLine(fuzz::Bytes(data, size)));
    if (!std::isfinite(number))
        std::abort();
    return 0;
}
