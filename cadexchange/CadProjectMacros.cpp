#include "cadexchange/CadProjectMacros.h"

#include "cadexchange/RasterExchangeFiles.h"
#include "cadlink/CadLink.h"

#include <stdexcept>

bool CadDrawGridByMacro(const QStringList& request, QString& requestFile, QString& error)
{
    requestFile = exchange::Path(exchange::HookplaneIn);
    try {
        exchange::WriteLines(requestFile, request);
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
        return false;
    }
    RunVbaMacro(QStringLiteral("ThisDrawing.DrawGrid"));
    exchange::Remove(requestFile);
    return true;
}

std::optional<QStringList> CadUstnProjectCheck()
{
    const QString answer = exchange::Path(exchange::SheetsmithOut);
    exchange::Remove(answer);
    RunVbaMacro(QStringLiteral("ReraviVaze.UstnCheck"));
    return exchange::ReadLines(answer);
}
