// The class id under which dde_test_peer --client publishes its object.
#pragma once

#include "platform/automation/Dispatch.h"

#include <QUuid>

namespace ddetest {
inline const QUuid kClientClass{"{6f1c1a4e-2b1d-4f55-9a53-3c1de0a10010}"};
}
