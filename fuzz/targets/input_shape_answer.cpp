// The polygon answers of the input routes: the BASIC fence vertices and the AutoLISP vertex list.
#include "cadlink/input/AnswerFiles.h"
#include "fuzz/FuzzSupport.h"

#include <cmath>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = fuzz::Bytes(data, size);
    for (const auto& list : {hookplane::input::ReadUstnShapeFile(bytes), hookplane::input::ReadLispShapeFile(bytes)}) {
        if (list.size() > size)
            std::abort();
        for (const auto& p : list)
            if (!(std::isfinite(p.X) && std::isfinite(p.Y)))
                std::abort();
    }
    return 0;
}
