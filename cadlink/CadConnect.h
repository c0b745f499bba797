// Connecting to the CAD: the first initialisation (which CAD runs, its version, command prefix, VBA
// project and API variants), the opening and closing of the link behind ConnectCad and DisconnectCad,
// the MicroStation detection routines and the CAD's version number. The one writer of the platform,
// and with CadObjects.cpp of the connection (CadConnectWrite.h): the rest of the link and its windows
// change them through the functions below and those of CadObjects.h.
#pragma once

#include "cadlink/CadLinkState.h"

namespace hookplane {

// ConnectCad's work once it has set LinkOpen: the automation route or the DDE conversation.
void OpenLink();
// DisconnectCad's work once it has cleared LinkOpen.
void CloseLink();
// 1 when it left the link open for its caller to close, 0 otherwise.
int InitCad();
// The CAD's version number, recorded in the platform (0 when reading it raised, -100 where there is none).
float GetCadVersion();
bool DetectUstnV8First(bool alsoV7);
bool DetectUstnV7First(bool alsoV8);

// The platform's set-up inside InitCad (CadSetup.cpp); answers the last ConnectCad's answer.
int SetUpPlatform();
// Finds whether the model space of the IntelliCAD family counts its items from 0 or from 1
// (ModelSpaceIndexBase, one of the facts that CadSetup.cpp writes).
void DetectModelSpaceBase();

// --- The platform ---

// The platform driven from now on (detection, the command line, the platform choice).
void ChooseCadPlatform(int32_t type);
// The version code that the connection or the set-up identified.
void IdentifyCadVersion(int32_t code);
// The CAD's version number as it answered.
void RecordCadVersionNumber(float version);
// An AutoCAD LT answered; one that the set-up found without VBA stays so.
void TakeAcadLt();
// The IntelliCAD family's object is ZwCAD+, which is driven as AutoCAD.
void ContinueAsZwCadPlus();

// --- The connection ---

void MarkLinkOpen();
void MarkLinkClosed();
void MarkCadConnected(bool connected);
// Neither connected nor open.
void MarkConnectionFailed();
// The deferred InitCad runs now (DeferCadInit).
void ClearDeferredCadInit();
// Whether a routine of the server's library runs inside the CAD, as its test found.
void RecordServerInCad(bool runs);
// The no-CAD window on or off for the connection attempts that follow.
void EnableNoCadWindow(bool on);

// The no-CAD window off while it lives, then as it was.
class QuietNoCadWindow {
public:
    QuietNoCadWindow();
    ~QuietNoCadWindow();
    QuietNoCadWindow(const QuietNoCadWindow&) = delete;
    QuietNoCadWindow& operator=(const QuietNoCadWindow&) = delete;

private:
    bool enabled_;
};

// A person's command runs (CadCommandScope): the no-CAD window is shown once in it.
void EnterCommandScope();
void LeaveCommandScope();

} // namespace hookplane

// --- The platform and the connection as the link's callers change them ---

// The name the messages give the CAD.
void SetCadName(const QString& name);
// The platform and version code of the command line or of a page of the settings window; the version
// code alone goes back to 0.
void SelectCadPlatform(int32_t type, int32_t version);
void ForgetCadVersion();
// A batch file is run without a CAD: the platform none, named cadName.
void EnterBatchMode(const QString& cadName);
// InitCad is left to the first connection or operation.
void DeferCadInit();
// A MicroStation before V8 answered: the link, closed, goes on as MicroStation V7.
void ContinueAsUstn7();
