/*
 * Surrounds the rasters port's attach and detach calls with the preparation and reporting they
 * need. Before an attach the record's path is put in the form that is sent and the world file is
 * saved if the options ask for it. The port's answer is then checked against a CAD that has ended,
 * and ShowAttachAnswer turns it into a message and a result code. A detach clears the record's
 * link to the drawing only once it is confirmed.
 */
#include "cadexchange/RasterPortCalls.h"

#include "cadlink/CadLinkState.h"
#include "cadlink/CadLinkUi.h"
#include "cadlink/CadMessages.h"
#include "cadlink/texts/CadTexts.h"
#include "calibration/SideFiles.h"
#include "calibration/WorldFile.h"
#include "core/MessageText.h"
#include "core/vtDebug.h"
#include "platform/automation/Transport.h"
#include "platform/os/LogCaught.h"

namespace {

// Whether the CAD's process ended while the link held its application object.
bool CadEnded()
{
    // A check that itself fails counts as "not ended", so the port's own answer stands.
    try {
        return automation::IsDisconnected(CadLink().connection.CadApplication.toObject());
    } catch (...) {
        LogCaught("CadEnded");
        return false;
    }
}

void WarnWorldFileNotWritten()
{
    ShowCadWarning(QStringLiteral("msg31"), QStringLiteral("Nie mogę nadpisać georeferencji"));
}

} // namespace

bool PreparedForAttach(TRas& ras, CadAttachOptions options)
{
    // Comes before the save, so the world file is written for the path that will be sent.
    ras.FilePath = cadtext::SentPath(ras.FilePath);
    // Saves only when the placement does not come from the world file and writing was asked for.
    // False therefore means just one thing: that save failed.
    return options.fromWorldFile || !options.writeWorldFile || SaveWorldFile(ras) != 0;
}

void PrepareAttach(TRas& ras, CadAttachOptions options)
{
    // A failed save only warns; the caller gets no result to stop on.
    if (!PreparedForAttach(ras, options))
        WarnWorldFileNotWritten();
}

bool WorldFileMissing(TRas& ras, bool readFirst)
{
    // With readFirst a failed read counts as missing even if the file exists.
    return (readFirst && ReadWorldFile(ras) == 0) || FindSideFile(WorldFileName(ras.FilePath)).isEmpty();
}

CadAttachAnswer AttachThroughPort(CadRastersPort& port, TRas& ras, bool fromWorldFile)
{
    const CadAttachAnswer answer =
        GuardedCadCall("CadAttachRaster", CadAttachAnswer(), [&] { return port.AttachRaster(&ras, fromWorldFile); });
    // Checked after the call and only when nothing was attached. It replaces the port's answer, so
    // the user hears that the program closed.
    if (answer.kind != CadAttach::Attached && CadEnded())
        return CadAttach::CadEnded;
    return answer;
}

int ShowAttachAnswer(const CadAttachAnswer& answer, const TRas& ras)
{
    // Only Attached gives crDone. The last three kinds show no message and return codes of their
    // own for the caller to act on.
    switch (answer.kind) {
    case CadAttach::Attached: return crDone;
    case CadAttach::NotAttached: return crNotDone;
    case CadAttach::AlreadyAttached:
        linkui::MessageDlg(TranslateMsg(QStringLiteral("HookplaneRasterExists"),
                                        QStringLiteral("Nie wstawiono rastra do rysunku, ponieważ taki sam raster już jest wstawiony.")),
                           linkui::MsgDlgType::Information, linkui::mbOK);
        return crNotDone;
    case CadAttach::RefusedByCad:
        linkui::MessageDlg(FilledMessage(TranslateMsg(QStringLiteral("HookplaneAttachRasterError"),
                                                      QStringLiteral("Błąd podczas wstawiania rastra: %s")),
                                         {answer.cadText}),
                           linkui::MsgDlgType::Error, linkui::mbOK);
        return crNotDone;
    case CadAttach::CadEnded:
        linkui::MessageDlg(FilledMessage(TranslateMsg(QStringLiteral("msgCadEndedAttach"),
                                                      QStringLiteral("Nie wstawiono rastra %s do rysunku: program %s został zamknięty "
                                                                     "w trakcie operacji.")),
                                         {cadtext::FileNameOf(ras.FilePath), CadLink().platform.CadName}),
                           linkui::MsgDlgType::Error, linkui::mbOK);
        return crNotDone;
    case CadAttach::NoRasterAdded: return crNoRasterAdded;
    case CadAttach::NoWorldFile: return crNoWorldFile;
    case CadAttach::NoOperation: return crNoOperation;
    }
    return crNotDone;
}

void ShowReattach(const CadReattach& reattach, const TRas& ras)
{
    if (reattach.worldFileFailed)
        WarnWorldFileNotWritten();
    ShowAttachAnswer(reattach.answer, ras);
}

bool DetachThroughPort(CadRastersPort& port, TRas& ras)
{
    const bool gone =
        GuardedCadCall("DetachRasterFromDrawing", CadAnswer::NotDone, [&] { return port.DetachRaster(&ras); }) == CadAnswer::Done;
    if (!gone) {
        DebugLog(QStringLiteral("Nie odłączono rastra %1").arg(ras.FilePath));
        return false;
    }
    // Cleared only after success; when the detach fails, the record must still point to the raster
    // in the drawing.
    ras.AcHandle.clear();
    ras.HpHandle = 0;
    ras.id = 0;
    return true;
}
