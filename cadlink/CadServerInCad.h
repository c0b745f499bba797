// The server object inside the CAD: a private HpApplication created in the CAD's own process (by
// MicroStation's CreateObjectInMicroStation, or by vlax-create-object in generated AutoLISP), tested
// once per InitCad and asked to call a routine of the routine library there.
#pragma once

#include <QString>
#include <cstdint>

namespace hookplane {

QString ServerSelfTestLisp(int32_t cadVersion, int32_t cadType, const QString& testFile);
QString ServerRoutineLisp(int32_t cadVersion, int32_t cadType, const QString& base, const QString& funcName,
                          const QString& params);
// The routine library's base path (without its suffix) for the LibPath argument.
QString RoutineLibraryBase(const QString& libPath);

// True when the server object works inside the CAD; the test runs once between two InitCad calls.
bool TestServerInCad();
// True when the routine was called. The routine library counts only as base + "64.so" (what the server
// inside the CAD loads); a name or parameters with a double quote or a backslash are refused.
bool RunServerDllFunc(const QString& libPath, const QString& funcName, const QString& params);

} // namespace hookplane
