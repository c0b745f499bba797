// The object models of TurboCAD, DesignCAD and CorelDRAW: the members the link reads of each.
#include "cadsim/objects/Applications.h"
#include "cadsim/objects/Common.h"
#include "cadsim/objects/InputObjects.h"
#include "cadsim/objects/OtherDrawing.h"
#include "cadsim/objects/OtherRasters.h"

namespace cadsim {

using namespace automation;

namespace {

// FullName and Name of a document, common to the three.
class NamedDocument : public DocumentObject {
public:
    // Both lambdas fetch the document when the property is read, not when the object is built, so
    // a later change of fullName shows up in FullName and in the Name cut from it.
    NamedDocument(std::shared_ptr<SimState> state, QString kind, int serial)
        : DocumentObject(std::move(state), std::move(kind), serial)
    {
        Property("FullName", [this] { return Variant(Doc().fullName); });
        Property("Name", [this] { return Variant(FileNameOf(Doc().fullName)); });
    }
};

class TurboCadDrawing final : public NamedDocument {
public:
    // The state parameter is moved into the base class and is empty afterwards, yet inside this
    // constructor it still hides the accessor of the same name. Code here therefore has to write
    // this->state(); plain state would hand on a null pointer. The DesignCAD and CorelDRAW classes
    // below follow the same rule.
    TurboCadDrawing(std::shared_ptr<SimState> state, int serial) : NamedDocument(std::move(state), QStringLiteral("Drawing"), serial)
    {
        Property("ActiveView", [this] {
            // The returned document is not used. The call comes first so that, if the document
            // cannot be resolved, the read fails before a view is made or the stored one is handed
            // out.
            Doc();
            // Made on the first read and kept, so a script that reads ActiveView twice from this
            // drawing object works on one and the same view.
            if (!view_)
                view_ = MakeTurboCadView(this->state(), this->serial());
            return Variant(view_);
        });
        Method("PickInteractive", AnyCount, [this](Args& a) {
            Doc();
            return TurboCadPickInteractive(this->state(), this->serial(), a);
        });
        AddTurboCadDrawingMembers(*this, this->state(), serial);
    }

private:
    ObjectPtr view_;
};

// Keeps no list of its own: the members added here look the document up by serial when they are
// called, so the object stays usable while entities come and go.
class EntitiesObject final : public DocumentObject {
public:
    EntitiesObject(std::shared_ptr<SimState> state, int serial)
        : DocumentObject(std::move(state), QStringLiteral("Entities"), serial)
    {
        AddDesignCadEntityMembers(*this, this->state(), serial);
    }
};

class DesignCadDocument final : public NamedDocument {
public:
    DesignCadDocument(std::shared_ptr<SimState> state, int serial)
        : NamedDocument(std::move(state), QStringLiteral("Document"), serial)
    {
        Property("Entities", [this] { return Variant(ObjectPtr(entities_.For(this->state(), Doc()))); });
        // CmdPoints, Selection and ActiveView call their Make function on each read and nothing is
        // stored here, so this class does not promise a caller the same object twice.
        Property("CmdPoints", [this] {
            Doc();
            return Variant(MakeDesignCadCmdPoints(this->state(), this->serial()));
        });
        Property("Selection", [this] {
            Doc();
            return Variant(MakeDesignCadSelection(this->state(), this->serial()));
        });
        Property("ActiveView", [this] {
            Doc();
            return Variant(MakeDesignCadView(this->state(), this->serial()));
        });
        // A plain flag of this object: it starts false, reads back what was last written,
        // converted to bool, and does not ask for the document.
        Property("SilentMode", [this] { return Variant(silent_); }, [this](const Variant& v) { silent_ = v.toBool(); });
        AddDesignCadDrawingMembers(*this, this->state(), serial);
        // Six numbers by reference (x, y, z of the low corner, then of the high one), four in the 2D flavour.
        Method("DrawingBoundingBox", AnyCount, [this](Args& a) {
            const bool flat = sim().profile.twoD;
            // Checked before a value is written. The count equals the size of the list built
            // below, which is what keeps a[i] in range in the loop. In the 2D flavour six
            // arguments fail just as five do.
            if (a.size() != (flat ? 4u : 6u))
                Fail(QStringLiteral("Invalid number of parameters: DrawingBoundingBox"), DISP_E_BADPARAMCOUNT);
            Document& d = Doc();
            (void)d;
            // Extents can come back without a box; both corners then stay at Point3{} and the
            // caller receives those defaults rather than an error.
            const auto box = sim().drawing.Extents();
            const Point3 lo = box ? box->first : Point3{}, hi = box ? box->second : Point3{};
            // For corners (0, 0, 0) and (10, 5, 2) the 3D list is 0, 0, 0, 10, 5, 2 and the flat
            // one 0, 0, 10, 5.
            const std::vector<double> values =
                flat ? std::vector<double>{lo.x, lo.y, hi.x, hi.y} : std::vector<double>{lo.x, lo.y, lo.z, hi.x, hi.y, hi.z};
            for (size_t i = 0; i < values.size(); ++i)
                a[i].assign(Variant(values[i]));
            return Variant();
        });
    }

private:
    PerDocument<EntitiesObject> entities_;
    bool silent_ = false;
};

class TurboCadApplication final : public ApplicationObject {
public:
    explicit TurboCadApplication(std::shared_ptr<SimState> state) : ApplicationObject(std::move(state), false)
    {
        // The active document is looked up on each read and selects the object from drawings_, so
        // nothing here has to be updated when another document becomes active.
        Property("ActiveDrawing", [this] {
            return Variant(ObjectPtr(drawings_.For(this->state(), ActiveDocumentOrFail(sim()))));
        });
    }

private:
    PerDocument<TurboCadDrawing> drawings_;
};

class DesignCadApplication final : public ApplicationObject {
public:
    explicit DesignCadApplication(std::shared_ptr<SimState> state) : ApplicationObject(std::move(state), false)
    {
        Property("ProgramVersion", [this] { return Variant(sim().profile.programVersion); });
        Property("ActiveDocument", [this] {
            return Variant(ObjectPtr(documents_.For(this->state(), ActiveDocumentOrFail(sim()))));
        });
    }

private:
    PerDocument<DesignCadDocument> documents_;
};

class CorelDocument final : public NamedDocument {
public:
    CorelDocument(std::shared_ptr<SimState> state, int serial) : NamedDocument(std::move(state), QStringLiteral("Document"), serial)
    {
        Method("GetUserClick", AnyCount, [this](Args& a) {
            Doc();
            return CorelGetUserClick(sim(), a);
        });
        Method("GetUserArea", AnyCount, [this](Args& a) {
            Doc();
            return CorelGetUserArea(sim(), a);
        });
        Property("ActivePage", [this] {
            Doc();
            return Variant(MakeCorelPage(this->state(), this->serial()));
        });
        AddCorelDrawingMembers(*this, this->state(), serial);
    }
};

class CorelApplication final : public ApplicationObject {
public:
    explicit CorelApplication(std::shared_ptr<SimState> state) : ApplicationObject(std::move(state), false)
    {
        Property("CorelScript", [this] { return Variant(MakeCorelScript(this->state())); });
        // The window is made from the state alone; the document lookup is there only so that the
        // read fails while no document is active.
        Property("ActiveWindow", [this] {
            ActiveDocumentOrFail(sim());
            return Variant(MakeCorelWindow(this->state()));
        });
        Property("ActiveDocument", [this] {
            return Variant(ObjectPtr(documents_.For(this->state(), ActiveDocumentOrFail(sim()))));
        });
        AddCorelApplicationRasterMembers(*this, this->state());
    }

private:
    PerDocument<CorelDocument> documents_;
};

} // namespace

ObjectPtr MakeTurboCadApplication(const std::shared_ptr<SimState>& state)
{
    return std::make_shared<TurboCadApplication>(state);
}

ObjectPtr MakeDesignCadApplication(const std::shared_ptr<SimState>& state)
{
    return std::make_shared<DesignCadApplication>(state);
}

ObjectPtr MakeCorelApplication(const std::shared_ptr<SimState>& state)
{
    return std::make_shared<CorelApplication>(state);
}

// The profile's family picks the object model. Two pairs share one, MicroStationV7 with
// MicroStation and IntelliCad with AutoCad, so a difference within a pair has to be handled inside
// the shared application.
ObjectPtr MakeApplication(const std::shared_ptr<SimState>& state)
{
    switch (state->profile.family) {
    case Family::MicroStationV7:
    case Family::MicroStation: return MakeMicroStationApplication(state);
    case Family::AutoCad:
    case Family::IntelliCad: return MakeAcadApplication(state);
    case Family::TurboCad: return MakeTurboCadApplication(state);
    case Family::DesignCad: return MakeDesignCadApplication(state);
    case Family::Corel: return MakeCorelApplication(state);
    }
    // The switch has no default, so a compiler that checks enum switches can point at a family
    // added without a case. A value outside the cases ends here and gives a null object.
    return nullptr;
}

} // namespace cadsim
