#include "cadexchange/CommandLineMarker.h"

#include "cadlink/CadLink.h"
#include "cadlink/CadLisp.h"
#include "cadlink/texts/CadTexts.h"
#include "core/FileWait.h"
#include "core/MyUtls.h"
#include "platform/os/DebugLog.h"
#include "platform/os/TempFolder.h"

namespace exchange {

QString MarkerLisp(const QString& doneFile)
{
    return hookplane::MarkerLispLines(doneFile).join(QLatin1Char('\r')) + QLatin1Char('\r');
}

bool CommandLineRan(const char* operation, const char* command)
{
    const QString marker = UniqueTempFileName();
    const os::FileGone gone(marker);
    if (hookplane::RunLisp(MarkerLisp(marker)) != 1)
        return false;
    if (WaitForFile(marker, 2, WithCadName("msg30a", "Komunikacja z %s..."), 1, 15,
                    WithCadName("HookplaneNotResponding", "Program %s nie odpowiedział.")) >= 1)
        return true;
    DebugLog(QStringLiteral("%1: the CAD did not answer after %2").arg(QLatin1String(operation), QLatin1String(command)));
    return false;
}

} // namespace exchange
