// A routine library for the tests: "hpCount" counts its calls since the library was loaded and writes
// what it received to the file named by its parameters, "hpDumpProc" the same with the pid of the
// process it runs in; "hpFail" fails with its own HRESULT and text.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace automation {
class Object;
}

namespace {

int calls = 0;

int32_t Note(automation::Object* cadObj, double cadVer, int32_t cadType, const char* params, const std::string& extra)
{
    ++calls;
    char version[32];
    const auto end = std::to_chars(version, version + sizeof version, cadVer).ptr;
    const std::string line = std::to_string(calls) + ' ' + std::string(version, end) + ' ' + std::to_string(cadType) +
                             (cadObj ? " object" : " none") + extra + '\n';
    if (FILE* f = std::fopen(params, "ab")) {
        std::fwrite(line.data(), 1, line.size(), f);
        std::fclose(f);
    }
    return 0;
}

} // namespace

extern "C" __attribute__((visibility("default"))) int32_t hpCount(automation::Object* cadObj, double cadVer,
                                                                  int32_t cadType, const char* params)
{
    return Note(cadObj, cadVer, cadType, params, {});
}

extern "C" __attribute__((visibility("default"))) int32_t hpDumpProc(automation::Object* cadObj, double cadVer,
                                                                     int32_t cadType, const char* params)
{
    return Note(cadObj, cadVer, cadType, params, ' ' + std::to_string(::getpid()));
}

extern "C" __attribute__((visibility("default"))) int32_t hpFail(automation::Object*, double, int32_t, const char*)
{
    return static_cast<int32_t>(0x80041234u);
}

extern "C" __attribute__((visibility("default"))) const char* HpErrorText()
{
    return "the drawing has no elements";
}
