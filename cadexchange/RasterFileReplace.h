// Putting new content in place of a raster's file, the half of a reload that needs no CAD: nothing is
// deleted before the new file is complete, and a file that is not the raster's own is never replaced
// without the user's word.
#pragma once

#include "cadlink/CadBackend.h"
#include "calibration/RasterRecord.h"

#include <QString>

// Results of CadReloadRaster and ReplaceRasterFile.
namespace reload {
constexpr int Written = 1;
constexpr int NotWritten = 0;   // refused or cancelled by the user
constexpr int Aborted = -1;     // the user chose Abort
constexpr int WriteFailed = -2; // the new content could not be written; the raster's file is unchanged
} // namespace reload

// The rasters port's name of such a result, and the result of the port's answer.
CadReload ReloadOf(int result);
int ReloadResultOf(CadReload reload);

// Read-only for a replacement by rename: the owner's write bit is clear, or this process may not write
// it (a rename would ignore both, and root's access check passes anyway).
bool IsReadOnlyFile(const QString& path);

// The file half. The content is the record's bitmap (newFile empty), or a finished file that is moved
// into place, under the raster's name with newFile's extension when that differs. With saveAsNew the
// user names a new file in the same folder; the raster's own file that cannot be replaced leads to the
// question msg41 (Yes: a new name, No, and Abort when allowAbort), and so does an existing file of the
// target name that is not the raster's own. On success FilePath is the target, fileinfo follows the
// new file, and the raster's former file is deleted when the target has another name (unless
// saveAsNew). A new file that was not used is deleted. A new file that is not a plain file of ours (a
// link, another user's file, one with a second name) is never moved onto a raster: WriteFailed, left.
int ReplaceRasterFile(TRas& ras, const QString& newFile, bool saveAsNew, bool allowAbort);
