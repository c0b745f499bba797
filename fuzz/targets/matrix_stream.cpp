// The matrix stream of the fits.
#include "calibration/MMatrix.h"

#include <exception>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The explicit size carries zero bytes into the stream instead of ending the text at the first
    // one.
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    TMatrix m(1, 1);
    try {
        m.LoadFromStream(in);
    } catch (const std::exception&) {
    }
    return 0;
}
