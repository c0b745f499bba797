// The rectangle answers of the input routes: the BASIC corner file and the AutoLISP answer line.
#include "cadlink/input/AnswerFiles.h"
#include "fuzz/FuzzSupport.h"

#include <cmath>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = fuzz::Bytes(data, size);
    hookplane::input::AnswerPoint a, b;
    for (bool read : {hookplane::input::ReadUstnRectFile(bytes, a, b), hookplane::input::ReadLispRectFile(bytes, a, b)})
        if (read && !(std::isfinite(a.X) && std::isfinite(a.Y) && std::isfinite(b.X) && std::isfinite(b.Y)))
            std::abort();
    return 0;
}
