// The object models of MicroStation: V7's Mbe members, and V8, XM and later with their design file,
// input queue, command and prompt fields and the early-bound member of slot 146.
#include "cadsim/objects/Applications.h"
#include "cadsim/objects/Common.h"
#include "cadsim/objects/UstnDrawing.h"
#include "cadsim/objects/UstnRasters.h"
#include "cadsim/objects/UstnV8Input.h"
#include "platform/automation/HResult.h"
#include "platform/automation/ClassRegistry.h"

#include <QFile>

namespace cadsim {

using namespace automation;

namespace {

class DesignFileObject final : public DocumentObject {
public:
    DesignFileObject(std::shared_ptr<SimState> state, int serial)
        : DocumentObject(std::move(state), QStringLiteral("DesignFile"), serial)
    {
        Property("FullName", [this] { return Variant(Doc().fullName); });
        Property("Name", [this] { return Variant(FileNameOf(Doc().fullName)); });
        Property("Path", [this] {
            const QString n = Doc().fullName;
            return Variant(n.left(n.size() - FileNameOf(n).size()));
        });
        AddUstnDesignFileMembers(*this, this->state(), serial);
        Property("Fence", [this] {
            Doc();
            return Variant(MakeUstnFence(this->state()));
        });
    }
};

class DgnInfoObject final : public SimObject {
public:
    explicit DgnInfoObject(std::shared_ptr<SimState> state)
        : SimObject(std::move(state), QStringLiteral("MbeDgnInfo"), QStringLiteral("MbeDgnInfo"))
    {
        Property("dgnFileName", [this] {
            const Document* d = sim().drawing.Active();
            return Variant(d ? d->fullName : QString());
        });
    }
};

class InputQueueObject final : public SimObject {
public:
    explicit InputQueueObject(std::shared_ptr<SimState> state)
        : SimObject(std::move(state), QStringLiteral("CadInputQueue"), QStringLiteral("CadInputQueue"))
    {
        Method("SendKeyin", 1, [this](Args& a) {
            sim().SendKeyin(a[0].toString());
            return Variant();
        });
        // SendCommand(keyin [, bDirectToMicroStation])
        Method("SendCommand", AnyCount, [this](Args& a) {
            if (a.empty() || a.size() > 2)
                Fail(QStringLiteral("Invalid number of parameters: SendCommand"), DISP_E_BADPARAMCOUNT);
            sim().QueueKeyin(a[0].toString());
            return Variant();
        });
        Method("GetInput", AnyCount, [this](Args& a) { return UstnGetInput(this->state(), a); });
        Method("SendDataPoint", AnyCount, [this](Args& a) {
            UstnSendDataPoint(sim(), a);
            return Variant();
        });
        Method("SendReset", 0, [this](Args&) {
            UstnSendReset(sim());
            return Variant();
        });
        Method("SendLastInput", 0, [this](Args&) {
            UstnSendLastInput(sim());
            return Variant();
        });
    }
};

class MicroStationV7Application final : public ApplicationObject {
public:
    explicit MicroStationV7Application(std::shared_ptr<SimState> state) : ApplicationObject(std::move(state), false)
    {
        Property("MbeDgnInfo", [this] {
            if (!info_)
                info_ = std::make_shared<DgnInfoObject>(this->state());
            return Variant(ObjectPtr(info_));
        });
        Property("ActiveDocument", [this] {
            return Variant(ObjectPtr(files_.For(this->state(), ActiveDocumentOrFail(sim()))));
        });
        Method("MbeSendCommand", 1, [this](Args& a) {
            sim().SendKeyin(a[0].toString());
            return Variant();
        });
    }

private:
    std::shared_ptr<DgnInfoObject> info_;
    PerDocument<DesignFileObject> files_;
};

class MicroStationApplication final : public ApplicationObject {
public:
    explicit MicroStationApplication(std::shared_ptr<SimState> state) : ApplicationObject(std::move(state), false)
    {
        AddUstnApplicationMembers(*this, this->state());
        AddUstnRasterMembers(*this, this->state());
        Property("HasActiveDesignFile", [this] { return Variant(sim().drawing.Active() != nullptr); });
        Property("ActiveDesignFile", [this] {
            return Variant(ObjectPtr(files_.For(this->state(), ActiveDocumentOrFail(sim()))));
        });
        Property("CadInputQueue", [this] {
            if (!queue_)
                queue_ = std::make_shared<InputQueueObject>(this->state());
            return Variant(ObjectPtr(queue_));
        });
        Method("ShowCommand", 1, [this](Args& a) {
            command_ = a[0].toString();
            sim().ShowUstnFields(command_, prompt_);
            return Variant();
        });
        Method("ShowPrompt", 1, [this](Args& a) {
            prompt_ = a[0].toString();
            sim().ShowUstnFields(command_, prompt_);
            return Variant();
        });
        Method("ShowStatus", 1, [](Args&) { return Variant(); });
        Property("CommandState", [this] { return Variant(MakeUstnCommandState(this->state())); });
        Method("Point3dFromXYZ", 3, [this](Args& a) { return UstnPoint3d(this->state(), a[0].toDouble(), a[1].toDouble(), a[2].toDouble()); });
        Method("SetCExpressionValue", AnyCount, [this](Args& a) {
            if (a.size() < 2)
                Fail(QStringLiteral("Invalid number of parameters: SetCExpressionValue"), DISP_E_BADPARAMCOUNT);
            UstnSetExpression(sim(), a[0].toString(), a[1]);
            return Variant();
        });
        // What the routine library's element dumper does inside the CAD: (dump, reference, prompt, base
        // mode). Writes the dump when its scripted answer is 1 or 2; gives the answer file's text, or
        // nothing when it writes none.
        Method("RoutineDump", 4, [this](Args& a) { return RoutineDump(a[0].toString(), a[1].toString(), a[3].toInt32()); });
        // The early-bound member of the application interface's vtable slot 146.
        Method("Slot146", 1, [](Args& a) {
            a[0].toInt32();
            return Variant();
        });
    }

private:
    Variant RoutineDump(const QString& dump, const QString& reference, int32_t base)
    {
        QStringList answer = sim().faults.RoutineAnswer();
        if (answer.value(0) == QLatin1String("none"))
            return Variant();
        if (answer.value(0) == QLatin1String("garbage"))
            return Variant(QStringLiteral("x\r\ny\r\nz\r\nresult\r\n"));
        if (answer.isEmpty())
            answer = {QStringLiteral("0")};
        while (answer.size() < 4)
            answer << QStringLiteral("0");
        const QString result = answer.takeFirst();
        if ((result == QLatin1String("1") || result == QLatin1String("2")) && sim().elementDump) {
            // Base 3 dumps what the user picked: the selection.
            QFile file(dump);
            if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                file.write(sim().elementDump(reference.toInt(), base == 1 || base == 3));
                file.close();
                sim().NoteFileWritten(dump);
            }
        }
        return Variant(answer.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n") + result + QStringLiteral("\r\n"));
    }

    PerDocument<DesignFileObject> files_;
    std::shared_ptr<InputQueueObject> queue_;
    QString command_, prompt_; // the status bar's fields
};

} // namespace

ObjectPtr MakeMicroStationApplication(const std::shared_ptr<SimState>& state)
{
    if (state->profile.family == Family::MicroStationV7)
        return std::make_shared<MicroStationV7Application>(state);
    return std::make_shared<MicroStationApplication>(state);
}

} // namespace cadsim
