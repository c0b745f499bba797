/*
 * Declares the drawing-mode switch, which takes a bool and returns nothing.
 */
#pragma once

void SetDrawingMode(bool on);
