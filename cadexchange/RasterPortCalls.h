// A record's raster attached or detached through a rasters port, guarded: what the raster services
// and the reload flow of the CAD families share. The caller holds the link open (CadLinkScope).
#pragma once

#include "cadlink/CadBackend.h"
#include "calibration/RasterRecord.h"

// How an attach places the raster.
struct CadAttachOptions {
    // By the raster's world file rather than by the record's placement.
    bool fromWorldFile = false;
    // Without fromWorldFile: the record's world file written first (the option to save georeferences
    // automatically); a failed write is a warning, and the attach goes on.
    bool writeWorldFile = false;
};

// Before an attach: the record's FilePath made absolute and clean (cadtext::SentPath; the CAD would
// find a relative path in its own folder), and the world file written as the options say. Answers
// false when that world file could not be written.
bool PreparedForAttach(TRas& ras, CadAttachOptions options);
// The same, a world file that could not be written shown as a warning (the attach goes on).
void PrepareAttach(TRas& ras, CadAttachOptions options);
// Whether the world file that places the record is missing, reading it into the record first when
// `readFirst` (the families' rules by the world file).
bool WorldFileMissing(TRas& ras, bool readFirst);
// The port's attach; an error the CAD raises ends it as NotAttached, and an attach that failed because
// the CAD ended inside it answers CadEnded.
CadAttachAnswer AttachThroughPort(CadRastersPort& port, TRas& ras, bool fromWorldFile);
// Shows the one message of the attach's answer for the record (most answers have none) and answers
// its result code.
int ShowAttachAnswer(const CadAttachAnswer& answer, const TRas& ras);
// Shows the messages of an attach by which a reload put the record's raster back: the world file's
// warning, then the attach's own message.
void ShowReattach(const CadReattach& reattach, const TRas& ras);
// The port's detach, guarded; the record's identity in the drawing (AcHandle, HpHandle, id) is cleared
// only when the drawing no longer holds the raster. Answers whether it is gone.
bool DetachThroughPort(CadRastersPort& port, TRas& ras);
