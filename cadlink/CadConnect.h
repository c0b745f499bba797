// Connecting to the CAD: the first initialisation (which CAD runs, its version, command prefix, VBA
// project and API variants), the opening and closing of the link behind ConnectCad and DisconnectCad,
// the MicroStation detection routines and the CAD's version number.
#pragma once

#include "cadlink/CadLinkState.h"

namespace hookplane {

// ConnectCad's work once it has set LinkOpen: the automation route or the DDE conversation.
void OpenLink();
// DisconnectCad's work once it has cleared LinkOpen.
void CloseLink();
// 1 when it left the link open for its caller to close, 0 otherwise.
int InitCad();
float GetCadVersion();
bool DetectUstnV8First(bool alsoV7);
bool DetectUstnV7First(bool alsoV8);

// The platform's set-up inside InitCad (CadSetup.cpp); answers the last ConnectCad's answer.
int SetUpPlatform();
// Finds whether the model space of the IntelliCAD family counts its items from 0 or from 1
// (ModelSpaceIndexBase, one of the facts that CadSetup.cpp writes).
void DetectModelSpaceBase();

} // namespace hookplane
