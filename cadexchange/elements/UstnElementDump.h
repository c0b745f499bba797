// The element dump that MicroStation's writers produce: blocks of "StartElement", level, type and
// properties, key lines with their values and component blocks, closed by "EndElement" and the level.
#pragma once

#include "cadexchange/elements/CadModel.h"
#include "cadexchange/elements/DumpFile.h"

namespace elements {

// Deeper components are refused as malformed.
constexpr int kMaxElementNesting = 32;

// The file's elements in file order, or null when the file does not exist or holds none. Malformed
// content, a file cut inside a block included, raises DumpReadError.
std::unique_ptr<CmEntities> ReadUstnElementDump(const QString& path);
// The same over the file's contents; file names the file in errors.
std::unique_ptr<CmEntities> ReadUstnElementDumpData(const QByteArray& data, const QString& file);

// One block whose "StartElement" line has been read; null for a type the model does not hold.
CmEntityPtr ReadUstnElement(int level, DumpLines& lines);

// A three-line point. A first line that is no number is that point's only line: false, and x, y, z
// are not changed.
bool ReadPoint3Lines(DumpLines& lines, double& x, double& y, double& z);

int MapUstnJustification(int justification);

} // namespace elements
