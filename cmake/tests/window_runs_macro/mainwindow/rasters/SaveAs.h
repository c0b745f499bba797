#pragma once

#include "cadexchange/RasterExchangeFiles.h"
