#include "cadexchange/rasters/AcadCommon.h"

#include "cadexchange/RasterExchangeFiles.h"
#include "cadlink/CadCommands.h"
#include "cadlink/CadLink.h"
#include "cadlink/CadLisp.h"
#include "core/FileWait.h"
#include "core/MyUtls.h"
#include "cadlink/drawing/Elements.h"
#include "cadlink/texts/CadTexts.h"
#include "calibration/RasterRecord.h"
#include "platform/automation/Dispatch.h"
#include "platform/os/DebugLog.h"
#include "platform/os/LogCaught.h"

#include <QFile>

namespace rasters::acad {

using automation::Call;
using automation::Get;

bool RequestablePath(const QString& path)
{
    return cadtext::Sendable(cadtext::Target::CommandLine, path);
}

void ReadImageOrigin(const Variant& image, double& y, double& x)
{
    double z = 0;
    y = x = 0;
    try {
        hookplane::ReadCadPoint(Get(image, QStringLiteral("Origin")), y, x, z);
    } catch (...) {
        LogCaught("ReadImageOrigin: Origin");
    }
}

void NoteImageHandle(TRas& ras)
{
    ras.AcHandle.clear();
    try {
        const CadLinkState& s = CadLink();
        hookplane::DetectModelSpaceBase();
        const Variant space = Get(s.connection.CadDocument, QStringLiteral("ModelSpace"));
        const Variant last =
            Call(space, QStringLiteral("Item"), {Variant(Get(space, QStringLiteral("Count")).toInt32() + s.facts.ModelSpaceIndexBase - 1)});
        QString kind;
        try {
            kind = Get(last, QStringLiteral("ObjectName")).toString();
        } catch (...) {
            LogCaught("NoteImageHandle: ObjectName");
            try {
                kind = Get(last, QStringLiteral("EntityName")).toString();
            } catch (...) {
                LogCaught("NoteImageHandle: EntityName");
            }
        }
        if (kind.contains(QLatin1String("Raster")) || kind.contains(QLatin1String("Image")))
            ras.AcHandle = Get(last, QStringLiteral("Handle")).toString();
    } catch (...) {
        LogCaught("NoteImageHandle");
    }
}

std::optional<QStringList> RunAnsweringLisp(const std::function<QString(const QString& answer, const QString& marker)>& program,
                                            const QString& caption)
{
    struct Files {
        QString answer = UniqueTempFileName(), marker = UniqueTempFileName();
        ~Files()
        {
            QFile::remove(answer);
            QFile::remove(marker);
        }
    } files;
    // The answer is appended to: it starts empty.
    QFile::remove(files.answer);
    if (hookplane::RunLisp(program(files.answer, files.marker)) != 1)
        return std::nullopt;
    if (WaitForFile(files.marker, 2, caption, 1, 15, WithCadName("HookplaneNotResponding", "Program %s nie odpowiedział.")) < 1)
        return std::nullopt;
    return exchange::ReadLines(files.answer);
}

QStringList TakeLines(const QString& path)
{
    const std::optional<QStringList> lines = exchange::ReadLines(path);
    exchange::Remove(path);
    return lines.value_or(QStringList());
}

} // namespace rasters::acad
