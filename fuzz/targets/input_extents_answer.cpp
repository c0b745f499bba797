// The extents answers: the BASIC selection and drawing boxes and the VBA project's "Hookplane_out.tmp".
#include "cadlink/input/AnswerFiles.h"
#include "fuzz/FuzzSupport.h"

#include <cmath>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace hookplane::input;
    const QByteArray bytes = fuzz::Bytes(data, size);
    double a = 0, b = 0, c = 0, d = 0;
    if (ReadUstnSelectionFile(bytes, a, b, c, d) && (a > c || b > d))
        std::abort();
    for (bool read : {ReadExtentsNumbers(AnswerLines(bytes), a, b, c, d), ReadVbaExtentsFile(bytes, a, b, c, d)})
        if (read && !(std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d)))
            std::abort();
    return 0;
}
