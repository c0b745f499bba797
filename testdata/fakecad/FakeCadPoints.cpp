// The fake CAD's side of control points and the fast calibration: points answered from the prompt,
// the command breaker's button, the IntelliCAD family's point objects and the CAD's windows.
#include "testdata/fakecad/FakeCad.h"
#include "testdata/fakecad/CadLinkSetup.h"

#include "platform/automation/HResult.h"
#include "platform/automation/Object.h"
#include "platform/os/TempFolder.h"

#include <QFile>

namespace {

using automation::Args;
using automation::DispatchObject;

// A point of the IntelliCAD object model (CAD axes: x easting, y northing).
class IcadPoint : public DispatchObject {
public:
    // The accessors capture this, so a copied point would still read and write the coordinates of
    // the first; points are therefore passed around by shared pointer.
    IcadPoint(double x, double y, double z) : DispatchObject(QStringLiteral("Icad.Point")), x_(x), y_(y), z_(z)
    {
        Property(QStringLiteral("x"), [this] { return Variant(x_); }, [this](const Variant& v) { x_ = v.toDouble(); });
        Property(QStringLiteral("y"), [this] { return Variant(y_); }, [this](const Variant& v) { y_ = v.toDouble(); });
        Property(QStringLiteral("z"), [this] { return Variant(z_); }, [this](const Variant& v) { z_ = v.toDouble(); });
    }
    double x_, y_, z_;
};

// An empty variant or an object of another class ends as a type mismatch error, so callers can use
// the result without a null test.
std::shared_ptr<IcadPoint> PointOf(const Variant& v)
{
    auto p = std::dynamic_pointer_cast<IcadPoint>(v.toObject());
    if (!p)
        throw automation::Error(automation::DISP_E_TYPEMISMATCH, QStringLiteral("a point is needed"));
    return p;
}

// The using lines make Method and Property callable from outside, so FillIcadObjects can assemble
// an object without a class of its own for it.
class Members : public DispatchObject {
public:
    explicit Members(const QString& source) : DispatchObject(source) {}
    using DispatchObject::Method;
    using DispatchObject::Property;
};

class CadWindows : public os::WindowProvider {
public:
    std::vector<os::WindowInfo> Windows() override { return windows; }
    bool SetTopMost(os::WindowHandle, bool) override { return false; }
    std::vector<os::WindowInfo> windows;
};

} // namespace

FakeCad::~FakeCad()
{
    // The provider exists only if AddWindow was called; it is taken out so that the windows don't
    // outlast the fake.
    if (windows_)
        os::UnregisterWindowProvider(windows_.get());
}

void FakeCad::AddWindow(const QString& title)
{
    // The provider is made and registered with the first window, so a fake without windows
    // registers nothing.
    if (!windows_) {
        windows_ = std::make_shared<CadWindows>();
        os::RegisterWindowProvider(windows_);
    }
    auto& list = static_cast<CadWindows&>(*windows_).windows;
    // The handle comes from the position in the list: 0x7A000 for the first window, 0x7A001 for
    // the second. This keeps handles distinct as long as windows are only appended.
    list.push_back({os::WindowHandle(0x7A000 + list.size()), title});
}

void FakeCad::BreakAfter(const QString& call, int n)
{
    breakCall_ = call;
    breakAfter_ = n;
}

// Counts entries that are the bare name or the name followed by ": " and arguments. The separator
// keeps a longer name with the same beginning out of the count.
int FakeCad::CallCount(const QString& name) const
{
    int n = 0;
    for (const QString& c : Calls)
        if (c == name || c.startsWith(name + QStringLiteral(": ")))
            ++n;
    return n;
}

// Creates the break file or empties and rewrites it, so pressing twice is harmless. A grid that is
// being drawn stops at its next check if its request names this path.
void FakeCad::PressBreaker()
{
    QFile f(os::PrivateTempDir() + BreakFileName);
    if (f.open(QIODevice::WriteOnly))
        f.write(".\r\n");
}

// A set PointResponder takes precedence and leaves the prepared answers untouched. On false the
// coordinates keep their values and result is 0 or the answer's own code below 1.
bool FakeCad::NextPoint(const QString& prompt, double& X, double& Y, double& Z, int& result)
{
    if (PointResponder) {
        const std::optional<CadShapePoint> p = PointResponder(prompt);
        result = p ? 1 : 0;
        if (p)
            X = p->X, Y = p->Y, Z = 0;
        return p.has_value();
    }
    const std::optional<Answer> a = Next(Input::Point);
    if (!a || a->Result < 1) {
        result = a ? a->Result : 0;
        return false;
    }
    // An accepted answer must hold three values, whereas a point from the responder gets Z = 0.
    X = a->Values.at(0), Y = a->Values.at(1), Z = a->Values.at(2);
    result = 1;
    return true;
}

// Builds the object tree from the leaves up, then puts it into the connection state. The methods
// capture this, so the fake must live as long as anyone calls them.
void FakeCad::FillIcadObjects()
{
    CadLinkState& s = CadLinkSetup();
    auto library = std::make_shared<Members>(QStringLiteral("Icad.Library"));
    library->Method(QStringLiteral("CreatePoint"), 3, [this](Args& a) {
        Log(QStringLiteral("Library.CreatePoint"));
        return Variant(std::make_shared<IcadPoint>(a[0].toDouble(), a[1].toDouble(), a[2].toDouble()));
    });
    auto application = std::make_shared<Members>(QStringLiteral("Icad.Application"));
    application->Property(QStringLiteral("Library"), [library] { return Variant(library); });

    auto utility = std::make_shared<Members>(QStringLiteral("Icad.Utility"));
    utility->Method(QStringLiteral("GetPoint"), 2, [this](Args& a) {
        const QString prompt = a[1].toString();
        Log(QStringLiteral("Utility.GetPoint"), {prompt});
        // A closed link and a refused point raise different errors, so the caller can tell them
        // apart.
        if (!Reached())
            throw automation::Error(automation::RPC_E_DISCONNECTED, QStringLiteral("the link is closed"));
        double X = 0, Y = 0, Z = 0;
        int result = 0;
        if (!NextPoint(prompt, X, Y, Z, result))
            throw automation::Error(automation::E_FAIL, QStringLiteral("User input is a keyword"));
        // The point object has CAD axes: X = 5000 and Y = 200 become x = 200 and y = 5000.
        return Variant(std::make_shared<IcadPoint>(Y, X, Z));
    });
    auto document = std::make_shared<Members>(QStringLiteral("Icad.Document"));
    document->Property(QStringLiteral("Utility"), [utility] { return Variant(utility); });

    auto modelSpace = std::make_shared<Members>(QStringLiteral("Icad.ModelSpace"));
    modelSpace->Method(QStringLiteral("AddLine"), 2, [this](Args& a) {
        // Both arguments are checked before the call is logged, so a wrong one leaves neither a
        // log entry nor a line.
        const auto p1 = PointOf(a[0]), p2 = PointOf(a[1]);
        Log(QStringLiteral("ModelSpace.AddLine"));
        // No swap here, as the points already have CAD axes. The line is in the drawing from this
        // call on; Update only leaves a log entry.
        const QString id = AddLine(CadLink().drawing.CurrentLevel, p1->x_, p1->y_, p1->z_, p2->x_, p2->y_, p2->z_);
        auto line = std::make_shared<Members>(QStringLiteral("Icad.Line"));
        line->Property(QStringLiteral("Handle"), [id] { return Variant(id); });
        line->Method(QStringLiteral("Update"), 0, [this](Args&) {
            Log(QStringLiteral("Line.Update"));
            return Variant();
        });
        return Variant(line);
    });
    s.connection.CadApplication = Variant(application);
    s.connection.CadDocument = Variant(document);
    s.connection.CadUtility = Variant(utility);
    s.connection.CadModelSpace = Variant(modelSpace);
}
