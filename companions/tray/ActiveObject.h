// Publishes an object in the running-object table for the object's lifetime.
#pragma once

#include "platform/automation/Object.h"

#include <QUuid>

class TActiveObject {
public:
    // Publishes the object under the class id; throws automation::Error when the table refuses it.
    TActiveObject(automation::ObjectPtr Unk, const QUuid& clsid);
    // The same under a registered ProgID's class id; an unregistered ProgID throws.
    static TActiveObject Create2(automation::ObjectPtr Unk, const QString& ProgId);
    TActiveObject(TActiveObject&& other) noexcept;
    TActiveObject(const TActiveObject&) = delete;
    TActiveObject& operator=(const TActiveObject&) = delete;
    // Revokes the registration and releases the object.
    ~TActiveObject();

private:
    automation::ObjectPtr FUnk;
    uint32_t FRegister = 0;
};
