/*
 * Removes the undo file, then clears its path, so a repeated call does nothing.
 */
#include "mainwindow/raster/UndoFile.h"

#include <QFile>

void DeleteUndoCopy(TRas& ras)
{
    if (!ras.uFile.isEmpty())
        QFile::remove(ras.uFile);
    ras.uFile.clear();
}
