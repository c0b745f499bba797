/*
 * Gives the input routes a writable reference to the shared pick state.
 */
#include "cadlink/input/PickWrite.h"

#include "cadlink/CadLinkStateSetup.h"

CadPickState& WritablePickState()
{
    return CadLinkStateForSetup().pick;
}
