#pragma once

#include "cadlink/CadObjects.h"
#include "cadexchange/CadRasters.h"
