// A CIT converter library for the tests. Its "CIT" files say what it does by their first bytes: a BMP
// ("BM...") is copied to the target, "NOFILE" succeeds without writing anything, anything else fails.
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string Utf8(const char16_t* text)
{
    std::string out;
    for (const char16_t* p = text; *p; ++p) {
        uint32_t c = *p;
        if (c >= 0xD800 && c < 0xDC00 && p[1] >= 0xDC00 && p[1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (uint32_t(p[1]) - 0xDC00);
            ++p;
        }
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

constexpr int32_t kOk = 0;
constexpr int32_t kFail = int32_t(0x80004005u);

} // namespace

extern "C" __attribute__((visibility("default"))) int32_t C2BConvert(const char16_t* citFile, const char16_t* bmpFile)
{
    std::ifstream in(Utf8(citFile), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.rfind("NOFILE", 0) == 0)
        return kOk;
    if (bytes.rfind("BM", 0) != 0)
        return kFail;
    std::ofstream out(Utf8(bmpFile), std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    return out ? kOk : kFail;
}
