// The drawing mode of a run of elements, which the services and the backend's routes both switch.
#pragma once

// Drawing mode on: drawing parameters are cached and views are not updated after each element; off:
// MicroStation V8 with automation shows what it cached.
void SetDrawingMode(bool on);
