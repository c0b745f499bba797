// The points file export of the real CAD link: the chosen geometry of the open drawing written into a
// new points file in the temporary folder, by the route of the connected CAD's family.
#pragma once

#include "cadexchange/elements/CadModel.h"

#include <QString>
#include <QStringList>

namespace elements::routes {

// Kind 0 points, 1 lines (first two vertices), 2 texts, 3 cells and blocks, 4 vertices of linear
// elements, 5 origins of elements without vertices, 6 all vertices; scope 0 all, 1 selected, 2 the last
// layer. 1 when the export ran (path set when a file was made), -100 when the CAD has no such export.
int ExportCadPointsFile(QString& path, int kind, int scope);

// The points file's lines for the fetched entities, in their order (level "0", the entity's handle).
QStringList EntityPointLines(const CmEntities& entities, int kind);

// The trailing run of items whose key equals the last one's: the index it starts at (count when empty).
template <typename Key>
int TrailingRunStart(int count, Key key)
{
    if (count <= 0)
        return 0;
    const auto last = key(count - 1);
    int first = count - 1;
    while (first > 0 && key(first - 1) == last)
        --first;
    return first;
}

} // namespace elements::routes
