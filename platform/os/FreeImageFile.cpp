#include "platform/os/FreeImageFile.h"

#include "platform/os/DebugLog.h"
#include "platform/os/SafeSave.h"

#include <FreeImage.h>

#include <cstdio>

namespace os {

namespace {

struct CheckedOutput {
    std::FILE* file = nullptr;
    bool failed = false;
};

unsigned DLL_CALLCONV CheckedRead(void* buffer, unsigned size, unsigned count, fi_handle handle)
{
    auto* out = static_cast<CheckedOutput*>(handle);
    return unsigned(std::fread(buffer, size, count, out->file));
}

unsigned DLL_CALLCONV CheckedWrite(void* buffer, unsigned size, unsigned count, fi_handle handle)
{
    auto* out = static_cast<CheckedOutput*>(handle);
    const size_t written = std::fwrite(buffer, size, count, out->file);
    if (written != count)
        out->failed = true;
    return unsigned(written);
}

int DLL_CALLCONV CheckedSeek(fi_handle handle, long offset, int origin)
{
    return std::fseek(static_cast<CheckedOutput*>(handle)->file, offset, origin);
}

long DLL_CALLCONV CheckedTell(fi_handle handle) { return std::ftell(static_cast<CheckedOutput*>(handle)->file); }

} // namespace

bool SaveDibToFile(int format, FIBITMAP* dib, const QString& file, int flags)
{
    CheckedOutput out;
    out.file = OpenMadeFileStream(file);
    if (!out.file) {
        DebugLog(QStringLiteral("FreeImage: %1 is not a file of ours to write").arg(file));
        return false;
    }
    FreeImageIO io{CheckedRead, CheckedWrite, CheckedSeek, CheckedTell};
    bool ok = FreeImage_SaveToHandle(FREE_IMAGE_FORMAT(format), dib, &io, &out, flags) != FALSE;
    if (std::fflush(out.file) != 0 || std::ferror(out.file))
        ok = false;
    if (std::fclose(out.file) != 0)
        ok = false;
    if (out.failed) {
        DebugLog(QStringLiteral("FreeImage: writing %1 failed").arg(file));
        ok = false;
    }
    return ok;
}

} // namespace os
