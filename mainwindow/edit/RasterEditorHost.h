// What the raster edits need of the window that holds them beyond what the rasters' jobs need: the
// enabling of the list's, the source's and the destination's buttons, the check before an edit
// replaces a file and the layout in use.
#pragma once

#include "mainwindow/rasters/RasterInOutHost.h"

class TRasterEditorHost : public TRasterInOutHost {
public:
    // The list's commands, enabled by the selection.
    virtual void UpdateRasterEditButtons() = 0;
    virtual void EnableSrcButtons(bool enable) = 0;
    virtual void EnableDstButtons(bool enable) = 0;
    virtual void UnloadRasterResources(PRas ras) = 0;
    // Before an edit writes over the raster's file: 0 cancelled, 1 the file may be replaced at its
    // path, 2 FilePath names a new file.
    virtual int EnsureRasterWritable(TRas& ras) = 0;
    // The compact layout: an edit applies to every listed raster, not to the selected ones.
    virtual bool CompactLayout() const = 0;
};
