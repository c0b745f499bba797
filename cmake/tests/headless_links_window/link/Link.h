/*
 * Declares one function that takes nothing and answers an int.
 */
#pragma once

int LinkAnswer();
