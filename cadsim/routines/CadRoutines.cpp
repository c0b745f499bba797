// The routine library as the CAD side installs it beside the main program: its routines run inside the
// CAD, called by the server object there with the CAD's application object lent for the call.
// "hpDumpProc" tells the CAD what it received: a status message on MicroStation (platform 2), a
// prompt of the active document elsewhere, each a line of the CAD's journal. On MicroStation, given
// the name of a parameter file in the temporary folder (an empty line, the dump file, the reference,
// the prompt, the base mode), it has the CAD write the element dump and writes the answer file beside
// the parameters (their name + "_out").
#include "platform/automation/Object.h"
#include "platform/os/LogCaught.h"
#include "platform/os/TempFolder.h"

#include <QFile>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace {

constexpr int32_t kOk = 0;
constexpr int32_t kFailed = int32_t(0x80004005u); // E_FAIL

Variant Member(automation::Object& object, const char* name, automation::InvokeKind kind, automation::Args args = {})
{
    return object.Invoke(QLatin1String(name), kind, args);
}

// The parameter file's lines, or none when the name is not a file of the temporary folder.
std::optional<QStringList> Parameters(const QString& name, QString& path)
{
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return std::nullopt;
    path = os::PrivateTempDir() + name;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (QString& line : lines)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    return lines;
}

void DumpElements(automation::Object& cad, const QString& name)
{
    QString path;
    const std::optional<QStringList> p = Parameters(name, path);
    if (!p || p->size() < 5)
        return;
    const Variant answer = Member(cad, "RoutineDump", automation::InvokeKind::Call,
                                  {Variant(p->at(1)), Variant(p->at(2)), Variant(p->at(3)), Variant(int32_t(p->at(4).toInt()))});
    if (answer.isEmpty())
        return;
    QFile out(path + QStringLiteral("_out"));
    if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        out.write(answer.toString().toUtf8());
}

} // namespace

extern "C" __attribute__((visibility("default"))) int32_t hpDumpProc(automation::Object* cadObj, double cadVer,
                                                                     int32_t cadType, const char* utf8Params)
{
    if (!cadObj)
        return kFailed;
    const QString text = QStringLiteral("hpDumpProc %1 %2 %3")
                             .arg(QString::number(cadVer), QString::number(cadType), QString::fromUtf8(utf8Params ? utf8Params : ""));
    // Nothing thrown may cross into the server library.
    try {
        if (cadType == 2) {
            Member(*cadObj, "ShowStatus", automation::InvokeKind::Call, {Variant(text)});
            DumpElements(*cadObj, QString::fromUtf8(utf8Params ? utf8Params : ""));
        } else {
            const automation::ObjectPtr document = Member(*cadObj, "ActiveDocument", automation::InvokeKind::Get).toObject();
            const automation::ObjectPtr utility = document ? Member(*document, "Utility", automation::InvokeKind::Get).toObject() : nullptr;
            if (!utility)
                return kFailed;
            Member(*utility, "Prompt", automation::InvokeKind::Call, {Variant(text)});
        }
    } catch (...) {
        LogCaught("DumpElements");
        return kFailed;
    }
    return kOk;
}
