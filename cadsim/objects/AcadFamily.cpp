// The object model of the AutoCAD family (AutoCAD, LT, BricsCAD, ZwCAD+) and of the IntelliCAD family,
// which adds its point library, RunCommand, its own VBA loaders and direct AutoLISP evaluation.
#include "cadsim/objects/AcadDrawing.h"
#include "cadsim/objects/AcadRasters.h"
#include "cadsim/objects/Applications.h"
#include "cadsim/objects/Common.h"
#include "cadsim/objects/Macros.h"
#include "cadsim/objects/UserInput.h"
#include "cadsim/model/Views.h"

#include "platform/automation/Dispatch.h"

#include <algorithm>
#include <cmath>

namespace cadsim {

using namespace automation;

namespace {

bool IsIntelliCad(const SimState& s)
{
    return s.profile.family == Family::IntelliCad;
}

class PointObject final : public SimObject {
public:
    PointObject(std::shared_ptr<SimState> state, Point3 p)
        : SimObject(std::move(state), QStringLiteral("Point"), QStringLiteral("Point")), p_(p)
    {
        Property("X", [this] { return Variant(p_.x); }, [this](const Variant& v) { p_.x = v.toDouble(); });
        Property("Y", [this] { return Variant(p_.y); }, [this](const Variant& v) { p_.y = v.toDouble(); });
        Property("Z", [this] { return Variant(p_.z); }, [this](const Variant& v) { p_.z = v.toDouble(); });
    }

private:
    Point3 p_;
};

class LibraryObject final : public SimObject {
public:
    explicit LibraryObject(std::shared_ptr<SimState> state)
        : SimObject(std::move(state), QStringLiteral("Library"), QStringLiteral("Library"))
    {
        Method("CreatePoint", 3, [this](Args& a) {
            return Variant(ObjectPtr(std::make_shared<PointObject>(
                this->state(), Point3{a[0].toDouble(), a[1].toDouble(), a[2].toDouble()})));
        });
        Method("CreatePoints", 0, [this](Args&) { return Variant(MakePointsCollection(this->state())); });
        // A 4 x 4 scale matrix (bounds 0 to 3) as the CAD's transformations take it.
        Method("CreateScaleMatrix", 3, [](Args& a) {
            VariantArray m({{0, 4}, {0, 4}});
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c)
                    m.at({r, c}) = Variant(r != c ? 0.0 : r < 3 ? a[r].toDouble() : 1.0);
            return Variant(m);
        });
    }
};

class ModelSpaceObject final : public DocumentObject {
public:
    ModelSpaceObject(std::shared_ptr<SimState> state, int serial)
        : DocumentObject(std::move(state), QStringLiteral("ModelSpace"), serial)
    {
        // The elements and the images in the order they were made.
        Property("Count", [this] { return Variant(static_cast<int32_t>(Doc().elements.size() + Doc().rasters.size())); });
        Method("Item", 1, [this](Args& a) {
            const Document& d = Doc();
            GiveImageHandles(sim());
            const int64_t i = a[0].toInt64() - sim().profile.modelSpaceBase;
            if (d.rasters.empty()) {
                if (i < 0 || i >= static_cast<int64_t>(d.elements.size()))
                    Fail(QStringLiteral("Index out of range"), E_INVALIDARG);
                return Variant(MakeAcadEntity(this->state(), this->serial(), d.elements[static_cast<size_t>(i)].handle,
                                              static_cast<size_t>(i)));
            }
            const auto order = ModelSpaceOrder(d);
            if (i < 0 || i >= static_cast<int64_t>(order.size()))
                Fail(QStringLiteral("Index out of range"), E_INVALIDARG);
            const auto [image, at] = order[static_cast<size_t>(i)];
            if (image)
                return Variant(MakeAcadImage(this->state(), this->serial(), d.rasters[at].handle));
            return Variant(MakeAcadEntity(this->state(), this->serial(), d.elements[at].handle, at));
        });
        AddAcadModelSpaceMembers(*this, this->state(), this->serial());
        AddAcadImageMembers(*this, this->state(), this->serial());
    }
};

class UtilityObject final : public DocumentObject {
public:
    UtilityObject(std::shared_ptr<SimState> state, int serial)
        : DocumentObject(std::move(state), QStringLiteral("Utility"), serial)
    {
        Method("Prompt", 1, [this](Args& a) {
            Doc();
            const QString text = a[0].toString();
            const qsizetype lineBreak = std::max(text.lastIndexOf(QLatin1Char('\r')), text.lastIndexOf(QLatin1Char('\n')));
            sim().promptArea = lineBreak < 0 ? sim().promptArea + text : text.mid(lineBreak + 1);
            sim().WriteCommandLine(text);
            return Variant();
        });
        // The user's input: a cancel raises, as the CAD does. IntelliCAD with its point library answers
        // a point object.
        for (const char* member : {"GetPoint", "GetCorner"})
            Method(QLatin1String(member), AnyCount, [this, member](Args& a) {
                Doc();
                WritePromptArgument(a, 1);
                const std::optional<Point3> p = TakeClick(sim(), member);
                if (!p)
                    Fail(QStringLiteral("User input is a keyword"), kCadFailure);
                if (IsIntelliCad(sim()) && sim().profile.pointObjects)
                    return Variant(ObjectPtr(std::make_shared<PointObject>(this->state(), *p)));
                return PointArray(*p);
            });
        Method("GetEntity", AnyCount, [this](Args& a) {
            Doc();
            if (a.size() < 2)
                Fail(QStringLiteral("Invalid number of parameters: GetEntity"), DISP_E_BADPARAMCOUNT);
            WritePromptArgument(a, 2);
            GiveImageHandles(sim());
            const std::optional<PickedElement> picked = TakeEntityPick(sim(), "GetEntity");
            if (!picked)
                Fail(QStringLiteral("Method GetEntity of object IAcadUtility failed"), kCadFailure);
            a[0].assign(Variant(picked->raster ? MakeAcadImage(this->state(), this->serial(), picked->raster->handle)
                                               : MakeAcadEntity(this->state(), this->serial(), picked->element->handle)));
            a[1].assign(PointArray(picked->point));
            return Variant();
        });
        Method("PolarPoint", 3, [this](Args& a) {
            const Point3 p = PointFrom(a[0]);
            const double angle = a[1].toDouble(), distance = a[2].toDouble();
            const Point3 q{p.x + distance * std::cos(angle), p.y + distance * std::sin(angle), p.z};
            if (a[0].deref().isObject())
                return Variant(ObjectPtr(std::make_shared<PointObject>(this->state(), q)));
            return PointArray(q);
        });
    }

private:
    // An input member's prompt, written to the command line before it waits.
    void WritePromptArgument(const Args& a, size_t at)
    {
        if (a.size() > at && a[at].deref().type() == Variant::Type::String)
            sim().WriteCommandLine(a[at].deref().toString());
    }
};

class AcadDocumentObject final : public DocumentObject {
public:
    AcadDocumentObject(std::shared_ptr<SimState> state, int serial)
        : DocumentObject(std::move(state), QStringLiteral("Document"), serial)
    {
        Property("FullName", [this] { return Variant(Doc().fullName); });
        Property("Name", [this] { return Variant(FileNameOf(Doc().fullName)); });
        Method("SendCommand", 1, [this](Args& a) {
            Doc();
            sim().SendCommand(a[0].toString());
            return Variant();
        });
        Property("Utility", [this] { return Variant(ObjectPtr(utility_.For(this->state(), Doc()))); });
        Property("ModelSpace", [this] { return Variant(ObjectPtr(modelSpace_.For(this->state(), Doc()))); });
        Method("GetVariable", 1, [this](Args& a) {
            Document& d = Doc();
            const QString name = a[0].toString().toUpper();
            if (name == QLatin1String("CMDACTIVE")) {
                // A command still writing its file is active at this read and done at the next.
                if (sim().EndCommand())
                    return Variant(int32_t(1));
                if (const std::optional<int32_t> v = sim().faults.NextCmdActive())
                    return Variant(*v);
                if (sim().pendingCommands > 0 || (sim().commandWaiting && sim().commandWaiting()))
                    return Variant(int32_t(1));
            }
            const auto it = d.variables.constFind(name);
            if (it != d.variables.constEnd())
                return *it;
            if (const std::optional<Variant> v = DrawingVariableDefault(name))
                return *v;
            Fail(QStringLiteral("Error getting system variable %1").arg(name), E_INVALIDARG);
        });
        Method("SetVariable", 2, [this](Args& a) {
            Document& d = Doc();
            const QString name = a[0].toString().toUpper();
            // TRUSTEDPATHS: some products take it as a by-reference variant (and as a text), some only
            // as a text, some not at all, and some take it without changing it.
            if (name == QLatin1String("TRUSTEDPATHS")) {
                using W = Profile::TrustedPathsWrite;
                const W form = sim().profile.trustedPathsWrite;
                if (form == W::ReadOnly || (form == W::Text && a[1].isByRef()))
                    Fail(QStringLiteral("Error setting system variable %1").arg(name), E_INVALIDARG);
                if (form == W::Ignored)
                    return Variant();
            }
            d.variables.insert(name, a[1].deref());
            return Variant();
        });
        AddAcadDocumentMembers(*this, this->state(), this->serial());
        AddAcadImageDocumentMembers(*this, this->state(), this->serial());
        if (IsIntelliCad(sim()))
            Method("EvaluateLispExpression", 1, [this](Args& a) {
                Doc();
                if (sim().evaluateLisp)
                    return sim().evaluateLisp(a[0].toString());
                return Variant();
            });
    }

private:
    PerDocument<UtilityObject> utility_;
    PerDocument<ModelSpaceObject> modelSpace_;
};

class AcadApplicationObject final : public ApplicationObject {
public:
    explicit AcadApplicationObject(std::shared_ptr<SimState> state) : ApplicationObject(std::move(state), true)
    {
        AddAcadApplicationMembers(*this, this->state());
        Property("ActiveDocument", [this] {
            return Variant(ObjectPtr(documents_.For(this->state(), ActiveDocumentOrFail(sim()))));
        });
        if (sim().profile.vba != Profile::Vba::Absent) {
            auto load = [this](Args& a) {
                LoadProject(sim(), a[0].toString());
                return Variant();
            };
            auto unload = [this](Args& a) {
                UnloadProject(sim(), a[0].toString());
                return Variant();
            };
            Method("LoadDVB", 1, load);
            Method("UnloadDVB", 1, unload);
            Method("RunMacro", 1, [this](Args& a) {
                cadsim::RunMacro(sim(), a[0].toString());
                return Variant();
            });
            if (IsIntelliCad(sim())) {
                Method("LoadZVB", 1, load);
                Method("UnloadZVB", 1, unload);
                Method("LoadVBI", 1, load);
                Method("UnloadVBI", 1, unload);
            }
        }
        Method("ZoomWindow", 2, [this](Args& a) {
            ZoomToWindow(ActiveDocumentOrFail(sim()), sim().journal, PointFrom(a[0]), PointFrom(a[1]));
            return Variant();
        });
        Method("ZoomCenter", 2, [this](Args& a) {
            ZoomToCenter(ActiveDocumentOrFail(sim()), sim().journal, PointFrom(a[0]), a[1].toDouble());
            return Variant();
        });
        if (IsIntelliCad(sim())) {
            Method("RunCommand", 1, [this](Args& a) {
                ActiveDocumentOrFail(sim());
                sim().SendCommand(a[0].toString());
                return Variant();
            });
            if (sim().profile.pointObjects)
                Property("Library", [this] {
                    if (!library_)
                        library_ = std::make_shared<LibraryObject>(this->state());
                    return Variant(ObjectPtr(library_));
                });
        }
    }

private:
    PerDocument<AcadDocumentObject> documents_;
    std::shared_ptr<LibraryObject> library_;
};

} // namespace

ObjectPtr MakeAcadPoint(const std::shared_ptr<SimState>& state, const Point3& p)
{
    return std::make_shared<PointObject>(state, p);
}

ObjectPtr MakeAcadApplication(const std::shared_ptr<SimState>& state)
{
    return std::make_shared<AcadApplicationObject>(state);
}

} // namespace cadsim
