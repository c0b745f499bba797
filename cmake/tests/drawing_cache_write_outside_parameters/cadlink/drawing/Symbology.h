#pragma once

#include "cadlink/drawing/DrawingCacheWrite.h"
