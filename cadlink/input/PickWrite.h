// Write access to the pick state, for its one writer: the input routes (cadlink/input). Everyone else
// reads it through CadLink().pick, and the link forgets the programs it sent (ForgetPickPrograms).
#pragma once

#include "cadlink/CadLinkState.h"

CadPickState& WritablePickState();
