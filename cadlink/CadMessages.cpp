#include "cadlink/CadMessages.h"

#include "cadlink/CadLinkState.h"
#include "core/vtDebug.h"

namespace {

CadWarningHandler& Handler()
{
    static CadWarningHandler handler;
    return handler;
}

} // namespace

void ShowCadWarning(const QString& key, const QString& defaultText)
{
    const QString text = defaultText;
    if (CadLink().BatchMode || !Handler()) {
        DebugLog(QStringLiteral("Ostrzeżenie (%1): %2").arg(key, text));
        return;
    }
    Handler()(key, text);
}

void SetCadWarningHandler(CadWarningHandler handler)
{
    Handler() = std::move(handler);
}
