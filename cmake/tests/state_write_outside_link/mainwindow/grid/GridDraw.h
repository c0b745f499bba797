#pragma once

#include "cadlink/CadLinkStateWrite.h"
