// A cgroup's CPU quota as its files hold it.
#include "platform/os/UsableCpus.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    os::CpusOfQuota(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
