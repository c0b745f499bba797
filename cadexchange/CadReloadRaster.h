// Putting new content in place of a raster's file and having the CAD show it. The file half needs no
// CAD: nothing is deleted before the new file is complete, and a file that is not the raster's own is
// never replaced without the user's word.
#pragma once

#include "calibration/RasterRecord.h"

#include <QString>

// Results of CadReloadRaster and ReplaceRasterFile.
namespace reload {
constexpr int Written = 1;
constexpr int NotWritten = 0;   // refused or cancelled by the user
constexpr int Aborted = -1;     // the user chose Abort
constexpr int WriteFailed = -2; // the new content could not be written; the raster's file is unchanged
} // namespace reload

// Read-only for a replacement by rename: the owner's write bit is clear, or this process may not write
// it (a rename would ignore both, and root's access check passes anyway).
bool IsReadOnlyFile(const QString& path);

// The file half. The content is the record's bitmap (newFile empty), or a finished file that is moved
// into place, under the raster's name with newFile's extension when that differs. With saveAsNew the
// user names a new file in the same folder; the raster's own file that cannot be replaced leads to the
// question msg41 (Yes: a new name, No, and Abort when allowAbort), and so does an existing file of the
// target name that is not the raster's own. On success FilePath is the target, fileinfo follows the
// new file, and the raster's former file is deleted when the target has another name (unless
// saveAsNew). A new file that was not used is deleted.
int ReplaceRasterFile(TRas& ras, const QString& newFile, bool saveAsNew, bool allowAbort);

// The raster's new content written by ReplaceRasterFile's rules while the CAD lets go of the file where
// it holds it, then shown by the CAD; without a CAD that can reload, the file alone. Answers the
// file's result; the raster is in the drawing again on every path (an attach writing its world file
// first with WriteWorldFile, as CadAttachOptions says).
int CadReloadRaster(PRas Ras, const QString& NewFile, bool SaveAsNew, bool AllowAbort, bool WriteWorldFile = false);
// Sends the AutoLISP image library to the CAD: 1 sent, 0 not, -100 the platform has no AutoLISP.
int CadLoadImgDetach();
