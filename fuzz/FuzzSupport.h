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

// The input as a byte array (copied).
inline QByteArray Bytes(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

} // namespace fuzz
