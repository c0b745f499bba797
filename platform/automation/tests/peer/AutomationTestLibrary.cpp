// A server library for the class-registry tests: its objects answer the pid of the process they live in.
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/tests/peer/TestClasses.h"

extern "C" __attribute__((visibility("default"))) automation::Object* SheetsmithCreateObject(const char* classId)
{
    if (QUuid(QString::fromLatin1(classId)) != testpeer::kLibraryClass)
        return nullptr;
    return new testpeer::PeerObject;
}
