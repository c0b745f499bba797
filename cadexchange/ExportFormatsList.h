// The list of the raster formats that MicroStation exports, as the format dialog reads it.
#pragma once

#include "cadlink/CadBackend.h"

#include <QString>
#include <QStringList>

namespace exchange {

// The list of the formats that MicroStation exports ("rdlexprf.tmp"): "&1" starts a format (name,
// identifier, extension, second text), "&2" a colour mode of it (name, identifier), "&3" a
// compression of that (name, identifier), "&4" an option value.
QStringList ExportFormatsLines(const QList<CadRasterFormat>& formats);
// The format names in file order.
QStringList ListedFormats(const QStringList& lines);
// The colour modes of the format and its extension; false when the list has no such format.
bool ListedColourModes(const QStringList& lines, const QString& format, QStringList& modes, QString& extension);
// The compressions of that colour mode of the format; false when there is no such colour mode.
bool ListedCompressions(const QStringList& lines, const QString& format, const QString& colourMode,
                        QStringList& compressions);

} // namespace exchange
