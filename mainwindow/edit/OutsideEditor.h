// Editing a fragment of a raster in an outside raster editor: the fragment goes to a temporary BMP file,
// the editor is started for it, and the file is read back once the user says the editor is done.
#pragma once

#include "core/Bitmap.h"

#include <QString>
#include <QStringList>

// The editor's program and arguments for the file: kind 0 kolourpaint, kind 1 the desktop's program
// for BMP files (xdg-open), kind 2 the user's editor at path.
QStringList OutsideEditorCommand(int kind, const QString& path, const QString& file);

// Whether a BMP file holds all the pixel rows its header promises (a file still being written does not).
bool BmpFileComplete(const QString& file);

// Edits the fragment in the editor; answers a result code of the edit (0 taken, -2 the user cancelled or
// the editor could not start, -3 Abort or a refused fitting). A reply of another size is fitted on Yes
// (msg103); one of another depth takes the fragment's depth (1 bit: exact white stays white, every
// other colour becomes black). The temporary file is always deleted.
int EditFragmentOutside(Bitmap& fragment, int kind, const QString& path);
