// The CAD's automation objects on the automation route: the application object of the platform (by
// its ProgIDs in a fixed order, for CorelDRAW by its window titles), the document objects refreshed at
// each connection, the no-CAD window, bringing the CAD's window to the front, and the release at the end.
#pragma once

#include "cadlink/CadLinkState.h"

namespace hookplane {

// ServerCadApplication when the server handed one over, else the running object of the ProgID (also
// stored in CadAppInterface). Raises when none runs.
CadObject GetActiveCadObject(const QString& progId);
// The platform's application object, or empty; may set CadName, CadVersion and, for one ProgID, CadType.
CadObject GetCadApplication();
// 1 the objects held still answer; 2 the application was new; 3 the document was new; -4 reading the
// document's objects failed; 0 no application (the no-CAD window shown when enabled); -1 no automation.
int AcquireCadObjects();
void ShowNoCadDialog();
void ActivateCadWindow();
void ShutdownCadLink();

// The application object that the shared server handed over: every later look-up answers it.
void TakeServerCadApplication(const CadObject& object);
// The interface of the application object last reached or created.
void KeepCadAppInterface(const CadObject& object);
// The name of an entity's kind by the first of two members that answers (ObjectName and EntityName, in
// the order a CAD knows them best); empty when neither does. A member that fails is logged as
// "<operation>: <member>".
QString EntityKindName(const CadObject& entity, const QString& first, const QString& second, const char* operation);

} // namespace hookplane

// The model space object that the element routes use.
void SetCadModelSpace(const CadObject& modelSpace);
