// MicroStation V8's object-model members that read the model's elements: type, symbology, components,
// geometry, text style, rotation, arc axes and extended data; the scan criteria, a model's scan and its
// attachments. An element whose `ustn.fails` names one of these members raises when it is called.
#pragma once

#include "cadsim/objects/SimObject.h"


namespace cadsim {

// Text sizes of the object model are in units of resolution, this many to the master unit.
constexpr double kUstnUorsPerMasterUnit = 10000;

// The element of the active document with the id, or its component at the path; raises when gone.
const Element& UstnElementById(SimState& sim, int64_t id, const std::vector<size_t>& path = {});

// An element object: the element it stands for now (raises when it is gone).
class UstnElementObject : public SimObject {
public:
    using SimObject::SimObject;
    using SimObject::state;
    virtual const Element& Current() = 0;
};

// Adds the reading members of element objects to their class's table.
void AddUstnElementReadMembers(automation::MemberTable& table);
// An element object of the active document (a component when the path is not empty).
automation::ObjectPtr MakeUstnElement(const std::shared_ptr<SimState>& state, int64_t id, std::vector<size_t> path = {});
// A level or line style object: its Name.
Variant UstnNamed(const std::shared_ptr<SimState>& state, const QString& kind, const QString& name);
// A text made from a template: where its range lies around the origin follows the template's
// justification name (lower left when it has none); the range is that of `text` in the template's size.
void AddUstnTextRange(automation::MemberTable& table);

// Scan, Attachments and UORsPerMasterUnit of the model of that number (0: the active one).
void AddUstnScanMembers(SimObject& model, const std::shared_ptr<SimState>& state, int modelNumber);
// CreateObjectInMicroStation (the element scan criteria, else a class registered in this process), Point3dZero and Matrix3dIdentity (a rotation
// stands for its angle here, as Matrix3dFromAxisAndRotationAngle gives it).
void AddUstnScanApplicationMembers(SimObject& application, const std::shared_ptr<SimState>& state);

} // namespace cadsim
