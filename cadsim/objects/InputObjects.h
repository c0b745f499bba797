// The input and view members of TurboCAD, DesignCAD and CorelDRAW: TurboCAD's interactive pick and its
// view in view coordinates, DesignCAD's command points, selection box and view, CorelDRAW's clicks,
// area, script object, page and view. They work on the document's view and on the scripted user; the
// families' objects (OtherFamilies.cpp) call them.
#pragma once

#include "cadsim/objects/Common.h"

namespace cadsim {

// TurboCAD's Drawing.PickInteractive(kind, ...): a graphic whose vertices are in view coordinates; a
// point (kind 0), two corners (kind 1: the rectangle's four vertices) or a picked element's points.
Variant TurboCadPickInteractive(const std::shared_ptr<SimState>& state, int serial, automation::Args& a);
// TurboCAD's view: ViewToWorld, WorldToView, ViewLeft, ViewTop, ViewWidth, ViewHeight.
automation::ObjectPtr MakeTurboCadView(const std::shared_ptr<SimState>& state, int serial);

// DesignCAD's CmdPoints, Selection and ActiveView of a document.
automation::ObjectPtr MakeDesignCadCmdPoints(const std::shared_ptr<SimState>& state, int serial);
automation::ObjectPtr MakeDesignCadSelection(const std::shared_ptr<SimState>& state, int serial);
automation::ObjectPtr MakeDesignCadView(const std::shared_ptr<SimState>& state, int serial);
// The command point the view's members start from, set by the drawing's SetCommandPoint.
void NoteDesignCadCommandPoint(const std::shared_ptr<SimState>& state, int serial, const Point3& p);

// CorelDRAW's Document.GetUserClick (0 clicked, 1 cancelled, 2 timed out) and GetUserArea.
Variant CorelGetUserClick(SimState& sim, automation::Args& a);
Variant CorelGetUserArea(SimState& sim, automation::Args& a);
// ActivePage (SizeWidth, SizeHeight), CorelScript (GetUserClick) and ActiveWindow.ActiveView.SetViewPoint.
automation::ObjectPtr MakeCorelPage(const std::shared_ptr<SimState>& state, int serial);
automation::ObjectPtr MakeCorelScript(const std::shared_ptr<SimState>& state);
automation::ObjectPtr MakeCorelWindow(const std::shared_ptr<SimState>& state);

} // namespace cadsim
