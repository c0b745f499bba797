// The identifiers and member tables of the Hookplane server library and of its connector: the class
// ids every deliverable shares, the members in interface order with their DISPIDs (calls go by name),
// and the routine signature that RunHpDllFunc and RunHpDllProcess call.
#pragma once

#include "platform/automation/HResult.h"

#include <QUuid>
#include <cstdint>

namespace automation {
class Object;
}

namespace hookplane {

inline constexpr const char* kServerProgId = "HookplaneSvr.HpApplication";
inline const QUuid kServerLibId{"{3f8d2c71-5a4e-4b9c-9e21-7d0c6a1b2e01}"};
inline const QUuid kIHpApplication{"{3f8d2c71-5a4e-4b9c-9e21-7d0c6a1b2e02}"};
inline const QUuid kHpApplicationClass{"{3f8d2c71-5a4e-4b9c-9e21-7d0c6a1b2e03}"};

inline constexpr const char* kConnectorProgId = "HookplaneSvrConnector.HpConApplication";
inline const QUuid kConnectorLibId{"{8b61e0d4-2c7f-4a35-b1d8-40e95f3ac101}"};
inline const QUuid kIHpConApplication{"{8b61e0d4-2c7f-4a35-b1d8-40e95f3ac102}"};
inline const QUuid kHpConApplicationClass{"{8b61e0d4-2c7f-4a35-b1d8-40e95f3ac103}"};

struct Member {
    const char* name;
    int32_t dispId;
};

// IHpApplication, slots 7 to 16.
inline constexpr Member kHpApplicationMembers[] = {
    {"AddCadApp", 3},      {"CadAppCount", 4},    {"CadAppItemObj", 5},  {"CadAppItemVer", 6},
    {"CadAppItemType", 7}, {"RunHpApp", 8},       {"CadAppItemIUnk", 9}, {"RunHpDllFunc", 201},
    {"RunHpDllProcess", 208}, {"Test", 209},
};

// IHpConApplication, slots 7 to 10.
inline constexpr Member kHpConApplicationMembers[] = {
    {"HpSvrObj", 1}, {"AddCadApp", 3}, {"RunHpApp", 8}, {"RunHpDllFunc", 201},
};

// The exported routine of a routine library: the CAD's object lent for the call, the version and the
// platform code as received, the parameters as UTF-8 text valid during the call.
extern "C" {
typedef automation::HResult (*TCadDllFunc)(automation::Object* cadObj, double cadVer, int32_t cadType,
                                           const char* utf8Params);
// Optional export of a routine library: the UTF-8 text of the error its last routine failed with.
typedef const char* (*TCadDllErrorText)();
}
inline constexpr const char* kRoutineErrorTextEntry = "HpErrorText";

// What RunHpDllFunc appends to its LibPath (the 64-bit build's rule).
inline constexpr const char* kRoutineLibrarySuffix = "64.so";

// The switch before the registry index on the command line of a started application.
inline constexpr const char* kHpSvrSwitch = "/hpsvr:";

// The entry points of the server module.
inline constexpr const char* kModuleFile = "HookplaneSvr64.so";
inline constexpr const char* kClassObjectEntry = "DllGetClassObject";
inline constexpr const char* kRegisterEntry = "DllRegisterServer";
inline constexpr const char* kUnregisterEntry = "DllUnregisterServer";
inline constexpr const char* kCanUnloadEntry = "DllCanUnloadNow";
extern "C" {
typedef automation::HResult (*TDllRegisterServer)();
}

} // namespace hookplane
