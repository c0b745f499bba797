// What the families' points file exports share (each family's export is its elements port's, which
// writes the chosen geometry of the open drawing into a new points file in the temporary folder).
#pragma once

#include "cadexchange/elements/CadModel.h"

#include <QString>
#include <QStringList>

namespace elements::routes {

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
