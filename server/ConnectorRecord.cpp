#include "server/ConnectorRecord.h"

#include "platform/automation/ClassRegistry.h"
#include "platform/automation/RuntimeFolder.h"
#include "platform/os/DebugLog.h"
#include "server/HookplaneSvr_TLB.h"

#include <QFileInfo>

namespace hookplane {

bool RegisterConnectorWhenMissing(const QString& connectorProgram)
{
    try {
        const QString record = automation::RuntimeSubdir(QStringLiteral("classes")) + automation::ClassKey(kHpConApplicationClass);
        if (automation::ReadRecord(record))
            return true;
        if (!QFileInfo(connectorProgram).isAbsolute() || !QFileInfo(connectorProgram).isFile())
            return false;
        automation::RegisterLocalServer(QString::fromLatin1(kConnectorProgId), kHpConApplicationClass,
                                        QLatin1Char('"') + connectorProgram + QLatin1Char('"'));
        return true;
    } catch (const std::exception& e) {
        DebugLog(QStringLiteral("Hookplane: the connector is not registered: %1").arg(QString::fromLocal8Bit(e.what())));
        return false;
    }
}

} // namespace hookplane
