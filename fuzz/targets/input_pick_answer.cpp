// The element-pick answers of the input routes: the BASIC pick file and the AutoLISP handle and point.
#include "cadlink/input/AnswerFiles.h"
#include "fuzz/FuzzSupport.h"

#include <cmath>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = fuzz::Bytes(data, size);
    hookplane::input::UstnPick pick;
    if (hookplane::input::ReadUstnPickFile(bytes, pick) && (pick.filePos < 0 || !std::isfinite(pick.point.X)))
        std::abort();
    QString handle;
    hookplane::input::AnswerPoint p;
    if (hookplane::input::ReadLispPickFile(bytes, handle, p) && (handle.isEmpty() || !std::isfinite(p.Y)))
        std::abort();
    return 0;
}
