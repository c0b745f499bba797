// Classes by ProgID (compared without case) and class id: in-process factories of this program, shared
// libraries with a factory entry, and out-of-process servers started on demand from a command line.
#pragma once

#include "platform/automation/Object.h"

#include <QStringList>
#include <QUuid>
#include <functional>

namespace automation {

using Factory = std::function<ObjectPtr()>;

// The entry a server library exports under kLibraryEntry: a new object of the class, or nullptr.
extern "C" {
typedef automation::Object* (*LibraryEntry)(const char* classId);
}
inline constexpr const char* kLibraryEntry = "SheetsmithCreateObject";

// The argument a server started for activation receives (it then serves until its objects are released).
inline constexpr const char* kEmbeddingSwitch = "-Embedding";

// A class of this program; the factory runs for every creation.
void RegisterClass(const QString& progId, const QUuid& clsid, Factory factory);
// Class records every process of the user sees: a shared library loaded by absolute path, whose entry
// creates the objects in the creating process, or a program whose command line is started when no
// process of it offers its factory.
void RegisterLibraryClass(const QString& progId, const QUuid& clsid, const QString& libraryPath,
                          const QString& entry = QString::fromLatin1(kLibraryEntry));
void RegisterLocalServer(const QString& progId, const QUuid& clsid, const QString& commandLine);
void UnregisterClass(const QUuid& clsid);

// "{...}" text or a registered ProgID; throws Error(CO_E_CLASSSTRING).
QUuid ClassIdFromProgId(const QString& progIdOrClassId);

// A new object: this program's factory, else the library, else a running server's factory, else the
// server started and awaited (bounded by the activation time-out). Throws Error.
ObjectPtr CreateObject(const QString& progIdOrClassId);
ObjectPtr CreateObject(const QUuid& clsid);

// A server offers its factory to other processes while it runs; answers a cookie for the revocation.
uint32_t RegisterClassObject(const QUuid& clsid, Factory factory);
void RevokeClassObject(uint32_t cookie);

// How long creation waits for a started server to offer its factory (default 20 s).
void SetActivationTimeoutMs(int64_t ms);

// Whether the program was started for activation (its arguments hold kEmbeddingSwitch).
bool StartedForActivation(const QStringList& arguments);

QString ClassKey(const QUuid& clsid);

} // namespace automation
