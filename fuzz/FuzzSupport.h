// What the fuzz targets share: the input written to a file for the readers that take a path, and
// the Qt application that some readers need.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace fuzz {

// A QGuiApplication on the offscreen platform, made once.
void EnsureApplication();

// The input written to a file of the given name in this process's own folder; answers its path.
QString InputFile(const uint8_t* data, size_t size, const QString& name);

// While one lives, the input must be done within the bound (SHEETSMITH_FUZZ_INPUT_SECONDS, 25 s by
// default, as scripts/fuzz gives libFuzzer): else the process aborts, so that libFuzzer keeps the input.
// libFuzzer's own timeout does not see work that the target runs in threads of its own.
class InputTimeBound {
public:
    InputTimeBound();
    ~InputTimeBound();
    InputTimeBound(const InputTimeBound&) = delete;
    InputTimeBound& operator=(const InputTimeBound&) = delete;
};

// The input as a byte array (copied).
inline QByteArray Bytes(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

} // namespace fuzz
