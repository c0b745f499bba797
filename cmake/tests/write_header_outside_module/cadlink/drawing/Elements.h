#pragma once

#include "cadlink/CadLinkStateWrite.h"
#include "cadlink/CadSetupWrite.h"
