#include "cadexchange/RasterPortCalls.h"

#include "cadlink/CadLinkState.h"
#include "cadlink/CadLinkUi.h"
#include "cadlink/CadMessages.h"
#include "cadlink/texts/CadTexts.h"
#include "calibration/WorldFile.h"
#include "core/MessageText.h"
#include "core/vtDebug.h"
#include "platform/automation/Transport.h"
#include "platform/os/LogCaught.h"

namespace {

// Whether the CAD's process ended while the link held its application object.
bool CadEnded()
{
    try {
        return automation::IsDisconnected(CadLink().connection.CadApplication.toObject());
    } catch (...) {
        LogCaught("CadEnded");
        return false;
    }
}

} // namespace

void PrepareAttach(TRas& ras, CadAttachOptions options)
{
    ras.FilePath = cadtext::SentPath(ras.FilePath);
    if (!options.fromWorldFile && options.writeWorldFile && SaveWorldFile(ras) == 0)
        ShowCadWarning(QStringLiteral("msg31"), QStringLiteral("Nie mogę nadpisać georeferencji"));
}

int AttachThroughPort(CadRastersPort& port, TRas& ras, bool fromWorldFile)
{
    const int answer = GuardedCadCall("CadAttachRaster", int(crNotDone), [&] { return port.AttachRaster(&ras, fromWorldFile); });
    if (answer != crDone && CadEnded()) {
        const QString text = FilledMessage(TranslateMsg(QStringLiteral("msgCadEndedAttach"),
                                                        QStringLiteral("Nie wstawiono rastra %s do rysunku: program %s został zamknięty "
                                                                       "w trakcie operacji.")),
                                           {cadtext::FileNameOf(ras.FilePath), CadLink().platform.CadName});
        linkui::MessageDlg(text, linkui::MsgDlgType::Error, linkui::mbOK);
    }
    return answer;
}

bool DetachThroughPort(CadRastersPort& port, TRas& ras)
{
    const bool gone = GuardedCadCall("DetachRasterFromDrawing", false, [&] { return port.DetachRaster(&ras); });
    if (!gone) {
        DebugLog(QStringLiteral("Nie odłączono rastra %1").arg(ras.FilePath));
        return false;
    }
    ras.AcHandle.clear();
    ras.HpHandle = 0;
    ras.id = 0;
    return true;
}
