#include "cadlink/input/InputCommon.h"

#include "cadlink/CadLink.h"
#include "core/MyUtls.h"
#include "core/widgets/VtLang.h"
#include "core/widgets/Wait.h"
#include "platform/automation/Dispatch.h"

#include <QFile>

namespace hookplane::input {

QByteArray TakeFile(const QString& path, bool* exists)
{
    QFile f(path);
    const bool there = f.exists();
    if (exists)
        *exists = there;
    QByteArray bytes;
    if (there && f.open(QIODevice::ReadOnly)) {
        bytes = f.readAll();
        f.close();
    }
    QFile::remove(path);
    return bytes;
}

void RemoveFile(const QString& path)
{
    if (!path.isEmpty())
        QFile::remove(path);
}

OtherCadScope::OtherCadScope()
{
    ::ActivateCadWindow();
    if (!link_.opened())
        ::AcquireCadObjects();
}

void PauseBeforeMacro()
{
    SleepMs(CadLink().useaxauto ? 100 : 300);
}

int WaitForAnswer(const QString& file, const QString& caption, int limitSeconds, const char* key, const char* defaultText)
{
    return WaitForAnswer(file, caption, limitSeconds, TranslateMsg(QLatin1String(key), QString::fromUtf8(defaultText)));
}

int WaitForAnswer(const QString& file, const QString& caption, int limitSeconds, const QString& text)
{
    return WaitForFile(file, 2, caption, 1, limitSeconds, text);
}

void CancelCadCommand()
{
    ::StartDefaultCommand(true);
}

Variant MakeCadPoint(double x, double y, double z)
{
    const CadLinkState& s = CadLink();
    if (s.IcadPointObjects && s.CadType == cadIcad)
        return automation::Call(automation::Get(s.CadApplication, QStringLiteral("Library")), QStringLiteral("CreatePoint"),
                                {Variant(x), Variant(y), Variant(z)});
    return Variant(VariantArray::FromList({Variant(x), Variant(y), Variant(z)}));
}

void ReadCadPoint(const Variant& point, double& x, double& y, double& z)
{
    x = y = z = 0;
    try {
        const CadLinkState& s = CadLink();
        if (s.IcadPointObjects && s.CadType == cadIcad && point.deref().isObject()) {
            x = automation::Get(point, QStringLiteral("x")).toDouble();
            y = automation::Get(point, QStringLiteral("y")).toDouble();
            z = automation::Get(point, QStringLiteral("z")).toDouble();
            return;
        }
        const std::vector<Variant>& a = point.deref().toArray().items();
        if (a.size() < 2)
            return;
        x = a[0].toDouble();
        y = a[1].toDouble();
        z = a.size() > 2 ? a[2].toDouble() : 0;
    } catch (...) {
        x = y = z = 0;
    }
}

} // namespace hookplane::input
