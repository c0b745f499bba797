#pragma once
#include "grid/Window.h"
