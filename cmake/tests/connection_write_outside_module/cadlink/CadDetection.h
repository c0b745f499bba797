#pragma once

#include "cadlink/CadConnectWrite.h"
