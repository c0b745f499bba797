// The services' header under the name the callers above the link include (cadlink/services/CadLink.h).
#pragma once

#include "cadlink/services/CadLink.h"
