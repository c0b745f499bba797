// The point answers of the input routes: the BASIC point file and the AutoLISP answer line.
#include "cadlink/input/AnswerFiles.h"
#include "fuzz/FuzzSupport.h"

#include <cmath>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = fuzz::Bytes(data, size);
    hookplane::input::AnswerPoint p;
    for (bool read : {hookplane::input::ReadUstnPointFile(bytes, p), hookplane::input::ReadLispPointFile(bytes, p)})
        if (read && !(std::isfinite(p.X) && std::isfinite(p.Y) && std::isfinite(p.Z)))
            std::abort();
    return 0;
}
