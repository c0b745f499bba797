#pragma once

#include "core/MyUtls.h"
