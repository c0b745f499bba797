// The routine library as the CAD side installs it beside the main program: its routines run inside the
// CAD, called by the server object there with the CAD's application object lent for the call.
// "hpDumpProc" tells the CAD what it received: a status message on MicroStation (platform 2), a
// prompt of the active document elsewhere, each a line of the CAD's journal.
#include "platform/automation/Object.h"

#include <QString>
#include <cstdint>

namespace {

constexpr int32_t kOk = 0;
constexpr int32_t kFailed = int32_t(0x80004005u); // E_FAIL

Variant Member(automation::Object& object, const char* name, automation::InvokeKind kind, automation::Args args = {})
{
    return object.Invoke(QLatin1String(name), kind, args);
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
        } else {
            const automation::ObjectPtr document = Member(*cadObj, "ActiveDocument", automation::InvokeKind::Get).toObject();
            const automation::ObjectPtr utility = document ? Member(*document, "Utility", automation::InvokeKind::Get).toObject() : nullptr;
            if (!utility)
                return kFailed;
            Member(*utility, "Prompt", automation::InvokeKind::Call, {Variant(text)});
        }
    } catch (...) {
        return kFailed;
    }
    return kOk;
}
