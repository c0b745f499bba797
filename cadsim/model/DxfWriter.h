// The simulated CAD's drawing written as a DXF file (AutoCAD R12, Windows-1250): its layers, the
// blocks and cells its inserts name, and its lines, points, texts (one TEXT per line of a multi-line
// text) and inserts (MicroStation cells too) in the CAD's axes. Other elements are left out.
#pragma once

#include "cadsim/model/Drawing.h"

#include <QByteArray>

namespace cadsim {

QByteArray DrawingDxf(const Document& document);

// Writes it under a temporary name and renames it over the path; false with the reason.
bool SaveDrawingDxf(const Document& document, const QString& path, QString* error);

} // namespace cadsim
