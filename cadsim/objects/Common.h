// Pieces the families' object models share: the application's own members and a document object
// bound to one open document of the drawing.
#pragma once

#include "cadsim/objects/SimObject.h"

#include <map>

namespace cadsim {

// Name, FullName, Path, Caption, Version and, where the family has them, Hwnd and Hwnd32.
class ApplicationObject : public SimObject {
public:
    ApplicationObject(std::shared_ptr<SimState> state, bool windowHandles);
};

// An object of one open document; calls fail once that document is closed.
class DocumentObject : public SimObject {
public:
    DocumentObject(std::shared_ptr<SimState> state, QString kind, int serial);
    int serial() const { return serial_; }

protected:
    Document& Doc();

private:
    int serial_;
};

// The file name of a path written with "/" or "\".
QString FileNameOf(const QString& path);

// The journal's path of a document's object: "Document[plan.dwg]", "Utility[plan.dwg]".
QString DocumentPath(const QString& kind, const Document& document);

// One object per open document and kind, made on first use, so repeated reads give the same object.
template<typename T> class PerDocument {
public:
    std::shared_ptr<T> For(const std::shared_ptr<SimState>& state, const Document& d)
    {
        auto& slot = objects_[d.serial];
        if (!slot)
            slot = std::make_shared<T>(state, d.serial);
        return slot;
    }

private:
    std::map<int, std::shared_ptr<T>> objects_;
};

// The active document, or the CAD's failure when there is none.
Document& ActiveDocumentOrFail(SimState& sim);

// A point as an array of three doubles, and back (a Point object's X, Y and Z also read).
Variant PointArray(const Point3& p);
Point3 PointFrom(const Variant& value);

} // namespace cadsim
