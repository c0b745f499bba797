/*
 * Decides whether a declared image size is believable for its file and fits in memory.
 * DeclaredImageFits tests in turn for missing pixels, overlong sides, size against the file and,
 * last, the figure from AvailableMemoryBytes, which is read anew on each call. The first test that
 * fails supplies the reason.
 */
#include "core/ImageLimits.h"

#include <QFile>

#include <algorithm>
#include <limits>
#include <sys/resource.h>

uint64_t AvailableMemoryBytes()
{
    // When neither source below gives a figure, this maximum stays and memory sets no bound.
    uint64_t available = std::numeric_limits<uint64_t>::max();
    QFile meminfo(QStringLiteral("/proc/meminfo"));
    if (meminfo.open(QIODevice::ReadOnly))
        for (const QByteArray& line : meminfo.readAll().split('\n'))
            if (line.startsWith("MemAvailable:")) {
                bool ok = false;
                const uint64_t kb = line.mid(13).trimmed().split(' ').value(0).toULongLong(&ok);
                if (ok)
                    available = kb * 1024;
            }
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        available = std::min<uint64_t>(available, limit.rlim_cur);
    return available;
}

bool DeclaredImageFits(uint64_t width, uint64_t height, int bitsPerPixel, uint64_t fileBytes, TPixelCoding coding,
                       QString* why)
{
    const auto refuse = [&](const QString& text) {
        if (why)
            *why = text;
        return false;
    };
    if (width == 0 || height == 0 || bitsPerPixel <= 0)
        return refuse(QStringLiteral("no pixels declared"));
    constexpr uint64_t kLimit = uint64_t(1) << 31; // pixels per side; the bitmap's sides are ints
    if (width >= kLimit || height >= kLimit)
        return refuse(QStringLiteral("%1 x %2 pixels declared").arg(width).arg(height));
    // Floating point, because the product can pass 64 bits: sides near 2^31 at 32 bits come to
    // about 2^67.
    const long double bytes = (long double)width * height * bitsPerPixel / 8;
    constexpr long double kAlways = 16.0L * 1024 * 1024;
    if (bytes > kAlways) {
        // At 24 bits, 20000 x 20000 pixels take 1.2 billion bytes, so a packed file needs at least
        // 292969 bytes.
        const bool plausible = coding == TPixelCoding::RowCoded ? (long double)height <= (long double)fileBytes * 8
                                                                : bytes <= (long double)fileBytes * 4096;
        if (!plausible)
            return refuse(QStringLiteral("%1 x %2 pixels declared in a file of %3 bytes").arg(width).arg(height).arg(fileBytes));
    }
    if (bytes > (long double)AvailableMemoryBytes())
        return refuse(QStringLiteral("out of memory: %1 x %2 pixels declared").arg(width).arg(height));
    return true;
}
